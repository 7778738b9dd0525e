// Named loggers, their appenders and the process-wide logger registry.
//
//   TLog::Global().Debug("TXmlReader.Open, File: " + path);
//   if (TLog::Global().IsEnabled(TLogLevel::Debug)) ...   // skip building costly messages
//
// A file line reads "[" + "yyyy-mm-dd hh:mm:ss:zzz" + "] " + level word + TAB + message + CR LF;
// a memory-log line reads time stamp + TAB + level word + TAB + message.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ostrella {

enum class TLogLevel : std::uint8_t { Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4 };

// "[debug]", "[info]", "[warn]", "[error]", "[fatal]"; a value outside 1 to 4 gives "[debug]".
std::string_view LevelWord(int level);
inline std::string_view LevelWord(TLogLevel level) { return LevelWord(static_cast<int>(level)); }

// A local wall-clock time, broken down as the time stamp shows it.
struct TLogTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
using TLogClock = std::function<TLogTime()>;

// Replaces the clock of every time stamp (tests fix the time with it); an empty clock restores
// the local system time. Not for use while other threads log.
void SetLogClock(TLogClock clock);
TLogTime LogNow();
// "yyyy-mm-dd hh:mm:ss:zzz", e.g. "2026-03-04 05:06:07:089".
std::string FormatLogTime(const TLogTime& time);

// The one routine that writes a log line to a file: nothing for an empty file name; otherwise
// "[" + time stamp + "] " + text + CR LF is appended as UTF-8 (the text's own bytes: every
// character stays as it is), the file created when missing, opened and closed for this line. A line of the text after the first that starts with
// "[" gets a blank in front, so that only entries start with "[". Throws EInOutError (with the
// system error number).
void AppendLine(const std::filesystem::path& fileName, std::string_view text);

class TLogger;

// A destination of log lines with the lowest level it accepts. An appender detaches itself
// from every logger when it is destroyed.
class TLogAppender {
public:
    explicit TLogAppender(TLogLevel level = TLogLevel::Debug) : m_level(level) {}
    TLogAppender(const TLogAppender&) = delete;
    TLogAppender& operator=(const TLogAppender&) = delete;
    virtual ~TLogAppender();

    TLogLevel Level() const { return m_level.load(std::memory_order_relaxed); }
    void SetLevel(TLogLevel level);
    void SetDebugLevel() { SetLevel(TLogLevel::Debug); }
    void SetInfoLevel() { SetLevel(TLogLevel::Info); }
    void SetErrorLevel() { SetLevel(TLogLevel::Error); }

    // Writes one message that already starts with its level word and TAB.
    virtual void Append(std::string_view text) = 0;

private:
    friend class TLogger;
    std::atomic<TLogLevel> m_level;
    std::vector<TLogger*> m_loggers;  // the loggers it is attached to; guarded by the attach lock
};

// Appends every line to a file through AppendLine; an empty file name discards everything.
class TFileLogAppender : public TLogAppender {
public:
    explicit TFileLogAppender(std::filesystem::path fileName, TLogLevel level = TLogLevel::Debug);
    ~TFileLogAppender() override;
    const std::filesystem::path& FileName() const { return m_fileName; }
    void Append(std::string_view text) override;  // throws EInOutError

private:
    std::filesystem::path m_fileName;
};

// Keeps lines in memory. With MaxSize (characters) not 0 the whole text is cut to its last
// MaxSize - 6 characters after "......" on every 1001st append, so between cuts it may grow.
class TMemoryLogAppender : public TLogAppender {
public:
    explicit TMemoryLogAppender(TLogLevel level = TLogLevel::Debug) : TLogAppender(level) {}
    ~TMemoryLogAppender() override;

    void SetMaxSize(std::size_t maxSize);
    std::size_t MaxSize() const;
    // Adds time stamp + TAB + text as one line, then checks the size.
    void Append(std::string_view text) override;
    // All lines, each ended by CR LF.
    std::string GetText() const;
    std::vector<std::string> Lines() const;
    void Clear();

private:
    void CheckSize();

    mutable std::mutex m_mutex;
    std::deque<std::string> m_lines;
    std::size_t m_totalChars = 0;  // characters of GetText()
    std::size_t m_maxSize = 0;
    std::size_t m_appendCount = 0;
};

// Hands every line to a function (the log window of the main window listens this way).
class TCallbackLogAppender : public TLogAppender {
public:
    using TCallback = std::function<void(std::string_view text)>;
    explicit TCallbackLogAppender(TCallback callback, TLogLevel level = TLogLevel::Debug);
    ~TCallbackLogAppender() override;
    void Append(std::string_view text) override;

private:
    TCallback m_callback;
};

// A named logger: hands each message to every appender whose level it reaches, in the order the
// appenders were added. It does not own them. Safe to use from several threads.
class TLogger {
public:
    explicit TLogger(std::string name) : m_name(std::move(name)) {}
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;
    ~TLogger();

    const std::string& Name() const { return m_name; }
    // Attaches an appender (once; adding it again does nothing). It must stay alive until it is
    // removed or destroyed.
    void AddAppender(TLogAppender& appender);
    void RemoveAppender(TLogAppender& appender);
    std::size_t AppenderCount() const;

    // True when some appender accepts the level: test it before building a costly message.
    bool IsEnabled(TLogLevel level) const;

    // Exceptions of an appender (a failing file write) reach the caller.
    void Log(TLogLevel level, std::string_view message);
    void Log(int level, std::string_view message);
    void Debug(std::string_view message) { Log(TLogLevel::Debug, message); }
    void Info(std::string_view message) { Log(TLogLevel::Info, message); }
    void Warn(std::string_view message) { Log(TLogLevel::Warn, message); }
    void Error(std::string_view message) { Log(TLogLevel::Error, message); }
    void Fatal(std::string_view message) { Log(TLogLevel::Fatal, message); }

private:
    friend class TLogAppender;
    void Detach(TLogAppender& appender);  // caller holds the attach lock
    void UpdateMinimum();

    std::string m_name;
    mutable std::recursive_mutex m_mutex;
    std::vector<TLogAppender*> m_appenders;
    // The lowest level of the attached appenders (256 without appenders), kept current by
    // attaching, detaching and SetLevel, so that a disabled level costs one atomic load.
    std::atomic<int> m_minimum{256};
};

// The process-wide registry of loggers; names compare without regard to case. Loggers live to
// the end of the process, so references to them stay valid.
class TLog {
public:
    static TLogger& GetLogger(std::string_view name);
    // The "Global" logger, with the debug log of TDebugHelper attached.
    static TLogger& Global();
    // The "cmdline" logger of the command-line run log.
    static TLogger& CommandLine();
};

inline constexpr std::string_view kGlobalLoggerName = "Global";
inline constexpr std::string_view kCommandLineLoggerName = "cmdline";

}  // namespace ostrella
