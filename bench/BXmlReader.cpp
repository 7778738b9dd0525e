// Reading XML through the reader contract: every row and every value, as the row loop does.
//
// Files are generated into /tmp (realistic records: attributes, leaf children, one nested level,
// entities, non-ASCII text). Extra options before the Google Benchmark ones:
//   --xml-file=PATH      the big file, read as it is (default /tmp/ostrella_bench_records.xml,
//                        generated when missing or smaller than --xml-size-mb); a file named here
//                        is written only with --generate-only
//   --xml-size-mb=N      its size when it has to be generated (default 500)
//   --generate-only      write the big file and stop
//   --read-once          read the big file once, print MB/s, rows/s and stop (for /usr/bin/time -v)
// bench/xml_reader_bench.sh runs the big file side by side with xmllint --noout.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "source/UXmlDocumentCache.h"
#include "source/UXmlReader.h"
#include "source/UXmlRecordScanner.h"

namespace {

using namespace ostrella;

std::string g_bigFile = "/tmp/ostrella_bench_records.xml";
size_t g_bigSizeMb = 500;

const char* const kNames[] = {"Jürgen Müller &amp; Söhne GmbH", "Åsa Lindström", "François Dupont", "Zoë O'Brien",
                              "Łukasz Wójcik", "Ole Nordmann &amp; Co.", "Παναγιώτης Ζαχαρίου", "Иван Петров",
                              "山田 太郎", "María José García"};
const char* const kCities[] = {"München", "Malmö", "Besançon", "Zürich", "Kraków", "Tromsø", "Αθήνα", "Москва", "東京", "Sevilla"};
const char* const kStreets[] = {"Hauptstraße", "Storgatan", "Rue de la Paix", "Bahnhofstrasse", "ulica Długa",
                                "Strandveien", "Odos Ermou", "ulitsa Arbat", "Ginza-dori", "Calle Sierpes"};
const char* const kStatus[] = {"active", "closed", "pending", "on hold"};

// One record of about 600 bytes.
void AppendRecord(std::string& out, size_t i) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "  <customer id=\"%zu\" status=\"%s\" updated=\"2024-%02zu-%02zuT%02zu:%02zu:%02zu\">\n", i + 1,
                  kStatus[i % 4], i % 12 + 1, i % 28 + 1, i % 24, i % 60, (i * 7) % 60);
    out += buffer;
    out += "    <name>";
    out += kNames[i % 10];
    out += "</name>\n";
    std::snprintf(buffer, sizeof buffer, "    <email>customer%zu@example.com</email>\n    <phone>+49 30 %07zu</phone>\n", i,
                  (i * 7919) % 10000000);
    out += buffer;
    std::snprintf(buffer, sizeof buffer, "    <balance currency=\"EUR\">%zu.%02zu</balance>\n    <since>20%02zu-%02zu-%02zu</since>\n",
                  (i * 37) % 100000, i % 100, i % 24, i % 12 + 1, i % 28 + 1);
    out += buffer;
    out += "    <address type=\"billing\">\n      <street>";
    out += kStreets[(i / 10) % 10];
    std::snprintf(buffer, sizeof buffer, " %zu</street>\n      <city>", i % 200 + 1);
    out += buffer;
    out += kCities[(i / 3) % 10];
    std::snprintf(buffer, sizeof buffer, "</city>\n      <zip>%05zu</zip>\n      <country>%s</country>\n    </address>\n", (i * 13) % 100000,
                  (i % 3 == 0) ? "DE" : "SE");
    out += buffer;
    out += "    <note>Delivery &lt;urgent&gt; — before 10 o'clock; ask for Mr. Ødegård &amp; leave at the door</note>\n";
    out += "  </customer>\n";
}

