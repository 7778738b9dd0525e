// String helpers: byte-wise searches on UTF-8 (markers are whole characters, so a byte match is a
// character match) and code-point counting where lengths are in characters.
#include "util/UStringUtils.h"

namespace ostrella {
namespace {

// UTF-8 continuation bytes have the bit pattern 10xxxxxx, so counting or stepping over every other
// byte moves by whole code points.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
// A byte-wise test, so bytes of multi-byte characters, all 0x80 or above, are never trimmed.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

// Byte offset where the last n characters begin.
std::size_t StartOfLastChars(std::string_view text, std::size_t n) {
    // Steps back one byte, then over continuation bytes to the lead byte, once per character. For
    // example, "aé" (bytes a, C3, A9) with n = 1 stops at 1, so the last character is "é". An n
    // above the character count ends at 0.
    std::size_t i = text.size();
    while (i > 0 && n > 0) {
        --i;
        while (i > 0 && IsContinuation(text[i])) --i;
        --n;
    }
    return i;
}

}  // namespace

std::string_view TrimLeft(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsTrimmed(text[i])) ++i;
    return text.substr(i);
}

std::string_view TrimRight(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && IsTrimmed(text[n - 1])) --n;
    return text.substr(0, n);
}

std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

std::vector<std::string> SplitTrimmed(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> parts;
    // The text is trimmed once as a whole; parts around the delimiter keep their blanks, so " a ,
    // b " with "," gives "a " and " b".
    text = Trim(text);
    if (delimiter.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(delimiter, start);
        if (at == std::string_view::npos) break;
        parts.emplace_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
    // The remainder after the last delimiter is always pushed, so a trailing delimiter yields an
    // empty last part.
    parts.emplace_back(text.substr(start));
    return parts;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        // A CR directly followed by LF counts as one break; "a\r\nb" gives {"a","b"}, while
        // "a\n\nb" gives {"a","","b"}.
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Only text after the last break is pushed, so a final break adds no empty line.
    if (start < n) lines.push_back(text.substr(start));
    return lines;
}

std::string TextAfter(std::string_view text, std::string_view delimiter) {
    const std::size_t at = text.find(delimiter);
    if (at == std::string_view::npos) return {};
    return std::string(text.substr(at + delimiter.size()));
}

std::string TextBefore(std::string_view text, std::string_view delimiter) {
    const std::size_t at = text.find(delimiter);
    if (at == std::string_view::npos) return {};
    return std::string(text.substr(0, at));
}

std::string TextBetween(std::string_view text, std::string_view start, std::string_view end) {
    const std::size_t at = text.find(start);
    if (at == std::string_view::npos) return {};
    const std::string_view after = text.substr(at + start.size());
    const std::size_t stop = after.find(end);
    if (stop == std::string_view::npos) return {};
    return std::string(after.substr(0, stop));
}

std::string TextAfterLastChar(std::string_view text, std::string_view c) {
    // An empty c is treated as not occurring, giving the whole text rather than rfind's match at
    // the end.
    const std::size_t at = c.empty() ? std::string_view::npos : text.rfind(c);
    if (at == std::string_view::npos) return std::string(text);
    return std::string(text.substr(at + c.size()));
}

std::size_t CountOccurrences(std::string_view part, std::string_view text) {
    if (part.empty()) return 0;
    std::size_t count = 0;
    // The search resumes after the whole match, so "aa" in "aaa" counts 1.
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::size_t CharLength(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        if (!IsContinuation(c)) ++count;
    return count;
}

std::string PadLeft(std::string_view text, std::size_t width, char c) {
    const std::size_t length = CharLength(text);
    if (length >= width) return std::string(text);
    // Padding counts characters but c is a single byte, so "é" padded to width 3 gains two copies
    // of c.
    std::string result(width - length, c);
    result += text;
    return result;
}

std::string FlattenLineBreaks(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c == '\r' || c == '\n') c = ' ';
    return result;
}

std::string RightChars(std::string_view text, std::size_t n) {
    return std::string(text.substr(StartOfLastChars(text, n)));
}

std::string DropRight(std::string_view text, std::size_t n) {
    return std::string(text.substr(0, StartOfLastChars(text, n)));
}

std::string GroupedNumber(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string result;
    result.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose count of remaining digits is a multiple of three;
        // for 1234567 that is before indices 1 and 4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) result += ',';
        result += digits[i];
    }
    return result;
}

namespace {

// Index just past the first maxChars characters; text.size() when the text is not longer.
std::size_t CutPosition(std::string_view text, std::size_t maxChars) {
    // Bytes are never fewer than characters, so a byte count within the limit skips the scan.
    if (text.size() <= maxChars) return text.size();  // never more characters than bytes
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsContinuation(text[i])) continue;
        // Returns the byte offset where character number maxChars + 1 begins; for "héllo" and 2
        // that is 3, keeping "hé".
        if (count == maxChars) return i;
        ++count;
    }
    return text.size();
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    // Searching resumes after the inserted text, so a replacement that contains from is not
    // replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

std::string CutForLog(std::string_view value, std::size_t maxChars) {
    const std::size_t cut = CutPosition(value, maxChars);
    if (cut == value.size()) return std::string(value);
    // The appended count is the value's full size in bytes, not in characters.
    return std::string(value.substr(0, cut)) + "\xE2\x80\xA6 (" + GroupedNumber(value.size()) + " bytes)";
}

std::string CutValueInText(std::string_view text, std::string_view value, std::size_t maxChars) {
    std::string result(text);
    // Both the value and its trimmed form are tried because the text may hold the value without
    // its surrounding blanks; a form short enough to show whole is skipped.
    for (const std::string_view form : {value, Trim(value)}) {
        if (CutPosition(form, maxChars) == form.size()) continue;
        ReplaceAll(result, form, CutForLog(form, maxChars));
    }
    return result;
}

std::string RemoveTrailingChar(std::string_view text, char c) {
    if (!text.empty() && text.back() == c) text.remove_suffix(1);
    return std::string(text);
}

std::string DequoteStrict(std::string_view text, char q) {
    if (text.empty() || text.front() != q) return std::string(text);
    std::string result;
    result.reserve(text.size());
    bool closed = false;
    std::size_t i = 1;
    while (i < text.size()) {
        const char c = text[i];
        // A doubled q inside the run stands for one q; "'it''s'" yields "it's".
        if (c == q) {
            if (i + 1 < text.size() && text[i + 1] == q) {
                result += q;
                i += 2;
                continue;
            }
            closed = true;
            break;
        }
        result += c;
        ++i;
    }
    // An unclosed run is still returned dequoted when the text ends with q, as when it ends in a
    // doubled q: "'ab''" gives "ab'".
    if (!closed && text.back() != q) return std::string(text);
    // Six q in a row unfold to two q, which become the empty text.
    if (result.size() == 2 && result[0] == q && result[1] == q) result.clear();
    return result;
}

std::string BytesToHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char b : bytes) {
        const auto v = static_cast<unsigned char>(b);
        // High nibble first, so byte 0xAB gives "AB".
        hex += kDigits[v >> 4];
        hex += kDigits[v & 0x0F];
    }
    return hex;
}

}  // namespace ostrella
