// Which date format the field-mapping page preselects for a field, per destination kind.
#include "values/UDateFormatMatcher.h"

#include <gtest/gtest.h>

#include "values/UMysqlDateFormatParser.h"

namespace ostrella {
namespace {

// Column 0 holds ids, and column 1 holds day/month/year dates with one empty cell. Column 2 holds
// spreadsheet serial numbers, and column 3 holds text whose last value is "201406".
const TSampleRows kRows = {{"1", "06/01/2014", "41791", "hello"},
                           {"2", "", "41792", "x"},
                           {"3", "25/06/2014", "41793", "201406"}};

TEST(TableDateFormatMatcher, PreselectsTheColumnFormatOnlyForDateFields) {
    TMysqlDateFormatParser parser;
    // The parser lambda captures the local parser by reference, so the matcher must not outlive
    // this test body. Only "born" and "when" count as date fields.
    TTableDateFormatMatcher matcher([&] { return &parser; },
                                    [](std::string_view field) { return field == "born" || field == "when"; });
    EXPECT_EQ(MatchDateFormat(&matcher, "born", 1, kRows), "%d/%m/%Y");
    // "name" is not a date field, so nothing is preselected even though column 1 holds dates.
    EXPECT_EQ(MatchDateFormat(&matcher, "name", 1, kRows), "");
    // An undetectable last value gives the default format.
    EXPECT_EQ(MatchDateFormat(&matcher, "when", 3, TSampleRows{{"", "", "", "hello"}}), "%Y-%m-%d %H:%i:%s");
    // A table destination keeps the Excel format of the serial numbers; the file matcher in the
    // next test turns the same column into an empty result.
    EXPECT_EQ(MatchDateFormat(&matcher, "when", 2, kRows), "Excel Date");
    // Initialize puts "Auto Detect" first in the choices, ahead of the database formats.
    EXPECT_EQ(DateFormatChoices(&matcher).front(), "Auto Detect");
}

TEST(TableDateFormatMatcher, WithoutParserOffersNothing) {
    // The parser callback returns null, so no format and no choices are offered even though every
    // field counts as a date field.
    TTableDateFormatMatcher matcher([] { return nullptr; }, [](std::string_view) { return true; });
    EXPECT_EQ(MatchDateFormat(&matcher, "born", 1, kRows), "");
    EXPECT_TRUE(DateFormatChoices(&matcher).empty());
    EXPECT_EQ(MatchDateFormat(nullptr, "born", 1, kRows), "");
}

TEST(FileDateFormatMatcher, LeavesExcelYearMonthAndUndetectableColumnsWithoutFormat) {
    TMysqlDateFormatParser parser;
    TFileDateFormatMatcher matcher(&parser);
    EXPECT_EQ(MatchDateFormat(&matcher, "any", 1, kRows), "%d/%m/%Y");
    EXPECT_EQ(MatchDateFormat(&matcher, "any", 2, kRows), "");
    EXPECT_EQ(MatchDateFormat(&matcher, "any", 3, kRows), "");
    // For the undetectable value, the table matcher gave the default format, but the file matcher
    // gives nothing.
    EXPECT_EQ(MatchDateFormat(&matcher, "any", 3, TSampleRows{{"", "", "", "hello"}}), "");
}

TEST(DateFormatMatcher, TheBaseIsNotEnabled) {
    TMysqlDateFormatParser parser;
    TDateFormatMatcher matcher(&parser);
    EXPECT_EQ(MatchDateFormat(&matcher, "born", 1, kRows), "");
    // The base matcher preselects nothing, yet its parser's choices are still returned.
    EXPECT_FALSE(DateFormatChoices(&matcher).empty());
}

}  // namespace
}  // namespace ostrella
