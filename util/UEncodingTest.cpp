// Tests of encoding names, the ANSI code page, conversions and byte-order-mark detection.
#include "util/UEncoding.h"

#include <gtest/gtest.h>

#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using test::TTempDir;

// One row of expected results: the same file bytes checked against four detection functions. bytes
// is a std::string, so rows built with the s suffix keep their embedded NUL bytes.
struct TDetectCase {
    const char* label;
    std::string bytes;
    std::string bom;           // ReadBom
    std::string_view byBom;    // BomEncodingName(ReadBom)
    std::string_view byZeros;  // GuessEncodingFromZeros
    std::string_view detected; // DetectFileEncoding
};

class Detect : public testing::TestWithParam<TDetectCase> {};

// Each row is written to a fresh temporary file. ReadBom is called twice: once on its own, and
// once with its result passed to BomEncodingName, so both the raw mark and its name are checked.
TEST_P(Detect, ReadsMarkAndGuessesFromZeros) {
    const TDetectCase& c = GetParam();
    TTempDir dir;
    const auto path = dir.Write("f.txt", c.bytes);
    EXPECT_EQ(ReadBom(path), c.bom);
    EXPECT_EQ(BomEncodingName(ReadBom(path)), c.byBom);
    EXPECT_EQ(GuessEncodingFromZeros(path), c.byZeros);
    // In every row, detected equals byBom when a mark was read and byZeros otherwise. For example,
    // "utf16le mark" gives Unicode from the mark even though the zero guess says UTF-8, and
    // "utf16be without mark" has no mark, so it follows the zero guess.
    EXPECT_EQ(DetectFileEncoding(path), c.detected);
}

using namespace std::string_literals;

// The edge rows pin the boundaries. Two of the three UTF-8 mark bytes count as no mark. A UTF-16
// mark with nothing after it still counts. With no mark, BomEncodingName gives "Ansi". Unmarked
// bytes with no zeros, including the accented bytes that are not UTF-8, are expected to be
// detected as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Files, Detect,
    testing::Values(
        TDetectCase{"empty", "", "", "Ansi", "UTF-8", "UTF-8"},
        TDetectCase{"one byte", "a", "", "Ansi", "UTF-8", "UTF-8"},
        TDetectCase{"utf8 mark only", "\xEF\xBB\xBF", "\xEF\xBB\xBF", "UTF-8", "UTF-8", "UTF-8"},
        TDetectCase{"utf8 mark", "\xEF\xBB\xBF<a/>", "\xEF\xBB\xBF", "UTF-8", "UTF-8", "UTF-8"},
        TDetectCase{"cut utf8 mark", "\xEF\xBB", "", "Ansi", "UTF-8", "UTF-8"},
        TDetectCase{"utf16le mark", "\xFF\xFE<\0a\0"s, "\xFF\xFE", "Unicode", "UTF-8", "Unicode"},
        TDetectCase{"utf16be mark", "\xFE\xFF\0<\0a"s, "\xFE\xFF", "Unicode Big Endian", "UTF-8", "Unicode Big Endian"},
        TDetectCase{"utf16le mark alone", "\xFF\xFE", "\xFF\xFE", "Unicode", "UTF-8", "Unicode"},
        TDetectCase{"utf16le without mark", "<\0?\0"s, "", "Ansi", "Unicode", "Unicode"},
        TDetectCase{"utf16be without mark", "\0<\0?"s, "", "Ansi", "Unicode Big Endian", "Unicode Big Endian"},
        TDetectCase{"plain ascii", "<?xml", "", "Ansi", "UTF-8", "UTF-8"},
        TDetectCase{"ansi accents", "caf\xE9 ol\xE9", "", "Ansi", "UTF-8", "UTF-8"}),
    [](const testing::TestParamInfo<TDetectCase>& p) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_', for example "utf8 mark only" becomes "utf8_mark_only".
        std::string name = p.param.label;
        // The character is cast to unsigned char first, because isalnum on a negative char value
        // is undefined.
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// A missing file must raise EInOutError from both DetectFileEncoding and ReadBom.
TEST(DetectMissingFileTest, RaisesFileOpenError) {
    TTempDir dir;
    const auto path = dir.Path() / "missing.xml";
    try {
        DetectFileEncoding(path);
        // Reached only when DetectFileEncoding returns normally, which turns a missing exception
        // into a test failure.
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        // The message has the form RaiseInOutError builds: the action, the quoted path, then the
        // system's text for ENOENT.
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path.string() + "\": No such file or directory");
    }
    EXPECT_THROW(ReadBom(path), EInOutError);
}

