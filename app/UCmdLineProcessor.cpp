// The command line: grammar, run log, logon, workspace, session and SQL file runs.
#include "app/UCmdLineProcessor.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/URunStop.h"
#include "connection/UConnectionSettings.h"
#include "connection/UDBLogon.h"
#include "connection/UMysqlDBLogonOption.h"
#include "connection/UUniSqlExecutor.h"
#include "engine/UConvertOutputer.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertStatus.h"
#include "logging/ULog.h"
#include "persistence/UIniFile.h"
#include "source/UFileSourceOptions.h"
#include "source/UFolderScanner.h"
#include "values/UNumberFormatParser.h"
#include "util/UErrors.h"
#include "util/UEncoding.h"
#include "util/UFileUtils.h"
#include "util/UStringUtils.h"
#include "util/UUnicode.h"

namespace ostrella {
namespace fs = std::filesystem;

namespace {

// Every appender that Execute adds goes onto this one logger, and the destructor takes them off it
// again, so all messages of a run pass through here.
TLogger& CmdLog() { return TLog::CommandLine(); }

// Whether the progress display's line is on standard error now (not yet ended by a line break).
bool g_progressLineShown = false;

// Writes one log line to standard error: the time stamp, the text with CR LF as LF (a further
// line that starts with "[" gets a blank in front, as in the log file). A progress display on
// the line is blanked first.
void WriteStderrLine(std::string_view text) {
    // "\r%78s\r" overwrites the progress text with 78 blanks and returns to column 0. The width
    // matches Draw's "%-78s", so the log line starts on an empty line.
    if (g_progressLineShown) {
        std::fprintf(stderr, "\r%78s\r", "");
        g_progressLineShown = false;
    }
    std::string line = "[" + FormatLogTime(LogNow()) + "] ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR directly before an LF is dropped: "a\r\nb" becomes "a\nb". A lone CR is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        line += text[i];
        // "x\n[y" becomes "x\n [y", so a continuation line that starts with "[" cannot be taken
        // for a new time-stamped line.
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '[') line += ' ';
    }
    line += '\n';
    // The whole line goes out in one write and is flushed at once, so it is not split around a
    // later progress redraw.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The "cmdline" logger's lines on standard error.
class TStderrLogAppender : public TLogAppender {
public:
    using TLogAppender::TLogAppender;
    ~TStderrLogAppender() override = default;
    void Append(std::string_view text) override { WriteStderrLine(text); }
};

// Keeps the first error message of the run (the text after the level word).
class TFirstErrorAppender : public TLogAppender {
public:
    // Constructed with the Error level, so it keeps only what the logger passes on at that level.
    TFirstErrorAppender() : TLogAppender(TLogLevel::Error) {}
    ~TFirstErrorAppender() override = default;
    void Append(std::string_view text) override {
        // Only the first message counts. If that message is empty after its tab, m_first stays
        // empty and the next error can still fill it.
        if (!m_first.empty()) return;
        const auto tab = text.find('\t');
        // "ERROR\tlogon failed" keeps "logon failed". A text without a tab is kept whole.
        m_first = tab == std::string_view::npos ? text : text.substr(tab + 1);
    }
    const std::string& First() const { return m_first; }

private:
    std::string m_first;
};

// The first line of a message, control bytes escaped.
std::string OneLine(std::string_view text) {
    const auto end = text.find_first_of("\r\n");
    std::string line = PrintableText(Trim(text.substr(0, end)));
    // "bad\nmore" gives "bad ...". "bad\n  " gives just "bad", because the rest trims to nothing.
    if (end != std::string_view::npos && !Trim(text.substr(end)).empty()) line += " ...";
    return line;
}

bool HasControlByte(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

// The run log outputer, and on a terminal a one-line progress display on standard error.
class TCmdLineConvertOutputer : public TLogConvertOutputer {
public:
    TCmdLineConvertOutputer(bool showProgress, bool toStandardError)
        : m_ShowProgress(showProgress), m_ToStandardError(toStandardError) {}

    // A run log that fails stops the run instead of ending it without a word.
    void Output(std::string_view text) override {
        if (m_ToStandardError)
            WriteStderrLine(text);
        else
            WriteRunLogLine(FileName, text);
    }

    void HandleStart() override {
        TLogConvertOutputer::HandleStart();
        // A new run starts with m_LastDraw at 0, so its first progress event draws at once instead
        // of waiting out the throttle.
        m_LastDraw = 0;
    }
    void HandleProgress() override {
        TLogConvertOutputer::HandleProgress();
        if (!m_ShowProgress) return;
        const double now = TickCount();
        // At most one redraw per 200 TickCount units; the events in between only update the base
        // class.
        if (now - m_LastDraw < 200) return;
        m_LastDraw = now;
        Draw(false);
    }
    void HandleEnd() override {
        // The final draw ends the progress line with a line break before the base class writes its
        // closing lines.
        if (m_ShowProgress) Draw(true);
        TLogConvertOutputer::HandleEnd();
    }

private:
    void Draw(bool final) {
        const TConvertStatus& s = *m_status;
        const double elapsed = s.Elapsed();
        // Elapsed is in milliseconds: 5000 rows in 2000 ms gives 2500 rows/s. Zero elapsed gives a
        // rate of 0 rather than a division by zero.
        const double rate = elapsed > 0 ? static_cast<double>(s.ProcessedRows) * 1000.0 / elapsed : 0.0;
        std::string line = std::to_string(s.ProcessedRows);
        if (s.TotalRows > 0) line += " / " + std::to_string(s.TotalRows);
        line += " rows  " + std::to_string(static_cast<long long>(rate)) + " rows/s  elapsed " +
                ElapsedText(elapsed, false);
        if (s.TotalRows > 0 && s.ProcessedRows > 0 && !final) {
            // Linear estimate. With 2000 ms elapsed and 1000 of 4000 rows done: 2000*4000/1000 -
            // 2000 = 6000 ms left. It is skipped on the final draw and when either count is
            // unknown or zero.
            const double remaining =
                elapsed * static_cast<double>(s.TotalRows) / static_cast<double>(s.ProcessedRows) - elapsed;
            line += "  remaining " + ElapsedText(remaining, false);
        }
        if (s.ErrorCount > 0) line += "  rejected " + std::to_string(s.ErrorCount);
        // Padding to 78 columns covers a longer previous line after the "\r". A longer text is not
        // cut, and only the final draw adds a line break.
        std::fprintf(stderr, "\r%-78s%s", line.c_str(), final ? "\n" : "");
        std::fflush(stderr);
        // While the line stays open, the next WriteStderrLine blanks it first; the final draw's
        // line break has already ended it.
        g_progressLineShown = !final;
    }

    bool m_ShowProgress;
    bool m_ToStandardError;
    double m_LastDraw = 0;
};

// The path made absolute, with links, "." and ".." resolved as far as it exists.
fs::path NormalPath(const fs::path& path) {
    std::error_code ec;
    // If the path cannot be made absolute, only the lexical form is normalized.
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return path.lexically_normal();
    // weakly_canonical resolves the existing leading part through the file system and normalizes
    // the rest, so a log file that does not exist yet still compares.
    const fs::path canonical = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : canonical;
}

bool SamePath(const fs::path& a, const fs::path& b) {
    // An empty path never matches, so an absent argument (ParamValue gives "") is never a
    // conflict.
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    // equivalent with an error code answers false when either file is missing. The normalized
    // comparison then catches outputs that do not exist yet.
    if (fs::equivalent(a, b, ec)) return true;
    return NormalPath(a) == NormalPath(b);
}

// Whether `file` lies in `folder` (or below it when `recursive`).
bool LiesIn(const fs::path& file, const fs::path& folder, bool recursive) {
    const fs::path dir = NormalPath(folder);
    fs::path parent = NormalPath(file).parent_path();
    if (parent == dir) return true;
    if (!recursive) return false;
    // Walks up one folder at a time and stops at the root, whose parent is itself. File
    // /d/a/b/x.csv in folder /d/a: /d/a/b does not match, /d/a does.
    while (parent.has_relative_path() && parent != parent.parent_path()) {
        parent = parent.parent_path();
        if (parent == dir) return true;
    }
    return false;
}

// Why the run log `log` may not be written, judged against one session file, or empty.
std::string SessionConflict(const fs::path& log, const std::string& session) {
    if (session.empty()) return {};
    if (SamePath(log, session)) return "is the session file \"" + session + "\"";
    std::error_code ec;
    // A session path that is missing or not a regular file is only compared as itself; there are
    // no settings to read.
    if (!fs::is_regular_file(session, ec)) return {};
    try {
        const TIniFile ini(session);
        constexpr std::string_view section = "Load";
        std::string source = ini.ReadString(section, "SourceFile", "");
        // DataFile is read only when SourceFile is empty.
        if (source.empty()) source = ini.ReadString(section, "DataFile", "");
        if (SamePath(log, source)) return "is the source file of session \"" + session + "\"";
        const std::string script = ini.ReadString(section, "SaveToSqlFile", "");
        // The script name is compared only when SaveToSql is on, after ExpandDatePlaceholders.
        if (ini.ReadBool(section, "SaveToSql", false) && SamePath(log, ExpandDatePlaceholders(script)))
            return "is the SQL script (SaveToSqlFile) of session \"" + session + "\"";
        const std::string folder = ini.ReadString(section, "DataFolder", "");
        if (folder.empty()) return {};
        std::string filter = ini.ReadString(section, "Filter", "");
        // The filter comes from Ext when Filter is empty: "csv" gives "*.csv", and an empty Ext or
        // "all" gives "*.*".
        if (filter.empty()) {
            const std::string ext = ini.ReadString(section, "Ext", "");
            filter = ext.empty() || ext == "all" ? "*.*" : "*." + ext;
        }
        // The log is one of the session's sources only if it lies in the folder (or below it when
        // Recursive) and its file name matches the filter.
        if (LiesIn(log, folder, ini.ReadBool(section, "Recursive", false)) &&
            TFolderScanner::MatchesFilter(log.filename().string(), filter))
            return "would be one of the source files of session \"" + session + "\" (folder \"" + folder +
                   "\", filter \"" + filter + "\")";
    } catch (const std::exception&) {
        // A session that cannot be read fails later with its own message.
    }
    return {};
}

}  // namespace

// The base class has no inputs to compare against, so for it LogFileConflict is always empty.
std::string TCmdLineProcessor::OutputFileConflict(std::string_view, std::string_view) const { return {}; }

std::string TCmdLineProcessor::LogFileConflict() const {
    // A log on standard error writes no file, so there is nothing to compare.
    if (LogToStandardError()) return {};
    return OutputFileConflict("logfile", "the run log would be written into it");
}

std::string TDBConvertCmdLineProcessor::OutputFileConflict(std::string_view argument, std::string_view effect) const {
    const std::string outputFile = ParamValue(argument);
    // "-" names no file, so nothing can be overwritten.
    if (outputFile.empty() || outputFile == "-") return {};
    const fs::path log(outputFile);
    std::string reason;
    const std::string workspace = ParamValue("workspace");
    // The checks run in order (workspace, session, each workspace line, SQL files, log file) and
    // the first reason found is the one reported.
    if (SamePath(log, workspace)) reason = "is the workspace file \"" + workspace + "\"";
    if (reason.empty()) reason = SessionConflict(log, ParamValue("session"));
    std::error_code ec;
    if (reason.empty() && !workspace.empty() && fs::is_regular_file(workspace, ec)) {
        try {
            const std::string text = ReadTextFile(workspace);
            // Each line of the workspace is read as a session file, the same way RunWorkspace
            // reads it.
            for (const auto line : SplitLines(text)) {
                reason = SessionConflict(log, std::string(line));
                if (!reason.empty()) break;
            }
        } catch (const std::exception&) {
            // An unreadable workspace is reported by the run itself.
        }
    }
    for (const char* name : {"source_sql", "dest_sql", "sql"}) {
        if (!reason.empty()) break;
        const std::string file = ParamValue(name);
        if (SamePath(log, file)) reason = "is the SQL file of " + std::string(name);
    }
    // The log file is compared only for other arguments (such as summary), never with itself, and
    // only when the log really is a file.
    if (reason.empty() && argument != "logfile" && !LogToStandardError() && SamePath(log, ParamValue("logfile")))
        reason = "is the log file";
    if (reason.empty()) return {};
    // Example: logfile=s.xif with session=s.xif gives: logfile "s.xif" is the session file
    // "s.xif"; the run log would be written into it.
    return std::string(argument) + " \"" + outputFile + "\" " + reason + "; " + std::string(effect);
}

// Traces `a "b c"d ""` to ["a", "b cd", ""]: the empty quoted pair still counts as an argument. A
// backslash has no special meaning here.
std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> result;
    std::string current;
    bool inQuotes = false, inArgument = false;
    for (const char c : commandLine) {
        if (c == '"') {
            inQuotes = !inQuotes;
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (inArgument) result.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) result.push_back(current);
    return result;
}

std::string DequoteArgument(std::string_view argument) {
    std::string result;
    result.reserve(argument.size());
    for (const char c : argument)
        if (c != '"') result += c;
    return result;
}

bool IsSecretArgument(std::string_view argument) {
    const std::string dequoted = DequoteArgument(argument);
    const auto eq = dequoted.find('=');
    // An argument without "=" is never secret.
    if (eq == std::string::npos) return false;
    // `"MySQL_Password"=x` is secret: the dequoted name lowercases to one containing "password".
    return LowerCase(std::string_view(dequoted).substr(0, eq)).find("password") != std::string::npos;
}

void HideSecretArguments(int argc, char** argv) {
    // argv[0], the program name, is skipped.
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || !IsSecretArgument(argv[i])) continue;
        // The raw argument still holds the "=" that the dequoted text showed, so value is not null
        // here. Quotation marks after it are overwritten as well.
        char* value = std::strchr(argv[i], '=');
        // The value is overwritten in place, keeping the same length: "password=abc" becomes
        // "password=xxx".
        for (char* c = value + 1; *c; ++c) *c = 'x';
    }
}