void GenerateRecords(const std::string& path, size_t targetBytes, size_t& records) {
    std::ofstream file(path, std::ios::binary);
    file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<customers>\n";
    std::string chunk;
    size_t written = 0;
    records = 0;
    while (written < targetBytes) {
        chunk.clear();
        for (int k = 0; k < 1000; ++k) AppendRecord(chunk, records++);
        file << chunk;
        written += chunk.size();
    }
    file << "</customers>\n";
}

// Records with `columns` distinct leaf children each.
void GenerateWide(const std::string& path, size_t records, size_t columns) {
    std::ofstream file(path, std::ios::binary);
    file << "<rows>\n";
    std::string chunk;
    for (size_t r = 0; r < records; ++r) {
        chunk = "<row>";
        for (size_t c = 0; c < columns; ++c) {
            chunk += "<f" + std::to_string(c) + ">v" + std::to_string(r * columns + c) + "</f" + std::to_string(c) + ">";
        }
        chunk += "</row>\n";
        file << chunk;
    }
    file << "</rows>\n";
}

struct TReadResult {
    int64_t rows = 0;
    int64_t values = 0;
    size_t bytes = 0;
};

// Opens the reader and reads every row and value the way the row loop does.
TReadResult ReadEverything(const std::string& path, const std::string& dataItem, int sublevel) {
    TXmlReader reader;
    reader.SetFileName(path);
    reader.SetDataItem(dataItem);
    reader.SetSublevel(sublevel);
    reader.Open();
    TReadResult result;
    int64_t total = reader.TotalRows();
    int columns = reader.ColumnCount();
    if (total > 0) reader.GotoIndex(1);
    while (reader.HasNext() && reader.RowNo() <= total) {
        for (int i = 0; i < columns; ++i) {
            std::string_view value = reader.FilteredValue(i);
            result.bytes += value.size();
            ++result.values;
        }
        ++result.rows;
        reader.Next();
    }
    reader.Close();
    return result;
}

bool g_bigFileGiven = false;  // --xml-file: read as it is, written only by --generate-only

void EnsureBigFile(bool generate = false) {
    std::error_code ec;
    if (g_bigFileGiven && !generate) {
        if (!std::filesystem::is_regular_file(g_bigFile, ec)) throw std::runtime_error("--xml-file: no such file: " + g_bigFile);
        return;
    }
    if (std::filesystem::exists(g_bigFile, ec) && std::filesystem::file_size(g_bigFile, ec) >= g_bigSizeMb * 1000 * 1000) return;
    size_t records = 0;
    GenerateRecords(g_bigFile, g_bigSizeMb * 1000 * 1000, records);
}

// The big file: parse (not cached between iterations) plus all rows and values.
void BM_BigFileAllRows(benchmark::State& state) {
    EnsureBigFile();
    size_t fileBytes = std::filesystem::file_size(g_bigFile);
    TReadResult last;
    for (auto _ : state) {
        TXmlDocCache::Clear();
        last = ReadEverything(g_bigFile, "<customers>|<customer>", 2);
        benchmark::DoNotOptimize(last.bytes);
    }
    TXmlDocCache::Clear();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileBytes));
    state.SetItemsProcessed(state.iterations() * last.rows);
    state.counters["rows"] = static_cast<double>(last.rows);
    state.counters["values"] = static_cast<double>(last.values);
}
BENCHMARK(BM_BigFileAllRows)->Iterations(1)->Unit(benchmark::kMillisecond);

