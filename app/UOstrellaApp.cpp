// Program entry, start-up registrations and the application object's run modes.
#include "app/UOstrellaApp.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <langinfo.h>
#include <locale.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <unicode/uloc.h>

#include "app/UCmdLineProcessor.h"
#include "app/UConvertSessionObjectFactory.h"
#include "app/UDBObjectFactory.h"
#include "app/URunStop.h"
#include "connection/UConnectionSettings.h"
#include "connection/UDBLogon.h"
#include "connection/UMysqlConnection.h"
#include "engine/UConvertStatus.h"
#include "engine/UGridDataConverter.h"
#include "logging/UDebugHelper.h"
#include "logging/ULog.h"
#include "persistence/UAppSettings.h"
#include "persistence/UIniFile.h"
#include "util/UClassRegistry.h"
#include "util/UErrors.h"
#include "util/UFileUtils.h"

namespace ostrella {
namespace {

// Printed whole for --help (to standard output) and when no window runner is installed (to
// standard error). Only its first line is shown after an argument error.
constexpr const char* kUsage =
    "Usage: ostrella [name=value ...] | --help | --version\n"
    "\n"
    "Imports XML files into MySQL tables.\n"
    "\n"
    "  session=FILE     run the import session FILE (.xif or .xin)\n"
    "  workspace=FILE   run every session listed in FILE, one path per line\n"
    "  dest_sql=FILE    run the SQL script FILE against the target database\n"
    "                   (also sql=FILE)\n"
    "  logfile=FILE     write the run log to FILE (default, or logfile=-: to\n"
    "                   standard error)\n"
    "  summary=FILE     write a JSON summary of the run to FILE (summary=-: to\n"
    "                   standard output)\n"
    "  check=1          dry run: log on, open the sources, check the tables and\n"
    "                   the mapping, count the records; write nothing\n"
    "  mysql_server=HOST mysql_port=N mysql_username=NAME mysql_database=NAME\n"
    "  mysql_unicode=true mysql_ssl=off|require|verify\n"
    "                   log on with these values (short forms: server= port=\n"
    "                   username= database= unicode= ssl=); the password in\n"
    "                   mysql_password=TEXT or, better, in the environment\n"
    "                   variable OSTRELLA_MYSQL_PASSWORD\n"
    "  --help, -h       show this text\n"
    "  --version        show the version\n"
    "\n"
    "Exit codes: 0 every item ran and no row was rejected (check=1: the run\n"
    "could go ahead); 1 the run finished with rejected rows or failed items,\n"
    "or the summary or the run log could not be written; 2 nothing could run\n"
    "(unknown argument, logon failed, session or workspace file missing or\n"
    "invalid, log file not writable; check=1: the run would not go ahead);\n"
    "130 and 143 the run was stopped by SIGINT or SIGTERM.\n"
    "\n"
    "See ostrella(1).\n";

// The first line of the usage text, with its line break.
const char* UsageLine() {
    // The text up to and including the first line break, built once: "Usage: ostrella [name=value
    // ...] | --help | --version\n".
    static const std::string line(kUsage, std::string_view(kUsage).find('\n') + 1);
    return line.c_str();
}

// Not owning: the TOstrella constructor sets it, and ~TApp clears it only if it still points at
// the object being destroyed.
TApp*& Singleton() {
    static TApp* app = nullptr;
    return app;
}

// Owns the product object; TOstrella::Free resets it, which runs the whole destructor chain.
std::unique_ptr<TOstrella>& OwnedProduct() {
    static std::unique_ptr<TOstrella> product;
    return product;
}

// The language of the user's locale settings as a display name ("German (Germany)").
std::string SystemLanguageName() {
    // The first non-empty variable wins, in the order LC_ALL, LC_MESSAGES, LANG.
    std::string locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(variable); value && *value) {
            locale = value;
            break;
        }
    }
    // Drops the codeset and modifier, so "de_DE.UTF-8@euro" becomes "de_DE". Without either, npos
    // keeps the whole text.
    locale = locale.substr(0, locale.find_first_of(".@"));
    // An unset locale, or "C" or "POSIX", is named as English (United States).
    if (locale.empty() || locale == "C" || locale == "POSIX") locale = "en_US";
    UChar name[128];
    UErrorCode status = U_ZERO_ERROR;
    // On any ICU failure, including a name longer than the 128-unit buffer, the locale code itself
    // is returned.
    const int32_t length = uloc_getDisplayName(locale.c_str(), "en", name, 128, &status);
    if (U_FAILURE(status)) return locale;
    std::string result;
    for (int32_t i = 0; i < length && i < 128; ++i)
        result += name[i] < 0x80 ? static_cast<char>(name[i]) : '?';
    return result;
}

