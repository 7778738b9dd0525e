// The date format hub: locale words, reading values into date-times and canonical texts, column
// detection, and the rewriting of special formats.
#include "values/UDateFormatParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/UParamNames.h"
#include "util/UErrors.h"
#include "values/UMysqlDateFormatParser.h"

namespace ostrella {
namespace {

using test::CaseName;
using test::NameBy;
using test::RowNameBy;

// One row of the shared sample table: a format name, a value written in that format, and the
// canonical text that reading it must give.
struct TSample {
    const char* format;
    const char* value;
    const char* canonical;
};

// The rows come from DateSamples.inc, so adding a format means adding its row there; each row
// feeds the CanonicalSample suite.
const TSample kSamples[] = {
#include "values/testdata/DateSamples.inc"
};

// Runs the action and returns the message of the EConvertError it throws. Any other exception is
// not caught here, so it escapes and fails the test.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EConvertError& e) {
        return e.what();
    }
    // If the action finishes without throwing, the function returns this marker text instead of an
    // empty string. A case that expected an error then fails with a readable mismatch.
    return "(no error)";
}

// Builds the expected value in aggregate order: year, month, day, hour, minute, second,
// microsecond. Time parts default to zero, so At(2014, 6, 1) is midnight. The last part is in
// microseconds: ".25" seconds is 250000.
TDateTimeValue At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0) {
    return TDateTimeValue{y, mo, d, h, mi, s, us};
}

// ---------------------------------------------------------------------------------------------
// Canonical values

class CanonicalSample : public testing::TestWithParam<TSample> {};

// Every sample must give the same canonical text three ways: read with its own format, detected
// per record, and under Auto Detect. So each sample in the table must also be detectable to that
// same value.
TEST_P(CanonicalSample, ReadsWithItsOwnFormatAndWhenDetectedPerRecord) {
    TDateFormatParser parser;
    EXPECT_EQ(parser.DbDateValue(GetParam().value, GetParam().format).Text, GetParam().canonical);
    EXPECT_EQ(parser.DbDateValue(GetParam().value, "detect per record").Text, GetParam().canonical);
    EXPECT_EQ(parser.DbDateValue(GetParam().value, "Auto Detect").Text, GetParam().canonical);
}

// Each instance is named from its format text through RowNameBy.
INSTANTIATE_TEST_SUITE_P(AllFormats, CanonicalSample, testing::ValuesIn(kSamples),
    RowNameBy([](const TSample& c) { return std::string(c.format); }));

TEST(CanonicalValue, KindAndReadingFormatFollowTheShapeOfTheFormat) {
    TDateFormatParser parser;
    // Kind and DbFormat depend on which parts the format has, not on its notation. Here a US date
    // becomes Date with the ISO reading format "yyyy-mm-dd".
    const auto date = parser.DbDateValue("06/01/2014", "mm/dd/yyyy");
    EXPECT_EQ(date.Kind, TDateValueKind::Date);
    EXPECT_EQ(date.DbFormat, "yyyy-mm-dd");
    const auto time = parser.DbDateValue("10:20:30", "hh24:mi:ss");
    EXPECT_EQ(time.Kind, TDateValueKind::Time);
    EXPECT_EQ(time.DbFormat, "hh24:mi:ss");
    // A format with a fraction of one "f" still gets a reading format of six "f"s, the microsecond
    // width that the canonical texts use.
    const auto stamp = parser.DbDateValue("2014-06-01 10:20:30.5", "yyyy-mm-dd hh24:mi:ss.f");
    EXPECT_EQ(stamp.Kind, TDateValueKind::DateTime);
    EXPECT_EQ(stamp.DbFormat, "yyyy-mm-dd hh24:mi:ss.ffffff");
}

// One real-world case. A single text field holds either the expected canonical text or the
// expected message, chosen by the error flag.
struct TCanonicalCase {
    const char* value;
    const char* format;
    const char* text;  // canonical text, or the error message when `error` is set
    // The flag defaults to false, so rows that should succeed can leave it out.
    bool error = false;
};

class CanonicalCase : public testing::TestWithParam<TCanonicalCase> {};

