// The skeleton of a row loop: initialise, start, loop while rows remain, end, always finish.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "engine/UConvertStatus.h"

namespace ostrella {

class TIterativeConverter {
public:
    TIterativeConverter();
    virtual ~TIterativeConverter();

    // Runs Init, then (unless SkipConvert) StartConvert, the loop and EndConvert; Finish always
    // runs, also when an exception escapes to the caller.
    bool Execute();
    // Ends the loop before the next row; may be called from an event handler during the loop.
    void Stop() { m_Stopped = true; }
    bool IsStopped() const { return m_Stopped; }
    // True when the writer could not go on with the current item (the connection was lost or
    // the server rolled its transaction back): the loop ended there.
    bool WriterAborted() const { return m_WriterAborted; }

    TConvertStatus& Status() { return *m_Status; }
    const std::string& CurrentStep() const { return m_CurrentStep; }
    int64_t LoopIndex() const { return m_LoopIndex; }
    int64_t MaxErrors() const { return m_MaxErrors; }

    // Called after every row so a window can repaint and take a Stop; empty on the command line.
    std::function<void()> ProcessMessages;
    // Asked before every row: true ends the loop as Stop does (a signal, a run log that can no
    // longer be written). Empty: never.
    std::function<bool()> StopRequested;

protected:
    virtual void Init() = 0;
    virtual void StartConvert();
    virtual void EndLoop() {}
    virtual void EndConvert() = 0;
    virtual void Finish() = 0;
    virtual bool SkipConvert() { return false; }
    virtual bool HasNext() = 0;
    virtual void Next() = 0;
    virtual void ConvertOneRecord() = 0;
    virtual bool TotalRowsUnknown() const { return m_Status->TotalRows == -1; }
    virtual void CalcTotalRows() = 0;
    virtual int64_t RowNo() const = 0;

    bool ShouldStop();
    // ProcessedRows := RowNo - ErrorCount - UnknownRows (one less when final); fires OnProgress.
    void UpdateProgress(bool final);
    void ReportException(const std::exception& e);
    void ReportError(const std::string& text, const std::exception& e);

    bool m_Stopped = false;
    bool m_WriterAborted = false;
    int64_t m_MaxErrors = 0;
    std::unique_ptr<TConvertStatus> m_Status;
    int m_LoggedErrorCount = 0;
    int64_t m_LoopIndex = 0;
    std::string m_CurrentStep;
};

}  // namespace ostrella
