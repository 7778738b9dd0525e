// Tests of the block reader: encodings, line breaks, block boundaries, first lines.
#include "util/UBlockTextReader.h"

#include <gtest/gtest.h>

#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using namespace std::string_literals;
using test::TTempDir;
using TLines = std::vector<std::string>;

// All lines of a file through the reader, from disk (memoryLimit 0) or from memory.
TLines ReadAll(const std::filesystem::path& path, std::string_view encoding, std::int64_t memoryLimit) {
    // With memoryLimit 0, no file size is smaller than the limit, so the reader reads from disk
    // through pread; kMemoryLimit loads these small files into memory.
    TBlockTextReader reader(memoryLimit);
    reader.Open(path);
    reader.SetEncoding(encoding);
    reader.SetPosition(0);
    TLines lines;
    while (reader.HasMore()) {
        reader.ReadLine();
        lines.push_back(reader.Line());
        // LineNo counts ReadLine calls, so it must equal the number of lines collected so far.
        EXPECT_EQ(reader.LineNo(), static_cast<std::int64_t>(lines.size()));
    }
    return lines;
}

struct TEncodedCase {
    const char* label;
    std::string bytes;
    const char* encoding;  // given to SetEncoding
    const char* resolved;  // EncodingName afterwards
    TLines lines;
};

class EncodedFile : public testing::TestWithParam<std::tuple<TEncodedCase, std::int64_t>> {};

TEST_P(EncodedFile, DecodesAndSplitsLines) {
    // Each test runs once per case and once per stream kind (disk or memory).
    const auto& [c, memoryLimit] = GetParam();
    TTempDir dir;
    const auto path = dir.Write("f.txt", c.bytes);
    TBlockTextReader reader(memoryLimit);
    reader.Open(path);
    reader.SetEncoding(c.encoding);
    // "Auto Detect" and the empty name resolve through the byte-order mark that Open read.
    EXPECT_EQ(reader.EncodingName(), c.resolved);
    // A second, independent reader checks the lines, so the reader above checks only the resolved
    // name.
    EXPECT_EQ(ReadAll(path, c.encoding, memoryLimit), c.lines);
}

// Contains no NUL byte, so a plain literal is enough here; the UTF-16 cases below need the s
// suffix to keep their embedded NULs.
const std::string kText = "a\r\nb\xC3\xA9\nc\rd";  // line breaks of all three kinds; "bé"
const TLines kLines = {"a", "b\xC3\xA9", "c", "d"};

// Traced cases: a UTF-16LE mark with an empty name resolves to "Unicode"; a final LF adds no empty
// line; the NUL case cuts the decoded block at its first NUL, so "c" and "d" are lost; an empty
// file resolves to "Ansi", HasMore is false at once and no line comes out.
INSTANTIATE_TEST_SUITE_P(
    Encodings, EncodedFile,
    testing::Combine(
        testing::Values(
            TEncodedCase{"utf8_mark", "\xEF\xBB\xBF" + kText, "Auto Detect", "UTF-8", kLines},
            TEncodedCase{"utf8_no_mark", kText, "UTF-8", "UTF-8", kLines},
            TEncodedCase{"utf16le_mark", "\xFF\xFE" "a\0\r\0\n\0b\0\xE9\0\n\0c\0\r\0d\0"s, "", "Unicode", kLines},
            TEncodedCase{"utf16be_mark", "\xFE\xFF\0a\0\r\0\n\0b\0\xE9\0\n\0c\0\r\0d"s, "Auto Detect",
                         "Unicode Big Endian", kLines},
            TEncodedCase{"ansi_named", "a\r\nb\xE9\nc\rd", "Ansi", "Ansi", kLines},
            // Unmarked Western text is detected as UTF-8 and falls back to the ANSI code page.
            TEncodedCase{"ansi_as_utf8", "a\r\nb\xE9\nc\rd", "UTF-8", "UTF-8", kLines},
            TEncodedCase{"final_break", "x\ny\n", "UTF-8", "UTF-8", {"x", "y"}},
            TEncodedCase{"blank_lines", "\n\nz", "UTF-8", "UTF-8", {"", "", "z"}},
            // Only a mark at the very start is dropped; U+FEFF inside the text stays.
            TEncodedCase{"inner_feff", "ab\xEF\xBB\xBF" "cd\n", "UTF-8", "UTF-8", {"ab\xEF\xBB\xBF" "cd"}},
            TEncodedCase{"nul_ends_block", "a\nb\0c\nd"s, "UTF-8", "UTF-8", {"a", "b"}},
            TEncodedCase{"empty", "", "Auto Detect", "Ansi", {}}),
        testing::Values(std::int64_t{0}, TBlockTextReader::kMemoryLimit)),
    [](const testing::TestParamInfo<std::tuple<TEncodedCase, std::int64_t>>& p) {
        // The suffix keeps the disk and memory runs of each case apart in test names.
        return std::string(std::get<0>(p.param).label) + (std::get<1>(p.param) == 0 ? "_disk" : "_memory");
    });

