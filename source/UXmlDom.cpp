/*
 * Turns an XML file or byte string into a lazily parsed pugixml tree. The bytes are read into
 * memory (anonymous huge-page mapping or heap) and their encoding is found from a byte-order mark,
 * null-byte pattern or declaration. UTF-8 text is validated, other encodings are converted through
 * iconv, and internal entities are expanded. Root parses the buffer in place on first use. Because
 * that overwrites the text, error positions are computed on a fresh copy from m_Reload.
 * ParseElement must come before Root. TXmlNode wraps an element, other node or attribute, and
 * compares names case-blindly.
 */
#include "source/UXmlDom.h"

#include <iconv.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "source/UFileLineCountCache.h"
#include "source/UXmlEntities.h"
#include "util/UErrors.h"
#include "util/UTxtFileLineCounter.h"
#include "util/UUnicode.h"

namespace ostrella {

namespace {

// With parse_embed_pcdata, pugixml stores an element's first character data as the element's own
// value, so Value starts from m_Node.value(). Comments and processing instructions are kept as
// nodes so that FindNodes can reach them.
constexpr unsigned int kParseOptions = pugi::parse_default | pugi::parse_embed_pcdata | pugi::parse_comments | pugi::parse_pi;

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Only A to Z fold; every other byte is returned unchanged.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiUpper(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

// Offset of the first byte that is not part of well-formed UTF-8, or npos.
size_t FindInvalidUtf8(const unsigned char* data, size_t size) {
    // Rejects lead bytes 0x80 to 0xC1 and 0xF5 and above, overlong forms, surrogates, values above
    // 0x10FFFF, and sequences cut by the end. Example: E0 80 80 decodes to 0, below the minimum
    // 0x800, so the offset of E0 is returned. ED A0 80 decodes to D800, a surrogate, and is
    // rejected the same way.
    size_t i = 0;
    while (i < size) {
        // Eight ASCII bytes at a time.
        while (i + 8 <= size) {
            uint64_t word;
            std::memcpy(&word, data + i, 8);
            // The mask tests the high bit of all eight bytes at once; any set bit drops to the
            // byte-by-byte path at the same position.
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= size) break;
        unsigned char c = data[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        uint32_t minimum;
        uint32_t code;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            minimum = 0x80;
            code = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            minimum = 0x800;
            code = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            minimum = 0x10000;
            code = c & 0x07u;
        } else {
            return i;
        }
        // A sequence cut off by the end of the buffer is reported at its lead byte.
        if (i + length > size) return i;
        for (size_t k = 1; k < length; ++k) {
            unsigned char next = data[i + k];
            if ((next & 0xC0) != 0x80) return i;
            code = (code << 6) | (next & 0x3Fu);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
        i += length;
    }
    return std::string_view::npos;
}

// The encoding attribute of an XML declaration in ASCII-compatible bytes, or empty.
std::string DeclaredEncoding(std::string_view bytes) {
    // Only a declaration starting at byte 0 within the first 1024 bytes counts. Example: <?xml
    // version="1.0" encoding = 'latin1'?> yields "LATIN1", which DetectXmlEncoding maps to
    // ISO-8859-1.
    std::string_view head = bytes.substr(0, std::min<size_t>(bytes.size(), 1024));
    if (head.substr(0, 5) != "<?xml") return {};
    size_t end = head.find("?>");
    if (end == std::string_view::npos) return {};
    std::string_view declaration = head.substr(0, end);
    size_t key = declaration.find("encoding");
    if (key == std::string_view::npos) return {};
    size_t pos = key + 8;
    while (pos < declaration.size() && (declaration[pos] == ' ' || declaration[pos] == '\t' || declaration[pos] == '\r' || declaration[pos] == '\n')) ++pos;
    if (pos >= declaration.size() || declaration[pos] != '=') return {};
    ++pos;
    while (pos < declaration.size() && (declaration[pos] == ' ' || declaration[pos] == '\t' || declaration[pos] == '\r' || declaration[pos] == '\n')) ++pos;
    if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\'')) return {};
    char quote = declaration[pos];
    size_t close = declaration.find(quote, pos + 1);
    if (close == std::string_view::npos) return {};
    return AsciiUpper(declaration.substr(pos + 1, close - pos - 1));
}

bool IsUtf8Name(const std::string& encoding) {
    return encoding == "UTF-8" || encoding == "UTF8" || encoding == "US-ASCII" || encoding == "ASCII";
}

bool IsWideName(const std::string& encoding) {
    return encoding.rfind("UTF-16", 0) == 0 || encoding.rfind("UTF-32", 0) == 0 || encoding.rfind("UCS-", 0) == 0 ||
           encoding == "UNICODE";
}

// Converts bytes of `encoding` to UTF-8 with iconv; throws naming the file on failure. With
// `lenient`, conversion stops quietly at the first bytes it cannot convert.
std::string ConvertToUtf8(std::string_view bytes, const std::string& encoding, const std::string& name, bool lenient = false) {
    // iconv advances in and inLeft, so after E2BIG the loop doubles the output and resumes where
    // it stopped. Without lenient, an undecodable sequence throws with the count of bytes consumed
    // so far, counted within the bytes passed. An unknown encoding throws even when lenient.
    iconv_t cd = iconv_open("UTF-8", encoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw EConvertError("File " + Quoted(name) + " declares an unknown encoding " + Quoted(encoding) + ".");
    std::string out;
    out.resize(bytes.size() + bytes.size() / 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t written = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + written;
        size_t outLeft = out.size() - written;
        size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        written = out.size() - outLeft;
        // A result other than -1 means all input was consumed.
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // Lenient conversion keeps the text converted so far; this suits a head of a file that may
        // end inside a character.
        if (lenient) break;
        size_t offset = bytes.size() - inLeft;
        iconv_close(cd);
        throw EConvertError("File " + Quoted(name) + " is not valid " + encoding + " text: bad byte sequence at offset " +
                            std::to_string(offset) + ".");
    }
    iconv_close(cd);
    out.resize(written);
    return out;
}

struct TDecoded {
    std::string encoding;
    // The skip is used only when converted is false; converted text already starts after the
    // byte-order mark.
    size_t skip = 0;        // bytes to skip at the start of the buffer (a UTF-8 byte-order mark)
    bool converted = false; // the text was converted to UTF-8
    std::string text;       // the converted text when converted
};

// Works out the encoding of `bytes` and converts them to UTF-8 when needed; checks UTF-8 text.
// FindInvalidUtf8, for a big text on two cores: the second half starts at a character's first
// byte, so a sequence is never cut in two, and a fault in the first half is the one reported.
size_t FindInvalidUtf8Split(const unsigned char* data, size_t size) {
    // Below 32 MiB, one pass is used.
    constexpr size_t kSplitFrom = size_t{32} << 20;
    if (size < kSplitFrom) return FindInvalidUtf8(data, size);
    size_t half = size / 2;
    // A UTF-8 sequence has at most three continuation bytes, so moving past at most three lands on
    // a lead byte. The first half then ends at a character boundary.
    for (int i = 0; i < 3 && (data[half] & 0xC0) == 0x80; ++i) ++half;
    size_t secondBad = std::string_view::npos;
    std::thread second;
    try {
        // The thread captures by reference; it is joined before returning, so data and secondBad
        // outlive it.
        second = std::thread([&] { secondBad = FindInvalidUtf8(data + half, size - half); });
    } catch (const std::system_error&) {
        secondBad = FindInvalidUtf8(data + half, size - half);  // no thread to be had
    }
    const size_t firstBad = FindInvalidUtf8(data, half);
    if (second.joinable()) second.join();
    if (firstBad != std::string_view::npos) return firstBad;
    // The second half's offset is relative to its own start, so half is added back.
    return secondBad == std::string_view::npos ? secondBad : half + secondBad;
}

// Example: bytes declaring encoding="UTF-16" but stored as ASCII start with '<' followed by '?'.
// The check at 681 rejects them before iconv would turn them into garbage. UTF-8 input returns no
// text, and the caller uses its own bytes from skip.
TDecoded Decode(std::string_view bytes, const std::string& name) {
    TDecoded result;
    size_t bom = 0;
    result.encoding = DetectXmlEncoding(bytes, bom);
    if (IsUtf8Name(result.encoding)) {
        size_t bad = FindInvalidUtf8Split(reinterpret_cast<const unsigned char*>(bytes.data()) + bom, bytes.size() - bom);
        if (bad != std::string_view::npos)
            throw EConvertError("File " + Quoted(name) + " is not valid " + result.encoding + " text: bad byte sequence at offset " +
                                std::to_string(bad + bom) + ".");
        result.skip = bom;
        return result;
    }
    if (IsWideName(result.encoding) && bom == 0 && bytes.size() >= 2 && bytes[0] == '<' && bytes[1] != '\0')
        throw EConvertError("File " + Quoted(name) + " declares the encoding " + Quoted(result.encoding) +
                            ", but its text is in a single-byte encoding.");
    result.text = ConvertToUtf8(bytes.substr(bom), result.encoding, name);
    result.converted = true;
    return result;
}

// Line and column (both from 1, the column in characters) of a byte offset in UTF-8 text.
std::pair<size_t, size_t> LineAndColumn(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < offset; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    return {line, column};
}

// Strips bytes 0 to 32 at both ends, which means controls and the space; bytes at or above 0x80
// are kept because the comparison is unsigned.
std::string_view TrimBelow33(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) < 33) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) < 33) --end;
    return text.substr(begin, end - begin);
}

