/*
 * Expands the general entities that a document declares with literal values in its DTD internal
 * subset, so that the parser downstream sees their text. Run first reads the prolog for
 * declarations: ParseProlog, ParseDocType, ParseSubset and ParseEntity fill m_Entities. Walk then
 * scans the rest of the text, skipping comments, CDATA, processing instructions and declarations,
 * and expands references in character data and in quoted attribute values. Output is built lazily.
 * m_Out grows only at a replaced reference, taking the untouched text from m_Copied up to it, and
 * Run appends the tail. Expanded memoizes each entity's text separately for content and for
 * attributes; m_Open, the depth limit and m_Limit stop cycles and runaway growth.
 */
#include "source/UXmlEntities.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "util/UErrors.h"

namespace ostrella {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Any byte at or above 0x80 counts as a name character, so UTF-8 names pass without being decoded;
// digits, "-" and "." may follow but not start a name.
bool IsNameStart(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0x80 || u == '_' || u == ':';
}

bool IsNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return IsNameStart(c) || (u >= '0' && u <= '9') || u == '-' || u == '.';
}

// These five are left in place for the XML parser to decode; neither the walk nor Expanded ever
// looks them up in m_Entities.
bool IsPredefined(std::string_view name) {
    return name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot";
}

// value is the raw text between the declaration's quotes, its own references not yet expanded;
// external marks a declaration without a quoted literal.
struct TEntity {
    std::string value;
    bool external = false;
};

// A reference "&name;" at a position: its name and where it ends; an empty name when the text
// there is no entity reference (a character reference, or a lone "&").
struct TReference {
    std::string_view name;
    size_t end = 0;
};

// A name must start right after "&", so "&#38;" and "& x" give an empty name with end just past
// the "&", and the caller resumes there. Example: "&ab;" at 0 gives name "ab" and end 4; "&ab"
// with no ";" gives an empty name and end 1.
TReference ReadReference(std::string_view text, size_t amp) {
    size_t p = amp + 1;
    if (p >= text.size() || !IsNameStart(text[p])) return {{}, amp + 1};
    while (p < text.size() && IsNameChar(text[p])) ++p;
    if (p >= text.size() || text[p] != ';') return {{}, amp + 1};
    return {text.substr(amp + 1, p - amp - 1), p + 1};
}

class TExpander {
public:
    // The limit scales with the input. A 100 MiB document may produce 400 MiB of expansions, while
    // anything up to 16 MiB gets the fixed 64 MiB.
    TExpander(std::string_view text, const std::string& name)
        : m_Text(text), m_Name(name), m_Limit(std::max(kMaxEntityExpansion, text.size() * 4)) {}

    TEntityPass Run() {
        TEntityPass pass;
        // Without any "&" nothing can be expanded or kept, so the pass comes back with changed
        // false and an empty text.
        if (std::memchr(m_Text.data(), '&', m_Text.size()) == nullptr) return pass;
        const size_t start = ParseProlog();
        // With no declarations, the walk would only count undeclared references; when the text
        // after the prolog holds none, the walk is not needed at all.
        if (m_Entities.empty() && !HasCandidate(start)) return pass;
        Walk(start);
        pass.keptReference = m_Kept;
        pass.keptExternal = m_KeptExternal;
        pass.keptCount = m_KeptCount;
        if (m_Changed) {
            // Only reached after at least one replacement, so m_Out already holds everything
            // before m_Copied.
            m_Out.append(m_Text, m_Copied, std::string_view::npos);
            pass.changed = true;
            pass.text = std::move(m_Out);
        }
        return pass;
    }

private:
    std::string Prefix() const { return "File \"" + m_Name + "\": entity \""; }

    // A missing marker consumes the rest of the text, so every scanning loop ends instead of
    // searching again.
    size_t SkipPast(size_t p, std::string_view marker) const {
        const size_t at = m_Text.find(marker, p);
        return at == std::string_view::npos ? m_Text.size() : at + marker.size();
    }

    // Past the quoted text that starts at p (its quote character at p); the end of the text when
    // the closing quote is missing.
    size_t SkipQuoted(size_t p) const {
        // Searches for the same character that opened the value, so a ' inside "..." does not end
        // it.
        const size_t close = m_Text.find(m_Text[p], p + 1);
        return close == std::string_view::npos ? m_Text.size() : close + 1;
    }

