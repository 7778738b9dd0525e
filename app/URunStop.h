// Stopping an unattended run from outside: SIGINT and SIGTERM (a service manager, Ctrl+C), and a
// run log that can no longer be written (a full disk). Either asks the running session to stop as
// the window's Stop button does: the batch in flight is finished or rolled back, the stop lines
// and totals are reported, and the process exits with its own code.
#pragma once

#include <filesystem>
#include <string_view>

#include "logging/ULog.h"

namespace ostrella {

class TRunStop {
public:
    // Blocks SIGINT and SIGTERM in the calling thread, and so in every thread started after it,
    // and starts one thread that waits for them: the first asks the run to stop (and says so on
    // standard error), a second ends the process at once with 128 + its number. Call it before
    // any other thread is started; later calls do nothing.
    static void InstallSignalHandling();
    // True once a signal arrived or the run log failed.
    static bool Requested();
    // The first signal received (SIGINT, SIGTERM), 0 when none.
    static int Signal();
    // The exit code for the signal received: 130 for SIGINT, 143 for SIGTERM, 0 when none. A
    // signal already sent but not yet taken by the signal thread counts (it waits for it).
    static int SignalExitCode();
    // True once a line could not be written to the run log.
    static bool LogFailed();
    // For tests: forgets a signal and a failed log.
    static void Reset();
};

// Writes one line of the run log (AppendLine). When that fails the first time, standard error
// gets "error: cannot write the run log ..." with the reason, the run is asked to stop, and
// this and every later line go to standard error instead, so the stop lines and the totals are
// not lost. Nothing for an empty file name. Never throws.
void WriteRunLogLine(const std::filesystem::path& fileName, std::string_view text);

// The "cmdline" logger's appender on the run log, through WriteRunLogLine.
class TRunLogAppender : public TLogAppender {
public:
    explicit TRunLogAppender(std::filesystem::path fileName, TLogLevel level = TLogLevel::Info)
        : TLogAppender(level), m_fileName(std::move(fileName)) {}
    ~TRunLogAppender() override;
    void Append(std::string_view text) override;

private:
    std::filesystem::path m_fileName;
};

}  // namespace ostrella