const std::vector<std::string_view>& KnownArgumentNames() {
    static const std::vector<std::string_view> names = {
        "session", "workspace", "logfile", "summary", "check", "source_sql", "dest_sql", "sql",
        "mysql_server", "server", "mysql_port", "port", "mysql_username", "username", "mysql_password", "password",
        "mysql_database", "database", "mysql_unicode", "unicode", "mysql_ssl", "ssl"};
    // The list is built once. ArgumentError compares lowercased names against it.
    return names;
}

std::string PrintableText(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            result += "\\n";
        } else if (c == '\r') {
            result += "\\r";
        } else if (c == '\t') {
            result += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            constexpr char kHex[] = "0123456789abcdef";
            result += "\\x";
            // Each byte becomes two lowercase hex digits: 0x01 gives "\x01".
            result += kHex[byte >> 4];
            result += kHex[byte & 15];
        } else {
            result += c;
        }
    }
    return result;
}

TCmdLineProcessor::TCmdLineProcessor(std::vector<std::string> arguments) : m_Arguments(std::move(arguments)) {
    for (auto& argument : m_Arguments) {
        // The stored arguments are kept dequoted, so ArgumentError and Arguments() see the same
        // text as the params.
        argument = DequoteArgument(argument);
        const auto eq = argument.find('=');
        // An argument without "=" sets no param; it stays in m_Arguments for ArgumentError to
        // refuse.
        if (eq == std::string::npos) continue;
        const std::string_view name = std::string_view(argument).substr(0, eq);
        // The first value of a name wins; the value is trimmed.
        if (!m_Params.Contains(name))
            m_Params.SetValue(name, Trim(std::string_view(argument).substr(eq + 1)));
        else if (!HasControlByte(name))
            m_Warnings.push_back("argument " + LowerCase(name) + " given more than once: the first one counts");
    }
    // Must follow the loop, because CheckOnly reads m_Params.
    m_Report.Check = CheckOnly();
}

