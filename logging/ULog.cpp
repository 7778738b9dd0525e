// Loggers, appenders and the registry. Attaching and detaching take one process-wide lock;
// logging takes only the logger's own lock, and a disabled level not even that.
#include "logging/ULog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <unordered_map>

#include "logging/UDebugHelper.h"
#include "util/UEncoding.h"
#include "util/UFileUtils.h"
#include "util/UStringUtils.h"
#include "util/UUnicode.h"

namespace ostrella {
namespace {

constexpr int kNoAppenders = 256;

std::mutex& AttachMutex() {
    static std::mutex mutex;
    return mutex;
}

TLogClock& Clock() {
    static TLogClock clock;
    return clock;
}

TLogTime SystemNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    TLogTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.millisecond = static_cast<int>(millis < 0 ? millis + 1000 : millis);
    return t;
}

struct TRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, std::unique_ptr<TLogger>> loggers;  // folded name → logger
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

}  // namespace

std::string_view LevelWord(int level) {
    switch (level) {
        case 1: return "[info]";
        case 2: return "[warn]";
        case 3: return "[error]";
        case 4: return "[fatal]";
        default: return "[debug]";
    }
}

void SetLogClock(TLogClock clock) { Clock() = std::move(clock); }

TLogTime LogNow() {
    const TLogClock& clock = Clock();
    return clock ? clock() : SystemNow();
}

std::string FormatLogTime(const TLogTime& t) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d:%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    return buffer;
}

void AppendLine(const std::filesystem::path& fileName, std::string_view text) {
    if (fileName.empty()) return;
    std::string line = "[" + FormatLogTime(LogNow()) + "] ";
    line += text;
    line += "\r\n";
    AppendBytesToFile(fileName, Utf8ToAnsi(line));
}

// ---- TLogAppender -------------------------------------------------------------------------

TLogAppender::~TLogAppender() {
    const std::lock_guard attach(AttachMutex());
    while (!m_loggers.empty()) m_loggers.back()->Detach(*this);
}

void TLogAppender::SetLevel(TLogLevel level) {
    const std::lock_guard attach(AttachMutex());
    m_level.store(level, std::memory_order_relaxed);
    for (TLogger* logger : m_loggers) logger->UpdateMinimum();
}

// ---- TFileLogAppender ---------------------------------------------------------------------

TFileLogAppender::TFileLogAppender(std::filesystem::path fileName, TLogLevel level)
    : TLogAppender(level), m_fileName(std::move(fileName)) {}

TFileLogAppender::~TFileLogAppender() = default;

void TFileLogAppender::Append(std::string_view text) {
    if (!m_fileName.empty()) AppendLine(m_fileName, text);
}

// ---- TMemoryLogAppender -------------------------------------------------------------------

TMemoryLogAppender::~TMemoryLogAppender() = default;

void TMemoryLogAppender::SetMaxSize(std::size_t maxSize) {
    const std::lock_guard lock(m_mutex);
    m_maxSize = maxSize;
}

std::size_t TMemoryLogAppender::MaxSize() const {
    const std::lock_guard lock(m_mutex);
    return m_maxSize;
}

void TMemoryLogAppender::Append(std::string_view text) {
    std::string line = FormatLogTime(LogNow());
    line += '\t';
    line += text;
    const std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
    if (m_maxSize != 0) CheckSize();
}

void TMemoryLogAppender::CheckSize() {
    if (m_appendCount <= 999) {
        ++m_appendCount;
        return;
    }
    m_appendCount = 0;
    std::string text;
    for (const auto& line : m_lines) {
        text += line;
        text += "\r\n";
    }
    if (CharLength(text) <= m_maxSize) return;
    // The kept text ends with CR LF, so splitting it at CR LF and joining again gives it back
    // exactly; a CR LF inside a message therefore survives as a line break.
    const std::string kept = "......" + RightChars(text, m_maxSize > 6 ? m_maxSize - 6 : 0);
    m_lines.clear();
    std::size_t start = 0;
    for (std::size_t at = kept.find("\r\n"); at != std::string::npos; at = kept.find("\r\n", start)) {
        m_lines.push_back(kept.substr(start, at - start));
        start = at + 2;
    }
    if (start < kept.size()) m_lines.push_back(kept.substr(start));
}

