// INI files read and written key by key, with the semantics of the Windows profile functions.
#include "persistence/UIniFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/UEncoding.h"
#include "util/UErrors.h"
#include "util/UUnicode.h"

namespace ostrella {
namespace {

// The file's text as lines, and the line end it uses (kept when the file is written back).
struct TIniText {
    // Lines without their line ends; WriteIni adds lineEnd after each one, the last included.
    std::vector<std::string> lines;
    // Used when the file is new, empty or holds no line break.
    std::string lineEnd = "\r\n";
};

// A section as a range of line indexes: the header line and one past its last line.
struct TSectionRange {
    // Index of the "[name]" line; the section's entries start on the next line.
    size_t header;
    // Exclusive: the index of the next section header of any name, or the line count for the last
    // section.
    size_t end;
};

// Only spaces and tabs count as blanks; other whitespace stays part of names and values.
std::string_view Trim(std::string_view text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
    return text.substr(first, last - first);
}

std::string Quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// UTF-16 byte-order marks in either byte order are stripped and their text converted; every path
// returns UTF-8 text.
std::string DecodeFileBytes(const std::string& bytes) {
    const auto startsWith = [&](std::string_view mark) { return std::string_view(bytes).substr(0, mark.size()) == mark; };
    if (startsWith("\xFF\xFE")) return Utf16ToUtf8(std::string_view(bytes).substr(2), false);
    if (startsWith("\xFE\xFF")) return Utf16ToUtf8(std::string_view(bytes).substr(2), true);
    // A mark followed by bytes that are not UTF-8 is read like an unmarked file: the text inside
    // is always UTF-8, and it must read the same after a write drops the mark.
    const std::string_view text = startsWith("\xEF\xBB\xBF") ? std::string_view(bytes).substr(3) : bytes;
    // Bytes that are not valid UTF-8 go through AnsiToUtf8 instead.
    if (IsValidUtf8(text)) return std::string(text);
    return AnsiToUtf8(text);
}

// Accepts CRLF, lone CR and lone LF, even mixed, and the first line end found becomes lineEnd for
// the whole file. Example: "a\r\nb\nc" gives lines a, b, c with lineEnd "\r\n"; a trailing line
// end adds no empty last line, while "a\n\nb" keeps its empty middle line.
TIniText SplitLines(const std::string& text) {
    TIniText result;
    bool lineEndSeen = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        std::string_view lineEnd = "\n";
        if (c == '\r') lineEnd = (i + 1 < text.size() && text[i + 1] == '\n') ? "\r\n" : "\r";
        if (!lineEndSeen) {
            result.lineEnd = std::string(lineEnd);
            lineEndSeen = true;
        }
        result.lines.emplace_back(text, start, i - start);
        // Steps over the LF of a CRLF so it does not end a second, empty line.
        i += lineEnd.size() - 1;
        start = i + 1;
    }
    // Text after the last line end is a line of its own.
    if (start < text.size()) result.lines.emplace_back(text, start);
    return result;
}

// The decoded text of the file; nothing when it does not exist.
std::optional<std::string> ReadDecoded(const std::filesystem::path& path) {
    std::error_code ec;
    // With the error_code overload, a path whose status cannot be read counts as missing, not as
    // an error.
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) return std::nullopt;
    // A folder with the file's name is an error rather than an absent file.
    if (std::filesystem::is_directory(status)) throw EOstrellaError("Cannot read " + Quoted(path) + ": it is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EOstrellaError("Cannot read " + Quoted(path) + ": " + std::strerror(errno));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) throw EOstrellaError("Cannot read " + Quoted(path));
    return DecodeFileBytes(std::move(content).str());
}

TIniText ReadIni(const std::filesystem::path& path) {
    const auto text = ReadDecoded(path);
    // A missing file reads as no lines, so writers build a new file from nothing.
    return text ? SplitLines(*text) : TIniText{};
}

// The name of a section header line, or nothing when the line is not a header.
std::optional<std::string_view> SectionNameOf(std::string_view line) {
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() != '[') return std::nullopt;
    const size_t close = text.find(']');
    return Trim(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

// The key of an entry line, or nothing when the line holds no entry (blank, comment, no "=").
std::optional<std::string_view> KeyOf(std::string_view line) {
    const std::string_view text = Trim(line);
    // Lines starting with ";" are comments; "#" is not treated as one. A header line never counts
    // as an entry.
    if (text.empty() || text.front() == ';' || text.front() == '[') return std::nullopt;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return Trim(text.substr(0, equals));
}

// Only called on lines KeyOf accepted, which hold a "="; after trimming, one matching pair of
// double or single quotes is stripped: a value written as "a b" in quotes gives a b, while "a'
// stays as it is.
std::string_view ValueOf(std::string_view line) {
    const std::string_view value = Trim(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// All sections with the (already folded) name, in file order.
std::vector<TSectionRange> FindSections(const TIniText& ini, const std::string& foldedName) {
    std::vector<TSectionRange> found;
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        const auto name = SectionNameOf(ini.lines[i]);
        if (!name) continue;
        if (!found.empty() && found.back().end == ini.lines.size()) found.back().end = i;
        if (FoldCase(*name) == foldedName) found.push_back({i, ini.lines.size()});
    }
    return found;
}

// Only the first section of a name is used for reading and writing keys; later duplicates are
// ignored.
std::optional<TSectionRange> FindSection(const TIniText& ini, std::string_view section) {
    const auto all = FindSections(ini, FoldCase(section));
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::optional<size_t> FindKey(const TIniText& ini, const TSectionRange& range, std::string_view key) {
    const std::string folded = FoldCase(key);
    // Returns the first matching key, so a key repeated within the section shadows its later
    // copies.
    for (size_t i = range.header + 1; i < range.end; ++i) {
        const auto name = KeyOf(ini.lines[i]);
        if (name && FoldCase(*name) == folded) return i;
    }
    return std::nullopt;
}

std::optional<std::string> LookUp(const std::filesystem::path& path, std::string_view section, std::string_view key) {
    // The file is read and parsed again on every lookup; nothing is kept between calls.
    const TIniText ini = ReadIni(path);
    const auto range = FindSection(ini, section);
    if (!range) return std::nullopt;
    const auto line = FindKey(ini, *range, key);
    if (!line) return std::nullopt;
    return std::string(ValueOf(ini.lines[*line]));
}

// Parses an integer as the profile functions' callers do: optional sign and decimal digits,
// or "0x"/"$" and hex digits (up to 64 bits, taken as their two's-complement value).
std::optional<int64_t> ParseInteger(std::string_view text) {
    auto hex = [](std::string_view digits) -> std::optional<int64_t> {
        // More than 16 hex digits would not fit in 64 bits.
        if (digits.empty() || digits.size() > 16) return std::nullopt;
        uint64_t value = 0;
        for (const char c : digits) {
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return std::nullopt;
            value = value << 4 | static_cast<uint64_t>(d);
        }
        return static_cast<int64_t>(value);
    };
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return hex(text.substr(2));
    if (text.size() > 1 && text[0] == '$') return hex(text.substr(1));
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    uint64_t magnitude = 0;
    // The negative limit is one larger, so -9223372036854775808 parses while 9223372036854775808
    // does not.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<uint64_t>(c - '0');
        // Checks before multiplying that magnitude * 10 + d stays within limit, so an overflowing
        // number is rejected instead of wrapping.
        if (magnitude > (limit - d) / 10) return std::nullopt;
        magnitude = magnitude * 10 + d;
    }
    // For the most negative value the magnitude 2^63 has no positive int64, so it is negated in
    // unsigned arithmetic first.
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Rejects names that could not be read back as written: a section with "]" or a key with "=" would
// split differently, surrounding blanks would be trimmed away, and a key starting with "[" or ";"
// would read as a header or a comment.
void CheckName(const std::filesystem::path& path, std::string_view section, std::string_view key) {
    const auto fail = [&](const std::string& what) {
        throw EOstrellaError("Unable to write to " + path.string() + ": " + what);
    };
    if (HasLineBreak(section) || section.find(']') != std::string_view::npos || Trim(section) != section ||
        section.empty())
        fail("invalid section name \"" + std::string(section) + "\"");
    if (HasLineBreak(key) || key.find('=') != std::string_view::npos || Trim(key) != key || key.empty() ||
        key.front() == '[' || key.front() == ';')
        fail("invalid key name \"" + std::string(key) + "\" in section [" + std::string(section) + "]");
}

// The text stored for a value. A value that reading would change (surrounding blanks, or
// enclosing quotation marks of its own) is wrapped in one pair of quotation marks, which
// reading removes again; every other value is stored as it is.
std::string StoredValue(std::string_view value) {
    const bool enclosed =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    if (Trim(value) != value || enclosed) return "\"" + std::string(value) + "\"";
    return std::string(value);
}

// Writes the text to a temporary file beside the target, then renames it over the target, so
// a crash leaves either the old or the new file, never half of one.
void WriteIni(const std::filesystem::path& path, const TIniText& ini) {
    const auto fail = [&](int error) {
        throw EOstrellaError("Unable to write to " + path.string() + ": " + std::strerror(error));
    };
    // Every line, the last included, ends with the file's line end.
    std::string text;
    for (const auto& line : ini.lines) {
        text += line;
        text += ini.lineEnd;
    }
    std::error_code ec;
    std::filesystem::path target = path;
    // Resolving first keeps the link in place; renaming onto the link path would replace the link
    // itself with a plain file.
    if (std::filesystem::is_symlink(path, ec)) {
        // Replace the file the link points at, not the link.
        target = std::filesystem::weakly_canonical(path, ec);
        if (ec) fail(ec.value());
    }
    struct stat old {};
    // When the target exists, its permission bits are carried over to the new file.
    const bool existed = ::stat(target.c_str(), &old) == 0;
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // A hidden name in the target's own folder, so the rename stays within one file system.
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) fail(errno);
    mode_t mode;
    if (existed) {
        mode = old.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and restored at once; a new file
        // then gets 0666 less the mask, as plain file creation would give.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = static_cast<mode_t>(0666 & ~mask);
    }
    size_t written = 0;
    int error = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        written += static_cast<size_t>(n);
    }
    // Needed because mkstemp creates the file readable and writable by its owner only.
    if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
    // Forces the data to disk before the rename makes it visible under the target name.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    // The close result counts too, but only when no earlier step failed, so the first error is the
    // one reported.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    // On any failure the temporary file is removed and the target is left as it was.
    if (error != 0) {
        ::unlink(temp.c_str());
        fail(error);
    }
}

}  // namespace

// Only stores the path; the file is touched by each read or write call, not here.
TIniFile::TIniFile(std::filesystem::path path) : m_path(std::move(path)) {}

// The default applies only when the section or key is missing; a present key with an empty value
// returns the empty text.
std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
    auto value = LookUp(m_path, section, key);
    return value ? std::move(*value) : std::string(defaultValue);
}

