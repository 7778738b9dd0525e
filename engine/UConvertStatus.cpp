// Counters, events and the time texts of the row loop.
#include "engine/UConvertStatus.h"

#include <chrono>
#include <cstdio>

namespace ostrella {
namespace {

// Shared by every ProgressStep call in the process; SetProgressStepCap changes it for all later
// calls.
int64_t g_progressStepCap = 1000;

}  // namespace

// Uses the steady clock, so spans are not thrown off by changes to the wall clock; microseconds
// divided by 1000 keep sub-millisecond fractions.
double TickCount() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()) /
           1000.0;
}

// TotalRows is not reset, so a total set before Start survives it.
void TConvertStatus::Start() {
    ProcessedRows = 0;
    ErrorCount = 0;
    UnknownRows = 0;
    LastMessage.clear();
    LastError.clear();
    StartTick = TickCount();
    Fire(OnStart);
}

void TConvertStatus::End() {
    EndTick = TickCount();
    Fire(OnEnd);
}

void TConvertStatus::FixTotal() {
    if (ProcessedRows != TotalRows && ErrorCount == 0) TotalRows = ProcessedRows;
}

double TConvertStatus::Elapsed() const { return TickCount() - StartTick; }

std::string ElapsedText(double milliseconds, bool withMilliseconds) {
    // Negative spans become 0 and fractions of a millisecond are dropped.
    auto total = static_cast<int64_t>(milliseconds < 0 ? 0 : milliseconds);
    // Round before splitting, so 59.999 s reads "00:01:00", not "00:00:60".
    if (!withMilliseconds) total = (total + 500) / 1000 * 1000;
    const int64_t hours = total / 3600000;
    const int64_t minutes = (total % 3600000) / 60000;
    const int64_t rest = total % 60000;
    char text[64];
    if (withMilliseconds) {
        // The precision .2 pads each part to at least two digits without cutting longer ones, so
        // 90,061,001 ms prints "25:01:01.001".
        std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(rest / 1000),
                      static_cast<long long>(rest % 1000));
    } else {
        std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(rest / 1000));
    }
    return text;
}

// Example: 10,001 rows give (10001 + 99) / 100 = 101, while 5,000,000 rows give 50,000, which the
// cap of 1000 lowers to 1000.
int64_t ProgressStep(int64_t totalRows) {
    int64_t step;
    if (totalRows < 100)
        step = 1;
    else if (totalRows < 1000)
        step = 10;
    else if (totalRows < 10000)
        step = 100;
    else
        step = (totalRows + 99) / 100;
    if (step > g_progressStepCap) step = g_progressStepCap;
    // Keeps the step at least 1 even when the cap has been set to 0 or below.
    return step < 1 ? 1 : step;
}

void SetProgressStepCap(int64_t cap) { g_progressStepCap = cap; }
int64_t ProgressStepCap() { return g_progressStepCap; }

}  // namespace ostrella
