/*
 * Reads an XML file as rows of named columns, either from a whole document shared through a cache
 * or streamed in two passes for large or packed files. Open chooses the mode. In memory,
 * ScanRecords finds record spans that are parsed one at a time, and LocateDataItemContainer walks
 * the parsed tree when the spans cannot be used. Streamed, OpenStream checks the text, counts rows
 * and finds columns in pass 1, then RestartStream begins pass 2. Column names are paths interned
 * in m_Paths: FetchColumnNames adds them from the first records, and FetchDataList fills
 * per-record value lists of views into the current record. A row is a record, or with Record On
 * each Record On node in it, and a record without such nodes still gives one row.
 */
#include "source/UXmlReader.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "logging/ULog.h"
#include "persistence/UAppSettings.h"
#include "source/UFileLineCountCache.h"
#include "source/UXmlByteSource.h"
#include "source/UXmlDocumentCache.h"
#include "source/UXmlEntities.h"
#include "source/UXmlStreamScanner.h"
#include "source/UXmlTextStream.h"
#include "util/UErrors.h"
#include "util/UUnicode.h"

namespace ostrella {

namespace {

// A streamed record that does not parse: the read error of its row only (any other failure of
// the second pass stops the reading).
class ERecordParseError : public EConvertError {
public:
    using EConvertError::EConvertError;
};

// From 500 child elements on, traversal visits only the first child of each run of same-named
// children (see GroupStarts) instead of every child.
constexpr size_t kGroupThreshold = 500;
// Columns come from the first 10 records and from the first 10 Record On nodes; names met later
// only produce a warning.
constexpr int kDiscoveryRecords = 10;
// The root name is looked for in the first 100 lines of the file.
constexpr int kHeadLines = 100;

// The value of an element or attribute that is there but empty. Its data pointer is never null,
// while a column the node does not have keeps the default view (null data): that is how the value
// lists tell "absent" from "present and empty".
constexpr std::string_view kPresentEmpty("", 0);

// HoldsText names up to 20 distinct children and counts the rest: 25 distinct names give 20 names
// and "and 5 more".
constexpr size_t kNamesShown = 20;

// What a node holds, for messages: "<name> holds: a, b" with its child element names (each name
// once, in document order), or "<name> holds no elements".
std::string HoldsText(TXmlNode node) {
    // Names are compared after case folding, and the first spelling is shown. Children a, A, b
    // give "<r> holds: a, b".
    std::string text = "<" + std::string(node.Name()) + ">";
    std::vector<std::string> names;
    std::unordered_map<std::string, bool> seen;
    size_t more = 0;
    for (TXmlNode child = node.FirstChildElement(); child; child = child.NextSiblingElement()) {
        std::string name(child.Name());
        if (!seen.emplace(FoldCase(name), true).second) continue;
        if (names.size() < kNamesShown)
            names.push_back(std::move(name));
        else
            ++more;
    }
    if (names.empty()) return text + " holds no elements";
    text += " holds: ";
    for (size_t i = 0; i < names.size(); ++i) text += (i > 0 ? ", " : "") + names[i];
    if (more > 0) text += " and " + std::to_string(more) + " more";
    return text;
}

// Skips the logger call when debug logging is off, though the caller has already built the text.
void LogDebug(std::string_view text) {
    TLogger& logger = TLog::Global();
    if (logger.IsEnabled(TLogLevel::Debug)) logger.Debug(text);
}

bool IsAsciiText(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Case folding, quick for ASCII names.
std::string FoldName(std::string_view text) {
    // ASCII text is lowered byte by byte; anything else goes through the full FoldCase, so names
    // that differ only in case share one key.
    if (!IsAsciiText(text)) return FoldCase(text);
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

// Every byte up to and including the space is trimmed, so control characters go as well as blanks.
std::string_view TrimLow(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

// The text between the first "<" and the following ">"; the text itself when it has no such pair.
std::string BracketName(std::string_view item) {
    // "<a>" gives "a" and "x" gives "x"; "<a" without a ">" also comes back whole, brackets
    // included.
    size_t open = item.find('<');
    if (open == std::string_view::npos) return std::string(item);
    size_t close = item.find('>', open + 1);
    if (close == std::string_view::npos) return std::string(item);
    return std::string(item.substr(open + 1, close - open - 1));
}

// Empty pieces are kept: "a||b" gives {"a", "", "b"}, "" gives {""}, and a trailing separator
// gives a trailing empty item.
std::vector<std::string> SplitAt(std::string_view text, char separator) {
    std::vector<std::string> items;
    for (;;) {
        size_t pos = text.find(separator);
        // substr with npos takes the rest, so the last piece is added before the loop ends.
        items.emplace_back(text.substr(0, pos));
        if (pos == std::string_view::npos) break;
        text.remove_prefix(pos + 1);
    }
    return items;
}

bool HasChildElement(pugi::xml_node node) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return true;
    return false;
}

// Child elements of a node; stops counting at `limit` unless all are wanted.
size_t CountChildElements(pugi::xml_node node, size_t limit) {
    size_t count = 0;
    // The limit stops the count early; with kGroupThreshold the caller only needs to know whether
    // there are at least 500.
    for (pugi::xml_node c = node.first_child(); c && count < limit; c = c.next_sibling())
        if (c.type() == pugi::node_element) ++count;
    return count;
}

std::vector<std::string_view> NamesOf(const std::vector<TXmlNode>& nodes) {
    std::vector<std::string_view> names;
    names.reserve(nodes.size());
    for (const TXmlNode& node : nodes) names.push_back(node.Name());
    return names;
}

// These helpers skip text, comment and other non-element nodes among the siblings.
pugi::xml_node NextElement(pugi::xml_node node) {
    node = node.next_sibling();
    while (node && node.type() != pugi::node_element) node = node.next_sibling();
    return node;
}

pugi::xml_node FirstElement(pugi::xml_node node) {
    node = node.first_child();
    while (node && node.type() != pugi::node_element) node = node.next_sibling();
    return node;
}

pugi::xml_node LastElement(pugi::xml_node node) {
    node = node.last_child();
    while (node && node.type() != pugi::node_element) node = node.previous_sibling();
    return node;
}

}  // namespace

// Everything a streamed reading keeps between calls; OpenStream creates it, and Close and the list
// reading drop it.
struct TXmlReader::TStreamState {
    // Passed to the text streams of both passes; after pass 1 its complete flag and its
    // modification time and size decide whether the line count is cached.
    TByteLedger ledger;
    std::vector<std::string> path;
    std::string recordName;
    TXmlStreamScanner::TMode mode = TXmlStreamScanner::TMode::Children;
    // Set from MaxRecordBytes and handed to both streams and scanners.
    size_t maxRecord = 0;
    // The DOCTYPE declarations when they declare entities: the prolog each record is expanded with.
    std::string prolog;
    // The expanded text of the record parsed last; the record view handed to the fragment points
    // into it, so it lives in the state rather than in a local.
    std::string expanded;
    // Entity references kept as text (the first pass counts them in every record).
    size_t keptCount = 0;
    // keptReference and keptExternal describe the first kept reference and feed the warning issued
    // at the end of pass 1.
    std::string keptReference;
    bool keptExternal = false;
    // The second pass.
    std::unique_ptr<TXmlTextStream> text;
    std::unique_ptr<TXmlStreamScanner> scanner;
    // index is the record the pass-2 scanner stands on, -1 before the first; parsed says whether
    // m_Fragment holds that record.
    int64_t index = -1;
    bool parsed = false;
    // Why the second pass cannot go on; HasNext then throws it.
    std::string fatal;
};

// ---- value lists ----

void TXmlReader::TValueList::Reset(size_t columns) {
    // Every value returns to the default view (null data, absent); scratch strings stay allocated
    // for reuse and are only marked unused.
    values.assign(columns, std::string_view());
    scratchUsed = 0;
}

std::string& TXmlReader::TValueList::NextScratch() {
    // A new string is added only when all are in use; scratchUsed is advanced by the caller, and
    // only if the value was written into this string.
    if (scratchUsed == scratch.size()) scratch.emplace_back();
    return scratch[scratchUsed];
}

// ---- construction ----

TXmlReader::TXmlReader() { m_HasColumnNames = true; }

TXmlReader::~TXmlReader() = default;

// ---- paths and columns ----

void TXmlReader::ResetPaths() {
    // Path ids are indices into m_Paths, so after the reset every stored id, m_RecordOnPrefix
    // included, is stale until set again.
    m_Paths.clear();
    m_PathByFolded.clear();
    m_Paths.push_back(TPath{});  // id 0: the empty prefix
    m_ColumnNames.clear();
    m_RecordOnCandidates.clear();
    m_CandidateSet.clear();
}

// Paths are interned case-insensitively, and the first spelling becomes the path's text: "A/b" and
// "a/B" get the same id.
int TXmlReader::PathOf(const std::string& text) {
    if (text.empty()) return 0;
    std::string folded = FoldName(text);
    auto found = m_PathByFolded.find(folded);
    if (found != m_PathByFolded.end()) return found->second;
    int id = static_cast<int>(m_Paths.size());
    m_Paths.push_back(TPath{text, -1, {}, {}, false, false});
    m_PathByFolded.emplace(std::move(folded), id);
    return id;
}

// Lookup by exact spelling: first a linear search of the first 16 children, then the hash map. A
// miss builds "prefix/name" and interns it, so other spellings of the same name end on the same
// id.
int TXmlReader::ChildPath(int parent, std::string_view name) {
    constexpr size_t kFirstChildren = 16;
    {
        TPath& path = m_Paths[static_cast<size_t>(parent)];
        for (const auto& [known, id] : path.firstChildren)
            if (known.size() == name.size() && std::memcmp(known.data(), name.data(), name.size()) == 0) return id;
        auto found = path.children.find(name);
        if (found != path.children.end()) return found->second;
    }
    const std::string& prefix = m_Paths[static_cast<size_t>(parent)].text;
    std::string text = prefix.empty() ? std::string(name) : prefix + "/" + std::string(name);
    int id = PathOf(text);
    // Fetched again because PathOf may push onto m_Paths and move its elements, which would leave
    // the earlier reference dangling.
    TPath& path = m_Paths[static_cast<size_t>(parent)];
    path.children.emplace(std::string(name), id);
    if (path.firstChildren.size() < kFirstChildren) path.firstChildren.emplace_back(std::string(name), id);
    return id;
}

// Adding is idempotent, and a column's index is its order of discovery; structural paths, the
// Record On containers, never become columns.
void TXmlReader::AddColumn(int path) {
    TPath& info = m_Paths[static_cast<size_t>(path)];
    if (info.column >= 0 || info.structural) return;
    info.column = static_cast<int>(m_ColumnNames.size());
    m_ColumnNames.push_back(info.text);
}

// Candidate Record On paths, kept once each after case folding, in the order they are found.
void TXmlReader::AddCandidate(int parent, std::string_view name) {
    const std::string& prefix = m_Paths[static_cast<size_t>(parent)].text;
    std::string text = prefix.empty() ? std::string(name) : prefix + "/" + std::string(name);
    if (m_CandidateSet.emplace(FoldName(text), true).second) m_RecordOnCandidates.push_back(std::move(text));
}

// ---- locating records ----

void TXmlReader::AcquireDocument() {
    // The document comes from the cache by file name; the holder keeps it alive for this reader.
    m_DocumentHolder = TXmlDocCache::GetShared(m_FileName);
    m_Document = m_DocumentHolder.get();
}

// Throws when the document has no root element.
TXmlNode TXmlReader::RootElement() {
    TXmlNode root = m_Document->Root();
    if (!root) throw EConvertError("File \"" + m_FileName + "\" maybe not a valid XML file.");
    return root;
}

// Returns false, leaving the tree walk to LocateDataItemContainer, when the document is already
// parsed, the DataItem has no "|" outside list mode, the record name is empty, the scanner finds
// no container or no records outside list mode. On success m_Lean is set and records are spans of
// the text.
bool TXmlReader::ScanRecords() {
    m_Lean = false;
    m_RecordSpans.reset();
    m_ScannedNames.clear();
    if (m_Document->IsParsed()) return false;
    std::vector<std::string> path;
    std::string recordName;
    std::vector<std::string> items;
    if (m_DataItem.find('|') != std::string::npos) {
        items = SplitAt(m_DataItem, '|');
        // In list mode every step after the root names a container, down to the one whose children
        // are listed; otherwise the last step names the record.
        size_t last = m_ListMode ? items.size() : items.size() - 1;
        for (size_t i = 1; i < last; ++i) path.push_back(BracketName(items[i]));
        if (!m_ListMode) {
            recordName = BracketName(items.back());
            if (recordName.empty()) return false;
        }
    } else if (!m_ListMode) {
        return false;  // the root is the only record: nothing to gain
    }
    // Opening again for the same records (checking the columns, then converting) needs no new scan.
    const std::string key = m_ListMode ? std::string() : m_DataItem;
    // Spans are cached on the document by DataItem, so opening again for the same records reuses
    // them; list mode always scans anew.
    m_RecordSpans = m_ListMode ? nullptr : m_Document->ScannedRecords(key);
    if (!m_RecordSpans) {
        TXmlRecordScanner scanner(std::move(path), recordName);
        if (!scanner.Scan(m_Document->Text()) || !scanner.ContainerFound()) return false;
        if (!m_ListMode && scanner.Records().empty()) return false;
        // Only a fresh scan sets the names, so ListChildElementNames relies on list mode never
        // taking cached spans.
        m_ScannedNames = scanner.RecordNames();
        m_RecordSpans = std::make_shared<const std::vector<TXmlSpan>>(scanner.TakeRecords());
        if (!m_ListMode) m_Document->KeepScannedRecords(key, m_RecordSpans);
    }
    LogDebug("XmlReader.LocateDataItemContainer: " + m_DataItem);
    if (!m_ListMode) {
        m_ValueNode = items.back();
        m_RecordName = recordName;
    }
    m_Lean = true;
    return true;
}

// Three sources: the pass-2 stream, a span parsed on each call in lean mode, or the node list or
// container of the parsed tree.
TXmlNode TXmlReader::RecordAt(int64_t index) {
    if (m_Stream) return StreamRecordAt(index);
    if (m_Lean) {
        const TXmlSpan& span = (*m_RecordSpans)[static_cast<size_t>(index)];
        return m_Document->ParseElement(span.begin, span.end, m_Fragment);
    }
    // Without a record name the container is the one record, whatever the index.
    return m_RecordName.empty() ? m_Container : m_RecordNodes[static_cast<size_t>(index)];
}

// The first DataItem step names the root and is skipped; each later step takes the first child
// element of that name. An error counts the root as step 1, so in "<r>|<a>|<rec>" a missing "a" is
// step 2.
void TXmlReader::LocateDataItemContainer() {
    LogDebug("XmlReader.LocateDataItemContainer: " + m_DataItem);
    m_Container = m_Document->Root();
    m_RecordName.clear();
    m_RecordNodes.clear();
    if (m_DataItem.empty()) {
        m_ValueNode = "<>";
    } else if (m_DataItem.find('|') != std::string::npos) {
        std::vector<std::string> items = SplitAt(m_DataItem, '|');
        size_t last = m_ListMode ? items.size() : items.size() - 1;
        for (size_t i = 1; i < last; ++i) {
            const std::string name = BracketName(items[i]);
            const TXmlNode found = m_Container.FindFirstChildElement(name);
            if (!found) {
                const std::string message = "DataItem \"" + m_DataItem + "\": step " + std::to_string(i + 1) +
                                            " finds no element \"" + name + "\"; " + HoldsText(m_Container) + ".";
                LogDebug("XmlReader.LocateDataItemContainer: " + message);
                throw EConvertError(message);
            }
            m_Container = found;
        }
        if (!m_ListMode) {
            m_ValueNode = items.back();
            m_RecordName = BracketName(items.back());
        }
    } else {
        m_ValueNode = m_DataItem;
    }
    // Records are the container's child elements of the record name; none found means no rows.
    // An empty record name (a DataItem without "|", or ending in it) makes the container the
    // only record.
    if (!m_ListMode && !m_RecordName.empty()) m_RecordNodes = m_Container.FindChildElements(m_RecordName);
}

// With no records, a container that has child elements points to a wrong record name and fails the
// opening, but only a warning when probing. An empty container gives a warning and no rows.
void TXmlReader::CheckRecordsFound() {
    if (m_RecordCount > 0) return;
    const std::string holds = HoldsText(m_Container);
    // FirstChildElement tells the two cases apart: some child elements, but none with the record
    // name, versus none at all.
    if (m_Container.FirstChildElement()) {
        // A misspelt record name, or a file of another structure.
        const std::string message =
            "DataItem \"" + m_DataItem + "\": no record element \"" + m_RecordName + "\"; " + holds + ".";
        LogDebug("XmlReader.LocateDataItemContainer: " + message);
        if (!m_Probing) throw EConvertError(message);
        return;
    }
    Warn("File \"" + m_FileName + "\": no records: " + holds + ".");
}

// Dots separate the steps only when there is no "/": "a.b" gives {"a", "b"}, while "a/b.c" gives
// {"a", "b.c"}.
std::vector<std::string> TXmlReader::SplitRecordOn(std::string_view recordOn) {
    if (recordOn.find('/') == std::string_view::npos && recordOn.find('.') != std::string_view::npos)
        return SplitAt(recordOn, '.');
    return SplitAt(recordOn, '/');
}

// All steps but the last follow the first match; the last step collects every child of that name.
// RecordOn "items/item" gives the item children of the record's first items element.
void TXmlReader::LocateRecordOnContainer(TXmlNode record, std::vector<TXmlNode>& nodes) {
    nodes.clear();
    if (m_RecordOn.empty() || !record) return;
    TXmlNode current = record;
    for (size_t i = 0; i + 1 < m_RecordOnNames.size(); ++i) {
        current = current.FindFirstChildElement(m_RecordOnNames[i]);
        if (!current) return;  // the record has no Record On node: one row of its own values
    }
    nodes = current.FindChildElements(m_RecordOnNames.back());
}

// Walks every step, the last included, to name the first one that finds nothing; if all are found,
// the record's own children are listed.
std::string TXmlReader::RecordOnMissText(TXmlNode record) const {
    std::string text = "RecordOn \"" + m_RecordOn + "\" finds no element in any record; in the first record, ";
    TXmlNode current = record;
    for (size_t i = 0; i < m_RecordOnNames.size(); ++i) {
        const TXmlNode found = current.FindFirstChildElement(m_RecordOnNames[i]);
        if (!found)
            return text + "step " + std::to_string(i + 1) + " finds no element \"" + m_RecordOnNames[i] + "\"; " +
                   HoldsText(current) + ".";
        current = found;
    }
    return text + HoldsText(record) + ".";
}

// ---- group starts ----

void TXmlReader::GroupStarts(const std::vector<std::string_view>& names, int parent, std::vector<size_t>& starts) {
    // How many children bear each name (without regard to case), counted once for all.
    std::unordered_map<int, size_t> counts;
    // ChildPath also interns each name's path; since ids are case-insensitive, "A" and "a" count
    // together.
    std::vector<int> ids(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        ids[i] = ChildPath(parent, names[i]);
        ++counts[ids[i]];
    }
    starts.clear();
    size_t i = 0;
    // Jumps by the count of each name, as if same-named children were contiguous: names a, a, b,
    // b, b count a 2 and b 3 and give starts 0 and 2.
    while (i + 1 < names.size()) {
        starts.push_back(i);
        i += counts[ids[i]];
    }
}

// ---- column discovery ----

void TXmlReader::FetchColumnNames(int prefix, TXmlNode node, int depth) {
    // A child without child elements becomes a column; one with them is descended into while depth
    // stays above 1. Attributes are keyed under prefix, so an attribute of a nested element
    // becomes "element/attribute".
    pugi::xml_node element = node.PugiNode();
    bool isElement = node.IsElement();
    // Text and other non-element nodes have no children or attributes to look at.
    size_t c = isElement ? CountChildElements(element, kGroupThreshold) : 0;
    bool hasAttributes = isElement && element.first_attribute();
    // Only a leaf element (no child elements and no attributes) becomes a column under its own
    // name, at prefix/name.
    if (c == 0 && !hasAttributes) AddColumn(ChildPath(prefix, node.Name()));
    if (isElement)
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) AddColumn(ChildPath(prefix, a.name()));
    if (c == 0) return;
    // Many children: when the first two share a name they suggest a Record On path, and only the
    // first child of each group is looked at.
    if (c >= kGroupThreshold) {
        std::vector<TXmlNode> children = node.ChildElements();
        if (std::string_view(children[0].Name()) == children[1].Name()) AddCandidate(prefix, children[0].Name());
        std::vector<size_t> starts;
        GroupStarts(NamesOf(children), prefix, starts);
        for (size_t index : starts) {
            pugi::xml_node child = children[index].PugiNode();
            int path = ChildPath(prefix, child.name());
            if (!HasChildElement(child))
                AddColumn(path);
            else if (depth > 1)
                FetchColumnNames(path, TXmlNode(child), depth - 1);
        }
        return;
    }
    // First and last child with the same name suggest that this element holds repeated records.
    pugi::xml_node first = FirstElement(element);
    std::string_view lastName = LastElement(element).name();
    if (c > 1 && lastName == first.name()) AddCandidate(prefix, lastName);
    // The empty prefix marks the record element itself, as opposed to a nested element reached by
    // recursion.
    bool atRecordLevel = m_Paths[static_cast<size_t>(prefix)].text.empty();
    // At record level, children a, b, item, item, item are visited as a, b and the first item,
    // then the loop stops; the name match is case-sensitive.
    for (pugi::xml_node child = first; child; child = NextElement(child)) {
        int path = ChildPath(prefix, child.name());
        if (!HasChildElement(child))
            AddColumn(path);
        else if (depth > 1)
            FetchColumnNames(path, TXmlNode(child), depth - 1);
        // At the record level the scan ends with the first child named like the last child.
        if (atRecordLevel && lastName == child.name()) break;
    }
}

// ---- values ----

void TXmlReader::SetValue(int path, TXmlNode node, TValueList& target) {
    // Paths without a column are skipped, so values only land in columns found during discovery.
    int column = m_Paths[static_cast<size_t>(path)].column;
    if (column < 0) return;
    std::string& scratch = target.NextScratch();
    // Value may write the text into the scratch string or return a view into the node; scratchUsed
    // moves only when the view lies in the scratch, so the next value does not overwrite it.
    std::string_view value = node.Value(scratch);
    if (!scratch.empty() && value.data() >= scratch.data() && value.data() <= scratch.data() + scratch.size())
        ++target.scratchUsed;
    // A node that is there but has no text gets kPresentEmpty, so FieldIsAbsent still sees it as
    // present.
    target.values[static_cast<size_t>(column)] = value.data() ? value : kPresentEmpty;
}

// Warns once per path; m_RecordIndex is 0-based, so the first record is reported as "Record 1".
void TXmlReader::NoteLateName(int path, bool attribute) {
    TPath& info = m_Paths[static_cast<size_t>(path)];
    // Record On containers are pre-marked noted by PrepareRecordOn, so they never warn.
    if (info.noted) return;
    info.noted = true;
    Warn("Record " + std::to_string(m_RecordIndex + 1) + " of \"" + m_FileName + "\" holds the " +
         (attribute ? "attribute" : "element") + " \"" + info.text + "\", which is not a column (the columns come from the first " +
         std::to_string(kDiscoveryRecords) + " records): its values are not imported.");
}

void TXmlReader::SetChildValue(int path, TXmlNode child, TValueList& target) {
    if (m_Paths[static_cast<size_t>(path)].column < 0)
        NoteLateName(path, false);
    else
        SetValue(path, child, target);
}

// Mirrors the traversal of FetchColumnNames, so every discovered path is reached again; a change
// to either walk must be made to both, or columns would stay empty.
void TXmlReader::FetchDataList(int prefix, TXmlNode node, int depth, TValueList& target) {
    pugi::xml_node element = node.PugiNode();
    bool isElement = node.IsElement();
    size_t c = isElement ? CountChildElements(element, kGroupThreshold) : 0;
    if (c == 0) SetValue(ChildPath(prefix, node.Name()), node, target);
    if (isElement)
        for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
            const int path = ChildPath(prefix, a.name());
            const int column = m_Paths[static_cast<size_t>(path)].column;
            // An attribute value is stored as a view straight into the parsed node, with no
            // scratch string.
            if (column >= 0)
                target.values[static_cast<size_t>(column)] = std::string_view(a.value());
            else
                NoteLateName(path, true);
        }
    if (c == 0) return;
    if (c >= kGroupThreshold) {
        std::vector<TXmlNode> children = node.ChildElements();
        std::vector<size_t> starts;
        GroupStarts(NamesOf(children), prefix, starts);
        for (size_t index : starts) {
            pugi::xml_node child = children[index].PugiNode();
            int path = ChildPath(prefix, child.name());
            if (!HasChildElement(child))
                SetChildValue(path, TXmlNode(child), target);
            else if (depth > 1)
                FetchDataList(path, TXmlNode(child), depth - 1, target);
        }
        return;
    }
    pugi::xml_node first = FirstElement(element);
    std::string_view lastName = LastElement(element).name();
    // The same stop at the first child named like the last one as in discovery.
    bool atRecordLevel = m_Paths[static_cast<size_t>(prefix)].text.empty();
    for (pugi::xml_node child = first; child; child = NextElement(child)) {
        int path = ChildPath(prefix, child.name());
        if (!HasChildElement(child))
            SetChildValue(path, TXmlNode(child), target);
        else if (depth > 1)
            FetchDataList(path, TXmlNode(child), depth - 1, target);
        if (atRecordLevel && lastName == child.name()) break;
    }
}

// Resetting drops the previous record's views, which may point into a fragment that is about to be
// replaced.
void TXmlReader::FetchTopLevel(int prefix, TXmlNode node, int depth, TValueList& target) {
    target.Reset(m_ColumnNames.size());
    FetchDataList(prefix, node, depth, target);
}

// ---- opening ----

void TXmlReader::PrepareRecordOn() {
    // Every step but the last is marked structural and noted, so "a/b/c" keeps a and a/b from
    // becoming columns or raising warnings.
    m_RecordOnNames = m_RecordOn.empty() ? std::vector<std::string>() : SplitRecordOn(m_RecordOn);
    std::string container;
    for (size_t i = 0; i + 1 < m_RecordOnNames.size(); ++i) {
        container += (i > 0 ? "/" : "") + m_RecordOnNames[i];
        TPath& info = m_Paths[static_cast<size_t>(PathOf(container))];
        info.structural = true;
        info.noted = true;
    }
    // The empty candidate is added after ResetPaths cleared the candidates, so it comes first.
    m_CandidateSet.emplace(std::string(), true);
    m_RecordOnCandidates.emplace_back();
}

// Open must precede any reading; it clears all state of an earlier opening, sends streamed files
// to OpenStream, and ends with row 1 loaded, so a broken first record fails the opening.
void TXmlReader::Open() {
    // An empty file name is refused before anything is read.
    if (m_FileName.empty()) throw EConvertError("Can not find file: ");
    m_CurrentRow = 0;
    m_PastEnd = true;
    m_TotalRowCount = 0;
    m_RecordOnCandidates.clear();
    m_ChildElementNames.clear();
    m_ListMode = false;
    m_Lean = false;
    m_RecordError.clear();
    m_RecordNodes.clear();
    m_RecordSpans.reset();
    m_RecordOnNodes.clear();
    m_RecordFirstRow.clear();
    ResetPaths();
    m_RecordValues.Reset(0);
    m_RecordOnValues.Reset(0);
    m_StreamState.reset();
    // StreamsFile decides from settings and file size; the cached document is released for a
    // streamed reading.
    m_Stream = StreamsFile(m_FileName);
    if (m_Stream) {
        m_DocumentHolder.reset();
        m_Document = nullptr;
        OpenStream();
        return;
    }

    // The file's log entry comes once its bytes are loaded, which counts its lines on the way.
    try {
        // If loading fails, the log entry is still attempted, and any error it raises is swallowed
        // so the load's error is the one rethrown.
        AcquireDocument();
    } catch (...) {
        try {
            LogFileInfo();
        } catch (...) {
            // The load's own error is the one to report.
        }
        throw;
    }
    LogFileInfo();
    // Warnings about the document's entities come from the cache and are passed on each time the
    // file is opened.
    if (!m_Document->EntityWarning().empty()) Warn(m_Document->EntityWarning());
    // Lean scanning is tried first; the tree walk is the fallback, after RootElement has checked
    // that there is a root.
    if (!ScanRecords()) {
        RootElement();
        LocateDataItemContainer();
    }
    // Lean mode counts spans; the tree walk counts record nodes, or 1 when the container is the
    // only record.
    if (m_Lean)
        m_RecordCount = static_cast<int64_t>(m_RecordSpans->size());
    else
        m_RecordCount = m_RecordName.empty() ? 1 : static_cast<int64_t>(m_RecordNodes.size());
    PrepareRecordOn();
    CheckRecordsFound();
    // m_PastEnd stays true from the reset above, so HasNext reports no rows.
    if (m_RecordCount == 0) return;  // no rows: HasNext is false

    // Column discovery over the first records, then over the Record On nodes of the first record
    // that has any.
    int64_t discovered = std::min<int64_t>(m_RecordCount, kDiscoveryRecords);
    // Discovery over the first min(count, 10) records; in lean mode each RecordAt parses its span
    // again.
    for (int64_t i = 0; i < discovered; ++i) FetchColumnNames(0, RecordAt(i), m_Sublevel);
    if (!m_RecordOn.empty()) {
        m_RecordOnPrefix = PathOf(m_RecordOn);
        // CountRows also fills m_RecordFirstRow; -1 means no record has a Record On node, which
        // fails the opening.
        const int64_t withNodes = CountRows();
        if (withNodes < 0) {
            const std::string message = RecordOnMissText(RecordAt(0));
            LogDebug("XmlReader.LocateRecordOnContainer: " + message);
            throw EConvertError(message);
        }
        // Record On columns come from the first 10 nodes of the first record that has any.
        LocateRecordOnContainer(RecordAt(withNodes), m_RecordOnNodes);
        size_t count = std::min<size_t>(m_RecordOnNodes.size(), kDiscoveryRecords);
        for (size_t i = 0; i < count; ++i) FetchColumnNames(m_RecordOnPrefix, m_RecordOnNodes[i], m_Sublevel);
    } else {
        // Without Record On this only sets the total to the record count.
        CountRows();
    }

    // Row 1.
    LoadRecord(0);
    // A first record that does not parse fails the opening instead of its row.
    if (!m_RecordError.empty()) throw EConvertError(m_RecordError);
    m_CurrentRow = 1;
    m_PastEnd = false;
}

// Records with 2, 0 and 3 Record On nodes get first rows 1, 3 and 4, a total of 6 rows, and 0 as
// the first record with nodes.
int64_t TXmlReader::CountRows() {
    if (m_RecordOn.empty()) {
        m_TotalRowCount = m_RecordCount;
        return -1;
    }
    // Every Record On node of every record is one row; a record without any gives one row.
    m_RecordFirstRow.resize(static_cast<size_t>(m_RecordCount));
    // nodes is reused for every record.
    std::vector<TXmlNode> nodes;
    int64_t total = 0;
    int64_t firstWithNodes = -1;
    for (int64_t i = 0; i < m_RecordCount; ++i) {
        m_RecordFirstRow[static_cast<size_t>(i)] = total + 1;
        size_t count = 0;
        try {
            LocateRecordOnContainer(RecordAt(i), nodes);
            count = nodes.size();
        } catch (const EOstrellaError&) {
            // The exception is swallowed so the count goes on; LoadRecord meets the same failure
            // again when the row is reached.
            count = 0;  // a record that does not parse: reported as a read error when its row is reached
        }
        if (count > 0 && firstWithNodes < 0) firstWithNodes = i;
        // A record without nodes still gives one row of its own values.
        total += static_cast<int64_t>(std::max<size_t>(count, 1));
    }
    m_TotalRowCount = total;
    return firstWithNodes;
}

void TXmlReader::Close() {
    // A streamed source gives back its file and window; the cached document stays.
    if (m_Stream) {
        // Dropping the state closes the pass-2 stream; an in-memory reading keeps its document and
        // values until the next Open.
        m_StreamState.reset();
        m_RecordValues.Reset(0);
        m_RecordOnValues.Reset(0);
        m_PastEnd = true;
    }
}

// ---- iteration ----

void TXmlReader::LoadRecord(int64_t index) {
    // The index and error of the previous record are replaced before parsing, so FieldValue never
    // shows an older record's error.
    m_RecordIndex = index;
    m_RecordOnIndex = 0;
    m_RecordError.clear();
    // The values of the previous record may point into the record parsed last: drop them first.
    m_RecordValues.Reset(m_ColumnNames.size());
    // Both lists are reset before RecordAt, because a new parse may invalidate the text their
    // views point into.
    m_RecordOnValues.Reset(m_ColumnNames.size());
    m_RecordOnNodes.clear();
    try {
        m_CurrentRecord = RecordAt(index);
    } catch (const EOstrellaError& e) {
        // In a streamed reading only ERecordParseError belongs to one row; any other error records
        // fatal, so HasNext throws it from then on.
        if (m_Stream && dynamic_cast<const ERecordParseError*>(&e) == nullptr) {
            // The text cannot be read on (it changed, or its stream broke): nothing more is read.
            if (m_StreamState) m_StreamState->fatal = e.what();
            m_PastEnd = true;
            throw;
        }
        // Only in scan mode: this record is not well-formed. Its row fails when read; the reader
        // goes on with the next record.
        m_CurrentRecord = TXmlNode();
        m_RecordError = e.what();
        return;
    }
    // Record-level values are filled first; Record On values of the current node overlay them in
    // FieldValue.
    FetchTopLevel(0, m_CurrentRecord, m_Sublevel, m_RecordValues);
    if (m_RecordOn.empty()) return;
    LocateRecordOnContainer(m_CurrentRecord, m_RecordOnNodes);
    if (!m_RecordOnNodes.empty()) LoadRecordOnNode(0);
}

// Only the Record On list is refilled; the record's own values stay for the rows of all its nodes.
void TXmlReader::LoadRecordOnNode(size_t node) {
    m_RecordOnIndex = node;
    FetchTopLevel(m_RecordOnPrefix, m_RecordOnNodes[node], m_Sublevel, m_RecordOnValues);
}

// A streamed reading that broke throws here rather than quietly ending.
bool TXmlReader::HasNext() const {
    if (m_StreamState && !m_StreamState->fatal.empty()) throw EConvertError(m_StreamState->fatal);
    return !m_PastEnd;
}

// Record On nodes of the current record come first; then the next record, whose first node
// LoadRecord loads itself.
void TXmlReader::Next() {
    if (m_PastEnd) return;
    ++m_CurrentRow;
    if (!m_RecordOn.empty() && m_RecordOnIndex + 1 < m_RecordOnNodes.size()) {
        LoadRecordOnNode(m_RecordOnIndex + 1);
        return;
    }
    // Past the last record the value lists are emptied, so no view into the last record is left.
    if (m_RecordIndex + 1 >= m_RecordCount) {
        m_PastEnd = true;
        m_RecordValues.Reset(m_ColumnNames.size());
        m_RecordOnValues.Reset(m_ColumnNames.size());
        return;
    }
    LoadRecord(m_RecordIndex + 1);
}

void TXmlReader::GotoIndex(int64_t rowNo) {
    // With no rows there is nowhere to go, and the reader stays where it is.
    if (m_TotalRowCount == 0) return;
    // Row numbers are 1-based; anything below 1 goes to the first row.
    if (rowNo < 1) rowNo = 1;
    // Beyond the last row the reader is past the end, at row total + 1, with empty values.
    if (rowNo > m_TotalRowCount) {
        m_PastEnd = true;
        m_CurrentRow = m_TotalRowCount + 1;
        m_RecordValues.Reset(m_ColumnNames.size());
        m_RecordOnValues.Reset(m_ColumnNames.size());
        return;
    }
    if (m_Stream) {
        // Forward from where the second pass stands, or again from the start.
        if (m_PastEnd || rowNo < m_CurrentRow) {
            // Going backwards restarts at row 1, because the pass-2 stream only moves forward;
            // StreamRecordAt then rescans from the start.
            m_PastEnd = false;
            m_CurrentRow = 1;
            LoadRecord(0);
        }
        while (m_CurrentRow < rowNo && !m_PastEnd) Next();
        return;
    }
    // In memory any row can be reached directly, through the record index or m_RecordFirstRow.
    m_PastEnd = false;
    m_CurrentRow = rowNo;
    if (m_RecordOn.empty()) {
        LoadRecord(rowNo - 1);
        return;
    }
    // With first rows 1, 3 and 4, row 5 gives the position past 4, so record 2, whose row 4 is its
    // node 0.
    auto it = std::upper_bound(m_RecordFirstRow.begin(), m_RecordFirstRow.end(), rowNo);
    int64_t record = static_cast<int64_t>(it - m_RecordFirstRow.begin()) - 1;
    LoadRecord(record);
    size_t node = static_cast<size_t>(rowNo - m_RecordFirstRow[static_cast<size_t>(record)]);
    // Node 0 is already loaded by LoadRecord; a record without nodes has only node 0.
    if (node > 0 && node < m_RecordOnNodes.size()) LoadRecordOnNode(node);
}

// Throws for an ordinal outside the columns, and for a row whose record did not parse.
std::string_view TXmlReader::FieldValue(int ordinal) {
    if (ordinal < 0 || static_cast<size_t>(ordinal) >= m_ColumnNames.size())
        throw EOstrellaError("List index out of bounds (" + std::to_string(ordinal) + ")");
    if (!m_RecordError.empty()) throw EConvertError(m_RecordError);
    size_t i = static_cast<size_t>(ordinal);
    // A Record On value wins only when non-empty; an empty one, even if present, falls back to the
    // record's value.
    if (!m_RecordOn.empty() && i < m_RecordOnValues.values.size() && !m_RecordOnValues.values[i].empty())
        return m_RecordOnValues.values[i];
    return i < m_RecordValues.values.size() ? m_RecordValues.values[i] : std::string_view();
}

bool TXmlReader::FieldIsAbsent(int ordinal) {
    // Rows with a read error count as present; an ordinal beyond the lists counts as absent
    // without throwing.
    if (ordinal < 0 || !m_RecordError.empty()) return false;
    const size_t i = static_cast<size_t>(ordinal);
    const auto present = [i](const TValueList& list) { return i < list.values.size() && list.values[i].data(); };
    // Absent only when neither list holds a non-null view, so a present but empty value is not
    // absent.
    return !present(m_RecordValues) && !(!m_RecordOn.empty() && present(m_RecordOnValues));
}

// ---- tree support ----

bool TXmlReader::ProbeDataItem(std::string_view path) {
    // With m_Probing set, a wrong record name gives no rows instead of an error; the flag is
    // cleared on both paths.
    m_DataItem = path;
    m_Probing = true;
    try {
        Open();
    } catch (...) {
        m_Probing = false;
        throw;
    }
    m_Probing = false;
    // The column count is read before Close, which may reset the values of a streamed reading.
    size_t count = m_ColumnNames.size();
    Close();
    return count > 0;
}

// Collects the distinct names of the container's child elements for a tree of the file; all paths
// interned on the way are dropped at the end.
void TXmlReader::ListChildElementNames() {
    m_ListMode = true;
    std::vector<std::string> streamed;
    // A head-only listing, or a file that would be streamed, lists through the stream scanner and
    // releases the cached document.
    if (m_ListHeadOnly || StreamsFile(m_FileName)) {
        m_DocumentHolder.reset();
        m_Document = nullptr;
        ListStreamChildNames(streamed);
    } else {
        AcquireDocument();
    }
    ResetPaths();
    std::vector<std::string_view> names;
    std::vector<TXmlNode> children;
    // names holds views into streamed, m_ScannedNames or the nodes' names, so those are cleared
    // only after m_ChildElementNames has copied them.
    if (!streamed.empty() || m_Document == nullptr) {
        names.assign(streamed.begin(), streamed.end());
    } else if (ScanRecords()) {
        names = m_ScannedNames;
    } else {
        RootElement();
        LocateDataItemContainer();
        if (m_Container.IsElement()) children = m_Container.ChildElements();
        names = NamesOf(children);
    }
    // The lean state of the scan is dropped so that a later Open starts from scratch.
    m_Lean = false;
    m_RecordSpans.reset();
    m_ChildElementNames.clear();
    // Many names: the first of each group; otherwise distinct names, case-insensitively, up to the
    // first one spelt like the last name.
    if (names.size() >= kGroupThreshold) {
        std::vector<size_t> starts;
        GroupStarts(names, 0, starts);
        for (size_t index : starts) m_ChildElementNames.emplace_back(names[index]);
    } else if (!names.empty()) {
        std::string_view lastName = names.back();
        std::unordered_map<std::string, bool> seen;
        for (std::string_view name : names) {
            if (seen.emplace(FoldName(name), true).second) m_ChildElementNames.emplace_back(name);
            if (lastName == name) break;
        }
    }
    m_ScannedNames.clear();
    // Clears the paths GroupStarts interned, so the listing leaves no columns behind.
    ResetPaths();
}

// Skips an XML declaration, comments and a DOCTYPE, then takes the text after the next "<" up to
// ">" or a space. "<?xml version='1.0'?><!-- c --><root a='1'>" gives "root".
std::string TXmlReader::RootNameOfHead(std::string_view head) {
    std::string_view text = TrimLow(head);
    auto after = [](std::string_view t, std::string_view marker) {
        size_t pos = t.find(marker);
        return pos == std::string_view::npos ? std::string_view() : TrimLow(t.substr(pos + marker.size()));
    };
    // Any run of leading comments is removed, each remainder trimmed again.
    auto dropComments = [&after](std::string_view t) {
        while (t.substr(0, 4) == "<!--") t = after(t, "-->");
        return t;
    };
    if (text.substr(0, 5) == "<?xml") text = after(text, "?>");
    text = dropComments(text);
    if (text.substr(0, 9) == "<!DOCTYPE") {
        size_t gt = text.find('>');
        std::string_view before = text.substr(0, gt);
        // When "[" comes before the first ">", the internal subset may hold ">", so the search
        // jumps past the first "]" before looking for the DOCTYPE's end.
        if (before.find('[') != std::string_view::npos) text = text.substr(std::min(text.size(), text.find(']') == std::string_view::npos ? text.size() : text.find(']') + 1));
        text = after(text, ">");
    }
    text = dropComments(text);
    size_t lt = text.find('<');
    if (lt == std::string_view::npos) return {};
    text = text.substr(lt + 1);
    // The name ends at the first ">" or space, whichever comes first; with neither, the whole rest
    // is taken.
    size_t end = std::min(text.find('>'), text.find(' '));
    return std::string(end == std::string_view::npos ? text : text.substr(0, end));
}

void TXmlReader::ReadRootName() {
    m_RootName.clear();
    // The first 100 lines: read a generous head, decode it, keep 100 lines.
    std::string bytes(1 << 16, '\0');
    // At most 64 KiB is read, through TXmlByteSource for a packed file or directly otherwise; a
    // short file simply gives fewer bytes.
    if (TXmlByteSource::IsPacked(m_FileName)) {
        TXmlByteSource source(m_FileName, nullptr, false);
        size_t got = 0;
        while (got < bytes.size()) {
            const size_t n = source.Read(bytes.data() + got, bytes.size() - got);
            if (n == 0) break;
            got += n;
        }
        bytes.resize(got);
    } else {
        std::ifstream in(m_FileName, std::ios::binary);
        if (!in) throw EConvertError("Can not find file: " + m_FileName);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<size_t>(in.gcount()));
    }
    std::string text;
    try {
        // A head that cannot be decoded gives empty text and so an empty root name, not an error.
        text = DecodeXmlHead(bytes);
    } catch (const EOstrellaError&) {
        text.clear();
    }
    size_t pos = 0;
    // pos ends just past the 100th newline, or at npos when there are fewer lines, in which case
    // nothing is cut.
    for (int line = 0; line < kHeadLines && pos != std::string::npos; ++line) {
        pos = text.find('\n', pos);
        if (pos != std::string::npos) ++pos;
    }
    if (pos != std::string::npos) text.resize(pos);
    m_RootName = RootNameOfHead(text);
}

