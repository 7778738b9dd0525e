// Huge XML files: reading every row and value through the XML reader, in memory and as a stream,
// plain and packed, with the rows per second and the peak memory of the process.
//
// Two shapes, generated here:
//   nested  the records of the whole-import benchmark (bench/import_data.py): <customers> of
//           <customer id status> with leaf children and one nested <address>, entities and
//           non-ASCII text, indented over 14 lines per record
//   flat    one attribute row per line, as in the dumps of Q&A sites:
//           <row Id PostTypeId CreationDate Score Body/> with entities and non-ASCII text in Body
//
// Usage:
//   BXmlStream generate SHAPE FILE (--records=N | --size-mb=N) [--pack=gzip|zstd]
//       writes FILE (and FILE.gz / FILE.zst when packed)
//   BXmlStream read SHAPE FILE memory|stream
//       reads every row and value once as the row loop does; prints rows, seconds, rows/s, MB/s
//       and the peak resident memory of the process (one reading per process, so the peak is its own)
// bench/huge_bench.sh runs the comparisons side by side, with the whole import into MariaDB.
#include <sys/resource.h>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "persistence/UAppSettings.h"
#include "source/UXmlDocumentCache.h"
#include "source/UXmlReader.h"

namespace {

using namespace ostrella;

// The names carry entities and multi-byte UTF-8, so the reader has to decode both.
const char* const kNames[] = {"Jürgen Müller &amp; Söhne", "Åsa Lindström", "François Dupont", "Zoë O'Brien",
                              "Łukasz Wójcik", "Ole Nordmann &amp; Co.", "Παναγιώτης Ζαχαρίου", "Иван Петров",
                              "山田 太郎", "María José García"};
const char* const kCities[] = {"München", "Malmö", "Besançon", "Zürich", "Kraków", "Tromsø", "Αθήνα", "Москва", "東京", "Sevilla"};
const char* const kStreets[] = {"Hauptstraße", "Storgatan", "Rue de la Paix", "Bahnhofstrasse", "ulica Długa",
                                "Strandveien", "Odos Ermou", "ulitsa Arbat", "Ginza-dori", "Calle Sierpes"};
const char* const kStatus[] = {"active", "closed", "pending", "on hold"};
// The bodies are escaped HTML inside attribute values. "&amp;lt;" decodes only to the text "&lt;",
// not to a tag.
const char* const kBodies[] = {
    "&lt;p&gt;How do I read a 10 GB XML file in C++ without loading it &amp; keep memory flat?&lt;/p&gt;",
    "&lt;p&gt;Grüße aus Köln: die Datei ist &quot;gültig&quot;, aber der Parser sagt &apos;nein&apos;.&lt;/p&gt;",
    "&lt;p&gt;Пример: &lt;code&gt;SELECT * FROM t WHERE a &amp;lt; 5&lt;/code&gt; — почему медленно?&lt;/p&gt;",
    "&lt;blockquote&gt;東京の天気は晴れ &amp; 気温は 25°C です&lt;/blockquote&gt;&lt;p&gt;Why?&lt;/p&gt;",
};

// Writes one nested customer record. For i = 0 this gives id 1, status active, the first name,
// since "2000-01-01" and zip "00000".
void AppendNested(std::string& out, size_t i) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer,
                  "  <customer id=\"%zu\" status=\"%s\">\n    <name>%s</name>\n    <email>customer%zu@example.com</email>\n"
                  "    <balance>%zu.%02zu</balance>\n    <since>20%02zu-%02zu-%02zu</since>\n    <address>\n"
                  "      <street>%s %zu</street>\n      <city>%s</city>\n      <zip>%05zu</zip>\n    </address>\n",
                  i + 1, kStatus[i % 4], kNames[i % 10], i, (i * 37) % 100000, i % 100, i % 24, i % 12 + 1, i % 28 + 1,
                  kStreets[(i / 10) % 10], i % 200 + 1, kCities[(i / 3) % 10], (i * 13) % 100000);
    out += buffer;
    out += "    <note>Deliver &lt;urgent&gt; before 10; ask Ødegård &amp; Co</note>\n  </customer>\n";
}

void AppendFlat(std::string& out, size_t i) {
    char buffer[768];
    // For i = 1 this gives Id 2, PostTypeId 2, CreationDate "2009-02-02T01:01:07.001", Score 31
    // and the second body.
    std::snprintf(buffer, sizeof buffer,
                  "  <row Id=\"%zu\" PostTypeId=\"%zu\" CreationDate=\"20%02zu-%02zu-%02zuT%02zu:%02zu:%02zu.%03zu\" Score=\"%zu\" "
                  "Body=\"%s\" />\n",
                  i + 1, i % 2 + 1, 8 + i % 16, i % 12 + 1, i % 28 + 1, i % 24, i % 60, (i * 7) % 60, i % 1000, (i * 31) % 500,
                  kBodies[i % 4]);
    out += buffer;
}

// Ties together a shape's document head and tail, the function that appends one record, and the
// data item and sublevel the reader is opened with.
struct TShape {
    const char* head;
    const char* tail;
    void (*append)(std::string&, size_t);
    const char* dataItem;
    int sublevel;
};