int64_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int64_t defaultValue) const {
    const auto value = LookUp(m_path, section, key);
    if (!value) return defaultValue;
    // A value that does not parse, such as "12 3" or "abc", also gives the default.
    return ParseInteger(*value).value_or(defaultValue);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    // Any non-zero integer is true; text such as "true" is not an integer and so yields the
    // default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // Names and value are checked before the file is read, so an invalid call leaves the file
    // unchanged.
    CheckName(m_path, section, key);
    if (HasLineBreak(value))
        throw EOstrellaError("Unable to write to " + m_path.string() + ": the value of key \"" + std::string(key) +
                             "\" in section [" + std::string(section) + "] holds a line break");
    // Read-modify-write of the whole file: a new section is appended at the end, an existing key
    // is replaced where it stands, and a new key joins its section.
    TIniText ini = ReadIni(m_path);
    std::string line = std::string(key) + "=" + StoredValue(value);
    const auto range = FindSection(ini, section);
    if (!range) {
        ini.lines.push_back("[" + std::string(section) + "]");
        ini.lines.push_back(std::move(line));
    } else if (const auto existing = FindKey(ini, *range, key)) {
        ini.lines[*existing] = std::move(line);
    } else {
        // After the section's last non-blank line, so blank lines between sections stay put.
        size_t insertAt = range->header + 1;
        for (size_t i = range->header + 1; i < range->end; ++i)
            if (!Trim(ini.lines[i]).empty()) insertAt = i + 1;
        ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
    }
    WriteIni(m_path, ini);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value) {
    // Decimal text, which ParseInteger reads back, negative values included.
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    // Stored as "1" or "0", which ReadBool reads back through ReadInteger.
    WriteString(section, key, value ? "1" : "0");
}

