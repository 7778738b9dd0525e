// Batch file options, presets and the text of the batch file.
#include "ui/batch/UBatchOptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "connection/ULogonOption.h"
#include "logging/ULog.h"
#include "util/UEncoding.h"
#include "util/UErrors.h"

namespace ostrella {

namespace {

// The C0 range below 0x20 and DEL count as control characters; bytes of 0x80 and up are not, so
// UTF-8 letters such as "Ä" or "日" pass every check that uses this.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The name as a message shows it: control characters as \n, \r, \t or \xHH.
std::string Visible(std::string_view text) {
    std::string shown;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') shown += "\\n";
        else if (c == '\r') shown += "\\r";
        else if (c == '\t') shown += "\\t";
        else if (IsControl(c)) {
            // Eight bytes hold the four characters of "\xHH" and the terminator; a byte 0x1b, for
            // example, is shown as \x1b.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        } else shown += ch;
    }
    return shown;
}

// Only A to Z are lowered and all other bytes stay as they are, so "JOB.BAT" becomes "job.bat"
// while UTF-8 letters are untouched; BatchFileKindOf uses this for its case-blind ".bat" test.
std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return lower;
}

std::string ReplaceAllText(std::string text, std::string_view from, std::string_view to) {
    // The next search starts after the inserted text, so a replacement that contains `from` is not
    // scanned again: ShellQuote turns it's into it'\''s in one pass, and cmd's % into %% ends too.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The message for the first of the three file names left empty; empty when all are given.
std::string EmptyNameMessage(const TBatchOptions& options) {
    // The names are checked in this order and only the first empty one is reported; both Validate
    // methods depend on this order for their messages.
    if (options.SessionFile.empty()) return "Please enter sessoin file name.";
    if (options.LogFile.empty()) return "Please enter log file name.";
    if (options.BatchFile.empty()) return "Please enter batch file name.";
    return {};
}

// `error` is an errno value taken before any later call could change errno, so the message shows
// the reason of the step that failed.
[[noreturn]] void FailWrite(const std::string& file, int error) {
    throw EOstrellaError("Unable to write to " + file + ": " + std::strerror(error));
}

// The umask can only be read by setting it, so it is set to 0 and the old mask is put back at
// once.
mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Writes the bytes to a temporary file beside the target and renames it over the target, so a
// failure never leaves half a batch file; the file gets `mode`.
void WriteWholeFile(const std::string& file, const std::string& bytes, mode_t mode) {
    std::filesystem::path target(file);
    std::filesystem::path folder = target.parent_path();
    // A bare name such as "job.sh" has an empty parent path; "." keeps the temporary file in the
    // current folder, the same folder as the target, so the rename stays on one file system.
    if (folder.empty()) folder = ".";
    // The leading point hides the temporary file and mkstemp replaces the six X's, giving a name
    // like ".orders.sh.Ab12Cd" beside "orders.sh".
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp edits `temp` in place, so the buffer must be writable and must keep exactly the six
    // trailing X's.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) FailWrite(file, errno);
    int error = 0;
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop resumes at `written`; EINTR retries the
    // same call, and any other error stops the loop.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        written += static_cast<size_t>(n);
    }
    // mkstemp creates the file owner-only; fchmod on the open descriptor gives it the final mode
    // before it appears under the target name.
    if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
    // The descriptor is always closed, even after a failed write; a close error counts only when
    // nothing failed before, so the first reason is the one reported.
    if (::close(fd) != 0 && error == 0) error = errno;
    // rename replaces an existing target in one step; a folder at the target's path makes it fail,
    // which the tests see as "Is a directory".
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    // On any failure the temporary file is removed before the throw, so the target keeps its old
    // bytes or stays absent.
    if (error != 0) {
        ::unlink(temp.c_str());
        FailWrite(file, error);
    }
}

// The session file holds the enciphered password from now on: only its owner may read it. A
// missing file is created so; an existing one changes its mode before the password is written.
void MakeOwnerOnly(const std::string& file) {
    // O_CREAT with 0600 makes a new file owner-only from the start; without O_TRUNC an existing
    // session file keeps its contents.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) FailWrite(file, errno);
    // The mode given to open applies only on creation, so an existing file needs fchmod to lose
    // the read bits of group and others.
    int error = ::fchmod(fd, 0600) != 0 ? errno : 0;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) FailWrite(file, error);
}

}  // namespace

