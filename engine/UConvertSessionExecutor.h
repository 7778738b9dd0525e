// Runs every item of a session through the row loop and writes the run report.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/UGridDataConverter.h"

namespace ostrella {

class TBatchOutputer;
class TConvertOutputer;
class TConvertSession;

// The outcome of one item of a run, for the run's summary.
struct TItemResult {
    std::string Source;        // the source file or URL
    std::string Target;        // the target table
    std::string Status;        // "Success", "Partly", "Failed" (a check: "Ready" or "Failed")
    int64_t RowsRead = 0;      // rows the reader delivered (written + rejected)
    int64_t RowsWritten = 0;
    int64_t RowsRejected = 0;
    std::string RejectedFile;  // the rejected-rows file when rows went into it
    std::string Error;         // why the item failed or stopped; empty when it did not
};

// The outcome of a run, for the caller's exit code.
struct TRunSummary {
    int ItemCount = 0;
    int Attempted = 0;
    int Failed = 0;          // items that failed or converted only partly
    int64_t TotalRecords = 0;  // rows converted over all items
    int64_t RejectedRows = 0;  // rows rejected over all items
    int64_t UnknownRows = 0;   // rows whose write the connection broke in, outcome unknown
    bool Stopped = false;
    std::vector<TItemResult> Items;
};

// What the check of the database connection between two items found.
enum class TConnectionCheck { Alive, Reconnected, Lost };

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
    // A dry run: prepares every item up to its first row (source opened, target table and
    // mapping checked, formats detected), reports what a run would do and counts the records,
    // and writes nothing: no row, no rejected-rows file, no SQL script. True when every item
    // could run.
    bool Check();
    // Stops the run: the current item ends "Partly", no further item starts.
    void Stop();

    // Asked before every item and every row: true stops the run as Stop does (a signal, a run
    // log that can no longer be written). Empty: never.
    std::function<bool()> StopRequested;
    // Before every item after the first: checks the database connection and opens it again
    // when it was lost. After Reconnected the writer starts its work again on the new
    // connection (a Replace kept in one transaction has lost it: the run is rolled back and
    // ends); after Lost the run ends and the remaining items are reported failed. Empty: no check.
    std::function<TConnectionCheck()> CheckConnection;

    TGridDataConverter& Converter() { return m_Converter; }
    const TRunSummary& Summary() const { return m_Summary; }

private:
    void ConvertAll();
    void Report(const std::string& text);
    void ItemFailure(const std::exception& e, const std::string& place);
    // "Out of memory while <what was being done> "<file>" (<size>): ..."
    std::string OutOfMemoryText(const std::string& place);
    void ReportItemStatus(const std::string& status);
    bool StopWanted();
    // The connection check before item `index`; false when the run must end here.
    bool ConnectionReady(int index);
    bool CheckOne(int index);
    TItemResult& CurrentItem() { return m_Summary.Items.back(); }

    TConvertSession* m_Session = nullptr;
    TConvertOutputer* m_Outputer = nullptr;
    TBatchOutputer* m_BatchOutputer = nullptr;
    TGridDataConverter m_Converter;
    TRunSummary m_Summary;
    bool m_Stopped = false;
};

}  // namespace ostrella
