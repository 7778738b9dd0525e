// The debug log and the logged-once set.
#include "logging/UDebugHelper.h"

#include "util/UDiagnostics.h"
#include "util/UUnicode.h"

namespace ostrella {

TDebugHelper& TDebugHelper::Instance() {
    static TDebugHelper helper;
    return helper;
}

TDebugHelper::TDebugHelper() : m_debugLog(TLogLevel::Debug) {
    m_debugLog.SetMaxSize(kDebugLogMaxSize);
    TLogger& global = TLog::GetLogger(kGlobalLoggerName);
    global.AddAppender(m_debugLog);
    // Diagnostics of the text helpers below this layer go to "Global" at debug level.
    SetDiagnosticSink([&global](std::string_view line) { global.Debug(line); });
}

TDebugHelper::~TDebugHelper() { SetDiagnosticSink({}); }  // the appender detaches itself

std::string TDebugHelper::GetLogText() const { return m_debugLog.GetText(); }

void TDebugHelper::ClearLog() {
    m_debugLog.Clear();
    const std::lock_guard lock(m_mutex);
    m_logged.clear();
}

void TDebugHelper::MarkLogged(std::string_view key) {
    std::string folded = FoldCase(key);
    const std::lock_guard lock(m_mutex);
    m_logged.insert(std::move(folded));
}

bool TDebugHelper::IsLogged(std::string_view key) const {
    const std::string folded = FoldCase(key);
    const std::lock_guard lock(m_mutex);
    return m_logged.contains(folded);
}

}  // namespace ostrella