// Record counts: the time per record must stay flat as the file grows (nothing quadratic).
void BM_RecordCount(benchmark::State& state) {
    size_t records = static_cast<size_t>(state.range(0));
    std::string path = "/tmp/ostrella_bench_count_" + std::to_string(records) + ".xml";
    {
        std::ofstream file(path, std::ios::binary);
        file << "<customers>\n";
        std::string chunk;
        for (size_t i = 0; i < records; ++i) {
            chunk.clear();
            AppendRecord(chunk, i);
            file << chunk;
        }
        file << "</customers>\n";
    }
    TReadResult last;
    for (auto _ : state) {
        TXmlDocCache::Clear();
        last = ReadEverything(path, "<customers>|<customer>", 2);
    }
    TXmlDocCache::Clear();
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * last.rows);
    state.counters["ns_per_record"] =
        benchmark::Counter(static_cast<double>(last.rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecordCount)->Arg(250000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The record scan alone (tags walked once, records found), in memory: the part of opening a big
// file that comes before its first row.
void BM_ScanRecords(benchmark::State& state) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<customers>\n";
    for (size_t i = 0; i < 100000; ++i) AppendRecord(text, i);
    text += "</customers>\n";
    size_t records = 0;
    for (auto _ : state) {
        TXmlRecordScanner scanner({}, "customer");  // the root is the container
        if (!scanner.Scan(text)) state.SkipWithError("scan refused the text");
        records = scanner.Records().size();
        benchmark::DoNotOptimize(records);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
}
BENCHMARK(BM_ScanRecords)->Unit(benchmark::kMillisecond);

// Wide records (group starts, column discovery and name lookup): time per value must stay flat
// from 500 to 2,000 to 4,000 columns.
void BM_WideRecords(benchmark::State& state) {
    size_t columns = static_cast<size_t>(state.range(0));
    size_t records = 400000 / columns;
    std::string path = "/tmp/ostrella_bench_wide_" + std::to_string(columns) + ".xml";
    GenerateWide(path, records, columns);
    TReadResult last;
    for (auto _ : state) {
        TXmlDocCache::Clear();
        last = ReadEverything(path, "<rows>|<row>", 1);
        // Group starts never visit the last child of a record of 500 or more children.
        if (last.rows != static_cast<int64_t>(records) || last.values != static_cast<int64_t>(records * (columns - 1)))
            state.SkipWithError("not every row was read");
    }
    TXmlDocCache::Clear();
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * last.values);
    state.counters["ns_per_value"] =
        benchmark::Counter(static_cast<double>(last.values), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WideRecords)->Arg(500)->Arg(2000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One record with 2,000 columns: opening (column discovery) and reading it.
void BM_OneRecordTwoThousandColumns(benchmark::State& state) {
    std::string path = "/tmp/ostrella_bench_one_wide.xml";
    GenerateWide(path, 1, 2000);
    for (auto _ : state) {
        TReadResult result = ReadEverything(path, "<rows>|<row>", 1);
        if (result.rows != 1 || result.values != 1999) state.SkipWithError("not every row was read");
    }
    TXmlDocCache::Clear();
    std::filesystem::remove(path);
}
BENCHMARK(BM_OneRecordTwoThousandColumns)->Unit(benchmark::kMicrosecond);

int ReadOnce() {
    EnsureBigFile();
    auto start = std::chrono::steady_clock::now();
    TReadResult result = ReadEverything(g_bigFile, "<customers>|<customer>", 2);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double megabytes = static_cast<double>(std::filesystem::file_size(g_bigFile)) / 1e6;
    std::printf("file %s: %.1f MB, %lld rows, %lld values, %.2f s, %.1f MB/s, %.0f rows/s\n", g_bigFile.c_str(), megabytes,
                static_cast<long long>(result.rows), static_cast<long long>(result.values), seconds, megabytes / seconds,
                static_cast<double>(result.rows) / seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool generateOnly = false;
    bool readOnce = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--xml-file=", 0) == 0) {
            g_bigFile = arg.substr(11);
            g_bigFileGiven = true;
        } else if (arg.rfind("--xml-size-mb=", 0) == 0) {
            g_bigSizeMb = std::stoul(arg.substr(14));
        } else if (arg == "--generate-only") {
            generateOnly = true;
        } else if (arg == "--read-once") {
            readOnce = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    try {
        if (generateOnly) {
            EnsureBigFile(true);
            std::printf("%s: %llu bytes\n", g_bigFile.c_str(), static_cast<unsigned long long>(std::filesystem::file_size(g_bigFile)));
            return 0;
        }
        if (readOnce) return ReadOnce();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
