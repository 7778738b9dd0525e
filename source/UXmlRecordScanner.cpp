/*
 * Scans an XML text tag by tag with one cursor and a stack of open element names, and records the
 * byte spans of the record elements without building a tree. Each open element gets a role. The
 * root and the first element matching each path item below it form the chain, children of the last
 * chain element that match the record name are records, and all other elements are Other. A record
 * span starts at its '<' and gets its end when its end tag, or the '/>' of an empty tag, is read.
 * Markup the scanner cannot follow plainly makes Scan return false.
 */
#include "source/UXmlRecordScanner.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "source/UXmlDom.h"
#include "source/UXmlScanChars.h"

namespace ostrella {

namespace {

// Names a lookup in the tree would also match on non-element nodes.
constexpr std::string_view kKindNames[] = {"CharData", "CData", "Comment", "ProcessingInstruction", "Declaration", "DocType"};

using xmlscan::FindLt;
using xmlscan::IsSpace;
using xmlscan::kNameChar;
using xmlscan::kNameStart;

// Whether the n bytes at a and b are the same (names are short: no library call).
bool SameBytes(const char* a, const char* b, size_t n) {
    // Eight bytes at a time are copied into integers with memcpy, which reads unaligned addresses
    // without undefined behaviour, and the rest are compared byte by byte; for n = 11 that is one
    // word compare and three byte compares.
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) return false;
    }
    for (; n > 0; ++a, ++b, --n)
        if (*a != *b) return false;
    return true;
}

// A cursor over the text; every read is bounds-checked.
struct TCursor {
    const char* p;
    const char* end;

    bool AtEnd() const { return p >= end; }
    bool StartsWith(std::string_view s) const {
        return static_cast<size_t>(end - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
    }
    void SkipSpace() {
        while (p < end && IsSpace(*p)) ++p;
    }
    // Moves past the next `marker`; false when there is none.
    bool SkipPast(std::string_view marker) {
        // On failure p stays where it was; on success it lands just after the marker, so after
        // "-->" the cursor is past the closing '>'.
        std::string_view rest(p, static_cast<size_t>(end - p));
        size_t at = rest.find(marker);
        if (at == std::string_view::npos) return false;
        p += at + marker.size();
        return true;
    }
    std::string_view Name() {
        const char* begin = p;
        if (p >= end || !kNameStart[static_cast<unsigned char>(*p)]) return {};
        ++p;
        while (p < end && kNameChar[static_cast<unsigned char>(*p)]) ++p;
        return std::string_view(begin, static_cast<size_t>(p - begin));
    }
    // Past a DOCTYPE declaration (the cursor just after "<!DOCTYPE"), its internal subset included.
    bool SkipDocType() {
        // Quoted literals and comments are skipped whole, so a ']' or '>' inside them does not
        // close the subset or end the declaration, as with the entity value "]>" in the test text.
        // A '>' ends the declaration only outside the '[' ... ']' subset.
        bool inSubset = false;
        while (p < end) {
            char c = *p;
            if (c == '"' || c == '\'') {
                const char* close = static_cast<const char*>(std::memchr(p + 1, c, static_cast<size_t>(end - p - 1)));
                if (close == nullptr) return false;
                p = close + 1;
            } else if (StartsWith("<!--")) {
                if (!SkipPast("-->")) return false;
            } else {
                ++p;
                if (c == '[') inSubset = true;
                if (c == ']') inSubset = false;
                if (c == '>' && !inSubset) return true;
            }
        }
        return false;
    }
};

bool AllSpace(const char* begin, const char* end) {
    for (; begin < end; ++begin)
        if (!IsSpace(*begin)) return false;
    return true;
}

}  // namespace

TXmlRecordScanner::TXmlRecordScanner(std::vector<std::string> containerPath, std::string recordName)
    : m_Path(std::move(containerPath)), m_RecordName(std::move(recordName)) {}

// Returns the next path item when depth is below the path size, and the record name when depth
// equals the path size. Returns null when the record name is empty there, and for any deeper
// depth.
const std::string* TXmlRecordScanner::LookupName(size_t depth) const {
    if (depth < m_Path.size()) return &m_Path[depth];
    if (depth == m_Path.size() && !m_RecordName.empty()) return &m_RecordName;
    return nullptr;
}