// Trimmed text with line breaks as CR LF; the result views `text` unless it holds a line break.
std::string_view FinishText(std::string_view text, std::string& scratch) {
    text = TrimBelow33(text);
    if (text.find('\n') == std::string_view::npos) return text;
    std::string result;
    result.reserve(text.size() + 16);
    char previous = '\0';
    for (char c : text) {
        // A CR LF the text already holds (from character references) stays one line break.
        if (c == '\n' && previous != '\r') result += '\r';
        result += c;
        previous = c;
    }
    scratch = std::move(result);
    return scratch;
}

// These names serve both as Name() of non-element nodes and as what FindNodes matches, so a search
// for "Comment" finds comment nodes. Document and null nodes get an empty name.
std::string_view KindName(pugi::xml_node_type type) {
    switch (type) {
        case pugi::node_pcdata: return "CharData";
        case pugi::node_cdata: return "CData";
        case pugi::node_comment: return "Comment";
        case pugi::node_pi: return "ProcessingInstruction";
        case pugi::node_declaration: return "Declaration";
        case pugi::node_doctype: return "DocType";
        default: return "";
    }
}

bool IsTextNode(pugi::xml_node node) {
    pugi::xml_node_type type = node.type();
    return type == pugi::node_pcdata || type == pugi::node_cdata;
}

}  // namespace