// "JOB.BAT" gives WindowsBatch; "job.bat.sh", "job.sh" and any name under four characters give
// ShellScript.
TBatchFileKind BatchFileKindOf(std::string_view batchFile) {
    const std::string lower = LowerAscii(batchFile);
    return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".bat") == 0 ? TBatchFileKind::WindowsBatch
                                                                               : TBatchFileKind::ShellScript;
}

std::string ReplaceFileExtension(std::string_view fileName, std::string_view extension) {
    const size_t slash = fileName.find_last_of('/');
    const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const size_t point = fileName.find_last_of('.');
    // A point counts only after the last slash: in "/jobs.xif/daily" the last point lies in the
    // folder, so cut is the full length and ".log" is appended; "/jobs/daily.2026.xif" cuts at its
    // last point and gives "/jobs/daily.2026.log".
    const size_t cut = point != std::string_view::npos && point >= nameStart ? point : fileName.size();
    return std::string(fileName.substr(0, cut)) + std::string(extension);
}

// Each ' closes the quote, adds an escaped quote and reopens it: /opt/o'brien becomes
// '/opt/o'\''brien'.
std::string ShellQuote(std::string_view text) { return "'" + ReplaceAllText(std::string(text), "'", "'\\''") + "'"; }

std::string MaskedCommandLineText(TLogonOption& option) {
    // The clear password leaves the option for as long as the text is built.
    struct TRestore {
        TLogonOption& option;
        std::string password;
        ~TRestore() { option.Password = std::move(password); }
    } restore{option, std::exchange(option.Password, std::string(kMaskedPassword))};
    // The return value is built before `restore` is destroyed, so the text always shows the mask
    // and the option ends with its own password.
    return option.GetCommandLineText();
}

// ---------------------------------------------------------------------------------------------
void TBatchOptions::PresetFor(const std::string& sessionFile, std::string_view batchExtension) {
    // From "/jobs/daily.xif" this gives "/jobs/daily.log" and, with the default extension,
    // "/jobs/daily.sh" in the same folder.
    SessionFile = sessionFile;
    LogFile = ReplaceFileExtension(sessionFile, ".log");
    BatchFile = ReplaceFileExtension(sessionFile, batchExtension);
}

bool TBatchOptions::Validate() {
    // Empty names are reported before the other checks, so ValidateNames never has to handle an
    // empty file name.
    ErrorMessage = EmptyNameMessage(*this);
    if (!ErrorMessage.empty()) return false;
    return ValidateNames();
}

bool TBatchOptions::ValidateNames() {
    const std::pair<const char*, const std::string*> names[] = {{"session file", &SessionFile},
                                                                {"log file", &LogFile},
                                                                {"batch file", &BatchFile},
                                                                {"program file", &ProgramFile}};
    // The program path is checked before the loop, so an empty ProgramFile is reported before any
    // problem of the other names.
    if (ProgramFile.empty()) {
        ErrorMessage = "The program's own path is not known, so no batch file can start it";
        return false;
    }
    const bool windows = BatchFileKindOf(BatchFile) == TBatchFileKind::WindowsBatch;
    for (const auto& [what, name] : names) {
        const std::string quoted = "\"" + Visible(*name) + "\"";
        for (const char ch : *name) {
            if (!IsControl(static_cast<unsigned char>(ch))) continue;
            ErrorMessage = std::string("The ") + what + " name " + quoted +
                           " holds a line break or another control character; choose another name";
            return false;
        }
        // The batch file's own name never appears in the Windows line, so the quote and code page
        // checks skip it; shell scripts skip both checks because ShellQuote carries any character.
        if (!windows || name == &BatchFile) continue;
        if (name->find('"') != std::string::npos) {
            ErrorMessage = std::string("The ") + what + " name " + quoted +
                           " holds a double quotation mark, which a Windows batch file cannot carry";
            return false;
        }
        // A character that the ANSI code page lacks does not come back from the round trip
        // unchanged: with WINDOWS-1252, "Ω" fails while "ä" passes.
        if (AnsiToUtf8(Utf8ToAnsi(*name)) != *name) {
            ErrorMessage = std::string("The ") + what + " name " + quoted + " holds a character that the code page " +
                           AnsiCodePage() + " of Windows batch files cannot carry";
            return false;
        }
    }
    std::error_code error;
    // A bare batch file name has no folder and is written relative to the current folder, so only
    // a named folder is checked; the error_code form never throws, and a failed query counts as a
    // missing folder.
    const std::filesystem::path folder = std::filesystem::path(BatchFile).parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        ErrorMessage = "The folder \"" + folder.string() + "\" of the batch file does not exist";
        return false;
    }
    // BatchFileText writes ConfigHome only into shell scripts, so only then its characters have to
    // pass.
    if (!windows && ConfigHome) {
        for (const char ch : *ConfigHome) {
            if (!IsControl(static_cast<unsigned char>(ch))) continue;
            ErrorMessage = "XDG_CONFIG_HOME \"" + Visible(*ConfigHome) +
                           "\" holds a line break or another control character; a batch file cannot carry it";
            return false;
        }
    }
    return true;
}

