// The SSH tunnel against the test sshd: forwarding to the test MariaDB, the local port rule,
// host-key checks and logon failures.
#include "connection/USshTunnel.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "connection/UConnectionTestHelper.h"
#include "connection/UMysqlConnection.h"
#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

// A socket listening on 127.0.0.1:port, closed with the object.
class TListener {
public:
    explicit TListener(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_ok = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 1) == 0;
    }
    // Closing the socket releases the port for the next case or test.
    ~TListener() { ::close(m_fd); }
    bool Ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// The first port of `count` consecutive free ports, searched in a range the system does not hand
// out on its own, starting at a place that differs per test process.
int FreePortRun(int count) {
    // Each test process starts its search at its own place: a process id of 12345 gives 12345 %
    // 200 = 145, so the first base is 20000 + 145 * 50 = 27250. A run that holds a busy port is
    // skipped as a whole by moving the base count + 1 ports up. When no base below 30000 has a
    // free run, 0 is returned, which callers assert against.
    for (int base = 20000 + (::getpid() % 200) * 50; base < 30000; base += count + 1) {
        bool free = true;
        // The inner loop stops at the first busy port, so only the ports up to that one are
        // probed.
        for (int p = base; p < base + count && free; ++p) free = !TSSHConnection::IsPortBusy(p);
        if (free) return base;
    }
    return 0;
}

// Runs `action` and returns the message of the EOstrellaError it throws, so tests can compare
// exact texts. Any other exception passes through. "(no error)" makes an unexpected success show
// up plainly in a failed EXPECT_EQ.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EOstrellaError& e) {
        return e.what();
    }
    return "(no error)";
}

class SshTunnel : public testing::Test {
protected:
    // A tunnel with the test server's logon, trusting the test server's generated known_hosts.
    std::unique_ptr<TSSHConnection> MakeTunnel(const test::TSshdAddress& sshd, const test::TMariaDbAddress& db,
                                               const std::filesystem::path& knownHosts) {
        auto tunnel = std::make_unique<TSSHConnection>(knownHosts);
        tunnel->Host = sshd.host;
        tunnel->Port = static_cast<int>(sshd.port);
        tunnel->UserName = sshd.user;
        tunnel->Password = sshd.password;
        tunnel->DestPort = static_cast<int>(db.port);
        // Twenty-five free ports leave room for the busy-port cases, which occupy up to 20 ports
        // from this one upward and expect the tunnel just above them, and for a second tunnel one
        // port up.
        tunnel->LocalPort = FreePortRun(25);
        return tunnel;
    }
    test::TTempDir m_temp;
};

TEST_F(SshTunnel, DefaultsAndBusyPortTest) {
    TSSHConnection tunnel(m_temp.Path() / "known_hosts");
    // A new tunnel defaults to local port 4217 and password logon, and it is closed.
    EXPECT_EQ(tunnel.LocalPort, 4217);
    EXPECT_EQ(tunnel.AuthenticationKind, "Password");
    EXPECT_FALSE(tunnel.IsOpen());
    tunnel.Close();  // closing a closed tunnel does nothing
    // One free port is enough to show IsPortBusy turning from false to true once a listener holds
    // it.
    const int port = FreePortRun(1);
    ASSERT_NE(port, 0);
    EXPECT_FALSE(TSSHConnection::IsPortBusy(port));
    TListener listener(port);
    ASSERT_TRUE(listener.Ok());
    EXPECT_TRUE(TSSHConnection::IsPortBusy(port));
}