// The user's decimal separator from the numeric locale settings; "." when they name no
// installed locale.
std::string UserDecimalSeparator() {
    // The empty name reads the numeric locale from the environment; null means no such locale is
    // installed.
    const locale_t locale = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return ".";
    // Copied into a std::string before freelocale, because the returned text belongs to the locale
    // object.
    std::string separator = ::nl_langinfo_l(RADIXCHAR, locale);
    ::freelocale(locale);
    return separator.empty() ? "." : separator;
}

}  // namespace

const char* OstrellaVersion() { return OSTRELLA_VERSION; }

// The logger exists before the registry's error callback refers to it. The MySQL classes are
// registered last but before any application object, because constructing TOstrella creates
// factories that look them up.
void StartUpRegistrations() {
    TDebugHelper::Instance();
    TLog::Global();
    TClassRegistry::Instance().SetErrorLog([](std::string_view message) { TLog::Global().Error(message); });
    LoadSettings();
    LoadConnectionSettings(TIniFile(ConfigFileName()));
    SetNotCreateEmptyExportFile(AppSettings().NotCreateEmptyExportFile);
    RegisterMysqlClasses();
}

// ---- TApp ----

TApp::TApp(std::string executable, std::vector<std::string> arguments)
    : m_AppName(MakeAppName(executable)), m_Arguments(std::move(arguments)) {}

TApp::~TApp() {
    if (Singleton() == this) Singleton() = nullptr;
}

// Throws both before TOstrella is constructed and after Free has run.
TApp& TApp::Instance() {
    if (!Singleton()) throw EOstrellaError("TApp not create.");
    return *Singleton();
}

// "/usr/bin/ostrella" gives "ostrella" and "dir/tool.exe" gives "tool". The first ".exe" is
// removed wherever it is, so "a.exe.b" gives "a.b"; only '/' separates folders.
std::string TApp::MakeAppName(std::string_view executable) {
    std::string name(executable.substr(executable.find_last_of('/') == std::string_view::npos
                                           ? 0
                                           : executable.find_last_of('/') + 1));
    if (const auto at = name.find(".exe"); at != std::string::npos) name.erase(at, 4);
    return name;
}

// In command-line mode, an exception is logged only at debug level and becomes exit code 2 unless
// a nonzero code was already set. Window-mode exceptions propagate to RunOstrella, which also
// returns 2.
int TApp::Run() {
    TLog::Global().Debug("Start " + m_AppName);
    InitDefaults();
    if (IsCommandLineMode()) {
        try {
            RunCommandLine();
        } catch (const std::exception& e) {
            TLog::Global().Debug(e.what());
            if (m_ExitCode == 0) m_ExitCode = 2;
        }
        return m_ExitCode;
    }
    // Set before RunGui so that the window code sees IsGui() as true.
    m_IsGui = true;
    RunGui();
    return m_ExitCode;
}

// If uname fails, the first line reads "Unknown operating system".
std::string TApp::GetSystemInfo() const {
    std::string system = "Unknown operating system";
    utsname name{};
    if (::uname(&name) == 0) system = std::string(name.sysname) + " " + name.release + " " + name.version;
    return system + "\r\nSystem Language: " + SystemLanguageName() +
           "\r\nSystem Decimal Separator: " + UserDecimalSeparator();
}

void TApp::HandleException(const std::exception& error) {
    TLog::Global().Error(error.what());
}

// ---- TDataApp ----

void TDataApp::InitDefaults() { SetProgressStepCap(1000); }

// ---- TConvertApp ----

TConvertApp::~TConvertApp() = default;

// The dynamic_cast yields null both when no object exists and when the object is not a
// TConvertApp.
TConvertApp& TConvertApp::Instance() {
    auto* app = dynamic_cast<TConvertApp*>(Singleton());
    if (!app) throw EOstrellaError("TConvertApp not create.");
    return *app;
}

// ---- TDBConvertApp ----

TDBConvertApp::~TDBConvertApp() { FreeDBFactories(); }

TDBConvertApp& TDBConvertApp::Instance() {
    auto* app = dynamic_cast<TDBConvertApp*>(Singleton());
    if (!app) throw EOstrellaError("TDBConvertApp not create.");
    return *app;
}

