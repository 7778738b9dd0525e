// The XML reader: turns one XML document into a table of rows and columns.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "source/UFileReader.h"
#include "source/UXmlDom.h"
#include "source/UXmlRecordScanner.h"
#include "util/UErrors.h"

namespace ostrella {

class TXmlTextStream;

// Chooses the record elements (DataItem), flattens each record's attributes and nested elements
// into named columns down to Sublevel levels, optionally splits each record into one row per node
// of a repeated child element (RecordOn), and serves the rows through the reader contract.
//
// DataItem notation: "<root>|<container>|<record>"; the first item stands for the root and is not
// compared; the last item may be a bare name ("|order" = the children named order of the root); a
// path without "|" makes the root element the only record. RecordOn: names joined by "/" (or by "."
// when the text has no "/"), relative to the record.
//
// Records, container steps and Record On steps are child elements (never comments, processing
// instructions or attributes). A record name that matches no element gives no rows: an error when
// the container holds other elements, a warning when it is empty.
//
// Columns are discovered in the first 10 records (and the first 10 Record On nodes of the first
// record that has any); names compare without regard to case; a name first met in a later record
// is reported once through the warning sink. Every Record On node of every record is exactly one
// row; a record whose Record On path finds no node gives one row with the record's values, and the
// elements that hold the Record On nodes are never columns.
//
// A big document is not built as a tree: one pass over its text finds the records, and each record
// is parsed on its own when it is read (see TXmlRecordScanner); texts the scan cannot read plainly
// are built as a whole tree, with the same results.
//
// A source above the streaming threshold ([Xml] StreamAboveMB of the settings, 0 = every file) and
// every compressed or archived source (gzip, bzip2, xz, zstd, zip, 7z, recognised by their
// content) is never loaded whole: Open reads it in two passes over a small window of its text
// (see TXmlStreamScanner). The first pass checks the whole text's tag structure, counts the rows,
// finds the columns and the Record On candidates; the second hands the records to the row loop
// one by one. Memory stays within the window plus the largest record; a record above
// [Xml] MaxRecordMB fails naming the file and line. The rows are those of the in-memory reading.
// The second pass must see the bytes the first saw: a file changed between them fails
// ("... changed while it was imported ..."). Moving back (GotoIndex to an earlier row) starts the
// second pass again. OpenFirst(n) of a streamed source reads only the head: the columns of the
// first 10 records and at most max(n, 10) records' rows (TotalRows counts those).
// ListChildElementNames of a streamed source lists the names met in the first 64 MiB of text.
//
// Values are views into the cached document (or into the reader's own buffers for text that had
// to be changed); they stay valid until the reader moves to another row or is opened again.
// The reading of a file ended on request (see TXmlReader::SetPassWatch): no error of the file.
class EReadStopped : public EOstrellaError {
public:
    explicit EReadStopped(const std::string& file) : EOstrellaError("Reading of \"" + file + "\" stopped") {}
};

class TXmlReader : public TFileReader {
public:
    TXmlReader();
    ~TXmlReader() override;

    std::string ClassName() const override { return "TXmlReader"; }

    // ---- reader contract ----
    void Open() override;
    // Open; a streamed source reads only its head (see above).
    void OpenFirst(int64_t rowLimit) override;
    // Does nothing: the document stays in the document cache.
    void Close() override;
    void GotoIndex(int64_t rowNo) override;
    bool HasNext() const override;
    void Next() override;
    int64_t TotalRows() const override { return m_TotalRowCount; }
    int64_t RowNo() const override { return m_CurrentRow; }
    // The value of the named column: from the current Record On node when it holds the name, else
    // from the current record; empty when neither does.
    std::string_view FieldValue(int ordinal) override;
    // True when neither the current Record On node nor the current record holds the column's
    // element or attribute (an empty <a/> or <a></a> is there).
    bool FieldIsAbsent(int ordinal) override;

    // ---- settings ----
    const std::string& DataItem() const { return m_DataItem; }
    void SetDataItem(std::string_view value) { m_DataItem = value; }
    int Sublevel() const { return m_Sublevel; }
    void SetSublevel(int value) { m_Sublevel = value; }
    const std::string& RecordOn() const { return m_RecordOn; }
    void SetRecordOn(std::string_view value) { m_RecordOn = value; }