// Example: "Item" and "ITEM" differ as bytes but match in the ASCII loop. A name with any byte at
// or above 0x80 is left to SameText.
bool SameXmlName(std::string_view a, std::string_view b) {
    if (a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0) return true;
    if (IsAscii(a) && IsAscii(b)) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
        return true;
    }
    return SameText(a, b);
}

// ---- TXmlNode ----

TXmlNodeKind TXmlNode::Kind() const {
    // An attribute is reported as Attribute before the wrapped node's type is looked at.
    if (m_Attribute) return TXmlNodeKind::Attribute;
    switch (m_Node.type()) {
        case pugi::node_element: return TXmlNodeKind::Element;
        case pugi::node_pcdata: return TXmlNodeKind::CharData;
        case pugi::node_cdata: return TXmlNodeKind::CData;
        case pugi::node_comment: return TXmlNodeKind::Comment;
        case pugi::node_pi: return TXmlNodeKind::ProcessingInstruction;
        case pugi::node_declaration: return TXmlNodeKind::Declaration;
        case pugi::node_doctype: return TXmlNodeKind::DocType;
        default: return TXmlNodeKind::Null;
    }
}

std::string_view TXmlNode::Name() const {
    if (m_Attribute) return m_Attribute.name();
    if (m_Node.type() == pugi::node_element) return m_Node.name();
    return KindName(m_Node.type());
}

