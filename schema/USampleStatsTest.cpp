/*
 * Tests the sample-column judgements and figures of USampleStats. Each table case builds a
 * two-cell column with Column and checks the numeric, integer, largeint and float judgements
 * against expected flags. Separate tests check the memo test's character counting and the figures
 * ColumnSampleStats reports for a mixed column.
 */
#include "schema/USampleStats.h"

#include <gtest/gtest.h>

namespace ostrella {
namespace {

// Every row gets the filler "x" in column 0 and the value in column 1, so the tests always ask
// about column 1 and every row has both cells.
TSampleRows Column(std::initializer_list<const char*> values) {
    TSampleRows rows;
    for (const char* v : values) rows.push_back({"x", v});
    return rows;
}

// Expected answers of the four column tests for one set of rows, named by the label.
struct TColumnCase {
    const char* label;
    TSampleRows rows;
    bool numeric, integer, largeint, floating;
};
class ColumnTests : public testing::TestWithParam<TColumnCase> {};
TEST_P(ColumnTests, JudgeEveryUsableValue) {
    const auto& c = GetParam();
    EXPECT_EQ(IsNumericColumn(c.rows, 1), c.numeric) << c.label;
    EXPECT_EQ(IsIntegerColumn(c.rows, 1), c.integer) << c.label;
    EXPECT_EQ(IsLargeintColumn(c.rows, 1), c.largeint) << c.label;
    EXPECT_EQ(IsFloatColumn(c.rows, 1), c.floating) << c.label;
}
// Among the cases, "only skipped values" is false everywhere because at least one usable value is
// required. "later row lacks the column" still passes because only the first row decides whether
// the column exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnTests,
    testing::Values(
        TColumnCase{"integers", Column({"1", "2", "3"}), true, true, true, true},
        TColumnCase{"int32 edges", Column({"2147483647", "-2147483648", "+5"}), true, true, true, true},
        TColumnCase{"beyond 32 bits", Column({"2147483648", "12"}), true, false, true, true},
        TColumnCase{"beyond 64 bits", Column({"9223372036854775808"}), true, false, false, true},
        TColumnCase{"decimal", Column({"1", "2.5"}), true, false, false, true},
        TColumnCase{"exponent", Column({"1.5e3", "-2E-4", ".5", "7."}), true, false, false, true},
        TColumnCase{"beyond double", Column({"1e400"}), true, false, false, false},
        TColumnCase{"text among numbers", Column({"1", "2.5", "abc"}), false, false, false, false},
        TColumnCase{"skips N/A and empty", Column({"", "n/a", "4", "N/A", "  ", "5"}), true, true, true, true},
        TColumnCase{"only skipped values", Column({"", "N/A", "n/A"}), false, false, false, false},
        TColumnCase{"blanks around", Column({" 12 ", "\t3"}), true, true, true, true},
        TColumnCase{"comma separator", Column({"1,5"}), false, false, false, false},
        TColumnCase{"not numbers", Column({"inf", "nan"}), false, false, false, false},
        TColumnCase{"sign only", Column({"-", "+"}), false, false, false, false},
        TColumnCase{"hex", Column({"0x1F"}), false, false, false, false},
        TColumnCase{"dangling exponent", Column({"1e"}), false, false, false, false},
        TColumnCase{"no rows", TSampleRows{}, false, false, false, false},
        TColumnCase{"first row lacks the column", TSampleRows{{"x"}, {"x", "1"}}, false, false, false, false},
        TColumnCase{"later row lacks the column", TSampleRows{{"x", "1"}, {"x"}}, true, true, true, true}),
    [](const auto& param) {
        // Test names may hold only letters, digits and underscores, so every other character of
        // the label becomes '_', for example "int32 edges" becomes "int32_edges".
        std::string name = param.param.label;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(MemoColumn, CountsCharactersNotBytesAndLooksAtEveryValue) {
    const std::string ascii255(255, 'a');
    const std::string ascii256(256, 'a');
    std::string umlauts;
    // Each two-byte character counts once, so 200 characters stay below 256 although the text is
    // 400 bytes; counting bytes would wrongly make the column a memo.
    for (int i = 0; i < 200; ++i) umlauts += "\xC3\xA4";  // 200 characters, 400 bytes
    EXPECT_FALSE(IsMemoColumn(Column({ascii255.c_str(), umlauts.c_str()}), 1));
    // The short first value does not end the search: any one value of 256 characters is enough.
    EXPECT_TRUE(IsMemoColumn(Column({"2020-01-01", ascii256.c_str()}), 1));
    EXPECT_FALSE(IsMemoColumn(TSampleRows{}, 1));
}

TEST(SampleStats, FiguresOfNumbersAndTexts) {
    // Traced: "N/A" is skipped, so 4 values are usable, including "abc". "-123456.1" gives length
    // 9, 6 integer digits and 7 significant digits, "0.000123" gives scale 6, and "0012" sets the
    // leading-zero flag.
    const auto stats = ColumnSampleStats(Column({"0012.50", "-123456.1", "N/A", "0.000123", "abc"}), 1);
    EXPECT_EQ(stats.usableCount, 4U);
    EXPECT_EQ(stats.maxLength, 9U);
    EXPECT_EQ(stats.maxIntDigits, 6U);
    EXPECT_EQ(stats.maxScale, 6U);
    EXPECT_EQ(stats.maxSignificant, 7U);
    EXPECT_TRUE(stats.hasLeadingZero);
    EXPECT_FALSE(stats.hasExponent);

    // "0" and "0.5" set no leading zero because no digit follows the zero, while "1e5" sets the
    // exponent flag.
    const auto plain = ColumnSampleStats(Column({"0", "0.5", "1e5"}), 1);
    EXPECT_FALSE(plain.hasLeadingZero);
    EXPECT_TRUE(plain.hasExponent);
}

}  // namespace
}  // namespace ostrella
