// The logon service.
#include "connection/UDBLogon.h"

#include "connection/UConnectionSettings.h"
#include "connection/UMysqlDBHelper.h"
#include "connection/UMysqlDBLogonOption.h"
#include "logging/ULog.h"
#include "util/UErrors.h"
#include "util/UNameValueList.h"
#include "util/UUnicode.h"

namespace ostrella {

bool CommandLineCarriesLogon(const TNameValueList& params) {
    for (const auto& entry : params) {
        const std::string name = FoldCase(entry.name);
        if (name.find("database") != std::string::npos || name.find("server") != std::string::npos) return true;
    }
    return false;
}

TDBLogon::TDBLogon(std::string kind, std::unique_ptr<TDBLogonOption> option, std::filesystem::path knownHostsFile)
    : m_kind(std::move(kind)),
      m_tunnel(std::make_unique<TSSHConnection>(std::move(knownHostsFile))),
      m_option(option ? std::move(option) : std::make_unique<TMysqlDBLogonOption>()) {
    m_option->PrepareConnection(m_connection);
}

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
    try {
        m_connection.Connect(m_connection.Params());
    } catch (const std::exception& e) {
        m_tunnel->Close();
        throw EOstrellaError("Can not via ini login database " + m_connection.Params().database + ". " + e.what());
    }
    const bool connected = m_connection.Connected();
    m_option->AfterConnect(m_connection);
    return connected;
}

bool TDBLogon::LogonFromCommandLine(const TNameValueList& params) {
    m_connection.Disconnect();
    m_tunnel->Close();
    m_option->LoadFromCommandLine(params);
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

bool TDBLogon::CheckConnection() {
    const TMysqlDBHelper helper;
    const std::string sql = helper.GetCheckConnectionSql();
    bool alive = false;
    if (sql.empty()) {
        alive = m_connection.Connected();
    } else if (m_connection.Connected()) {
        try {
            m_connection.Query(sql);
            alive = true;
        } catch (const EOstrellaError&) {
            alive = false;
        }
    }
    if (alive) return true;
    try {
        if (m_option->UseSSH) {
            // The connection points at the old local port: take the far port from the option again.
            const std::string database = m_connection.Params().database;
            m_option->ApplyTo(m_connection, *m_tunnel);
            m_connection.Params().database = database;
            ConnectWithTunnel();
        }
        m_connection.Connect(m_connection.Params());
    } catch (const std::exception& e) {
        if (OnShowMessage) OnShowMessage(e.what());
        else TLog::Global().Error(e.what());
    }
    return m_connection.Connected();
}

void TDBLogon::SetDatabase(std::string_view name) {
    if (m_option->GetKindName() != "Mysql") return;
    m_connection.SetDatabase(name);
}

std::string TDBLogon::GetDisplayName() const { return m_option->GetDisplayName(m_connection); }

// ---------------------------------------------------------------------------------------------
bool TDBFacade::Relogon() {
    m_logon.Logoff();
    m_logon.LogonWithDialog();
    return m_logon.IsConnected();
}

bool TDBFacade::Logoff() {
    m_logon.Logoff();
    return !m_logon.IsConnected();
}

}  // namespace ostrella