std::string_view TXmlNode::Value(std::string& scratch) const {
    // Attribute values are returned as pugixml holds them, without trimming or line-break
    // conversion.
    if (m_Attribute) return m_Attribute.value();
    if (!m_Node) return {};
    if (m_Node.type() != pugi::node_element) return FinishText(m_Node.value(), scratch);
    std::string_view first = m_Node.value();
    pugi::xml_node child = m_Node.first_child();
    while (child && !IsTextNode(child)) child = child.next_sibling();
    // With no further text child, only the embedded value counts. Example: <a>x<b/>y</a> has "x"
    // embedded and "y" as a text child, so it falls to the join and yields "xy".
    if (!child) return FinishText(first, scratch);
    // Several pieces of character data: join them.
    std::string joined(first);
    for (; child; child = child.next_sibling())
        if (IsTextNode(child)) joined += child.value();
    scratch = std::move(joined);
    std::string_view trimmed = TrimBelow33(scratch);
    if (trimmed.find('\n') == std::string_view::npos) return trimmed;
    // The copy keeps FinishText's input alive while scratch is overwritten. Since trimmed holds a
    // line feed, FinishText always returns a view into scratch, not into copy.
    std::string copy(trimmed);
    return FinishText(copy, scratch);
}

std::string TXmlNode::ValueText() const {
    // Copying out spares the caller keeping a scratch string alive.
    std::string scratch;
    return std::string(Value(scratch));
}

size_t TXmlNode::AttributeCount() const {
    // Attributes have no attributes or children, so both counts are 0.
    if (m_Attribute) return 0;
    size_t count = 0;
    for (pugi::xml_attribute a = m_Node.first_attribute(); a; a = a.next_attribute()) ++count;
    return count;
}

size_t TXmlNode::ChildElementCount() const {
    if (m_Attribute) return 0;
    size_t count = 0;
    for (pugi::xml_node c = m_Node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) ++count;
    return count;
}

TXmlNode TXmlNode::FirstChildElement() const {
    if (m_Attribute) return {};
    pugi::xml_node c = m_Node.first_child();
    while (c && c.type() != pugi::node_element) c = c.next_sibling();
    return TXmlNode(c);
}

TXmlNode TXmlNode::NextSiblingElement() const {
    if (m_Attribute) return {};
    pugi::xml_node c = m_Node.next_sibling();
    while (c && c.type() != pugi::node_element) c = c.next_sibling();
    return TXmlNode(c);
}

std::vector<TXmlNode> TXmlNode::ChildElements() const {
    std::vector<TXmlNode> result;
    for (TXmlNode c = FirstChildElement(); c; c = c.NextSiblingElement()) result.push_back(c);
    return result;
}

// Attributes are matched first, then children in document order, non-element children by their
// KindName. Once a child matches, later children with the identical spelling skip the case-blind
// compare.
std::vector<TXmlNode> TXmlNode::FindNodes(std::string_view name) const {
    std::vector<TXmlNode> result;
    if (m_Attribute || !m_Node) return result;
    for (pugi::xml_attribute a = m_Node.first_attribute(); a; a = a.next_attribute())
        if (SameXmlName(a.name(), name)) result.emplace_back(m_Node, a);
    // Most children of a container share one spelling: compare with the last match first.
    std::string_view lastMatch;
    for (pugi::xml_node c = m_Node.first_child(); c; c = c.next_sibling()) {
        std::string_view childName = c.type() == pugi::node_element ? std::string_view(c.name()) : KindName(c.type());
        if (!lastMatch.empty() && childName == lastMatch) {
            result.emplace_back(c);
        } else if (SameXmlName(childName, name)) {
            lastMatch = childName;
            result.emplace_back(c);
        }
    }
    return result;
}