// ---- streaming ----


namespace {

// Listing child names reads at most 64 MiB of the file.
constexpr uint64_t kListScanBytes = uint64_t{64} << 20;

// Whether a text holds an entity reference other than a character reference or one of the five
// predefined entities: only then can the entity pass change it or keep a reference as text.
bool HasOtherReference(std::string_view text) {
    // A cheap filter with false positives: "&nbsp;" and a lone "& " both count, while "&#",
    // "&amp;" and the other predefined entities do not.
    for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
        // At most five characters after "&" are needed to recognise "quot;" or "apos;".
        const std::string_view rest = text.substr(at + 1, 5);
        if (rest.substr(0, 1) == "#" || rest.substr(0, 3) == "lt;" || rest.substr(0, 3) == "gt;" || rest.substr(0, 4) == "amp;" ||
            rest.substr(0, 5) == "apos;" || rest.substr(0, 5) == "quot;")
            continue;
        return true;
    }
    return false;
}

// The setting is in MiB, with 256 MiB when it is unset or not positive; the result is in bytes.
size_t MaxRecordBytes() {
    const int64_t mb = AppSettings().XmlMaxRecordMB > 0 ? AppSettings().XmlMaxRecordMB : 256;
    return static_cast<size_t>(mb) << 20;
}

}  // namespace