// Unlike the Read functions, which fall back to defaults, this throws when the file is missing.
std::string TIniFile::ReadText() const {
    auto text = ReadDecoded(m_path);
    if (!text) throw EOstrellaError("Cannot open " + Quoted(m_path) + ": " + std::strerror(ENOENT));
    return std::move(*text);
}

bool TIniFile::SectionExists(std::string_view section) const {
    return FindSection(ReadIni(m_path), section).has_value();
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    return LookUp(m_path, section, key).has_value();
}

// Keys of the first matching section only, each once: a key repeated in another case keeps its
// first spelling.
std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
    const TIniText ini = ReadIni(m_path);
    std::vector<std::string> keys;
    const auto range = FindSection(ini, section);
    if (!range) return keys;
    std::vector<std::string> folded;
    for (size_t i = range->header + 1; i < range->end; ++i) {
        const auto key = KeyOf(ini.lines[i]);
        if (!key) continue;
        std::string f = FoldCase(*key);
        if (std::find(folded.begin(), folded.end(), f) != folded.end()) continue;
        folded.push_back(std::move(f));
        keys.emplace_back(*key);
    }
    return keys;
}

// Every header in the file, each name once in its first spelling, in file order.
std::vector<std::string> TIniFile::ReadSections() const {
    const TIniText ini = ReadIni(m_path);
    std::vector<std::string> names;
    std::vector<std::string> folded;
    for (const auto& line : ini.lines) {
        const auto name = SectionNameOf(line);
        if (!name) continue;
        std::string f = FoldCase(*name);
        if (std::find(folded.begin(), folded.end(), f) != folded.end()) continue;
        folded.push_back(std::move(f));
        names.emplace_back(*name);
    }
    return names;
}

