// The record scanner of streamed XML texts.
#include "source/UXmlStreamScanner.h"

#include <array>
#include <cstring>

#include "source/UXmlDom.h"
#include "source/UXmlScanChars.h"
#include "util/UErrors.h"
#include "util/UUnicode.h"

namespace ostrella {

namespace {

// HoldsText lists at most this many distinct child names per chain element; each further distinct
// name only raises the "and n more" count.
constexpr size_t kNamesShown = 20;

using xmlscan::FindLt;
using xmlscan::IsSpace;
using xmlscan::kNameChar;
using xmlscan::kNameStart;

// The length is checked before memcmp, so the comparison never reads past the window end e.
bool StartsWith(const char* p, const char* e, std::string_view s) {
    return static_cast<size_t>(e - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

// Folds names for the duplicate check in NoteChild: a pure ASCII name is lowercased byte by byte,
// and any byte of 0x80 or above hands the whole name to FoldCase.
std::string FoldName(std::string_view name) {
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return FoldCase(name);
    std::string result(name);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

// A DOCTYPE declaration from just after "<!DOCTYPE": the end just past its ">", or null when the
// window ends first.
const char* DocTypeEnd(const char* p, const char* end) {
    // Quoted strings and comments are skipped whole, so a '>' inside them ends nothing, and a '>'
    // inside the [ ] internal subset does not end the declaration either; in <!DOCTYPE r [<!ENTITY
    // a "x">]> only the last '>' ends it.
    bool inSubset = false;
    while (p < end) {
        const char c = *p;
        if (c == '"' || c == '\'') {
            // With no closing quote in the window the end is unknown, and the caller either waits
            // for more text or fails at the end of the text.
            const char* close = static_cast<const char*>(std::memchr(p + 1, c, static_cast<size_t>(end - p - 1)));
            if (close == nullptr) return nullptr;
            p = close + 1;
        } else if (StartsWith(p, end, "<!--")) {
            std::string_view rest(p + 4, static_cast<size_t>(end - p - 4));
            const size_t at = rest.find("-->");
            if (at == std::string_view::npos) return nullptr;
            p += 4 + at + 3;
        } else {
            ++p;
            // A single flag is kept rather than a nesting count, so the first ']' leaves the
            // subset.
            if (c == '[') inSubset = true;
            if (c == ']') inSubset = false;
            if (c == '>' && !inSubset) return p;
        }
    }
    return nullptr;
}

}  // namespace

TXmlStreamScanner::TXmlStreamScanner(TXmlTextStream& text, std::vector<std::string> containerPath, std::string recordName,
                                     TMode mode, size_t maxRecord)
    : m_Text(text), m_Path(std::move(containerPath)), m_RecordName(std::move(recordName)), m_Mode(mode), m_MaxRecord(maxRecord) {
    // One slot per depth from the root (0) down to the container (m_Path.size()); the path
    // {"orders"} gives slot 0 for the root and slot 1 for <orders>.
    m_Found.assign(m_Path.size() + 1, false);
    m_Holds.resize(m_Path.size() + 1);
    m_Pos = m_Text.Begin();
}

// Slot 0 is set as soon as the root element is read, so only the path steps below it are checked.
size_t TXmlStreamScanner::MissingDepth() const {
    for (size_t d = 1; d < m_Found.size(); ++d)
        if (!m_Found[d]) return d;
    return 0;
}

std::string TXmlStreamScanner::HoldsText(size_t depth) const {
    const THolds& holds = m_Holds[depth];
    std::string text = "<" + holds.name + ">";
    if (holds.names.empty()) return text + " holds no elements";
    text += " holds: ";
    for (size_t i = 0; i < holds.names.size(); ++i) text += (i > 0 ? ", " : "") + holds.names[i];
    if (holds.more > 0) text += " and " + std::to_string(holds.more) + " more";
    return text;
}

// The last slot belongs to the container, whose `any` is set by its first child of any name.
bool TXmlStreamScanner::ContainerHasChildren() const { return m_Holds.back().any; }

void TXmlStreamScanner::NoteChild(size_t depth, std::string_view name) {
    if (depth >= m_Holds.size()) return;
    // Names are collected only while they can explain a failure: under a chain element until the
    // next path step is found, and under the container until the first record has been handed out.
    const bool wanted = depth + 1 < m_Found.size() ? !m_Found[depth + 1] : m_RecordCount == 0;
    THolds& holds = m_Holds[depth];
    holds.any = true;
    if (!wanted) return;
    // A name already seen in another letter case is skipped, so <Order> and <order> are listed
    // once.
    if (!holds.folded.insert(FoldName(name)).second) return;
    if (holds.names.size() < kNamesShown)
        holds.names.emplace_back(name);
    else
        ++holds.more;
}

void TXmlStreamScanner::Fail(uint64_t offset, const char* description) {
    // The tree parser's own words: it reads the open elements (as bare start tags) and the text
    // still in the window, which gives the fault as the parser of the whole text meets it.
    std::string synthetic;
    for (size_t i = 0; i < m_Depth; ++i)
        if (m_Open[i].start < m_Text.Begin()) synthetic += "<" + m_Open[i].name + ">";
    const size_t prefix = synthetic.size();
    synthetic.append(m_Text.At(m_Text.Begin()), static_cast<size_t>(m_Text.End() - m_Text.Begin()));
    TXmlFragment fragment;
    std::string parserText;
    size_t parserOffset = 0;
    std::string said = description;
    uint64_t at = offset;
    // The parser's words replace ours only when it fails inside the real window text; an offset
    // within the rebuilt start tags has no place in the file. If the parser accepts the text, the
    // scanner's own description and offset stand.
    if (!fragment.Load(synthetic, parserText, parserOffset) && parserOffset >= prefix) {
        said = parserText;
        at = m_Text.Begin() + (parserOffset - prefix);
    }
    // LineColumn counts only the window, so an offset past its end is clamped to it.
    const auto [line, column] = m_Text.LineColumn(std::min(at, m_Text.End()));
    throw EConvertError("File \"" + m_Text.Name() + "\" is not well-formed XML: " + said + " at line " + std::to_string(line) +
                        ", column " + std::to_string(column) + ".");
}

void TXmlStreamScanner::FailTooLarge() {
    // Inside a record the error names the line where the record starts; outside one it names the
    // line of the markup under way.
    const uint64_t at = m_InRecord ? m_RecordStart : m_Pos;
    const auto [line, column] = m_Text.LineColumn(at);
    (void)column;
    // The limit is shown in MiB by shifting out 20 bits: 67108864 bytes give 64.
    throw EConvertError("File \"" + m_Text.Name() + "\": the " + (m_InRecord ? "record" : "markup") + " at line " +
                        std::to_string(line) + " is larger than " + std::to_string(m_MaxRecord >> 20) +
                        " MiB (the limit set by [Xml] MaxRecordMB).");
}

bool TXmlStreamScanner::Next(uint64_t& begin, uint64_t& end) {
    for (;;) {
        // The scan limit is checked only outside records, so a record under way is always finished
        // first.
        if (!m_InRecord && m_Pos >= m_ScanLimit) {
            m_Stopped = true;
            return false;
        }
        if (m_Ended) return false;
        const bool inProlog = !m_RootSeen;
        const uint64_t from = m_Pos;
        const TStep step = Step(begin, end);
        // While the root is not yet reached, the bytes this step consumed are added to the prolog,
        // up to the root's start when this step read the root tag.
        if (inProlog && m_PrologComplete) {
            const uint64_t to = m_RootSeen ? m_RootStart : m_Pos;
            // The prolog is given up when its bytes have already left the window or it would grow
            // past the record limit; subtracting the clamped size keeps the unsigned limit from
            // wrapping.
            if (from < m_Text.Begin() || to - from > m_MaxRecord - std::min<uint64_t>(m_Prolog.size(), m_MaxRecord)) {
                m_PrologComplete = false;
                std::string().swap(m_Prolog);
            } else if (to > from) {
                m_Prolog.append(m_Text.At(from), static_cast<size_t>(to - from));
            }
        }
        if (step == TStep::Record) return true;
        if (step == TStep::Ended) return false;
        if (step == TStep::Continue) continue;
        // The window must keep the record under way, or the markup at m_Pos; once the root is
        // seen, a pending comment, CDATA or instruction search keeps only the text from its hint,
        // while before the root the whole piece stays so the prolog can copy it.
        uint64_t keep = m_InRecord ? m_RecordStart : m_Pos;
        if (m_HintFor == m_Pos && !m_InRecord && m_RootSeen) keep = m_HintAt;
        // Refill cannot drop anything before `keep`, so a window already wider than the limit
        // means the record or markup is too large.
        if (m_Text.End() - keep > m_MaxRecord) FailTooLarge();
        const TXmlTextStream::TRefill refill = m_Text.Refill(keep);
        if (refill == TXmlTextStream::TRefill::Full) FailTooLarge();
        if (refill == TXmlTextStream::TRefill::More) continue;
        // The end of the text.
        if (m_Pos < m_Text.End() || m_HintFor == m_Pos) {
            if (m_HintFor == m_Pos) Fail(m_Text.End(), "Unexpected end of the text");
            Fail(m_Pos, "Unexpected end of the text");
        }
        // Elements still open when the text ends are a tag mismatch.
        if (m_Depth > 0) Fail(m_Text.End(), "Start-end tags mismatch");
        return false;
    }
}

// The search resumes from the hint when one is pending for this position, so text already searched
// is not searched again.
TXmlStreamScanner::TStep TXmlStreamScanner::SkipPast(const char* e, size_t from, std::string_view marker) {
    uint64_t search = m_HintFor == m_Pos ? m_HintAt : m_Pos + from;
    const char* s = m_Text.At(search);
    std::string_view rest(s, static_cast<size_t>(e - s));
    const size_t at = rest.find(marker);
    if (at == std::string_view::npos) {
        const uint64_t endAbs = m_Text.End();
        m_HintFor = m_Pos;
        m_HintMarker = marker;
        // The next search starts marker size minus one bytes before the window end, so a marker
        // split by a refill is still found: with "-->" and the end at 1000 it starts at 998, but
        // never before the current search start.
        m_HintAt = endAbs >= marker.size() - 1 && endAbs - (marker.size() - 1) > search ? endAbs - (marker.size() - 1) : search;
        return TStep::More;
    }
    // The marker was found, so the hint is cleared and the scan moves just past the marker.
    m_HintFor = UINT64_MAX;
    m_Pos = search + at + marker.size();
    return TStep::Continue;
}

TXmlStreamScanner::TStep TXmlStreamScanner::Step(uint64_t& begin, uint64_t& end) {
    const uint64_t endAbs = m_Text.End();
    const char* e = m_Text.At(endAbs);
    if (m_HintFor == m_Pos) {
        // The end of a comment, CDATA section or instruction is still to be found.
        return SkipPast(e, 0, m_HintMarker);
    }
    if (m_Pos >= endAbs) return TStep::More;
    const char* p = m_Text.At(m_Pos);
    const bool atEnd = m_Text.AtEnd();
    if (*p != '<') {
        const char* lt = FindLt(p, e);
        // After the root has closed and no element is open, a NUL byte in the text before the next
        // '<' ends the text.
        if (m_RootClosed && m_Depth == 0 &&
            std::memchr(p, '\0', static_cast<size_t>((lt == nullptr ? e : lt) - p)) != nullptr) {
            m_Ended = true;
            return TStep::Ended;
        }
        // Without a '<' the rest of the window is character data; it is consumed and more text is
        // asked for.
        if (lt == nullptr) {
            m_Pos = endAbs;
            return TStep::More;
        }
        m_Pos += static_cast<uint64_t>(lt - p);
        p = lt;
    }
    // Two bytes are needed to tell the tag type from the byte after '<'.
    if (e - p < 2) {
        if (atEnd) Fail(m_Pos, "Could not determine tag type");
        return TStep::More;
    }
    const char c = p[1];
    if (c == '!') {
        // Nine bytes cover "<![CDATA[", the longest prefix tested here, so a shorter window waits
        // for more text unless the input has ended.
        if (e - p < 9 && !atEnd) return TStep::More;
        if (StartsWith(p, e, "<!--")) return SkipPast(e, 4, "-->");
        if (StartsWith(p, e, "<![CDATA[")) return SkipPast(e, 9, "]]>");
        if (StartsWith(p, e, "<!DOCTYPE")) {
            // A DOCTYPE is accepted only outside every element.
            if (m_Depth > 0) Fail(m_Pos, "Error parsing document type declaration");
            const char* q = DocTypeEnd(p + 9, e);
            if (q == nullptr) {
                if (atEnd) Fail(m_Pos, "Error parsing document type declaration");
                return TStep::More;
            }
            // DOCTYPE declarations before the root are also kept on their own, for Prolog to
            // return when the full prolog could not be kept.
            if (!m_RootSeen) m_DocTypes.append(p, static_cast<size_t>(q - p));
            m_Pos += static_cast<uint64_t>(q - p);
            return TStep::Continue;
        }
        // Any other "<!" markup is refused.
        Fail(m_Pos, "Could not determine tag type");
    }
    if (c == '?') return SkipPast(e, 2, "?>");
    if (c == '/') return EndTag(p, e, begin, end);
    return StartTag(p, e, begin, end);
}

TXmlStreamScanner::TStep TXmlStreamScanner::EndTag(const char* p, const char* e, uint64_t& begin, uint64_t& end) {
    const bool atEnd = m_Text.AtEnd();
    // An end tag with no open element is refused before its name is read.
    if (m_Depth == 0) Fail(m_Pos + 2, "Unrecognized tag");
    const std::string& open = m_Open[m_Depth - 1].name;
    const char* q = p + 2;
    // The name plus one following byte must be in the window, so the check that the name ends
    // there can read q[open.size()].
    if (static_cast<size_t>(e - q) <= open.size()) {
        if (atEnd) Fail(m_Pos + 2, "Error parsing end element tag");
        return TStep::More;
    }
    // The name must match the open element byte for byte and end there: "</ab>" does not close
    // "<a>", since 'b' is a name character.
    if (std::memcmp(q, open.data(), open.size()) != 0 || kNameChar[static_cast<unsigned char>(q[open.size()])])
        Fail(m_Pos + 2, "Start-end tags mismatch");
    q += open.size();
    while (q < e && IsSpace(*q)) ++q;
    if (q >= e) {
        if (atEnd) Fail(m_Pos + 2, "Error parsing end element tag");
        return TStep::More;
    }
    if (*q != '>') Fail(static_cast<uint64_t>(m_Pos + static_cast<uint64_t>(q - p)), "Error parsing end element tag");
    ++q;
    // The role is read before the depth drops, because the m_Open entry is reused by the next
    // start tag.
    const TRole role = m_Open[m_Depth - 1].role;
    --m_Depth;
    if (m_Depth == 0) m_RootClosed = true;
    m_Pos += static_cast<uint64_t>(q - p);
    // A closing record hands out the span from its start tag's "<" to just past this end tag.
    if (role == TRole::Record) {
        m_InRecord = false;
        begin = m_RecordStart;
        end = m_Pos;
        ++m_RecordCount;
        return TStep::Record;
    }
    return TStep::Continue;
}

TXmlStreamScanner::TStep TXmlStreamScanner::StartTag(const char* p, const char* e, uint64_t& begin, uint64_t& end) {
    const bool atEnd = m_Text.AtEnd();
    // An incomplete tag fails only at the end of the text; otherwise More is returned and, since
    // m_Pos has not moved, the whole tag is read again after the refill.
    auto shortOf = [&](const char* at, const char* description) {
        if (atEnd) Fail(m_Pos + static_cast<uint64_t>(at - p), description);
        return TStep::More;
    };
    const char* q = p + 1;
    if (!kNameStart[static_cast<unsigned char>(*q)]) Fail(m_Pos + 1, "Could not determine tag type");
    while (q < e && kNameChar[static_cast<unsigned char>(*q)]) ++q;
    if (q >= e) return shortOf(q, "Error parsing start element tag");
    const std::string_view name(p + 1, static_cast<size_t>(q - p - 1));
    bool empty = false;
    for (;;) {
        // An attribute must be preceded by whitespace, so <a b="1"c="2"> fails at c.
        const bool spaced = IsSpace(*q);
        while (q < e && IsSpace(*q)) ++q;
        if (q >= e) return shortOf(q, "Error parsing start element tag");
        if (*q == '>') {
            ++q;
            break;
        }
        if (*q == '/') {
            if (q + 1 >= e) return shortOf(q, "Error parsing start element tag");
            if (q[1] != '>') Fail(m_Pos + static_cast<uint64_t>(q - p), "Error parsing start element tag");
            q += 2;
            empty = true;
            break;
        }
        if (!spaced || !kNameStart[static_cast<unsigned char>(*q)])
            Fail(m_Pos + static_cast<uint64_t>(q - p), "Error parsing element attribute");
        while (q < e && kNameChar[static_cast<unsigned char>(*q)]) ++q;
        while (q < e && IsSpace(*q)) ++q;
        if (q >= e) return shortOf(q, "Error parsing element attribute");
        if (*q != '=') Fail(m_Pos + static_cast<uint64_t>(q - p), "Error parsing element attribute");
        ++q;
        while (q < e && IsSpace(*q)) ++q;
        if (q >= e) return shortOf(q, "Error parsing element attribute");
        if (*q != '"' && *q != '\'') Fail(m_Pos + static_cast<uint64_t>(q - p), "Error parsing element attribute");
        // Only the closing quote of the same kind is looked for; the value's text is not checked.
        const char* close = static_cast<const char*>(std::memchr(q + 1, *q, static_cast<size_t>(e - q - 1)));
        if (close == nullptr) return shortOf(e, "Error parsing element attribute");
        q = close + 1;
        // A byte must follow the value to decide between another attribute and the tag's end.
        if (q >= e) return shortOf(q, "Error parsing start element tag");
    }

    // The whole tag is read: its part in the structure.
    const size_t depth = m_Depth;
    const size_t containerDepth = m_Path.size();
    TRole role = TRole::Other;
    // At depth 0 only the first top-level element gets a role; any later one stays Other.
    if (depth == 0) {
        if (!m_RootSeen) {
            role = TRole::Chain;
            m_RootSeen = true;
            m_RootStart = m_Pos;
            m_Found[0] = true;
            m_Holds[0].name = name;
            // An empty container path in Container mode makes the root itself the record.
            if (m_Mode == TMode::Container && containerDepth == 0) role = TRole::Record;
        }
    } else if (m_Open[depth - 1].role == TRole::Chain) {
        NoteChild(depth - 1, name);
        if (depth <= containerDepth) {
            // Only the first element matching the path step is taken; later siblings of the same
            // name stay Other.
            if (!m_Found[depth] && SameXmlName(name, m_Path[depth - 1])) {
                role = TRole::Chain;
                m_Found[depth] = true;
                m_Holds[depth].name = name;
                if (m_Mode == TMode::Container && depth == containerDepth) role = TRole::Record;
            }
        } else if (depth == containerDepth + 1) {
            if (m_Mode == TMode::Children && (m_RecordName.empty() || SameXmlName(name, m_RecordName)))
                role = TRole::Record;
            else if (m_Mode == TMode::List)
                m_Listed.emplace_back(name);
        }
    }
    const uint64_t tagBegin = m_Pos;
    m_Pos += static_cast<uint64_t>(q - p);
    if (role == TRole::Record) {
        m_RecordStart = tagBegin;
        // An empty record element such as <o/> is handed out at once and never pushed on the open
        // stack.
        if (empty) {
            begin = tagBegin;
            end = m_Pos;
            ++m_RecordCount;
            return TStep::Record;
        }
        m_InRecord = true;
    }
    if (!empty) {
        // m_Open only grows; entries past m_Depth are reused rather than erased.
        if (m_Depth == m_Open.size()) m_Open.emplace_back();
        TOpen& open = m_Open[m_Depth++];
        open.name.assign(name.data(), name.size());
        open.role = role;
        open.start = tagBegin;
    } else if (depth == 0) {
        m_RootClosed = true;
    }
    return TStep::Continue;
}

}  // namespace ostrella