// An empty source type, as TXmlToDB sets, leaves the source factory null. With SameDatabase, both
// sides share the one owned source factory. Each convert factory gets its side's connection, or
// null.
void TDBConvertApp::CreateDBFactories() {
    InitSourceDBType();
    InitDestDBType();
    if (!m_SourceDBType.empty()) m_OwnedSourceDBFactory = std::make_unique<TDBObjectFactory>(m_SourceDBType);
    m_SourceDBFactory = m_OwnedSourceDBFactory.get();
    if (SameDatabase()) {
        m_DestDBFactory = m_SourceDBFactory;
    } else {
        if (!m_DestDBType.empty()) m_OwnedDestDBFactory = std::make_unique<TDBObjectFactory>(m_DestDBType);
        m_DestDBFactory = m_OwnedDestDBFactory.get();
    }
    m_SourceConvertFactory =
        std::make_unique<TDBConvertObjectFactory>(m_SourceDBFactory ? &m_SourceDBFactory->GetConnection() : nullptr);
    m_DestConvertFactory =
        std::make_unique<TDBConvertObjectFactory>(m_DestDBFactory ? &m_DestDBFactory->GetConnection() : nullptr);
}

// The convert factories hold unowned connection pointers and go first. The raw side pointers are
// cleared before the owned factories are destroyed, destination before source.
void TDBConvertApp::FreeDBFactories() {
    m_SourceConvertFactory.reset();
    m_DestConvertFactory.reset();
    m_DestDBFactory = nullptr;
    m_SourceDBFactory = nullptr;
    m_OwnedDestDBFactory.reset();
    m_OwnedSourceDBFactory.reset();
}

// Null when the side has no factory, as for an XML source.
TDBLogonOption* TDBConvertApp::SourceLogonOption() {
    return m_SourceDBFactory ? &m_SourceDBFactory->GetLogon().GetLogonOption() : nullptr;
}

TDBLogonOption* TDBConvertApp::DestLogonOption() {
    return m_DestDBFactory ? &m_DestDBFactory->GetLogon().GetLogonOption() : nullptr;
}

// Returns false only when nothing ran; the process exit code is stored separately in m_ExitCode.
bool TDBConvertApp::RunCommandLine() {
    TDBConvertCmdLineProcessor processor(m_Arguments);
    // Every refusal both prints to standard error and records the message in the run report, then
    // yields NothingRan.
    const auto refuse = [&](const std::string& message) {
        std::fprintf(stderr, "error: %s\n", message.c_str());
        processor.Report().Error = message;
        return TExitCode::NothingRan;
    };
    const auto run = [&]() {
        // After an argument error, the usage line follows the message.
        if (const std::string error = processor.ArgumentError(); !error.empty()) {
            const TExitCode code = refuse(error);
            std::fprintf(stderr, "%s", UsageLine());
            return code;
        }
        // The run log is the only report of an unattended run: when it cannot be written,
        // nothing runs, and the reason goes to standard error.
        // Not even a probe may touch a log file that is one of the run's inputs.
        if (const std::string conflict = processor.LogFileConflict(); !conflict.empty()) return refuse(conflict);
        // A summary path that collides with another of the run's files is refused before anything
        // opens.
        if (const std::string conflict = processor.OutputFileConflict("summary", "the summary would replace it");
            !conflict.empty())
            return refuse(conflict);
        if (!processor.LogToStandardError()) {
            try {
                // Appending zero bytes creates the file or proves it writable without changing its
                // contents.
                AppendBytesToFile(processor.ParamValue("logfile"), "");
            } catch (const std::exception& e) {
                return refuse(std::string("cannot write the log file: ") + e.what());
            }
        }
        // Null when the destination has no factory.
        processor.SetDestLogon(m_DestDBFactory ? &m_DestDBFactory->GetLogon() : nullptr);
        processor.SetSessionObjectFactory(m_SessionObjectFactory.get());
        // Progress is shown only when standard error is a terminal.
        processor.SetShowProgress(isatty(STDERR_FILENO) == 1);
        // SIGINT and SIGTERM stop the run as the window's Stop button does (before the logon,
        // whose tunnel starts a thread that must not take the signals).
        TRunStop::InstallSignalHandling();
        return processor.Execute();
    };
    const TExitCode result = run();
    int exitCode = static_cast<int>(result);
    // A caught signal overrides any result (130 or 143). The stop line goes wherever the run log
    // goes.
    if (const int signalExit = TRunStop::SignalExitCode(); signalExit != 0) {
        const std::string line = std::string(TRunStop::Signal() == SIGINT ? "SIGINT" : "SIGTERM") +
                                 " received: the run was stopped; the lines above say which rows were kept";
        if (processor.LogToStandardError())
            std::fprintf(stderr, "%s\n", line.c_str());
        else
            WriteRunLogLine(processor.LogFileName(), line);
        exitCode = signalExit;
    } else if (TRunStop::LogFailed() && result == TExitCode::Success) {
        exitCode = static_cast<int>(TExitCode::Partial);
    }
    // FinishRun sees the final code, and its return value becomes the process exit code.
    m_ExitCode = processor.FinishRun(exitCode);
    return result != TExitCode::NothingRan;
}

