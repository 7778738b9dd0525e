// Batch files for unattended runs: the options behind the "Create Batch File" dialog, the
// file names preset from a session file, and the text of the file that starts the program.
// Plain C++ without widgets. On Linux the batch file is a POSIX shell script; a name ending in
// ".bat" gives the Windows one-line form instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrella {

class TDBLogonOption;
class TLogonOption;

// What a session file's batch file is written as.
enum class TBatchFileKind { ShellScript, WindowsBatch };

// ".bat" (any letter case) gives WindowsBatch; every other name a shell script.
TBatchFileKind BatchFileKindOf(std::string_view batchFile);

// `fileName` with the extension of its file name (the text from the last point of the name on)
// replaced by `extension` (".log"); a name without a point gets it appended. Folders are left
// alone, so /jobs.xif/daily.xif gives /jobs.xif/daily.log.
std::string ReplaceFileExtension(std::string_view fileName, std::string_view extension);

// The text in single quotes for a POSIX shell: every ' becomes '\'' and nothing else is special
// inside, so blanks, quotes, $, backticks and non-ASCII letters pass as they are.
std::string ShellQuote(std::string_view text);

// The logon's command-line text with the password shown as six asterisks. The text is built from
// the option with its password replaced, so the clear password is never part of any text made
// here, whatever characters it holds. The option's password is the same afterwards.
std::string MaskedCommandLineText(TLogonOption& option);
inline constexpr std::string_view kMaskedPassword = "******";

// A batch file: which session it runs, where the run log goes, and the file itself.
class TBatchOptions {
public:
    virtual ~TBatchOptions() = default;

    std::string SessionParamName = "session";
    std::string SessionFile;  // full paths, UTF-8
    std::string LogFile;
    std::string BatchFile;
    std::string ErrorMessage;  // of the last failed Validate
    // The program the batch file starts: the absolute path of the running executable.
    std::string ProgramFile;
    // XDG_CONFIG_HOME of the desktop session, exported by the script so that a scheduled run
    // finds the same settings and known host keys; nothing when unset.
    std::optional<std::string> ConfigHome;

    // Sets the three file names from a session file: the log and batch file beside it, named
    // after it with ".log" and `batchExtension`.
    void PresetFor(const std::string& sessionFile, std::string_view batchExtension = ".sh");

    // True when the batch file can be written; otherwise false with ErrorMessage set.
    virtual bool Validate();
    // Writes the batch file (an existing one is replaced). Throws EOstrellaError
    // "Unable to write to <file>: <reason>".
    virtual void CreateBatchFile();

    // The batch file's bytes: for a shell script
    //   #!/bin/sh LF [export XDG_CONFIG_HOME='…' LF] exec '<program>' session='<session>' logfile='<log>' LF
    // in UTF-8; for a Windows batch file one line in the ANSI code page followed by CR LF:
    //   "<program>"  session="<session>" logfile="<log>"
    // (with % doubled, as cmd.exe reads a batch file).
    std::string BatchFileText() const;

protected:
    // The checks of the names that go into the batch file: no control characters (a line break
    // would end the command early) and, for a Windows batch file, nothing cmd.exe or the ANSI code
    // page cannot carry.
    bool ValidateNames();
};

// A batch file that also stores the logon in the session file ("TargetDB"), because the batch
// file carries only the session and the log file.
class TLogonBatchOptions : public TBatchOptions {
public:
    // Not owned; they must outlive the options. This program has no source database, so
    // SourceLogonOption stays null unless a caller sets one.
    TDBLogonOption* SourceLogonOption = nullptr;
    TDBLogonOption* DestLogonOption = nullptr;

    // In this order: the source logon's own check, the destination logon's own check ("Please
    // enter Password."), "Please enter sessoin file name.", "Please enter log file name.",
    // "Please enter batch file name.", the session file must exist, then the names' checks (and
    // the batch file's folder must exist).
    bool Validate() override;
    // The logons into the session file ("SourceDB", "TargetDB", password enciphered), the
    // session file made readable by its owner alone (mode 0600, which later saves keep), then the
    // batch file.
    void CreateBatchFile() override;
};

}  // namespace ostrella
