// INI semantics: reading, writing key by key, encodings, line ends and failures.
#include "persistence/UIniFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "persistence/UDataConvertModel.h"
#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"
#include "util/UEncoding.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using test::ReadFileBytes;
using test::TTempDir;

// UTF-16 LE bytes of ASCII/Latin-1 text given as UTF-8 with only 1- and 2-byte sequences.
std::string Utf16Le(std::string_view utf8) {
    // Collects two bytes per code point, low byte first; a code point of 0x100 or more would lose
    // its high bits, since only the low byte and the next 8 bits are kept.
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        unsigned cp = c;
        // A lead byte of 0xC0 or above takes its low 5 bits and the low 6 bits of the next byte,
        // which it consumes. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        if (c >= 0xC0) cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
        // The low byte goes first, so this is little-endian: 'A' (0x41) becomes 41 00.
        out += static_cast<char>(cp & 0xFF);
        out += static_cast<char>(cp >> 8);
    }
    return out;
}

// One read scenario. content is the exact bytes of the file, so byte-order marks, line ends and
// non-UTF-8 bytes can be given directly.
struct TReadCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    // UTF-8 text that ReadString must return, or "<default>" when the key must count as absent.
    const char* expected;
};

class IniRead : public testing::TestWithParam<TReadCase> {};

// A fresh temporary folder per case keeps cases from seeing each other's files.
TEST_P(IniRead, ReadsValue) {
    const TTempDir dir;
    const TIniFile ini(dir.Write("s.ini", GetParam().content));
    // The "<default>" sentinel tells an absent key apart from a present empty value, which the
    // EmptyValue case expects to read as "".
    EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, "<default>"), GetParam().expected);
}