// Like FindNodes but over element children only; attributes and text are never returned.
std::vector<TXmlNode> TXmlNode::FindChildElements(std::string_view name) const {
    std::vector<TXmlNode> result;
    if (m_Attribute || !m_Node) return result;
    std::string_view lastMatch;
    for (pugi::xml_node c = m_Node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        std::string_view childName = c.name();
        if ((!lastMatch.empty() && childName == lastMatch) || SameXmlName(childName, name)) {
            lastMatch = childName;
            result.emplace_back(c);
        }
    }
    return result;
}

// Returns the first match in document order, or a null node.
TXmlNode TXmlNode::FindFirstChildElement(std::string_view name) const {
    if (m_Attribute || !m_Node) return {};
    for (pugi::xml_node c = m_Node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && SameXmlName(c.name(), name)) return TXmlNode(c);
    return {};
}

// ---- encodings ----

std::string DetectXmlEncoding(std::string_view bytes, size_t& bomLength) {
    // at() gives 0x100 past the end, so short input matches no pattern. The UTF-32LE mark FF FE 00
    // 00 must be tested before the UTF-16LE mark FF FE, or it would be read as UTF-16. Without a
    // mark, the null bytes around the first '<' choose the wide encodings. Example: "<\0?\0" gives
    // UTF-16LE with bomLength 0.
    auto at = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u; };
    bomLength = 0;
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        bomLength = 3;
        return "UTF-8";
    }
    if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) {
        bomLength = 4;
        return "UTF-32LE";
    }
    if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) {
        bomLength = 4;
        return "UTF-32BE";
    }
    if (at(0) == 0xFF && at(1) == 0xFE) {
        bomLength = 2;
        return "UTF-16LE";
    }
    if (at(0) == 0xFE && at(1) == 0xFF) {
        bomLength = 2;
        return "UTF-16BE";
    }
    if (at(0) == '<' && at(1) == 0 && at(2) == 0 && at(3) == 0) return "UTF-32LE";
    if (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) == '<') return "UTF-32BE";
    if (at(0) == '<' && at(1) == 0) return "UTF-16LE";
    if (at(0) == 0 && at(1) == '<') return "UTF-16BE";
    std::string declared = DeclaredEncoding(bytes);
    // With no declaration, UTF-8 is assumed.
    if (declared.empty()) return "UTF-8";
    if (declared == "UTF8") return "UTF-8";
    if (declared == "LATIN1" || declared == "LATIN-1") return "ISO-8859-1";
    return declared;
}