std::string TCmdLineProcessor::ArgumentError() const {
    // The first faulty argument, in command-line order, decides the message, and the control-byte
    // check comes first.
    for (const auto& argument : m_Arguments) {
        const auto eq = argument.find('=');
        const std::string_view name = std::string_view(argument).substr(0, eq);
        if (HasControlByte(argument)) {
            // The value is not shown: it may be a password.
            return "argument " + PrintableText(eq == std::string::npos ? argument : name) +
                   " holds a control character (a line break, a tab or another byte below 32); "
                   "no file name or value may hold one";
        }
        bool known = false;
        // An argument without "=" is unknown even when its text is a known name; "Server=x" is
        // known after lowercasing.
        if (eq != std::string::npos)
            for (const auto candidate : KnownArgumentNames())
                if (LowerCase(name) == candidate) known = true;
        if (!known)
            return "unknown argument: " + std::string(eq == std::string::npos || name.empty() ? std::string_view(argument) : name);
    }
    const std::string check = LowerCase(ParamValue("check"));
    // Only "0" and "1" are accepted here, while CheckOnly later compares the raw value with "1".
    if (!check.empty() && check != "0" && check != "1")
        return "check=" + ParamValue("check") + ": the value must be 1 (a dry run) or 0";
    return {};
}

bool TCmdLineProcessor::LogToStandardError() const {
    const std::string log = ParamValue("logfile");
    return log.empty() || log == "-";
}