TEST_P(CanonicalCase, GivesTheTextOrAClearError) {
    TDateFormatParser parser;
    const auto& c = GetParam();
    // Error rows compare the whole exception message, so any change to message wording must also
    // change these rows.
    if (c.error) {
        EXPECT_EQ(ErrorOf([&] { parser.DbDateValue(c.value, c.format); }), c.text);
    } else {
        EXPECT_EQ(parser.DbDateValue(c.value, c.format).Text, c.text);
    }
}

// The expected messages fall into four wordings. Impossible parts in the right shape give "is not
// a valid date or time for the format". A text of the wrong shape gives "does not match the date
// format". A per-record value that fits nothing gives "Cannot detect the date format". Spreadsheet
// serials use the quoted "'x' is not a valid date and time". A format missing from the table gives
// "Unknown date format".
INSTANTIATE_TEST_SUITE_P(
    RealWorld, CanonicalCase,
    testing::Values(
        // US and European orders with one-digit parts.
        TCanonicalCase{"6/1/2014", "mm/dd/yyyy", "2014-06-01"}, TCanonicalCase{"1.6.2014", "dd.mm.yyyy", "2014-06-01"},
        // Two-digit years as the server reads them: 00-69 in this century, 70-99 in the last.
        TCanonicalCase{"12/31/69", "mm/dd/yy", "2069-12-31"}, TCanonicalCase{"01/01/70", "mm/dd/yy", "1970-01-01"},
        // Twelve o'clock.
        TCanonicalCase{"06/01/2014 12:00:00 AM", "mm/dd/yyyy hh:mi:ss AM", "2014-06-01 00:00:00"},
        TCanonicalCase{"06/01/2014 12:00:00 PM", "mm/dd/yyyy hh:mi:ss AM", "2014-06-01 12:00:00"},
        TCanonicalCase{"06/01/2014 09:15:00 a.m.", "mm/dd/yyyy hh:mi:ss AM", "2014-06-01 09:15:00"},
        // Month names, abbreviated, full and in any case.
        TCanonicalCase{"01 June 2014", "dd mon yyyy", "2014-06-01"},
        TCanonicalCase{"September 9, 2014", "mon dd, yyyy", "2014-09-09"},
        TCanonicalCase{"29 FEB 2016", "dd mon yyyy", "2016-02-29"},
        // ISO 8601 inside ISODate: zones and fractions of any length are dropped to six digits.
        TCanonicalCase{"ISODate(\"2014-06-01T10:20:30.123456789+05:30\")", "ISODate", "2014-06-01 10:20:30.123456"},
        TCanonicalCase{"ISODate(\"2014-06-01\")", "ISODate", "2014-06-01 00:00:00.000000"},
        TCanonicalCase{"ISODate(\"2014-06-01T10:20:30Z\")", "ISODate", "2014-06-01 10:20:30.000000"},
        TCanonicalCase{"2014-06-01T10:20:30-05:00", "ISODate", "2014-06-01 10:20:30.000000"},
        // Spreadsheet serials: day 0 is 1899-12-30, so the 1900 leap day does not exist and
        // serial 60 is 28 February 1900; from serial 61 (1 March 1900) on they agree with Excel.
        TCanonicalCase{"60", "Excel Date", "1900-02-28"}, TCanonicalCase{"61", "Excel Date", "1900-03-01"},
        TCanonicalCase{"1", "Excel Date", "1899-12-31"}, TCanonicalCase{"2958465", "Excel Date", "9999-12-31"},
        TCanonicalCase{"41791.999999999", "Excel DateTime", "2014-06-02 00:00:00"},
        TCanonicalCase{"41791.75", "Excel Date", "2014-06-01"}, TCanonicalCase{"41791", "Excel DateTime", "2014-06-01 00:00:00"},
        TCanonicalCase{"0.25", "Excel Time", "06:00:00"},
        // Null tokens and blanks are no dates at all.
        TCanonicalCase{"", "yyyy-mm-dd", ""}, TCanonicalCase{"  ", "detect per record", ""},
        TCanonicalCase{"N/a", "yyyy-mm-dd", ""}, TCanonicalCase{"null", "Excel Date", ""},
        // Impossible dates and times.
        TCanonicalCase{"2014-02-29", "yyyy-mm-dd",
                       "Date value \"2014-02-29\" is not a valid date or time for the format \"yyyy-mm-dd\"", true},
        TCanonicalCase{"31/02/2014", "detect per record",
                       "Date value \"31/02/2014\" is not a valid date or time for the format \"detect per record\"", true},
        TCanonicalCase{"2014-04-31 10:00:00", "yyyy-mm-dd hh24:mi:ss",
                       "Date value \"2014-04-31 10:00:00\" is not a valid date or time for the format \"yyyy-mm-dd hh24:mi:ss\"",
                       true},
        TCanonicalCase{"2014-06-01 24:00:00", "yyyy-mm-dd hh24:mi:ss",
                       "Date value \"2014-06-01 24:00:00\" is not a valid date or time for the format \"yyyy-mm-dd hh24:mi:ss\"",
                       true},
        TCanonicalCase{"06/01/2014 13:00:00 AM", "mm/dd/yyyy hh:mi:ss AM",
                       "Date value \"06/01/2014 13:00:00 AM\" is not a valid date or time for the format \"mm/dd/yyyy hh:mi:ss AM\"",
                       true},
        TCanonicalCase{"06/01/2014 10:00:00 XM", "mm/dd/yyyy hh:mi:ss AM",
                       "Date value \"06/01/2014 10:00:00 XM\" is not a valid date or time for the format \"mm/dd/yyyy hh:mi:ss AM\"",
                       true},
        TCanonicalCase{"01 Foo 2014", "dd mon yyyy",
                       "Date value \"01 Foo 2014\" is not a valid date or time for the format \"dd mon yyyy\"", true},
        TCanonicalCase{"0000-06-01", "yyyy-mm-dd",
                       "Date value \"0000-06-01\" is not a valid date or time for the format \"yyyy-mm-dd\"", true},
        // Texts that do not fit.
        TCanonicalCase{"2014-13-01", "yyyy-mm-dd",
                       "Date value \"2014-13-01\" does not match the date format \"yyyy-mm-dd\"", true},
        TCanonicalCase{"06/01/2014", "yyyy-mm-dd",
                       "Date value \"06/01/2014\" does not match the date format \"yyyy-mm-dd\"", true},
        TCanonicalCase{"hello", "detect per record", "Cannot detect the date format of \"hello\"", true},
        TCanonicalCase{"\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x91\xEF\xBC\x94-06-01", "Auto Detect",
                       "Cannot detect the date format of \"\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x91\xEF\xBC\x94-06-01\"", true},
        TCanonicalCase{"20140601000000000000000000", "yyyymmdd",
                       "Date value \"20140601000000000000000000\" does not match the date format \"yyyymmdd\"", true},
        TCanonicalCase{"2014-06-01", "%Y/%m/%d %H", "Unknown date format \"%Y/%m/%d %H\"", true},
        TCanonicalCase{"ISODate(2014-06-01", "ISODate",
                       "Date value \"ISODate(2014-06-01\" does not match the date format \"ISODate\"", true},
        TCanonicalCase{"ISODate(\"06/01/2014\")", "ISODate",
                       "Date value \"ISODate(\"06/01/2014\")\" does not match the date format \"ISODate\"", true},
        // Spreadsheet serials that are no numbers or lie outside the calendar.
        TCanonicalCase{"abc", "Excel Date", "'abc' is not a valid date and time", true},
        TCanonicalCase{"1,5", "Excel DateTime", "'1,5' is not a valid date and time", true},
        TCanonicalCase{"-1", "Excel Date", "'-1' is not a valid date and time", true},
        TCanonicalCase{"2958466", "Excel Date", "'2958466' is not a valid date and time", true},
        TCanonicalCase{"1e308", "Excel Date", "'1e308' is not a valid date and time", true},
        TCanonicalCase{"1.5", "Excel Time", "'1.5' is not a valid date and time", true}),
    RowNameBy([](const TCanonicalCase& c) { return CaseName(c.value, c.format); }));

