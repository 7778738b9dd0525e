/*
 * Implements the source-option base. A sample read fills OriginColumnNames, SampleRows and a
 * case-folded name index. The user's selection is kept twice: as ordinal texts in SelectedColumns
 * and as names in SelectedColumnNames. PrepareConvert runs a fixed sequence: sample, validate,
 * fall back to all columns, copy the names into the table description, configure the reader.
 * DataReader then either returns the owned reader or rebuilds the ordinals from the names and asks
 * the column adapter for a reader over it. Ordinals are zero-based in memory and one-based in the
 * ini section, and items that are not integers pass through both directions unchanged.
 */
#include "source/USourceOptions.h"

#include <charconv>
#include <optional>

#include "persistence/UIniFile.h"
#include "schema/UTableStruct.h"
#include "util/UUnicode.h"

namespace ostrella {

namespace {

// Drops characters at or below the blank from both ends.
std::string_view TrimBlanks(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

// Trims the whole text, then cuts it at each "|"; items keep their inner blanks. An empty text
// gives no items.
TTextList SplitItems(std::string_view text) {
    // Example: " a | b " is trimmed to "a | b" and gives "a " and " b". A trailing bar adds a
    // final empty item, so "a|" gives "a" and "".
    TTextList items;
    std::string_view rest = TrimBlanks(text);
    if (rest.empty()) return items;
    for (;;) {
        size_t bar = rest.find('|');
        items.emplace_back(rest.substr(0, bar));
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    return items;
}

std::string JoinItems(const TTextList& items, std::string_view separator) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += separator;
        text += items[i];
    }
    return text;
}

// Accepts only a whole trimmed text that std::from_chars reads completely. "-1" parses, while
// "2a", "+2", an out-of-range number and an empty text give nullopt.
std::optional<int> ParseInt(std::string_view text) {
    text = TrimBlanks(text);
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Closes a reader when reading its sample fails half-way.
class TCloseGuard {
public:
    // The reader must outlive the guard; only its address is kept.
    explicit TCloseGuard(TDataReader& reader) : m_Reader(&reader) {}
    // Runs only when Close was not reached, as when reading a sample row throws. Any exception
    // from Close is swallowed here so it cannot escape a destructor during unwinding.
    ~TCloseGuard() {
        if (m_Reader == nullptr) return;
        try {
            m_Reader->Close();
        } catch (...) {
        }
    }
    void Close() {
        // The pointer is cleared before closing, so the destructor never closes a second time,
        // even when this Close throws.
        TDataReader* reader = m_Reader;
        m_Reader = nullptr;
        reader->Close();
    }
    TCloseGuard(const TCloseGuard&) = delete;
    TCloseGuard& operator=(const TCloseGuard&) = delete;

private:
    TDataReader* m_Reader;
};

// Caps both the row count passed to OpenFirst and the number of rows copied into SampleRows.
constexpr int kSampleRowCount = 10;

}  // namespace

TSourceOptions::TSourceOptions()
    : m_SetType(kSetType1To1),
      m_TableStruct(std::make_unique<TTableStruct>()),
      m_ColumnAdapter(std::make_unique<TPartColumnDataReaderAdapter>()) {}

void TSourceOptions::CreateTableStruct() { m_TableStruct = std::make_unique<TTableStruct>(); }

// The adapter's decorator points at the reader, so it goes first.
TSourceOptions::~TSourceOptions() {
    m_ColumnAdapter.reset();
    m_Reader.reset();
}

// Lazy because CreateReader is pure virtual here and cannot be called from the base constructor;
// later calls return the same reader.
TDataReader& TSourceOptions::Reader() {
    if (!m_Reader) m_Reader = CreateReader();
    return *m_Reader;
}

void TSourceOptions::SaveToFile(TIniFile& file, std::string_view section) {
    TTextList oneBased;
    oneBased.reserve(m_SelectedColumns.size());
    for (const std::string& item : m_SelectedColumns) {
        std::optional<int> ordinal = ParseInt(item);
        // In-memory ordinals are zero-based and stored one-based: {"2","0"} is written as "3|1". A
        // non-integer item is written as it is.
        oneBased.push_back(ordinal ? std::to_string(*ordinal + 1) : item);
    }
    file.WriteString(section, "Columns", JoinItems(oneBased, "|"));
    file.WriteString(section, "SelectedColumnNames", JoinItems(m_SelectedColumnNames, "|"));
    file.WriteBool(section, "MapColumns", m_MapColumns);
}

void TSourceOptions::LoadFromFile(const TIniFile& file, std::string_view section) {
    m_MapColumns = file.ReadBool(section, "MapColumns", false);
    // A missing key keeps the current selection, while a present but empty key clears it, because
    // SplitItems of an empty text gives no items.
    if (file.ValueExists(section, "Columns")) {
        m_SelectedColumns.clear();
        for (const std::string& item : SplitItems(file.ReadString(section, "Columns", ""))) {
            std::optional<int> ordinal = ParseInt(item);
            m_SelectedColumns.push_back(ordinal ? std::to_string(*ordinal - 1) : item);
        }
    }
    if (file.ValueExists(section, "SelectedColumnNames"))
        m_SelectedColumnNames = SplitItems(file.ReadString(section, "SelectedColumnNames", ""));
}

bool TSourceOptions::SameAs(const TDataConvertModel& other) const {
    const auto* that = dynamic_cast<const TSourceOptions*>(&other);
    if (that == nullptr) return false;
    // Compares the lists as joined texts, so the order of items matters. Other model types are
    // never equal.
    return JoinItems(m_SelectedColumns, "\r\n") == JoinItems(that->m_SelectedColumns, "\r\n") &&
           JoinItems(m_SelectedColumnNames, "\r\n") == JoinItems(that->m_SelectedColumnNames, "\r\n") &&
           m_MapColumns == that->m_MapColumns;
}

void TSourceOptions::AfterLoad() { ReadSourceSample(); }

std::string TSourceOptions::GetDescription() const {
    return TDataConvertModel::GetDescription() + "\r\nSource:" + SourceDisplayName();
}

TDataReader& TSourceOptions::DataReader() {
    // The owned reader serves directly only when the selection is the whole source in its own
    // order.
    if (IsAllColumnsInOrder()) return Reader();
    // Ordinals are recomputed from names so that a source whose columns moved since the selection
    // was saved still yields the named columns.
    ResolveSelectionByNames();
    return m_ColumnAdapter->CreateReader(Reader(), m_SelectedColumns);
}

void TSourceOptions::PrepareReader() { ConfigureReader(); }

void TSourceOptions::ApplySelectionToStruct() {
    m_StructFieldNames = m_SelectedColumnNames;
    m_TableStruct->FieldNames.Clear();
    for (const std::string& name : m_SelectedColumnNames) m_TableStruct->FieldNames.Add(name);
}

TTextList TSourceOptions::GetSelectedColumnNames() const {
    TTextList names;
    names.reserve(m_SelectedColumns.size());
    for (const std::string& item : m_SelectedColumns) {
        std::optional<int> ordinal = ParseInt(item);
        // An ordinal outside 0..OriginColumnCount-1, or a non-integer item, gives an empty name,
        // so the result stays aligned with SelectedColumns item by item.
        if (ordinal && *ordinal >= 0 && *ordinal < OriginColumnCount())
            names.push_back(m_OriginColumnNames[static_cast<size_t>(*ordinal)]);
        else
            names.emplace_back();
    }
    return names;
}

void TSourceOptions::ValidateSelection() {
    for (const std::string& item : m_SelectedColumns) {
        std::optional<int> ordinal = ParseInt(item);
        // Only an ordinal above the last column clears the selection; a negative one such as "-1"
        // is left in place. One bad item drops the whole list.
        if (ordinal && *ordinal > OriginColumnCount() - 1) {
            m_SelectedColumns.clear();
            return;
        }
    }
}

int TSourceOptions::IndexOfColumn(std::string_view name) const {
    auto found = m_OriginIndex.find(FoldCase(name));
    return found == m_OriginIndex.end() ? -1 : found->second;
}

void TSourceOptions::RefreshTableStruct() { ApplySelectionToStruct(); }

void TSourceOptions::PrepareConvert() {
    BeforePrepare();
    ReadSourceSample();
    ValidateSelection();
    // Together with ValidateSelection, a selection pointing past the source ends up as every
    // column in order.
    if (m_SelectedColumns.empty()) SelectAllColumns();
    ApplySelectionToStruct();
    // ConfigureReader has already run once through PrepareReader inside ReadSourceSample, so a
    // subclass sees it twice per PrepareConvert.
    ConfigureReader();
}

void TSourceOptions::ReadSourceSample() {
    ClearSampleData();
    PrepareReader();
    TDataReader& reader = Reader();
    reader.OpenFirst(kSampleRowCount);
    // The guard is created only after OpenFirst returns, so a failed open is not followed by
    // Close.
    TCloseGuard guard(reader);
    int64_t count = reader.TotalRows();
    int columns = reader.ColumnCount();
    m_OriginColumnNames.reserve(static_cast<size_t>(columns > 0 ? columns : 0));
    for (int i = 0; i < columns; ++i) m_OriginColumnNames.push_back(reader.ColumnName(i));
    // Takes the smaller of TotalRows and ten.
    int64_t rows = count < kSampleRowCount ? count : kSampleRowCount;
    for (int64_t row = 0; row < rows; ++row) {
        TTextList values;
        values.reserve(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i) values.emplace_back(reader.Value(i));
        m_SampleRows.push_back(std::move(values));
        // Next is called only between rows, never after the last one: three rows make two Next
        // calls, and 25 rows make nine.
        if (row + 1 < rows) reader.Next();
    }
    guard.Close();
    // Runs after the reader is closed; the index depends only on the column names just read.
    RebuildOriginIndex();
}

void TSourceOptions::SelectAllColumns() {
    m_SelectedColumns.clear();
    for (int i = 0; i < OriginColumnCount(); ++i) m_SelectedColumns.push_back(std::to_string(i));
    m_SelectedColumnNames = m_OriginColumnNames;
}

void TSourceOptions::ClearSampleData() {
    m_OriginColumnNames.clear();
    m_SampleRows.clear();
    m_StructFieldNames.clear();
    m_TableStruct->Clear();
    m_OriginIndex.clear();
}

void TSourceOptions::ResolveSelectionByNames() {
    if (m_SelectedColumnNames.empty()) return;
    m_SelectedColumns.clear();
    // A name no longer in the source becomes "-1"; the column adapter is then given that item as
    // is.
    for (const std::string& name : m_SelectedColumnNames) m_SelectedColumns.push_back(std::to_string(IndexOfColumn(name)));
}

bool TSourceOptions::IsAllColumnsInOrder() const {
    // With names present, the selection counts as complete only when the names text equals the
    // source names text exactly, letter case included: "C1" instead of "c1" forces the adapter
    // path.
    if (CompareSelectionByNames() && !m_SelectedColumnNames.empty())
        return TrimBlanks(JoinItems(m_SelectedColumnNames, "\r\n")) == TrimBlanks(JoinItems(m_OriginColumnNames, "\r\n"));
    // Without names, only the counts are compared, not the order of the ordinals.
    return SelectedColumnCount() == OriginColumnCount();
}

bool TSourceOptions::IsColumnSelected(int ordinal) const { return SelectedPositionOf(ordinal) >= 0; }

int TSourceOptions::SelectedPositionOf(int ordinal) const {
    // Matches by text, so an item "01" never counts as ordinal 1; the first matching position is
    // returned.
    std::string text = std::to_string(ordinal);
    for (size_t i = 0; i < m_SelectedColumns.size(); ++i)
        if (m_SelectedColumns[i] == text) return static_cast<int>(i);
    return -1;
}

void TSourceOptions::DropSelectionUnlessMapped() {
    if (m_MapColumns) return;
    m_SelectedColumns.clear();
    m_SelectedColumnNames.clear();
}

void TSourceOptions::AddSelectedColumn(int ordinal, std::string_view name) {
    m_SelectedColumns.push_back(std::to_string(ordinal));
    m_SelectedColumnNames.emplace_back(name);
}

void TSourceOptions::RebuildOriginIndex() {
    m_OriginIndex.clear();
    m_OriginIndex.reserve(m_OriginColumnNames.size());
    for (size_t i = 0; i < m_OriginColumnNames.size(); ++i)
        m_OriginIndex.emplace(FoldCase(m_OriginColumnNames[i]), static_cast<int>(i));
}

}  // namespace ostrella
