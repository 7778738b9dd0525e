// Counters and events of one item's row loop; the outputers of a run listen to its events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ostrella {

// Milliseconds since an arbitrary start, as a floating-point number (a tick count).
double TickCount();

class TConvertStatus {
public:
    using TEvent = std::function<void(TConvertStatus&)>;

    TEvent OnStart, OnEnd, OnError, OnMessage, OnProgress;

    int64_t TotalRows = 0;      // rows the reader will deliver; -1 when unknown
    int64_t ProcessedRows = 0;  // rows converted so far (read minus rejected)
    int64_t ErrorCount = 0;     // rows rejected so far
    int64_t UnknownRows = 0;    // rows whose write the connection broke in: neither converted nor rejected
    double StartTick = 0;
    double EndTick = 0;
    std::string LastMessage;  // last informational message (a stop reason)
    std::string LastError;    // last error report
    std::string SourceDesc;
    std::string DestDesc;

    // Resets the counters and texts, takes the start tick and fires OnStart.
    void Start();
    // Takes the end tick and fires OnEnd.
    void End();
    // When ProcessedRows differs from TotalRows and nothing was rejected, the total becomes
    // ProcessedRows (the reader's estimate was off).
    void FixTotal();
    // Milliseconds since Start.
    double Elapsed() const;

    void FireError() { Fire(OnError); }
    void FireMessage() { Fire(OnMessage); }
    void FireProgress() { Fire(OnProgress); }

private:
    void Fire(const TEvent& event) {
        if (event) event(*this);
    }
};

// "hh:mm:ss.zzz" (with milliseconds) or "hh:mm:ss" (rounded to seconds) of a span in milliseconds.
std::string ElapsedText(double milliseconds, bool withMilliseconds);

// Rows between two progress updates for a total of n rows: 1 below 100, 10 below 1000, 100
// below 10000, otherwise n / 100 rounded up; never more than the process-wide cap.
int64_t ProgressStep(int64_t totalRows);
// The process-wide cap of ProgressStep (1000 once the application sets its defaults).
void SetProgressStepCap(int64_t cap);
int64_t ProgressStepCap();

}  // namespace ostrella
