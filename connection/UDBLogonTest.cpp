// The logon service against the test MariaDB and sshd: command line, session file with and
// without a tunnel, connection check and log-off.
#include "connection/UDBLogon.h"

#include <string>

#include <gtest/gtest.h>

#include "connection/UConnectionTestHelper.h"
#include "connection/UMysqlDBLogonOption.h"
#include "connection/UPasswordCrypt.h"
#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"
#include "util/UNameValueList.h"

namespace ostrella {
namespace {

// Builds a command line in the "mysql_" naming that logs on to the test server with the given
// password, so a wrong one can be tried.
TNameValueList CommandLine(const test::TMariaDbAddress& server, const std::string& password) {
    TNameValueList params;
    params.SetValue("mysql_server", server.host);
    params.SetValue("mysql_port", std::to_string(server.port));
    params.SetValue("mysql_username", server.user);
    params.SetValue("mysql_password", password);
    params.SetValue("mysql_database", server.database);
    params.SetValue("mysql_unicode", "true");
    return params;
}

// Returns the message of an EOstrellaError thrown by `action`, or "(no error)" when it throws
// nothing. Other exception types reach the test unhandled.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EOstrellaError& e) {
        return e.what();
    }
    return "(no error)";
}

// A TargetDB section for the test server, optionally through the test sshd.
std::string SessionFile(const test::TTempDir& temp, const test::TMariaDbAddress& server, const std::string& ssh) {
    // The password is stored encrypted, with PasswordEncrypted=1, and `ssh` is appended as further
    // lines of the TargetDB section. An empty `ssh` gives a direct logon.
    return temp
        .Write("s.xif", "[Load]\r\nx=1\r\n[TargetDB]\r\nSavePassword=0\r\nPasswordEncrypted=1\r\nPassword=" +
                            EncryptPassword(server.password) + "\r\nUseUnicode=1\r\nServer=" + server.host +
                            "\r\nPort=" + std::to_string(server.port) + "\r\nUsername=" + server.user +
                            "\r\nDatabase=" + server.database + "\r\n" + ssh)
        .string();
}

// One case: the parameter names and values put on the command line, and whether
// CommandLineCarriesLogon should find a logon in them.
struct TCarriesCase {
    std::vector<std::pair<std::string, std::string>> params;
    bool carries;
};
class CommandLineCarriesLogonCases : public testing::TestWithParam<TCarriesCase> {};
TEST_P(CommandLineCarriesLogonCases, ByParameterName) {
    TNameValueList params;
    for (const auto& [name, value] : GetParam().params) params.SetValue(name, value);
    EXPECT_EQ(CommandLineCarriesLogon(params), GetParam().carries);
}
// The cases cover no logon word, "server" inside a longer name, an upper-case "DATABASE", "mysql_"
// names that hold neither word, and an empty list. The row name is the parameter names followed by
// the expected outcome.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineCarriesLogonCases,
                         testing::Values(TCarriesCase{{{"session", "a.xif"}, {"logfile", "l.txt"}}, false},
                                         TCarriesCase{{{"session", "a.xif"}, {"my_server_list", "x"}}, true},
                                         TCarriesCase{{{"DATABASE", "shop"}}, true},
                                         TCarriesCase{{{"mysql_password", "x"}, {"mysql_username", "u"}}, false},
                                         TCarriesCase{{}, false}),
    test::RowNameBy([](const TCarriesCase& c) { std::string names; for (const auto& [name, value] : c.params) names += name + " "; return names + (c.carries ? "carries" : "does not carry"); }));

