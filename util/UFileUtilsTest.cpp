// Tests of the file helpers: sizes, names, whole-file reads and writes, heads and tails.
#include "util/UFileUtils.h"

#include <gtest/gtest.h>

#include "testsupport/UTestSupport.h"
#include "util/UEncoding.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using namespace std::string_literals;
using test::ReadFileBytes;
using test::TTempDir;

// The unit thresholds are 1024, 1048576 and 1073741824. 1048575 / 1024 = 1023.999..., which prints
// as "1023.999 KB". The GB format is padded to eight characters, as in "   1.500 GB". 5 TiB stays
// in GB as 5120.000, since there is no larger unit.
TEST(FileSizeTextTest, ChoosesUnitAndFormat) {
    const std::tuple<std::int64_t, char, const char*> cases[] = {
        {0, '.', "0 Bytes"},
        {1023, '.', "1023 Bytes"},
        {1024, '.', "1.000 KB"},
        {1536, '.', "1.500 KB"},
        {1048575, '.', "1023.999 KB"},
        {1048576, '.', "1.000 MB"},
        {1572864, '.', "1.500 MB"},
        {1610612736, '.', "   1.500 GB"},
        {1536, ',', "1,500 KB"},
        {int64_t{5} * 1099511627776, '.', "5120.000 GB"},
    };
    for (const auto& [size, separator, expected] : cases) EXPECT_EQ(FileSizeText(size, separator), expected) << size;
}

TEST(FileSizeTest, SizeOfFilesAndMissingFile) {
    TTempDir dir;
    // An empty file has size 0, and FileSize throws because it opens the file, which fails for the
    // missing one.
    EXPECT_EQ(FileSize(dir.Write("e.txt", "")), 0);
    EXPECT_EQ(FileSizeText(dir.Write("e.txt", "")), "0 Bytes");
    EXPECT_EQ(FileSize(dir.Write("f.txt", std::string(2000, 'x'))), 2000);
    EXPECT_THROW(FileSize(dir.Path() / "none"), EInOutError);
}

TEST(RemoveExtTest, RemovesFirstOccurrenceOfTheExtension) {
    // Only the first occurrence of the extension is removed. In "data.xml_old.xml" the extension
    // ".xml" is found first at index 4, giving "data_old.xml". A dot before the last slash is
    // ignored. ".hidden" is all extension, so it becomes "".
    const std::pair<const char*, const char*> cases[] = {
        {"a.xml.xml", "a.xml"},
        {"data.xml_old.xml", "data_old.xml"},
        {"a.xml", "a"},
        {"noext", "noext"},
        {"dir.d/noext", "dir.d/noext"},       // the dot of a folder is no extension
        {"dir.d/file.XML", "dir.d/file"},
        {"a.XML.xml", "a.XML"},               // letter case matters
        {".hidden", ""},
        {"", ""},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(RemoveExt(name), expected) << name;
    // The folder is stripped first, so the dot in "in.dir" plays no part, and the first ".xml" in
    // "orders.2024.xml" is the final one.
    EXPECT_EQ(FileNameWithoutExt("/data/in.dir/orders.2024.xml"), "orders.2024");
}

TEST(FileModifiedTimeTest, GivesTheLastWriteTime) {
    TTempDir dir;
    const auto path = dir.Write("f.txt", "x");
    const std::chrono::system_clock::time_point when =
        std::chrono::sys_days{std::chrono::year{2024} / 2 / 29} + std::chrono::hours{13};
    // The time is set through std::filesystem and read back through stat. A whole hour keeps the
    // nanosecond conversion exact, so the two can be compared for equality.
    std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(when));
    EXPECT_EQ(FileModifiedTime(path), when);
    EXPECT_THROW(FileModifiedTime(dir.Path() / "none"), EInOutError);
}

