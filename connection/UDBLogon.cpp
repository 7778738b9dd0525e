// The logon service.
#include "connection/UDBLogon.h"

#include <chrono>
#include <thread>

#include "connection/UConnectionSettings.h"
#include "connection/UMysqlDBHelper.h"
#include "connection/UMysqlDBLogonOption.h"
#include "logging/ULog.h"
#include "util/UErrors.h"
#include "util/UNameValueList.h"
#include "util/UUnicode.h"

namespace ostrella {

// Folds each parameter name and looks for either word anywhere inside it, so "my_server_list"
// counts but "mysql_username" does not; an empty list gives false.
bool CommandLineCarriesLogon(const TNameValueList& params) {
    for (const auto& entry : params) {
        const std::string name = FoldCase(entry.name);
        if (name.find("database") != std::string::npos || name.find("server") != std::string::npos) return true;
    }
    return false;
}

// When no option is given, a TMysqlDBLogonOption is created. The option prepares the connection
// here, once, before any logon method fills in its parameters.
TDBLogon::TDBLogon(std::string kind, std::unique_ptr<TDBLogonOption> option, std::filesystem::path knownHostsFile)
    : m_kind(std::move(kind)),
      m_tunnel(std::make_unique<TSSHConnection>(std::move(knownHostsFile))),
      m_option(option ? std::move(option) : std::make_unique<TMysqlDBLogonOption>()) {
    m_option->PrepareConnection(m_connection);
}

// The connection is closed before the tunnel it may be running through.
TDBLogon::~TDBLogon() {
    m_connection.Disconnect();
    m_tunnel->Close();
}

void TDBLogon::ConnectWithTunnel() {
    m_tunnel->DestPort = static_cast<int>(m_connection.Params().port);
    m_tunnel->AcceptNewHostKeys = ConnectionSettings().AcceptNewSSHHostKeys;
    m_tunnel->Open();
    m_connection.Params().host = "127.0.0.1";
    m_connection.Params().port = static_cast<unsigned>(m_tunnel->LocalPort);
}

// Any earlier connection and tunnel are dropped before the section is read. Otherwise ApplyTo
// would rewrite the parameters of a live connection.
bool TDBLogon::LogonFromSessionFile(const std::string& fileName, std::string_view sectionName) {
    m_connection.Disconnect();
    m_tunnel->Close();
    m_option->LoadFromSessionFile(fileName, sectionName);
    m_option->ApplyTo(m_connection, *m_tunnel);
    if (m_option->UseSSH) {
        try {
            ConnectWithTunnel();
        } catch (const std::exception& e) {
            throw EOstrellaError("Can not via ini login database " + m_connection.Params().database +
                                 ". At SSH connect: " + e.what());
        }
    }
    // A failed connect also closes a tunnel that was just opened, so no tunnel is left without a
    // connection.
    try {
        m_connection.Connect(m_connection.Params());
    } catch (const std::exception& e) {
        m_tunnel->Close();
        throw EOstrellaError("Can not via ini login database " + m_connection.Params().database + ". " + e.what());
    }
    // The connected flag is read before AfterConnect, so only the connect itself decides the
    // result.
    const bool connected = m_connection.Connected();
    m_option->AfterConnect(m_connection);
    return connected;
}

bool TDBLogon::LogonFromCommandLine(const TNameValueList& params) {
    m_connection.Disconnect();
    m_tunnel->Close();
    m_option->LoadFromCommandLine(params);
    // ApplyTo sits inside the try, so its errors are wrapped in the same "via cmd" message as
    // connect errors.
    try {
        m_option->ApplyTo(m_connection, *m_tunnel);
        m_connection.Connect(m_connection.Params());
    } catch (const std::exception& e) {
        throw EOstrellaError("Can not via cmd login database " + m_connection.Params().database + ". " + e.what());
    }
    const bool connected = m_connection.Connected();
    m_option->AfterConnect(m_connection);
    return connected;
}

// The value the dialog returns is ignored; the result is the connection's own flag after the
// dialog has run.
bool TDBLogon::LogonWithDialog() {
    if (!OnLogonDialog) return false;
    OnLogonDialog(*this);
    const bool connected = m_connection.Connected();
    m_option->AfterConnect(m_connection);
    return connected;
}

void TDBLogon::Logoff() {
    m_connection.Disconnect();
    m_tunnel->Close();
}

// When the dialect has no test statement, or the connection is already marked closed, the
// connected flag is the answer. Only EOstrellaError from the query counts as "does not answer";
// other exceptions pass on to the caller.
bool TDBLogon::ConnectionAnswers() {
    const TMysqlDBHelper helper;
    const std::string sql = helper.GetCheckConnectionSql();
    if (sql.empty() || !m_connection.Connected()) return m_connection.Connected();
    try {
        m_connection.Query(sql);
        return true;
    } catch (const EOstrellaError&) {
        return false;
    }
}

// When the tunnel is not reopened, the current parameters are used as they stand. That includes a
// tunneled connection's local port.
void TDBLogon::Reopen(bool reopenTunnel) {
    if (m_option->UseSSH && reopenTunnel) {
        // The connection points at the old local port: take the far port from the option again.
        const std::string database = m_connection.Params().database;
        m_option->ApplyTo(m_connection, *m_tunnel);
        // ApplyTo rewrites every parameter from the option, so a database chosen since logon (for
        // example through SetDatabase) is saved and put back.
        m_connection.Params().database = database;
        ConnectWithTunnel();
    }
    m_connection.Connect(m_connection.Params());
}

bool TDBLogon::CheckConnection() {
    if (ConnectionAnswers()) return true;
    try {
        Reopen(true);
    } catch (const std::exception& e) {
        if (OnShowMessage) OnShowMessage(e.what());
        else TLog::Global().Error(e.what());
    }
    return m_connection.Connected();
}

// attempt 1 gives 1 s, 2 gives 2 s, 3 gives 4 s, 4 gives 8 s, and 5 or more give 16 s.
unsigned TDBLogon::ReconnectPauseSeconds(int attempt) {
    return attempt >= 5 ? 16u : 1u << (attempt - 1);
}

TDBLogon::TLinkState TDBLogon::EnsureConnection(unsigned boundSeconds,
                                                const std::function<void(TLogLevel, const std::string&)>& report) {
    if (ConnectionAnswers()) return TLinkState::Alive;
    const auto say = [&](TLogLevel level, const std::string& text) {
        if (report) report(level, text);
    };
    // The half-dead connection is closed before the first attempt, so every Reopen starts from a
    // closed connection.
    m_connection.Disconnect();
    const auto start = std::chrono::steady_clock::now();
    const auto bound = std::chrono::seconds(boundSeconds);
    say(TLogLevel::Warn, "The connection to the database server was lost; reconnecting (at most " + std::to_string(boundSeconds) +
        " s)");
    for (int attempt = 1;; ++attempt) {
        std::string cause;
        try {
            // A tunnel whose SSH session is still up is used again; a dead one is opened anew.
            Reopen(!m_tunnel->IsAlive());
            m_option->AfterConnect(m_connection);
            if (m_connection.Connected()) {
                say(TLogLevel::Info, "Reconnected to the database server (attempt " + std::to_string(attempt) + ")");
                return TLinkState::Reconnected;
            }
            cause = "not connected";
        } catch (const std::exception& e) {
            cause = e.what();
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const auto pause = std::chrono::seconds(ReconnectPauseSeconds(attempt));
        // The loop gives up when the next pause would pass the bound. With a bound of 2 s: attempt
        // 1 fails near 0 s, and 0 + 1 ≤ 2, so it sleeps. Attempt 2 fails near 1 s, and 1 + 2 > 2,
        // so it stops.
        if (elapsed + pause > bound) {
            say(TLogLevel::Warn, "Reconnect attempt " + std::to_string(attempt) + " failed: " + cause);
            say(TLogLevel::Error, "The connection to the database server could not be opened again within " +
                std::to_string(boundSeconds) + " s");
            m_connection.Disconnect();
            return TLinkState::Lost;
        }
        say(TLogLevel::Warn, "Reconnect attempt " + std::to_string(attempt) + " failed: " + cause + "; next attempt in " +
            std::to_string(pause.count()) + " s");
        std::this_thread::sleep_for(pause);
    }
}

void TDBLogon::SetDatabase(std::string_view name) {
    // Does nothing unless the option's kind name is exactly "Mysql".
    if (m_option->GetKindName() != "Mysql") return;
    m_connection.SetDatabase(name);
}

std::string TDBLogon::GetDisplayName() const { return m_option->GetDisplayName(m_connection); }

// ---------------------------------------------------------------------------------------------
bool TDBFacade::Relogon() {
    // The result is the connection's state after the dialog, not what the dialog returned.
    m_logon.Logoff();
    m_logon.LogonWithDialog();
    return m_logon.IsConnected();
}

// Reports success as the connection being closed afterwards.
bool TDBFacade::Logoff() {
    m_logon.Logoff();
    return !m_logon.IsConnected();
}

}  // namespace ostrella