// Each case's name becomes the test name through the lambda. The UTF-16 BE case passes its length
// (22) because its embedded NUL bytes would end a plain C string early.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    testing::Values(
        TReadCase{"KeyCaseIgnored", "[Load]\r\nDestTable=orders\r\n", "Load", "DESTTABLE", "orders"},
        TReadCase{"SectionCaseIgnored", "[load]\r\nDestTable=orders\r\n", "LOAD", "DestTable", "orders"},
        TReadCase{"UnicodeCaseIgnored", "[Größe]\nÄrger=1\n", "GRÖSSE", "ärger", "1"},
        TReadCase{"BlanksStripped", "[Load]\r\n  DestTable  =   orders  \r\n", "Load", "DestTable", "orders"},
        TReadCase{"DoubleQuotesStripped", "[Load]\r\nA=\" x \"\r\n", "Load", "A", " x "},
        TReadCase{"SingleQuotesStripped", "[Load]\r\nA='x'\r\n", "Load", "A", "x"},
        TReadCase{"OnlyOnePairStripped", "[Load]\r\nA=\"\"x\"\"\r\n", "Load", "A", "\"x\""},
        TReadCase{"UnmatchedQuoteKept", "[Load]\r\nA=\"x\r\n", "Load", "A", "\"x"},
        TReadCase{"ValueWithEquals", "[Load]\r\nA=b=c\r\n", "Load", "A", "b=c"},
        TReadCase{"EmptyValue", "[Load]\r\nA=\r\n", "Load", "A", ""},
        TReadCase{"MissingKeyDefault", "[Load]\r\nA=1\r\n", "Load", "B", "<default>"},
        TReadCase{"MissingSectionDefault", "[Load]\r\nA=1\r\n", "TargetDB", "A", "<default>"},
        TReadCase{"KeyOfOtherSectionNotSeen", "[Load]\r\nA=1\r\n[TargetDB]\r\nB=2\r\n", "Load", "B", "<default>"},
        TReadCase{"KeyBeforeAnySectionNotSeen", "A=0\r\n[Load]\r\nB=1\r\n", "Load", "A", "<default>"},
        TReadCase{"FirstDuplicateKeyWins", "[Load]\r\nA=1\r\nA=2\r\n", "Load", "A", "1"},
        TReadCase{"FirstDuplicateSectionWins", "[Load]\r\nA=1\r\n[LOAD]\r\nA=2\r\n", "Load", "A", "1"},
        TReadCase{"CommentLineSkipped", "[Load]\r\n;A=1\r\nA=2\r\n", "Load", "A", "2"},
        TReadCase{"LfLineEnds", "[Load]\nA=1\nB=2\n", "Load", "B", "2"},
        TReadCase{"CrLineEnds", "[Load]\rA=1\rB=2\r", "Load", "B", "2"},
        TReadCase{"NoFinalLineEnd", "[Load]\r\nA=last", "Load", "A", "last"},
        TReadCase{"Utf8Bom", "\xEF\xBB\xBF[Load]\r\nA=Caf\xC3\xA9\r\n", "Load", "A", "Caf\xC3\xA9"},
        TReadCase{"Utf8BomOverAnsiBytes", "\xEF\xBB\xBF[Load]\r\nA=Caf\xE9\r\n", "Load", "A", "Caf\xC3\xA9"},
        TReadCase{"Utf8NoBom", "[Load]\r\nA=Caf\xC3\xA9\r\n", "Load", "A", "Caf\xC3\xA9"},
        TReadCase{"AnsiWindows1252", "[Load]\r\nA=Caf\xE9 \x80\r\n", "Load", "A", "Caf\xC3\xA9 \xE2\x82\xAC"},
        TReadCase{"AnsiUndefinedByteKept", "[Load]\r\nA=\x81x\xE9\r\n", "Load", "A", "\xC2\x81x\xC3\xA9"},
        TReadCase{"Utf16LeBom", "\xFF\xFE" + Utf16Le("[Load]\r\nA=Caf\xC3\xA9\r\n"), "Load", "A", "Caf\xC3\xA9"},
        TReadCase{"Utf16BeBom", std::string("\xFE\xFF\0[\0L\0o\0a\0d\0]\0\n\0A\0=\0\xE9", 22), "Load", "A",
                  "\xC3\xA9"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Reads of a file that does not exist return the caller's defaults instead of throwing.
TEST(IniReadMissing, MissingFileGivesDefaultsAndIsNotCreated) {
    const TTempDir dir;
    const TIniFile ini(dir.Path() / "none.ini");
    EXPECT_EQ(ini.ReadString("Load", "A", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("Load", "A", 7), 7);
    EXPECT_FALSE(ini.SectionExists("Load"));
    // Reading must never create the file. Only writes bring a file into existence.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "none.ini"));
}

// The loop appends fields until the value holds at least 1,048,576 bytes, so no fixed read buffer
// can hold it whole.
TEST(IniReadLong, MegabyteValueReadWhole) {
    const TTempDir dir;
    std::string value;
    for (int i = 0; value.size() < 1'048'576; ++i) value += "field" + std::to_string(i) + "*varchar(50)**|";
    TIniFile ini(dir.Path() / "long.xif");
    ini.WriteString("Load", "DestFields", value);
    // A second key written after the long line shows that the long value neither swallows nor
    // hides the key that follows it.
    ini.WriteString("Load", "After", "x");
    EXPECT_EQ(ini.ReadString("Load", "DestFields", ""), value);
    EXPECT_EQ(ini.ReadString("Load", "After", ""), "x");
}

// A value text and a default, with the integer ReadInteger must return. Every non-integer text
// expects the default.
struct TNumberCase {
    const char* text;
    int64_t defaultValue;
    int64_t expected;
};

class IniInteger : public testing::TestWithParam<TNumberCase> {};

TEST_P(IniInteger, ReadsInteger) {
    const TTempDir dir;
    const TIniFile ini(dir.Write("n.ini", std::string("[S]\r\nN=") + GetParam().text + "\r\n"));
    EXPECT_EQ(ini.ReadInteger("S", "N", GetParam().defaultValue), GetParam().expected);
    // The same text is also read as a boolean, with a default of defaultValue != 0. For "True"
    // with default 1, the integer read falls back to 1, so the boolean is true. A word is never
    // parsed as a boolean.
    EXPECT_EQ(ini.ReadBool("S", "N", GetParam().defaultValue != 0), GetParam().expected != 0);
}

// "$10" reads as hex 16, " 42 " is trimmed, and "9223372036854775808", one past the int64 maximum,
// gives the default. "12abc" and "1.5" also give the default, so the whole trimmed text must be an
// integer.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniInteger,
    testing::Values(TNumberCase{"1", 0, 1}, TNumberCase{"0", 1, 0}, TNumberCase{"-12", 0, -12},
                    TNumberCase{"+12", 0, 12}, TNumberCase{" 42 ", 0, 42}, TNumberCase{"0x1F", 0, 31},
                    TNumberCase{"0X1f", 0, 31}, TNumberCase{"$10", 0, 16}, TNumberCase{"0x0", 1, 0},
                    TNumberCase{"2", 0, 2}, TNumberCase{"True", 0, 0}, TNumberCase{"True", 1, 1},
                    TNumberCase{"False", 1, 1}, TNumberCase{"12abc", 5, 5}, TNumberCase{"", 5, 5},
                    TNumberCase{"-", 5, 5}, TNumberCase{"0x", 5, 5}, TNumberCase{"0xG1", 5, 5},
                    TNumberCase{"9223372036854775807", 0, 9223372036854775807},
                    TNumberCase{"9223372036854775808", 5, 5},
                    TNumberCase{"-9223372036854775808", 0, std::numeric_limits<int64_t>::min()},
                    TNumberCase{"1.5", 5, 5}),
    test::RowNameBy([](const TNumberCase& c) { return std::string(c.text) + " default " + std::to_string(c.defaultValue); }));

// before and after are exact file bytes. An empty before means no file exists before the write.
struct TWriteCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

class IniWrite : public testing::TestWithParam<TWriteCase> {};

TEST_P(IniWrite, ChangesOneKey) {
    const TTempDir dir;
    const auto path = dir.Path() / "s.ini";
    // The file is written only for a non-empty before, so the NewFileUsesCrLf case starts with no
    // file at all.
    if (!GetParam().before.empty()) dir.Write("s.ini", GetParam().before);
    TIniFile ini(path);
    ini.WriteString(GetParam().section, GetParam().key, GetParam().value);
    // Comparing raw bytes checks line ends, byte-order-mark removal, re-encoding and quoting, not
    // only the value.
    EXPECT_EQ(ReadFileBytes(path), GetParam().after);
    // Reading back must return the written value, so any quotes added on writing are removed on
    // reading.
    EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, "<default>"), GetParam().value);
}

