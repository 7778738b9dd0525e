// The logon service of one database kind: owns the connection, the logon option and the SSH
// tunnel, logs on from a session file, the command line or the window's dialog, checks the
// connection before a run and logs off.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "connection/ULogonOption.h"
#include "connection/UMysqlConnection.h"
#include "connection/USshTunnel.h"
#include "logging/ULog.h"

namespace ostrella {

class TNameValueList;

// True when a command line carries its own logon: the name of any parameter contains
// "database" or "server", without regard to case.
bool CommandLineCarriesLogon(const TNameValueList& params);

class TDBLogon {
public:
    // `option`: the kind's logon option (the factory creates it by name); a
    // TMysqlDBLogonOption when none is given. `knownHostsFile`: the tunnel's host-key store,
    // empty for the per-user one (throws "Cannot create ..." when that folder cannot be made).
    explicit TDBLogon(std::string kind = "Mysql", std::unique_ptr<TDBLogonOption> option = nullptr,
                      std::filesystem::path knownHostsFile = {});
    ~TDBLogon();
    TDBLogon(const TDBLogon&) = delete;
    TDBLogon& operator=(const TDBLogon&) = delete;

    // Loads the section, opens the tunnel when the section asks for one, connects and adjusts
    // the packet limit. Throws EOstrellaError "Can not via ini login database <db>. At SSH
    // connect: <cause>" or "Can not via ini login database <db>. <cause>".
    bool LogonFromSessionFile(const std::string& fileName, std::string_view sectionName);
    // Never opens a tunnel. Throws "Can not via cmd login database <db>. <cause>".
    bool LogonFromCommandLine(const TNameValueList& params);
    // Runs OnLogonDialog (the window's dialog fills the option, opens the tunnel and connects);
    // false without one.
    bool LogonWithDialog();
    void Logoff();
    bool IsConnected() const { return m_connection.Connected(); }
    // Runs the dialect's test statement; when it fails, reopens (tunnel and connection).
    // Never throws: a failed reopening goes to OnShowMessage (or the log) and gives false.
    bool CheckConnection();

    // What EnsureConnection found.
    enum class TLinkState { Alive, Reconnected, Lost };
    // Between two items of an unattended run: runs the dialect's test statement; when the
    // connection is gone, opens it again with the same logon (through the same tunnel, which is
    // opened again when its SSH session died), retrying with a growing pause (1 s, 2 s, 4 s ...)
    // until `boundSeconds` have passed. Every attempt and its outcome goes to `report` (the
    // loss and failed attempts as warnings, giving up as an error). Never throws.
    TLinkState EnsureConnection(unsigned boundSeconds,
                                const std::function<void(TLogLevel, const std::string&)>& report);
    // The pause before the attempt after `attempt` (1-based): doubles from 1 s, at most 16 s.
    static unsigned ReconnectPauseSeconds(int attempt);
    // Makes `name` the default database.
    void SetDatabase(std::string_view name);
    std::string GetDisplayName() const;

    TDBLogonOption& GetLogonOption() { return *m_option; }
    TMysqlConnection& GetConnection() { return m_connection; }
    TSSHConnection& GetTunnel() { return *m_tunnel; }
    const std::string& Kind() const { return m_kind; }

    // The logon dialog of the window; returns whether it connected.
    std::function<bool(TDBLogon&)> OnLogonDialog;
    // Shows a message to the user (the window's message box); empty in unattended runs.
    std::function<void(const std::string&)> OnShowMessage;

private:
    void ConnectWithTunnel();
    bool ConnectionAnswers();
    // Opens the connection again with the option's logon; throws what connecting throws.
    void Reopen(bool reopenTunnel);

    std::string m_kind;
    TMysqlConnection m_connection;
    std::unique_ptr<TSSHConnection> m_tunnel;
    std::unique_ptr<TDBLogonOption> m_option;
};

// The small front the main window uses.
class TDBFacade {
public:
    explicit TDBFacade(TDBLogon& logon) : m_logon(logon) {}  // `logon` must outlive the facade
    // Logoff, then the dialog; whether the connection is open.
    bool Relogon();
    // Whether the connection is closed afterwards.
    bool Logoff();
    bool IsConnected() const { return m_logon.IsConnected(); }

private:
    TDBLogon& m_logon;
};

}  // namespace ostrella