size_t FindInvalidUtf8(std::string_view bytes) {
    return FindInvalidUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool IsUtf8EncodingName(const std::string& encoding) { return IsUtf8Name(encoding); }

bool IsWideEncodingName(const std::string& encoding) { return IsWideName(encoding); }

// Meant for a prefix of a file. UTF-8 is returned unchecked after the byte-order mark, while other
// encodings are converted leniently so a character cut at the end is dropped. An unknown encoding
// still throws.
std::string DecodeXmlHead(std::string_view bytes) {
    size_t bom = 0;
    std::string encoding = DetectXmlEncoding(bytes, bom);
    if (IsUtf8Name(encoding)) return std::string(bytes.substr(bom));
    return ConvertToUtf8(bytes.substr(bom), encoding, "", true);
}

// ---- TXmlDocument ----

namespace {

// The offset must index the text as parsed, before in-place parsing rewrote it; callers pass
// m_Reload() or Text().
std::string SyntaxError(const std::string& name, std::string_view original, size_t offset, const char* description) {
    auto [line, column] = LineAndColumn(original, offset);
    return "File " + Quoted(name) + " is not well-formed XML: " + description + " at line " + std::to_string(line) + ", column " +
           std::to_string(column) + ".";
}

}  // namespace

// ---- TFileBytes ----

namespace {

#if !defined(_WIN32)
// Reads [begin, end) of the file into `into` + begin and counts its LF bytes while they are
// still in the cache; false on a read error or when the file ends early (it shrank meanwhile).
bool ReadRange(int fd, char* into, size_t begin, size_t end, int64_t& lineFeeds) {
    constexpr size_t kChunk = size_t{4} << 20;
    lineFeeds = 0;
    size_t at = begin;
    while (at < end) {
        const ssize_t got = ::pread(fd, into + at, std::min(kChunk, end - at), static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        lineFeeds += std::count(into + at, into + at + got, '\n');
        at += static_cast<size_t>(got);
    }
    return true;
}
#endif

}  // namespace

TFileBytes TFileBytes::Read(const std::filesystem::path& path) {
    const std::string name = path.string();
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    // A FIFO or a device would block the reader or never end.
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw EConvertError("Not a regular file: " + name);
    TFileBytes bytes;
#if !defined(_WIN32)
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EConvertError("Can not open file " + Quoted(name) + ": " + std::strerror(errno));
    struct stat info {};
    // fstat checks the opened descriptor itself, whatever the path now names.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw EConvertError("Not a regular file: " + name);
    }
    const size_t length = static_cast<size_t>(info.st_size);
    // The extra byte holds the terminating NUL that in-place parsing relies on.
    const size_t capacity = length + 1;
    // Big texts go to memory of their own, in huge pages where the system offers them: the first
    // touch of each page is then cheap, and so is every later walk over the text.
    constexpr size_t kHugeFrom = size_t{8} << 20;
    if (capacity >= kHugeFrom) {
        void* map = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // On MAP_FAILED this falls through to the heap; the madvise result is ignored because it
        // is only a hint.
        if (map != MAP_FAILED) {
            ::madvise(map, capacity, MADV_HUGEPAGE);
            bytes.m_Map = map;
            bytes.m_MapSize = capacity;
            bytes.m_Data = static_cast<char*>(map);
        }
    }
    if (bytes.m_Data == nullptr) {
        bytes.m_Heap.reset(new char[capacity]);
        bytes.m_Data = bytes.m_Heap.get();
    }
    // A big file is read in two halves at once: most of the cost is the kernel filling fresh
    // pages, and that goes twice as fast on two cores.
    constexpr size_t kSplitFrom = size_t{32} << 20;
    int64_t lineFeeds = 0;
    bool complete = false;
    if (length >= kSplitFrom) {
        // The split is rounded down to a multiple of 2 MiB. Example: 33 MiB gives 16.5 MiB,
        // rounded to 16 MiB, so the second thread reads the last 17 MiB.
        const size_t half = (length / 2) & ~((size_t{2} << 20) - 1);
        int64_t secondFeeds = 0;
        bool secondDone = false;
        std::thread second;
        try {
            second = std::thread([&] { secondDone = ReadRange(fd, bytes.m_Data, half, length, secondFeeds); });
        } catch (const std::system_error&) {
            // Without a thread, the second half is read first on this thread; the result is the
            // same.
            secondDone = ReadRange(fd, bytes.m_Data, half, length, secondFeeds);  // no thread to be had
        }
        const bool firstDone = ReadRange(fd, bytes.m_Data, 0, half, lineFeeds);
        if (second.joinable()) second.join();
        complete = firstDone && secondDone;
        lineFeeds += secondFeeds;
    } else {
        complete = ReadRange(fd, bytes.m_Data, 0, length, lineFeeds);
    }
    ::close(fd);
    if (!complete) {
        // The file changed size while it was read, or a read failed: read it once more as a stream.
        bytes.Release();
        // The stream path takes whatever the file holds now and remembers no line count.
        return ReadStream(path);
    }
    bytes.m_Size = length;
    bytes.m_Data[length] = '\0';
    // The lines counted on the way serve the file's log entry without another pass over it.
    const int64_t lines = LineCountFromLineFeeds(std::string_view(bytes.m_Data, length), lineFeeds);
    // A negative count records nothing. The stamp comes from the fstat taken before reading:
    // seconds, nanoseconds and size.
    if (lines >= 0) {
        TFileLineCountCache::Remember(path, TFileLineCountCache::TStamp{static_cast<int64_t>(info.st_mtim.tv_sec),
                                                                       static_cast<int64_t>(info.st_mtim.tv_nsec),
                                                                       static_cast<int64_t>(info.st_size)},
                                      lines);
    }
    return bytes;
#else
    return ReadStream(path);
#endif
}

TFileBytes TFileBytes::ReadStream(const std::filesystem::path& path) {
    const std::string name = path.string();
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) throw EConvertError("Can not open file " + Quoted(name) + ": " + std::strerror(errno));
    std::string text;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) throw EConvertError("Can not read file " + Quoted(name) + ".");
    TFileBytes bytes;
    // The text is copied into a buffer one byte longer so it ends in a NUL, like the fast path.
    bytes.m_Heap.reset(new char[text.size() + 1]);
    bytes.m_Data = bytes.m_Heap.get();
    std::memcpy(bytes.m_Data, text.data(), text.size());
    bytes.m_Size = text.size();
    bytes.m_Data[bytes.m_Size] = '\0';
    return bytes;
}