TEST(DBLogon, CommandLineLogonAndLogoff) {
    OSTRELLA_REQUIRE_MARIADB(server);
    test::TTempDir temp;
    // The host-key store lies in the temporary folder, so the per-user folder is not touched.
    TDBLogon logon("Mysql", nullptr, temp.Path() / "known_hosts");
    EXPECT_FALSE(logon.IsConnected());
    EXPECT_TRUE(logon.LogonFromCommandLine(CommandLine(server, server.password)));
    EXPECT_TRUE(logon.IsConnected());
    // A direct logon displays as user@host:port:database.
    EXPECT_EQ(logon.GetDisplayName(),
              server.user + "@" + server.host + ":" + std::to_string(server.port) + ":" + server.database);
    // Assumes the test server also has a database named ostrella_test2. The query shows that the
    // default database really changed.
    logon.SetDatabase("ostrella_test2");
    EXPECT_EQ(logon.GetConnection().Query("select database()").Value(0, 0), "ostrella_test2");
    EXPECT_TRUE(logon.CheckConnection());
    TDBFacade facade(logon);
    EXPECT_TRUE(facade.IsConnected());
    EXPECT_TRUE(facade.Logoff());
    EXPECT_FALSE(logon.IsConnected());
    // Without a dialog the window's logon does nothing.
    EXPECT_FALSE(facade.Relogon());
}

TEST(DBLogon, CommandLineLogonFailureNamesDatabaseButNotPassword) {
    OSTRELLA_REQUIRE_MARIADB(server);
    test::TTempDir temp;
    TDBLogon logon("Mysql", nullptr, temp.Path() / "known_hosts");
    // The error must start with the wrapped server message and must not contain the password that
    // was tried.
    const std::string message = ErrorOf([&] { logon.LogonFromCommandLine(CommandLine(server, "Wr0ng-Pw")); });
    const std::string head = "Can not via cmd login database " + server.database + ". Access denied for user '" + server.user;
    EXPECT_EQ(message.rfind(head, 0), 0u) << message;
    EXPECT_EQ(message.find("Wr0ng-Pw"), std::string::npos);
    EXPECT_FALSE(logon.IsConnected());
    // The option keeps what was tried.
    EXPECT_EQ(logon.GetLogonOption().Password, "Wr0ng-Pw");
}

TEST(DBLogon, SessionFileLogonDirect) {
    OSTRELLA_REQUIRE_MARIADB(server);
    test::TTempDir temp;
    TDBLogon logon("Mysql", nullptr, temp.Path() / "known_hosts");
    // The section has no UseSSH line, so the tunnel stays closed.
    EXPECT_TRUE(logon.LogonFromSessionFile(SessionFile(temp, server, ""), "TargetDB"));
    EXPECT_EQ(logon.GetConnection().Query("select 1").Value(0, 0), "1");
    EXPECT_FALSE(logon.GetTunnel().IsOpen());
}

TEST(DBLogon, SessionFileLogonMissingDatabase) {
    OSTRELLA_REQUIRE_MARIADB(server);
    test::TTempDir temp;
    auto wrongDb = server;
    wrongDb.database = "d_missing_db";
    TDBLogon logon("Mysql", nullptr, temp.Path() / "known_hosts");
    // Besides the wrapping head, the server's own message is expected to quote the missing
    // database name, which is why a quote follows it in the search.
    const std::string message = ErrorOf([&] { logon.LogonFromSessionFile(SessionFile(temp, wrongDb, ""), "TargetDB"); });
    EXPECT_EQ(message.rfind("Can not via ini login database d_missing_db. ", 0), 0u) << message;
    EXPECT_NE(message.find("d_missing_db'"), std::string::npos) << message;
}

