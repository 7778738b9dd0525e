// Value parsing throughput: date texts with a known format, with "Auto Detect" settled from
// samples, detected per record, and numbers; strptime and strtod on the same texts as baselines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "values/UMysqlDateFormatParser.h"
#include "values/UNumberFormatParser.h"

namespace {

using namespace ostrella;

// Each data set holds this many texts. Every benchmark reports items as iterations times this
// count, and each iteration walks the whole set.
constexpr std::size_t kCount = 1000000;

// Date-times spread over years, months, days and times, written "yyyy-mm-dd hh:mi:ss".
const std::vector<std::string>& DateTexts() {
    // The set is built once, on first call, and kept for the process. Each benchmark calls it
    // before its timed loop, so building it is never timed.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> v;
        v.reserve(kCount);
        char buf[64];
        for (std::size_t i = 0; i < kCount; ++i) {
            // Days stop at 28, so every date is valid in every month. For i = 61 this gives year
            // 1990+21, month 1+1, day 1+5, hour 13, minute 1, second 1, written "2011-02-06
            // 13:01:01".
            std::snprintf(buf, sizeof buf, "%04zu-%02zu-%02zu %02zu:%02zu:%02zu", 1990 + i % 40, 1 + i % 12, 1 + i % 28,
                          i % 24, i % 60, (i / 60) % 60);
            v.emplace_back(buf);
        }
        return v;
    }();
    return texts;
}

// Texts in a mix of shapes (one per row of the detection table's common formats).
const std::vector<std::string>& MixedTexts() {
    static const std::vector<std::string> texts = [] {
        const char* shapes[] = {"2014-06-%02zu",          "06/%02zu/2014",          "%02zu.06.2014",
                                "2014-06-%02zu 10:20:30", "2014-06-%02zuT10:20:30Z", "%02zu Jun 2014",
                                "Sun, %02zu Jun 2014 10:20:30 +0200", "2014-06-%02zu 10:20:30.123456"};
        std::vector<std::string> v;
        v.reserve(kCount);
        char buf[64];
        for (std::size_t i = 0; i < kCount; ++i) {
            // Each shape has exactly one day field, so i % 8 picks the shape and 1 + i % 28 fills
            // the day. For i = 5 this gives "06 Jun 2014".
            std::snprintf(buf, sizeof buf, shapes[i % std::size(shapes)], 1 + i % 28);
            v.emplace_back(buf);
        }
        return v;
    }();
    return texts;
}

const std::vector<std::string>& NumberTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> v;
        v.reserve(kCount);
        char buf[64];
        for (std::size_t i = 0; i < kCount; ++i) {
            // Every text has two decimals after a '.', which matches the separator the number
            // parser is built with. For i = 3 this gives "111.03".
            std::snprintf(buf, sizeof buf, "%zu.%02zu", i * 37 % 1000000, i % 100);
            v.emplace_back(buf);
        }
        return v;
    }();
    return texts;
}