namespace {

// Empty without a factory or without an open connection, so nothing queries a closed server.
std::string DBInfo(TDBObjectFactory* factory) {
    if (!factory || !factory->GetConnection().Connected()) return "";
    return "DB Type: " + factory->GetKind() + "\r\nVersion: " + factory->GetConnection().ServerVersion();
}

}  // namespace

std::string TDBConvertApp::GetSourceDBInfo() const { return DBInfo(m_SourceDBFactory); }
std::string TDBConvertApp::GetDestDBInfo() const { return DBInfo(m_DestDBFactory); }

// One version line per side, each only while that side is connected.
std::string TDBConvertApp::GetSystemInfo() const {
    std::string info = TApp::GetSystemInfo();
    if (m_SourceDBFactory && m_SourceDBFactory->GetConnection().Connected())
        info += "\r\nSource DB Version: " + m_SourceDBFactory->GetConnection().ServerVersion();
    if (m_DestDBFactory && m_DestDBFactory->GetConnection().Connected())
        info += "\r\nDest DB Version: " + m_DestDBFactory->GetConnection().ServerVersion();
    return info;
}

// ---- TXmlToDB ----

namespace {

// Empty until SetGuiRunner installs one; RunGui tests it.
TXmlToDB::TGuiRunner& GuiRunner() {
    static TXmlToDB::TGuiRunner runner;
    return runner;
}

}  // namespace

void TXmlToDB::SetGuiRunner(TGuiRunner runner) { GuiRunner() = std::move(runner); }

void TXmlToDB::RunGui() {
    if (!GuiRunner()) {
        // The window is built in the desktop program; without it there is nothing to show.
        std::fputs(kUsage, stderr);
        // Same code as the other "nothing could run" cases.
        m_ExitCode = 2;
        return;
    }
    m_ExitCode = GuiRunner()(*this);
}

void TXmlToDB::CreateSessionObjectFactory() {
    // Both pointers are null without a destination factory, so this must run after
    // CreateDBFactories.
    TMysqlConnection* connection = m_DestDBFactory ? &m_DestDBFactory->GetConnection() : nullptr;
    TDBDictionary* dictionary = m_DestDBFactory ? &m_DestDBFactory->GetDictionary() : nullptr;
    m_SessionObjectFactory = std::make_unique<TXmlToDBSessionObjectFactory>(connection, dictionary);
}

// ---- TOstrella ----

TOstrella::TOstrella(std::string executable, std::vector<std::string> arguments)
    : TXmlToDB(std::move(executable), std::move(arguments)) {
    // Registered first, so Instance already answers during the construction steps below.
    Singleton() = this;
    // The table destination options are bound to the destination's connection, so the
    // database factories come first here.
    CreateDBFactories();
    CreateSessionObjectFactory();
}

// Built with new because the constructor is private to TOstrella.
TOstrella& TOstrella::Instance(std::string executable, std::vector<std::string> arguments) {
    auto& product = OwnedProduct();
    if (!product) product.reset(new TOstrella(std::move(executable), std::move(arguments)));
    return *product;
}

void TOstrella::Free() { OwnedProduct().reset(); }

// ---- entry ----

int RunOstrella(int argc, char** argv) {
    // Only a lone argument counts; "--version" followed by anything else goes to the command-line
    // run.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("ostrella %s\n", OstrellaVersion());
        return 0;
    }
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A password given as an argument is copied, then blanked in the process's argument memory
    // before anything else runs, so that other users' process lists do not show it.
    std::vector<std::string> arguments(argc > 1 ? argv + 1 : argv, argc > 1 ? argv + argc : argv);
    // The copy is taken first, because blanking changes argv in place.
    HideSecretArguments(argc, argv);
    try {
        // Inside the try block, so a start-up failure also exits with 2.
        StartUpRegistrations();
        TOstrella& app = TOstrella::Instance(argc > 0 ? argv[0] : "ostrella", std::move(arguments));
        const int exitCode = app.Run();
        // Freed on both paths before returning, so connections close before process exit.
        TOstrella::Free();
        return exitCode;
    } catch (const std::exception& e) {
        TOstrella::Free();
        std::fprintf(stderr, "error: %s\n", e.what());
        return 2;
    }
}

}  // namespace ostrella