bool TCmdLineProcessor::CheckOnly() const { return ParamValue("check") == "1"; }

int TCmdLineProcessor::FinishRun(int exitCode) {
    m_Report.ExitCode = exitCode;
    m_Report.Ended = std::chrono::system_clock::now();
    // m_ErrorCapture exists only once Execute passed the log-file check, and an error already set
    // (such as that conflict) is kept.
    if (m_ErrorCapture && m_Report.Error.empty())
        m_Report.Error = static_cast<TFirstErrorAppender&>(*m_ErrorCapture).First();
    const std::string summary = ParamValue("summary");
    // A summary name with a control byte is not written; ArgumentError refuses it as well.
    if (summary.empty() || HasControlByte(summary)) return exitCode;
    // A summary aimed at one of the run's inputs or at its log was refused at the start: it is
    // not written either.
    if (!OutputFileConflict("summary", "").empty()) return exitCode;
    try {
        WriteSummary(summary, SummaryJson(m_Report));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", OneLine(e.what()).c_str());
        // A summary that fails turns a successful exit code into 1 and leaves any other code as it
        // is.
        return exitCode == 0 ? 1 : exitCode;
    }
    return exitCode;
}

TCmdLineProcessor::~TCmdLineProcessor() {
    // The appenders come off the shared logger here, before the unique_ptr members free them after
    // the destructor body.
    if (m_LogAppender) CmdLog().RemoveAppender(*m_LogAppender);
    if (m_ErrorCapture) CmdLog().RemoveAppender(*m_ErrorCapture);
}