std::string TMemoryLogAppender::GetText() const {
    const std::lock_guard lock(m_mutex);
    std::size_t total = 0;
    for (const auto& line : m_lines) total += line.size() + 2;
    std::string text;
    text.reserve(total);
    for (const auto& line : m_lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> TMemoryLogAppender::Lines() const {
    const std::lock_guard lock(m_mutex);
    return m_lines;
}

void TMemoryLogAppender::Clear() {
    const std::lock_guard lock(m_mutex);
    m_lines.clear();
}

// ---- TCallbackLogAppender -----------------------------------------------------------------

TCallbackLogAppender::TCallbackLogAppender(TCallback callback, TLogLevel level)
    : TLogAppender(level), m_callback(std::move(callback)) {}

TCallbackLogAppender::~TCallbackLogAppender() = default;

void TCallbackLogAppender::Append(std::string_view text) {
    if (m_callback) m_callback(text);
}

// ---- TLogger ------------------------------------------------------------------------------

TLogger::~TLogger() {
    const std::lock_guard attach(AttachMutex());
    while (!m_appenders.empty()) Detach(*m_appenders.back());
}

void TLogger::AddAppender(TLogAppender& appender) {
    const std::lock_guard attach(AttachMutex());
    const std::lock_guard lock(m_mutex);
    if (std::find(m_appenders.begin(), m_appenders.end(), &appender) != m_appenders.end()) return;
    m_appenders.push_back(&appender);
    appender.m_loggers.push_back(this);
    UpdateMinimum();
}

void TLogger::RemoveAppender(TLogAppender& appender) {
    const std::lock_guard attach(AttachMutex());
    Detach(appender);
}

void TLogger::Detach(TLogAppender& appender) {
    const std::lock_guard lock(m_mutex);
    std::erase(m_appenders, &appender);
    std::erase(appender.m_loggers, this);
    UpdateMinimum();
}

void TLogger::UpdateMinimum() {
    const std::lock_guard lock(m_mutex);
    int minimum = kNoAppenders;
    for (const TLogAppender* appender : m_appenders) minimum = std::min(minimum, static_cast<int>(appender->Level()));
    m_minimum.store(minimum, std::memory_order_relaxed);
}

std::size_t TLogger::AppenderCount() const {
    const std::lock_guard lock(m_mutex);
    return m_appenders.size();
}

bool TLogger::IsEnabled(TLogLevel level) const {
    return static_cast<int>(level) >= m_minimum.load(std::memory_order_relaxed);
}

void TLogger::Log(TLogLevel level, std::string_view message) { Log(static_cast<int>(level), message); }

void TLogger::Log(int level, std::string_view message) {
    if (level < m_minimum.load(std::memory_order_relaxed)) return;
    const std::string_view word = LevelWord(level);
    std::string text;
    text.reserve(word.size() + 1 + message.size());
    text += word;
    text += '\t';
    text += message;
    const std::lock_guard lock(m_mutex);
    // By index: an appender's callback may detach appenders of this logger.
    for (std::size_t i = 0; i < m_appenders.size(); ++i) {
        TLogAppender* appender = m_appenders[i];
        if (level >= static_cast<int>(appender->Level())) appender->Append(text);
    }
}

// ---- TLog ---------------------------------------------------------------------------------

TLogger& TLog::GetLogger(std::string_view name) {
    TRegistry& registry = Registry();
    std::string key = FoldCase(name);
    const std::lock_guard lock(registry.mutex);
    auto& slot = registry.loggers[std::move(key)];
    if (!slot) slot = std::make_unique<TLogger>(std::string(name));
    return *slot;
}

TLogger& TLog::Global() {
    static TLogger& global = [&]() -> TLogger& {
        TLogger& logger = GetLogger(kGlobalLoggerName);
        TDebugHelper::Instance();  // attaches the debug log
        return logger;
    }();
    return global;
}

TLogger& TLog::CommandLine() {
    static TLogger& logger = GetLogger(kCommandLineLoggerName);
    return logger;
}

}  // namespace ostrella
