// The process-wide debug log: a memory log at debug level on the "Global" logger, and a set of
// keys for facts that are logged only once per process.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "logging/ULog.h"

namespace ostrella {

class TDebugHelper {
public:
    static constexpr std::size_t kDebugLogMaxSize = 524288;

    // Created on first use (TLog::Global() uses it), then lives to the end of the process.
    static TDebugHelper& Instance();

    TDebugHelper(const TDebugHelper&) = delete;
    TDebugHelper& operator=(const TDebugHelper&) = delete;
    ~TDebugHelper();

    // The debug log's text (lines ended by CR LF).
    std::string GetLogText() const;
    // Clears the debug log and the set of logged keys.
    void ClearLog();
    // Keys compare without regard to case.
    void MarkLogged(std::string_view key);
    bool IsLogged(std::string_view key) const;

    TMemoryLogAppender& DebugLog() { return m_debugLog; }

private:
    TDebugHelper();

    TMemoryLogAppender m_debugLog;
    mutable std::mutex m_mutex;
    std::unordered_set<std::string> m_logged;  // folded keys
};

}  // namespace ostrella
