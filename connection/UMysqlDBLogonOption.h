// The MySQL logon option: server, port, user, database, and the packet limit after connecting.
#pragma once

#include "connection/ULogonOption.h"

namespace ostrella {

inline constexpr std::string_view kMysqlPasswordEnvironment = "OSTRELLA_MYSQL_PASSWORD";
inline constexpr long long kMysqlWantedMaxAllowedPacket = 524288000;

class TMysqlDBLogonOption : public TDBLogonOption {
public:
    TMysqlDBLogonOption() = default;

    std::string Username;
    std::string Server;
    std::string Database;
    std::string Port;  // decimal text; "3306" wherever a default applies
    // TLS of the connection: "off", "require" or "verify"; empty: the config.ini setting.
    std::string SSLMode;

    std::string ClassName() const override { return "TMysqlDBLogonOption"; }

    // First failing test wins: "Please enter Username.", "Please enter Password.",
    // "Please enter Server (hostname or ip).", "Please enter Port."; then a bad SSLMode.
    bool Validate() override;
    void LoadFromRegistry(std::string_view name) override;
    void SaveToRegistry(std::string_view name) override;
    void LoadFromSessionFile(const std::string& fileName, std::string_view sectionName) override;
    void SaveToSessionFile(const std::string& fileName, std::string_view sectionName) override;
    std::string GetKindName() const override { return "Mysql"; }
    // mysql_username/username, mysql_password/password, mysql_server/server,
    // mysql_database/database, mysql_port/port, mysql_unicode/unicode (lower-cased),
    // mysql_ssl/ssl. Without a password parameter the environment variable
    // OSTRELLA_MYSQL_PASSWORD supplies it. SavePassword and SSH settings are not touched.
    void LoadFromCommandLine(const TNameValueList& params) override;
    // ' mysql_username="…" mysql_password="…" mysql_server="…" mysql_database="…"
    // mysql_port="…" mysql_unicode="…"' (the password in clear text, for a batch file).
    std::string GetCommandLineText() const override;
    // "DBType: Mysql, UseSSH: 0, UseUnicode: True"
    std::string GetDescription() const override;
    // Server, port (3306 when Port is not an integer), user, password, database, TLS.
    // Throws EConvertError on an unknown SSLMode.
    void ApplyToConnection(TMysqlConnection& connection) const override;
    // Copies the SSH settings into the tunnel, then ApplyToConnection.
    void ApplyTo(TMysqlConnection& connection, TSSHConnection& tunnel) const override;
    // Reads the session's max_allowed_packet and logs it at info level ("max_allowed_packet: "
    // + bytes + " bytes"). Only with the config.ini opt-in RaiseMaxAllowedPacket: raises the
    // global value to 500 MiB when lower (failures only logged) and reconnects; errors of the
    // reconnection reach the caller. Nothing of this when the server's settings are to be left alone
    // (SetLeaveServerSettings).
    void AfterConnect(TMysqlConnection& connection) override;
    // A dry run changes nothing on the server, not even the packet limit. Off by default.
    static void SetLeaveServerSettings(bool value);
    std::string GetDisplayName(const TMysqlConnection& connection) const override;
};

}  // namespace ostrella