bool TXmlReader::StreamsFile(const std::string& path) {
    if (path.empty()) return false;
    // A setting of 0 streams every file; a positive one streams files above that many MiB; a
    // negative one streams only packed files.
    const int64_t above = AppSettings().XmlStreamAboveMB;
    if (above == 0) return true;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // A file whose size cannot be read is not streamed; the in-memory reading then reports the
    // problem.
    if (ec) return false;
    if (above > 0 && size > (static_cast<uintmax_t>(above) << 20)) return true;
    return TXmlByteSource::IsPacked(path);
}

void TXmlReader::OpenFirst(int64_t rowLimit) {
    // m_HeadRows lets OpenStream stop pass 1 early; it is reset whether the opening succeeds or
    // throws.
    m_HeadRows = rowLimit > 0 ? rowLimit : -1;
    try {
        Open();
    } catch (...) {
        m_HeadRows = -1;
        throw;
    }
    m_HeadRows = -1;
}

// Derives the same container path, record name and value node that LocateDataItemContainer does,
// for the stream scanner. An empty DataItem or record name means the container is the one record;
// list mode takes every step after the root as the path.
void TXmlReader::StreamShape(std::vector<std::string>& path, std::string& recordName, int& mode, bool listMode) {
    path.clear();
    recordName.clear();
    if (listMode) {
        if (m_DataItem.find('|') != std::string::npos) {
            const std::vector<std::string> items = SplitAt(m_DataItem, '|');
            for (size_t i = 1; i < items.size(); ++i) path.push_back(BracketName(items[i]));
        }
        mode = static_cast<int>(TXmlStreamScanner::TMode::List);
        return;
    }
    if (m_DataItem.empty()) {
        m_ValueNode = "<>";
        mode = static_cast<int>(TXmlStreamScanner::TMode::Container);
    } else if (m_DataItem.find('|') != std::string::npos) {
        const std::vector<std::string> items = SplitAt(m_DataItem, '|');
        for (size_t i = 1; i + 1 < items.size(); ++i) path.push_back(BracketName(items[i]));
        m_ValueNode = items.back();
        recordName = BracketName(items.back());
        mode = static_cast<int>(recordName.empty() ? TXmlStreamScanner::TMode::Container : TXmlStreamScanner::TMode::Children);
    } else {
        m_ValueNode = m_DataItem;
        mode = static_cast<int>(TXmlStreamScanner::TMode::Container);
    }
    m_RecordName = recordName;
}

