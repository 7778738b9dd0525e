// Runs every item of a session through the row loop and writes the run report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/UGridDataConverter.h"

namespace ostrella {

class TBatchOutputer;
class TConvertOutputer;
class TConvertSession;

// The outcome of a run, for the caller's exit code.
struct TRunSummary {
    int ItemCount = 0;
    int Attempted = 0;
    int Failed = 0;          // items that failed or converted only partly
    int64_t TotalRecords = 0;  // rows converted over all items
    int64_t RejectedRows = 0;  // rows rejected over all items
    int64_t UnknownRows = 0;   // rows whose write the connection broke in, outcome unknown
    bool Stopped = false;
};

class TConvertSessionExecutor {
public:
    TConvertSessionExecutor();
    ~TConvertSessionExecutor();

    // The session must outlive the run.
    void SetSession(TConvertSession* session);
    // The outputer must outlive the run.
    void SetOutputer(TConvertOutputer* outputer) { m_Outputer = outputer; }
    void SetBatchOutputer(TBatchOutputer* outputer) { m_BatchOutputer = outputer; }

    // Runs all items; false when something outside the item loop failed.
    bool Execute();
    // Stops the run: the current item ends "Partly", no further item starts.
    void Stop();

    TGridDataConverter& Converter() { return m_Converter; }
    const TRunSummary& Summary() const { return m_Summary; }

private:
    void ConvertAll();
    void Report(const std::string& text);
    void ItemFailure(const std::exception& e, const std::string& place);
    void ReportItemStatus(const std::string& status);

    TConvertSession* m_Session = nullptr;
    TConvertOutputer* m_Outputer = nullptr;
    TBatchOutputer* m_BatchOutputer = nullptr;
    TGridDataConverter m_Converter;
    TRunSummary m_Summary;
    bool m_Stopped = false;
};

}  // namespace ostrella