    // Past the next ">" that is not inside quotes.
    size_t SkipDeclaration(size_t p) const {
        // Quoted literals are skipped whole, so a ">" inside a system literal or an entity value
        // does not end the declaration.
        while (p < m_Text.size()) {
            const char c = m_Text[p];
            if (c == '"' || c == '\'') {
                p = SkipQuoted(p);
            } else {
                ++p;
                if (c == '>') return p;
            }
        }
        return p;
    }

    // Reads the prolog up to the root element, with the entity declarations of the DOCTYPE's
    // internal subset; returns where the document after the DOCTYPE starts.
    size_t ParseProlog() {
        // Leading whitespace, comments and processing instructions are skipped; the first other
        // construct decides whether there is a DOCTYPE at all.
        size_t p = 0;
        for (;;) {
            while (p < m_Text.size() && IsSpace(m_Text[p])) ++p;
            const std::string_view rest = m_Text.substr(p);
            if (rest.substr(0, 4) == "<!--") {
                p = SkipPast(p + 4, "-->");
            } else if (rest.substr(0, 2) == "<?") {
                p = SkipPast(p + 2, "?>");
            } else if (rest.substr(0, 9) == "<!DOCTYPE") {
                return ParseDocType(p + 9);
            } else {
                return 0;  // no DOCTYPE: the walk starts at the beginning
            }
        }
    }

    // Quoted identifiers are skipped so that a "[" or ">" inside them is not taken as markup; a
    // "[" opens the internal subset, whose end returns here.
    size_t ParseDocType(size_t p) {
        while (p < m_Text.size()) {
            const char c = m_Text[p];
            if (c == '"' || c == '\'') {
                p = SkipQuoted(p);
            } else if (c == '[') {
                p = ParseSubset(p + 1);
            } else {
                ++p;
                if (c == '>') return p;
            }
        }
        return p;
    }

    // The internal subset from `p` to its closing "]"; returns the position after it.
    size_t ParseSubset(size_t p) {
        while (p < m_Text.size()) {
            const std::string_view rest = m_Text.substr(p);
            if (IsSpace(rest[0])) {
                ++p;
            } else if (rest[0] == ']') {
                return p + 1;
            } else if (rest.substr(0, 4) == "<!--") {
                p = SkipPast(p + 4, "-->");
            } else if (rest.substr(0, 2) == "<?") {
                p = SkipPast(p + 2, "?>");
            } else if (rest.substr(0, 8) == "<!ENTITY") {
                p = ParseEntity(p + 8);
            } else if (rest.substr(0, 2) == "<!") {
                p = SkipDeclaration(p + 2);
            } else if (rest[0] == '%') {
                // A parameter-entity reference "%name;" is stepped over whole and never expanded,
                // so declarations it would supply are not seen.
                const size_t semicolon = m_Text.find(';', p);
                p = semicolon == std::string_view::npos ? m_Text.size() : semicolon + 1;
            } else {
                ++p;  // not well-formed; the parser reports it
            }
        }
        return p;
    }

    size_t ParseEntity(size_t p) {
        while (p < m_Text.size() && IsSpace(m_Text[p])) ++p;
        // Skipping the whole declaration keeps parameter-entity names out of m_Entities, which
        // holds general entities only.
        if (p < m_Text.size() && m_Text[p] == '%') return SkipDeclaration(p);  // a parameter entity
        const size_t nameBegin = p;
        while (p < m_Text.size() && IsNameChar(m_Text[p])) ++p;
        const std::string name(m_Text.substr(nameBegin, p - nameBegin));
        while (p < m_Text.size() && IsSpace(m_Text[p])) ++p;
        TEntity entity;
        if (p < m_Text.size() && (m_Text[p] == '"' || m_Text[p] == '\'')) {
            const size_t close = m_Text.find(m_Text[p], p + 1);
            // An unclosed literal ends the parse at the end of the text, so the subset, the
            // DOCTYPE and the walk all stop there.
            if (close == std::string_view::npos) return m_Text.size();
            entity.value = std::string(m_Text.substr(p + 1, close - p - 1));
            p = close + 1;
        } else {
            entity.external = true;  // SYSTEM or PUBLIC: never fetched
        }
        if (!name.empty()) m_Entities.emplace(name, std::move(entity));  // the first declaration holds
        return SkipDeclaration(p);
    }