// This overload writes into a caller-owned TDbDateValue, which can be reused across rows. A null
// token such as "-" must set Kind to Null and clear Text. Otherwise the "2014-06-01 10:20:30" from
// the call before would remain.
TEST(CanonicalValue, IntoReusesTheBufferAndResetsANullValue) {
    TDateFormatParser parser;
    TDbDateValue out;
    parser.DbDateValue("2014-06-01 10:20:30", "yyyy-mm-dd hh24:mi:ss", out);
    EXPECT_EQ(out.Text, "2014-06-01 10:20:30");
    parser.DbDateValue("-", "yyyy-mm-dd hh24:mi:ss", out);
    EXPECT_EQ(out.Kind, TDateValueKind::Null);
    EXPECT_EQ(out.Text, "");
}

// ---------------------------------------------------------------------------------------------
// ParseDateTime

struct TParseCase {
    // The value to read, in the given format.
    const char* value;
    const char* format;
    // The date-time that ParseDateTime should return.
    TDateTimeValue expected;
};

class ParseDateTimeCase : public testing::TestWithParam<TParseCase> {};

// Unlike DbDateValue, ParseDateTime does not throw when the text does not fit the pattern or the
// format is unknown. It returns 1900-01-01 00:00:00, as several rows below expect.
TEST_P(ParseDateTimeCase, ReadsTheParts) {
    TDateFormatParser parser;
    EXPECT_EQ(parser.ParseDateTime(GetParam().value, GetParam().format), GetParam().expected);
}

