// Row loop skeleton: stop rules, progress and error reports.
#include "engine/UIterativeConverter.h"

#include "logging/ULog.h"

namespace ostrella {

TIterativeConverter::TIterativeConverter() : m_Status(std::make_unique<TConvertStatus>()) {}
TIterativeConverter::~TIterativeConverter() = default;

// Finish runs on every exit through the guard, even when Init throws. An exception from Finish
// itself is only logged, so it never replaces the one already on its way out. The function returns
// true whenever nothing throws.
bool TIterativeConverter::Execute() {
    struct TFinishGuard {
        TIterativeConverter& owner;
        ~TFinishGuard() {
            try {
                owner.Finish();
            } catch (const std::exception& e) {
                TLog::Global().Debug(std::string("Finish: ") + e.what());
            }
        }
    } guard{*this};
    m_CurrentStep = "Init";
    m_LoopIndex = 0;
    Init();
    if (!SkipConvert()) {
        StartConvert();
        m_LoopIndex = 0;
        m_CurrentStep = "HasNext";
        // The stop rules are checked before each record. Progress is reported before Next, so it
        // counts the row just converted.
        while (HasNext() && !ShouldStop()) {
            m_CurrentStep = "ConvertOneRecord";
            ConvertOneRecord();
            m_CurrentStep = "DoAfterConvertSome";
            UpdateProgress(false);
            m_CurrentStep = "Next";
            Next();
            ++m_LoopIndex;
            m_CurrentStep = "HasNext";
        }
        EndLoop();
        EndConvert();
    }
    return true;
}

void TIterativeConverter::StartConvert() {
    m_Stopped = false;
    m_WriterAborted = false;
    m_LoggedErrorCount = 0;
    CalcTotalRows();
    m_Status->Start();
}

// A stop request is latched and holds for the rest of the loop. With MaxErrors 3, the loop stops
// once ErrorCount reaches 4. A known total also ends the loop when the row number passes it.
bool TIterativeConverter::ShouldStop() {
    if (!m_Stopped && StopRequested && StopRequested()) m_Stopped = true;
    if (m_Stopped || m_WriterAborted) return true;
    if (m_MaxErrors > 0 && m_Status->ErrorCount > m_MaxErrors) {
        m_Status->LastMessage = "Maximum error count (" + std::to_string(m_MaxErrors) + ") exceeded. ";
        TLog::Global().Info(m_Status->LastMessage);
        m_Status->FireMessage();
        return true;
    }
    return !TotalRowsUnknown() && m_Status->TotalRows < RowNo();
}

void TIterativeConverter::UpdateProgress(bool final) {
    // The final call subtracts one more row. For example, a RowNo of 11, an ErrorCount of 2 and
    // final true give 8; a negative result is shown as 0.
    int64_t processed = RowNo() - m_Status->ErrorCount - m_Status->UnknownRows - (final ? 1 : 0);
    m_Status->ProcessedRows = processed < 0 ? 0 : processed;
    m_Status->FireProgress();
    if (ProcessMessages) ProcessMessages();
}

void TIterativeConverter::ReportException(const std::exception& e) {
    m_Status->LastError = "On record index " + std::to_string(RowNo()) + ", " + e.what();
    m_Status->FireError();
    TLog::Global().Error(e.what());
}

void TIterativeConverter::ReportError(const std::string& text, const std::exception& e) {
    m_Status->LastError = text + "\r\n" + e.what();
    m_Status->FireError();
    // Each error is still fired to the status, but only the first five since StartConvert are
    // written to the log.
    if (m_LoggedErrorCount < 5) {
        TLog::Global().Error(e.what());
        ++m_LoggedErrorCount;
    }
}

}  // namespace ostrella
