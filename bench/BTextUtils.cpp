// Costs of the per-row text helpers: name look-ups, splitting, markers, decoding, logging.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logging/ULog.h"
#include "util/UBlockTextReader.h"
#include "util/UEncoding.h"
#include "util/UNameValueList.h"
#include "util/UStringUtils.h"
#include "util/UTxtFileLineCounter.h"
#include "util/UUnicode.h"

namespace ostrella {
namespace {

// Mixed-case names numbered from 0, such as "Column_0_Name"; the look-up benchmarks take the count
// from state.range(0).
std::vector<std::string> ColumnNames(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("Column_" + std::to_string(i) + "_Name");
    return names;
}

// Look-up of a stored name asked for in the spelling it was stored with (mixed case: folded).
void BM_NameValueFindMixedCase(benchmark::State& state) {
    const auto names = ColumnNames(static_cast<int>(state.range(0)));
    TNameValueList list;
    for (const auto& name : names) list.SetValue(name, "yyyy-mm-dd");
    // Cycles through every stored name and wraps after the last (after index 9 with Arg(10)), so
    // each look-up asks for a different entry.
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.Find(names[i]));
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_NameValueFindMixedCase)->Arg(10)->Arg(200);

// Look-up with a name that is already lower-case ASCII: no folding, no allocation.
void BM_NameValueFindLowerAscii(benchmark::State& state) {
    std::vector<std::string> names;
    // Lower-cases each name first, so "Column_0_Name" is both stored and asked for as
    // "column_0_name".
    for (const auto& name : ColumnNames(static_cast<int>(state.range(0)))) names.push_back(LowerCase(name));
    TNameValueList list;
    for (const auto& name : names) list.SetValue(name, "1");
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.Find(names[i]));
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_NameValueFindLowerAscii)->Arg(10)->Arg(200);

// Look-up of a non-ASCII name: folding goes through ICU.
void BM_NameValueFindUnicode(benchmark::State& state) {
    TNameValueList list;
    list.SetValue("Größe", "10");
    list.SetValue("Straße", "x");
    for (auto _ : state) benchmark::DoNotOptimize(list.Find("GRÖSSE"));
}
BENCHMARK(BM_NameValueFindUnicode);

// The same 200 mixed-case names, cycled the same way as in the look-up benchmarks above, here
// through TStringList::IndexOf.
void BM_StringListIndexOf(benchmark::State& state) {
    TStringList list;
    const auto names = ColumnNames(200);
    for (const auto& name : names) list.Add(name);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.IndexOf(names[i]));
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_StringListIndexOf);

void BM_SplitTrimmed(benchmark::State& state) {
    // Seven fields between '|', with spaces at both ends of the whole text.
    const std::string text = "  id|name|price|created_at|updated_at|description|flag  ";
    for (auto _ : state) benchmark::DoNotOptimize(SplitTrimmed(text, "|"));
}
BENCHMARK(BM_SplitTrimmed);

void BM_TextBetween(benchmark::State& state) {
    // Only the square brackets are asked for; the backquotes around the table name are ordinary
    // text here.
    const std::string text = "SELECT * FROM `orders` WHERE [id] = 42";
    for (auto _ : state) benchmark::DoNotOptimize(TextBetween(text, "[", "]"));
}
BENCHMARK(BM_TextBetween);

void BM_DequoteStrict(benchmark::State& state) {
    // Outer single quotes with doubled quotes inside, the form DequoteStrict is asked to undo with
    // '\''.
    const std::string text = "'it''s a value with ''quotes'' inside'";
    for (auto _ : state) benchmark::DoNotOptimize(DequoteStrict(text, '\''));
}
BENCHMARK(BM_DequoteStrict);

void BM_DecodeUnmarkedUtf8(benchmark::State& state) {
    // The text is split into two literals because a hex escape takes every following hex digit, so
    // "\xA9e" would read as one escape rather than the byte followed by 'e'. No byte-order mark
    // starts the text.
    const std::string text = "Caf\xC3\xA9 au lait, cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e, 12.50 EUR";
    for (auto _ : state) benchmark::DoNotOptimize(DecodeUnmarkedText(text));
}
BENCHMARK(BM_DecodeUnmarkedUtf8);

void BM_AnsiToUtf8(benchmark::State& state) {
    // Single bytes above 0x7F; the same literal split keeps 'e' apart from "\xE9".
    const std::string text = "Caf\xE9 au lait, cr\xE8me br\xFBl\xE9" "e, 12.50 \x80";
    for (auto _ : state) benchmark::DoNotOptimize(AnsiToUtf8(text));
}
BENCHMARK(BM_AnsiToUtf8);

// A debug line on a logger whose appenders all sit at error level.
void BM_LogDisabledLevel(benchmark::State& state) {
    TLogger logger("bench-disabled");
    TMemoryLogAppender errors(TLogLevel::Error);
    logger.AddAppender(errors);
    for (auto _ : state) logger.Debug("TRowLoop.Next, row 17");
    // Removed before the two locals are destroyed, so the logger does not keep an appender that is
    // gone.
    logger.RemoveAppender(errors);
}
BENCHMARK(BM_LogDisabledLevel);

// A debug line into a memory log with the debug log's limit (time stamp, line, size check).
void BM_LogMemoryAppender(benchmark::State& state) {
    TLogger logger("bench-memory");
    TMemoryLogAppender memory(TLogLevel::Debug);
    // 524288 bytes is 512 KiB.
    memory.SetMaxSize(524288);
    logger.AddAppender(memory);
    for (auto _ : state) logger.Debug("TRowLoop.Next, row 17");
    logger.RemoveAppender(memory);
}
BENCHMARK(BM_LogMemoryAppender);

// Writes the test file in SetUp and deletes it in TearDown around each benchmark; m_bytes, the
// file size, turns the iteration count into a bytes-per-second rate.
class TFileFixture : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        m_path = std::filesystem::temp_directory_path() / "ostrella-bench-lines.txt";
        std::ofstream out(m_path, std::ios::binary);
        const std::string line = "<row><id>12345</id><name>Caf\xC3\xA9 name</name><price>12.50</price></row>\r\n";
        // Lines end in CRLF, so both the counter and the reader meet "\r\n".
        for (int i = 0; i < 400000; ++i) out << line;  // about 30 MB
        m_bytes = static_cast<std::int64_t>(std::filesystem::file_size(m_path));
    }
    void TearDown(const benchmark::State&) override { std::filesystem::remove(m_path); }

protected:
    std::filesystem::path m_path;
    std::int64_t m_bytes = 0;
};

BENCHMARK_F(TFileFixture, CountLines)(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CountLines(m_path));
    // Each iteration reads the whole file once, so the bytes processed are the iterations times
    // its size.
    state.SetBytesProcessed(state.iterations() * m_bytes);
}

BENCHMARK_F(TFileFixture, BlockReaderAllLines)(benchmark::State& state) {
    for (auto _ : state) {
        // A new reader on each iteration, set to UTF-8 and positioned at 0, so every pass reads
        // the file from its start.
        TBlockTextReader reader;
        reader.Open(m_path);
        reader.SetEncoding("UTF-8");
        reader.SetPosition(0);
        std::size_t total = 0;
        while (reader.HasMore()) {
            reader.ReadLine();
            // Summing the line sizes and passing the total to DoNotOptimize keeps the reads from
            // being optimised away.
            total += reader.Line().size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * m_bytes);
}

}  // namespace
}  // namespace ostrella

// Defines main, which runs every benchmark registered in this file, the fixture ones included.
BENCHMARK_MAIN();