// Two-digit years follow the same century rule as the canonical cases: "06/01/14" and "25-06-14"
// both give 2014.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDateTimeCase,
    testing::Values(TParseCase{"2014-06-01 10:20:30", "yyyy-mm-dd hh24:mi:ss", At(2014, 6, 1, 10, 20, 30)},
                    TParseCase{"06/01/14", "mm/dd/yy", At(2014, 6, 1)},
                    // Does not fit the format's pattern.
                    TParseCase{"2014-06-01", "mm/dd/yy", At(1900, 1, 1)},
                    TParseCase{"anything", "no such format", At(1900, 1, 1)},
                    // The century group of yyyymmdd keeps its century.
                    TParseCase{"19990601", "yyyymmdd", At(1999, 6, 1)},
                    // Two fraction digits are hundredths, not a year.
                    TParseCase{"2014-06-01 10:20:30.25", "yyyy-mm-dd hh24:mi:ss.ff", At(2014, 6, 1, 10, 20, 30, 250000)},
                    TParseCase{"2014-06-01 10:20:30.1234567", "yyyy-mm-dd hh24:mi:ss.fffffff",
                               At(2014, 6, 1, 10, 20, 30, 123456)},
                    // The zone's hour and minute do not replace the time.
                    TParseCase{"2014-06-01T10:20:30+05:45", "yyyy-mm-ddThh24:mi:ssTZR", At(2014, 6, 1, 10, 20, 30)},
                    TParseCase{"06/01/2014 12:30:00 PM", "mm/dd/yyyy hh:mi:ss AM", At(2014, 6, 1, 12, 30)},
                    TParseCase{"06/01/2014 12:30:00 AM", "mm/dd/yyyy hh:mi:ss AM", At(2014, 6, 1, 0, 30)},
                    TParseCase{"01 June 2014", "dd mon yyyy", At(2014, 6, 1)},
                    TParseCase{"25-06-14 10:20", "dd-mm-yy hh24:mi", At(2014, 6, 25, 10, 20)},
                    TParseCase{"41791.5", "Excel DateTime", At(2014, 6, 1, 12)},
                    TParseCase{"ISODate(\"2014-06-01T10:20:30.5Z\")", "ISODate", At(2014, 6, 1, 10, 20, 30, 500000)},
                    // A database format stands for its native formats.
                    TParseCase{"2014-06-01 10:20:30.123", "yyyy-mm-dd hh24:mi:ss.fffffffff",
                               At(1900, 1, 1)}),
    NameBy([](const TParseCase& c) { return CaseName(c.value, c.format); }));

// "02/30/2014" fits the mm/dd/yyyy pattern, but February has no 30th. This is the case where
// ParseDateTime throws instead of returning 1900-01-01.
TEST(ParseDateTime, ImpossiblePartsFailWithTheValueAndFormat) {
    TDateFormatParser parser;
    EXPECT_EQ(ErrorOf([&] { parser.ParseDateTime("02/30/2014", "mm/dd/yyyy"); }),
              "Date value \"02/30/2014\" is not a valid date or time for the format \"mm/dd/yyyy\"");
}

