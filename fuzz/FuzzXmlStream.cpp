// Fuzz target: the streamed reading of an XML file against the in-memory reading of the same file.
//
// Input layout (that of the XML reader target): byte 0 chooses Sublevel (0..4) and byte 1 the
// extra steps; then one line of DataItem, one line of RecordOn, and the rest is the file's bytes.
// Step bit 0 packs the file with gzip before the streamed reading; bit 1 streams through windows of
// a few bytes, so that every construct is met cut at a window's end. Whatever the in-memory reading
// accepts, the streamed reading must give the same table: the same columns, TotalRows and rows,
// with the same read errors on the same rows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "fuzz/UFuzzSupport.h"
#include "persistence/UAppSettings.h"
#include "source/UXmlDocumentCache.h"
#include "source/UXmlReader.h"
#include "source/UXmlTextStream.h"
#include "util/UErrors.h"

namespace {

using namespace ostrella;

constexpr int64_t kMaxRows = 300;

struct TTable {
    bool opened = false;
    bool tree = false;  // the in-memory reading built the whole tree
    std::string error;
    std::vector<std::string> columns;
    int64_t totalRows = 0;
    std::vector<std::vector<std::string>> rows;
};

// Reads like the row loop does; a value that fails to read is shown by its message.
TTable ReadTable(const std::string& path, int sublevel, std::string_view dataItem, std::string_view recordOn,
                 int64_t streamAbove) {
    TTable table;
    AppSettings().XmlStreamAboveMB = streamAbove;
    TXmlDocCache::Clear();
    TXmlReader reader;
    try {
        reader.SetFileName(path);
        reader.SetDataItem(dataItem);
        reader.SetSublevel(sublevel);
        reader.SetRecordOn(recordOn);
        reader.Open();
    } catch (const EOstrellaError& e) {
        table.error = e.what();
        return table;
    }
    table.opened = true;
    table.tree = !reader.Streamed() && TXmlDocCache::Contains(path) && TXmlDocCache::GetDocument(path).IsParsed();
    table.totalRows = reader.TotalRows();
    for (int i = 0; i < reader.ColumnCount(); ++i) table.columns.push_back(reader.ColumnName(i));
    if (table.totalRows > 0) reader.GotoIndex(1);
    try {
        while (reader.HasNext() && reader.RowNo() <= table.totalRows && reader.RowNo() <= kMaxRows) {
            std::vector<std::string> row;
            for (int i = 0; i < reader.ColumnCount(); ++i) {
                try {
                    row.emplace_back(reader.FilteredValue(i));
                } catch (const EOstrellaError& e) {
                    row.emplace_back(std::string("(error) ") + e.what());
                }
            }
            table.rows.push_back(std::move(row));
            try {
                reader.Next();
            } catch (const EOstrellaError& e) {
                table.rows.push_back({std::string("(next) ") + e.what()});
            }
        }
    } catch (const EOstrellaError& e) {
        table.rows.push_back({std::string("(stopped) ") + e.what()});
    }
    reader.Close();
    return table;
}

std::string Describe(const TTable& table) {
    std::string text = "columns:";
    for (const std::string& c : table.columns) text += " [" + c + "]";
    text += "; total " + std::to_string(table.totalRows) + "; rows:";
    for (const auto& row : table.rows) {
        text += "\n ";
        for (const std::string& v : row) text += " [" + v + "]";
    }
    return text;
}

std::string Gzip(std::string_view bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size())) + 64;
    std::string out(size, '\0');
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) fuzz::Fail("deflateInit2", "");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) fuzz::Fail("deflate", "");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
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
    const std::string_view bytes = input.Rest();
    const std::string plain = fuzz::WriteInput("input.xml", bytes).string();
    const std::string streamed = (steps & 1) != 0 ? fuzz::WriteInput("input.xml.gz", Gzip(bytes)).string() : plain;

    const TTable memory = ReadTable(plain, sublevel, dataItem, recordOn, int64_t{1} << 40);
    if ((steps & 2) != 0) TXmlTextStream::SetSizes(64, 7);
    const TTable stream = ReadTable(streamed, sublevel, dataItem, recordOn, 0);
    TXmlTextStream::SetSizes(0, 0);
    AppSettings().XmlStreamAboveMB = 1024;
    TXmlDocCache::Clear();
    if (!memory.opened) return 0;  // a file the in-memory reading refuses may read as a stream, or not
    // Known differences, both where the in-memory reading falls back to the tree parser: that
    // parser ends the text at the first NUL byte and passes over a broken DOCTYPE internal subset
    // its own way; the streamed reading refuses such texts.
    const bool treeQuirk = bytes.find('\0') != std::string_view::npos || bytes.find("<!DOCTYPE") != std::string_view::npos;
    if (memory.tree && treeQuirk && !stream.opened) return 0;
    if (!stream.opened) fuzz::Fail("the streamed reading refuses a file the in-memory reading takes", stream.error);
    // Messages name the file: the packed one has another name.
    TTable same = stream;
    if (streamed != plain)
        for (auto& row : same.rows)
            for (std::string& value : row)
                for (size_t at = value.find(streamed); at != std::string::npos; at = value.find(streamed, at + plain.size()))
                    value.replace(at, streamed.size(), plain);
    if (same.columns != memory.columns || same.totalRows != memory.totalRows || same.rows != memory.rows)
        fuzz::Fail("the streamed reading gives another table", "in memory: " + Describe(memory) + "\nstreamed: " + Describe(same));
    return 0;
}
