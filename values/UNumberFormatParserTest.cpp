// Number notations and their normalisation, Boolean words, null tokens and the value texts.
#include "values/UNumberFormatParser.h"

#include <gtest/gtest.h>

#include <string>

#include "util/UErrors.h"
#include "values/UDateFormatParser.h"

namespace ostrella {
namespace {

struct TClassifyCase {
    const char* value;
    TNumberFormat expected;
};

class Classify : public testing::TestWithParam<TClassifyCase> {};

TEST_P(Classify, WithDecimalPoint) {
    const TNumberFormatParser parser('.');
    EXPECT_EQ(NumberFormatName(parser.Classify(GetParam().value)), NumberFormatName(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Classify,
    testing::Values(TClassifyCase{"1,5", nfNethedland}, TClassifyCase{"0,234", nfNethedland},
                    TClassifyCase{"1,234", nfNormal}, TClassifyCase{"1,234,567", nfNormal},
                    TClassifyCase{"12-", nfNethedland}, TClassifyCase{"1.5", nfNormal}, TClassifyCase{"yes", nfBoolean},
                    TClassifyCase{" TRUE ", nfBoolean}, TClassifyCase{"\xE6\x98\xAF", nfBoolean},
                    TClassifyCase{"\xE5\x90\xA6", nfBoolean}, TClassifyCase{"1A", nfHex}, TClassifyCase{"1a", nfNormal},
                    TClassifyCase{"FF", nfHex}, TClassifyCase{"$12.50", nfDollar}, TClassifyCase{"US$12.50", nfDollar},
                    TClassifyCase{"NumberInt(42)", nfNumberInt}, TClassifyCase{"NumberLong(42)", nfNumberLong},
                    TClassifyCase{"", nfNormal}, TClassifyCase{"1,", nfNormal}));

TEST(ClassifyWithDecimalComma, ThreeDigitsAfterTheCommaAreAFraction) {
    const TNumberFormatParser parser(',');
    EXPECT_EQ(parser.Classify("1,234"), nfNethedland);
    EXPECT_EQ(parser.Classify("1,234,567"), nfNormal);
}

struct TNormalizeCase {
    const char* value;
    TNumberFormat notation;
    const char* target;
    const char* expected;  // the text, or the error message when `error` is set
    bool error = false;
};

class Normalize : public testing::TestWithParam<TNormalizeCase> {};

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

INSTANTIATE_TEST_SUITE_P(
    Cases, Normalize,
    testing::Values(
        TNormalizeCase{"1,5", nfNethedland, "DB", "1.5"}, TNormalizeCase{"1.234,56", nfNethedland, "DB", "1234.56"},
        TNormalizeCase{"12,5-", nfNethedland, "DB", "-12.5"}, TNormalizeCase{"1,234,567", nfNormal, "DB", "1234567"},
        TNormalizeCase{"no", nfBoolean, "DB", "0"}, TNormalizeCase{"\xE6\x98\xAF", nfBoolean, "DB", "1"},
        TNormalizeCase{"Y", nfBoolean, "SQL", "1"}, TNormalizeCase{"1A", nfHex, "DB", "26"},
        TNormalizeCase{"FFFFFFFFFFFFFFFF", nfHex, "SQL", "-1"}, TNormalizeCase{"US$12.50", nfDollar, "DB", "12.50"},
        TNormalizeCase{"NumberLong(42)", nfNumberLong, "DB", "42"}, TNormalizeCase{"NumberInt(-7)", nfNumberInt, "SQL", "-7"},
        TNormalizeCase{"'15'", nfNormal, "DB", "15"}, TNormalizeCase{"\"2.5e3\"", nfNormal, "SQL", "2.5e3"},
        TNormalizeCase{" 42 ", nfNormal, "SQL", "42"}, TNormalizeCase{"", nfNormal, "SQL", ""},
        TNormalizeCase{"1.234.567", nfNethedland, "SQL", "1234567"},
        // A column classified as decimal comma meets a decimal point: it stays a decimal point
        // (read as 2.5, not as 25).
        TNormalizeCase{"2.5", nfNethedland, "SQL", "2.5"},
        // A thousands-comma column meets a decimal comma: refused instead of being read as 15.
        TNormalizeCase{"1,5", nfNormal, "SQL", "'1,5' is not a valid floating point value", true},
        TNormalizeCase{"12,34,5", nfNormal, "DB", "'12,34,5' is not a valid floating point value", true},
        // Text never reaches SQL unquoted.
        TNormalizeCase{"1); drop table t; --", nfNormal, "SQL", "'1); drop table t; --' is not a valid floating point value",
                       true},
        TNormalizeCase{"abc", nfNormal, "SQL", "'abc' is not a valid floating point value", true},
        TNormalizeCase{"$1,234.50", nfDollar, "SQL", "'$1,234.50' is not a valid floating point value", true},
        TNormalizeCase{"NumberInt(4 2)", nfNumberInt, "SQL", "'NumberInt(4 2)' is not a valid floating point value", true},
        TNormalizeCase{"\xD9\xA4\xD9\xA2", nfNormal, "SQL", "'\xD9\xA4\xD9\xA2' is not a valid floating point value", true},
        TNormalizeCase{"1FFFFFFFFFFFFFFFF", nfHex, "SQL", "'$1FFFFFFFFFFFFFFFF' is not a valid integer value", true}));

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

INSTANTIATE_TEST_SUITE_P(Cases, NullTokens,
                         testing::Values(TTokenCase{"", true, false}, TTokenCase{"-", true, false},
                                         TTokenCase{"--", true, false}, TTokenCase{"n/a", true, false},
                                         TTokenCase{"N/A", true, false}, TTokenCase{"N/a", true, false},
                                         TTokenCase{"---", false, false}, TTokenCase{" - ", false, false},
                                         TTokenCase{"null", false, true}, TTokenCase{"(null)", false, true},
                                         TTokenCase{"NULL", false, false}, TTokenCase{"Null", false, false}));

TEST(ValueTexts, DateAndStampTexts) {
    const TDateTimeValue v{2014, 6, 1, 9, 5, 7, 0};
    EXPECT_EQ(DateText(v), "2014-06-01");
    EXPECT_EQ(TimeText(v), "09:05:07");
    EXPECT_EQ(DateTimeText(v), "2014-06-01 09:05:07");
    EXPECT_EQ(TimeStampText(v, 123), "2014-06-01 09:05:07.123");
    EXPECT_EQ(TimeStampOffsetText(v, 0, 2, 30), "2014-06-01 09:05:07.0 02:30");
}

struct TElapsedCase {
    bool withMilliseconds;
    long long ms;
    const char* text;
};

class Elapsed : public testing::TestWithParam<TElapsedCase> {};

TEST_P(Elapsed, FormatsHoursMinutesSeconds) {
    EXPECT_EQ(ElapsedText(GetParam().withMilliseconds, GetParam().ms), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, Elapsed,
                         testing::Values(TElapsedCase{true, 3723004, "01:02:03.004"},
                                         TElapsedCase{false, 3723004, "01:02:03"},
                                         TElapsedCase{false, 2500, "00:00:02"}, TElapsedCase{false, 3500, "00:00:04"},
                                         TElapsedCase{true, 0, "00:00:00.000"}));

TEST(ValueHelpers, RemainingTimeAndPlaceholdersAndKindNames) {
    EXPECT_DOUBLE_EQ(RemainingTime(25, 100, 10.0), 30.0);
    EXPECT_DOUBLE_EQ(RemainingTime(0, 100, 10.0), 0.0);
    const TDateTimeValue at{2014, 6, 1, 8, 9, 10, 0};
    EXPECT_EQ(ExpandDatePlaceholders("log_#YYYY##mm#.txt", at), "log_201406.txt");
    EXPECT_EQ(ExpandDatePlaceholders("#dd#-#HH#-#Mi#-#ss#", at), "01-08-09-10");
    EXPECT_EQ(ExpandDatePlaceholders("plain.txt", at), "plain.txt");
    EXPECT_EQ(DatabaseKindDisplayName("Mysql"), "MySQL");
    EXPECT_EQ(DatabaseKindDisplayName("mysql"), "mysql");
    EXPECT_EQ(DatabaseKindOfPrefix("My"), "Mysql");
    EXPECT_EQ(DatabaseKindOfPrefix("Ora"), "Oracle");
    EXPECT_EQ(ConnectionDisplayText("root", "db1", 3306, "shop"), "root@db1:3306:shop");
    EXPECT_EQ(ConnectionDisplayText("", "db1", 0, ""), "db1");
    EXPECT_TRUE(IsSizedVarchar("varchar(20)"));
    EXPECT_FALSE(IsSizedVarchar("varchar"));
}

}  // namespace
}  // namespace ostrella