// A rewritten file keeps its own line-end style (LF stays LF), while a new file gets CRLF. A
// replaced key takes the caller's spelling ("b" becomes "B"). Values with surrounding blanks or
// their own enclosing quotes get one extra pair of double quotes.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    testing::Values(
        TWriteCase{"NewFileUsesCrLf", "", "Load", "A", "1", "[Load]\r\nA=1\r\n"},
        TWriteCase{"ReplacedInPlace", "[Load]\r\nA=1\r\nb=2\r\nC=3\r\n", "LOAD", "B", "x",
                   "[Load]\r\nA=1\r\nB=x\r\nC=3\r\n"},
        TWriteCase{"AppendedToEndOfSection", "[Load]\r\nA=1\r\n\r\n[TargetDB]\r\nS=h\r\n", "Load", "B", "2",
                   "[Load]\r\nA=1\r\nB=2\r\n\r\n[TargetDB]\r\nS=h\r\n"},
        TWriteCase{"AppendedToEmptySection", "[Load]\r\n[TargetDB]\r\n", "load", "B", "2",
                   "[Load]\r\nB=2\r\n[TargetDB]\r\n"},
        TWriteCase{"NewSectionAppended", "[Load]\r\nA=1\r\n", "TargetDB", "Server", "h",
                   "[Load]\r\nA=1\r\n[TargetDB]\r\nServer=h\r\n"},
        TWriteCase{"NothingRemoved", "; note\r\n[Load]\r\nOld=1\r\nA=1\r\n[X]\r\nY=2\r\n", "Load", "A", "9",
                   "; note\r\n[Load]\r\nOld=1\r\nA=9\r\n[X]\r\nY=2\r\n"},
        TWriteCase{"LfFileKeepsLf", "[Load]\nA=1\n", "Load", "B", "2", "[Load]\nA=1\nB=2\n"},
        TWriteCase{"MissingFinalLineEndAdded", "[Load]\r\nA=1", "Load", "B", "2", "[Load]\r\nA=1\r\nB=2\r\n"},
        TWriteCase{"AnsiFileWrittenAsUtf8", "[Load]\r\nA=Caf\xE9\r\n", "Load", "B", "\xC3\xA9",
                   "[Load]\r\nA=Caf\xC3\xA9\r\nB=\xC3\xA9\r\n"},
        TWriteCase{"Utf16FileWrittenAsUtf8", "\xFF\xFE" + Utf16Le("[Load]\r\nA=\xC3\xA9\r\n"), "Load", "B", "2",
                   "[Load]\r\nA=\xC3\xA9\r\nB=2\r\n"},
        TWriteCase{"Utf8BomDropped", "\xEF\xBB\xBF[Load]\r\nA=1\r\n", "Load", "A", "2", "[Load]\r\nA=2\r\n"},
        TWriteCase{"Utf8BomOverAnsiBytesKeepsItsSection", "\xEF\xBB\xBF[L\xE9]\r\nA=1\r\n", "L\xC3\xA9", "B", "2",
                   "[L\xC3\xA9]\r\nA=1\r\nB=2\r\n"},
        TWriteCase{"SurroundingBlanksQuoted", "", "Load", "A", " x ", "[Load]\r\nA=\" x \"\r\n"},
        TWriteCase{"OwnQuotesQuoted", "", "Load", "A", "\"x\"", "[Load]\r\nA=\"\"x\"\"\r\n"},
        TWriteCase{"InnerQuotesAsTheyAre", "", "Load", "A", "a \"b\" c", "[Load]\r\nA=a \"b\" c\r\n"},
        TWriteCase{"EmptyValue", "[Load]\r\nA=1\r\n", "Load", "A", "", "[Load]\r\nA=\r\n"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// true is written as "1", false as "0", and integers in plain decimal. Keys go to the file in the
// order they are written.
TEST(IniWriteTyped, BooleansAndIntegersAsText) {
    const TTempDir dir;
    TIniFile ini(dir.Path() / "t.ini");
    ini.WriteBool("S", "On", true);
    ini.WriteBool("S", "Off", false);
    ini.WriteInteger("S", "N", -5);
    EXPECT_EQ(ReadFileBytes(ini.FileName()), "[S]\r\nOn=1\r\nOff=0\r\nN=-5\r\n");
    EXPECT_TRUE(ini.ReadBool("S", "On", false));
    EXPECT_FALSE(ini.ReadBool("S", "Off", true));
}

// After the write the folder must hold only the one file, so nothing temporary is left behind. The
// file must also keep its mode.
TEST(IniWriteAtomic, LeavesNoTemporaryFileAndKeepsMode) {
    const TTempDir dir;
    const auto path = dir.Write("s.ini", "[Load]\r\nA=1\r\n");
    // The mode is set explicitly so the check does not depend on the process umask.
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    TIniFile ini(path);
    ini.WriteString("Load", "B", "2");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
}

// The write must follow the link and rewrite its target, not replace the link with a regular file.
TEST(IniWriteAtomic, WritesThroughSymbolicLink) {
    const TTempDir dir;
    const auto real = dir.Write("real.ini", "[Load]\r\nA=1\r\n");
    std::filesystem::create_symlink(real, dir.Path() / "link.ini");
    TIniFile(dir.Path() / "link.ini").WriteString("Load", "A", "2");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "link.ini"));
    EXPECT_EQ(ReadFileBytes(real), "[Load]\r\nA=2\r\n");
}

