/*
 * The base reader supplies defaults for row numbering, the descriptive texts and the optional open
 * variants, while TFilterDataReader forwards every call to an inner reader it does not own. The
 * decorators override only what they change. TPartColumnDataReader translates each ordinal through
 * a column map parsed once at construction, and -1 yields an empty, absent cell without asking the
 * inner reader. TPartRowDataReader shifts row numbers by its start row, so the inner row StartRow
 * appears as row 1. Each decorator wraps any TDataReader, so they can be stacked; warnings go to
 * the global log and then to an optional sink.
 */
#include "source/UDataReader.h"

#include <charconv>

#include "logging/ULog.h"
#include "util/UErrors.h"

namespace ostrella {

// ---- TDataReader ----

int64_t TDataReader::RowNo() const { return m_CurrentRow; }

// Calls the virtual RowNo, so a direct subclass that overrides RowNo but not PositionText reports
// its own numbering.
std::string TDataReader::PositionText() const { return " Row " + std::to_string(RowNo()); }

bool TDataReader::HasColumnNames() const { return m_HasColumnNames; }

std::string TDataReader::DebugText() const {
    return "DataReader class " + ClassName() + "\r\n Desc: " + Description();
}

void TDataReader::OpenForRead() { Open(); }

// The limit is dropped here; only a reader that overrides OpenFirst can stop early.
void TDataReader::OpenFirst(int64_t /*rowLimit*/) { Open(); }

std::string_view TDataReader::FilteredValue(int ordinal) { return Value(ordinal); }

bool TDataReader::TotalRowsUnknown() const { return false; }

bool TDataReader::IsAbsent(int /*ordinal*/) { return false; }
// The log is written before the sink is called, so the diagnostics log has the text even if the
// sink throws.
void TDataReader::Warn(const std::string& text) const {
    TLog::Global().Warn(text);
    if (m_WarningSink) m_WarningSink(text);
}

// ---- TFilterDataReader ----

int64_t TFilterDataReader::RowNo() const { return m_Inner->RowNo(); }
std::string TFilterDataReader::PositionText() const { return m_Inner->PositionText(); }
bool TFilterDataReader::HasColumnNames() const { return m_Inner->HasColumnNames(); }

std::string TFilterDataReader::DebugText() const {
    return "FilterDataReader class " + ClassName() + "\r\n " + m_Inner->DebugText();
}

// Open and every move are forwarded unchanged, so only the inner reader holds the position; the
// decorators keep no row state of their own.
void TFilterDataReader::Open() { m_Inner->Open(); }
void TFilterDataReader::Close() { m_Inner->Close(); }
void TFilterDataReader::GotoIndex(int64_t rowNo) { m_Inner->GotoIndex(rowNo); }
bool TFilterDataReader::HasNext() const { return m_Inner->HasNext(); }
void TFilterDataReader::Next() { m_Inner->Next(); }
std::string TFilterDataReader::ColumnName(int ordinal) const { return m_Inner->ColumnName(ordinal); }
std::string_view TFilterDataReader::Value(int ordinal) { return m_Inner->Value(ordinal); }
// Forwards to the inner FilteredValue rather than Value, so the inner reader's filtering survives
// decoration.
std::string_view TFilterDataReader::FilteredValue(int ordinal) { return m_Inner->FilteredValue(ordinal); }
int64_t TFilterDataReader::TotalRows() const { return m_Inner->TotalRows(); }
int TFilterDataReader::ColumnCount() const { return m_Inner->ColumnCount(); }
std::string TFilterDataReader::Description() const { return m_Inner->Description(); }
std::string TFilterDataReader::BadFileName() const { return m_Inner->BadFileName(); }
bool TFilterDataReader::IsAbsent(int ordinal) { return m_Inner->IsAbsent(ordinal); }
// The sink is installed on the inner reader, whose Warn uses it; this decorator's own
// m_WarningSink stays empty.
void TFilterDataReader::SetWarningSink(TWarningSink sink) { m_Inner->SetWarningSink(std::move(sink)); }

// ---- TPartColumnDataReader ----

namespace {

// Example: " 12 " is trimmed to "12" and gives 12. "1x" fails because from_chars stops at 'x',
// leaving ptr before end. "+5" fails because from_chars takes no plus sign. An empty or all-blank
// item leaves first at npos and throws.
int ParseMapItem(const std::string& item) {
    // Blanks around the number are tolerated, as the list items come from split session texts.
    size_t first = item.find_first_not_of(" \t");
    size_t last = item.find_last_not_of(" \t");
    int value = 0;
    if (first != std::string::npos) {
        const char* begin = item.data() + first;
        const char* end = item.data() + last + 1;
        auto [ptr, ec] = std::from_chars(begin, end, value);
        // The ptr == end test rejects trailing characters, and a non-zero ec rejects numbers too
        // large for int.
        if (ec == std::errc() && ptr == end) return value;
    }
    throw EConvertError("'" + item + "' is not a valid integer value");
}

}  // namespace

TPartColumnDataReader::TPartColumnDataReader(TDataReader& inner, const std::vector<std::string>& columnMap)
    : TFilterDataReader(inner) {
    m_ColumnMap.reserve(columnMap.size());
    // Parsing the whole map here makes a bad item fail construction instead of the first read.
    // Only -1 is special; any other value is handed to the inner reader as it is.
    for (const std::string& item : columnMap) m_ColumnMap.push_back(ParseMapItem(item));
}

// The outer ordinal is checked against the map size, so the error names this decorator's column:
// with map {"0"}, ordinal 1 throws "List index out of bounds (1)".
int TPartColumnDataReader::MapOrdinal(int ordinal) const {
    if (ordinal < 0 || static_cast<size_t>(ordinal) >= m_ColumnMap.size())
        throw EOstrellaError("List index out of bounds (" + std::to_string(ordinal) + ")");
    return m_ColumnMap[static_cast<size_t>(ordinal)];
}

// The count is the map's, not the inner reader's; a map may drop inner columns or repeat them.
int TPartColumnDataReader::ColumnCount() const { return static_cast<int>(m_ColumnMap.size()); }

std::string TPartColumnDataReader::ColumnName(int ordinal) const {
    int k = MapOrdinal(ordinal);
    // -1 answers without consulting the inner reader at all.
    return k == -1 ? std::string() : Inner().ColumnName(k);
}

std::string_view TPartColumnDataReader::Value(int ordinal) {
    int k = MapOrdinal(ordinal);
    return k == -1 ? std::string_view() : Inner().Value(k);
}

std::string_view TPartColumnDataReader::FilteredValue(int ordinal) {
    int k = MapOrdinal(ordinal);
    return k == -1 ? std::string_view() : Inner().FilteredValue(k);
}

bool TPartColumnDataReader::IsAbsent(int ordinal) {
    int k = MapOrdinal(ordinal);
    // A -1 column is always absent. Otherwise the inner reader decides, so an inner value that is
    // present but empty reports false.
    return k == -1 || Inner().IsAbsent(k);
}

// ---- TPartColumnDataReaderAdapter ----

TPartColumnDataReader& TPartColumnDataReaderAdapter::CreateReader(TDataReader& reader,
                                                                  const std::vector<std::string>& columnMap) {
    // The old decorator is destroyed before the new one is built. If the new map throws, Current()
    // is null afterwards, and any reference from an earlier call dangles from here on.
    m_Reader.reset();
    m_Reader = std::make_unique<TPartColumnDataReader>(reader, columnMap);
    return *m_Reader;
}

// ---- TPartRowDataReader ----

TPartRowDataReader::TPartRowDataReader(TDataReader& inner, int64_t startRow, int64_t maxRows)
    : TFilterDataReader(inner), m_StartRow(startRow), m_MaxRows(maxRows) {}

// With 3 inner rows, start 2 gives 3 + 1 - 2 = 2; MaxRows 1 lowers that to 1; start 9 gives -5,
// which is raised to 0.
int64_t TPartRowDataReader::TotalRows() const {
    int64_t total = Inner().TotalRows() + 1 - m_StartRow;
    if (total > m_MaxRows) total = m_MaxRows;
    if (total < 0) total = 0;
    return total;
}

// Window row 1 is inner row StartRow: with start 2, GotoIndex(1) calls the inner GotoIndex(2).
void TPartRowDataReader::GotoIndex(int64_t rowNo) { Inner().GotoIndex(rowNo + m_StartRow - 1); }

// The inverse of GotoIndex: inner row 3 with start 2 shows as row 2.
int64_t TPartRowDataReader::RowNo() const { return Inner().RowNo() - m_StartRow + 1; }

}  // namespace ostrella