// Nested records are read at sublevel 2 and flat rows at sublevel 1. An unknown name throws, and
// main turns that into exit code 1.
TShape ShapeOf(const std::string& name) {
    if (name == "nested")
        return {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<customers>\n", "</customers>\n", AppendNested,
                "<customers>|<customer>", 2};
    if (name == "flat")
        return {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<posts>\n", "</posts>\n", AppendFlat, "<posts>|<row>", 1};
    throw std::runtime_error("unknown shape " + name + " (nested or flat)");
}

double PeakRssMiB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Pack(const std::string& file, const std::string& kind) {
    // Any kind other than gzip is named ".zst". Unknown kinds throw before anything is opened.
    const std::string target = file + (kind == "gzip" ? ".gz" : ".zst");
    struct archive* a = archive_write_new();
    // The raw format writes one compressed stream of the file rather than an archive. libarchive
    // still needs the one header entry written below.
    archive_write_set_format_raw(a);
    if (kind == "gzip") archive_write_add_filter_gzip(a);
    else if (kind == "zstd") archive_write_add_filter_zstd(a);
    else throw std::runtime_error("unknown packing " + kind);
    if (archive_write_open_filename(a, target.c_str()) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, std::filesystem::path(file).filename().c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_write_header(a, entry);
    std::ifstream in(file, std::ios::binary);
    std::string buffer(size_t{1} << 20, '\0');
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = in.gcount();
        // gcount covers the last, short read. A negative result from archive_write_data throws
        // with libarchive's message.
        if (got > 0 && archive_write_data(a, buffer.data(), static_cast<size_t>(got)) < 0)
            throw std::runtime_error(archive_error_string(a));
    }
    archive_entry_free(entry);
    archive_write_close(a);
    archive_write_free(a);
}

// A nonzero record count wins over the size. If both are 0, the limit is 0 and the file gets only
// its head and tail.
int Generate(const TShape& shape, const std::string& file, size_t records, size_t sizeMb, const std::string& pack) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file);
    std::string chunk = shape.head;
    // The size is counted in MiB, while the printouts divide by 1,000,000. For example,
    // --size-mb=100 gives a limit of 104,857,600 bytes.
    const uint64_t limit = static_cast<uint64_t>(sizeMb) << 20;
    uint64_t written = 0;
    size_t i = 0;
    for (;; ++i) {
        // The check runs before each append and counts the bytes written plus the bytes still
        // buffered, so the file may exceed the limit by one record plus the tail.
        if (records > 0 ? i >= records : written + chunk.size() >= limit) break;
        shape.append(chunk, i);
        // Writing in 4 MiB pieces keeps the generator's memory bounded whatever the file size.
        if (chunk.size() >= (size_t{4} << 20)) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            written += chunk.size();
            chunk.clear();
        }
    }
    chunk += shape.tail;
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out.close();
    // i equals the number of records written, because the loop stops before appending record i.
    std::cout << file << ": " << i << " records, " << std::filesystem::file_size(file) / 1000000 << " MB\n";
    if (!pack.empty()) {
        Pack(file, pack);
        const std::string target = file + (pack == "gzip" ? ".gz" : ".zst");
        std::cout << target << ": " << std::filesystem::file_size(target) / 1000000 << " MB\n";
    }
    return 0;
}

int Read(const TShape& shape, const std::string& file, const std::string& mode) {
    // "stream" sets the threshold to 0 and "memory" to 2^40. The Streamed() value printed below
    // shows which path the reader took.
    AppSettings().XmlStreamAboveMB = mode == "stream" ? 0 : (int64_t{1} << 40);
    const auto start = std::chrono::steady_clock::now();
    TXmlReader reader;
    reader.SetFileName(file);
    reader.SetDataItem(shape.dataItem);
    reader.SetSublevel(shape.sublevel);
    reader.Open();
    const int64_t total = reader.TotalRows();
    // Rows start at index 1 and are visited only while the row number stays within TotalRows. An
    // empty file skips the loop.
    if (total > 0) reader.GotoIndex(1);
    int64_t rows = 0;
    size_t bytes = 0;
    while (reader.HasNext() && reader.RowNo() <= total) {
        // Summing the value sizes makes every value actually produced. A zero total prints "(no
        // values)".
        for (int c = 0; c < reader.ColumnCount(); ++c) bytes += reader.FilteredValue(c).size();
        ++rows;
        reader.Next();
    }
    reader.Close();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fileMb = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    // The shape name comes from the data item's second character: 'c' in "<customers>" means
    // nested, anything else means flat.
    std::printf("%-6s %-6s %s: %lld rows, %d columns, %.2f s, %.0f rows/s, %.1f MB/s of file, peak RSS %.1f MiB (streamed: %s)\n",
                shape.dataItem[1] == 'c' ? "nested" : "flat", mode.c_str(), file.c_str(), static_cast<long long>(rows),
                reader.ColumnCount(), seconds, static_cast<double>(rows) / seconds, fileMb / seconds, PeakRssMiB(),
                reader.Streamed() ? "yes" : "no");
    if (bytes == 0) std::printf("(no values)\n");
    return 0;
}

// Returns the text after the prefix in the first argument that starts with it, or an empty string
// if none does. For example, "--records=5000" gives "5000".
std::string Option(int argc, char** argv, const std::string& name) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name.c_str(), name.size()) == 0) return argv[i] + name.size();
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 4 && std::string(argv[1]) == "generate") {
            const std::string records = Option(argc, argv, "--records=");
            const std::string size = Option(argc, argv, "--size-mb=");
            // stoul throws on text that is not a number, which the catch below turns into exit
            // code 1.
            return Generate(ShapeOf(argv[2]), argv[3], records.empty() ? 0 : std::stoul(records), size.empty() ? 0 : std::stoul(size),
                            Option(argc, argv, "--pack="));
        }
        if (argc >= 5 && std::string(argv[1]) == "read") return Read(ShapeOf(argv[2]), argv[3], argv[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "BXmlStream: %s\n", e.what());
        return 1;
    }
    // An unknown command or too few arguments falls through to this usage text and exit code 2.
    std::fprintf(stderr, "usage: BXmlStream generate SHAPE FILE (--records=N | --size-mb=N) [--pack=gzip|zstd]\n"
                         "       BXmlStream read SHAPE FILE memory|stream\n");
    return 2;
}