// Every character stays, whatever the ANSI code page: the files are UTF-8 without a mark.
TEST(WriteTextFileTest, WritesUtf8WithCrLfAndReplaces) {
    TTempDir dir;
    const auto path = dir.Path() / "out.txt";
    const std::string text = "\xE2\x82\xAC 5 \xE5\x90\x8D\xE5\x89\x8D \xCE\xB1 \xF0\x9F\x98\x80";  // € 5 名前 α 😀
    // The first write is replaced entirely, because WriteBytesToFile opens with O_TRUNC.
    WriteTextFile("old content", path);
    WriteTextFile(text, path);
    EXPECT_EQ(ReadFileBytes(path), text + "\r\n");
    AppendLineToFile("second", path);
    // An empty line still appends a bare CR LF.
    AppendLineToFile("", path);
    EXPECT_EQ(ReadFileBytes(path), text + "\r\nsecond\r\n\r\n");
    // The bytes are valid UTF-8 with no mark and already end in CR LF, so ReadTextFile gives them
    // back unchanged.
    EXPECT_EQ(ReadTextFile(path), text + "\r\nsecond\r\n\r\n");
    const auto created = dir.Path() / "new.txt";
    // Appending creates a missing file.
    AppendLineToFile("first", created);
    EXPECT_EQ(ReadFileBytes(created), "first\r\n");
}

TEST(WriteTextFileTest, EmptyPathDoesNothing) {
    // An empty path returns before any open. TryWriteFile then gives the same empty result as a
    // successful write.
    EXPECT_NO_THROW(WriteTextFile("x", ""));
    EXPECT_NO_THROW(AppendLineToFile("x", ""));
    EXPECT_EQ(TryWriteFile(""), "");
}

TEST(WriteTextFileTest, FailuresNameTheFile) {
    TTempDir dir;
    // The folder does not exist, so the open with O_CREAT fails with ENOENT. WriteBytesToFile
    // reports it with the action "Cannot create file".
    const auto path = dir.Path() / "missing" / "out.txt";
    try {
        WriteTextFile("x", path);
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + path.string() + "\": No such file or directory");
    }
    EXPECT_THROW(AppendLineToFile("x", path), EInOutError);
    EXPECT_EQ(TryWriteFile(path), "Cannot create file \"" + path.string() + "\": No such file or directory");
    const auto writable = dir.Path() / "ok.txt";
    EXPECT_EQ(TryWriteFile(writable), "");
    // A successful TryWriteFile leaves a file holding only CR LF.
    EXPECT_EQ(ReadFileBytes(writable), "\r\n");
}

TEST(ReadTextFileTest, DecodesByMarkAndJoinsLinesWithCrLf) {
    // Every line, including a last one with no break, ends in CR LF: "a\nb\rc\r\nd" gives four
    // lines. An empty file stays empty, and "\n\n" is two empty lines.
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb\rc\r\nd", "a\r\nb\r\nc\r\nd\r\n"},
        {"\xEF\xBB\xBF" "caf\xC3\xA9\n", "caf\xC3\xA9\r\n"},
        {"\xFF\xFE" "a\0\n\0\xE9\0"s, "a\r\n\xC3\xA9\r\n"},
        {"\xFE\xFF\0a\0\n\0\xE9"s, "a\r\n\xC3\xA9\r\n"},
        {"caf\xE9", "caf\xC3\xA9\r\n"},                      // no mark, not UTF-8: ANSI
        {"caf\xC3\xA9", "caf\xC3\xA9\r\n"},                  // no mark, valid UTF-8
        {"\xEF\xBB\xBF" "caf\xE9", "caf\xC3\xA9\r\n"},       // marked UTF-8 that is not: ANSI, not lost
        {"", ""},
        {"\n\n", "\r\n\r\n"},
    };
    TTempDir dir;
    for (const auto& [bytes, expected] : cases) {
        const auto path = dir.Write("f.txt", bytes);
        EXPECT_EQ(ReadTextFile(path), expected) << testing::PrintToString(bytes);
    }
    EXPECT_THROW(ReadTextFile(dir.Path() / "none"), EInOutError);
}

