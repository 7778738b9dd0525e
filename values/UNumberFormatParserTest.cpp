// Number notations and their normalisation, Boolean words, null tokens and the value texts.
#include "values/UNumberFormatParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/UParamNames.h"
#include "util/UErrors.h"
#include "values/UDateFormatParser.h"

namespace ostrella {
namespace {

using test::CaseName;
using test::NameBy;
using test::RowNameBy;

// One Classify input and the value notation it must be given when the process writes decimals with
// a point.
struct TClassifyCase {
    const char* value;
    TNumberFormat expected;
};

class Classify : public testing::TestWithParam<TClassifyCase> {};

// Compares the log names of the notations instead of the enum values, so a failing case prints
// "nfHex" against "nfNormal" rather than two bare integers.
TEST_P(Classify, WithDecimalPoint) {
    const TNumberFormatParser parser('.');
    EXPECT_EQ(NumberFormatName(parser.Classify(GetParam().value)), NumberFormatName(GetParam().expected));
}

// The cases follow the rule order. "1,5" and "0,234" have a comma that can only mark decimals.
// "1,234" and "1,234,567" have commas that group thousands of three and stay nfNormal. Upper-case
// "1A" is hexadecimal but lower-case "1a" is not. The empty text and "1," fall through to
// nfNormal. "1E" counts as hexadecimal because no exponent digits follow the E, so it is no
// decimal number with an exponent.
INSTANTIATE_TEST_SUITE_P(
    Cases, Classify,
    testing::Values(TClassifyCase{"1,5", nfNethedland}, TClassifyCase{"0,234", nfNethedland},
                    TClassifyCase{"1,234", nfNormal}, TClassifyCase{"1,234,567", nfNormal},
                    TClassifyCase{"12-", nfNethedland}, TClassifyCase{"1.5", nfNormal}, TClassifyCase{"yes", nfBoolean},
                    TClassifyCase{" TRUE ", nfBoolean}, TClassifyCase{"\xE6\x98\xAF", nfBoolean},
                    TClassifyCase{"\xE5\x90\xA6", nfBoolean}, TClassifyCase{"1A", nfHex}, TClassifyCase{"1a", nfNormal},
                    TClassifyCase{"FF", nfHex}, TClassifyCase{"$12.50", nfDollar}, TClassifyCase{"US$12.50", nfDollar},
                    TClassifyCase{"NumberInt(42)", nfNumberInt}, TClassifyCase{"NumberLong(42)", nfNumberLong},
                    TClassifyCase{"", nfNormal}, TClassifyCase{"1,", nfNormal},
                    // Both separators: the last one marks the decimals.
                    TClassifyCase{"1,299.00", nfNormal}, TClassifyCase{"1.299,00", nfNethedland},
                    // A decimal number with an exponent is no hexadecimal number; "0x" is.
                    TClassifyCase{"1E3", nfNormal}, TClassifyCase{"2.5E-3", nfNormal}, TClassifyCase{"0x1f", nfHex},
                    TClassifyCase{"1E", nfHex}),
    NameBy([](const TClassifyCase& c) { return CaseName(c.value, NumberFormatName(c.expected)); }));

// With a comma locale, a value that reads both ways ("1,234") is taken as a decimal comma. The
// same text gives nfNormal under a point locale. Two commas ("1,234,567") can only group
// thousands, whatever the locale.
TEST(ClassifyWithDecimalComma, ThreeDigitsAfterTheCommaAreAFraction) {
    const TNumberFormatParser parser(',');
    EXPECT_EQ(parser.Classify("1,234"), nfNethedland);
    EXPECT_EQ(parser.Classify("1,234,567"), nfNormal);
}

// One Normalize call: the input, its value notation, the target and the expected text. `error`
// defaults to false, so only the refusal cases set it.
struct TNormalizeCase {
    const char* value;
    TNumberFormat notation;
    const char* target;
    const char* expected;  // the text, or the error message when `error` is set
    bool error = false;
};

class Normalize : public testing::TestWithParam<TNormalizeCase> {};

// A refusal case passes only if EConvertError carries exactly the expected message. Reaching
// ADD_FAILURE means nothing was thrown. Any other exception type escapes and fails the test as
// well.
TEST_P(Normalize, WithDecimalPoint) {
    const TNumberFormatParser parser('.');
    const auto& c = GetParam();
    if (c.error) {
        try {
            parser.Normalize(c.value, c.notation, c.target);
            ADD_FAILURE() << "no error for " << c.value;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), c.expected);
        }
    } else {
        EXPECT_EQ(parser.Normalize(c.value, c.notation, c.target), c.expected);
    }
}

