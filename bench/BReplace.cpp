// The cost of a Replace that keeps the old rows until it commits (delete and load in one
// transaction, batches with savepoints) beside the plain truncate-then-append, on a table that
// already holds as many rows as the run brings. Needs the test server's address in
// OSTRELLA_TEST_MYSQL_HOST/PORT/USER/PASSWORD/DATABASE (source /tmp/devsvc/env.sh).
// OSTRELLA_BENCH_ROWS sets the row count (default 1000000).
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

constexpr const char* kTable = "g_bench_replace";

// The table with as many old rows as the run brings new ones (same keys), not timed.
void CreateFilledTable(const char* engine) {
    CreateRowsTable(kTable, engine);
    auto& c = Connection();
    c.Execute(std::string("insert into ") + kTable + " select seq, 'old', concat('Old customer ', seq), 1.5, 1, "
              "now(), 'an old note that the replace removes', 'Oslo', '00000' from seq_1_to_" +
              std::to_string(Rows().count));
}

// Writes every row through the table writer with the load type; returns the failed-row count.
int64_t WriteRows(const std::string& loadType, bool* oneTransaction) {
    auto& c = Connection();
    TMysqlDBDictionary dictionary;
    dictionary.SetConnection(&c);
    TDBTableStruct ts;
    ts.SetDBType("Mysql");
    ts.Schema = Env("OSTRELLA_TEST_MYSQL_DATABASE");
    ts.TableName = kTable;
    ts.LoadType = loadType;
    FillStruct(ts, c, dictionary);
    ts.DateFormats.SetValue("created", kDateFormat);
    TMysqlWriter writer;
    writer.SetConnection(&c);
    writer.SetTableStruct(&ts);
    writer.BeforeWork();
    *oneTransaction = writer.WritesInOneTransaction();
    const TRows& rows = Rows();
    int64_t failed = 0;
    for (std::size_t r = 0; r < rows.count; ++r) {
        writer.NewRow();
        for (int f = 0; f < kColumns; ++f) writer.SetValue(f, rows.Value(r, f));
        try {
            writer.Write();
        } catch (const std::exception&) {
            failed += writer.GetErrorCount();
        }
    }
    try {
        writer.FlushBatch();
    } catch (const std::exception&) {
        failed += writer.GetErrorCount();
    }
    writer.AfterWork();
    return failed;
}

// kind: "replace" (the writer's Replace), "truncate" (truncate table, then Append: how Replace
// emptied every table before) or "delete" (only the emptying of the one-transaction Replace:
// delete and commit, no rows written).
void Run(benchmark::State& state, const char* engine, const std::string& kind) {
    const std::size_t count = Rows().count;
    for (auto _ : state) {
        state.PauseTiming();
        CreateFilledTable(engine);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        bool oneTransaction = false;
        int64_t failed = 0;
        if (kind == "delete") {
            Connection().StartTransaction();
            Connection().Execute(std::string("delete from ") + kTable);
            Connection().Commit();
            oneTransaction = true;
        } else if (kind == "truncate") {
            Connection().Execute(std::string("truncate table ") + kTable);
            failed = WriteRows("Append", &oneTransaction);
        } else {
            failed = WriteRows("Replace", &oneTransaction);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        const auto inTable = Connection().Query(std::string("select count(*) from ") + kTable).Value(0, 0);
        if (failed != 0 || inTable != (kind == "delete" ? std::string("0") : std::to_string(count)))
            state.SkipWithError("rows failed or missing");
        state.SetLabel(oneTransaction ? "one transaction" : "emptied at once");
        ReportRows(state, count, seconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return RunWithServer("BReplace", argc, argv, {
        {"Replace_InnoDB_OneTransaction", [](benchmark::State& s) { Run(s, "InnoDB", "replace"); }},
        {"Replace_InnoDB_TruncateThenAppend", [](benchmark::State& s) { Run(s, "InnoDB", "truncate"); }},
        {"Replace_InnoDB_DeleteOnly", [](benchmark::State& s) { Run(s, "InnoDB", "delete"); }},
        {"Replace_MyISAM_Truncate", [](benchmark::State& s) { Run(s, "MyISAM", "replace"); }},
    });
}