// Matching is exact and case-sensitive. "utf-8" and "UNICODE" fall back to Ansi, as do "Auto
// Detect" and the empty name.
TEST(EncodingNameTest, NamesAreExactAndOthersAreAnsi) {
    const std::pair<const char*, TTextEncoding> cases[] = {
        {"UTF-8", TTextEncoding::Utf8},          {"Unicode", TTextEncoding::Utf16LE},
        {"Unicode Big Endian", TTextEncoding::Utf16BE}, {"Ansi", TTextEncoding::Ansi},
        {"utf-8", TTextEncoding::Ansi},          {"Auto Detect", TTextEncoding::Ansi},
        {"", TTextEncoding::Ansi},               {"UNICODE", TTextEncoding::Ansi},
    };
    for (const auto& [name, encoding] : cases) EXPECT_EQ(EncodingFromName(name), encoding) << name;
    // Every encoding survives the round trip through its name and back.
    for (const auto e : {TTextEncoding::Ansi, TTextEncoding::Utf8, TTextEncoding::Utf16LE, TTextEncoding::Utf16BE})
        EXPECT_EQ(EncodingFromName(EncodingName(e)), e);
}

// Windows-1252 gives printable characters to most of 0x80-0x9F, where Latin-1 has controls.
TEST(AnsiTest, DecodesWindows1252SpecialRange) {
    // Each row is checked both ways. AnsiToUtf8 and DecodeText with Ansi must agree, and
    // Utf8ToAnsi must give back the original bytes.
    const std::pair<const char*, const char*> cases[] = {
        {"\x80", "\xE2\x82\xAC"},           // €
        {"\x85", "\xE2\x80\xA6"},           // …
        {"\x8A", "\xC5\xA0"},               // Š
        {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},  // “q”
        {"\x99", "\xE2\x84\xA2"},           // ™
        {"\x9F", "\xC5\xB8"},               // Ÿ
        {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},  // été
        {"\x81", "\xC2\x81"},               // undefined in 1252: kept as U+0081
        {"plain", "plain"},
    };
    for (const auto& [ansi, utf8] : cases) {
        EXPECT_EQ(AnsiToUtf8(ansi), utf8) << ansi;
        EXPECT_EQ(DecodeText(ansi, TTextEncoding::Ansi), utf8);
        EXPECT_EQ(Utf8ToAnsi(utf8), ansi);
    }
}

TEST(AnsiTest, UnrepresentableCharactersBecomeQuestionMarks) {
    // Each character missing from the code page becomes a single '?', even one that takes four
    // UTF-8 bytes. An invalid byte becomes a single '?' as well.
    EXPECT_EQ(Utf8ToAnsi("a\xE4\xB8\xAD" "b\xF0\x9F\x98\x80" "c"), "a?b?c");  // 中 and an emoji
    EXPECT_EQ(Utf8ToAnsi("x\xFFy"), "x?y");                              // invalid UTF-8
}

// The code page is a shared setting. The test switches to WINDOWS-1251, checks that a failed
// change leaves it in place, and switches back to WINDOWS-1252 at the end, because the other tests
// expect WINDOWS-1252.
TEST(AnsiTest, CodePageIsASetting) {
    EXPECT_EQ(AnsiCodePage(), "WINDOWS-1252");
    SetAnsiCodePage("WINDOWS-1251");
    EXPECT_EQ(AnsiToUtf8("\xC0"), "\xD0\x90");  // Cyrillic А
    EXPECT_EQ(Utf8ToAnsi("\xD0\x90"), "\xC0");
    try {
        SetAnsiCodePage("NO-SUCH-PAGE");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "Unknown ANSI code page \"NO-SUCH-PAGE\"");
    }
    EXPECT_EQ(AnsiCodePage(), "WINDOWS-1251");
    SetAnsiCodePage("WINDOWS-1252");
    EXPECT_EQ(AnsiToUtf8("\xC0"), "\xC3\x80");  // À
}

