// The test program's own MariaDB server: install, launch, kill, restart.
#include "testsupport/UPrivateMariaDB.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <mysql.h>

// environ is handed to posix_spawn, so the installer and the server get the test program's own
// environment.
extern char** environ;

namespace ostrella::test {
namespace {

namespace fs = std::filesystem;

// Shared checks that both of these paths are executable and returns null when either is not.
const char* kMariadbd = "/usr/sbin/mariadbd";
const char* kInstallDb = "/usr/bin/mariadb-install-db";

// Binds a loopback socket to port 0 so the kernel picks an unused port, reads that port back with
// getsockname, then closes the socket so the server can bind the same port itself.
unsigned FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("No free loopback port for the private MariaDB");
    ::close(fd);
    return ntohs(address.sin_port);
}

// Starts `args` without waiting and returns the pid. Stdin is /dev/null, and stdout and stderr are
// both appended to `output`, so a restart adds to the same log. argv[0] must be a full path
// because posix_spawn does no PATH search.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& output) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // File actions run in order, so fd 1 is already the log file when it is copied onto fd 2.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The server must not inherit the test's sockets: a relayed line it held open would never
    // close for the program under test.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn reports failure through its return value. A program that starts and then exits
    // with an error still yields a pid, which the callers check with waitpid.
    if (rc != 0) throw std::runtime_error("Cannot start " + args[0]);
    return pid;
}

// Keeps an exception message readable: only the last 2000 bytes of a log, which is where the final
// error sits. A shorter file comes whole.
std::string Tail(const fs::path& file) {
    const std::string text = ReadFileBytes(file);
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// Closes each connection handle on every way out, including the throws below.
struct TCloser {
    void operator()(MYSQL* h) const { mysql_close(h); }
};

}  // namespace

// A function-local static: the server is built on the first call and destroyed at program exit,
// which stops it and removes its folder. If the constructor throws, `server` stays null and the
// next call tries again.
TPrivateMariaDB* TPrivateMariaDB::Shared() {
    static std::unique_ptr<TPrivateMariaDB> server;
    if (!server) {
        if (::access(kMariadbd, X_OK) != 0 || ::access(kInstallDb, X_OK) != 0) return nullptr;
        server.reset(new TPrivateMariaDB());
    }
    return server.get();
}

TPrivateMariaDB::TPrivateMariaDB() {
    // The folder is named after the process id so that parallel test programs get separate
    // servers. remove_all clears a folder left by an earlier process with the same id.
    m_dir = fs::temp_directory_path() / ("ostrella-private-mariadb-" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    // The installer creates the system tables under data/. It must have finished before Launch
    // starts the server on the same directory.
    const pid_t install = Spawn({kInstallDb, "--no-defaults", "--user=root", "--datadir=" + (m_dir / "data").string(),
                                 "--auth-root-authentication-method=normal", "--skip-test-db", "--skip-name-resolve"},
                                m_dir / "install.log");
    int status = 0;
    ::waitpid(install, &status, 0);
    // Death by a signal and a nonzero exit both count as failure; the installer's log tail goes
    // into the message.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("mariadb-install-db failed: " + Tail(m_dir / "install.log"));
    m_address.host = "127.0.0.1";
    m_address.port = FreePort();
    m_address.user = "ostrella_test";
    m_address.password = "private-server-pw";
    m_address.database = "ostrella_test";
    m_address.socket = (m_dir / "mysqld.sock").string();
    m_address.dataDir = m_dir.string();
    Launch();
    // Root connects over the Unix socket without a password, as Answers does while Launch waits.
    std::unique_ptr<MYSQL, TCloser> root(mysql_init(nullptr));
    if (!mysql_real_connect(root.get(), nullptr, "root", nullptr, nullptr, 0, m_address.socket.c_str(), 0))
        throw std::runtime_error(std::string("Private MariaDB: ") + mysql_error(root.get()));
    const std::vector<std::string> setup = {"DELETE FROM mysql.global_priv WHERE User='root' AND Host<>'localhost'",
          "DELETE FROM mysql.global_priv WHERE User=''", "FLUSH PRIVILEGES",
          "CREATE DATABASE ostrella_test CHARACTER SET utf8mb4",
          "CREATE USER 'ostrella_test'@'127.0.0.1' IDENTIFIED BY '" + m_address.password + "'",
          "GRANT ALL PRIVILEGES ON ostrella_test.* TO 'ostrella_test'@'127.0.0.1'", "FLUSH PRIVILEGES"};
    for (const std::string& sql : setup) {
        if (mysql_query(root.get(), sql.c_str()) != 0)
            throw std::runtime_error("Private MariaDB: " + sql + ": " + mysql_error(root.get()));
    }
}

// SIGTERM lets the server shut down by itself. The loop polls up to 300 times at 100 ms, about 30
// s; after that it sends SIGKILL and does a blocking wait, so the child is reaped either way.
TPrivateMariaDB::~TPrivateMariaDB() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 300 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    std::error_code ignored;
    // Errors are ignored because a destructor must not throw.
    fs::remove_all(m_dir, ignored);
}