std::string TCmdLineProcessor::ParamValue(std::string_view name) const { return m_Params.Value(name); }

TExitCode TCmdLineProcessor::Execute() {
    // With no arguments no log is opened and nothing is reported.
    if (m_Arguments.empty()) return TExitCode::NothingRan;
    m_LogFileName = LogToStandardError() ? std::string() : ParamValue("logfile");
    // A conflicting log file is never opened: the reason goes only to standard error and the
    // report.
    if (const std::string conflict = LogFileConflict(); !conflict.empty()) {
        std::fprintf(stderr, "error: %s\n", conflict.c_str());
        m_Report.Error = conflict;
        return TExitCode::NothingRan;
    }
    if (LogToStandardError())
        m_LogAppender = std::make_unique<TStderrLogAppender>(TLogLevel::Info);
    else
        m_LogAppender = std::make_unique<TRunLogAppender>(m_LogFileName, TLogLevel::Info);
    CmdLog().AddAppender(*m_LogAppender);
    // The error capture is added after the log appender, and only after the conflict check, so
    // FinishRun can tell whether it exists.
    m_ErrorCapture = std::make_unique<TFirstErrorAppender>();
    CmdLog().AddAppender(*m_ErrorCapture);
    // Partial stays only if Process is never reached, and that happens only when a warning or info
    // line throws.
    TExitCode result = TExitCode::Partial;
    try {
        // Warnings found in the constructor are written now that the log is open.
        for (const auto& warning : m_Warnings) CmdLog().Warn(warning);
        if (CheckOnly()) CmdLog().Info("check=1: a dry run, nothing is written");
        result = Process();
    } catch (const std::exception& e) {
        // The run log's appenders never throw: a log file that fails falls back to standard error.
        CmdLog().Error(e.what());
        // An exception ends a dry run as NothingRan and a real run as Partial, since part of the
        // work may already be done.
        result = CheckOnly() ? TExitCode::NothingRan : TExitCode::Partial;
    }
    // The log file holds the whole story; the reason a run did not start also goes to standard
    // error, where cron and the shell show it.
    const std::string& firstError = static_cast<TFirstErrorAppender&>(*m_ErrorCapture).First();
    // On standard error the error line has already appeared, so it is repeated only when the log
    // is a file.
    if (result == TExitCode::NothingRan && !LogToStandardError())
        std::fprintf(stderr, "error: %s\n", firstError.empty() ? "nothing ran" : OneLine(firstError).c_str());
    return result;
}

