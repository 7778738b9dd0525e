// The MySQL logon option.
#include "connection/UMysqlDBLogonOption.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "connection/UConnectionSettings.h"
#include "connection/UMysqlConnection.h"
#include "logging/ULog.h"
#include "persistence/UIniFile.h"
#include "persistence/UUserStateStore.h"
#include "util/UErrors.h"
#include "util/UNameValueList.h"
#include "util/UStringUtils.h"
#include "util/UUnicode.h"

namespace ostrella {
namespace {

// Parses the whole text as a signed decimal number. from_chars stops at the first non-digit, so
// the end check rejects trailing characters, and from_chars does not skip leading spaces, which is
// why callers trim first. Examples: "3307" gives 3307; "33x", "" and out-of-range text give
// nullopt.
std::optional<long long> ToInteger(std::string_view text) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The trimmed value of the first name, else of the second.
std::string Param(const TNameValueList& params, std::string_view first, std::string_view second) {
    // A value that is blank after trimming counts as absent, so the second name is used. Example:
    // mysql_password=" " and password=" secret " give "secret".
    std::string value(Trim(params.Value(first)));
    if (value.empty()) value = std::string(Trim(params.Value(second)));
    return value;
}

}  // namespace

// The old message is cleared first, so a passing call leaves ErrorMessage empty. The checks run in
// a fixed order and only the first failure is kept. Database is never required. Port is checked
// only for being non-empty; text that is not a number passes here.
bool TMysqlDBLogonOption::Validate() {
    ErrorMessage.clear();
    // The parsed mode is discarded: only whether SSLMode parses matters here.
    TMysqlTlsMode mode;
    if (Username.empty()) ErrorMessage = "Please enter Username.";
    else if (Password.empty()) ErrorMessage = "Please enter Password.";
    else if (Server.empty()) ErrorMessage = "Please enter Server (hostname or ip).";
    else if (Port.empty()) ErrorMessage = "Please enter Port.";
    else if (!ParseTlsMode(SSLMode, mode))
        ErrorMessage = "mysql_ssl \"" + SSLMode + "\" is not one of off, require, verify";
    return ErrorMessage.empty();
}

void TMysqlDBLogonOption::LoadFromRegistry(std::string_view name) {
    // Each saved logon is a subkey of the kind's list key, named by its escaped logon name. A
    // backslash in the name is stored as "//", so it does not open a nested key.
    const std::string key = GetRegistryListKey() + "\\" + EscapeLogonName(name);
    // An unknown name leaves every field as it was.
    if (!StateStore().KeyExists(key)) return;
    LoadPasswordAndUnicode(key);
    UseSSH = StateStore().ReadBool(key, "UseSSH", false);
    // SSH values are read only when UseSSH is set; otherwise SSHOption keeps what it held.
    if (UseSSH) SSHOption.LoadFromRegistry(StateStore(), key);
    Server = StateStore().ReadString(key, "Server").value_or("");
    // The port is stored as an integer and turned back into decimal text; a missing value gives
    // "3306".
    Port = std::to_string(StateStore().ReadInteger(key, "Port", 3306));
    Username = StateStore().ReadString(key, "Username").value_or("");
    Database = StateStore().ReadString(key, "Database").value_or("");
}

void TMysqlDBLogonOption::SaveToRegistry(std::string_view name) {
    // The port is converted before anything is written, so text like "33a" throws without leaving
    // a partly updated key. Surrounding spaces are allowed because of the Trim.
    const auto port = ToInteger(Trim(Port));
    if (!port) throw EConvertError("'" + Port + "' is not a valid integer value");
    const std::string key = GetRegistryListKey() + "\\" + EscapeLogonName(name);
    SavePasswordAndUnicode(key);
    StateStore().WriteBool(key, "UseSSH", UseSSH);
    if (UseSSH) SSHOption.SaveToRegistry(StateStore(), key);
    StateStore().WriteString(key, "Server", Server);
    StateStore().WriteInteger(key, "Port", *port);
    StateStore().WriteString(key, "Username", Username);
    StateStore().WriteString(key, "Database", Database);
}

void TMysqlDBLogonOption::LoadFromSessionFile(const std::string& fileName, std::string_view sectionName) {
    // A relative file name is resolved against the current working directory.
    const TIniFile file(std::filesystem::absolute(fileName));
    // A missing section leaves all fields untouched.
    if (!file.SectionExists(sectionName)) return;
    LoadPasswordAndUnicode(file, sectionName);
    UseSSH = file.ReadBool(sectionName, "UseSSH", false);
    if (UseSSH) SSHOption.LoadFromSessionFile(file, sectionName);
    Server = file.ReadString(sectionName, "Server", "");
    // The port is kept as text without any check; "3306" is used when the key is absent.
    Port = file.ReadString(sectionName, "Port", "3306");
    Username = file.ReadString(sectionName, "Username", "");
    Database = file.ReadString(sectionName, "Database", "");
    // SSLMode is replaced only when the key exists, so a file saved without it leaves the current
    // SSLMode, which is empty by default and so means the config.ini setting.
    if (file.ValueExists(sectionName, "SSLMode")) SSLMode = file.ReadString(sectionName, "SSLMode", "");
}

void TMysqlDBLogonOption::SaveToSessionFile(const std::string& fileName, std::string_view sectionName) {
    TIniFile file(std::filesystem::absolute(fileName));
    // Keys land in the section in the order of these calls. The tests check that order: the
    // password and unicode keys come first, then UseSSH, DBType, the SSH values and the server
    // fields.
    SavePasswordAndUnicode(file, sectionName);
    file.WriteBool(sectionName, "UseSSH", UseSSH);
    file.WriteString(sectionName, "DBType", GetDBType());
    if (UseSSH) SSHOption.SaveToSessionFile(file, sectionName);
    file.WriteString(sectionName, "Server", Server);
    file.WriteString(sectionName, "Port", Port);
    file.WriteString(sectionName, "Username", Username);
    file.WriteString(sectionName, "Database", Database);
    // Written only when chosen, so files without TLS keep exactly their usual keys.
    if (!SSLMode.empty()) file.WriteString(sectionName, "SSLMode", SSLMode);
}

// Every field below is assigned even when its parameter is absent, so a missing parameter clears
// the old value. Port, for example, becomes "" rather than "3306", and ApplyToConnection falls
// back to 3306 later.
void TMysqlDBLogonOption::LoadFromCommandLine(const TNameValueList& params) {
    Username = Param(params, "mysql_username", "username");
    Password = Param(params, "mysql_password", "password");
    if (Password.empty()) {
        // Keeps the password out of process lists and batch files.
        if (const char* env = std::getenv(std::string(kMysqlPasswordEnvironment).c_str())) Password = env;
    }
    Server = Param(params, "mysql_server", "server");
    Database = Param(params, "mysql_database", "database");
    Port = Param(params, "mysql_port", "port");
    // Lower-casing turns "TRUE" into "true", unlike session files, which give back "True".
    UseUnicode = LowerCase(Param(params, "mysql_unicode", "unicode"));
    SSLMode = LowerCase(Param(params, "mysql_ssl", "ssl"));
}

std::string TMysqlDBLogonOption::GetCommandLineText() const {
    // Each value is inserted verbatim between the quotes; the test expects pa"ss to appear as it
    // stands.
    return " mysql_username=\"" + Username + "\" mysql_password=\"" + Password + "\" mysql_server=\"" + Server +
           "\" mysql_database=\"" + Database + "\" mysql_port=\"" + Port + "\" mysql_unicode=\"" + UseUnicode + "\"";
}

std::string TMysqlDBLogonOption::GetDescription() const {
    // UseSSH is written as -1 or 0; UseUnicode is copied as stored.
    return "DBType: " + GetKindName() + ", UseSSH: " + (UseSSH ? "-1" : "0") + ", UseUnicode: " + UseUnicode;
}

void TMysqlDBLogonOption::ApplyToConnection(TMysqlConnection& connection) const {
    auto& params = connection.Params();
    params.host = Server;
    const auto port = ToInteger(Trim(Port));
    // A port that is not an integer or lies outside 1..65535 becomes 3306: "33x" and "0" give
    // 3306, and " 3307 " gives 3307.
    params.port = port && *port > 0 && *port < 65536 ? static_cast<unsigned>(*port) : 3306;
    params.user = Username;
    params.password = Password;
    params.database = Database;
    // TLS, the CA file and the timeouts come from the global connection settings, with one timeout
    // used for both reads and writes.
    params.tls = ConnectionSettings().MysqlTls;
    params.tlsCaFile = ConnectionSettings().MysqlTlsCaFile;
    params.readTimeoutSeconds = ConnectionSettings().MysqlTimeoutSeconds;
    params.writeTimeoutSeconds = ConnectionSettings().MysqlTimeoutSeconds;
    // This runs after the config TLS value is set, so an explicit SSLMode overrides it. On an
    // unknown mode the other params have already been assigned when the throw happens.
    if (!SSLMode.empty() && !ParseTlsMode(SSLMode, params.tls))
        throw EConvertError("mysql_ssl \"" + SSLMode + "\" is not one of off, require, verify");
}

void TMysqlDBLogonOption::ApplyTo(TMysqlConnection& connection, TSSHConnection& tunnel) const {
    // The tunnel is filled whether or not UseSSH is set.
    tunnel.Host = SSHOption.SSHHost;
    tunnel.Port = SSHOption.SSHPort;
    tunnel.UserName = SSHOption.SSHUserName;
    tunnel.Password = SSHOption.SSHPassword;
    ApplyToConnection(connection);
}

namespace {
// A single process-wide switch, shared by every instance through the static setter.
bool g_leaveServerSettings = false;
}  // namespace

void TMysqlDBLogonOption::SetLeaveServerSettings(bool value) { g_leaveServerSettings = value; }

void TMysqlDBLogonOption::AfterConnect(TMysqlConnection& connection) {
    // A closed connection or a dry run returns before anything is read, logged or changed.
    if (!connection.Connected() || g_leaveServerSettings) return;
    long long value = 0;
    try {
        // If the read fails, value stays 0. That suppresses the info line at the end, and since 0
        // is below the wanted limit, the opt-in raise is still attempted.
        value = static_cast<long long>(connection.MaxAllowedPacket());
    } catch (const EOstrellaError& e) {
        TLog::Global().Debug(std::string("max_allowed_packet read exception: ") + e.what());
    }
    // A client must not change a server-wide setting on its own: raising the global limit is an
    // explicit choice in config.ini. Without it, batches are sized to fit the session's limit.
    if (ConnectionSettings().RaiseMaxAllowedPacket && value < kMysqlWantedMaxAllowedPacket) {
        const std::string wanted = std::to_string(kMysqlWantedMaxAllowedPacket);
        try {
            // Setting a global variable needs a server privilege. A refusal is only logged, and
            // the reconnect below still runs.
            connection.Execute("set global max_allowed_packet = " + wanted);
            TLog::Global().Info("set max_allowed_packet to " + wanted);
            TLog::CommandLine().Info("set max_allowed_packet to " + wanted);
        } catch (const EOstrellaError& e) {
            TLog::Global().Debug("max_allowed_packet system value: " + std::to_string(value));
            TLog::Global().Debug(std::string("max_allowed_packet set exception: ") + e.what());
        }
        // The new global value applies to sessions opened from now on.
        connection.Reconnect();
        try {
            value = static_cast<long long>(connection.MaxAllowedPacket());
        } catch (const EOstrellaError&) {
            // A failed re-read counts as unknown, so nothing is logged below.
            value = 0;
        }
    }
    // Only a positive limit is logged, to both the global and the command-line log.
    if (value > 0) {
        const std::string text = "max_allowed_packet: " + std::to_string(value) + " bytes";
        TLog::Global().Info(text);
        TLog::CommandLine().Info(text);
    }
}

std::string TMysqlDBLogonOption::GetDisplayName(const TMysqlConnection& connection) const {
    // With SSH the name comes from the option fields, not the connection. The SSH host takes the
    // server's place, and the database part is added even when empty, so the name can end in ':'
    // ("SSH root@gate:3307:").
    if (UseSSH) return "SSH " + Username + "@" + SSHOption.SSHHost + ":" + Port + ":" + Database;
    const auto& params = connection.Params();
    std::string name;
    if (!params.user.empty()) name += params.user + "@";
    if (!params.host.empty()) name += params.host + ":";
    if (params.port > 0) name += std::to_string(params.port) + ":";
    if (!params.database.empty()) name += params.database;
    // Drops the separator left by a missing later part: without a database "root@localhost:3306:"
    // becomes "root@localhost:3306", and a host alone gives "localhost".
    if (!name.empty() && name.back() == ':') name.pop_back();
    return name;
}

}  // namespace ostrella
