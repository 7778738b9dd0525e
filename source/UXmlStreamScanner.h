// Finding the record elements of a streamed XML text, one after the other, in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "source/UXmlTextStream.h"

namespace ostrella {

// Walks the tags of a TXmlTextStream and hands out the records one by one, keeping in the window
// only the record under way (or the piece of markup under way outside records). The container is
// reached from the first top-level element through `containerPath` (each item the first child
// element of that name, names compared without regard to case).
//
// The tag structure of the whole text is checked (start and end tags match, tags and attributes
// are complete) as the tree parser checks it, and text and markup the tree parser accepts around
// the first top-level element are accepted too. A fault is an EConvertError in the tree parser's
// words: "File \"<path>\" is not well-formed XML: <description> at line <l>, column <c>."
// A record longer than `maxRecord` bytes fails with "File \"<path>\": the record at line <l> is
// larger than <n> MiB (the limit set by [Xml] MaxRecordMB)."
class TXmlStreamScanner {
public:
    enum class TMode {
        Children,   // the container's child elements named recordName (every one when empty) are the records
        Container,  // the container element itself is the only record
        List,       // no records: the names of the container's child elements are collected
    };

    TXmlStreamScanner(TXmlTextStream& text, std::vector<std::string> containerPath, std::string recordName, TMode mode,
                      size_t maxRecord);

    // The next record as offsets of the text (from its "<" to just past its end); the record's
    // text stays in the window until the next call. False at the end of the text (which is then
    // checked to the end), or when the scan limit is reached.
    bool Next(uint64_t& begin, uint64_t& end);

    // Stops Next once the text before `offset` has been scanned (List mode, previews).
    void SetScanLimit(uint64_t offset) { m_ScanLimit = offset; }
    bool StoppedEarly() const { return m_Stopped; }

    bool RootSeen() const { return m_RootSeen; }
    // The first depth of the container path that found no element (1 = the root's child), or 0
    // when every step found one.
    size_t MissingDepth() const;
    // "<name> holds: a, b" / "<name> holds no elements" for the chain element at `depth`
    // (0 = the root), as far as it was read.
    std::string HoldsText(size_t depth) const;
    // Whether the container holds any child element.
    bool ContainerHasChildren() const;
    // List mode: the names of the container's child elements, in document order.
    const std::vector<std::string>& ListedNames() const { return m_Listed; }
    // The text before the first top-level element (declaration, comments, DOCTYPE), as far as it
    // could be kept; when it could not, its DOCTYPE declarations.
    const std::string& Prolog() const { return m_PrologComplete ? m_Prolog : m_DocTypes; }

private:
    enum class TRole : unsigned char { Other, Chain, Record };
    enum class TStep { Continue, Record, More, Ended };
    struct TOpen {
        std::string name;
        TRole role = TRole::Other;
        uint64_t start = 0;
    };
    struct THolds {
        std::string name;
        std::vector<std::string> names;
        std::unordered_set<std::string> folded;
        size_t more = 0;
        bool any = false;
    };

    TStep Step(uint64_t& begin, uint64_t& end);
    TStep StartTag(const char* p, const char* e, uint64_t& begin, uint64_t& end);
    TStep EndTag(const char* p, const char* e, uint64_t& begin, uint64_t& end);
    // Moves past `marker` searched from `from` bytes after the tag's start (or from the hint); More,
    // remembering the marker, when the window ends first.
    TStep SkipPast(const char* e, size_t from, std::string_view marker);
    void NoteChild(size_t depth, std::string_view name);
    [[noreturn]] void Fail(uint64_t offset, const char* description);
    [[noreturn]] void FailTooLarge();

    TXmlTextStream& m_Text;
    std::vector<std::string> m_Path;
    std::string m_RecordName;
    TMode m_Mode;
    size_t m_MaxRecord;
    uint64_t m_Pos = 0;
    std::vector<TOpen> m_Open;
    size_t m_Depth = 0;
    std::vector<bool> m_Found;
    std::vector<THolds> m_Holds;
    bool m_RootSeen = false;
    bool m_RootClosed = false;
    bool m_InRecord = false;
    uint64_t m_RecordStart = 0;
    uint64_t m_RecordCount = 0;
    // Where the search for the end of a comment, CDATA section or instruction goes on.
    uint64_t m_HintFor = UINT64_MAX;
    uint64_t m_HintAt = 0;
    std::string_view m_HintMarker;
    uint64_t m_ScanLimit = UINT64_MAX;
    bool m_Stopped = false;
    // A NUL byte after the first top-level element ends the text, as it ends the tree parser's.
    bool m_Ended = false;
    std::vector<std::string> m_Listed;
    std::string m_DocTypes;
    std::string m_Prolog;
    bool m_PrologComplete = true;
    uint64_t m_RootStart = 0;
};

}  // namespace ostrella