    // Whether the text may hold a reference to an undeclared entity (checked exactly by the walk).
    bool HasCandidate(size_t p) const {
        for (;;) {
            // The memchr scan starts at p; each ReadReference result lies past its "&", so the
            // loop always advances and ends at the last "&".
            const void* found = std::memchr(m_Text.data() + p, '&', m_Text.size() - p);
            if (found == nullptr) return false;
            const size_t amp = static_cast<size_t>(static_cast<const char*>(found) - m_Text.data());
            const TReference ref = ReadReference(m_Text, amp);
            if (!ref.name.empty() && !IsPredefined(ref.name)) return true;
            p = ref.end;
        }
    }

    void Walk(size_t p) {
        while (p < m_Text.size()) {
            // Text between markup is scanned only for "&" and "<"; references there are expanded
            // as content, where the entity's value may itself hold markup.
            const size_t at = m_Text.find_first_of("<&", p);
            if (at == std::string_view::npos) return;
            if (m_Text[at] == '&') {
                p = Reference(at, false);
                continue;
            }
            const std::string_view rest = m_Text.substr(at);
            if (rest.substr(0, 4) == "<!--") {
                p = SkipPast(at + 4, "-->");
            } else if (rest.substr(0, 9) == "<![CDATA[") {
                p = SkipPast(at + 9, "]]>");
            } else if (rest.substr(0, 2) == "<?") {
                p = SkipPast(at + 2, "?>");
            } else if (rest.substr(0, 2) == "<!") {
                p = SkipDeclaration(at + 2);
            } else {
                p = Tag(at + 1);
            }
        }
    }

    // A start or end tag from just after its "<": references in attribute values are expanded.
    size_t Tag(size_t p) {
        // Characters outside quotes are passed over until ">"; only the quoted attribute values
        // are searched for references.
        while (p < m_Text.size()) {
            const char c = m_Text[p];
            if (c == '>') return p + 1;
            if (c != '"' && c != '\'') {
                ++p;
                continue;
            }
            const size_t close = m_Text.find(c, p + 1);
            // An unclosed value runs to the end of the text; the reference scan then stops there
            // and p moves past it, ending the loop.
            const size_t end = close == std::string_view::npos ? m_Text.size() : close;
            size_t q = p + 1;
            while (q < end) {
                const size_t amp = m_Text.find('&', q);
                if (amp == std::string_view::npos || amp >= end) break;
                q = Reference(amp, true);
            }
            p = end + 1;
        }
        return p;
    }

    // The reference at `amp` of the document; returns the position after it.
    size_t Reference(size_t amp, bool inAttribute) {
        const TReference ref = ReadReference(m_Text, amp);
        // Character references, lone "&"s and predefined entities return at once and stay in the
        // text as written.
        if (ref.name.empty() || IsPredefined(ref.name)) return ref.end;
        const auto found = m_Entities.find(std::string(ref.name));
        // Undeclared and external references stay as text; Keep is told whether the name was
        // declared, which then means it is external.
        if (found == m_Entities.end() || found->second.external) {
            Keep(ref.name, found != m_Entities.end());
            return ref.end;
        }
        const std::string& value = Expanded(found->first, found->second, inAttribute, 1);
        // The total counts every use, memo hits included. For example, 2000 uses of a 40 KiB
        // entity add about 78 MiB and pass the default 64 MiB limit, even though the value is
        // expanded only once.
        m_Produced += value.size();
        if (m_Produced > m_Limit) TooLarge(found->first);
        // The untouched stretch since the last replacement is copied first; m_Copied then moves
        // past the reference so the next copy starts after it.
        m_Out.append(m_Text, m_Copied, amp - m_Copied);
        m_Out += value;
        m_Copied = ref.end;
        m_Changed = true;
        return ref.end;
    }

    void Keep(std::string_view name, bool external) {
        // Every kept reference is counted, but only the first one's text, and whether its entity
        // was declared external, is recorded for the warning.
        if (m_KeptCount++ == 0) {
            m_Kept = "&" + std::string(name) + ";";
            m_KeptExternal = external;
        }
    }

