// Tests of the string helpers, one table per helper.
#include "util/UStringUtils.h"

#include <gtest/gtest.h>

namespace ostrella {
namespace {

using TList = std::vector<std::string>;

// SplitTrimmed trims the whole text once before splitting, so blanks inside the parts stay: " a |
// b " gives "a " and " b". The rows also show that an empty or all-blank text still yields one
// empty part and that a trailing delimiter yields an empty last part. Control bytes such as \x01
// are trimmed like blanks. An empty delimiter leaves the text whole, and a multi-byte delimiter is
// matched as a byte sequence.
TEST(SplitTrimmedTest, TrimsTheWholeTextButNotTheParts) {
    struct TCase {
        const char* text;
        const char* delimiter;
        TList expected;
    };
    const TCase cases[] = {
        {"  a|b|  ", "|", {"a", "b", ""}},
        {" a | b ", "|", {"a ", " b"}},
        {"", "|", {""}},
        {"   ", "|", {""}},
        {"abc", "|", {"abc"}},
        {"|", "|", {"", ""}},
        {"a||b", "|", {"a", "", "b"}},
        {"\t\r\na,b\x01", ",", {"a", "b"}},
        {"x;y", "", {"x;y"}},
        {"a\xC2\xA6" "b", "\xC2\xA6", {"a", "b"}},  // a two-byte delimiter "¦"
    };
    // Each row's text is printed in quotes on failure, so blank and empty inputs can be told
    // apart.
    for (const auto& c : cases) EXPECT_EQ(SplitTrimmed(c.text, c.delimiter), c.expected) << '"' << c.text << '"';
}

// An empty text gives no lines at all. A final break closes the last line instead of opening an
// empty one, so "a\nb\n" gives two lines. CR LF is one break, but LF CR is two: "a\r\r\nb" reads
// as CR then CR LF, giving "a", "" and "b".
TEST(SplitLinesTest, SplitsAtCrLfLfAndCr) {
    struct TCase {
        std::string_view text;
        std::vector<std::string_view> expected;
    };
    const TCase cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},  // LF CR is two breaks
        {"a\r\r\nb", {"a", "", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.expected) << testing::PrintToString(c.text);
}

// Trimming removes bytes with codes up to 32 from the chosen ends. A UTF-8 no-break space is made
// of bytes above 32, so it stays at both ends. Each row gives the expected result of all three
// functions for one text.
TEST(TrimTest, RemovesCharactersUpToCode32) {
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        // text, Trim, TrimLeft, TrimRight
        {" \t a b \r\n", "a b", "a b \r\n", " \t a b"},
        {"", "", "", ""},
        {"  ", "", "", ""},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // NBSP is kept
    };
    for (const auto& [text, both, left, right] : cases) {
        EXPECT_EQ(Trim(text), both);
        EXPECT_EQ(TrimLeft(text), left);
        EXPECT_EQ(TrimRight(text), right);
    }
}

// TextAfter and TextBefore split at the first occurrence of the start marker, and both give empty
// text when it is absent. TextBetween looks for the end marker only after the start marker. That
// is why "a]b[c" gives empty text, and "a=b=c" with "=" as both markers gives "b". A start marker
// with no end marker after it also gives empty text, as in "x[1".
TEST(TextAroundMarkersTest, AfterBeforeBetween) {
    struct TCase {
        const char* text;
        const char* start;
        const char* end;
        const char* after;    // TextAfter(text, start)
        const char* before;   // TextBefore(text, start)
        const char* between;  // TextBetween(text, start, end)
    };
    const TCase cases[] = {
        {"x[1]y", "[", "]", "1]y", "x", "1"},
        {"x[1", "[", "]", "1", "x", ""},
        {"no markers", "[", "]", "", "", ""},
        {"[a][b]", "[", "]", "a][b]", "", "a"},
        {"a=b=c", "=", "=", "b=c", "a", "b"},
        {"k::v::w", "::", "::", "v::w", "k", "v"},
        {"x[]y", "[", "]", "]y", "x", ""},
        {"a]b[c", "[", "]", "c", "a]b", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextAfter(c.text, c.start), c.after) << c.text;
        EXPECT_EQ(TextBefore(c.text, c.start), c.before) << c.text;
        EXPECT_EQ(TextBetween(c.text, c.start, c.end), c.between) << c.text;
    }
}

// The split is at the last occurrence of the character. The whole text comes back when the
// character is absent, and empty text when the character is the last byte.
TEST(TextAfterLastCharTest, TakesTextAfterLastOccurrenceOrAll) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"a^2", "^", "2"},
        {"a^b^c", "^", "c"},
        {"abc", "^", "abc"},
        {"abc^", "^", ""},
        {"", "^", ""},
        {"C:\\x\\y.xml", "\\", "y.xml"},
    };
    for (const auto& [text, c, expected] : cases) EXPECT_EQ(TextAfterLastChar(text, c), expected) << text;
}