TEST(Utf8Test, StrictDecodingGivesEmptyTextForInvalidBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "abc"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"ab\xC3", ""},            // cut off at the end
        {"\xE9t\xE9", ""},         // Latin-1 bytes
        {"\xC0\xAF", ""},          // overlong
        {"\xED\xA0\x80", ""},      // surrogate
        {"", ""},
    };
    // One invalid sequence anywhere empties the whole result rather than giving a partial text:
    // "ab\xC3" gives "", not "ab".
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(DecodeText(bytes, TTextEncoding::Utf8), expected);
}

TEST(UnmarkedTextTest, Utf8WhenValidOtherwiseAnsi) {
    // Valid UTF-8 is kept. Otherwise the whole text is read in the ANSI code page, so a lone 0x80
    // becomes the euro sign listed in the Windows-1252 table above.
    EXPECT_EQ(DecodeUnmarkedText("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(DecodeUnmarkedText("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(DecodeUnmarkedText("\x80"), "\xE2\x82\xAC");
}

TEST(Utf16Test, RoundTripsEveryPlaneInBothByteOrders) {
    // The emoji lies beyond 16 bits, so UTF-16 stores it as a surrogate pair. This covers both
    // planes.
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // A é € 😀 z
    const std::string le = "A\0\xE9\0\xAC\x20\x3D\xD8\x00\xDEz\0"s;
    std::string be;
    // The big-endian bytes are the little-endian ones with the two bytes of each unit swapped.
    for (size_t i = 0; i < le.size(); i += 2) be += {le[i + 1], le[i]};
    EXPECT_EQ(Utf8ToUtf16(text, false), le);
    EXPECT_EQ(Utf8ToUtf16(text, true), be);
    EXPECT_EQ(Utf16ToUtf8(le, false), text);
    EXPECT_EQ(Utf16ToUtf8(be, true), text);
}

TEST(Utf16Test, UnpairedSurrogatesAndOddBytes) {
    const std::string replacement = "\xEF\xBF\xBD";
    // An unpaired surrogate, high or low, becomes one U+FFFD each, and decoding continues after
    // it.
    EXPECT_EQ(Utf16ToUtf8("\x3D\xD8" "a\0"s, false), replacement + "a");  // high surrogate then 'a'
    EXPECT_EQ(Utf16ToUtf8("\x00\xDC"s, false), replacement);               // lone low surrogate
    EXPECT_EQ(Utf16ToUtf8("\x3D\xD8"s, false), replacement);               // high surrogate at the end
    // A single byte left over at the end is dropped without a replacement character.
    EXPECT_EQ(Utf16ToUtf8("a\0b"s, false), "a");                           // odd last byte ignored
}

TEST(EncodeTextTest, WritesMarkWhenAsked) {
    const std::string text = "\xE2\x82\xAC";  // €
    // The ANSI row asks for a mark but expects the single encoded byte, so ANSI output never gets
    // a mark.
    const std::tuple<TTextEncoding, bool, std::string> cases[] = {
        {TTextEncoding::Utf8, true, "\xEF\xBB\xBF\xE2\x82\xAC"},
        {TTextEncoding::Utf8, false, "\xE2\x82\xAC"},
        {TTextEncoding::Utf16LE, true, "\xFF\xFE\xAC\x20"},
        {TTextEncoding::Utf16BE, true, "\xFE\xFF\x20\xAC"},
        {TTextEncoding::Utf16BE, false, "\x20\xAC"},
        {TTextEncoding::Ansi, true, "\x80"},
    };
    for (const auto& [encoding, bom, expected] : cases)
        EXPECT_EQ(EncodeText(text, encoding, bom), expected) << EncodingName(encoding) << bom;
}

}  // namespace
}  // namespace ostrella