TEST_F(SshTunnel, KnownHostsLiveInTheUserFolder) {
    // The old value is saved so it can be restored at the end; without that, later tests would
    // look for known_hosts in this test's temporary folder.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", m_temp.Path().c_str(), 1);
    {
        TSSHConnection tunnel;
        // The store is expected under <XDG_CONFIG_HOME>/Ostrella, and the constructor is expected
        // to create that folder.
        EXPECT_EQ(tunnel.KnownHostsFile(), m_temp.Path() / "Ostrella" / "known_hosts");
        EXPECT_TRUE(std::filesystem::is_directory(m_temp.Path() / "Ostrella"));
    }
    // A roaming folder that is a file cannot hold the folder.
    const auto blocker = m_temp.Write("file", "x");
    // The variable now names a regular file, so creating an "Ostrella" folder beneath it must
    // fail. Appending an empty path element adds the trailing separator that the expected message
    // carries.
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    EXPECT_EQ(ErrorOf([] { TSSHConnection tunnel; }),
              "Cannot create \"" + (blocker / "Ostrella" / "").string() + "\"");
    // Restores the variable when it was set, or unsets it when it was not.
    if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SshTunnel, ForwardsToMariaDb) {
    OSTRELLA_REQUIRE_SSHD(sshd);
    OSTRELLA_REQUIRE_MARIADB(db);
    auto tunnel = MakeTunnel(sshd, db, sshd.knownHosts);
    const int first = tunnel->LocalPort;
    // The starting port is free, so Open is expected to keep it.
    tunnel->Open();
    ASSERT_TRUE(tunnel->IsOpen());
    EXPECT_EQ(tunnel->LocalPort, first);
    // Several connections at once, one with a result larger than the relay's buffers.
    std::vector<TMysqlConnection> connections(3);
    for (auto& c : connections) {
        auto params = test::ConnectParamsOf(db);
        params.host = "127.0.0.1";
        params.port = static_cast<unsigned>(tunnel->LocalPort);
        c.Connect(params);
    }
    for (auto& c : connections) EXPECT_EQ(c.Query("select now()").Value(0, 0).size(), 19u);
    // The 3,000,000-byte value (1,000,000 × "xyz") tests the server-to-client direction; the 42
    // after it shows the stream stays in step.
    const auto big = connections[1].Query("select repeat('xyz', 1000000), 42");
    EXPECT_EQ(big.Value(0, 0).size(), 3000000u);
    EXPECT_EQ(big.Value(0, 1), "42");
    // A query text of over 2 MB tests the client-to-server direction.
    const std::string payload(2'000'000, 'p');
    EXPECT_EQ(connections[2].Query("select length('" + payload + "')").Value(0, 0), "2000000");
    for (auto& c : connections) c.Disconnect();
    tunnel->Close();
    EXPECT_FALSE(tunnel->IsOpen());
    // After Close the local listening port must be released.
    EXPECT_FALSE(TSSHConnection::IsPortBusy(first));
    // Opened again, it starts from the port it kept.
    tunnel->Reconnect();
    EXPECT_EQ(tunnel->LocalPort, first);
    TMysqlConnection again;
    auto params = test::ConnectParamsOf(db);
    params.port = static_cast<unsigned>(tunnel->LocalPort);
    again.Connect(params);
    EXPECT_EQ(again.Query("select 1").Value(0, 0), "1");
}

// Busy ports are skipped one by one; the twentieth busy port ends the search.
struct TBusyCase {
    int busy;        // ports busy from the first one on
    // Whether Open is expected to find a free port above the busy ones.
    bool succeeds;
};
class SshTunnelBusyPorts : public SshTunnel, public testing::WithParamInterface<TBusyCase> {};
TEST_P(SshTunnelBusyPorts, MovesUpward) {
    OSTRELLA_REQUIRE_SSHD(sshd);
    OSTRELLA_REQUIRE_MARIADB(db);
    auto tunnel = MakeTunnel(sshd, db, sshd.knownHosts);
    const int base = tunnel->LocalPort;
    ASSERT_NE(base, 0);
    std::vector<std::unique_ptr<TListener>> busy;
    // The listeners occupy base, base + 1, …, base + busy − 1.
    for (int i = 0; i < GetParam().busy; ++i) {
        busy.push_back(std::make_unique<TListener>(base + i));
        ASSERT_TRUE(busy.back()->Ok());
    }
    if (GetParam().succeeds) {
        tunnel->Open();
        // With 19 busy ports the tunnel is expected to bind base + 19 and then hold it.
        EXPECT_EQ(tunnel->LocalPort, base + GetParam().busy);
        EXPECT_TRUE(TSSHConnection::IsPortBusy(tunnel->LocalPort));
    } else {
        // With 20 busy ports the search gives up, and the tunnel stays closed.
        EXPECT_EQ(ErrorOf([&] { tunnel->Open(); }), "Can not use SSH tunneling: bind listen port error.");
        EXPECT_FALSE(tunnel->IsOpen());
    }
}
// The cases are one busy port, the last count that still succeeds (19), and the first count that
// fails (20).
INSTANTIATE_TEST_SUITE_P(Cases, SshTunnelBusyPorts,
                         testing::Values(TBusyCase{1, true}, TBusyCase{19, true}, TBusyCase{20, false}),
    test::NameBy([](const TBusyCase& c) { return std::to_string(c.busy) + " busy " + (c.succeeds ? "succeeds" : "fails"); }));