TXmlNode TXmlReader::ParseStreamRecord(TXmlTextStream& text, uint64_t begin, uint64_t end, TXmlFragment& into, bool counting) {
    TStreamState& state = *m_StreamState;
    std::string_view record(text.At(begin), static_cast<size_t>(end - begin));
    // The entity pass runs only when the record may hold another reference and either the kept
    // references are being counted or the prolog declares entities; otherwise the record is parsed
    // as it stands.
    if ((counting || !state.prolog.empty()) && HasOtherReference(record)) {
        TEntityPass pass;
        if (state.prolog.empty()) {
            pass = ExpandInternalEntities(record, m_FileName);
        } else {
            // The prolog is prepended so the record's references see the declarations; the
            // expanded text then loses the prolog's bytes again.
            pass = ExpandInternalEntities(state.prolog + std::string(record), m_FileName);
            if (pass.changed) pass.text.erase(0, state.prolog.size());
        }
        // Kept references are counted only in pass 1; pass 2 passes counting false, so no
        // reference is counted twice.
        if (counting && pass.keptCount > 0) {
            if (state.keptCount == 0) {
                state.keptReference = pass.keptReference;
                state.keptExternal = pass.keptExternal;
            }
            state.keptCount += pass.keptCount;
        }
        if (pass.changed) {
            state.expanded = std::move(pass.text);
            record = state.expanded;
        }
    }
    std::string description;
    size_t offset = 0;
    // The node is parsed into the fragment the caller gives: a local fragment in pass 1,
    // m_Fragment in pass 2.
    const TXmlNode node = into.Load(record, description, offset);
    if (!node) {
        // The error offset inside the record, clamped to its length, is turned into a line and
        // column of the whole file.
        const auto [line, column] = text.LineColumn(begin + std::min<uint64_t>(offset, end - begin));
        throw ERecordParseError("File \"" + m_FileName + "\" is not well-formed XML: " + description + " at line " +
                                std::to_string(line) + ", column " + std::to_string(column) + ".");
    }
    return node;
}