// Normalize turns the value notation into a column notation and reads with ReadNumber. For
// "1.234,56" under nfNethedland, the "." groups are dropped and "," becomes "." (1234.56). For
// "12,5-", the trailing minus moves to the front (-12.5). Sixteen F digits fill 64 bits and read
// as the signed -1. A seventeenth digit is refused, with the digits shown after a "$" in the
// message. With a point locale, the DB and SQL targets give the same text here.
INSTANTIATE_TEST_SUITE_P(
    Cases, Normalize,
    testing::Values(
        TNormalizeCase{"1,5", nfNethedland, "DB", "1.5"}, TNormalizeCase{"1.234,56", nfNethedland, "DB", "1234.56"},
        TNormalizeCase{"12,5-", nfNethedland, "DB", "-12.5"}, TNormalizeCase{"1,234,567", nfNormal, "DB", "1234567"},
        TNormalizeCase{"no", nfBoolean, "DB", "0"}, TNormalizeCase{"\xE6\x98\xAF", nfBoolean, "DB", "1"},
        TNormalizeCase{"Y", nfBoolean, "SQL", "1"}, TNormalizeCase{"1A", nfHex, "DB", "26"},
        TNormalizeCase{"FFFFFFFFFFFFFFFF", nfHex, "SQL", "-1"}, TNormalizeCase{"US$12.50", nfDollar, "DB", "12.50"},
        TNormalizeCase{"NumberLong(42)", nfNumberLong, "DB", "42"}, TNormalizeCase{"NumberInt(-7)", nfNumberInt, "SQL", "-7"},
        TNormalizeCase{"'15'", nfNormal, "DB", "15"},
        // An exponent is written out, so that integer and decimal columns take the number exactly.
        TNormalizeCase{"\"2.5e3\"", nfNormal, "SQL", "2500"}, TNormalizeCase{"-1.25E-2", nfNormal, "SQL", "-0.0125"},
        // A Boolean column takes 1 and 0 as well as the words, and every column takes the words.
        TNormalizeCase{"1", nfBoolean, "SQL", "1"}, TNormalizeCase{"0", nfBoolean, "SQL", "0"},
        TNormalizeCase{"true", nfNormal, "SQL", "1"}, TNormalizeCase{"0x1F", nfHex, "SQL", "31"},
        TNormalizeCase{" 42 ", nfNormal, "SQL", "42"}, TNormalizeCase{"", nfNormal, "SQL", ""},
        TNormalizeCase{"1.234.567", nfNethedland, "SQL", "1234567"},
        // A column classified as decimal comma meets a decimal point: it stays a decimal point
        // (read as 2.5, not as 25).
        TNormalizeCase{"2.5", nfNethedland, "SQL", "2.5"},
        // A thousands-comma column meets a decimal comma: refused instead of being read as 15.
        TNormalizeCase{"1,5", nfNormal, "SQL",
                       "'1,5' is written with a decimal comma, but the numbers of this column use a decimal point", true},
        TNormalizeCase{"12,34,5", nfNormal, "DB", "'12,34,5' is not a valid floating point value", true},
        // Text never reaches SQL unquoted.
        TNormalizeCase{"1); drop table t; --", nfNormal, "SQL", "'1); drop table t; --' is not a valid floating point value",
                       true},
        TNormalizeCase{"abc", nfNormal, "SQL", "'abc' is not a valid floating point value", true},
        TNormalizeCase{"$1,234.50", nfDollar, "SQL", "1234.50"},
        TNormalizeCase{"NumberInt(4 2)", nfNumberInt, "SQL", "'NumberInt(4 2)' is not a valid floating point value", true},
        TNormalizeCase{"\xD9\xA4\xD9\xA2", nfNormal, "SQL", "'\xD9\xA4\xD9\xA2' is not a valid floating point value", true},
        TNormalizeCase{"1FFFFFFFFFFFFFFFF", nfHex, "SQL", "'$1FFFFFFFFFFFFFFFF' is not a valid integer value", true}),
    NameBy([](const TNormalizeCase& c) { return CaseName(c.value, NumberFormatName(c.notation), c.target); }));