// A line that runs across the first 4 MiB boundary, for each encoding and both stream kinds.
struct TBoundaryCase {
    const char* label;
    TTextEncoding encoding;
    std::string crossing;  // UTF-8 text of the line that crosses the boundary
    // Negative: the line starts that many bytes before the 4,194,304-byte boundary.
    std::int64_t shift;    // where the crossing line starts, relative to the boundary
};

class BlockBoundary : public testing::TestWithParam<std::tuple<TBoundaryCase, std::int64_t>> {};

TEST_P(BlockBoundary, LineAcrossBlocksComesOutWhole) {
    const auto& [c, memoryLimit] = GetParam();
    // The mark's size is subtracted below because the file is written with the mark first, and
    // "Auto Detect" relies on that mark.
    const std::string bom(BomBytes(c.encoding));
    // UTF-16 characters are 2-byte units, so lengths in characters are halved.
    const std::int64_t unit = c.encoding == TTextEncoding::Utf16LE || c.encoding == TTextEncoding::Utf16BE ? 2 : 1;
    // First line fills the block up to `shift` before the boundary, counting its LF.
    const auto firstLength = static_cast<std::size_t>(
        (TBlockTextReader::kBlockSize + c.shift - static_cast<std::int64_t>(bom.size())) / unit - 1);
    // UTF-8 with a 3-byte mark and shift -5: (4,194,304 − 5 − 3) − 1 = 4,194,295 x's; after the
    // mark and the LF, the crossing line starts at byte 4,194,299. Its four 3-byte euro signs then
    // span the boundary with the second one cut after two bytes, and AlignBlockEnd backs the block
    // end up to that sign's first byte.
    const std::string first(firstLength, 'x');
    const std::string text = first + "\n" + c.crossing + "\nlast";
    TTempDir dir;
    const auto path = dir.Write("big.txt", EncodeText(text, c.encoding, true));
    // The encoding comes only from the mark.
    const TLines lines = ReadAll(path, "Auto Detect", memoryLimit);
    ASSERT_EQ(lines.size(), 3u);
    // EXPECT_TRUE on == makes a failure print the line's size instead of megabytes of x.
    EXPECT_TRUE(lines[0] == first) << "first line of " << lines[0].size() << " bytes";
    EXPECT_EQ(lines[1], c.crossing);
    EXPECT_EQ(lines[2], "last");
}