TFileBytes::TFileBytes(TFileBytes&& other) noexcept { *this = std::move(other); }

TFileBytes& TFileBytes::operator=(TFileBytes&& other) noexcept {
    // The current buffer is released first. The moved-from object is left empty, so its destructor
    // frees nothing, and a self-move is a no-op.
    if (this != &other) {
        Release();
        m_Map = std::exchange(other.m_Map, nullptr);
        m_MapSize = std::exchange(other.m_MapSize, 0);
        m_Heap = std::move(other.m_Heap);
        m_Data = std::exchange(other.m_Data, nullptr);
        m_Size = std::exchange(other.m_Size, 0);
    }
    return *this;
}

TFileBytes::~TFileBytes() { Release(); }

// Only a mapping is unmapped; the heap buffer goes through its unique_ptr. All fields are reset,
// so a second call does nothing.
void TFileBytes::Release() {
#if !defined(_WIN32)
    if (m_Map != nullptr) ::munmap(m_Map, m_MapSize);
#endif
    m_Map = nullptr;
    m_MapSize = 0;
    m_Heap.reset();
    m_Data = nullptr;
    m_Size = 0;
}

// Even UTF-8 bytes are copied into m_Converted, past any byte-order mark, since parsing in place
// needs writable memory the document owns. m_Reload keeps a copy of the expanded text, so error
// positions match what was parsed.
std::unique_ptr<TXmlDocument> TXmlDocument::LoadFromBytes(std::string bytes, const std::string& name) {
    std::unique_ptr<TXmlDocument> doc(new TXmlDocument());
    doc->m_Name = name;
    TDecoded decoded = Decode(bytes, name);
    doc->m_SourceEncoding = decoded.encoding;
    const std::string& source = decoded.converted ? decoded.text : bytes;
    size_t skip = decoded.converted ? 0 : decoded.skip;
    doc->m_Size = source.size() - skip;
    doc->m_Converted.assign(source, skip, std::string::npos);
    doc->m_Data = doc->m_Converted.data();
    doc->ExpandEntities();
    auto copy = std::make_shared<std::string>(doc->m_Data, doc->m_Size);
    doc->m_Reload = [copy] { return *copy; };
    return doc;
}

// The warning is built whether or not the text changed. It names one kept reference and the count
// of all kept. Runs before Root, because Root parses m_Data.
void TXmlDocument::ExpandEntities() {
    TEntityPass pass = ExpandInternalEntities(std::string_view(m_Data, m_Size), m_Name);
    if (pass.keptCount > 0) {
        m_EntityWarning = "File \"" + m_Name + "\": the entity reference \"" + pass.keptReference + "\" " +
                          (pass.keptExternal ? "names an external entity, which is never read"
                                             : "names no entity declared in the document") +
                          "; it is kept as text (" + std::to_string(pass.keptCount) +
                          (pass.keptCount == 1 ? " reference" : " references") + " kept).";
    }
    if (!pass.changed) return;
    // The expanded text replaces the file's bytes, so the mapping or buffer can go.
    m_File.Release();
    m_Converted = std::move(pass.text);
    m_Data = m_Converted.data();
    m_Size = m_Converted.size();
}

