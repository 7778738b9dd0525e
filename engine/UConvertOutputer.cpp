// Report lines of a run.
#include "engine/UConvertOutputer.h"

#include "engine/UConvertStatus.h"
#include "logging/ULog.h"

namespace ostrella {

// With no file name set, report lines are dropped silently; otherwise each one is appended to that
// file.
void TOutputer::Output(std::string_view text) {
    if (!FileName.empty()) AppendLine(FileName, text);
}

void TConvertOutputer::AttachToStatus() {
    // Without a status there is nothing to bind, so SetStatus must come before this call.
    if (!m_status) return;
    // The handlers capture this by raw pointer, so the outputer must outlive any event the status
    // raises.
    m_status->OnError = [this](TConvertStatus&) { HandleError(); };
    m_status->OnMessage = [this](TConvertStatus&) { HandleMessage(); };
    m_status->OnStart = [this](TConvertStatus&) { HandleStart(); };
    m_status->OnEnd = [this](TConvertStatus&) { HandleEnd(); };
    m_status->OnProgress = [this](TConvertStatus&) { HandleProgress(); };
}

void TLogConvertOutputer::HandleError() { Output(m_status->LastError); }

void TLogConvertOutputer::HandleMessage() { Output(m_status->LastMessage); }

void TLogConvertOutputer::HandleEnd() {
    // Source and destination are reported only when both descriptions are set, and always as a
    // pair.
    if (!m_status->SourceDesc.empty() && !m_status->DestDesc.empty()) {
        Output(m_status->SourceDesc);
        Output(m_status->DestDesc);
    }
    std::string text = std::to_string(m_status->ProcessedRows) + " records" + "    Elapsed: " +
                       ElapsedText(m_status->Elapsed(), true);
    // The error count is added only when rows failed, e.g. "120 records    Elapsed: ….  3 rows can
    // not convert."
    if (m_status->ErrorCount > 0) text += ".  " + std::to_string(m_status->ErrorCount) + " rows can not convert.";
    Output(text);
}

}  // namespace ostrella