// A dollar amount is US notation whatever the locale: the comma groups thousands (a fuzzer find).
TEST(Normalize, DollarAmountsKeepTheirThousandsWithADecimalComma) {
    // With a comma locale, the dollar comma still groups thousands, so "$1,234" is 1234 for both
    // targets. For DB, "$1,234.50" becomes "1234,50": the grouping comma is dropped first, and
    // only then is the decimal point rewritten to the locale mark.
    const TNumberFormatParser comma(',');
    EXPECT_EQ(comma.Normalize("$1,234", nfDollar, "SQL"), "1234");
    EXPECT_EQ(comma.Normalize("$1,234", nfDollar, "DB"), "1234");
    EXPECT_EQ(comma.Normalize("$1,234.50", nfDollar, "DB"), "1234,50");
}

// ---------------------------------------------------------------------------------------------
// Column notations: decided from the sample, then every value of the column is read in it.

struct TReadStep {
    // One value read after the sample decision, with its expected plain number or, when `error` is
    // set, the expected message.
    const char* value;
    const char* expected;  // the plain number, or the error message
    bool error = false;
};

// One column scenario: the sample given to DecideNotation, the notation it must return, and the
// values read afterwards in order.
struct TColumnCase {
    const char* label;
    std::vector<const char*> sample;
    TNumberNotation decided;
    std::vector<TReadStep> steps;  // values read in order, as the writer meets them
};

class ColumnNotation : public testing::TestWithParam<TColumnCase> {};

// The notation is decided once and then passed by reference to every ReadNumber. An open notation
// (Undecided, Decimal) narrowed by one step stays narrowed for the steps after it. The expected
// results therefore depend on the order of the steps.
TEST_P(ColumnNotation, IsDecidedFromTheWholeSampleAndNoValueChangesItsNumber) {
    const TNumberFormatParser parser('.');
    const auto& c = GetParam();
    const std::vector<std::string_view> sample(c.sample.begin(), c.sample.end());
    TNumberNotation notation = parser.DecideNotation(sample);
    EXPECT_EQ(NumberNotationName(notation), NumberNotationName(c.decided));
    for (const auto& step : c.steps) {
        if (step.error) {
            try {
                // A value that should be refused but reads as a number is reported with the number
                // it produced.
                const std::string read = parser.ReadNumber(step.value, notation, "SQL");
                ADD_FAILURE() << step.value << " read as " << read;
            } catch (const EConvertError& e) {
                EXPECT_EQ(std::string(e.what()), step.expected);
            }
        } else {
            EXPECT_EQ(parser.ReadNumber(step.value, notation, "SQL"), step.expected) << step.value;
        }
    }
}

