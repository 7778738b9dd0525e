// The application object: start-up registrations, run modes, factories, and the program entry.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrella {

class TConvertSessionObjectFactory;
class TDBConvertObjectFactory;
class TDBLogonOption;
class TDBObjectFactory;

// Version text printed by --version.
const char* OstrellaVersion();

// Runs the program with the process arguments; returns the exit code.
int RunOstrella(int argc, char** argv);

// Start-up registrations, before the application object exists, in this order: the "Global"
// logger (with the class registry's failed look-ups sent to it at error level), the settings
// (config.ini and the per-user flags), the MySQL kind classes. Throws "Cannot create ..." when
// the per-user folder cannot be made.
void StartUpRegistrations();

// Run modes and logging set-up. Exactly one application object exists at a time.
class TApp {
public:
    virtual ~TApp();
    TApp(const TApp&) = delete;
    TApp& operator=(const TApp&) = delete;

    // The application object; throws EOstrellaError "TApp not create." when none exists.
    static TApp& Instance();
    // The executable's file name without folder, the first ".exe" removed (letter case matters).
    static std::string MakeAppName(std::string_view executable);

    // True when the process was given at least one argument: any argument means an unattended run.
    virtual bool IsCommandLineMode() const { return !m_Arguments.empty(); }
    virtual void InitDefaults() {}
    // Logs "Start " + AppName, then runs the command line or the window; returns the exit code.
    virtual int Run();
    // The unattended run; false when nothing ran.
    virtual bool RunCommandLine() { return false; }
    virtual void RunGui() {}
    // Operating system, "System Language: " and "System Decimal Separator: " lines (CR LF).
    virtual std::string GetSystemInfo() const;
    // Writes the message at error level to "Global"; in window mode the error report would show.
    void HandleException(const std::exception& error);

    const std::string& AppName() const { return m_AppName; }
    bool IsGui() const { return m_IsGui; }
    const std::vector<std::string>& Arguments() const { return m_Arguments; }
    int ExitCode() const { return m_ExitCode; }

protected:
    TApp(std::string executable, std::vector<std::string> arguments);

    std::string m_AppName;
    std::vector<std::string> m_Arguments;
    bool m_IsGui = false;
    int m_ExitCode = 0;
};

// Process-wide defaults of the conversion engine.
class TDataApp : public TApp {
public:
    void InitDefaults() override;

protected:
    using TApp::TApp;
};

// The session object factory.
class TConvertApp : public TDataApp {
public:
    ~TConvertApp() override;
    // Throws "TConvertApp not create." when no application object exists.
    static TConvertApp& Instance();
    TConvertSessionObjectFactory& SessionObjectFactory() { return *m_SessionObjectFactory; }

protected:
    using TDataApp::TDataApp;
    virtual void CreateSessionObjectFactory() = 0;

    std::unique_ptr<TConvertSessionObjectFactory> m_SessionObjectFactory;
};

// Source and destination database factories and the unattended run.
class TDBConvertApp : public TConvertApp {
public:
    ~TDBConvertApp() override;
    // Throws "TDBConvertApp not create." when no application object exists.
    static TDBConvertApp& Instance();

    bool RunCommandLine() override;
    std::string GetSystemInfo() const override;
    virtual void CreateDBFactories();
    virtual void FreeDBFactories();
    virtual TDBLogonOption* SourceLogonOption();
    virtual TDBLogonOption* DestLogonOption();
    virtual void InitSourceDBType() { m_SourceDBType = "Mysql"; }
    virtual void InitDestDBType() { m_DestDBType = "Mysql"; }
    virtual bool SameDatabase() const { return false; }

    // "DB Type: " + kind + CR LF + "Version: " + server version; empty without an open connection.
    std::string GetSourceDBInfo() const;
    std::string GetDestDBInfo() const;

    const std::string& SourceDBType() const { return m_SourceDBType; }
    const std::string& DestDBType() const { return m_DestDBType; }
    TDBObjectFactory* SourceDBFactory() const { return m_SourceDBFactory; }
    TDBObjectFactory* DestDBFactory() const { return m_DestDBFactory; }
    TDBConvertObjectFactory* SourceConvertFactory() const { return m_SourceConvertFactory.get(); }
    TDBConvertObjectFactory* DestConvertFactory() const { return m_DestConvertFactory.get(); }

protected:
    using TConvertApp::TConvertApp;

    std::string m_SourceDBType;
    std::string m_DestDBType;
    // The side factories; the destination is the source's when SameDatabase.
    std::unique_ptr<TDBObjectFactory> m_OwnedSourceDBFactory;
    std::unique_ptr<TDBObjectFactory> m_OwnedDestDBFactory;
    TDBObjectFactory* m_SourceDBFactory = nullptr;
    TDBObjectFactory* m_DestDBFactory = nullptr;
    std::unique_ptr<TDBConvertObjectFactory> m_SourceConvertFactory;
    std::unique_ptr<TDBConvertObjectFactory> m_DestConvertFactory;
};

// XML sources (no source database) and the window.
class TXmlToDB : public TDBConvertApp {
public:
    // Builds the window, runs its event loop and returns the exit code. The desktop program
    // installs it before the application object runs; the core library has no window.
    using TGuiRunner = std::function<int(TXmlToDB& app)>;
    static void SetGuiRunner(TGuiRunner runner);

    void InitSourceDBType() override { m_SourceDBType.clear(); }
    // Runs the installed window. Without one (a build without the window) prints the usage to
    // standard error; exit code 2.
    void RunGui() override;

protected:
    using TDBConvertApp::TDBConvertApp;
    void CreateSessionObjectFactory() override;
};

// The product: creates the singleton. Construction registers it, then creates the session
// object factory and the database factories.
class TOstrella : public TXmlToDB {
public:
    // The application object, created on the first call (later calls return it and ignore the
    // arguments).
    static TOstrella& Instance(std::string executable = "ostrella", std::vector<std::string> arguments = {});
    // Frees the application object (its factories, connections and everything they own).
    static void Free();

private:
    TOstrella(std::string executable, std::vector<std::string> arguments);
};

}  // namespace ostrella