    // Watches the first pass of a streamed Open or OpenFirst and the scan of a streamed
    // ListChildElementNames (an in-memory reading reports nothing): called on the reading thread
    // with the bytes of the file read so far and the file's size (of a packed file: its packed
    // bytes), at most once per MiB of the file, and once more with done == total when the first
    // pass has read the whole file. Returning false ends the reading promptly: the operation
    // throws EReadStopped and the reader holds nothing of the file. Empty: nothing watches.
    using TPassWatch = std::function<bool(int64_t done, int64_t total)>;
    void SetPassWatch(TPassWatch watch) { m_PassWatch = std::move(watch); }

    // ---- own operations ----
    // Sets RootName from the head of the file, without parsing the whole file.
    void ReadRootName();
    // With DataItem naming an element, fills ChildElementNames with its child element names.
    void ListChildElementNames();
    // With ListHeadOnly, ListChildElementNames reads any file as a streamed one (the names met
    // in its first 64 MiB) and loads no document: a quick tree of a big file.
    bool ListHeadOnly() const { return m_ListHeadOnly; }
    void SetListHeadOnly(bool value) { m_ListHeadOnly = value; }
    // DataItem := path, Open, count the columns, Close; true when there is at least one column.
    bool ProbeDataItem(std::string_view path);

    const std::vector<std::string>& RecordOnCandidates() const { return m_RecordOnCandidates; }
    const std::vector<std::string>& ChildElementNames() const { return m_ChildElementNames; }
    const std::string& ValueNode() const { return m_ValueNode; }
    const std::string& RootName() const { return m_RootName; }
    // Number of records (at least 1 after Open).
    int64_t RecordCount() const { return m_RecordCount; }
    // Whether the last Open read the source as a stream (two passes) rather than whole.
    bool Streamed() const { return m_Stream; }
    // Whether a file is read as a stream with the current settings: packed, or bigger than
    // [Xml] StreamAboveMB (every file when that is 0).
    static bool StreamsFile(const std::string& path);

    // The root name in the head of an XML text (the algorithm of ReadRootName on decoded text).
    static std::string RootNameOfHead(std::string_view head);
    // The name used for the record in DataItem's last item, and the names of a RecordOn path.
    static std::vector<std::string> SplitRecordOn(std::string_view recordOn);

private:
    struct TNameHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    // One flattened path ("address/city"): its text as first seen, and its column (or -1).
    struct TPath {
        std::string text;
        int column = -1;
        // Exact child name -> path id (an alias cache; identity is by folded full text).
        std::unordered_map<std::string, int, TNameHash, std::equal_to<>> children;
        // The first few of them again, searched first: a record has a handful of children, and
        // comparing a short name costs less than hashing it.
        std::vector<std::pair<std::string, int>> firstChildren;
        // A record after the discovery held this path, which is no column: said once.
        bool noted = false;
        // An element that holds the Record On nodes ("items" of "items/item"): never a column,
        // also when a record has it empty.
        bool structural = false;
    };
    // Values of one node: one view per column, plus storage for text that had to be changed.
    struct TValueList {
        std::vector<std::string_view> values;
        std::deque<std::string> scratch;
        size_t scratchUsed = 0;
        void Reset(size_t columns);
        std::string& NextScratch();
    };