bool TDBConvertCmdLineProcessor::Logon() {
    // Without a target database there is nothing to log on to.
    if (!m_DestLogon) return true;
    bool fromCommandLine = false;
    for (const auto& entry : m_Params) {
        const std::string name = LowerCase(entry.name);
        // Any param whose lowercased name contains "database" or "server" picks the command-line
        // logon; "port=3306" alone does not.
        if (name.find("database") != std::string::npos || name.find("server") != std::string::npos)
            fromCommandLine = true;
    }
    try {
        if (fromCommandLine) return m_DestLogon->LogonFromCommandLine(m_Params);
        const std::string sessionFile = ParamValue("session");
        std::error_code ec;
        if (!sessionFile.empty() && fs::is_regular_file(sessionFile, ec)) {
            const std::string text = ReadTextFile(sessionFile);
            // The session text is searched for the "[targetdb]" header in any letter case.
            if (LowerCase(text).find("[targetdb]") != std::string::npos)
                return m_DestLogon->LogonFromSessionFile(sessionFile, "TargetDB");
        }
        CmdLog().Error("Can not logon Target DB, no cmd params, no ini values.");
        return false;
    } catch (const std::exception& e) {
        // Logon errors are logged and turn into false, so Process ends with NothingRan.
        CmdLog().Error(e.what());
        return false;
    }
}

TExitCode TDBConvertCmdLineProcessor::Process() {
    const std::string sessionFile = ParamValue("session");
    // The dry-run flag is passed on before logging on.
    TMysqlDBLogonOption::SetLeaveServerSettings(CheckOnly());
    if (!Logon()) return TExitCode::NothingRan;
    if (CheckOnly() && m_DestLogon) CmdLog().Info("Logon to the target database succeeded");
    const std::string workspace = ParamValue("workspace");
    // Workspace beats session, which beats the SQL files; only the first non-empty of source_sql,
    // dest_sql and sql runs.
    if (!workspace.empty()) {
        RunWorkspace(workspace);
    } else if (!sessionFile.empty()) {
        RunSession(sessionFile);
    } else {
        const std::pair<const char*, const char*> sqlParams[] = {
            {"source_sql", "source"}, {"dest_sql", "dest"}, {"sql", "check"}};
        for (const auto& [name, target] : sqlParams) {
            const std::string file = ParamValue(name);
            if (!file.empty()) {
                RunSqlFile(file, target);
                break;
            }
        }
    }
    // This is logged only when no argument led to any attempt.
    if (m_Ran == 0 && m_Refused == 0)
        CmdLog().Error("nothing to run: give session=FILE, workspace=FILE or dest_sql=FILE");
    // A dry run is never Partial: it succeeds only when something ran and nothing failed or was
    // refused.
    if (CheckOnly()) return m_Ran > 0 && m_Failed == 0 && m_Refused == 0 ? TExitCode::Success : TExitCode::NothingRan;
    if (m_Ran == 0) return TExitCode::NothingRan;
    // Example: 3 ran, 1 failed gives Partial; 0 ran, 2 refused gives NothingRan at the check
    // above.
    if (m_Failed > 0 || m_Refused > 0) return TExitCode::Partial;
    return TExitCode::Success;
}

