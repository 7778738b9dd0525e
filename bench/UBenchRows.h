// What the writer benchmarks share: the generated rows of the order table, the server connection
// from OSTRELLA_TEST_MYSQL_*, the table itself, the row counters and main().
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "connection/UMysqlConnection.h"

namespace ostrella::bench {

// Nine values per row, in the column order of the table CreateRowsTable makes: id, status, name,
// price, qty, created, note, city, zip.
constexpr int kColumns = 9;
// The format for the server's date parsing. It matches the dd/mm/yyyy hh:mm:ss text that MakeRows
// writes for the created column.
constexpr const char* kDateFormat = "%d/%m/%Y %H:%i:%s";

// An unset variable and an empty one both give "", so callers treat the two alike.
inline std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// All rows' values back to back, addressed by offsets, so that the timed part does not generate.
struct TRows {
    // The offsets are 32-bit, so the whole arena must stay below 4 GiB.
    std::string arena;
    // Entry i is where value i starts. The extra last entry marks where the final value ends, so
    // every value's length is offsets[i + 1] - offsets[i].
    std::vector<uint32_t> offsets;  // kColumns per row, plus one
    std::size_t count = 0;
    std::string_view Value(std::size_t row, int column) const {
        // Values are laid out row by row, so row 2, column 3 is entry 2 * 9 + 3 = 21.
        const std::size_t i = row * kColumns + static_cast<std::size_t>(column);
        return std::string_view(arena).substr(offsets[i], offsets[i + 1] - offsets[i]);
    }
};

inline TRows MakeRows(std::size_t count) {
    static const char* kStatus[] = {"new", "paid", "shipped", "returned", "cancelled"};
    static const char* kCities[] = {"Lisboa", "Porto", "Zürich", "Kraków", "São Paulo", "Reykjavík", "Oslo"};
    TRows rows;
    rows.count = count;
    // Only a size hint for the arena; rows longer than 110 bytes simply grow it.
    rows.arena.reserve(count * 110);
    rows.offsets.reserve(count * kColumns + 1);
    char b[128];
    // Each value records its start offset before it is appended, so values are never separated by
    // delimiters.
    auto add = [&](const char* text, int n) {
        rows.offsets.push_back(static_cast<uint32_t>(rows.arena.size()));
        rows.arena.append(text, static_cast<std::size_t>(n));
    };
    for (std::size_t i = 0; i < count; ++i) {
        // The product is truncated to unsigned and gives each row a fixed pseudo-random number, so
        // every run writes the same data. For row 0, r = 0, giving "1", "new", "Customer 0 of
        // batch 0", "0.00", "0", "01/01/2000 00:00:00", the note, "Lisboa", "00000".
        const unsigned r = static_cast<unsigned>(i * 2654435761u);
        add(b, std::snprintf(b, sizeof b, "%zu", i + 1));
        add(kStatus[r % 5], static_cast<int>(std::strlen(kStatus[r % 5])));
        add(b, std::snprintf(b, sizeof b, "Customer %u of batch %zu", r % 100000, i / 1000));
        add(b, std::snprintf(b, sizeof b, "%u.%02u", r % 100000, r % 100));
        add(b, std::snprintf(b, sizeof b, "%u", r % 500));
        // The day runs only 1 to 28, so every month has a valid date.
        add(b, std::snprintf(b, sizeof b, "%02u/%02u/%04u %02u:%02u:%02u", 1 + r % 28, 1 + (r >> 5) % 12,
                             2000 + (r >> 9) % 25, (r >> 3) % 24, (r >> 7) % 60, (r >> 11) % 60));
        add(b, std::snprintf(b, sizeof b, "Note for order %zu: handle with care, it's fragile", i + 1));
        add(kCities[r % 7], static_cast<int>(std::strlen(kCities[r % 7])));
        add(b, std::snprintf(b, sizeof b, "%05u", r % 99999));
    }
    // The closing offset that lets Value measure the last value of the last row.
    rows.offsets.push_back(static_cast<uint32_t>(rows.arena.size()));
    return rows;
}

inline std::size_t RowCount() {
    const std::string n = Env("OSTRELLA_BENCH_ROWS");
    // Defaults to a million rows. A value that is not a number makes std::stoull throw.
    return n.empty() ? 1000000 : static_cast<std::size_t>(std::stoull(n));
}

inline const TRows& Rows() {
    // Built once, on the first call. RunWithServer makes that call before any timing starts.
    static const TRows rows = MakeRows(RowCount());
    return rows;
}

inline TMysqlConnection& Connection() {
    static TMysqlConnection connection;
    // Connects on first use and again whenever the connection is no longer connected. std::stoul
    // throws if the port variable is empty; RunWithServer checks the port before anything
    // connects.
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

// Creates the order table `table` anew.
inline void CreateRowsTable(const std::string& table, const std::string& engine = "InnoDB") {
    auto& c = Connection();
    // Dropping first means each run starts with an empty table. The table and engine names go into
    // the SQL text exactly as given.
    c.Execute("drop table if exists " + table);
    c.Execute("create table " + table +
              " (id int not null primary key, status varchar(20), name varchar(100), price decimal(10,2), qty int,"
              " created datetime, note text, city varchar(50), zip varchar(10))"
              " engine=" + engine + " default charset=utf8mb4");
}

// The rows written and the rows a second of a timed run.
inline void ReportRows(benchmark::State& state, std::size_t count, double seconds) {
    state.counters["rows"] = static_cast<double>(count);
    // Zero seconds gives an infinite rate.
    state.counters["rows_per_s"] = static_cast<double>(count) / seconds;
}

using TTimedBenchmark = std::pair<const char*, std::function<void(benchmark::State&)>>;

// main() of a writer benchmark: needs the test server, makes the rows once, then runs each
// benchmark once, timed by the benchmark itself.
inline int RunWithServer(const char* program, int argc, char** argv, std::initializer_list<TTimedBenchmark> benchmarks) {
    // Without a port there is no server to write to, so the program stops before generating any
    // rows.
    if (Env("OSTRELLA_TEST_MYSQL_PORT").empty()) {
        std::fprintf(stderr, "%s needs the test MariaDB: source /tmp/devsvc/env.sh\n", program);
        return 1;
    }
    // Generates the rows now, so the first benchmark does not pay for it.
    Rows();
    for (const auto& [name, run] : benchmarks)
        benchmark::RegisterBenchmark(name, run)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    // Reads the --benchmark_* options from the command line before the registered benchmarks run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace ostrella::bench