// Some traces. In MarkShownAfterTheSample, the column starts Decimal. "2.5" leaves the mark open,
// "1,5" settles the decimal comma, so "1,299" is then 1.299 and "1,234.5" is refused. In NoSample,
// "1,234" is read the way the point locale writes numbers (1234) and settles the decimal point, so
// "1,5" is refused. In Hexadecimal, "1E3" is 1×256 + 14×16 + 3 = 483. Boolean words alone leave a
// column Undecided, while digits "1" and "0" make it Decimal. Text ("abc") is ignored when
// deciding but refused when read.
INSTANTIATE_TEST_SUITE_P(
    Columns, ColumnNotation,
    testing::Values(
        TColumnCase{"UsAmounts",
                    {"1,299.00", "12,500.75", "45.10"},
                    TNumberNotation::DecimalPoint,
                    {{"1,299.00", "1299.00"},
                     {"12,500.75", "12500.75"},
                     {"1,299", "1299"},
                     {"-$1,000.5", "-1000.5"},
                     {"45,00", "'45,00' is written with a decimal comma, but the numbers of this column use a decimal point",
                      true}}},
        // A value with both separators decides even when it comes after an ambiguous one.
        TColumnCase{"UsAmountAfterAmbiguousValue", {"1,299", "1,299.00"}, TNumberNotation::DecimalPoint,
                    {{"1,299", "1299"}}},
        TColumnCase{"EuropeanAmounts",
                    {"1.299,00", "45,00", "12.500,75"},
                    TNumberNotation::DecimalComma,
                    {{"1.299,00", "1299.00"},
                     {"45,00", "45.00"},
                     {"12.500,75", "12500.75"},
                     {"1.299", "1299"},
                     {"2.5", "2.5"},
                     {"12,5-", "-12.5"},
                     {"1,299.00",
                      "'1,299.00' is written with a decimal point, but the numbers of this column use a decimal comma",
                      true}}},
        TColumnCase{"BothNotations",
                    {"1,299.00", "45,00"},
                    TNumberNotation::Mixed,
                    {{"1,299.00", "1299.00"},
                     {"45,00", "45.00"},
                     {"7", "7"},
                     {"1,299",
                      "'1,299' reads as a different number with a decimal point than with a decimal comma, and this "
                      "column uses both",
                      true}}},
        // Nothing in the sample shows the mark: the first value that does settles it.
        TColumnCase{"MarkShownAfterTheSample",
                    {"250", "", "N/A", "17"},
                    TNumberNotation::Decimal,
                    {{"2.5", "2.5"},
                     {"1,5", "1.5"},
                     {"1,299", "1.299"},
                     {"1,234.5", "'1,234.5' is written with a decimal point, but the numbers of this column use a decimal comma",
                      true}}},
        TColumnCase{"NoSample", {}, TNumberNotation::Undecided,
                    {{"1,234", "1234"},
                     {"1,5", "'1,5' is written with a decimal comma, but the numbers of this column use a decimal point",
                      true}}},
        // Plain integers read as themselves and leave the decimal mark open for a later value.
        TColumnCase{"PlainIntegersFirst", {}, TNumberNotation::Undecided,
                    {{"12", "12"}, {"-007", "-007"}, {"-0", "-0"}, {"1,5", "1.5"}, {"90", "90"}, {"2.5", "2.5"}}},
        // Decimals whose "." cannot group thousands leave the mark open too; "1.234" settles it.
        TColumnCase{"PlainDecimalsFirst", {}, TNumberNotation::Undecided,
                    {{"12.50", "12.50"}, {"-0.5", "-0.5"}, {"1234.5678", "1234.5678"}, {"007.25", "007.25"},
                     {"1.234", "1.234"}, {"1,5", "'1,5' is written with a decimal comma, but the numbers of this column use a decimal point",
                                          true}}},
        TColumnCase{"PlainDecimalsInADecimalCommaColumn", {"1.299,00", "45,00"}, TNumberNotation::DecimalComma,
                    {{"12.50", "12.50"}, {"-3.5", "-3.5"}, {"1.234", "1234"}}},
        TColumnCase{"ScientificNotationIsDecimal",
                    {"1E3", "250"},
                    TNumberNotation::Decimal,
                    {{"1E3", "1000"},
                     {"250", "250"},
                     {"2.5e-1", "0.25"},
                     {"1A", "'1A' is not a valid floating point value", true}}},
        TColumnCase{"Hexadecimal", {"1A", "FF", "10", "1E3"}, TNumberNotation::Hex,
                    {{"1A", "26"}, {"10", "16"}, {"1E3", "483"}, {"0xff", "255"}}},
        TColumnCase{"HexPrefix", {"0x10", "0x1f"}, TNumberNotation::Hex, {{"0x10", "16"}, {"7", "7"}}},
        // Hexadecimal digits beside a value that can only be decimal: no hexadecimal column.
        TColumnCase{"HexBesideDecimal", {"1A", "2.5"}, TNumberNotation::Decimal,
                    {{"2.5", "2.5"}, {"1A", "'1A' is not a valid floating point value", true}}},
        TColumnCase{"BooleanWordsThenDigits",
                    {"true", "false"},
                    TNumberNotation::Undecided,
                    {{"true", "1"}, {"1", "1"}, {"0", "0"}, {"no", "0"}, {"\xE6\x98\xAF", "1"}}},
        TColumnCase{"DigitsThenBooleanWords", {"1", "0"}, TNumberNotation::Decimal,
                    {{"1", "1"}, {"TRUE", "1"}, {"n", "0"}}},
        TColumnCase{"TextIsRefused", {"abc", "12"}, TNumberNotation::Decimal,
                    {{"abc", "'abc' is not a valid floating point value", true}}}),
    NameBy([](const TColumnCase& c) { return c.label; }));