    // The limit is reported in whole MiB: the fixed 64 MiB shows "64", and the limit of a 100 MiB
    // document shows "400".
    [[noreturn]] void TooLarge(const std::string& name) const {
        throw EConvertError(Prefix() + name + "\" would expand to more than " + std::to_string(m_Limit >> 20) +
                            " MiB of text (nested entities); the document is refused.");
    }

    // The replacement text of an entity, its own references expanded (kept for later uses).
    const std::string& Expanded(const std::string& name, const TEntity& entity, bool inAttribute, int depth) {
        // Content and attribute use need separate memos because attribute use escapes "<" and
        // quotes; a memo hit is returned before the depth and cycle checks.
        auto& memo = inAttribute ? m_InAttribute : m_InContent;
        if (const auto hit = memo.find(name); hit != memo.end()) return hit->second;
        // depth counts the chain of nested expansions from the document's reference, which starts
        // at 1.
        if (depth > kMaxEntityDepth)
            throw EConvertError(Prefix() + name + "\" nests entities deeper than " + std::to_string(kMaxEntityDepth) +
                                " levels; the document is refused.");
        // m_Open holds the entities being expanded on the current chain, so A whose value refers
        // to B, which refers to A, throws when A is met the second time.
        if (!m_Open.insert(name).second)
            throw EConvertError(Prefix() + name + "\" refers to itself; the document is refused.");
        const std::string_view value = entity.value;
        std::string result;
        size_t p = 0;
        while (p < value.size()) {
            const char c = value[p];
            if (c == '&') {
                const TReference ref = ReadReference(value, p);
                const auto found = ref.name.empty() ? m_Entities.end() : m_Entities.find(std::string(ref.name));
                // Inside a value, character references, predefined entities and undeclared or
                // external names are copied verbatim; ref.end - p is 1 for a lone "&".
                if (ref.name.empty() || IsPredefined(ref.name) || found == m_Entities.end() || found->second.external) {
                    if (!ref.name.empty() && !IsPredefined(ref.name)) Keep(ref.name, found != m_Entities.end());
                    result.append(value.substr(p, ref.end - p));
                } else {
                    result += Expanded(found->first, found->second, inAttribute, depth + 1);
                }
                p = ref.end;
            } else {
                // Escaping keeps the substituted text inside its attribute value: a quote would
                // end the value and a "<" is not allowed there.
                if (inAttribute && c == '<')
                    result += "&lt;";
                else if (inAttribute && c == '"')
                    result += "&quot;";
                else if (inAttribute && c == '\'')
                    result += "&apos;";
                else
                    result += c;
                ++p;
            }
            // The size is checked as the text grows, so a huge entity fails early rather than
            // after being fully built.
            if (result.size() > m_Limit) TooLarge(name);
        }
        // The entity leaves the open set only on success; a throw ends the whole expander, so
        // m_Open is not restored then.
        m_Open.erase(name);
        // The returned reference stays valid after later insertions, since std::unordered_map does
        // not move its elements when it rehashes.
        return memo.emplace(name, std::move(result)).first->second;
    }

    // A view of the caller's text: the expander must not outlive it, and all positions are offsets
    // into it.
    std::string_view m_Text;
    // The file name, held by reference, is used only in error messages.
    const std::string& m_Name;
    const size_t m_Limit;
    std::unordered_map<std::string, TEntity> m_Entities;
    // Memo of content expansions by entity name; m_InAttribute below is the one for attribute
    // values.
    std::unordered_map<std::string, std::string> m_InContent;
    std::unordered_map<std::string, std::string> m_InAttribute;
    // Names whose expansion is in progress, for cycle detection.
    std::unordered_set<std::string> m_Open;
    // m_Out is the rebuilt text up to m_Copied, the offset in m_Text just past the last replaced
    // reference.
    std::string m_Out;
    size_t m_Copied = 0;
    size_t m_Produced = 0;
    bool m_Changed = false;
    // The first kept reference in "&name;" form; m_KeptCount counts all kept references.
    std::string m_Kept;
    bool m_KeptExternal = false;
    size_t m_KeptCount = 0;
};

}  // namespace

// Each call builds a fresh expander, so no declarations or memos carry over from one call to the
// next.
TEntityPass ExpandInternalEntities(std::string_view text, const std::string& name) { return TExpander(text, name).Run(); }

}  // namespace ostrella