std::string TBatchOptions::BatchFileText() const {
    if (BatchFileKindOf(BatchFile) == TBatchFileKind::WindowsBatch) {
        // cmd.exe expands %NAME% inside quotes too; %% is a literal percent sign in a batch file.
        const auto cmd = [](const std::string& text) { return ReplaceAllText(text, "%", "%%"); };
        const std::string line = "\"" + cmd(ProgramFile) + "\"  " + SessionParamName + "=\"" + cmd(SessionFile) +
                                 "\" logfile=\"" + cmd(LogFile) + "\"";
        // The whole line, including SessionParamName, goes into the ANSI code page; the checks in
        // ValidateNames make sure the names survive this.
        return Utf8ToAnsi(line) + "\r\n";
    }
    std::string text = "#!/bin/sh\n";
    if (ConfigHome) text += "export XDG_CONFIG_HOME=" + ShellQuote(*ConfigHome) + "\n";
    // exec replaces the shell by the program, so the program's exit code is the script's exit
    // code.
    text += "exec " + ShellQuote(ProgramFile) + " " + SessionParamName + "=" + ShellQuote(SessionFile) +
            " logfile=" + ShellQuote(LogFile) + "\n";
    return text;
}

void TBatchOptions::CreateBatchFile() {
    const bool windows = BatchFileKindOf(BatchFile) == TBatchFileKind::WindowsBatch;
    // With umask 022 a shell script gets 0755 and a ".bat" file 0644; with umask 077 the script
    // gets 0700. Only shell scripts get execute bits.
    const mode_t mode = static_cast<mode_t>((windows ? 0666 : 0755) & ~CurrentUmask());
    WriteWholeFile(BatchFile, BatchFileText(), mode);
}

// ---------------------------------------------------------------------------------------------
bool TLogonBatchOptions::Validate() {
    // Cleared first so a check that passes leaves no message of an earlier failure.
    ErrorMessage.clear();
    // The source logon is checked before the destination; a null logon is skipped, and the first
    // failing logon's own message becomes the options' message.
    for (TDBLogonOption* logon : {SourceLogonOption, DestLogonOption}) {
        if (logon != nullptr && !logon->Validate()) {
            ErrorMessage = logon->ErrorMessage;
            return false;
        }
    }
    ErrorMessage = EmptyNameMessage(*this);
    if (!ErrorMessage.empty()) return false;
    std::error_code error;
    // The logons are saved into this file, so it must already exist as a regular file; a folder at
    // this path fails as well.
    if (!std::filesystem::is_regular_file(SessionFile, error)) {
        ErrorMessage = "The session file \"" + Visible(SessionFile) + "\" does not exist; save the session first";
        return false;
    }
    return ValidateNames();
}

void TLogonBatchOptions::CreateBatchFile() {
    // Without any logon the session file is neither touched nor changed in mode.
    if (SourceLogonOption != nullptr || DestLogonOption != nullptr) MakeOwnerOnly(SessionFile);
    if (SourceLogonOption != nullptr) SourceLogonOption->SaveToSessionFile(SessionFile, "SourceDB");
    if (DestLogonOption != nullptr) {
        DestLogonOption->SaveToSessionFile(SessionFile, "TargetDB");
        TLog::Global().Info("TLogonBatchOptions.CreateBatchFile, TargetDB of " + SessionFile + ": " +
                            DestLogonOption->GetDescription());
    }
    // The batch file is written last, so a failure while saving the logons throws before any batch
    // file exists.
    TBatchOptions::CreateBatchFile();
    // Reached only after the batch file was written, since CreateBatchFile throws on any write
    // failure.
    TLog::Global().Info("TLogonBatchOptions.CreateBatchFile, " + BatchFile);
}

}  // namespace ostrella