void TIniFile::AddSection(std::string_view section) {
    // The name check also needs a valid key; "x" only lets the section name be checked.
    CheckName(m_path, section, "x");
    TIniText ini = ReadIni(m_path);
    // Adding an existing section leaves the file as it is.
    if (FindSection(ini, section)) return;
    ini.lines.push_back("[" + std::string(section) + "]");
    WriteIni(m_path, ini);
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    TIniText ini = ReadIni(m_path);
    const auto range = FindSection(ini, section);
    // When nothing is found, the file is not rewritten.
    if (!range) return;
    // Only the first occurrence in the first matching section is removed.
    const auto line = FindKey(ini, *range, key);
    if (!line) return;
    ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(*line));
    WriteIni(m_path, ini);
}

void TIniFile::EraseSection(std::string_view section) {
    TIniText ini = ReadIni(m_path);
    // Unlike the other calls, this removes every section with the name, each with all its lines up
    // to the next header, blank lines and comments included.
    const auto ranges = FindSections(ini, FoldCase(section));
    if (ranges.empty()) return;
    // Erasing from the last range backwards keeps the indexes of the earlier ranges valid.
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
        ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(it->header),
                        ini.lines.begin() + static_cast<std::ptrdiff_t>(it->end));
    WriteIni(m_path, ini);
}

}  // namespace ostrella