// In the surrogate case, the crossing line begins with a high surrogate as the first block's last
// unit; AlignBlockEnd moves the end 2 bytes on to keep the pair together.
INSTANTIATE_TEST_SUITE_P(
    Encodings, BlockBoundary,
    testing::Combine(
        testing::Values(
            TBoundaryCase{"ansi", TTextEncoding::Ansi, "caf\xC3\xA9 ol\xC3\xA9 and more text", -7},
            TBoundaryCase{"utf8_multibyte", TTextEncoding::Utf8, "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", -5},
            TBoundaryCase{"utf8_ascii", TTextEncoding::Utf8, "abcdefghij", -4},
            TBoundaryCase{"utf16le", TTextEncoding::Utf16LE, "\xC3\xA9t\xC3\xA9 long line", -6},
            TBoundaryCase{"utf16be", TTextEncoding::Utf16BE, "\xC3\xA9t\xC3\xA9 long line", -6},
            TBoundaryCase{"utf16le_surrogates", TTextEncoding::Utf16LE, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", -2}),
        testing::Values(std::int64_t{0}, TBlockTextReader::kMemoryLimit)),
    [](const testing::TestParamInfo<std::tuple<TBoundaryCase, std::int64_t>>& p) {
        return std::string(std::get<0>(p.param).label) + (std::get<1>(p.param) == 0 ? "_disk" : "_memory");
    });

// A CR LF pair split by the block boundary gives one line break, not an extra empty line.
TEST(BlockBoundaryTest, CrLfAcrossBoundaryIsOneBreak) {
    // With CR at kBlockSize − 1, the LF would open the next block, so AlignBlockEnd extends the
    // end by one byte; with CR at kBlockSize − 2, the pair ends exactly at the boundary and the
    // end stays.
    for (const std::int64_t crAt : {TBlockTextReader::kBlockSize - 1, TBlockTextReader::kBlockSize - 2}) {
        const std::string first(static_cast<std::size_t>(crAt), 'x');
        TTempDir dir;
        const auto path = dir.Write("crlf.txt", first + "\r\nsecond\r\nthird\r\n");
        // Only the disk run; the boundary logic is the same for both stream kinds.
        const TLines lines = ReadAll(path, "UTF-8", 0);
        ASSERT_EQ(lines.size(), 3u) << crAt;
        EXPECT_TRUE(lines[0] == first) << "first line of " << lines[0].size() << " bytes";
        EXPECT_EQ(lines[1], "second");
        EXPECT_EQ(lines[2], "third");
    }
}

// A line longer than a block (one block holds only a piece of it) comes out whole, once.
TEST(BlockBoundaryTest, LineSpanningSeveralBlocksComesOutOnce) {
    {
        const std::int64_t memoryLimit = 0;
        // 8,388,618 bytes span three blocks. Each block holds only a piece of the line, so
        // ReadLine keeps loading, and LoadBlock prepends the held piece to the next block's first
        // line.
        const std::string longLine(static_cast<std::size_t>(2 * TBlockTextReader::kBlockSize + 10), 'y');
        TTempDir dir;
        const auto path = dir.Write("long.txt", "head\n" + longLine + "\ntail");
        const TLines lines = ReadAll(path, "UTF-8", memoryLimit);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "head");
        EXPECT_TRUE(lines[1] == longLine) << "long line of " << lines[1].size() << " bytes";
        EXPECT_EQ(lines[2], "tail");
        // With no line break at all, loading stops when the position reaches the file size.
        const auto single = dir.Write("single.txt", longLine);
        const TLines only = ReadAll(single, "UTF-8", memoryLimit);
        ASSERT_EQ(only.size(), 1u);
        EXPECT_TRUE(only[0] == longLine) << "line of " << only[0].size() << " bytes";
    }
}

TEST(ReadFirstLinesTest, TakesAtMostNLinesWithoutTrailingBlanks) {
    TTempDir dir;
    const auto path = dir.Write("f.txt", "one  \r\ntwo\t\r\n  three\r\nfour\r\n");
    // TrimRight drops trailing spaces and tabs; leading spaces stay.
    EXPECT_EQ(ReadFirstLines(path, 3, "UTF-8"), (TLines{"one", "two", "  three"}));
    EXPECT_EQ(ReadFirstLines(path, 10, "UTF-8"), (TLines{"one", "two", "  three", "four"}));
    // With n = 0 the loop never runs, not even to open a line.
    EXPECT_EQ(ReadFirstLines(path, 0, "UTF-8"), TLines{});
}

// The first lines are read in small blocks: lines, characters and CR LF pairs across them stay whole.
TEST(ReadFirstLinesTest, LinesAcrossTheSmallBlocksComeOutWhole) {
    const std::string longLine(100000, 'w');
    // ReadFirstLines uses 65,536-byte blocks. With pad 65534 or 65535, the euro sign straddles
    // byte 65,536 and the block ends before it. With pad 65533, the block ends right after it, so
    // CR LF opens the next block. With pad 65530, all of it fits in the first block.
    for (std::size_t pad : {65530u, 65533u, 65534u, 65535u}) {
        const std::string first(pad, 'x');
        TTempDir dir;
        const auto path = dir.Write("f.txt", first + "\xE2\x82\xAC\r\n" + longLine + "\r\nthird\r\nfourth");
        const TLines lines = ReadFirstLines(path, 3, "UTF-8");
        ASSERT_EQ(lines.size(), 3u) << pad;
        EXPECT_TRUE(lines[0] == first + "\xE2\x82\xAC") << pad;
        EXPECT_TRUE(lines[1] == longLine) << pad;
        EXPECT_EQ(lines[2], "third");
    }
}

TEST(ReadFirstLinesTest, TextDropsTheMarkAndEndsEveryLineWithCrLf) {
    TTempDir dir;
    // The s suffix keeps the UTF-16 case's NUL bytes. The last line ends with CR LF even without a
    // final break, and the unmarked byte E9 comes out as UTF-8.
    const std::pair<std::string, std::string> cases[] = {
        {"\xEF\xBB\xBF<a>\n</a>", "<a>\r\n</a>\r\n"},
        {"\xFF\xFE<\0a\0>\0"s, "<a>\r\n"},
        {"", ""},
        {"caf\xE9", "caf\xC3\xA9\r\n"},
    };
    for (const auto& [bytes, expected] : cases) {
        const auto path = dir.Write("f.txt", bytes);
        EXPECT_EQ(ReadFirstLinesText(path, 5), expected);
    }
}

TEST(BlockTextReaderTest, StartsAtAGivenPosition) {
    TTempDir dir;
    const auto path = dir.Write("f.txt", "first\nsecond\nthird");
    TBlockTextReader reader;
    reader.Open(path);
    reader.SetEncoding("UTF-8");
    // Byte 6 is just past "first\n", so reading starts at "second".
    reader.SetPosition(6);
    TLines lines;
    while (reader.HasMore()) {
        reader.ReadLine();
        lines.push_back(reader.Line());
    }
    EXPECT_EQ(lines, (TLines{"second", "third"}));
}

TEST(BlockTextReaderTest, ReadingPastTheEndGivesEmptyLines) {
    TTempDir dir;
    const auto path = dir.Write("f.txt", "only");
    TBlockTextReader reader;
    reader.Open(path);
    // No SetEncoding call: Open has already resolved the encoding from the (absent) mark.
    reader.SetPosition(0);
    reader.ReadLine();
    EXPECT_EQ(reader.Line(), "only");
    EXPECT_FALSE(reader.HasMore());
    // Past the end, ReadLine still counts a line but gives the empty text.
    reader.ReadLine();
    EXPECT_EQ(reader.Line(), "");
    EXPECT_EQ(reader.LineNo(), 2);
}

TEST(BlockTextReaderTest, MissingFileRaises) {
    TTempDir dir;
    TBlockTextReader reader;
    // The failed open is raised as EInOutError.
    EXPECT_THROW(reader.Open(dir.Path() / "none.txt"), EInOutError);
}

}  // namespace
}  // namespace ostrella