    void ResetPaths();
    int PathOf(const std::string& text);
    int ChildPath(int parent, std::string_view name);
    void AddColumn(int path);
    void AddCandidate(int parent, std::string_view name);
    // Finds the container and the record elements; throws naming the DataItem, the step that
    // found nothing and what the last element found holds.
    void LocateDataItemContainer();
    // After the records are located: zero records fail when the container holds other elements
    // (a misspelt record name), and are a warning when it is empty.
    void CheckRecordsFound();
    // Finds the Record On nodes of a record; none when an element of the path is missing.
    void LocateRecordOnContainer(TXmlNode record, std::vector<TXmlNode>& nodes);
    // The message for a Record On path that no record has: the step that found nothing in the
    // record and what is there.
    std::string RecordOnMissText(TXmlNode record) const;
    void GroupStarts(const std::vector<std::string_view>& names, int parent, std::vector<size_t>& starts);
    // Finds the records by scanning the text (m_Lean) when the document allows it; false when the
    // tree has to be built.
    bool ScanRecords();
    // The record `index` (the container when there are no records); in scan mode it is parsed anew
    // and every node of the previous record is gone.
    TXmlNode RecordAt(int64_t index);
    bool HasRecords() const { return m_Lean || !m_RecordNodes.empty(); }
    void FetchColumnNames(int prefix, TXmlNode node, int depth);
    void FetchDataList(int prefix, TXmlNode node, int depth, TValueList& target);
    void FetchTopLevel(int prefix, TXmlNode node, int depth, TValueList& target);
    // Computes TotalRows; with Record On returns the first record that has Record On nodes, or -1.
    int64_t CountRows();
    // A leaf or attribute path of a record read after the discovery that is no column: said once.
    void NoteLateName(int path, bool attribute);
    void SetChildValue(int path, TXmlNode child, TValueList& target);
    // Makes record `index` current (values loaded, Record On nodes located); Record On node `node`.
    void LoadRecord(int64_t index);
    void LoadRecordOnNode(size_t node);
    void SetValue(int path, TXmlNode node, TValueList& target);
    // Takes the file's document from the cache; the reader holds it until it is opened again.
    void AcquireDocument();
    // Open of a streamed source: the first pass, then the second pass up to row 1.
    void OpenStream();
    // The Record On names, its container paths marked structural, and the empty candidate (both
    // ways of reading set these up before their column discovery).
    void PrepareRecordOn();
    // The container path, record name and scanner mode of the DataItem (sets ValueNode).
    void StreamShape(std::vector<std::string>& path, std::string& recordName, int& mode, bool listMode);
    // The parsed record at `index` of the second pass (moving on, or starting again when behind).
    TXmlNode StreamRecordAt(int64_t index);
    // Starts the second pass from the beginning of the text.
    void RestartStream();
    // Parses a record's text (entities expanded) into `into`; throws the parser's message with
    // the line and column in the file.
    TXmlNode ParseStreamRecord(TXmlTextStream& text, uint64_t begin, uint64_t end, TXmlFragment& into, bool counting);
    void ListStreamChildNames(std::vector<std::string>& names);
    // The root element; throws when the document has none.
    TXmlNode RootElement();

    // settings
    std::string m_DataItem;
    int m_Sublevel = 1;
    std::string m_RecordOn;

    // state
    std::shared_ptr<TXmlDocument> m_DocumentHolder;
    TXmlDocument* m_Document = nullptr;
    // Why the current record could not be read (scan mode); its values then fail.
    std::string m_RecordError;
    int64_t m_TotalRowCount = 0;
    std::vector<TXmlNode> m_RecordNodes;
    // Scan mode: the records' places in the text, and the record parsed last.
    bool m_Lean = false;
    std::shared_ptr<const std::vector<TXmlSpan>> m_RecordSpans;
    std::vector<std::string_view> m_ScannedNames;
    TXmlFragment m_Fragment;
    std::vector<TXmlNode> m_RecordOnNodes;
    std::vector<std::string> m_RecordOnCandidates;
    std::vector<std::string> m_ChildElementNames;
    std::string m_RootName;
    std::string m_ValueNode;
    std::string m_RecordName;
    TXmlNode m_Container;
    TXmlNode m_CurrentRecord;
    TValueList m_RecordValues;
    TValueList m_RecordOnValues;
    int64_t m_RecordIndex = 0;
    size_t m_RecordOnIndex = 0;
    bool m_PastEnd = true;
    int64_t m_RecordCount = 0;
    bool m_ListMode = false;
    // Set by ProbeDataItem: a record name that matches nothing only gives no columns.
    bool m_Probing = false;
    // First row number of each record (with Record On), for GotoIndex.
    std::vector<int64_t> m_RecordFirstRow;
    // The Record On path's name list and its prefix path.
    std::vector<std::string> m_RecordOnNames;
    int m_RecordOnPrefix = 0;

    // Streaming.
    struct TStreamState;
    // Hands the pass watch to a stream of the file; the watch's false throws EReadStopped there.
    void WatchStream(TXmlTextStream& text, int64_t total);
    TPassWatch m_PassWatch;
    bool m_ListHeadOnly = false;
    bool m_Stream = false;
    int64_t m_HeadRows = -1;  // OpenFirst's limit while it opens
    std::unique_ptr<TStreamState> m_StreamState;

    std::vector<TPath> m_Paths;
    std::unordered_map<std::string, int> m_PathByFolded;
    std::unordered_map<std::string, bool> m_CandidateSet;
    std::string m_TempScratch;
};

}  // namespace ostrella
