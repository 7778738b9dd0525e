// Unattended runs: the command line's grammar, the run log, the logon and the dispatch to a
// workspace, a session or a SQL file; the process exit code of the run.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

class TCmdLineProcessor {
public:
    explicit TCmdLineProcessor(std::vector<std::string> arguments);
    virtual ~TCmdLineProcessor();

    // Opens the run log ("logfile", info level, "cmdline" logger), runs Process and returns the
    // exit code. Never throws.
    TExitCode Execute();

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
    virtual std::string LogFileConflict() const { return {}; }

protected:
    virtual TExitCode Process() = 0;

    std::vector<std::string> m_Arguments;
    TNameValueList m_Params;
    std::string m_LogFileName;
    std::unique_ptr<TLogAppender> m_LogAppender;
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
    // source files and source folders, the workspace file and the SQL file of the run.
    std::string LogFileConflict() const override;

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
    // Throws when the session cannot be loaded; returns the run's totals.
    TRunSummary Run(const std::string& sessionFile, const std::string& logFileName, bool showProgress);

private:
    TSessionObjectFactory& m_Factory;
    TDBLogon* m_Logon;
};

// Between two items or sessions of an unattended run: checks the logon's connection and opens
// it again when it was lost, reporting every attempt to the "cmdline" log.
TConnectionCheck CheckRunConnection(TDBLogon& logon);

}  // namespace ostrella
