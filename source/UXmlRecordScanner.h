// Finding the record elements of a big XML text in one pass, without building its tree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "source/UXmlDom.h"

namespace ostrella {

// Walks the tags of a UTF-8 XML text and collects the child elements of one container element:
// the container is reached from the root through `containerPath` (each item the first child
// element of that name, names compared without regard to case), and its children named
// `recordName` (every child element when `recordName` is empty) are the records.
//
// The scanner answers only for texts it can read plainly: a text that is not well-formed, that has
// more than one top-level element, or where a path name could also match an attribute or a
// non-element node (as a lookup by name in the tree would) is refused, and the caller builds the
// whole tree instead — which then reports the exact error or gives the exact answer.
class TXmlRecordScanner {
public:
    TXmlRecordScanner(std::vector<std::string> containerPath, std::string recordName);

    // Scans `text`; false when the text has to be read as a tree (see above).
    bool Scan(std::string_view text);

    // Whether every item of the container path was found (after a successful Scan).
    bool ContainerFound() const { return m_ContainerFound; }
    // The records in document order, and (when every child element is a record) their names, as
    // views into the scanned text.
    const std::vector<TXmlSpan>& Records() const { return m_Records; }
    std::vector<TXmlSpan> TakeRecords() { return std::move(m_Records); }
    const std::vector<std::string_view>& RecordNames() const { return m_Names; }

private:
    // What an open element is to the scan.
    enum class TRole : unsigned char { Other, Chain, Record };

    // The name an element at `depth` on the container path would be looked up by, or null.
    const std::string* LookupName(size_t depth) const;

    std::vector<std::string> m_Path;
    std::string m_RecordName;
    bool m_ContainerFound = false;
    std::vector<TXmlSpan> m_Records;
    std::vector<std::string_view> m_Names;
};

}  // namespace ostrella