TEST(ReadTextFileAsTest, DecodesInTheNamedEncoding) {
    // ReadTextFileAs keeps line breaks as they are. Named "Ansi", UTF-8 bytes are decoded byte by
    // byte, so each byte becomes its own character. A matching mark is stripped, and the empty
    // name auto-detects.
    const std::tuple<std::string, const char*, std::string> cases[] = {
        {"caf\xE9\r\n", "Ansi", "caf\xC3\xA9\r\n"},
        {"caf\xC3\xA9", "Ansi", "caf\xC3\x83\xC2\xA9"},  // UTF-8 bytes read as ANSI, as asked
        {"\xEF\xBB\xBF" "a\nb", "UTF-8", "a\nb"},
        {"a\0b\0"s, "Unicode", "ab"},
        {"\xFF\xFE" "a\0"s, "Unicode", "a"},
        {"\0a\0b"s, "Unicode Big Endian", "ab"},
        {"\xFE\xFF\0a"s, "Auto Detect", "a"},
        {"caf\xE9", "UTF-8", "caf\xC3\xA9"},
        {"x\ry", "", "x\ry"},
    };
    TTempDir dir;
    for (const auto& [bytes, encoding, expected] : cases) {
        const auto path = dir.Write("f.txt", bytes);
        EXPECT_EQ(ReadTextFileAs(path, encoding), expected) << testing::PrintToString(bytes) << " " << encoding;
    }
}

TEST(ReadTextPrefixTest, CountsCharacters) {
    TTempDir dir;
    // ReadTextFile turns the final LF into CR LF, so the text has five code points. A count of 4
    // therefore stops after the CR, and 100 gives all of it.
    const auto path = dir.Write("f.txt", "\xC3\xA9\xC3\xA9\xC3\xA9\n");
    const std::pair<std::size_t, std::string> cases[] = {
        {2, "\xC3\xA9\xC3\xA9"}, {4, "\xC3\xA9\xC3\xA9\xC3\xA9\r"}, {100, "\xC3\xA9\xC3\xA9\xC3\xA9\r\n"}, {0, ""},
    };
    for (const auto& [count, expected] : cases) EXPECT_EQ(ReadTextPrefix(path, count), expected) << count;
}

// The first count characters of a UTF-8 text.
std::string FirstChars(const std::string& text, std::size_t count) {
    // Counts code points the same way CodePointPrefixLength does: it steps over one lead byte and
    // then over every continuation byte (10xxxxxx).
    std::size_t i = 0;
    for (; i < text.size() && count > 0; --count) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return text.substr(0, i);
}

// The prefix comes from the head of the file only; it equals the prefix of the whole text for
// every encoding, also where the head ends inside a character.
TEST(ReadTextPrefixTest, HeadOfLargeFileEqualsPrefixOfWholeText) {
    std::string text;
    // There are 400 lines: every fifth is "line\r\n", and the rest mix three- and four-byte
    // characters. In UTF-8 that makes 320 * 10 + 80 * 6 = 3680 bytes, so the 4 * count + 16 byte
    // head often ends inside a character.
    for (int i = 0; i < 400; ++i) text += i % 5 ? "ab\xE2\x82\xAC\xF0\x9F\x98\x80\n" : "line\r\n";  // € and 😀
    const std::tuple<const char*, TTextEncoding, bool> encodings[] = {
        {"utf8", TTextEncoding::Utf8, false},
        {"utf8 mark", TTextEncoding::Utf8, true},
        {"utf16le", TTextEncoding::Utf16LE, true},
        {"utf16be", TTextEncoding::Utf16BE, true},
    };
    TTempDir dir;
    for (const auto& [label, encoding, bom] : encodings) {
        const auto path = dir.Write("f.txt", EncodeText(text, encoding, bom));
        const std::string whole = ReadTextFile(path);
        // For counts 1 to 60 the head is at most 256 bytes, far shorter than the file, so the
        // truncated path is always taken.
        for (std::size_t count = 1; count <= 60; ++count)
            ASSERT_EQ(ReadTextPrefix(path, count), FirstChars(whole, count)) << label << " " << count;
    }
    // Unmarked bytes that are not UTF-8 are read in the ANSI code page, head or whole.
    const auto ansi = dir.Write("ansi.txt", std::string(3000, '\xE9'));
    // For count 3 the head is 4 * 3 + 16 = 28 bytes of 0xE9. Those bytes are not valid UTF-8, so
    // the ANSI code page decides.
    EXPECT_EQ(ReadTextPrefix(ansi, 3), "\xC3\xA9\xC3\xA9\xC3\xA9");
}

