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

namespace {

using namespace ostrella;

constexpr int kColumns = 9;
constexpr const char* kTable = "g_bench_replace";
constexpr const char* kDateFormat = "%d/%m/%Y %H:%i:%s";

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// All rows' values back to back, addressed by offsets, so that the timed part does not generate.
struct TRows {
    std::string arena;
    std::vector<uint32_t> offsets;  // kColumns per row, plus one
    std::size_t count = 0;
    std::string_view Value(std::size_t row, int column) const {
        const std::size_t i = row * kColumns + static_cast<std::size_t>(column);
        return std::string_view(arena).substr(offsets[i], offsets[i + 1] - offsets[i]);
    }
};

TRows MakeRows(std::size_t count) {
    static const char* kStatus[] = {"new", "paid", "shipped", "returned", "cancelled"};
    static const char* kCities[] = {"Lisboa", "Porto", "Zürich", "Kraków", "São Paulo", "Reykjavík", "Oslo"};
    TRows rows;
    rows.count = count;
    rows.arena.reserve(count * 110);
    rows.offsets.reserve(count * kColumns + 1);
    char b[128];
    auto add = [&](const char* text, int n) {
        rows.offsets.push_back(static_cast<uint32_t>(rows.arena.size()));
        rows.arena.append(text, static_cast<std::size_t>(n));
    };
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned r = static_cast<unsigned>(i * 2654435761u);
        add(b, std::snprintf(b, sizeof b, "%zu", i + 1));
        add(kStatus[r % 5], static_cast<int>(std::strlen(kStatus[r % 5])));
        add(b, std::snprintf(b, sizeof b, "Customer %u of batch %zu", r % 100000, i / 1000));
        add(b, std::snprintf(b, sizeof b, "%u.%02u", r % 100000, r % 100));
        add(b, std::snprintf(b, sizeof b, "%u", r % 500));
        add(b, std::snprintf(b, sizeof b, "%02u/%02u/%04u %02u:%02u:%02u", 1 + r % 28, 1 + (r >> 5) % 12,
                             2000 + (r >> 9) % 25, (r >> 3) % 24, (r >> 7) % 60, (r >> 11) % 60));
        add(b, std::snprintf(b, sizeof b, "Note for order %zu: handle with care, it's fragile", i + 1));
        add(kCities[r % 7], static_cast<int>(std::strlen(kCities[r % 7])));
        add(b, std::snprintf(b, sizeof b, "%05u", r % 99999));
    }
    rows.offsets.push_back(static_cast<uint32_t>(rows.arena.size()));
    return rows;
}

std::size_t RowCount() {
    const std::string n = Env("OSTRELLA_BENCH_ROWS");
    return n.empty() ? 1000000 : static_cast<std::size_t>(std::stoull(n));
}

const TRows& Rows() {
    static const TRows rows = MakeRows(RowCount());
    return rows;
}

TMysqlConnection& Connection() {
    static TMysqlConnection connection;
    if (!connection.Connected()) {
        TMysqlConnectParams p;
        p.host = Env("OSTRELLA_TEST_MYSQL_HOST");
        p.port = static_cast<unsigned>(std::stoul(Env("OSTRELLA_TEST_MYSQL_PORT")));
        p.user = Env("OSTRELLA_TEST_MYSQL_USER");
        p.password = Env("OSTRELLA_TEST_MYSQL_PASSWORD");
        p.database = Env("OSTRELLA_TEST_MYSQL_DATABASE");
        connection.Connect(p);
    }
    return connection;
}

// The table with as many old rows as the run brings new ones (same keys), not timed.
void CreateFilledTable(const char* engine) {
    auto& c = Connection();
    c.Execute(std::string("drop table if exists ") + kTable);
    c.Execute(std::string("create table ") + kTable +
              " (id int not null primary key, status varchar(20), name varchar(100), price decimal(10,2), qty int,"
              " created datetime, note text, city varchar(50), zip varchar(10))"
              " engine=" + engine + " default charset=utf8mb4");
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
        state.counters["rows"] = static_cast<double>(count);
        state.counters["rows_per_s"] = static_cast<double>(count) / seconds;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (Env("OSTRELLA_TEST_MYSQL_PORT").empty()) {
        std::fprintf(stderr, "BReplace needs the test MariaDB: source /tmp/devsvc/env.sh\n");
        return 1;
    }
    Rows();
    auto reg = [](const char* name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    reg("Replace_InnoDB_OneTransaction", [](benchmark::State& s) { Run(s, "InnoDB", "replace"); });
    reg("Replace_InnoDB_TruncateThenAppend", [](benchmark::State& s) { Run(s, "InnoDB", "truncate"); });
    reg("Replace_InnoDB_DeleteOnly", [](benchmark::State& s) { Run(s, "InnoDB", "delete"); });
    reg("Replace_MyISAM_Truncate", [](benchmark::State& s) { Run(s, "MyISAM", "replace"); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