// The part comes first and the text second. Matches do not overlap: "aa" in "aaaaa" is found at
// offsets 0 and 2, leaving one "a", so the count is 2. An empty part counts 0, and multi-byte
// parts are counted as byte sequences.
TEST(CountOccurrencesTest, CountsNonOverlappingFromTheLeft) {
    const std::tuple<const char*, const char*, size_t> cases[] = {
        {"a", "banana", 3}, {"ana", "banana", 1}, {"aa", "aaaaa", 2}, {"x", "banana", 0},
        {"", "banana", 0},  {"a", "", 0},          {"\xC3\xA9", "\xC3\xA9t\xC3\xA9", 2},
    };
    for (const auto& [part, text, expected] : cases) EXPECT_EQ(CountOccurrences(part, text), expected) << part << "/" << text;
}

// Widths and counts here are in characters, not bytes. PadLeft pads "äbc" to width 5 with two
// dashes, and a text already at or over the width is left as it is.
TEST(CharacterCountingTest, PadRightDropAndLength) {
    // "äbc": three characters in four bytes.
    const std::string abc = "\xC3\xA4" "bc";
    EXPECT_EQ(CharLength(abc), 3u);
    EXPECT_EQ(CharLength(""), 0u);

    const std::tuple<std::string, size_t, char, std::string> pads[] = {
        {"7", 3, '0', "007"}, {"123", 3, '0', "123"}, {"1234", 3, '0', "1234"}, {"", 2, ' ', "  "}, {abc, 5, '-', "--" + abc},
    };
    for (const auto& [text, width, c, expected] : pads) EXPECT_EQ(PadLeft(text, width, c), expected) << text;

    // RightChars and DropRight never split a character: taking 2 from "äbc" keeps "bc" and leaves
    // the two-byte "ä" whole. An n at or above the length gives the whole text or empty text.
    const std::tuple<std::string, size_t, std::string, std::string> cuts[] = {
        // text, n, RightChars, DropRight
        {"abcdef", 2, "ef", "abcd"},
        {"abc", 0, "", "abc"},
        {"abc", 3, "abc", ""},
        {"abc", 5, "abc", ""},
        {abc, 2, "bc", "\xC3\xA4"},
        {abc, 3, abc, ""},
        {"x\xE2\x82\xAC", 1, "\xE2\x82\xAC", "x"},  // "x€"
    };
    for (const auto& [text, n, right, dropped] : cuts) {
        EXPECT_EQ(RightChars(text, n), right) << text << " " << n;
        EXPECT_EQ(DropRight(text, n), dropped) << text << " " << n;
    }
}

TEST(SmallEditsTest, FlattenAndRemoveTrailing) {
    // Each CR and each LF becomes one blank, so CR LF turns into two blanks: "a\r\nb" gives "a
    // b".
    EXPECT_EQ(FlattenLineBreaks("a\r\nb\nc\rd"), "a  b c d");
    EXPECT_EQ(FlattenLineBreaks("plain"), "plain");
    const std::tuple<const char*, char, const char*> cases[] = {
        {"a,b,", ',', "a,b"}, {"a,b,,", ',', "a,b,"}, {"a,b", ',', "a,b"}, {"", ',', ""}, {",", ',', ""},
    };
    // Only one trailing character is removed, so "a,b,," keeps one comma.
    for (const auto& [text, c, expected] : cases) EXPECT_EQ(RemoveTrailingChar(text, c), expected) << text;
}