TEST(ReadTailTextTest, ReadsTheLastBytes) {
    TTempDir dir;
    const std::tuple<std::string, std::size_t, std::string> cases[] = {
        {"line1\r\nline2\r\n", 7, "line2\r\n"},
        {"short", 100, "short"},
        {"caf\xE9", 2, "f\xC3\xA9"},                  // ANSI
        {"\xE2\x82\xAC\xE2\x82\xAC", 4, "\xE2\x82\xAC"},  // UTF-8 tail cut inside a character
        {"ab\0cd"s, 5, "ab"},                           // ends at the first NUL
        {"", 10, ""},
    };
    for (const auto& [bytes, maxBytes, expected] : cases) {
        const auto path = dir.Write("f.txt", bytes);
        EXPECT_EQ(ReadTailText(path, maxBytes), expected) << testing::PrintToString(bytes);
    }
    // A missing file gives the empty text rather than an exception.
    EXPECT_EQ(ReadTailText(dir.Path() / "none", 10), "");
}

TEST(LastLinesOfTest, KeepsTheLastNLines) {
    const std::tuple<const char*, std::size_t, const char*> cases[] = {
        {"a\nb\nc", 2, "b\r\nc\r\n"},
        {"a\nb\nc\n", 1, "c\r\n"},
        {"a\nb", 2, "a\nb"},        // not more lines than n: unchanged
        {"a\nb\nc", 0, "a\nb\nc"},  // n = 0: unchanged
        {"", 3, ""},
    };
    for (const auto& [text, n, expected] : cases) EXPECT_EQ(LastLinesOf(text, n), expected) << text << n;
}

std::string NumberedLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
}

std::string NumberedRange(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
}

// The same marker FileHeadText appends. Its own constant is local to the implementation file, so
// the test spells it out.
const std::string kMarker = "\r\n\r\n...\r\n\r\n\r\n";

TEST(FileHeadTextTest, HeadMarkerAndTailByLineCount) {
    TTempDir dir;
    const auto lines150 = dir.Write("150.txt", NumberedLines(150));
    EXPECT_EQ(FileHeadText(lines150, 150), NumberedRange(1, 80) + kMarker + NumberedRange(131, 150));
    const auto lines100 = dir.Write("100.txt", NumberedLines(100));
    // Exactly 100 lines is not more than 100, so the first 100 lines are returned with no marker.
    EXPECT_EQ(FileHeadText(lines100, 100), NumberedLines(100));
    const auto lines120 = dir.Write("120.txt", NumberedLines(120));
    // The file holds 120 lines but the caller passes 50, so only the first 100 lines are returned.
    EXPECT_EQ(FileHeadText(lines120, 50), NumberedLines(100));  // the caller's count decides
}

TEST(FileHeadTextTest, LongSingleLineIsCutAfter100000Characters) {
    TTempDir dir;
    const std::string line(200000, 'x');
    const auto path = dir.Write("one.txt", line);
    // With lineCount 1 and 200000 bytes, more than 100000, the first 100000 characters come back
    // with the marker. No CR LF is added, because the prefix is cut before the line ends.
    EXPECT_EQ(FileHeadText(path, 1), line.substr(0, 100000) + kMarker);
    const auto small = dir.Write("small.txt", "<a/>");
    // A small file with lineCount 1 falls through to the first 100 lines, which end in CR LF.
    EXPECT_EQ(FileHeadText(small, 1), "<a/>\r\n");
}

}  // namespace
}  // namespace ostrella