// Every launch uses the same data folder, port and socket, so Start after Kill brings back the
// same data at the same address. Flushing the log at each commit keeps committed rows across a
// SIGKILL.
void TPrivateMariaDB::Launch() {
    m_pid = Spawn({kMariadbd, "--no-defaults", "--user=root", "--datadir=" + (m_dir / "data").string(),
                   "--bind-address=127.0.0.1", "--port=" + std::to_string(m_address.port),
                   "--socket=" + m_address.socket, "--pid-file=" + (m_dir / "mariadbd.pid").string(),
                   "--log-error=" + (m_dir / "error.log").string(), "--skip-name-resolve",
                   "--innodb-flush-log-at-trx-commit=1", "--character-set-server=utf8mb4"},
                  m_dir / "mariadbd.out");
    // Polls every 100 ms. Each Answers call can itself take up to its 2 s connect timeout, so the
    // 60 s limit is checked between attempts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Answers()) {
        // The server exited before answering. Resetting m_pid makes Running false and lets Start
        // try again.
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            throw std::runtime_error("mariadbd did not start: " + Tail(m_dir / "error.log"));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // Killed so that no half-started server is left behind after the throw.
            Kill();
            throw std::runtime_error("mariadbd did not answer within 60 s: " + Tail(m_dir / "error.log"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool TPrivateMariaDB::Answers() const {
    // root (no password, socket only) answers as soon as the server takes connections.
    std::unique_ptr<MYSQL, TCloser> h(mysql_init(nullptr));
    // The timeout keeps one poll from hanging on a server that accepts but does not yet answer.
    const unsigned timeout = 2;
    mysql_options(h.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    return mysql_real_connect(h.get(), nullptr, "root", nullptr, nullptr, 0, m_address.socket.c_str(), 0) != nullptr;
}

void TPrivateMariaDB::Kill() {
    // Does nothing when the server is not running. The blocking waitpid reaps the process, so it
    // is gone when this returns.
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

void TPrivateMariaDB::Start() {
    // Does nothing while the server runs. Otherwise Launch restarts it on the port chosen at
    // construction.
    if (m_pid <= 0) Launch();
}

void TPrivateMariaDB::Pause() {
    // SIGSTOP cannot be caught: open connections stay up, but nothing answers until Resume. m_pid
    // stays set, so Running still reports true.
    if (m_pid > 0) ::kill(m_pid, SIGSTOP);
}

void TPrivateMariaDB::Resume() {
    if (m_pid > 0) ::kill(m_pid, SIGCONT);
}

void TPrivateMariaDB::RootExecute(const std::string& sql) const {
    // Opens a new socket connection for each call. A failure either to connect or to run the
    // statement reports the SQL with the client's error.
    std::unique_ptr<MYSQL, TCloser> h(mysql_init(nullptr));
    if (!mysql_real_connect(h.get(), nullptr, "root", nullptr, nullptr, 0, m_address.socket.c_str(), 0) ||
        mysql_query(h.get(), sql.c_str()) != 0)
        throw std::runtime_error("Private MariaDB: " + sql + ": " + mysql_error(h.get()));
}

}  // namespace ostrella::test
