// The MySQL logon option: validation, command line, session-file section, recent-logon store,
// display names and the packet limit after connecting.
#include "connection/UMysqlDBLogonOption.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/UConnectionSettings.h"
#include "connection/UConnectionTestHelper.h"
#include "connection/UMysqlConnection.h"
#include "connection/UPasswordCrypt.h"
#include "logging/ULog.h"
#include "persistence/UIniFile.h"
#include "persistence/UUserStateStore.h"
#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"
#include "util/UNameValueList.h"

namespace ostrella {
namespace {

// A fully valid option. The password holds a double quote, to show it is copied verbatim into the
// command line text and never written in clear to a session file. UseUnicode uses the capitalised
// "True" that session files give back.
TMysqlDBLogonOption Filled() {
    TMysqlDBLogonOption o;
    o.Username = "root";
    o.Password = "pa\"ss";
    o.Server = "db.example";
    o.Port = "3307";
    o.Database = "shop";
    o.UseUnicode = "True";
    return o;
}

// Builds a parameter list by setting each name/value pair in turn.
TNameValueList Params(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    TNameValueList list;
    for (const auto& [name, value] : pairs) list.SetValue(name, value);
    return list;
}

// ---------------------------------------------------------------------------------------------
struct TValidateCase {
    // Which field the case breaks.
    const char* field;
    // The exact ErrorMessage the case expects.
    const char* message;
};
class MysqlLogonValidate : public testing::TestWithParam<TValidateCase> {};
// Each case empties its field and also the next one in check order, so the expected message proves
// that the earlier check wins.
TEST_P(MysqlLogonValidate, FirstMissingFieldWins) {
    auto o = Filled();
    const std::string field = GetParam().field;
    // The comma operator runs both clears under the one if.
    if (field == "Username") o.Username.clear(), o.Password.clear();  // the earlier field wins
    if (field == "Password") o.Password.clear(), o.Server.clear();
    if (field == "Server") o.Server.clear(), o.Port.clear();
    if (field == "Port") o.Port.clear();
    // All required fields stay filled, so only the last check, on SSLMode, can fail.
    if (field == "SSLMode") o.SSLMode = "sometimes";
    EXPECT_FALSE(o.Validate());
    EXPECT_EQ(o.ErrorMessage, GetParam().message);
}
// NameBy names each generated case after its field.
INSTANTIATE_TEST_SUITE_P(Cases, MysqlLogonValidate,
                         testing::Values(TValidateCase{"Username", "Please enter Username."},
                                         TValidateCase{"Password", "Please enter Password."},
                                         TValidateCase{"Server", "Please enter Server (hostname or ip)."},
                                         TValidateCase{"Port", "Please enter Port."},
                                         TValidateCase{"SSLMode", "mysql_ssl \"sometimes\" is not one of off, require, verify"}),
    test::NameBy([](const TValidateCase& c) { return std::string(c.field); }));

// An empty Database still validates, and a stale message from an earlier call is cleared.
TEST(MysqlLogonValidate, DatabaseIsNotRequired) {
    auto o = Filled();
    o.Database.clear();
    o.ErrorMessage = "old";
    EXPECT_TRUE(o.Validate());
    EXPECT_EQ(o.ErrorMessage, "");
}

// ---------------------------------------------------------------------------------------------
TEST(MysqlLogonCommandLine, FirstNameThenSecondNameTrimmed) {
    TMysqlDBLogonOption o;
    // SavePassword and UseSSH are set beforehand to show that the command line leaves them alone.
    o.SavePassword = true;
    o.UseSSH = true;
    // Covers the first name winning over the second (mysql_username over username), a blank first
    // name falling back to a trimmed second one (password), and a second name used alone (server,
    // port).
    o.LoadFromCommandLine(Params({{"mysql_username", "  alice "},
                                  {"username", "bob"},
                                  {"mysql_password", " "},
                                  {"password", " secret "},
                                  {"server", "host1"},
                                  {"mysql_database", "db1"},
                                  {"port", "3310"},
                                  {"mysql_unicode", "TRUE"}}));
    EXPECT_EQ(o.Username, "alice");
    EXPECT_EQ(o.Password, "secret");
    EXPECT_EQ(o.Server, "host1");
    EXPECT_EQ(o.Database, "db1");
    EXPECT_EQ(o.Port, "3310");
    EXPECT_EQ(o.UseUnicode, "true");
    // not carried by a command line
    EXPECT_TRUE(o.SavePassword);
    EXPECT_TRUE(o.UseSSH);
}

TEST(MysqlLogonCommandLine, PasswordFromEnvironmentAndPortDefault) {
    // The overwrite flag 1 replaces any value already set in the environment; setenv and unsetenv
    // are POSIX calls.
    setenv("OSTRELLA_MYSQL_PASSWORD", "from-env", 1);
    TMysqlDBLogonOption o;
    // Without a password parameter the environment supplies it; without a port parameter Port
    // stays empty.
    o.LoadFromCommandLine(Params({{"mysql_server", "h"}, {"unicode", "False"}}));
    EXPECT_EQ(o.Password, "from-env");
    EXPECT_EQ(o.Port, "");
    EXPECT_EQ(o.UseUnicode, "false");
    // An explicit password beats the environment variable, which is still set here.
    o.LoadFromCommandLine(Params({{"mysql_server", "h"}, {"mysql_password", "given"}}));
    EXPECT_EQ(o.Password, "given");
    // The variable is removed so later tests do not see it.
    unsetenv("OSTRELLA_MYSQL_PASSWORD");
    TMysqlConnection connection;
    // The empty Port from the command line becomes 3306 on the connection.
    o.ApplyToConnection(connection);
    EXPECT_EQ(connection.Params().port, 3306u);
    EXPECT_EQ(connection.Params().host, "h");
    EXPECT_EQ(connection.Params().password, "given");
}

TEST(MysqlLogonCommandLine, TextAndDescription) {
    const auto o = Filled();
    // The password's quote is copied into the text unchanged.
    EXPECT_EQ(o.GetCommandLineText(),
              " mysql_username=\"root\" mysql_password=\"pa\"ss\" mysql_server=\"db.example\" mysql_database=\"shop\" "
              "mysql_port=\"3307\" mysql_unicode=\"True\"");
    EXPECT_EQ(o.GetDescription(), "DBType: Mysql, UseSSH: 0, UseUnicode: True");
    auto ssh = o;
    ssh.UseSSH = true;
    // A true UseSSH is written as -1.
    EXPECT_EQ(ssh.GetDescription(), "DBType: Mysql, UseSSH: -1, UseUnicode: True");
    // The recent-logon list key this kind uses, which the registry tests below build on. GetDBType
    // matches GetKindName for this kind.
    EXPECT_EQ(o.GetRegistryListKey(), "Software\\Quorlane\\MysqlList");
    EXPECT_EQ(o.GetKindName(), "Mysql");
    EXPECT_EQ(o.GetDBType(), "Mysql");
}

TEST(MysqlLogonApply, PortAndTls) {
    auto o = Filled();
    TMysqlConnection connection;
    // With SSLMode empty, the connection gets the TLS value from the settings, which is Off here.
    o.ApplyToConnection(connection);
    EXPECT_EQ(connection.Params().port, 3307u);
    EXPECT_EQ(connection.Params().user, "root");
    EXPECT_EQ(connection.Params().database, "shop");
    EXPECT_EQ(connection.Params().tls, TMysqlTlsMode::Off);
    // A non-integer port falls back to 3306, and an explicit "verify" overrides the settings.
    o.Port = "33x";
    o.SSLMode = "verify";
    o.ApplyToConnection(connection);
    EXPECT_EQ(connection.Params().port, 3306u);
    EXPECT_EQ(connection.Params().tls, TMysqlTlsMode::Verify);
    // An unknown mode throws EConvertError.
    o.SSLMode = "maybe";
    EXPECT_THROW(o.ApplyToConnection(connection), EConvertError);
    // The tunnel gets the SSH logon.
    o.SSLMode.clear();
    o.SSHOption.SSHHost = "gate";
    o.SSHOption.SSHPort = 2222;
    o.SSHOption.SSHUserName = "u";
    o.SSHOption.SSHPassword = "p";
    test::TTempDir temp;
    // The tunnel keeps its known_hosts file in the temporary directory.
    TSSHConnection tunnel(temp.Path() / "known_hosts");
    o.ApplyTo(connection, tunnel);
    EXPECT_EQ(tunnel.Host, "gate");
    EXPECT_EQ(tunnel.Port, 2222);
    EXPECT_EQ(tunnel.UserName, "u");
    EXPECT_EQ(tunnel.Password, "p");
    // ApplyTo also applied the MySQL settings to the connection.
    EXPECT_EQ(connection.Params().host, "db.example");
}

// ---------------------------------------------------------------------------------------------
TEST(MysqlLogonSessionFile, WritesKeysInOrderWithPasswordEnciphered) {
    const test::TTempDir temp;
    const auto file = (temp.Path() / "a.xif").string();
    auto o = Filled();
    // Even with SavePassword off, the session file holds the password, enciphered.
    o.SavePassword = false;
    o.SaveToSessionFile(file, "TargetDB");
    const TIniFile ini(file);
    // No SSLMode key is written because SSLMode is empty, and no SSH keys because UseSSH is off.
    EXPECT_EQ(ini.ReadSection("TargetDB"),
              (std::vector<std::string>{"SavePassword", "PasswordEncrypted", "Password", "UseUnicode", "UseSSH", "DBType",
                                        "Server", "Port", "Username", "Database"}));
    EXPECT_EQ(ini.ReadString("TargetDB", "Password", ""), EncryptPassword("pa\"ss"));
    EXPECT_EQ(ini.ReadString("TargetDB", "PasswordEncrypted", ""), "1");
    // UseUnicode "True" is stored as "1" and read back as "True".
    EXPECT_EQ(ini.ReadString("TargetDB", "UseUnicode", ""), "1");
    EXPECT_EQ(ini.ReadString("TargetDB", "DBType", ""), "Mysql");
    // The raw bytes of the file never contain the clear password.
    EXPECT_EQ(test::ReadFileBytes(file).find("pa\"ss"), std::string::npos);

    TMysqlDBLogonOption back;
    // The section is looked up as "targetdb" although it was saved as "TargetDB", so a lower-case
    // name still finds it.
    back.LoadFromSessionFile(file, "targetdb");
    EXPECT_EQ(back.Password, "pa\"ss");
    EXPECT_TRUE(back.PasswordEncrypted);
    EXPECT_FALSE(back.SavePassword);
    EXPECT_EQ(back.UseUnicode, "True");
    EXPECT_EQ(back.Server, "db.example");
    EXPECT_EQ(back.Port, "3307");
    EXPECT_EQ(back.Username, "root");
    EXPECT_EQ(back.Database, "shop");
    EXPECT_FALSE(back.UseSSH);
}

// SSH values round-trip only because UseSSH is set, and the SSH password is enciphered on disk
// too.
TEST(MysqlLogonSessionFile, SshValuesOnlyWithUseSsh) {
    const test::TTempDir temp;
    const auto file = (temp.Path() / "b.xif").string();
    auto o = Filled();
    o.UseSSH = true;
    o.SSHOption.SSHHost = "gate";
    o.SSHOption.SSHPort = 2200;
    o.SSHOption.SSHUserName = "tunneler";
    o.SSHOption.SSHPassword = "sshpw";
    o.SaveToSessionFile(file, "TargetDB");
    const TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("TargetDB", "SSHPassword", ""), EncryptPassword("sshpw"));
    TMysqlDBLogonOption back;
    back.LoadFromSessionFile(file, "TargetDB");
    EXPECT_TRUE(back.UseSSH);
    EXPECT_EQ(back.SSHOption.SSHHost, "gate");
    EXPECT_EQ(back.SSHOption.SSHPort, 2200);
    EXPECT_EQ(back.SSHOption.SSHUserName, "tunneler");
    EXPECT_EQ(back.SSHOption.SSHPassword, "sshpw");
    // The SSH display name combines the option's user, port and database with the SSH host.
    EXPECT_EQ(back.GetDisplayName(TMysqlConnection()), "SSH root@gate:3307:shop");
}

TEST(MysqlLogonSessionFile, DefaultsAbsentSectionAndDamagedPassword) {
    const test::TTempDir temp;
    // TargetDB lacks Port, SSHPort and UseUnicode, to expose the defaults. Broken marks a password
    // as enciphered, but its text is not hex.
    const auto file = temp.Write("c.xif", "[TargetDB]\r\nUseSSH=1\r\nSSHHost=gate\r\nServer=s\r\n"
                                           "[Broken]\r\nPasswordEncrypted=1\r\nPassword=zz\r\n");
    TMysqlDBLogonOption o;
    o.LoadFromSessionFile(file.string(), "TargetDB");
    // Defaults: port "3306", SSH port 22 and UseUnicode "False".
    EXPECT_EQ(o.Port, "3306");
    EXPECT_EQ(o.SSHOption.SSHPort, 22);
    EXPECT_EQ(o.UseUnicode, "False");
    auto untouched = Filled();
    // An absent section leaves every filled field as it was.
    untouched.LoadFromSessionFile(file.string(), "SourceDB");
    EXPECT_EQ(untouched.Server, "db.example");
    try {
        // A password that cannot be deciphered throws instead of loading.
        o.LoadFromSessionFile(file.string(), "Broken");
        FAIL() << "no exception";
    } catch (const EOstrellaError& e) {
        EXPECT_STREQ(e.what(), "Error: not a Hex String");
    }
}

// ---------------------------------------------------------------------------------------------
class MysqlLogonRegistry : public testing::Test {
protected:
    // The store is an ini file in a temporary directory, so these tests never touch the user's
    // real state.
    MysqlLogonRegistry() : m_store(m_temp.Path() / "state.ini") {}
    test::TTempDir m_temp;
    TIniUserStateStore m_store;
    const std::string m_list = "Software\\Quorlane\\MysqlList";
};

TEST_F(MysqlLogonRegistry, PasswordOnlyWhenAsked) {
    auto o = Filled();
    o.SetStateStore(m_store);
    o.SaveToRegistry("root@db.example:3307:shop");
    const std::string key = m_list + "\\root@db.example:3307:shop";
    // Without SavePassword the password is stored empty, "Save Password" (with a space) is "0" and
    // PasswordEncrypted is "1".
    EXPECT_EQ(m_store.ReadString(key, "Password"), "");
    EXPECT_EQ(m_store.ReadString(key, "Save Password"), "0");
    EXPECT_EQ(m_store.ReadString(key, "PasswordEncrypted"), "1");
    // The port is stored as an integer and read back as the text "3307".
    EXPECT_EQ(m_store.ReadString(key, "Port"), "3307");
    o.SavePassword = true;
    o.UseSSH = true;
    o.SSHOption.SSHHost = "gate";
    o.SSHOption.SSHPassword = "sshpw";  // SSHSavePassword is off: not stored
    o.SaveToRegistry("root@db.example:3307:shop");
    // Once asked to, the store keeps the enciphered password.
    EXPECT_EQ(m_store.ReadString(key, "Password"), EncryptPassword("pa\"ss"));
    EXPECT_EQ(m_store.ReadString(key, "SSHPassword"), "");

    TMysqlDBLogonOption back;
    back.SetStateStore(m_store);
    back.LoadFromRegistry("root@db.example:3307:shop");
    EXPECT_EQ(back.Password, "pa\"ss");
    EXPECT_TRUE(back.SavePassword);
    EXPECT_EQ(back.Port, "3307");
    EXPECT_EQ(back.UseUnicode, "True");
    EXPECT_TRUE(back.UseSSH);
    EXPECT_EQ(back.SSHOption.SSHHost, "gate");
    // The SSH password was not stored, so it comes back empty.
    EXPECT_EQ(back.SSHOption.SSHPassword, "");
    o.Port = "33a";
    // An invalid port throws before anything is written.
    EXPECT_THROW(o.SaveToRegistry("x"), EConvertError);
}

TEST_F(MysqlLogonRegistry, RecentLogonsEscapeBackslashesAndSkipLastTime) {
    auto o = Filled();
    o.SetStateStore(m_store);
    // The backslash in the logon name is stored as "//" in the key.
    o.SaveToRegistry("dom\\user@h:3306");
    EXPECT_TRUE(m_store.KeyExists(m_list + "\\dom//user@h:3306"));
    // A LastTime subkey is not a logon and must be skipped. A key name containing "_$slash$_" is
    // read back with a backslash.
    m_store.CreateKey(m_list + "\\LastTime");
    m_store.CreateKey(m_list + "\\a_$slash$_b");
    o.SetLastLogon("dom\\user@h:3306", "");
    // The stale entry shows that GetRecentLogons replaces the list instead of appending to it.
    std::vector<std::string> recent{"stale"};
    o.GetRecentLogons(recent);
    EXPECT_EQ(recent, (std::vector<std::string>{"dom\\user@h:3306", "a\\b"}));
    // SetLastLogon records the name as LastServer under the list key, and GetLastLogon returns it.
    EXPECT_EQ(m_store.ReadString(m_list, "LastServer"), "dom\\user@h:3306");
    EXPECT_EQ(o.GetLastLogon(""), "dom\\user@h:3306");
    TMysqlDBLogonOption back;
    back.SetStateStore(m_store);
    // Loading escapes the name the same way, so the backslash name finds its saved key.
    back.LoadFromRegistry("dom\\user@h:3306");
    EXPECT_EQ(back.Server, "db.example");
}

// ---------------------------------------------------------------------------------------------
struct TDisplayCase {
    const char* user;
    const char* host;
    unsigned port;
    const char* database;
    const char* expected;
};
class MysqlLogonDisplayName : public testing::TestWithParam<TDisplayCase> {};
// A default option has UseSSH off, so the name comes only from the connection's params.
TEST_P(MysqlLogonDisplayName, FromConnectionSettings) {
    const auto& c = GetParam();
    TMysqlConnection connection;
    connection.Params().user = c.user;
    connection.Params().host = c.host;
    connection.Params().port = c.port;
    connection.Params().database = c.database;
    EXPECT_EQ(TMysqlDBLogonOption().GetDisplayName(connection), c.expected);
}
// Cases: every part given; no database, so no trailing colon; port 0 and empty user omitted;
// everything empty gives an empty name.
INSTANTIATE_TEST_SUITE_P(Cases, MysqlLogonDisplayName,
                         testing::Values(TDisplayCase{"root", "localhost", 3306, "shop", "root@localhost:3306:shop"},
                                         TDisplayCase{"root", "localhost", 3306, "", "root@localhost:3306"},
                                         TDisplayCase{"", "localhost", 0, "", "localhost"},
                                         TDisplayCase{"", "", 0, "", ""}),
    test::RowNameBy([](const TDisplayCase& c) { return std::string(c.expected); }));

// Under SSH an empty database still leaves the final colon.
TEST(MysqlLogonDisplayName, SshWithoutDatabaseEndsInColon) {
    auto o = Filled();
    o.UseSSH = true;
    o.Database.clear();
    o.SSHOption.SSHHost = "gate";
    EXPECT_EQ(o.GetDisplayName(TMysqlConnection()), "SSH root@gate:3307:");
}

// ---------------------------------------------------------------------------------------------
// The packet limit after logon: by default read and logged at info level, the server's global
// value untouched and the connection kept. Only with the config.ini opt-in is the global value
// raised: refused for an ordinary user (logged), done for root, skipped once high enough. One
// test, as it changes a global value.
TEST(MysqlLogonAfterConnect, LogsThePacketLimitAndRaisesItOnlyWhenAskedTo) {
    OSTRELLA_REQUIRE_MARIADB(server);
    // The ordinary test user's connect params, with root's credentials swapped in, since only root
    // may set the global limit.
    auto rootParams = test::ConnectParamsOf(server);
    rootParams.user = "root";
    rootParams.password = server.rootPassword;
    TMysqlConnection root;
    root.Connect(rootParams);
    // The global value is saved so it can be restored at the end, because the test changes
    // server-wide state.
    const std::string original = root.Query("select @@global.max_allowed_packet").Value(0, 0);
    // The limit is lowered below the wanted value so the opt-in has something to raise. The
    // reconnect makes the session see the new global.
    root.Execute("set global max_allowed_packet = 67108864");
    root.Reconnect();

    // The appender captures the global log in memory for the text checks.
    TMemoryLogAppender log;
    TLog::Global().AddAppender(log);
    TMysqlDBLogonOption option;
    // The connection id changes only when AfterConnect reconnects.
    const auto connectionId = [](TMysqlConnection& c) { return c.Query("select connection_id()").Value(0, 0); };

    // Default: nothing changes on the server.
    std::string before = connectionId(root);
    // Without the opt-in, the limit is only read and logged: same connection, same global value.
    option.AfterConnect(root);
    EXPECT_EQ(connectionId(root), before);
    EXPECT_EQ(root.Query("select @@global.max_allowed_packet").Value(0, 0), "67108864");
    EXPECT_NE(log.GetText().find("[info]\tmax_allowed_packet: 67108864 bytes"), std::string::npos) << log.GetText();
    EXPECT_EQ(log.GetText().find("set max_allowed_packet"), std::string::npos) << log.GetText();

    // The setting is saved so the default can be restored after the opt-in cases.
    const bool saved = ConnectionSettings().RaiseMaxAllowedPacket;
    ConnectionSettings().RaiseMaxAllowedPacket = true;
    log.Clear();
    TMysqlConnection user;
    // The ordinary user is refused the set. The refusal is logged at debug level, yet the
    // reconnect still happens, so the connection id changes.
    user.Connect(test::ConnectParamsOf(server));
    before = connectionId(user);
    option.AfterConnect(user);
    EXPECT_NE(connectionId(user), before);
    std::string text = log.GetText();
    EXPECT_NE(text.find("max_allowed_packet system value: 67108864"), std::string::npos) << text;
    EXPECT_NE(text.find("max_allowed_packet set exception: set global max_allowed_packet = 524288000\r\n"),
              std::string::npos)
        << text;
    // No success line is logged after a refused set.
    EXPECT_EQ(text.find("set max_allowed_packet to"), std::string::npos);

    log.Clear();
    before = connectionId(root);
    // As root the set succeeds, the reconnect picks up the raised value and both info lines
    // appear.
    option.AfterConnect(root);
    EXPECT_NE(connectionId(root), before);
    EXPECT_EQ(root.Query("select @@global.max_allowed_packet").Value(0, 0), "524288000");
    EXPECT_NE(log.GetText().find("set max_allowed_packet to 524288000"), std::string::npos) << log.GetText();
    EXPECT_NE(log.GetText().find("max_allowed_packet: 524288000 bytes"), std::string::npos) << log.GetText();

    log.Clear();
    before = connectionId(root);
    // With the limit already at the wanted value, nothing is set and the connection is kept.
    option.AfterConnect(root);
    EXPECT_EQ(connectionId(root), before);
    EXPECT_EQ(log.GetText().find("set max_allowed_packet"), std::string::npos) << log.GetText();

    // Restores the settings, the log and the server's original limit.
    ConnectionSettings().RaiseMaxAllowedPacket = saved;
    TLog::Global().RemoveAppender(log);
    root.Execute("set global max_allowed_packet = " + original);
    // A closed connection is left alone.
    TMysqlConnection closed;
    // A connection that never connected makes AfterConnect return early without throwing.
    EXPECT_NO_THROW(option.AfterConnect(closed));
    EXPECT_FALSE(closed.Connected());
}

}  // namespace
}  // namespace ostrella