TEST_F(SshTunnel, SecondTunnelTakesTheNextPort) {
    OSTRELLA_REQUIRE_SSHD(sshd);
    OSTRELLA_REQUIRE_MARIADB(db);
    auto first = MakeTunnel(sshd, db, sshd.knownHosts);
    auto second = MakeTunnel(sshd, db, sshd.knownHosts);
    // Both tunnels start from the same port. The first takes it, so the second must move exactly
    // one port up.
    second->LocalPort = first->LocalPort;
    first->Open();
    second->Open();
    EXPECT_EQ(second->LocalPort, first->LocalPort + 1);
}

TEST_F(SshTunnel, UnknownHostKeyIsRefusedUnattended) {
    OSTRELLA_REQUIRE_SSHD(sshd);
    OSTRELLA_REQUIRE_MARIADB(db);
    // A new, empty store, and no OnConfirmHostKey is set, so nobody can be asked about the key.
    const auto knownHosts = m_temp.Path() / "known_hosts";
    auto tunnel = MakeTunnel(sshd, db, knownHosts);
    const std::string message = ErrorOf([&] { tunnel->Open(); });
    const std::string where = sshd.host + ":" + std::to_string(sshd.port);
    // rfind(…, 0) == 0 checks the prefix. The fingerprint between the two pieces differs per
    // server, so the message is checked in two parts.
    EXPECT_EQ(message.rfind("The authenticity of SSH server " + where + " can not be verified: its host key (SHA-256 ", 0), 0u)
        << message;
    EXPECT_NE(message.find(") is not among the keys kept in \"" + knownHosts.string() +
                           "\". Connect once from the window and accept the key, or add the key to that file."),
              std::string::npos)
        << message;
    EXPECT_FALSE(tunnel->IsOpen());
    // A refused key must leave the store missing or empty.
    EXPECT_FALSE(std::filesystem::exists(knownHosts) && std::filesystem::file_size(knownHosts) > 0);
}

TEST_F(SshTunnel, AcceptedHostKeyIsRememberedAndNotAskedAgain) {
    OSTRELLA_REQUIRE_SSHD(sshd);
    OSTRELLA_REQUIRE_MARIADB(db);
    const auto knownHosts = m_temp.Path() / "known_hosts";
    auto tunnel = MakeTunnel(sshd, db, knownHosts);
    std::vector<THostKeyQuestion> asked;
    bool answer = false;
    // The callback records every question and returns `answer`, which is false on the first Open
    // and true on the second.
    tunnel->OnConfirmHostKey = [&](const THostKeyQuestion& q) {
        asked.push_back(q);
        return answer;
    };
    EXPECT_EQ(ErrorOf([&] { tunnel->Open(); }),
              "The host key of SSH server " + sshd.host + ":" + std::to_string(sshd.port) + " was not accepted");
    answer = true;
    tunnel->Open();
    // Each of the two Open calls asked exactly once.
    ASSERT_EQ(asked.size(), 2u);
    const auto& q = asked[1];
    EXPECT_EQ(q.bits, 256);  // the test server's ed25519 key
    // A 32-byte SHA-256 fingerprint written as two-character pairs with one separator between
    // pairs is 32 × 3 − 1 = 95 characters long.
    EXPECT_EQ(q.fingerprint.size(), 32u * 3 - 1);
    EXPECT_EQ(q.message, "The authenticity of server can not be verified.\r\nFingerprint for the key received from server: " +
                             q.fingerprint + ".\r\nKey length: 256 bits.\r\nAre you sure you want to continue connecting?");
    tunnel->Close();
    // A new tunnel on the same store finds the key: no question.
    auto later = MakeTunnel(sshd, db, knownHosts);
    later->OnConfirmHostKey = [&](const THostKeyQuestion& question) {
        asked.push_back(question);
        return false;
    };
    // The second tunnel reads the key that the accepted Open stored, so its refusing callback is
    // never called and `asked` stays at 2.
    later->Open();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(later->IsOpen());
}

