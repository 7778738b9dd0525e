// The error capture of window mode.
#include "logging/UExceptionStat.h"

namespace ostrella {

TExceptionStat& TExceptionStat::Instance() {
    static TExceptionStat stat;
    return stat;
}

// Calling Start while a capture exists keeps that capture and its text. Otherwise a new
// error-level capture is created, limited to kCaptureMaxSize characters, and attached to "Global".
void TExceptionStat::Start() {
    const std::lock_guard lock(m_mutex);
    if (m_capture) return;
    m_capture = std::make_unique<TMemoryLogAppender>(TLogLevel::Error);
    m_capture->SetMaxSize(kCaptureMaxSize);
    TLog::Global().AddAppender(*m_capture);
}

void TExceptionStat::Stop() {
    std::unique_ptr<TMemoryLogAppender> capture;
    {
        const std::lock_guard lock(m_mutex);
        // The capture is moved out under the lock and destroyed when this function returns, after
        // m_mutex is released. From then on HasErrors, CapturedText and ReportIfErrors see no
        // capture.
        capture = std::move(m_capture);
    }
    // Destroying the appender detaches it from "Global".
}

bool TExceptionStat::HasErrors() const {
    const std::lock_guard lock(m_mutex);
    return m_capture && !m_capture->GetText().empty();
}

void TExceptionStat::Clear() {
    const std::lock_guard lock(m_mutex);
    if (m_capture) m_capture->Clear();
}

std::string TExceptionStat::CapturedText() const {
    const std::lock_guard lock(m_mutex);
    return m_capture ? m_capture->GetText() : std::string();
}

void TExceptionStat::ReportIfErrors(std::string_view message) {
    std::string captured;
    TReportHandler handler;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_capture) return;
        captured = m_capture->GetText();
        if (captured.empty()) return;
        // The handler is copied under the lock and called after the lock is released, so a handler
        // can call back into this object without blocking on the non-recursive mutex.
        handler = m_reportHandler;
    }
    if (handler) handler(std::string(message), captured);
    // The capture is cleared even when no handler is set.
    Clear();
}

void TExceptionStat::SetReportHandler(TReportHandler handler) {
    const std::lock_guard lock(m_mutex);
    m_reportHandler = std::move(handler);
}

}  // namespace ostrella