// Pass 1 reads the whole text, or only its head for OpenFirst; pass 2 starts again from the
// beginning and reads forward as rows are asked for. The two passes must see the same bytes.
void TXmlReader::OpenStream() {
    m_StreamState = std::make_unique<TStreamState>();
    TStreamState& state = *m_StreamState;
    int mode = 0;
    StreamShape(state.path, state.recordName, mode, false);
    state.mode = static_cast<TXmlStreamScanner::TMode>(mode);
    // Both passes refuse records larger than this.
    state.maxRecord = MaxRecordBytes();
    LogDebug("XmlReader.LocateDataItemContainer: " + m_DataItem);

    // Set up as the in-memory reading does before its column discovery.
    PrepareRecordOn();
    // Set before the scan because Record On column discovery runs during pass 1.
    if (!m_RecordOn.empty()) m_RecordOnPrefix = PathOf(m_RecordOn);

    // Pass 1: the whole text (or its head) is checked; rows counted; columns found.
    int64_t records = 0;
    // rows counts Record On rows as the records go by, as CountRows does in memory.
    int64_t rows = 0;
    int64_t firstWithNodes = -1;
    std::string firstRecord;      // with Record On: the first record's text, for the message when none has nodes
    std::string withNodesRecord;  // and the first record that has nodes, for the Record On columns
    bool recordOnColumnsDone = false;
    // m_HeadRows is positive only during OpenFirst.
    const bool head = m_HeadRows > 0;
    std::unique_ptr<TXmlTextStream> text;
    std::unique_ptr<TXmlStreamScanner> scanner;
    TXmlFragment fragment;
    std::vector<TXmlNode> nodes;
    std::error_code sizeError;
    // The file size is taken only for progress reports.
    const auto total = static_cast<int64_t>(m_PassWatch ? std::filesystem::file_size(m_FileName, sizeError) : 0);
    // Runs once, on the saved text of the first record with Record On nodes, after the 10th record
    // or at the end. Record-level columns of those 10 records therefore come first, and the saved
    // text is released afterwards.
    auto recordOnColumns = [&]() {
        if (recordOnColumnsDone || withNodesRecord.empty()) return;
        std::string description;
        size_t offset = 0;
        const TXmlNode node = fragment.Load(withNodesRecord, description, offset);
        LocateRecordOnContainer(node, nodes);
        const size_t count = std::min<size_t>(nodes.size(), kDiscoveryRecords);
        for (size_t i = 0; i < count; ++i) FetchColumnNames(m_RecordOnPrefix, nodes[i], m_Sublevel);
        recordOnColumnsDone = true;
        std::string().swap(withNodesRecord);
    };
    try {
        text = std::make_unique<TXmlTextStream>(m_FileName, &state.ledger, false, state.maxRecord);
        if (m_PassWatch) WatchStream(*text, total);
        // The scanner yields the byte range of each record in turn.
        scanner = std::make_unique<TXmlStreamScanner>(*text, state.path, state.recordName, state.mode, state.maxRecord);
        uint64_t begin = 0;
        uint64_t end = 0;
        bool prologTaken = false;
        while (scanner->Next(begin, end)) {
            if (!prologTaken) {
                prologTaken = true;
                // The prolog is kept only when it declares entities, so records of other files
                // skip the prepending.
                if (scanner->Prolog().find("<!ENTITY") != std::string::npos) state.prolog = scanner->Prolog();
            }
            // Records past the first 10 are parsed in pass 1 only when Record On rows must be
            // counted.
            const bool discover = records < kDiscoveryRecords;
            const bool needTree = discover || !m_RecordOn.empty();
            if (needTree) {
                TXmlNode node;
                try {
                    node = ParseStreamRecord(*text, begin, end, fragment, true);
                } catch (const EOstrellaError&) {
                    // Among the first records a broken record fails the opening; later it is the
                    // read error of its row, as the in-memory reading has it.
                    if (discover) throw;
                }
                // A broken record past the first 10 leaves node null and still counts as one row.
                if (discover && node) FetchColumnNames(0, node, m_Sublevel);
                if (!m_RecordOn.empty()) {
                    // A copy, for the Record On miss message built after the loop.
                    if (records == 0) firstRecord.assign(text->At(begin), static_cast<size_t>(end - begin));
                    size_t count = 0;
                    if (node) {
                        LocateRecordOnContainer(node, nodes);
                        count = nodes.size();
                    }
                    if (count > 0 && firstWithNodes < 0) {
                        firstWithNodes = records;
                        withNodesRecord.assign(text->At(begin), static_cast<size_t>(end - begin));
                    }
                    // As in memory, a record without nodes gives one row.
                    rows += static_cast<int64_t>(std::max<size_t>(count, 1));
                }
            } else if (HasOtherReference(std::string_view(text->At(begin), static_cast<size_t>(end - begin)))) {
                {
                    // Only the entity references are counted (for the warning).
                    std::string_view record(text->At(begin), static_cast<size_t>(end - begin));
                    // Later records are only run through the entity pass, so the warning's count
                    // covers the whole text.
                    TEntityPass pass = state.prolog.empty() ? ExpandInternalEntities(record, m_FileName)
                                                            : ExpandInternalEntities(state.prolog + std::string(record), m_FileName);
                    if (pass.keptCount > 0) {
                        if (state.keptCount == 0) {
                            state.keptReference = pass.keptReference;
                            state.keptExternal = pass.keptExternal;
                        }
                        state.keptCount += pass.keptCount;
                    }
                }
            }
            ++records;
            // Record On columns are found after the 10th record, before the stop for a head
            // reading can skip them.
            if (records == kDiscoveryRecords) recordOnColumns();
            // A head reading stops after max(head rows, 10) records and, with Record On, once
            // enough rows are counted: a head of 5 rows reads 10 records.
            if (head && records >= std::max<int64_t>(m_HeadRows, kDiscoveryRecords) &&
                (m_RecordOn.empty() || rows >= m_HeadRows))
                break;
        }
        // An archive member that never showed a root element is reported as not being XML.
        if (!scanner->RootSeen() && text->Source().IsArchive())
            throw EConvertError("Archive \"" + m_FileName + "\": its file \"" + text->Source().MemberName() + "\" is not XML.");
        // A head reading may stop before it is sure of the text, so only a full reading is refused
        // here.
        if (!head && !scanner->RootSeen()) throw EConvertError("File \"" + m_FileName + "\" maybe not a valid XML file.");
    } catch (const EReadStopped&) {
        // A stop asked for through the progress watcher drops the state and skips the log entry.
        m_StreamState.reset();
        throw;
    } catch (...) {
        // Other failures still log the file, and any error from logging is swallowed in favour of
        // the reading's own.
        try {
            LogFileInfo();
        } catch (...) {
            // The reading's own error is the one to report.
        }
        throw;
    }
    // The ledger is complete only when the whole text was read; then its line count is cached with
    // the file's time and size.
    if (state.ledger.complete) {
        if (m_PassWatch) m_PassWatch(total, total);
        const int64_t lines = text->LineCount();
        if (lines >= 0)
            TFileLineCountCache::Remember(m_FileName,
                                          TFileLineCountCache::TStamp{state.ledger.mtimeSeconds, state.ledger.mtimeNanoseconds,
                                                                      state.ledger.size},
                                          lines);
    }
    // A reading of the head alone leaves the file's entry (with its line count) to the reading of
    // the whole text, which counts the lines on the way instead of reading the file once more.
    if (state.ledger.complete) LogFileInfo();
    if (state.keptCount > 0)
        Warn("File \"" + m_FileName + "\": the entity reference \"" + state.keptReference + "\" " +
             (state.keptExternal ? "names an external entity, which is never read" : "names no entity declared in the document") +
             "; it is kept as text (" + std::to_string(state.keptCount) + (state.keptCount == 1 ? " reference" : " references") +
             " kept).");

    // What the in-memory reading finds out when it locates the records.
    if (!scanner->RootSeen()) throw EConvertError("File \"" + m_FileName + "\" maybe not a valid XML file.");
    // MissingDepth counts the path steps reached before the missing one, so with path {a, b} and b
    // missing it is 2, reported as step 3 because the root is step 1.
    const size_t missing = scanner->MissingDepth();
    if (missing > 0) {
        const std::string message = "DataItem \"" + m_DataItem + "\": step " + std::to_string(missing + 1) + " finds no element \"" +
                                    state.path[missing - 1] + "\"; " + scanner->HoldsText(missing - 1) + ".";
        LogDebug("XmlReader.LocateDataItemContainer: " + message);
        throw EConvertError(message);
    }
    m_RecordCount = records;
    // No records: the same error or warning as CheckRecordsFound, from what the scanner saw of the
    // container.
    if (records == 0) {
        const std::string holds = scanner->HoldsText(state.path.size());
        if (scanner->ContainerHasChildren()) {
            const std::string message =
                "DataItem \"" + m_DataItem + "\": no record element \"" + m_RecordName + "\"; " + holds + ".";
            LogDebug("XmlReader.LocateDataItemContainer: " + message);
            // When probing, no rows and no error; m_PastEnd stays true.
            if (!m_Probing) throw EConvertError(message);
            return;
        }
        Warn("File \"" + m_FileName + "\": no records: " + holds + ".");
        return;
    }
    if (!m_RecordOn.empty()) {
        // No record has a Record On node: the message comes from the first record, parsed again
        // from its copy.
        if (firstWithNodes < 0) {
            std::string description;
            size_t offset = 0;
            const std::string message = RecordOnMissText(fragment.Load(firstRecord, description, offset));
            LogDebug("XmlReader.LocateRecordOnContainer: " + message);
            throw EConvertError(message);
        }
        // Covers readings with fewer than 10 records, where the call after the 10th was never
        // reached.
        recordOnColumns();
        m_TotalRowCount = rows;
    } else {
        m_TotalRowCount = records;
    }
    // Pass 1's stream and scanner are released before pass 2 opens the file again.
    scanner.reset();
    text.reset();

    // Pass 2 up to row 1.
    RestartStream();
    // Pass 2 reads up to the first record; its parse error fails the opening.
    LoadRecord(0);
    if (!m_RecordError.empty()) throw EConvertError(m_RecordError);
    m_CurrentRow = 1;
    m_PastEnd = false;
}