TEST(DBLogon, SessionFileLogonThroughTunnel) {
    OSTRELLA_REQUIRE_MARIADB(server);
    OSTRELLA_REQUIRE_SSHD(sshd);
    test::TTempDir temp;
    TDBLogon logon("Mysql", nullptr, sshd.knownHosts);
    // The local tunnel port is derived from the process id and falls between 24217 and 24716.
    logon.GetTunnel().LocalPort = 24217 + static_cast<int>(::getpid() % 500);
    const std::string ssh = "UseSSH=1\r\nSSHHost=" + sshd.host + "\r\nSSHPort=" + std::to_string(sshd.port) +
                            "\r\nSSHUserName=" + sshd.user + "\r\nSSHPasswordEncrypted=1\r\nSSHPassword=" +
                            EncryptPassword(sshd.password) + "\r\n";
    EXPECT_TRUE(logon.LogonFromSessionFile(SessionFile(temp, server, ssh), "TargetDB"));
    EXPECT_TRUE(logon.GetTunnel().IsOpen());
    // After a tunneled logon the connection parameters point at the local end of the tunnel, while
    // the tunnel forwards to the server's real port.
    EXPECT_EQ(logon.GetConnection().Params().host, "127.0.0.1");
    EXPECT_EQ(logon.GetConnection().Params().port, static_cast<unsigned>(logon.GetTunnel().LocalPort));
    EXPECT_EQ(logon.GetTunnel().DestPort, static_cast<int>(server.port));
    // A datetime value of the form "YYYY-MM-DD HH:MM:SS" has 19 characters.
    EXPECT_EQ(logon.GetConnection().Query("select now()").Value(0, 0).size(), 19u);
    // A tunneled logon displays with an "SSH " prefix and the SSH host, but keeps the database
    // server's port.
    EXPECT_EQ(logon.GetDisplayName(), "SSH " + server.user + "@" + sshd.host + ":" + std::to_string(server.port) + ":" +
                                          server.database);
    // A dead connection is found and reopened through a new tunnel.
    logon.GetTunnel().Close();
    logon.GetConnection().Disconnect();
    EXPECT_TRUE(logon.CheckConnection());
    EXPECT_TRUE(logon.GetTunnel().IsOpen());
    EXPECT_EQ(logon.GetConnection().Query("select 2").Value(0, 0), "2");
    logon.Logoff();
    EXPECT_FALSE(logon.GetTunnel().IsOpen());
    EXPECT_FALSE(logon.IsConnected());
}

// Each case opens the tunnel from a session file and expects the SSH cause inside the "At SSH
// connect:" message.
TEST(DBLogon, SessionFileSshFailures) {
    OSTRELLA_REQUIRE_MARIADB(server);
    OSTRELLA_REQUIRE_SSHD(sshd);
    test::TTempDir temp;
    struct TCase {
        const char* name;
        std::string knownHosts;
        std::string ssh;
        std::string expectedPart;
    };
    const std::string sshHead = "UseSSH=1\r\nSSHHost=" + sshd.host + "\r\nSSHUserName=" + sshd.user +
                                "\r\nSSHPasswordEncrypted=1\r\n";
    // The cases are port 1 (nothing listens), a wrong SSH password, and a host-key store path in
    // the temporary folder that was never written, so the server's key cannot be verified.
    const std::vector<TCase> cases{
        {"unreachable", sshd.knownHosts, sshHead + "SSHPort=1\r\nSSHPassword=" + EncryptPassword(sshd.password) + "\r\n",
         "Can not connect to SSH server " + sshd.host + ":1: "},
        {"wrong password", sshd.knownHosts,
         sshHead + "SSHPort=" + std::to_string(sshd.port) + "\r\nSSHPassword=" + EncryptPassword("nope") + "\r\n",
         "SSH logon of user \"" + sshd.user + "\" at " + sshd.host + ":" + std::to_string(sshd.port) +
             " failed: wrong user name or password"},
        {"unknown host key", (temp.Path() / "empty_known_hosts").string(),
         sshHead + "SSHPort=" + std::to_string(sshd.port) + "\r\nSSHPassword=" + EncryptPassword(sshd.password) + "\r\n",
         "The authenticity of SSH server " + sshd.host + ":" + std::to_string(sshd.port) + " can not be verified"}};
    for (const auto& c : cases) {
        // A fresh logon per case, because each one uses its own host-key store.
        TDBLogon logon("Mysql", nullptr, c.knownHosts);
        const std::string message = ErrorOf([&] { logon.LogonFromSessionFile(SessionFile(temp, server, c.ssh), "TargetDB"); });
        const std::string head = "Can not via ini login database " + server.database + ". At SSH connect: ";
        EXPECT_EQ(message.rfind(head, 0), 0u) << c.name << ": " << message;
        EXPECT_NE(message.find(c.expectedPart), std::string::npos) << c.name << ": " << message;
        EXPECT_FALSE(logon.IsConnected()) << c.name;
    }
}