// ---------------------------------------------------------------------------------------------
// Locale words

TEST(DateLocaleTranslator, TurnsLocalMonthAndAmPmWordsIntoEnglishOnes) {
    // The constructor takes the AM and PM words, then twelve month words in calendar order. A
    // word's position plus one is its month number, so "Mai", the fifth, maps to 5.
    const TDateLocaleTranslator german({"vorm.", "nachm."}, {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug",
                                                             "Sep", "Okt", "Nov", "Dez"});
    // Replacement writes the English name in lower case: "Mai" becomes "may".
    EXPECT_EQ(german.ReplaceMonthWords("01 Mai 2014"), "01 may 2014");
    EXPECT_EQ(german.ReplaceMonthWords("01 Mär 2014"), "01 mar 2014");
    // ContainsMonthWord matches case-sensitively: "Okt" is found and "okt" is not.
    EXPECT_TRUE(german.ContainsMonthWord("3. Okt"));
    EXPECT_FALSE(german.ContainsMonthWord("3. okt"));
    EXPECT_EQ(german.ReplaceAmPmWords("10:00 nachm."), "10:00 PM");
    EXPECT_TRUE(german.ContainsAmPmWord("9 vorm."));
    EXPECT_FALSE(german.ContainsAmPmWord("9 PM"));
    // MonthOfWord ignores case ("MAI" gives 5) but needs the whole word: "Dezember" only starts
    // with "Dez", so it gives no month.
    EXPECT_EQ(german.MonthOfWord("MAI"), 5);
    EXPECT_EQ(german.MonthOfWord("Dezember"), std::nullopt);
    // The AM word maps to 0 and the PM word to 1.
    EXPECT_EQ(german.AmPmOfWord("nachm."), 1);
}

// An English month word and the text that MonthWordToNumber should turn it into.
struct TWordCase {
    const char* word;
    const char* number;
};

class MonthWordToNumber : public testing::TestWithParam<TWordCase> {};