bool TXmlRecordScanner::Scan(std::string_view text) {
    m_Records.clear();
    m_Names.clear();
    m_ContainerFound = false;
    // A path item or record name equal to a node kind name would also match text, CDATA, comment
    // and similar nodes in a tree lookup, so such scans are refused before any text is read.
    for (std::string_view kind : kKindNames) {
        if (SameXmlName(m_RecordName, kind)) return false;
        for (const std::string& item : m_Path)
            if (SameXmlName(item, kind)) return false;
    }

    const size_t containerDepth = m_Path.size();
    std::vector<std::string_view> names;  // the open elements
    std::vector<TRole> roles;
    // found[d] is set once the chain element at depth d is seen, so at most one element per depth
    // joins the chain. found[containerDepth] then tells whether the container was reached.
    std::vector<bool> found(containerDepth + 1, false);
    bool rootSeen = false;
    TCursor at{text.data(), text.data() + text.size()};

    for (;;) {
        const char* lt = FindLt(at.p, at.end);
        // With no element open, the bytes up to the next '<' (or the end) must be whitespace. This
        // refuses text both before the root and after it, as in "<r/>tail".
        if (names.empty() && !AllSpace(at.p, lt == nullptr ? at.end : lt)) return false;
        if (lt == nullptr) break;
        const char* tagBegin = lt;
        at.p = lt + 1;
        if (at.AtEnd()) return false;
        char c = *at.p;
        if (c == '!') {
            if (at.StartsWith("!--")) {
                at.p += 3;
                if (!at.SkipPast("-->")) return false;
            } else if (at.StartsWith("![CDATA[")) {
                if (names.empty() || !at.SkipPast("]]>")) return false;
            } else if (at.StartsWith("!DOCTYPE")) {
                at.p += 8;
                if (rootSeen || !at.SkipDocType()) return false;
            } else {
                return false;
            }
            continue;
        }
        if (c == '?') {
            if (!at.SkipPast("?>")) return false;
            continue;
        }
        if (c == '/') {
            ++at.p;
            // The end tag must name the open element: compared in place, without reading the name first.
            if (names.empty()) return false;
            const std::string_view open = names.back();
            // At least one byte must follow the name so the byte after it can be read. "</oo>"
            // against open "o" matches the 'o' but the next byte 'o' is a name byte, so it is
            // refused; "</o>" against "oo" fails the byte compare.
            if (static_cast<size_t>(at.end - at.p) <= open.size() || !SameBytes(at.p, open.data(), open.size()) ||
                kNameChar[static_cast<unsigned char>(at.p[open.size()])])
                return false;
            at.p += open.size();
            if (*at.p != '>') {
                at.SkipSpace();
                if (at.AtEnd() || *at.p != '>') return false;
            }
            ++at.p;
            // Records never nest, because they sit at one depth just under the chain, so the open
            // record is always the last span pushed.
            if (roles.back() == TRole::Record) m_Records.back().end = static_cast<size_t>(at.p - text.data());
            names.pop_back();
            roles.pop_back();
            continue;
        }

        // A start tag.
        if (names.empty() && rootSeen) return false;  // a second top-level element
        std::string_view name = at.Name();
        if (name.empty()) return false;
        size_t depth = names.size();
        TRole role = TRole::Other;
        if (depth == 0) {
            role = TRole::Chain;
            rootSeen = true;
            found[0] = true;
        } else if (roles.back() == TRole::Chain) {
            if (depth <= containerDepth) {
                // Only the first child matching path item depth-1 extends the chain. A later
                // sibling with the same name stays Other, so only the first container is scanned.
                if (!found[depth] && SameXmlName(name, m_Path[depth - 1])) {
                    role = TRole::Chain;
                    found[depth] = true;
                }
            } else if (depth == containerDepth + 1 && (m_RecordName.empty() || SameXmlName(name, m_RecordName))) {
                role = TRole::Record;
            }
        }
        // A chain element's attributes would answer a lookup of the next name before its children.
        const std::string* lookup = role == TRole::Chain ? LookupName(depth) : nullptr;
        bool empty = false;
        for (;;) {
            // spaced tells whether whitespace came before this token, so an attribute placed
            // directly after the name or after a closing quote is refused, as in a='1'b='2'.
            bool spaced = !at.AtEnd() && IsSpace(*at.p);
            at.SkipSpace();
            if (at.AtEnd()) return false;
            if (*at.p == '>') {
                ++at.p;
                break;
            }
            if (*at.p == '/') {
                if (at.p + 1 >= at.end || at.p[1] != '>') return false;
                at.p += 2;
                empty = true;
                break;
            }
            if (!spaced) return false;
            std::string_view attribute = at.Name();
            if (attribute.empty()) return false;
            // A tree lookup would find an attribute with the looked-up name before the child
            // elements, so the scan is refused.
            if (lookup != nullptr && SameXmlName(attribute, *lookup)) return false;
            at.SkipSpace();
            if (at.AtEnd() || *at.p != '=') return false;
            ++at.p;
            at.SkipSpace();
            if (at.AtEnd() || (*at.p != '"' && *at.p != '\'')) return false;
            const char* close = static_cast<const char*>(std::memchr(at.p + 1, *at.p, static_cast<size_t>(at.end - at.p - 1)));
            if (close == nullptr) return false;
            at.p = close + 1;
        }
        if (role == TRole::Record) {
            m_Records.push_back(TXmlSpan{static_cast<size_t>(tagBegin - text.data()), 0});
            // These names are views into text and stay valid only while the scanned text lives.
            if (m_RecordName.empty()) m_Names.push_back(name);
            if (empty) m_Records.back().end = static_cast<size_t>(at.p - text.data());
        }
        if (!empty) {
            names.push_back(name);
            roles.push_back(role);
        }
    }
    // A text with no element, or with elements still open at its end, is refused.
    if (!rootSeen || !names.empty()) return false;
    m_ContainerFound = found[containerDepth];
    return true;
}

}  // namespace ostrella