void TDBConvertCmdLineProcessor::RunWorkspace(const std::string& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        const std::string message = "workspace file: " + file + " not exists.";
        // The workspace gets its own report entry of kind "workspace" when it is refused.
        m_Report.Sessions.push_back({"workspace", file, message, {}});
        CmdLog().Error(message);
        ++m_Refused;
        return;
    }
    CmdLog().Info(file);
    // A read error here throws through Process to Execute.
    const std::string text = ReadTextFile(file);
    bool first = true;
    for (const auto line : SplitLines(text)) {
        // A stop request is checked before each session, so the session already running finishes.
        if (TRunStop::Requested()) {
            CmdLog().Info("Stopped: the remaining sessions of the workspace are not run");
            break;
        }
        // Not before the first session, since Logon has just connected. A lost link counts as one
        // failure and skips the rest.
        if (!first && !ConnectionReady()) {
            CmdLog().Error("The connection to the database server is lost: the remaining sessions of the workspace "
                           "are not run");
            ++m_Failed;
            break;
        }
        first = false;
        RunSession(std::string(line));
    }
}

bool TDBConvertCmdLineProcessor::ConnectionReady() {
    // No logon always counts as ready; Reconnected counts as ready too.
    return !m_DestLogon || CheckRunConnection(*m_DestLogon) != TConnectionCheck::Lost;
}

TConnectionCheck CheckRunConnection(TDBLogon& logon) {
    const auto report = [](TLogLevel level, const std::string& text) { CmdLog().Log(level, text); };
    // Each reconnect attempt reports through the lambda into the "cmdline" log at its own level.
    switch (logon.EnsureConnection(ConnectionSettings().ReconnectSeconds, report)) {
        case TDBLogon::TLinkState::Alive: return TConnectionCheck::Alive;
        case TDBLogon::TLinkState::Reconnected: return TConnectionCheck::Reconnected;
        case TDBLogon::TLinkState::Lost: break;
    }
    // Lost, and any state outside the three cases, reports Lost.
    return TConnectionCheck::Lost;
}

void TDBConvertCmdLineProcessor::RunSession(const std::string& file) {
    std::error_code ec;
    // The entry is added before any check, so a refused session also shows in the summary.
    TSessionReport& report = m_Report.Sessions.emplace_back();
    report.File = file;
    const auto refuse = [&](const std::string& message) {
        report.Error = message;
        CmdLog().Error(message);
        ++m_Refused;
    };
    if (!fs::exists(file, ec)) return refuse("session file: " + file + " not exists.");
    CmdLog().Info(file);
    // The factory must know the file as a session before is_regular_file is checked.
    if (!m_Factory || !m_Factory->IsSessionFile(file)) return refuse("invalid session file: " + file);
    if (!fs::is_regular_file(file, ec)) return refuse("session file: " + file + " is not a regular file.");
    TConvertSessionCmdHandler handler(*m_Factory, m_DestLogon);
    TRunSummary summary;
    try {
        summary = handler.Run(file, m_LogFileName, m_ShowProgress, CheckOnly(), LogToStandardError());
    } catch (const EInvalidSessionError& e) {
        // Nothing of this session ran: refused like a file that is not a session at all.
        return refuse(e.what());
    } catch (const std::exception& e) {
        m_Report.Sessions.back().Error = e.what();
        // A real run rethrows to Execute, which ends it as Partial and skips any remaining
        // workspace sessions. A dry run counts the session as run and failed and goes on.
        if (!CheckOnly()) throw;
        CmdLog().Error(e.what());
        ++m_Ran;
        ++m_Failed;
        return;
    }
    m_Report.Sessions.back().Summary = summary;
    if (CheckOnly() && summary.Failed > 0) {
        std::string message = "check failed: " + file;
        // The message names the first failed item's source and error, or the session file when no
        // item is marked "Failed".
        for (const auto& item : summary.Items)
            if (item.Status == "Failed") {
                message = "check failed: " + item.Source + ": " + item.Error;
                break;
            }
        CmdLog().Error(message);
    }
    ++m_Ran;
    // Rejected rows or a stop count as a failure just as a failed item does.
    if (summary.Failed > 0 || summary.RejectedRows > 0 || summary.Stopped) ++m_Failed;
}

