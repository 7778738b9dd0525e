// Time texts, the progress step rule and the status counters.
#include "engine/UConvertStatus.h"

#include <gtest/gtest.h>

namespace ostrella {
namespace {

// One ElapsedText input with the text expected for it.
struct TElapsedCase {
    double ms;
    bool withMs;
    const char* expected;
};

TEST(ElapsedText, FormatsHoursMinutesSeconds) {
    // 59,999 ms without milliseconds rounds up to a whole minute rather than printing 60 seconds.
    const TElapsedCase cases[] = {
        {0, true, "00:00:00.000"},         {1234, true, "00:00:01.234"},
        {3723004, true, "01:02:03.004"},   {59999, false, "00:01:00"},  // rounded to seconds
        {61400, false, "00:01:01"},        {90061001, true, "25:01:01.001"},
    };
    for (const auto& c : cases) EXPECT_EQ(ElapsedText(c.ms, c.withMs), c.expected) << c.ms;
}

TEST(ProgressStep, GrowsWithTheTotalUpToTheCap) {
    // A total of -1, meaning unknown, falls into the first band and gets a step of 1.
    const std::pair<int64_t, int64_t> cases[] = {{0, 1},     {99, 1},       {250, 10},        {999, 10},
                                                 {5000, 100}, {50000, 500}, {10001, 101},     {5000000, 1000},
                                                 {-1, 1}};
    for (const auto& [total, step] : cases) EXPECT_EQ(ProgressStep(total), step) << total;
}

// After Start resets the counters, 7 processed rows replace a total of 10; once one row is
// rejected, FixTotal keeps the total of 10, and OnStart fires only once.
TEST(ConvertStatus, FixTotalOnlyWithoutErrors) {
    TConvertStatus status;
    int starts = 0;
    status.OnStart = [&](TConvertStatus&) { ++starts; };
    status.TotalRows = 10;
    status.Start();
    status.ProcessedRows = 7;
    status.FixTotal();
    EXPECT_EQ(status.TotalRows, 7);
    status.TotalRows = 10;
    status.ErrorCount = 1;
    status.FixTotal();
    EXPECT_EQ(status.TotalRows, 10);
    EXPECT_EQ(starts, 1);
}

}  // namespace
}  // namespace ostrella
