// Fuzz target: the XML reader over arbitrary bytes with arbitrary record settings.
//
// Input layout: byte 0 chooses Sublevel (0..4) and byte 1 the extra steps; then one line of
// DataItem, one line of RecordOn, and the rest is the file's bytes. Every run reads the whole
// table through the reader contract the way the row loop does, and checks that the reader agrees
// with itself: stepping delivers TotalRows rows, and GotoIndex(k) shows what stepping showed at k.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/UFuzzSupport.h"
#include "source/UXmlDocumentCache.h"
#include "source/UXmlReader.h"
#include "util/UErrors.h"

namespace {

using namespace ostrella;

// Keeps single runs short; the properties hold for any prefix of the table.
constexpr int64_t kMaxRows = 300;
constexpr int kMaxColumns = 100;

using TRow = std::vector<std::string>;

TRow CurrentRow(TXmlReader& reader) {
    TRow row;
    const int columns = std::min(reader.ColumnCount(), kMaxColumns);
    for (int i = 0; i < columns; ++i) {
        row.emplace_back(reader.Value(i));
        (void)reader.FilteredValue(i);
    }
    return row;
}

std::string Describe(const TRow& row) {
    std::string text;
    for (const std::string& value : row) text += "[" + value + "]";
    return text;
}

void Configure(TXmlReader& reader, const std::string& path, int sublevel, std::string_view dataItem,
               std::string_view recordOn, bool fileNameColumn) {
    reader.SetFileName(path);
    reader.SetDataItem(dataItem);
    reader.SetSublevel(sublevel);
    reader.SetRecordOn(recordOn);
    reader.SetAddFileNameColumn(fileNameColumn);
}

// Reads like the row loop; a row that fails to load is skipped, as the row loop does after
// counting it as an error. When no row failed, compares stepping with TotalRows and GotoIndex.
void ReadTable(TXmlReader& reader) {
    reader.Open();
    const int64_t total = reader.TotalRows();
    for (int i = 0; i < reader.ColumnCount(); ++i) (void)reader.ColumnName(i);
    if (total <= 0) {
        reader.Close();
        return;
    }
    reader.GotoIndex(1);
    if (reader.RowNo() != 1) fuzz::Fail("GotoIndex(1) after Open is not row 1", std::to_string(reader.RowNo()));

    std::vector<TRow> rows;
    bool clean = true;
    while (reader.HasNext() && reader.RowNo() <= total && reader.RowNo() <= kMaxRows) {
        rows.push_back(CurrentRow(reader));
        try {
            reader.Next();
        } catch (const EOstrellaError&) {
            clean = false;  // the reader has moved on; the row loop counts an error here
        }
    }
    if (clean && total <= kMaxRows && static_cast<int64_t>(rows.size()) != total)
        fuzz::Fail("stepping does not deliver TotalRows rows",
             std::to_string(rows.size()) + " rows, TotalRows " + std::to_string(total));
    if (!clean) {
        reader.Close();
        return;
    }
    // Jumping to a row shows what stepping showed there.
    const int64_t checks[] = {static_cast<int64_t>(rows.size()), static_cast<int64_t>(rows.size() + 1) / 2, 1};
    for (const int64_t k : checks) {
        if (k < 1) continue;
        reader.GotoIndex(k);
        if (reader.RowNo() != k) fuzz::Fail("GotoIndex lands on another row", std::to_string(k));
        const TRow row = CurrentRow(reader);
        if (row != rows[static_cast<size_t>(k - 1)])
            fuzz::Fail("GotoIndex shows other values than stepping",
                 "row " + std::to_string(k) + ": " + Describe(row) + " vs " + Describe(rows[static_cast<size_t>(k - 1)]));
    }
    reader.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)fuzz::WorkDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TInputCursor input(data, size);
    const int sublevel = input.Byte() % 5;
    const uint8_t steps = input.Byte();
    const std::string_view dataItem = input.Line();
    const std::string_view recordOn = input.Line();
    const std::string path = fuzz::WriteInput("input.xml", input.Rest()).string();

    TXmlDocCache::Clear();
    try {
        TXmlReader reader;
        Configure(reader, path, sublevel, dataItem, recordOn, (steps & 1) != 0);
        ReadTable(reader);
    } catch (const EOstrellaError&) {
        // A clear refusal of the file or of the settings is a correct outcome.
    }
    if (steps & 2) {
        try {
            TXmlReader reader;
            Configure(reader, path, sublevel, dataItem, recordOn, false);
            reader.ReadRootName();
            reader.ListChildElementNames();
            (void)reader.ProbeDataItem(dataItem);
        } catch (const EOstrellaError&) {
        }
    }
    (void)TXmlReader::RootNameOfHead(input.Rest().substr(0, 4096));
    (void)TXmlReader::SplitRecordOn(recordOn);
    TXmlDocCache::Clear();
    return 0;
}