void TXmlReader::WatchStream(TXmlTextStream& text, int64_t total) {
    text.SetReadWatch([this, total](int64_t done) {
        // Returning false from the watcher stops the reading by throwing EReadStopped from inside
        // the stream.
        if (!m_PassWatch(done, total)) throw EReadStopped(m_FileName);
    });
}

void TXmlReader::RestartStream() {
    TStreamState& state = *m_StreamState;
    // The scanner is built on the text stream, so it is destroyed first.
    state.scanner.reset();
    state.text.reset();
    state.text = std::make_unique<TXmlTextStream>(m_FileName, &state.ledger, true, state.maxRecord);
    state.scanner = std::make_unique<TXmlStreamScanner>(*state.text, state.path, state.recordName, state.mode, state.maxRecord);
    // No record is current until the scanner's first Next.
    state.index = -1;
    state.parsed = false;
}

TXmlNode TXmlReader::StreamRecordAt(int64_t index) {
    TStreamState& state = *m_StreamState;
    // The same record asked for again reuses the parsed fragment without scanning.
    if (index == state.index && state.parsed) return m_Fragment.Root();
    // Going back, or asking again for an unparsed record, restarts the scan from the start; at
    // index 3, asking for 2 rescans 3 records.
    if (index <= state.index) RestartStream();
    uint64_t begin = 0;
    uint64_t end = 0;
    while (state.index < index) {
        state.parsed = false;
        // Pass 1 counted these records, so fewer in pass 2 means the file changed between the
        // passes.
        if (!state.scanner->Next(begin, end))
            throw EConvertError("File \"" + m_FileName + "\" changed while it was imported (record " + std::to_string(index + 1) +
                                " is missing); the two readings of a streamed file must see the same bytes.");
        ++state.index;
    }
    // counting is false here, so kept references are not counted again.
    const TXmlNode node = ParseStreamRecord(*state.text, begin, end, m_Fragment, false);
    state.parsed = true;
    return node;
}