TEST_F(SshTunnel, ChangedHostKeyIsRefusedEvenWhenNewKeysAreAccepted) {
    OSTRELLA_REQUIRE_SSHD(sshd);
    OSTRELLA_REQUIRE_MARIADB(db);
    const auto knownHosts = m_temp.Path() / "known_hosts";
    // Another ed25519 key under the server's name.
    std::ofstream(knownHosts) << "[" << sshd.host << "]:" << sshd.port
                              << " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHb1i5wNOd0NZxq2xmxKuPH3c7Lq5ybdpPLQ5HfHYnTW\n";
    auto tunnel = MakeTunnel(sshd, db, knownHosts);
    // Neither the setting nor a callback that says yes may accept a key that differs from a stored
    // one.
    tunnel->AcceptNewHostKeys = true;
    tunnel->OnConfirmHostKey = [](const THostKeyQuestion&) { return true; };
    EXPECT_EQ(ErrorOf([&] { tunnel->Open(); }),
              "The host key of SSH server " + sshd.host + ":" + std::to_string(sshd.port) + " differs from the key kept in \"" +
                  knownHosts.string() +
                  "\"; the connection was refused. If the server's key was changed on purpose, remove the old key from "
                  "that file and connect again.");
}

TEST_F(SshTunnel, NewKeysAcceptedBySettingAreStored) {
    OSTRELLA_REQUIRE_SSHD(sshd);
    OSTRELLA_REQUIRE_MARIADB(db);
    const auto knownHosts = m_temp.Path() / "known_hosts";
    auto tunnel = MakeTunnel(sshd, db, knownHosts);
    // With the setting on, an unknown key is stored without a question. The second tunnel has no
    // callback and opens only if the key was stored.
    tunnel->AcceptNewHostKeys = true;
    tunnel->Open();
    tunnel->Close();
    auto strict = MakeTunnel(sshd, db, knownHosts);
    strict->Open();  // unattended, no question: the key is known now
    EXPECT_TRUE(strict->IsOpen());
}

TEST_F(SshTunnel, LogonFailuresNameTheCause) {
    OSTRELLA_REQUIRE_SSHD(sshd);
    OSTRELLA_REQUIRE_MARIADB(db);
    auto wrong = MakeTunnel(sshd, db, sshd.knownHosts);
    wrong->Password = "not-the-password";
    const std::string where = sshd.host + ":" + std::to_string(sshd.port);
    const std::string message = ErrorOf([&] { wrong->Open(); });
    EXPECT_EQ(message.rfind("SSH logon of user \"" + sshd.user + "\" at " + where + " failed: wrong user name or password (", 0),
              0u)
        << message;
    // The rejected password must not appear in the message.
    EXPECT_EQ(message.find("not-the-password"), std::string::npos);

    auto unreachable = MakeTunnel(sshd, db, sshd.knownHosts);
    // A free port has no SSH server behind it, so the connection is refused.
    unreachable->Port = FreePortRun(1);
    const std::string refused = ErrorOf([&] { unreachable->Open(); });
    EXPECT_EQ(refused.rfind("Can not connect to SSH server 127.0.0.1:" + std::to_string(unreachable->Port) + ": ", 0), 0u)
        << refused;
}

}  // namespace
}  // namespace ostrella
