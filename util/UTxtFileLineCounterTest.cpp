// Tests of line counting over the line-break styles and encodings.
#include "util/UTxtFileLineCounter.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "testsupport/UTestSupport.h"
#include "util/UEncoding.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using namespace std::string_literals;
using test::TTempDir;

// One file's bytes and their expected line count. The label becomes the test name.
struct TCountCase {
    const char* label;
    std::string bytes;
    std::int64_t lines;
};

class CountLinesTest : public testing::TestWithParam<TCountCase> {};

// Each row is written to a temporary file and counted through both entry points. The same bytes,
// with their LF byte count, then go to LineCountFromLineFeeds, which must give the same count, or
// -1 when the file reads as UTF-16.
TEST_P(CountLinesTest, CountsLineBreaksAndAnUnendedLastLine) {
    TTempDir dir;
    const auto path = dir.Write("f.txt", GetParam().bytes);
    EXPECT_EQ(CountLines(path), GetParam().lines);
    EXPECT_EQ(TTxtFileLineCounter(path).Count(), GetParam().lines);
    // A reader holding the bytes gets the same count from their LF bytes, except for UTF-16.
    const std::string& bytes = GetParam().bytes;
    const bool utf16 = EncodingFromName(DetectFileEncoding(path)) == TTextEncoding::Utf16LE ||
                       EncodingFromName(DetectFileEncoding(path)) == TTextEncoding::Utf16BE;
    // Detection from the first four bytes must agree with detection from the file; otherwise the
    // two counts could read the bytes under different encodings.
    EXPECT_EQ(DetectEncodingOfHead(std::string_view(bytes).substr(0, 4)), DetectFileEncoding(path));
    EXPECT_EQ(LineCountFromLineFeeds(bytes, std::count(bytes.begin(), bytes.end(), '\n')), utf16 ? -1 : GetParam().lines);
}

// UTF-16 little-endian and big-endian bytes of a text, used for the UTF-16 rows.
std::string Le(std::string_view text) { return EncodeText(text, TTextEncoding::Utf16LE, true); }
std::string Be(std::string_view text) { return EncodeText(text, TTextEncoding::Utf16BE, true); }

// The rows show these rules: an LF followed by one NUL counts only the LF line, and a single NUL
// counts 0. A file holding only a byte order mark counts as one unended line. CR alone never
// breaks a line, so "a\rb\rc" is 1.
INSTANTIATE_TEST_SUITE_P(
    Files, CountLinesTest,
    testing::Values(
        TCountCase{"empty", "", 0},
        TCountCase{"single_lf", "\n", 1},
        TCountCase{"lf_final", "a\nb\n", 2},
        TCountCase{"lf_no_final", "a\nb", 2},
        TCountCase{"crlf_final", "a\r\nb\r\n", 2},
        TCountCase{"crlf_no_final", "a\r\nb", 2},
        TCountCase{"cr_only_never_counts", "a\rb\rc", 1},
        TCountCase{"blank_lines", "\n\n\n", 3},
        TCountCase{"one_line", "abc", 1},
        TCountCase{"lf_then_nul", "a\n\0"s, 1},
        TCountCase{"single_nul", "\0"s, 0},
        TCountCase{"utf8_mark", "\xEF\xBB\xBF" "a\nb", 2},
        TCountCase{"utf8_mark_only", "\xEF\xBB\xBF", 1},
        TCountCase{"utf16le_mark_only", "\xFF\xFE", 1},
        TCountCase{"utf16le_crlf_final", Le("a\r\nb\r\n"), 2},
        TCountCase{"utf16le_crlf_no_final", Le("a\r\nb"), 2},
        // U+0A0A U+0100 lies as 0A 0A 00 01: the pair 0A 00 at an odd offset is no line break.
        TCountCase{"utf16le_odd_offset_0a", Le("\xE0\xA8\x8A\xC4\x80"), 1},
        TCountCase{"utf16be_lf_final", Be("a\nb\n"), 2},
        TCountCase{"utf16be_no_final", Be("a\nb"), 2},
        TCountCase{"utf16le_without_mark", "a\0\n\0b\0"s, 2}),
    [](const testing::TestParamInfo<TCountCase>& p) { return std::string(p.param.label); });

// Opening a missing file throws EInOutError instead of returning a count.
TEST(CountLinesMissingTest, RaisesFileOpenError) {
    TTempDir dir;
    EXPECT_THROW(CountLines(dir.Path() / "none.txt"), EInOutError);
}

}  // namespace
}  // namespace ostrella