// reason is the text expected after "Unable to write to <path>: ".
struct TWriteFailure {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
    const char* reason;
};

class IniWriteRefused : public testing::TestWithParam<TWriteFailure> {};

// Besides the message, the file must stay byte-identical after a refused write.
TEST_P(IniWriteRefused, NamesFileAndLeavesItUnchanged) {
    const TTempDir dir;
    const auto path = dir.Write("s.ini", "[Load]\r\nA=1\r\n");
    TIniFile ini(path);
    try {
        ini.WriteString(GetParam().section, GetParam().key, GetParam().value);
        FAIL() << "no exception";
    } catch (const EOstrellaError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path.string() + ": " + GetParam().reason);
    }
    // "[Load]\r\nA=1\r\n" is the exact content written at the start of this test.
    EXPECT_EQ(ReadFileBytes(path), "[Load]\r\nA=1\r\n");
}

// A line break in a value could add lines such as a new "[Evil]" section to the file. Keys holding
// '=' or empty keys, and sections holding ']' or a line break, are refused the same way.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteRefused,
    testing::Values(
        TWriteFailure{"LineBreakInValue", "Load", "A", "x\r\n[Evil]",
                      "the value of key \"A\" in section [Load] holds a line break"},
        TWriteFailure{"LfInValue", "Load", "A", "x\ny=1", "the value of key \"A\" in section [Load] holds a line break"},
        TWriteFailure{"EqualsInKey", "Load", "A=B", "1", "invalid key name \"A=B\" in section [Load]"},
        TWriteFailure{"EmptyKey", "Load", "", "1", "invalid key name \"\" in section [Load]"},
        TWriteFailure{"BracketInSection", "Lo]ad", "A", "1", "invalid section name \"Lo]ad\""},
        TWriteFailure{"LineBreakInSection", "Load\n", "A", "1", "invalid section name \"Load\n\""}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The parent folder is not created. The message ends with the system's text for a missing path.
TEST(IniWriteFailure, MissingFolderNamesFile) {
    const TTempDir dir;
    const auto path = dir.Path() / "missing" / "s.ini";
    TIniFile ini(path);
    try {
        ini.WriteString("Load", "A", "1");
        FAIL() << "no exception";
    } catch (const EOstrellaError& e) {
        // The message names the full path, including the folder that does not exist.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path.string() + ": No such file or directory");
    }
}

// The file has duplicate section names in different case, a comment line, a line without '=', and
// a key "a" repeating "A" in other case.
TEST(IniLists, SectionsKeysAndRemoval) {
    const TTempDir dir;
    TIniFile ini(dir.Write("s.ini", "[Load]\r\nA=1\r\n; c\r\nnoequals\r\nB=2\r\na=3\r\n[TargetDB]\r\nS=x\r\n[load]\r\nC=4\r\n"));
    // "[load]" is not listed again, because names compare without case and the first spelling is
    // kept.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Load", "TargetDB"}));
    // Only A and B are keys: the comment line, the line without '=' and the later duplicate "a"
    // are not listed.
    EXPECT_EQ(ini.ReadSection("LOAD"), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(ini.ReadSection("Other").empty());
    EXPECT_TRUE(ini.ValueExists("load", "b"));
    EXPECT_FALSE(ini.ValueExists("load", "noequals"));
    ini.DeleteKey("load", "b");
    EXPECT_FALSE(ini.ValueExists("Load", "B"));
    // EraseSection removes every section matching the name, so both [Load] and [load] disappear
    // along with their keys.
    ini.EraseSection("LOAD");
    EXPECT_EQ(ReadFileBytes(ini.FileName()), "[TargetDB]\r\nS=x\r\n");
}

// FindMainSection must return a canonical name ("Load", "Unload", "Import", "Export", "Convert")
// whatever case the file uses, or "" when none is present.
struct TMainSectionCase {
    const char* content;
    const char* expected;
};

class MainSection : public testing::TestWithParam<TMainSectionCase> {};

TEST_P(MainSection, Found) {
    const TTempDir dir;
    const TIniFile ini(dir.Write("s.xif", GetParam().content));
    EXPECT_EQ(TDataConvertModel::FindMainSection(ini), GetParam().expected);
}

// These cases show a fixed priority, not file order. [Unload] then [Load] gives "Load", and
// [Export] then [Convert] gives "Export". A file with only [TargetDB] gives "".
INSTANTIATE_TEST_SUITE_P(Cases, MainSection,
                         testing::Values(TMainSectionCase{"[TargetDB]\r\n[LOAD]\r\n", "Load"},
                                         TMainSectionCase{"[Unload]\r\nA=1\r\n", "Unload"},
                                         TMainSectionCase{"[import]\r\n", "Import"},
                                         TMainSectionCase{"[Export]\r\n[Convert]\r\n", "Export"},
                                         TMainSectionCase{"[Convert]\r\n", "Convert"},
                                         TMainSectionCase{"[TargetDB]\r\nServer=h\r\n", ""},
                                         TMainSectionCase{"[Unload]\r\n[Load]\r\n", "Load"}),
    test::RowNameBy([](const TMainSectionCase& c) { return std::string(c.expected); }));

// Unlike the INI reads, which return defaults for a missing file, FindMainSection throws "Cannot
// open" with the quoted path.
TEST(MainSectionMissing, MissingFileFails) {
    const TTempDir dir;
    const TIniFile ini(dir.Path() / "none.xif");
    try {
        TDataConvertModel::FindMainSection(ini);
        FAIL() << "no exception";
    } catch (const EOstrellaError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open \"" + ini.FileName().string() + "\": No such file or directory");
    }
}

// Bytes that are not valid UTF-8 are decoded under the process-wide ANSI code page setting, so the
// same byte reads differently under two settings.
TEST(IniAnsiCodePage, FollowsTheSetting) {
    const TTempDir dir;
    const TIniFile ini(dir.Write("s.ini", "[Load]\r\nA=\xE9\r\n"));
    const std::string previous = AnsiCodePage();
    SetAnsiCodePage("WINDOWS-1251");
    const std::string cyrillic = ini.ReadString("Load", "A", "");
    // The earlier setting is restored right after the read, so the next read and later tests use
    // it.
    SetAnsiCodePage(previous);
    EXPECT_EQ(cyrillic, "\xD0\xB9");
    // Under the restored setting the byte reads as in the AnsiWindows1252 case. This shows the
    // result is not cached from the earlier read.
    EXPECT_EQ(ini.ReadString("Load", "A", ""), "\xC3\xA9");
}

}  // namespace
}  // namespace ostrella
