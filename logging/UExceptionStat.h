// The error capture of window mode: a small memory log at error level on the "Global" logger
// whose content triggers the error report after a failed conversion.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "logging/ULog.h"

namespace ostrella {

class TExceptionStat {
public:
    static constexpr std::size_t kCaptureMaxSize = 1024;
    // Shows the error report (the window sets it): the caller's message and the captured text.
    using TReportHandler = std::function<void(const std::string& message, const std::string& captured)>;

    static TExceptionStat& Instance();

    // Creates the capture and attaches it to "Global" (again after Stop); Stop releases it.
    void Start();
    void Stop();
    // True when the capture exists and its text is not empty.
    bool HasErrors() const;
    // Empties the capture when it exists.
    void Clear();
    // The captured text; empty without a capture.
    std::string CapturedText() const;
    // When HasErrors: hands the message and the captured text to the report handler (when set),
    // then clears the capture.
    void ReportIfErrors(std::string_view message);
    void SetReportHandler(TReportHandler handler);

private:
    TExceptionStat() = default;

    mutable std::mutex m_mutex;
    std::unique_ptr<TMemoryLogAppender> m_capture;
    TReportHandler m_reportHandler;
};

}  // namespace ostrella
