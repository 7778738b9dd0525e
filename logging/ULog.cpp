// Loggers, appenders and the registry. Attaching and detaching take one process-wide lock;
// logging takes only the logger's own lock, and a disabled level not even that.
#include "logging/ULog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <unordered_map>

#include "logging/UDebugHelper.h"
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
    // localtime_r is costly (time zone look-up under a lock); the broken-down time is reused
    // while the second stays the same, which it does for most lines of a busy log.
    thread_local std::time_t cachedSeconds = -1;
    thread_local std::tm cachedLocal{};
    const auto now = std::chrono::system_clock::now();
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    if (seconds != cachedSeconds) {
        localtime_r(&seconds, &cachedLocal);
        cachedSeconds = seconds;
    }
    const auto millis = sinceEpoch % 1000;
    TLogTime t;
    t.year = cachedLocal.tm_year + 1900;
    t.month = cachedLocal.tm_mon + 1;
    t.day = cachedLocal.tm_mday;
    t.hour = cachedLocal.tm_hour;
    t.minute = cachedLocal.tm_min;
    t.second = cachedLocal.tm_sec;
    t.millisecond = static_cast<int>(millis < 0 ? millis + 1000 : millis);
    return t;
}

void PutDigits(char*& out, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out += width;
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
    if (t.year < 0 || t.year > 9999) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d:%03d", t.year, t.month, t.day, t.hour,
                      t.minute, t.second, t.millisecond);
        return buffer;
    }
    std::string text(23, ' ');
    char* out = text.data();
    PutDigits(out, t.year, 4);
    *out++ = '-';
    PutDigits(out, t.month, 2);
    *out++ = '-';
    PutDigits(out, t.day, 2);
    *out++ = ' ';
    PutDigits(out, t.hour, 2);
    *out++ = ':';
    PutDigits(out, t.minute, 2);
    *out++ = ':';
    PutDigits(out, t.second, 2);
    *out++ = ':';
    PutDigits(out, t.millisecond, 3);
    return text;
}

void AppendLine(const std::filesystem::path& fileName, std::string_view text) {
    if (fileName.empty()) return;
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "[" + std::string.
    const std::string stamp = FormatLogTime(LogNow());
    std::string line;
    line.reserve(stamp.size() + text.size() + 5);
    line += '[';
    line += stamp;
    line += "] ";
    // A message may run over several lines, and may carry outside text (a value, a statement).
    // Only a real entry starts a line with "[": a later line that would is indented by a blank,
    // so that text from a file cannot pass for an entry of the log ("[...] Total Convert ...").
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        line += c;
        const bool lineBreak = c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'));
        if (lineBreak && i + 1 < text.size() && text[i + 1] == '[') line += ' ';
    }
    line += "\r\n";
    AppendBytesToFile(fileName, line);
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
    m_totalChars += CharLength(line) + 2;
    m_lines.push_back(std::move(line));
    if (m_maxSize != 0) CheckSize();
}

// Gives the same lines as cutting the joined text (lines ended by CR LF) to "......" followed by
// its last MaxSize - 6 characters and splitting that at CR LF, without joining the text: whole
// lines leave from the front and only the first kept line is cut.
void TMemoryLogAppender::CheckSize() {
    if (m_appendCount <= 999) {
        ++m_appendCount;
        return;
    }
    m_appendCount = 0;
    if (m_totalChars <= m_maxSize) return;
    const std::size_t keep = m_maxSize > 6 ? m_maxSize - 6 : 0;
    std::size_t remove = m_totalChars - keep;  // characters to drop from the front of the text
    while (!m_lines.empty()) {
        const std::size_t length = CharLength(m_lines.front()) + 2;
        if (remove < length) break;
        remove -= length;
        m_totalChars -= length;
        m_lines.pop_front();
    }
    if (m_lines.empty()) {
        // Only when nothing is kept (MaxSize of 6 or less).
        m_lines.emplace_back("......");
        m_totalChars = 8;
        return;
    }
    std::string& front = m_lines.front();
    const std::size_t frontChars = CharLength(front);
    if (remove <= frontChars) {
        front = "......" + RightChars(front, frontChars - remove);
        m_totalChars = m_totalChars - remove + 6;
        return;
    }
    // The cut falls between the CR and the LF that end the first line: the LF stays and the
    // first kept line begins with "......" and that LF.
    m_totalChars -= frontChars + 2;
    m_lines.pop_front();
    if (m_lines.empty()) {
        m_lines.emplace_back("......\n");
        m_totalChars = 9;
    } else {
        m_lines.front().insert(0, "......\n");
        m_totalChars += 7;
    }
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
    return {m_lines.begin(), m_lines.end()};
}

void TMemoryLogAppender::Clear() {
    const std::lock_guard lock(m_mutex);
    m_lines.clear();
    m_totalChars = 0;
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