// Plain integers and decimals take a short way; in quotes the same number takes the general
// reading. Both must give the same number (or both refuse it) and leave the same column notation.
TEST(ColumnNotation, PlainNumbersReadAsTheirQuotedForm) {
    // The values include an integer beyond 64 bits, leading zeros, negative zero, and "1.234",
    // whose point could group thousands and so may narrow the column. Both the short way and the
    // general reading must agree on all of them.
    const std::vector<std::string> values = {"0",     "-0",   "7",     "-42",   "007",     "123456789012345678901",
                                             "2.5",   "-0.5", "12.50", "1.234", "1234.567", "0.234",
                                             "007.25", "1.2345", "-1.000", "99.9"};
    // Every column notation is used as a starting point, Hex included, so the short way must give
    // the same result as the general reading in a hexadecimal column too.
    const TNumberNotation notations[] = {TNumberNotation::Undecided,   TNumberNotation::Decimal,
                                         TNumberNotation::DecimalPoint, TNumberNotation::DecimalComma,
                                         TNumberNotation::Mixed,        TNumberNotation::Hex};
    // Both locale marks and both targets are checked, since the DB target writes the locale's own
    // decimal mark and a point locale reads ambiguous values differently from a comma locale.
    for (const char separator : {'.', ','}) {
        const TNumberFormatParser parser(separator);
        for (const std::string_view target : {"SQL", "DB"}) {
            for (const TNumberNotation start : notations) {
                for (const std::string& value : values) {
                    SCOPED_TRACE(value + " in " + NumberNotationName(start) + " for " + std::string(target) + " with " +
                                 separator);
                    // Only the outcome is compared, so any EConvertError becomes "refused"; the
                    // plain and quoted messages would differ by the quotes even when both readings
                    // refuse.
                    const auto read = [&](const std::string& text, TNumberNotation& notation) {
                        try {
                            return parser.ReadNumber(text, notation, target);
                        } catch (const EConvertError&) {
                            return std::string("refused");  // the messages name the text as given
                        }
                    };
                    // Each reading gets its own copy of the starting notation. Comparing the
                    // copies afterwards checks that both paths narrow the column the same way, not
                    // just that they return the same text.
                    TNumberNotation plain = start, quoted = start;
                    const std::string plainRead = read(value, plain);
                    const std::string quotedRead = read("'" + value + "'", quoted);
                    EXPECT_EQ(plainRead, quotedRead);
                    EXPECT_EQ(NumberNotationName(plain), NumberNotationName(quoted));
                }
            }
        }
    }
}

// With a comma locale, the DB target always writes ",", even for the point-written "1.5" under
// nfNormal; the SQL target always writes ".". Under nfNormal (a decimal point column), the comma
// in "1,234" groups thousands and gives 1234.
TEST(NormalizeWithDecimalComma, DbTargetKeepsTheLocaleMarkAndSqlTargetUsesAPoint) {
    const TNumberFormatParser parser(',');
    EXPECT_EQ(parser.Normalize("1,5", nfNethedland, "DB"), "1,5");
    EXPECT_EQ(parser.Normalize("1.5", nfNormal, "DB"), "1,5");
    EXPECT_EQ(parser.Normalize("1,5", nfNethedland, "SQL"), "1.5");
    EXPECT_EQ(parser.Normalize("1,234", nfNormal, "SQL"), "1234");
}

TEST(NumberFormatParser, DefaultSeparatorComesFromTheProcessLocale) {
    EXPECT_EQ(TNumberFormatParser().DecimalSeparator(), '.');  // tests run in the C locale
}

// The expected results of IsNullToken and IsNullWord for one text.
struct TTokenCase {
    const char* value;
    bool nullToken;
    bool nullWord;
};

class NullTokens : public testing::TestWithParam<TTokenCase> {};

TEST_P(NullTokens, AreRecognised) {
    EXPECT_EQ(IsNullToken(GetParam().value), GetParam().nullToken);
    EXPECT_EQ(IsNullWord(GetParam().value), GetParam().nullWord);
}

// Null tokens ignore letter case ("N/a") but not surrounding spaces or an extra dash, so " - " and
// "---" are no tokens. Null words are case-sensitive, so "NULL" and "Null" match neither check.
INSTANTIATE_TEST_SUITE_P(Cases, NullTokens,
                         testing::Values(TTokenCase{"", true, false}, TTokenCase{"-", true, false},
                                         TTokenCase{"--", true, false}, TTokenCase{"n/a", true, false},
                                         TTokenCase{"N/A", true, false}, TTokenCase{"N/a", true, false},
                                         TTokenCase{"---", false, false}, TTokenCase{" - ", false, false},
                                         TTokenCase{"null", false, true}, TTokenCase{"(null)", false, true},
                                         TTokenCase{"NULL", false, false}, TTokenCase{"Null", false, false}),
                         RowNameBy([](const TTokenCase& c) { return c.value; }));