// Inside the quoted run a doubled quote stands for one quote, and the first lone quote closes the
// run. Anything after it is dropped. For example, "'a''b''c'x'" gives a, quote, b, quote, c, then
// closes before "x'". A lone quote gives empty text.
TEST(DequoteStrictTest, ExtractsTheQuotedRun) {
    const std::tuple<const char*, char, const char*> cases[] = {
        {"'it''s'", '\'', "it's"},
        {"'abc", '\'', "'abc"},           // no closing quote, not ending with one: unchanged
        {"abc'", '\'', "abc'"},           // not starting with the quote: unchanged
        {"'abc'", '\'', "abc"},
        {"'abc' tail", '\'', "abc"},      // text after the closing quote is dropped
        {"''", '\'', ""},
        {"''''''", '\'', ""},             // the run is two quotes, which becomes empty
        {"'abc''", '\'', "abc'"},         // no closing quote but ending with one
        {"''''", '\'', "'"},
        {"\"a\"\"b\"", '"', "a\"b"},
        {"", '\'', ""},
        {"'", '\'', ""},
        {"'a''b''c'x'", '\'', "a'b'c"},
    };
    for (const auto& [text, q, expected] : cases) EXPECT_EQ(DequoteStrict(text, q), expected) << text;
}

TEST(BytesToHexTest, TwoUpperCaseDigitsPerByte) {
    // The explicit length keeps the NUL byte, which would otherwise end the literal. NUL becomes
    // "00".
    EXPECT_EQ(BytesToHex(std::string("\x00\x0F\xA0\xFF", 4)), "000FA0FF");
    EXPECT_EQ(BytesToHex(""), "");
    EXPECT_EQ(BytesToHex("\xEF\xBB\xBF"), "EFBBBF");
}

TEST(GroupedNumberTest, CommaBetweenGroupsOfThree) {
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {100000, "100,000"}, {2097152, "2,097,152"}, {1234567890, "1,234,567,890"}};
    for (const auto& [n, expected] : cases) EXPECT_EQ(GroupedNumber(n), expected) << n;
}

// A long value in a log line is cut after a number of characters (never inside a character) and
// keeps its whole length in bytes.
TEST(CutForLogTest, CutsLongValuesAtACharacterAndNotesTheLength) {
    // This marker is appended after a cut value and before the note of its byte length.
    const std::string ellipsis = "\xE2\x80\xA6";
    EXPECT_EQ(CutForLog(""), "");
    // The default limit is 300 characters: exactly 300 stays whole, while 301 is cut with the
    // marker. The length note uses GroupedNumber style, as in "2,097,152 bytes".
    EXPECT_EQ(CutForLog(std::string(300, 'a')), std::string(300, 'a'));
    EXPECT_EQ(CutForLog(std::string(301, 'a')), std::string(300, 'a') + ellipsis + " (301 bytes)");
    EXPECT_EQ(CutForLog(std::string(2097152, 'x')), std::string(300, 'x') + ellipsis + " (2,097,152 bytes)");
    // 300 three-byte characters are 900 bytes, and not too long; 301 are.
    std::string japanese;
    for (int i = 0; i < 300; ++i) japanese += "\xE5\x90\x8D";  // 名
    EXPECT_EQ(CutForLog(japanese), japanese);
    // 300 three-byte characters and one four-byte character make 904 bytes. The cut keeps 300
    // characters (900 bytes) and drops the four-byte character whole.
    EXPECT_EQ(CutForLog(japanese + "\xF0\x9F\x98\x80"), japanese + ellipsis + " (904 bytes)");
    // The second argument sets the character limit. Three characters of "ab" followed by two
    // two-byte characters keep "ab" and the first two-byte character, and the note counts all 6
    // bytes.
    EXPECT_EQ(CutForLog("ab\xCE\xB1\xCE\xB2", 3), "ab\xCE\xB1" + ellipsis + " (6 bytes)");
}

// Every occurrence of the value in the text is replaced by CutForLog of the value. A value given
// with surrounding blanks is found in its trimmed form. A short value that CutForLog leaves whole,
// or a value not in the text, leaves the text unchanged.
TEST(CutValueInTextTest, CutsEveryOccurrenceOfALongValue) {
    const std::string value(1000, 'v');
    const std::string cut = CutForLog(value);
    EXPECT_EQ(CutValueInText("'" + value + "' is not a valid integer value, '" + value + "'", value),
              "'" + cut + "' is not a valid integer value, '" + cut + "'");
    // The value may appear without its surrounding blanks.
    EXPECT_EQ(CutValueInText("Date value \"" + value + "\" does not match", "  " + value + " "),
              "Date value \"" + cut + "\" does not match");
    EXPECT_EQ(CutValueInText("short 'abc'", "abc"), "short 'abc'");
    EXPECT_EQ(CutValueInText("no value here", value), "no value here");
}

}  // namespace
}  // namespace ostrella
