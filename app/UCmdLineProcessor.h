// Unattended runs: the command line's grammar, the run log, the logon and the dispatch to a
// workspace, a session or a SQL file; the process exit code of the run.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/UCmdLineSummary.h"
#include "engine/UConvertSessionExecutor.h"
#include "util/UNameValueList.h"

namespace ostrella {

class TDBLogon;
class TLogAppender;
class TSessionObjectFactory;

// Exit codes of an unattended run.
enum class TExitCode : int {
    Success = 0,     // every item ran and no row failed
    Partial = 1,     // the run finished with rejected rows or failed items
    NothingRan = 2,  // nothing could run: logon failed, session or workspace missing or invalid
};

// Splits a whole command line by the usual rules: blanks separate arguments; a run in double
// quotation marks may hold blanks, wherever it starts, and its quotation marks are removed.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
// Removes the quotation marks of quoted runs inside one argument (`session="a b.xif"`).
std::string DequoteArgument(std::string_view argument);
// True when the argument's name (the text before the first "=", quotation marks ignored)
// contains "password" in any letter case: "mysql_password=..." and its short form "password=...".
bool IsSecretArgument(std::string_view argument);
// Overwrites the value of every secret argument in the process's own argument memory with "x"
// characters (the name and the length stay), so that process lists (/proc/<pid>/cmdline, ps) no
// longer show it. Call it once the arguments have been copied.
void HideSecretArguments(int argc, char** argv);
// The argument names the command line knows (lower case): the run arguments, then the logon
// arguments with their short forms.
const std::vector<std::string_view>& KnownArgumentNames();
// The text with every control byte written as an escape ("\n", "\t", "\x01"), fit for one line.
std::string PrintableText(std::string_view text);

class TCmdLineProcessor {
public:
    explicit TCmdLineProcessor(std::vector<std::string> arguments);
    virtual ~TCmdLineProcessor();

    // Opens the run log ("logfile", info level, "cmdline" logger; standard error without a
    // "logfile" or with "logfile=-"), runs Process and returns the exit code. When nothing could
    // run and the log is a file, the first error of the run goes to standard error as one line.
    // Never throws.
    TExitCode Execute();

    // Why the arguments are refused, or empty: "unknown argument: " + the name (or the whole
    // argument when it has no "="), an argument holding a control byte (a line break, a tab, a
    // NUL), a "check" value other than 0 or 1.
    std::string ArgumentError() const;
    // Warnings about arguments that are accepted: names given more than once.
    const std::vector<std::string>& ArgumentWarnings() const { return m_Warnings; }
    // True without "logfile" or with "logfile=-".
    bool LogToStandardError() const;
    // "check=1": a dry run.
    bool CheckOnly() const;
    // Why `argument`'s file may not be written because it is one of the run's inputs (or, for
    // "summary", the log file), or empty; `effect` ends the message ("the run log would be
    // written into it").
    virtual std::string OutputFileConflict(std::string_view argument, std::string_view effect) const;

    // What the run did, for the summary; the caller sets ExitCode and Ended.
    TCmdLineReport& Report() { return m_Report; }
    // Ends the run's summary: sets the exit code and end time and, with a "summary" argument,
    // writes the document (see WriteSummary). A summary that cannot be written is reported on
    // standard error and makes the exit code at least 1. Returns the final exit code.
    int FinishRun(int exitCode);

    // The trimmed value of the first argument with this name (without regard to case); empty
    // when absent.
    std::string ParamValue(std::string_view name) const;
    const std::vector<std::string>& Arguments() const { return m_Arguments; }
    // name=value pairs of the arguments, first occurrence of each name.
    const TNameValueList& Params() const { return m_Params; }
    const std::string& LogFileName() const { return m_LogFileName; }
    // Why the run log may not be written to the "logfile" file (it is one of the run's own
    // input files), or empty. Execute then writes nothing to it: "error: " + the reason goes to
    // standard error and the exit code is NothingRan.
    std::string LogFileConflict() const;

protected:
    virtual TExitCode Process() = 0;

    std::vector<std::string> m_Arguments;
    TNameValueList m_Params;
    std::vector<std::string> m_Warnings;
    std::string m_LogFileName;
    std::unique_ptr<TLogAppender> m_LogAppender;
    std::unique_ptr<TLogAppender> m_ErrorCapture;
    TCmdLineReport m_Report;
};

class TDBConvertCmdLineProcessor : public TCmdLineProcessor {
public:
    using TCmdLineProcessor::TCmdLineProcessor;

    // Both must outlive the processor; a null logon means no target database.
    void SetDestLogon(TDBLogon* logon) { m_DestLogon = logon; }
    void SetSessionObjectFactory(TSessionObjectFactory* factory) { m_Factory = factory; }
    // Shows a one-line progress display on standard error during conversions.
    void SetShowProgress(bool value) { m_ShowProgress = value; }

    // The session files (the "session" argument and the lines of the "workspace" file), their
    // source files and source folders, the workspace file and the SQL file of the run; for
    // "summary" also the log file.
    std::string OutputFileConflict(std::string_view argument, std::string_view effect) const override;

protected:
    TExitCode Process() override;

private:
    bool Logon();
    // Between two sessions of a workspace: the connection checked and opened again when lost
    // (config.ini ReconnectSeconds); false when it stays lost.
    bool ConnectionReady();
    void RunWorkspace(const std::string& file);
    void RunSession(const std::string& file);
    void RunSqlFile(const std::string& file, const std::string& target);

    TDBLogon* m_DestLogon = nullptr;
    TSessionObjectFactory* m_Factory = nullptr;
    bool m_ShowProgress = false;
    int m_Ran = 0;      // sessions or SQL files that ran
    int m_Failed = 0;   // of those, the ones that failed or rejected rows
    int m_Refused = 0;  // sessions or workspaces that could not run at all
};

// Runs one session file and reports into the log file.
class TConvertSessionCmdHandler {
public:
    // `logon` (may be null) is checked and opened again between the items of the session; it
    // must outlive the handler.
    explicit TConvertSessionCmdHandler(TSessionObjectFactory& factory, TDBLogon* logon = nullptr)
        : m_Factory(factory), m_Logon(logon) {}
    // Throws when the session cannot be loaded; returns the run's totals. With `check` the session
    // is only checked (a dry run); with `logToStandardError` the report goes to standard error.
    TRunSummary Run(const std::string& sessionFile, const std::string& logFileName, bool showProgress,
                    bool check = false, bool logToStandardError = false);

private:
    TSessionObjectFactory& m_Factory;
    TDBLogon* m_Logon;
};

// Between two items or sessions of an unattended run: checks the logon's connection and opens
// it again when it was lost, reporting every attempt to the "cmdline" log.
TConnectionCheck CheckRunConnection(TDBLogon& logon);

}  // namespace ostrella