// Single-digit month, day, hour, minute and second show the zero padding of the fixed-width parts.
TEST(ValueTexts, DateAndStampTexts) {
    const TDateTimeValue v{2014, 6, 1, 9, 5, 7, 0};
    EXPECT_EQ(DateText(v), "2014-06-01");
    EXPECT_EQ(TimeText(v), "09:05:07");
    EXPECT_EQ(DateTimeText(v), "2014-06-01 09:05:07");
    EXPECT_EQ(TimeStampText(v, 123), "2014-06-01 09:05:07.123");
    // The fraction is printed as given, without padding: 0 gives ".0" and 123 gives ".123". The
    // offset follows after a space, each part padded to two digits (2, 30 → "02:30").
    EXPECT_EQ(TimeStampOffsetText(v, 0, 2, 30), "2014-06-01 09:05:07.0 02:30");
}

// One ElapsedText call: the milliseconds flag, the duration in milliseconds and the expected text.
struct TElapsedCase {
    bool withMilliseconds;
    long long ms;
    const char* text;
};

class Elapsed : public testing::TestWithParam<TElapsedCase> {};

TEST_P(Elapsed, FormatsHoursMinutesSeconds) {
    EXPECT_EQ(ElapsedText(GetParam().withMilliseconds, GetParam().ms), GetParam().text);
}

// 3723004 ms is 1 h 2 min 3 s 4 ms, so "01:02:03.004". Without milliseconds, seconds round half to
// even: 2500 ms gives 2 and 3500 ms gives 4. A zero duration still shows every part.
INSTANTIATE_TEST_SUITE_P(Cases, Elapsed,
                         testing::Values(TElapsedCase{true, 3723004, "01:02:03.004"},
                                         TElapsedCase{false, 3723004, "01:02:03"},
                                         TElapsedCase{false, 2500, "00:00:02"}, TElapsedCase{false, 3500, "00:00:04"},
                                         TElapsedCase{true, 0, "00:00:00.000"}),
                         NameBy([](const TElapsedCase& c) {
                             // The case name joins the duration with the mode, because 3723004
                             // occurs in two cases and names must be unique.
                             return CaseName(c.ms, c.withMilliseconds ? "with_ms" : "without_ms");
                         }));

// RemainingTime(25, 100, 10) is 10 × 100 ÷ 25 − 10 = 30. With nothing done yet, the result is 0
// instead of a division by zero.
TEST(ValueHelpers, RemainingTimeAndPlaceholdersAndKindNames) {
    EXPECT_DOUBLE_EQ(RemainingTime(25, 100, 10.0), 30.0);
    EXPECT_DOUBLE_EQ(RemainingTime(0, 100, 10.0), 0.0);
    const TDateTimeValue at{2014, 6, 1, 8, 9, 10, 0};
    // Placeholders match in any letter case ("#YYYY#", "#HH#", "#Mi#"). Adjacent ones each keep
    // their own two "#", so "#YYYY##mm#" gives "2014" followed by "06".
    EXPECT_EQ(ExpandDatePlaceholders("log_#YYYY##mm#.txt", at), "log_201406.txt");
    EXPECT_EQ(ExpandDatePlaceholders("#dd#-#HH#-#Mi#-#ss#", at), "01-08-09-10");
    EXPECT_EQ(ExpandDatePlaceholders("plain.txt", at), "plain.txt");
    EXPECT_EQ(DatabaseKindDisplayName("Mysql"), "MySQL");
    // Kind names are matched case-sensitively; "mysql" is no known kind and comes back unchanged.
    EXPECT_EQ(DatabaseKindDisplayName("mysql"), "mysql");
    EXPECT_EQ(DatabaseKindOfPrefix("My"), "Mysql");
    EXPECT_EQ(DatabaseKindOfPrefix("Ora"), "Oracle");
    EXPECT_EQ(ConnectionDisplayText("root", "db1", 3306, "shop"), "root@db1:3306:shop");
    // The empty user, port 0 and empty database are left out together with their separators,
    // leaving only the server.
    EXPECT_EQ(ConnectionDisplayText("", "db1", 0, ""), "db1");
    // The parentheses are required; a bare "varchar" is not sized.
    EXPECT_TRUE(IsSizedVarchar("varchar(20)"));
    EXPECT_FALSE(IsSizedVarchar("varchar"));
}

}  // namespace
}  // namespace ostrella