// The format uses MySQL specifiers, where %i is minutes and %s is seconds. One output value is
// reused for every record.
void BM_DateKnownFormat(benchmark::State& state) {
    TMysqlDateFormatParser parser;
    TDbDateValue out;
    const auto& texts = DateTexts();
    for (auto _ : state) {
        for (const auto& t : texts) {
            parser.DbDateValue(t, "%Y-%m-%d %H:%i:%s", out);
            // Passing the result text's pointer to DoNotOptimize keeps the parse from being
            // optimised away.
            benchmark::DoNotOptimize(out.Text.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}

// This variant gets its result as a return value instead of filling an output value, so the two
// calls can be compared on the same texts.
void BM_DateKnownFormatNormalizeValue(benchmark::State& state) {
    TMysqlDateFormatParser parser;
    const auto& texts = DateTexts();
    for (auto _ : state) {
        for (const auto& t : texts) benchmark::DoNotOptimize(parser.NormalizeValue(t, "%Y-%m-%d %H:%i:%s"));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}

// Detection runs inside the timed loop, once per pass over a million texts, so its cost is counted
// but spread thin.
void BM_DateAutoDetectFromSamples(benchmark::State& state) {
    TMysqlDateFormatParser parser;
    TDbDateValue out;
    const auto& texts = DateTexts();
    for (auto _ : state) {
        TSampleRows samples;
        // Each sample row holds a single column, which is why column 0 is passed to the detection
        // below.
        for (std::size_t i = 0; i < 10; ++i) samples.push_back({texts[i]});
        const std::string format = parser.DetectColumnDbFormat(samples, 0);
        for (const auto& t : texts) {
            parser.DbDateValue(t, format, out);
            benchmark::DoNotOptimize(out.Text.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}

void BM_DateDetectPerRecord(benchmark::State& state) {
    TMysqlDateFormatParser parser;
    TDbDateValue out;
    // Argument 0 uses the uniform date texts. Argument 1 uses the eight-shape mix, which makes
    // detection try more patterns.
    const auto& texts = state.range(0) == 0 ? DateTexts() : MixedTexts();
    std::size_t tried = 0;
    for (auto _ : state) {
        // The count is reset on each pass, so the counter below reflects one full pass over the
        // texts.
        tried = 0;
        for (const auto& t : texts) {
            parser.DbDateValue(t, "detect per record", out);
            // The patterns tried for each value are summed, then divided by the text count to give
            // an average per value.
            tried += parser.Detector().PatternsTried();
            benchmark::DoNotOptimize(out.Text.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
    state.counters["patterns_per_value"] = static_cast<double>(tried) / static_cast<double>(texts.size());
}

// This baseline parses with strptime and then formats the fields back into text, so it also yields
// a text, like the parser's output value. strptime spells minutes and seconds %M and %S.
void BM_DateStrptimeBaseline(benchmark::State& state) {
    const auto& texts = DateTexts();
    char buf[64];
    for (auto _ : state) {
        for (const auto& t : texts) {
            // The struct is zeroed for each record because strptime sets only the fields it
            // parses.
            std::tm tm{};
            benchmark::DoNotOptimize(strptime(t.c_str(), "%Y-%m-%d %H:%M:%S", &tm));
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
            benchmark::DoNotOptimize(buf);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}

// Parsing alone, without formatting, so the cost of strptime can be separated from the cost of
// snprintf.
void BM_DateStrptimeOnlyBaseline(benchmark::State& state) {
    const auto& texts = DateTexts();
    for (auto _ : state) {
        for (const auto& t : texts) {
            std::tm tm{};
            benchmark::DoNotOptimize(strptime(t.c_str(), "%Y-%m-%d %H:%M:%S", &tm));
            benchmark::DoNotOptimize(tm);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}

void BM_NumberNormalize(benchmark::State& state) {
    // The notation is classified from the first text once per pass and then reused for every text,
    // which holds because all texts share one shape.
    const TNumberFormatParser parser('.');
    const auto& texts = NumberTexts();
    for (auto _ : state) {
        const TNumberFormat notation = parser.Classify(texts.front());
        for (const auto& t : texts) benchmark::DoNotOptimize(parser.Normalize(t, notation, "SQL"));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}

void BM_NumberStrtodBaseline(benchmark::State& state) {
    const auto& texts = NumberTexts();
    for (auto _ : state) {
        for (const auto& t : texts) benchmark::DoNotOptimize(std::strtod(t.c_str(), nullptr));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}

}  // namespace

// Milliseconds are used because each iteration parses a million values.
BENCHMARK(BM_DateKnownFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateKnownFormatNormalizeValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateAutoDetectFromSamples)->Unit(benchmark::kMillisecond);
// Registers the benchmark twice, once for each data set chosen by range(0).
BENCHMARK(BM_DateDetectPerRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateStrptimeBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateStrptimeOnlyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberNormalize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberStrtodBaseline)->Unit(benchmark::kMillisecond);

// Supplies main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
