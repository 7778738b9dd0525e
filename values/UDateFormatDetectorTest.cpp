// Detection of native date formats: the whole table with real-world samples, the order rules
// between look-alike formats, preparation of values, and values that fit no format.
#include "values/UDateFormatDetector.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/UParamNames.h"
#include "values/URegex.h"

namespace ostrella {
namespace {

struct TSample {
    const char* format;
    const char* value;
    const char* canonical;
};

const TSample kSamples[] = {
#include "values/testdata/DateSamples.inc"
};

class DetectTableSample : public testing::TestWithParam<TSample> {};

// PatternsTried must equal the row's index plus one. This also shows that no earlier pattern
// matches the sample. A format missing from the table leaves row at the table size and fails the
// check.
TEST_P(DetectTableSample, NamesItsFormatAfterTryingOnlyThePatternsBeforeIt) {
    TDateFormatDetector detector;
    EXPECT_EQ(detector.Detect(GetParam().value), GetParam().format);
    // Detection stops at the first pattern that matches: the cost is the patterns up to it.
    const auto table = DateFormatTable();
    std::size_t row = 0;
    while (row < table.size() && table[row].Format != GetParam().format) ++row;
    EXPECT_EQ(detector.PatternsTried(), row + 1);
}

// Lower-case letters, surrounding blanks and apostrophes must not change the result, since Detect
// trims, upper-cases and dequotes first.
TEST_P(DetectTableSample, IgnoresLetterCaseQuotesAndSurroundingBlanks) {
    TDateFormatDetector detector;
    std::string lower = GetParam().value;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    EXPECT_EQ(detector.Detect(lower), GetParam().format);
    EXPECT_EQ(detector.Detect(std::string("  '") + GetParam().value + "'\t"), GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, DetectTableSample, testing::ValuesIn(kSamples),
    test::RowNameBy([](const TSample& c) { return std::string(c.format); }));

// ASSERT stops the test before indexing when the sizes differ.
TEST(DateFormatTable, SamplesCoverEveryRowInOrder) {
    const auto table = DateFormatTable();
    ASSERT_EQ(std::size(kSamples), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].Format, kSamples[i].format) << i;
}

struct TDetectCase {
    const char* value;
    const char* format;
};

class DetectValue : public testing::TestWithParam<TDetectCase> {};

TEST_P(DetectValue, GivesTheFirstMatchingFormat) {
    TDateFormatDetector detector;
    EXPECT_EQ(detector.Detect(GetParam().value), GetParam().format);
}

// "\"'2014-06-01'\"" is detected because double quotes are removed before apostrophes. Rejected
// rows include out-of-range months and hours, too long digit runs or fractions, text across lines,
// and digits of other scripts.
INSTANTIATE_TEST_SUITE_P(
    OrderAndBadInput, DetectValue,
    testing::Values(
        // With "/" the month comes first, with "-" the day.
        TDetectCase{"06/01/2014", "mm/dd/yyyy"}, TDetectCase{"25/06/2014", "dd/mm/yyyy"},
        TDetectCase{"06-01-2014", "dd-mm-yyyy"}, TDetectCase{"6/1/2014", "mm/dd/yyyy"},
        // Six digits are tried as yymmdd before yyyymm.
        TDetectCase{"140601", "yymmdd"}, TDetectCase{"201406", "yyyymm"},
        TDetectCase{"20140601", "yyyymmdd"}, TDetectCase{"20140601102030", "yyyymmddhh24miss"},
        TDetectCase{"41792", "Excel Date"}, TDetectCase{"0.5", "Excel Time"},
        TDetectCase{"41791.5", "Excel DateTime"},
        TDetectCase{"2014-06-01t10:20:30z", "yyyy-mm-ddThh24:mi:ssZ"},
        TDetectCase{"\"2014-06-01\"", "yyyy-mm-dd"}, TDetectCase{"'2014-06-01'", "yyyy-mm-dd"},
        TDetectCase{"\"'2014-06-01'\"", "yyyy-mm-dd"},
        TDetectCase{"Sun, 01 Jun 2014 10:20:30 +0200", "dy, dd mon yyyy hh24:mi:ss TZR"},
        TDetectCase{"01/Jun/2014:10:20:30 +0200", "dd/mon/yyyy:hh24:mi:ss TZR"},
        TDetectCase{"Sun Jun 01 10:20:30 +0000 2014", "dy mon dd hh24:mi:ss TZR yyyy"},
        // Nothing fits.
        TDetectCase{"2014-13-01", "Cannot Detect"}, TDetectCase{"hello", "Cannot Detect"},
        TDetectCase{"", "Cannot Detect"}, TDetectCase{"   ", "Cannot Detect"},
        TDetectCase{"''", "Cannot Detect"}, TDetectCase{"2014-06-01 25:00:00", "Cannot Detect"},
        TDetectCase{"123456789012345678901234567890", "Cannot Detect"},
        TDetectCase{"2014-06-01 10:20:30.1234567890", "Cannot Detect"},
        // Digits of other scripts are no digits here (fullwidth and Arabic-Indic).
        TDetectCase{"\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x91\xEF\xBC\x94-06-01", "Cannot Detect"},
        TDetectCase{"\xD9\xA2\xD9\xA0\xD9\xA1\xD9\xA4", "Cannot Detect"},
        TDetectCase{"2014-06-01\n10:20:30\nmore", "Cannot Detect"}),
    test::RowNameBy([](const TDetectCase& c) { return std::string(c.value) + " " + c.format; }));

struct TRegexCase {
    const char* pattern;
    const char* subject;
    bool matches;
    const char* whole;
};

class RegexSearch : public testing::TestWithParam<TRegexCase> {};

// An empty match is refused. "a*" on "bbb" fails even though it could match nothing at offset 0,
// while on "baa" the search goes on to find "aa".
TEST_P(RegexSearch, NeverAcceptsAnEmptyMatch) {
    const TRegex regex(GetParam().pattern);
    TRegexMatch match;
    ASSERT_EQ(regex.Search(GetParam().subject, match), GetParam().matches);
    if (GetParam().matches) {
        EXPECT_EQ(match.Group(GetParam().subject, 0), GetParam().whole);
    }
}

// A row's name is its pattern and subject, with "empty" used for an empty subject.
INSTANTIATE_TEST_SUITE_P(Cases, RegexSearch,
                         testing::Values(TRegexCase{"a*", "", false, ""}, TRegexCase{"a*", "bbb", false, ""},
                                         TRegexCase{"a*", "baa", true, "aa"},
                                         TRegexCase{"^([^\\d\\s]*)$", "", false, ""},
                                         TRegexCase{"(\\d*)$", "ab12", true, "12"}),
    test::NameBy([](const TRegexCase& c) { return std::string(c.pattern) + " on " + (*c.subject ? c.subject : "empty"); }));

// The constructor throws when the pattern does not compile. The message gives the pattern, the
// offset of the error and its reason.
TEST(Regex, RefusesAPatternThatDoesNotCompile) {
    try {
        TRegex regex("(abc");
        FAIL() << "compiled";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid regular expression \"(abc\" at offset 4: missing closing parenthesis");
    }
}

}  // namespace
}  // namespace ostrella