std::unique_ptr<TXmlDocument> TXmlDocument::LoadFromFile(const std::filesystem::path& path) {
    std::unique_ptr<TXmlDocument> doc(new TXmlDocument());
    doc->m_Name = path.string();
    TFileBytes file = TFileBytes::Read(path);
    TDecoded decoded = Decode(std::string_view(file.Data(), file.Size()), doc->m_Name);
    doc->m_SourceEncoding = decoded.encoding;
    if (decoded.converted) {
        // The converted text stands alone, so the raw bytes are freed at once.
        file.Release();
        doc->m_Converted = std::move(decoded.text);
        doc->m_Data = doc->m_Converted.data();
        doc->m_Size = doc->m_Converted.size();
    } else {
        // UTF-8 bytes are used where they are.
        doc->m_File = std::move(file);
        doc->m_Data = doc->m_File.Data() + decoded.skip;
        doc->m_Size = doc->m_File.Size() - decoded.skip;
    }
    doc->ExpandEntities();
    const std::string name = doc->m_Name;
    // The closure holds only path and name by value, never the document. It rereads, decodes and
    // expands the file the same way, giving the text as it was before in-place parsing.
    doc->m_Reload = [path, name] {
        TFileBytes again = TFileBytes::Read(path);
        TDecoded redo = Decode(std::string_view(again.Data(), again.Size()), name);
        std::string text = redo.converted ? std::move(redo.text) : std::string(again.Data() + redo.skip, again.Size() - redo.skip);
        // Positions of errors are in the text as it was parsed: with its entities expanded.
        TEntityPass pass = ExpandInternalEntities(text, name);
        return pass.changed ? std::move(pass.text) : text;
    };
    return doc;
}

TXmlNode TXmlDocument::Root() {
    // m_Parsed is set first, so a failed parse is not retried. Every later call rethrows the
    // stored message.
    if (!m_Parsed) {
        m_Parsed = true;
        pugi::xml_parse_result result = m_Document.load_buffer_inplace(m_Data, m_Size, kParseOptions, pugi::encoding_utf8);
        // A text with no root element is accepted; document_element() is then null and Root
        // returns a null node.
        if (!result && result.status != pugi::status_no_document_element) {
            m_Document.reset();
            // load_buffer_inplace has overwritten m_Data, so the offset is located in a reloaded
            // copy.
            m_ParseError = SyntaxError(m_Name, m_Reload(), static_cast<size_t>(result.offset), result.description());
            // The text was parsed over and is of no further use.
            m_File.Release();
            std::string().swap(m_Converted);
            m_Data = nullptr;
            m_Size = 0;
        }
    }
    if (!m_ParseError.empty()) throw EConvertError(m_ParseError);
    return TXmlNode(m_Document.document_element());
}

// Unlike Root, any failure, an empty text included, returns a null node and fills description and
// offset; offset is counted from the start of text.
TXmlNode TXmlFragment::Load(std::string_view text, std::string& description, size_t& offset) {
    m_Document.reset();
    m_Text.assign(text.data(), text.size());
    const pugi::xml_parse_result result =
        m_Document.load_buffer_inplace(m_Text.data(), m_Text.size(), kParseOptions, pugi::encoding_utf8);
    if (!result) {
        m_Document.reset();
        description = result.description();
        offset = static_cast<size_t>(result.offset);
        return TXmlNode();
    }
    return Root();
}

TXmlNode TXmlDocument::ParseElement(size_t begin, size_t end, TXmlFragment& into) const {
    // Only allowed before Root, since in-place parsing rewrites m_Data. The range must lie within
    // m_Size.
    if (m_Parsed || begin > end || end > m_Size) throw EConvertError("File " + Quoted(m_Name) + ": element out of the text.");
    into.m_Document.reset();
    into.m_Text.assign(m_Data + begin, end - begin);
    pugi::xml_parse_result result =
        into.m_Document.load_buffer_inplace(into.m_Text.data(), into.m_Text.size(), kParseOptions, pugi::encoding_utf8);
    if (!result) {
        into.m_Document.reset();
        // The fragment's offset is moved by begin, so the line and column are given within the
        // whole document's Text().
        throw EConvertError(SyntaxError(m_Name, Text(), begin + static_cast<size_t>(result.offset), result.description()));
    }
    return into.Root();
}

}  // namespace ostrella