TEST(DBLogon, FailedReopeningIsShownNotThrown) {
    OSTRELLA_REQUIRE_MARIADB(server);
    test::TTempDir temp;
    TDBLogon logon("Mysql", nullptr, temp.Path() / "known_hosts");
    std::vector<std::string> shown;
    logon.OnShowMessage = [&](const std::string& message) { shown.push_back(message); };
    ASSERT_TRUE(logon.LogonFromCommandLine(CommandLine(server, server.password)));
    // Kill the session from outside: the check notices and reopens.
    TMysqlConnection other;
    other.Connect(test::ConnectParamsOf(server));
    other.Execute("kill connection " + logon.GetConnection().Query("select connection_id()").Value(0, 0));
    EXPECT_TRUE(logon.CheckConnection());
    // The reopening succeeded, so nothing was shown.
    EXPECT_TRUE(shown.empty());
    // Now the server "moves away": reopening fails and is shown.
    logon.GetConnection().Disconnect();
    // A command-line logon has no tunnel, so Reopen connects with these parameters as they stand.
    // Port 1 refuses the connection, and that error goes to OnShowMessage.
    logon.GetConnection().Params().port = 1;
    EXPECT_FALSE(logon.CheckConnection());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Can't connect to server on '127.0.0.1'"), std::string::npos) << shown[0];
}

TEST(DBLogon, ReconnectPausesGrowAndStayBounded) {
    // Attempts 1 to 7; from attempt 5 on the pause stays at the 16 s ceiling.
    const std::vector<unsigned> expected{1, 2, 4, 8, 16, 16, 16};
    for (int attempt = 1; attempt <= 7; ++attempt)
        EXPECT_EQ(TDBLogon::ReconnectPauseSeconds(attempt), expected[static_cast<std::size_t>(attempt - 1)]) << attempt;
}

// Between two items: a live connection is left alone, a killed one is opened again with the same
// logon, and a server that does not come back within the bound is reported lost.
TEST(DBLogon, EnsureConnectionReconnectsOrGivesUpWithinTheBound) {
    OSTRELLA_REQUIRE_MARIADB(server);
    test::TTempDir temp;
    TDBLogon logon("Mysql", nullptr, temp.Path() / "known_hosts");
    std::vector<std::string> reports;
    const auto report = [&](TLogLevel level, const std::string& text) {
        reports.push_back(std::string(LevelWord(level)) + " " + text);
    };
    ASSERT_TRUE(logon.LogonFromCommandLine(CommandLine(server, server.password)));
    // A connection that answers gives Alive and reports nothing.
    EXPECT_EQ(logon.EnsureConnection(5, report), TDBLogon::TLinkState::Alive);
    EXPECT_TRUE(reports.empty());

    TMysqlConnection other;
    other.Connect(test::ConnectParamsOf(server));
    other.Execute("kill connection " + logon.GetConnection().Query("select connection_id()").Value(0, 0));
    // The first attempt succeeds, so only the loss warning and the success message are reported.
    // The database chosen at logon is kept.
    EXPECT_EQ(logon.EnsureConnection(5, report), TDBLogon::TLinkState::Reconnected);
    EXPECT_EQ(logon.GetConnection().Query("select database()").Value(0, 0), server.database);
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "[warn] The connection to the database server was lost; reconnecting (at most 5 s)",
                           "[info] Reconnected to the database server (attempt 1)"}));

    // The server "moves away": within a bound of 2 s there is room for one pause of 1 s, so two
    // attempts are made.
    reports.clear();
    other.Execute("kill connection " + logon.GetConnection().Query("select connection_id()").Value(0, 0));
    // The session is killed and the port set to 1 before the call, so every Reopen keeps using
    // port 1: without SSH, the option is not reapplied.
    logon.GetConnection().Params().port = 1;
    EXPECT_EQ(logon.EnsureConnection(2, report), TDBLogon::TLinkState::Lost);
    EXPECT_FALSE(logon.IsConnected());
    // Expected reports: the loss, the failed attempt 1 with its pause, the failed attempt 2
    // without one, and the giving-up error.
    ASSERT_EQ(reports.size(), 4u) << testing::PrintToString(reports);
    EXPECT_EQ(reports[1].rfind("[warn] Reconnect attempt 1 failed: Can't connect to server on '127.0.0.1'", 0), 0u)
        << reports[1];
    EXPECT_NE(reports[1].find("; next attempt in 1 s"), std::string::npos) << reports[1];
    EXPECT_EQ(reports[2].rfind("[warn] Reconnect attempt 2 failed: ", 0), 0u) << reports[2];
    EXPECT_EQ(reports[3], "[error] The connection to the database server could not be opened again within 2 s");
}

