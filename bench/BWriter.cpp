// Writing generated rows into MariaDB through the table writer alone (no XML), side by side with
// LOAD DATA LOCAL INFILE of the same rows as CSV. Needs the test server's address in
// OSTRELLA_TEST_MYSQL_HOST/PORT/USER/PASSWORD/DATABASE (source /tmp/devsvc/env.sh).
// OSTRELLA_BENCH_ROWS sets the row count (default 1000000); Update and Upsert use a fifth of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "connection/UMysqlConnection.h"
#include "schema/UMysqlDBDictionary.h"
#include "schema/UTableStruct.h"
#include "writer/UMysqlWriter.h"
#include "writer/UTableStructFill.h"

#include "bench/UBenchRows.h"

namespace {

using namespace ostrella;
using namespace ostrella::bench;

// Every benchmark writes into this table. CreateTable is called with timing paused before each
// iteration.
constexpr const char* kTable = "g_bench_rows";

void CreateTable() { CreateRowsTable(kTable); }

// Writes `count` rows through the writer; returns the failed-row count.
int64_t WriteRows(const std::string& mode, const std::string& loadType, std::size_t count, bool background,
                  std::string* usedMode = nullptr) {
    // One shared connection serves the dictionary, the writer and the LOAD DATA path.
    auto& c = Connection();
    TMysqlDBDictionary dictionary;
    dictionary.SetConnection(&c);
    TDBTableStruct ts;
    ts.SetDBType("Mysql");
    ts.Schema = Env("OSTRELLA_TEST_MYSQL_DATABASE");
    ts.TableName = kTable;
    ts.LoadType = loadType;
    ts.UpdateKey = "id";
    FillStruct(ts, c, dictionary);
    // The created column gets the same kDateFormat that the CSV load passes to str_to_date, so
    // both paths parse the same date text.
    ts.DateFormats.SetValue("created", kDateFormat);
    TMysqlWriter writer;
    writer.SetForcedWriteMode(mode);
    writer.SetConnection(&c);
    writer.SetTableStruct(&ts);
    writer.SetBackgroundSend(background);
    writer.BeforeWork();
    // The mode is read after BeforeWork, so it reports the mode in effect. The Chosen benchmarks,
    // which pass an empty mode, show it as their label.
    if (usedMode) *usedMode = writer.WriteMode();
    const TRows& rows = Rows();
    int64_t failed = 0;
    for (std::size_t r = 0; r < count; ++r) {
        writer.NewRow();
        // Field f of row r comes from the shared generated rows. The column order here matches the
        // column list of the LOAD DATA statement.
        for (int f = 0; f < kColumns; ++f) writer.SetValue(f, rows.Value(r, f));
        try {
            writer.Write();
        } catch (const std::exception&) {
            // In batch mode a failing Write counts the writer's error count. Otherwise it counts
            // as one row.
            failed += writer.IsBatchWrite() ? writer.GetErrorCount() : 1;
        }
    }
    // Rows left in an unfinished batch are sent by FlushBatch, and its failures are added to the
    // count.
    if (writer.IsBatchWrite()) {
        try {
            writer.FlushBatch();
        } catch (const std::exception&) {
            failed += writer.GetErrorCount();
        }
    }
    writer.AfterWork();
    return failed;
}

void LoadDataCsv(benchmark::State& state) {
    const TRows& rows = Rows();
    for (auto _ : state) {
        state.PauseTiming();
        CreateTable();
        // The same rows as CSV; building the text is part of a loader's work, so it is timed.
        state.ResumeTiming();
        // Time is taken by hand from after the table is created, and the elapsed seconds become
        // the iteration time.
        const auto start = std::chrono::steady_clock::now();
        std::string csv;
        // The extra 40 bytes per row allow for the quotes, commas, escapes and newline around each
        // row's values.
        csv.reserve(rows.arena.size() + rows.count * 40);
        for (std::size_t r = 0; r < rows.count; ++r) {
            for (int f = 0; f < kColumns; ++f) {
                if (f > 0) csv += ',';
                csv += '"';
                for (const char ch : rows.Value(r, f)) {
                    // Quotes and backslashes get a backslash before them, matching ENCLOSED BY '"'
                    // and ESCAPED BY '\\' in the statement.
                    if (ch == '"' || ch == '\\') csv += '\\';
                    csv += ch;
                }
                csv += '"';
            }
            csv += '\n';
        }
        // created is read into @created and converted with str_to_date. Every other field maps by
        // position to the column list, so the list must stay in kColumns order.
        const uint64_t loaded = Connection().LoadDataFromMemory(
            std::string("LOAD DATA LOCAL INFILE 'rows.csv' INTO TABLE ") + kTable +
                " CHARACTER SET utf8mb4 FIELDS TERMINATED BY ',' ENCLOSED BY '\"' ESCAPED BY '\\\\'"
                " LINES TERMINATED BY '\\n' (id,status,name,price,qty,@created,note,city,zip)"
                " SET created = str_to_date(@created, '" + kDateFormat + "')",
            csv);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        // The loader's returned row count must equal the generated count, or the run is marked as
        // an error.
        if (loaded != rows.count) state.SkipWithError("LOAD DATA did not load every row");
        ReportRows(state, rows.count, seconds);
    }
}

// background adds the send thread, and " +send thread" is then appended to the label.
void WriterAppend(benchmark::State& state, std::string mode, bool background) {
    const std::size_t count = Rows().count;
    for (auto _ : state) {
        state.PauseTiming();
        CreateTable();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        std::string used;
        const int64_t failed = WriteRows(mode, "Append", count, background, &used);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (failed != 0) state.SkipWithError("rows failed");
        state.SetLabel(used + (background ? " +send thread" : ""));
        ReportRows(state, count, seconds);
    }
}

void WriterKeyed(benchmark::State& state, std::string loadType, std::string mode) {
    // Keyed loads use a fifth of the rows, for example 200,000 of the default 1,000,000.
    const std::size_t count = Rows().count / 5;
    for (auto _ : state) {
        state.PauseTiming();
        CreateTable();
        // With timing paused, the same first count rows are appended, so every row of the timed
        // keyed write finds its id.
        WriteRows("batch_operate", "Append", count, true);  // the rows to update
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        std::string used;
        const int64_t failed = WriteRows(mode, loadType, count, true, &used);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (failed != 0) state.SkipWithError("rows failed");
        state.SetLabel(used);
        ReportRows(state, count, seconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Runs each named benchmark through the shared server harness.
    return RunWithServer("BWriter", argc, argv, {
        {"LoadDataLocalInfile_Csv", LoadDataCsv},
        {"Writer_Append_Chosen", [](benchmark::State& s) { WriterAppend(s, "", true); }},
        {"Writer_Append_BatchOperate_NoThread", [](benchmark::State& s) { WriterAppend(s, "batch_operate", false); }},
        {"Writer_Append_Loader", [](benchmark::State& s) { WriterAppend(s, "loader", false); }},
        {"Writer_Append_ValuesArray", [](benchmark::State& s) { WriterAppend(s, "values_array", false); }},
        {"Writer_Update_Chosen", [](benchmark::State& s) { WriterKeyed(s, "Update", ""); }},
        {"Writer_Update_OneByOne", [](benchmark::State& s) { WriterKeyed(s, "Update", "one_by_one"); }},
        {"Writer_Upsert_Chosen", [](benchmark::State& s) { WriterKeyed(s, "Upsert", ""); }},
        {"Writer_Upsert_OneByOne", [](benchmark::State& s) { WriterKeyed(s, "Upsert", "one_by_one"); }},
    });
}