void TDBConvertCmdLineProcessor::RunSqlFile(const std::string& file, const std::string& target) {
    // "source" (from source_sql) is always refused, while "sql" runs against the target just like
    // dest_sql.
    if (target == "source" || !m_DestLogon) {
        CmdLog().Error("can not execute sql file, check your parameter sql/source_sql/dest_sql.");
        ++m_Refused;
        return;
    }
    TSessionReport& report = m_Report.Sessions.emplace_back();
    report.Kind = "sql";
    report.File = file;
    // A dry run only reads the file to prove it is readable and show its size; a read error counts
    // as a failure.
    if (CheckOnly()) {
        ++m_Ran;
        try {
            const std::string text = ReadTextFileAs(file, kEncodingAutoDetect);
            CmdLog().Info("Check: the SQL file " + file + " (" + std::to_string(text.size()) +
                          " bytes) would run against the target database; it is not run");
        } catch (const std::exception& e) {
            report.Error = e.what();
            CmdLog().Error(std::string("exception: ") + e.what());
            ++m_Failed;
        }
        return;
    }
    CmdLog().Info("start execute sql.");
    ++m_Ran;
    try {
        // The file's own line breaks stay: one inside a quoted value is part of that value.
        const std::string text = ReadTextFileAs(file, kEncodingAutoDetect);
        // The whole script text goes into the run log at info level.
        CmdLog().Info(text);
        TUniSqlExecutor executor(&m_DestLogon->GetConnection());
        // A false result from the executor counts as a failure without an exception.
        if (!executor.Execute(text)) {
            ++m_Failed;
            m_Report.Sessions.back().Error = "the SQL script failed (see the log)";
        }
    } catch (const std::exception& e) {
        m_Report.Sessions.back().Error = e.what();
        CmdLog().Error(std::string("exception: ") + e.what());
        ++m_Failed;
    }
    CmdLog().Info("end execute sql.");
}

TRunSummary TConvertSessionCmdHandler::Run(const std::string& sessionFile, const std::string& logFileName,
                                           bool showProgress, bool check, bool logToStandardError) {
    // A dry run downloads a URL source into a folder of its own, removed afterwards.
    std::string downloadFolder;
    if (check) {
        // mkdtemp replaces the XXXXXX in place in the string's own buffer, which is writable
        // through data().
        std::string pattern = (fs::temp_directory_path() / "ostrella-check.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw EOstrellaError("cannot create a temporary folder for the download: " + std::string(std::strerror(errno)));
        downloadFolder = pattern;
    }
    // The guard sets the download folder for file sources. On leaving, including by an exception
    // from LoadSession or the run, it clears the setting and deletes the folder. Outside a dry run
    // the folder is empty and it does nothing.
    struct TDownloadFolder {
        std::string folder;
        explicit TDownloadFolder(std::string path) : folder(std::move(path)) {
            if (!folder.empty()) TFileSourceOptions::SetDownloadFolder(folder);
        }
        ~TDownloadFolder() {
            if (folder.empty()) return;
            TFileSourceOptions::SetDownloadFolder({});
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } download(downloadFolder);

    // This throws when the session cannot be loaded, before the outputer exists.
    std::unique_ptr<TConvertSession> session = LoadSession(m_Factory, sessionFile);
    // No progress display in a dry run.
    TCmdLineConvertOutputer outputer(showProgress && !check, logToStandardError);
    outputer.FileName = logFileName;
    TConvertSessionExecutor executor;
    executor.SetSession(session.get());
    executor.SetOutputer(&outputer);
    executor.StopRequested = [] { return TRunStop::Requested(); };
    // The connection is checked between items only when a logon was given.
    if (m_Logon) executor.CheckConnection = [this] { return CheckRunConnection(*m_Logon); };
    const bool ok = check ? executor.Check() : executor.Execute();
    TRunSummary summary = executor.Summary();
    // A run that reports failure with no failed item counts as one failed item, so RunSession
    // counts the session as failed.
    if (!ok && summary.Failed == 0) summary.Failed = 1;
    return summary;
}

}  // namespace ostrella