// Through a tunnel: while its SSH session is up the tunnel is used again; a tunnel that is gone
// is opened anew before the connection.
TEST(DBLogon, EnsureConnectionUsesTheTunnelAgainOrReopensIt) {
    OSTRELLA_REQUIRE_MARIADB(server);
    OSTRELLA_REQUIRE_SSHD(sshd);
    test::TTempDir temp;
    TDBLogon logon("Mysql", nullptr, sshd.knownHosts);
    // The local port comes from the process id again, in a range of its own, 25217 to 25716.
    logon.GetTunnel().LocalPort = 25217 + static_cast<int>(::getpid() % 500);
    const std::string ssh = "UseSSH=1\r\nSSHHost=" + sshd.host + "\r\nSSHPort=" + std::to_string(sshd.port) +
                            "\r\nSSHUserName=" + sshd.user + "\r\nSSHPasswordEncrypted=1\r\nSSHPassword=" +
                            EncryptPassword(sshd.password) + "\r\n";
    ASSERT_TRUE(logon.LogonFromSessionFile(SessionFile(temp, server, ssh), "TargetDB"));
    const int port = logon.GetTunnel().LocalPort;
    std::vector<std::string> reports;
    const auto report = [&](TLogLevel, const std::string& text) { reports.push_back(text); };

    // Only the database connection is closed. The SSH session is still alive, so Reopen(false)
    // connects through the same local port.
    logon.GetConnection().Disconnect();
    EXPECT_EQ(logon.EnsureConnection(5, report), TDBLogon::TLinkState::Reconnected);
    EXPECT_EQ(logon.GetTunnel().LocalPort, port);  // the same tunnel
    EXPECT_EQ(logon.GetConnection().Params().port, static_cast<unsigned>(port));

    // With the tunnel closed, IsAlive is false, so Reopen reapplies the option and opens a new
    // tunnel before connecting.
    logon.GetTunnel().Close();
    logon.GetConnection().Disconnect();
    EXPECT_EQ(logon.EnsureConnection(5, report), TDBLogon::TLinkState::Reconnected);
    EXPECT_TRUE(logon.GetTunnel().IsAlive());
    EXPECT_EQ(logon.GetConnection().Params().port, static_cast<unsigned>(logon.GetTunnel().LocalPort));
    EXPECT_EQ(logon.GetConnection().Query("select 3").Value(0, 0), "3");
    logon.Logoff();
}

TEST(DBLogon, DialogLogonUsesTheWindowsDialog) {
    OSTRELLA_REQUIRE_MARIADB(server);
    test::TTempDir temp;
    TDBLogon logon("Mysql", nullptr, temp.Path() / "known_hosts");
    int shown = 0;
    logon.OnLogonDialog = [&](TDBLogon& l) {
        ++shown;
        l.GetConnection().Connect(test::ConnectParamsOf(server));
        return true;
    };
    TDBFacade facade(logon);
    EXPECT_TRUE(facade.Relogon());
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(logon.IsConnected());
}

}  // namespace
}  // namespace ostrella