void TXmlReader::ListStreamChildNames(std::vector<std::string>& names) {
    // The state exists only for this listing and is dropped at its end.
    m_StreamState = std::make_unique<TStreamState>();
    std::vector<std::string> path;
    std::string recordName;
    int mode = 0;
    StreamShape(path, recordName, mode, true);
    // No ledger is passed, so this listing leaves no line count behind.
    TXmlTextStream text(m_FileName, nullptr, false, MaxRecordBytes());
    if (m_PassWatch) {
        std::error_code sizeError;
        WatchStream(text, static_cast<int64_t>(std::filesystem::file_size(m_FileName, sizeError)));
    }
    TXmlStreamScanner scanner(text, path, recordName, TXmlStreamScanner::TMode::List, MaxRecordBytes());
    // Listing reads at most 64 MiB, so a huge file lists the names found in its first part.
    scanner.SetScanLimit(kListScanBytes);
    uint64_t begin = 0;
    uint64_t end = 0;
    // The loop only drains the scanner; its ranges are not needed, only the names it collects.
    while (scanner.Next(begin, end)) {
    }
    if (!scanner.RootSeen()) throw EConvertError("File \"" + m_FileName + "\" maybe not a valid XML file.");
    // The same step message as the in-memory walk, counted with the root as step 1.
    const size_t missing = scanner.MissingDepth();
    if (missing > 0) {
        const std::string message = "DataItem \"" + m_DataItem + "\": step " + std::to_string(missing + 1) + " finds no element \"" +
                                    path[missing - 1] + "\"; " + scanner.HoldsText(missing - 1) + ".";
        LogDebug("XmlReader.LocateDataItemContainer: " + message);
        throw EConvertError(message);
    }
    // The names are copied out before the state is dropped.
    names = scanner.ListedNames();
    m_StreamState.reset();
}

}  // namespace ostrella
