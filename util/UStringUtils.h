// String helpers over UTF-8 text: splitting and trimming, text around markers, dequoting.
// Positions and lengths named "characters" count Unicode code points, not bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrella {

// The text without leading / trailing characters up to code 32 (blanks and control characters).
// The result views the argument: copy it when the argument is a temporary.
std::string_view Trim(std::string_view text);
std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);

// Trims the whole text, then splits it at every occurrence of the delimiter; the parts are kept
// as they are (not trimmed) and the last part is always added, so the empty text gives {""}.
// An empty delimiter gives the trimmed text as the only part.
std::vector<std::string> SplitTrimmed(std::string_view text, std::string_view delimiter);

// The lines of a text, split at CR LF, LF or CR; a line break at the very end gives no empty
// last entry, so "" and "\n" give {} and {""}. The views point into the argument.
std::vector<std::string_view> SplitLines(std::string_view text);

// The text after / before the first occurrence of the delimiter; empty when it does not occur.
std::string TextAfter(std::string_view text, std::string_view delimiter);
std::string TextBefore(std::string_view text, std::string_view delimiter);
// TextBefore(TextAfter(text, start), end).
std::string TextBetween(std::string_view text, std::string_view start, std::string_view end);
// The text after the last occurrence of c; the whole text when c does not occur.
std::string TextAfterLastChar(std::string_view text, std::string_view c);

// Non-overlapping occurrences of part in text, searched from the left; 0 for an empty part.
std::size_t CountOccurrences(std::string_view part, std::string_view text);

// The number of characters (code points) of UTF-8 text.
std::size_t CharLength(std::string_view text);
// The text preceded by (width - its length in characters) copies of c.
std::string PadLeft(std::string_view text, std::size_t width, char c);
// Every CR and every LF replaced by one blank.
std::string FlattenLineBreaks(std::string_view text);
// The last n characters (all of the text when it is shorter).
std::string RightChars(std::string_view text, std::size_t n);
// The text without its last n characters (empty when it is shorter).
std::string DropRight(std::string_view text, std::size_t n);
// The text without its last character when that is c; otherwise unchanged.
std::string RemoveTrailingChar(std::string_view text, char c);

// A text that does not start with q is returned unchanged. Otherwise the run after the opening q
// up to the next q that is not doubled, with doubled q made single; anything after the closing q
// is dropped. Without a closing q the text is returned unchanged unless it ends with q.
// A result of exactly two q becomes empty. DequoteStrict("'it''s'", '\'') == "it's".
std::string DequoteStrict(std::string_view text, char q);

// Two upper-case hexadecimal digits per byte.
std::string BytesToHex(std::string_view bytes);

// A number with "," between groups of three digits: 2097152 -> "2,097,152".
std::string GroupedNumber(std::size_t n);

// The most characters of one value that a log shows.
inline constexpr std::size_t kLoggedValueChars = 300;
// A value as the run log shows it: unchanged up to maxChars characters; a longer one is cut after
// maxChars characters and followed by "… (" + its whole length in bytes (GroupedNumber) +
// " bytes)".
std::string CutForLog(std::string_view value, std::size_t maxChars = kLoggedValueChars);
// The text with every occurrence of a long value (and of the value without its surrounding blanks)
// replaced by CutForLog(value, maxChars); the text itself when the value is not longer than that.
std::string CutValueInText(std::string_view text, std::string_view value, std::size_t maxChars = kLoggedValueChars);

}  // namespace ostrella