TEST_P(MonthWordToNumber, ReplacesTheFirstEnglishName) {
    // The default-constructed translator carries the English names. Matching ignores case ("DEC"
    // gives "12"). A word with no month name ("xyz") comes back unchanged.
    const TDateLocaleTranslator english;
    EXPECT_EQ(english.MonthWordToNumber(GetParam().word), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Cases, MonthWordToNumber,
                         testing::Values(TWordCase{"Jun", "6"}, TWordCase{"June", "6e"}, TWordCase{"DEC", "12"},
                                         TWordCase{"xyz", "xyz"}),
    NameBy([](const TWordCase& c) { return CaseName(c.word); }));

TEST(DateFormatParser, LocalMonthWordsReachTheValueOnlyForMonthFormats) {
    TDateFormatParser parser;
    // The parser takes ownership of the translator through the unique_ptr. Both DbDateValue and
    // ParseDateTime then accept the German month words for "mon" formats.
    parser.SetTranslator(std::make_unique<TDateLocaleTranslator>(
        std::array<std::string, 2>{"AM", "PM"},
        std::array<std::string, 12>{"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"}));
    EXPECT_EQ(parser.DbDateValue("01 Mai 2014", "dd mon yyyy").Text, "2014-05-01");
    EXPECT_EQ(parser.ParseDateTime("01 Okt 2014", "dd mon yyyy"), At(2014, 10, 1));
}

// ---------------------------------------------------------------------------------------------
// Columns

TEST(DetectColumnFormat, TheLastNonEmptyCellDecides) {
    TDateFormatParser parser;
    // Row "d" has no cell at column 1 and row "b" has a blank one, so both are skipped.
    // "06/01/2014" is the last filled cell and picks mm/dd/yyyy over the earlier ISO value.
    const TSampleRows rows = {{"a", "2014-06-01"}, {"b", ""}, {"c", "06/01/2014"}, {"d"}};
    EXPECT_EQ(parser.DetectColumnFormat(rows, 1), "mm/dd/yyyy");
    // With no rows, or a column that no row reaches, the result is the upper-case "CANNOT DETECT".
    // A filled cell that cannot be detected gives the mixed-case "Cannot Detect".
    EXPECT_EQ(parser.DetectColumnFormat({}, 0), "CANNOT DETECT");
    EXPECT_EQ(parser.DetectColumnFormat(rows, 2), "CANNOT DETECT");
    EXPECT_EQ(parser.DetectColumnFormat({{"x", "hello"}}, 1), "Cannot Detect");
}

TEST(DetectColumnDbFormat, TheLastUsableCellDecidesAndUndetectableGivesTheDefault) {
    TDateFormatParser parser;
    // The null token "n/a" and the blank are skipped, so "2014-06-01" decides and gives its
    // date-only reading format.
    EXPECT_EQ(parser.DetectColumnDbFormat({{"2014-06-01"}, {"n/a"}, {""}}, 0), "yyyy-mm-dd");
    // Here "hello" is the last usable cell. It is undetectable, so the default reading format is
    // returned; the earlier ISO date is not used as a fallback.
    EXPECT_EQ(parser.DetectColumnDbFormat({{"2014-06-01"}, {"hello"}}, 0), "yyyy-mm-dd hh24:mi:ss");
    EXPECT_EQ(parser.DetectColumnDbFormat({{"N/A"}}, 0), "yyyy-mm-dd hh24:mi:ss");
    EXPECT_EQ(parser.DetectColumnDbFormat({}, 0), "yyyy-mm-dd hh24:mi:ss");
}

// The format of a column: the one that reads every value as a real date. Of several, the one the
// last value detects, then the first of the detection table; none when no single format does.
struct TColumnFormatCase {
    // Names the instance.
    const char* label;
    std::vector<const char*> values;
    // The expected CommonFormat result for the values.
    const char* native;  // "" when no single format reads them all
    // The same values as one-cell rows at column 0 go to the MySQL parser. The expectation is in
    // str_to_date notation, e.g. "dd/mm/yyyy" as "%d/%m/%Y".
    const char* mysql;   // DetectColumnDbFormat of the MySQL parser
};

class ColumnFormat : public testing::TestWithParam<TColumnFormatCase> {};

TEST_P(ColumnFormat, ReadsEveryValue) {
    const auto& c = GetParam();
    TDateFormatParser parser;
    // CommonFormat takes string_views. They point into the string literals of the case, which live
    // for the whole run.
    const std::vector<std::string_view> values(c.values.begin(), c.values.end());
    EXPECT_EQ(parser.CommonFormat(values), c.native);
    TMysqlDateFormatParser mysql;
    TSampleRows rows;
    for (const char* v : c.values) rows.push_back({v});
    EXPECT_EQ(mysql.DetectColumnDbFormat(rows, 0), c.mysql);
}

// In DayFirstAmbiguous, "25/12/2024" and "13/01/2024" cannot be month-first, so only dd/mm/yyyy
// reads all four. The last value "03/04/2024" alone would detect mm/dd/yyyy, as AllAmbiguous
// shows, but it does not decide here. In MixedNotations and NotADate the native result is empty,
// while the MySQL parser still gives the last value's format or its default.
INSTANTIATE_TEST_SUITE_P(
    Columns, ColumnFormat,
    testing::Values(
        // The ambiguous rows are read day-first like the others, whatever comes last.
        TColumnFormatCase{"DayFirstAmbiguous", {"25/12/2024", "01/02/2024", "13/01/2024", "03/04/2024"}, "dd/mm/yyyy",
                          "%d/%m/%Y"},
        TColumnFormatCase{"DayFirstWithNullTokens", {"25/12/2024", "-", "01/02/2024", "null"}, "dd/mm/yyyy", "%d/%m/%Y"},
        TColumnFormatCase{"MonthFirstAmbiguous", {"12/25/2024", "01/02/2024"}, "mm/dd/yyyy", "%m/%d/%Y"},
        // Every value fits both: the last value's detection decides.
        TColumnFormatCase{"AllAmbiguous", {"01/02/2024", "03/04/2024"}, "mm/dd/yyyy", "%m/%d/%Y"},
        TColumnFormatCase{"AllAmbiguousWithDashes", {"06-01-2014", "12-25-2014"}, "mm-dd-yyyy", "%m-%d-%Y"},
        TColumnFormatCase{"OneNotation", {"2014-06-01", "2014-06-02"}, "yyyy-mm-dd", "%Y-%m-%d"},
        // No single format reads both: the last value's format, and the column is detected per record.
        TColumnFormatCase{"MixedNotations", {"2014-06-01", "06/01/2014"}, "", "%m/%d/%Y"},
        TColumnFormatCase{"NotADate", {"25/12/2024", "hello"}, "", "%Y-%m-%d %H:%i:%s"},
        TColumnFormatCase{"RssDates", {"Sun, 10 Mar 2024 12:00:00 GMT", "Mon, 11 Mar 2024 08:30:00 EST"},
                          "dy, dd mon yyyy hh24:mi:ss TZR", "%w, %d %M %Y %H:%i:%s TZR"},
        // ISO 8601 fractions of different lengths share the format of any length.
        TColumnFormatCase{"IsoFractionLengths", {"2024-03-10T12:00:00.123456Z", "2024-03-10T12:00:00.5Z", "2024-03-10T12:00:00.123Z"},
                          "yyyy-mm-ddThh24:mi:ss.fZ", "%Y-%m-%dT%H:%i:%s.%fZ"},
        TColumnFormatCase{"IsoWithAndWithoutFraction", {"2024-03-10T12:00:00.123456Z", "2024-03-10T12:00:00Z"}, "",
                          "%Y-%m-%dT%H:%i:%sZ"}),
    NameBy([](const TColumnFormatCase& c) { return c.label; }));

// Feed dates: the zone names of RFC 822 and ISO 8601 fractions of any length, read value by value.
struct TFeedDateCase {
    // A feed-style date string.
    const char* value;
    // The canonical text that the value must produce, both detected per record and through the
    // MySQL parser.
    const char* canonical;
};

class FeedDate : public testing::TestWithParam<TFeedDateCase> {};

// Three paths must agree. Detect must recognise the value, per-record reading must give the
// canonical text, and the MySQL parser must give that same text. For MySQL, the reading format
// comes from its own DetectDbFormat.
TEST_P(FeedDate, IsDetectedAndRead) {
    TDateFormatParser parser;
    EXPECT_NE(parser.Detect(GetParam().value), "Cannot Detect");
    EXPECT_EQ(parser.DbDateValue(GetParam().value, "detect per record").Text, GetParam().canonical);
    TMysqlDateFormatParser mysql;
    EXPECT_EQ(mysql.DbDateValue(GetParam().value, mysql.DetectDbFormat(GetParam().value)).Text, GetParam().canonical);
}

// Zone names are matched without regard to case ("pdt") and are dropped, not applied. 12:00 EST
// stays 12:00. A "+01:00" offset does not shift the time either. Fractions are padded or cut to
// six digits: ".5" gives ".500000", and ".123456789" gives ".123456".
INSTANTIATE_TEST_SUITE_P(
    Cases, FeedDate,
    testing::Values(TFeedDateCase{"Sun, 10 Mar 2024 12:00:00 GMT", "2024-03-10 12:00:00"},
                    TFeedDateCase{"Sun, 10 Mar 2024 12:00:00 UT", "2024-03-10 12:00:00"},
                    TFeedDateCase{"Sun, 10 Mar 2024 12:00:00 UTC", "2024-03-10 12:00:00"},
                    TFeedDateCase{"Sun, 10 Mar 2024 12:00:00 Z", "2024-03-10 12:00:00"},
                    TFeedDateCase{"Sun, 10 Mar 2024 12:00:00 EST", "2024-03-10 12:00:00"},
                    TFeedDateCase{"Sun, 10 Mar 2024 12:00:00 pdt", "2024-03-10 12:00:00"},
                    TFeedDateCase{"Sun, 10 Mar 2024 12:00:00 CDT", "2024-03-10 12:00:00"},
                    TFeedDateCase{"2024-03-10T12:00:00.5Z", "2024-03-10 12:00:00.500000"},
                    TFeedDateCase{"2024-03-10T12:00:00.12Z", "2024-03-10 12:00:00.120000"},
                    TFeedDateCase{"2024-03-10T12:00:00.1234Z", "2024-03-10 12:00:00.123400"},
                    TFeedDateCase{"2024-03-10T12:00:00.123456789Z", "2024-03-10 12:00:00.123456"},
                    TFeedDateCase{"2024-03-10T12:00:00.12345", "2024-03-10 12:00:00.123450"},
                    TFeedDateCase{"2024-03-10T12:00:00.12345+01:00", "2024-03-10 12:00:00.123450"}),
    NameBy([](const TFeedDateCase& c) { return CaseName(c.value); }));

TEST(FeedDateShapes, UnknownZoneNamesAndLongFractionsAreNoDates) {
    TDateFormatParser parser;
    // Fractions of up to nine digits are detected, as the feed cases show. Ten digits, an unknown
    // zone word, or a "." with no digits after it are all undetectable.
    EXPECT_EQ(parser.Detect("Sun, 10 Mar 2024 12:00:00 XYZ"), "Cannot Detect");
    EXPECT_EQ(parser.Detect("2024-03-10T12:00:00.1234567890Z"), "Cannot Detect");
    EXPECT_EQ(parser.Detect("2024-03-10T12:00:00.Z"), "Cannot Detect");
}

// ---------------------------------------------------------------------------------------------
// NormalizeValue of the base parser

struct TNormalizeCase {
    // Input text for NormalizeValue.
    const char* value;
    // The format chosen for the value.
    const char* format;
    // The text NormalizeValue must return.
    const char* text;
};

class BaseNormalize : public testing::TestWithParam<TNormalizeCase> {};

// The base parser rewrites only the special formats. Spreadsheet serials become canonical text:
// 0.5 of a day is 12:00:00, and a whole serial under Excel DateTime gets a midnight time.
// Per-record values become the canonical text of the detected format. Blanks stay blank for both
// kinds.
TEST_P(BaseNormalize, RewritesSpecialFormats) {
    TDateFormatParser parser;
    EXPECT_EQ(parser.NormalizeValue(GetParam().value, GetParam().format), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BaseNormalize,
    testing::Values(TNormalizeCase{"", "Excel Date", ""}, TNormalizeCase{"", "detect per record", ""},
                    TNormalizeCase{"41791", "Excel Date", "2014-06-01"}, TNormalizeCase{"0.5", "Excel Time", "12:00:00"},
                    TNormalizeCase{"41791.5", "Excel DateTime", "2014-06-01 12:00:00"},
                    TNormalizeCase{"41791", "Excel DateTime", "2014-06-01 00:00:00"},
                    TNormalizeCase{"06/01/2014", "detect per record", "2014-06-01"},
                    // Undetectable values pass unchanged.
                    TNormalizeCase{"hello", "detect per record", "hello"},
                    // The base parser changes nothing for a native format.
                    TNormalizeCase{"06/01/2014", "mm/dd/yyyy", "06/01/2014"}),
    NameBy([](const TNormalizeCase& c) { return CaseName(c.value, c.format); }));

TEST(DateFormatParser, BaseTablesKeepNativeFormats) {
    TDateFormatParser parser;
    // The default reading format is also what DetectColumnDbFormat returns when a column cannot be
    // detected.
    EXPECT_EQ(parser.ClassName(), "TDateFormatParser");
    EXPECT_EQ(parser.DefaultDbFormat(), "yyyy-mm-dd hh24:mi:ss");
    EXPECT_EQ(parser.FormatChoices().front(), "Auto Detect");
    // The choices are "Auto Detect" first, followed by one entry for each row of DateFormatTable.
    EXPECT_EQ(parser.FormatChoices().size(), DateFormatTable().size() + 1);
    // Per-record detection has no single reading format, so the result is empty. A native format
    // is returned unchanged.
    EXPECT_EQ(parser.DbFormatOf("detect per record"), "");
    EXPECT_EQ(parser.DbFormatOf("mm/dd/yyyy"), "mm/dd/yyyy");
    // The ISODate name matches without regard to case and maps to a native pattern with three
    // fraction digits and a TZR zone.
    EXPECT_EQ(parser.IsoDateFormat("isodate"), "yyyy-mm-ddThh24:mi:ss.fffTZR");
}

}  // namespace
}  // namespace ostrella
