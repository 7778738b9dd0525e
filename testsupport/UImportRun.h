// Helpers of the whole-program tests: a client of the test server, running the ostrella
// program (OSTRELLA_EXE, defined by each test program) on a session file, and generated rows,
// sessions and run-log readers.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <mysql.h>

#include "testsupport/UTestSupport.h"

namespace ostrella::test {

namespace fs = std::filesystem;

// Used as the deleter of std::unique_ptr<MYSQL>, so a connection handle is closed with mysql_close
// when its owner is destroyed. This includes a TDb whose constructor throws after mysql_init,
// because m_h is already a constructed member.
struct TCloser {
    void operator()(MYSQL* h) const { mysql_close(h); }
};

// A plain client connection of the test itself.
class TDb {
public:
    // Connects over TCP with the address's own user, host and port (no socket), so the test sees
    // the server as that user. A failed connect throws std::runtime_error carrying the client's
    // error text.
    explicit TDb(const TMariaDbAddress& a) : m_h(mysql_init(nullptr)) {
        if (!mysql_real_connect(m_h.get(), a.host.c_str(), a.user.c_str(), a.password.c_str(), a.database.c_str(),
                                a.port, nullptr, 0))
            throw std::runtime_error(mysql_error(m_h.get()));
        // Makes the statements sent and the values read back use utf8mb4, the character set the
        // test tables are created with.
        mysql_set_character_set(m_h.get(), "utf8mb4");
    }
    // Throws with the statement and the server's message on failure. The explicit length lets the
    // SQL hold NUL bytes.
    void Exec(const std::string& sql) {
        if (mysql_real_query(m_h.get(), sql.data(), sql.size()) != 0)
            throw std::runtime_error(sql + ": " + mysql_error(m_h.get()));
        // A statement that returns rows through Exec, such as a SELECT ... FOR UPDATE, must have
        // its result fetched and freed. Otherwise the next query on this connection fails as out
        // of sync.
        if (MYSQL_RES* res = mysql_store_result(m_h.get())) mysql_free_result(res);
    }
    // Rows as "v1|v2|..." with NULL shown as "NULL"; values keep every byte (NUL included).
    std::vector<std::string> Rows(const std::string& sql) {
        if (mysql_real_query(m_h.get(), sql.data(), sql.size()) != 0)
            throw std::runtime_error(sql + ": " + mysql_error(m_h.get()));
        // Null for a statement without a result set, which then yields an empty vector.
        MYSQL_RES* res = mysql_store_result(m_h.get());
        std::vector<std::string> rows;
        if (!res) return rows;
        const unsigned n = mysql_num_fields(res);
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            // Lengths are needed because values may contain NUL bytes. A null row[i] is SQL NULL,
            // so a row (7, NULL) becomes "7|NULL".
            const unsigned long* lengths = mysql_fetch_lengths(res);
            std::string line;
            for (unsigned i = 0; i < n; ++i)
                line += (i ? "|" : "") + (row[i] ? std::string(row[i], lengths[i]) : std::string("NULL"));
            rows.push_back(line);
        }
        mysql_free_result(res);
        return rows;
    }
    // Takes a table name, optionally followed by a WHERE clause, e.g. Count("lw_rows WHERE id <
    // 900000"). at(0) and stol throw if no row or no number comes back.
    long Count(const std::string& table) { return std::stol(Rows("SELECT COUNT(*) FROM " + table).at(0)); }

private:
    std::unique_ptr<MYSQL, TCloser> m_h;
};

// exitCode stays -1 when the program did not exit normally, e.g. it was killed by a signal. log
// stays empty when no log file was written.
struct TResult {
    int exitCode = -1;
    std::string log;
    std::string stderrText;
};

// Single-quotes a word for the POSIX shell, turning each embedded quote into '\'' (close, escaped
// quote, reopen). For example, it's becomes 'it'\''s'.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct TRunOptions {
    // 0 means the server's own port from the address.
    unsigned port = 0;            // the server's port (or the relay's)
    std::string logFile;          // default: <dir>/run.log
    std::string shellPrefix;      // e.g. a file size limit
    uint64_t fileSizeLimit = 0;   // TOstrellaProcess: RLIMIT_FSIZE in bytes (SIGXFSZ ignored); 0: none
    std::string runArgument = "session";  // or "workspace"
};

inline TResult RunOstrella(const TMariaDbAddress& a, const fs::path& dir, const std::string& session,
                    const TRunOptions& options = {}) {
    // Defaults to run.log in the run's folder, the folder the program is started in.
    const std::string log = options.logFile.empty() ? (dir / "run.log").string() : options.logFile;
    // The variable assignments before exec apply only to the program. HOME and XDG_CONFIG_HOME
    // point into dir, so a config/Ostrella/config.ini a test writes there is the one read. The
    // password goes through the environment, not the arguments. timeout bounds a hung run to 120
    // s. stdin is /dev/null, stdout is dropped and stderr lands in stderr.txt.
    std::string cmd = "cd " + Quote(dir.string()) + " && (" + options.shellPrefix +
                      " OSTRELLA_MYSQL_PASSWORD=" + Quote(a.password) + " HOME=" + Quote(dir.string()) +
                      " XDG_CONFIG_HOME=" + Quote((dir / "config").string()) + " exec timeout 120 " +
                      Quote(OSTRELLA_EXE) + " logfile=" + Quote(log) + " mysql_server=127.0.0.1" +
                      " mysql_port=" + std::to_string(options.port ? options.port : a.port) +
                      " mysql_username=" + Quote(a.user) + " mysql_database=" + Quote(a.database) +
                      " " + options.runArgument + "=" + Quote(session) + ") </dev/null >/dev/null 2>" + Quote((dir / "stderr.txt").string());
    // std::system returns a wait status; a run ended by timeout shows as exit code 124.
    const int status = std::system(cmd.c_str());
    TResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::error_code ec;
    // The error_code overload keeps a missing log path from throwing; log then stays empty.
    if (fs::is_regular_file(log, ec)) r.log = ReadFileBytes(log);
    r.stderrText = ReadFileBytes(dir / "stderr.txt");
    return r;
}

// The program started in the background (no shell in between), for tests that send it signals.
class TOstrellaProcess {
public:
    // Forks and execs the program directly, so Pid and Signal address the program itself and not a
    // shell.
    TOstrellaProcess(const TMariaDbAddress& a, const fs::path& dir, const std::string& session,
                     const TRunOptions& options = {})
        : m_log(options.logFile.empty() ? (dir / "run.log").string() : options.logFile), m_dir(dir) {
        // No shell parses these, so values go unquoted.
        std::vector<std::string> args = {OSTRELLA_EXE,
                                         "logfile=" + m_log,
                                         "mysql_server=127.0.0.1",
                                         "mysql_port=" + std::to_string(options.port ? options.port : a.port),
                                         "mysql_username=" + a.user,
                                         "mysql_database=" + a.database,
                                         options.runArgument + "=" + session};
        std::vector<std::string> env;
        // Drops inherited entries for the three names that are set below, so each appears exactly
        // once in the child's environment.
        const auto replaced = [](const std::string& entry) {
            for (const char* name : {"OSTRELLA_MYSQL_PASSWORD=", "HOME=", "XDG_CONFIG_HOME="})
                if (entry.rfind(name, 0) == 0) return true;
            return false;
        };
        for (char** e = environ; *e; ++e)
            if (!replaced(*e)) env.emplace_back(*e);
        env.push_back("OSTRELLA_MYSQL_PASSWORD=" + a.password);
        env.push_back("HOME=" + dir.string());
        env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
        std::vector<char*> argv, envp;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        // Everything the child needs is computed before fork, so the child allocates nothing.
        const std::string dirText = dir.string();
        const std::string errText = (dir / "stderr.txt").string();
        const rlim_t limit = options.fileSizeLimit;
        const pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            // With SIGXFSZ ignored, writes past the limit fail with EFBIG instead of killing the
            // process. The soft and hard limits are both set to the same byte count.
            if (limit > 0) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit r{limit, limit};
                ::setrlimit(RLIMIT_FSIZE, &r);
            }
            // 126 marks a failed setup and 127 a failed execve, so either shows up as that exit
            // code from Wait.
            if (::chdir(dirText.c_str()) != 0) ::_exit(126);
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open("/dev/null", O_WRONLY);
            const int err = ::open(errText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0) ::_exit(126);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        m_pid = pid;
    }
    // Kills and reaps a process that was never waited for. After Wait, m_pid is -1 and nothing is
    // done.
    ~TOstrellaProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // Not copyable, so no two objects kill or reap the same pid.
    TOstrellaProcess(const TOstrellaProcess&) = delete;
    TOstrellaProcess& operator=(const TOstrellaProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    void Signal(int sig) const { ::kill(m_pid, sig); }
    // Waits for the end (at most 120 s, then the program is killed) and collects its outcome.
    TResult Wait() {
        TResult r;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // Polls every 20 ms with WNOHANG so the 120 s deadline can be enforced. A run killed at
        // the deadline reports exitCode -1.
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_pid = -1;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::error_code ec;
        if (fs::is_regular_file(m_log, ec)) r.log = ReadFileBytes(m_log);
        r.stderrText = ReadFileBytes(m_dir / "stderr.txt");
        return r;
    }

private:
    std::string m_log;
    fs::path m_dir;
    pid_t m_pid = -1;
};

// Every line, the last included, ends with CRLF: {"a","b"} gives "a\r\nb\r\n".
inline std::string Crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

// Records <row><id>first..</id><name>n<id>x</name></row>: each name is unique as a byte string,
// so the relay can break the line at one exact row.
inline std::string RowsXml(int first, int count) {
    // RowsXml(1, 3) gives ids 1 to 3 named n1x, n2x and n3x. The trailing x keeps "n1x" from
    // matching inside "n10x" when a test looks for one quoted name.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
    for (int id = first; id < first + count; ++id)
        xml += "  <row><id>" + std::to_string(id) + "</id><name>n" + std::to_string(id) + "x</name></row>\n";
    return xml + "</rows>\n";
}

// Each DestFields entry is name*type*format*, with entries split by '|'; the format is empty here.
inline std::string SessionKeys(const std::string& table, int loadType, int errorsToAllow) {
    return Crlf({"DataItem=<rows>|<row>", "Sublevel=1", "DestTable=" + table, "LoadType=" + std::to_string(loadType),
                 "DestFields=id*int**|name*varchar(40)**", "ErrorsToAllow=" + std::to_string(errorsToAllow)});
}

// extra is appended as it is, so it must be CRLF-ended lines itself.
inline std::string FileSession(const std::string& file, const std::string& table, int loadType, int errorsToAllow = 50,
                        const std::string& extra = "") {
    return Crlf({"[Load]", "SourceFile=" + file}) + SessionKeys(table, loadType, errorsToAllow) + extra;
}

inline std::string FolderSession(const fs::path& folder, const std::string& table, int loadType, int errorsToAllow = 50) {
    return Crlf({"[Load]", "ConvertType=XmlSetToTable", "SourceType=XmlSet", "DestType=Table",
                 "DataFolder=" + folder.string(), "Recursive=0", "Filter=*.xml", "MoveFiles=0", "MapColumns=0"}) +
           SessionKeys(table, loadType, errorsToAllow);
}

// The LoadType numbers the sessions are written with.
inline constexpr int kAppend = 0;
inline constexpr int kReplace = 1;

// The number in the run log's "Total Convert Records: n" line, or -1.
inline long TotalRecords(const std::string& log) {
    // Reads the first occurrence only. stol stops at the "\r\n", so "] Total Convert Records:
    // 1500\r\n" gives 1500. A text with no number after the head makes stol throw.
    const std::string head = "] Total Convert Records: ";
    const auto at = log.find(head);
    return at == std::string::npos ? -1 : std::stol(log.substr(at + head.size()));
}

inline bool Has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

// A table (id INT primary key, name VARCHAR(40)) holding `oldRows` rows 900001.. named "old".
inline void MakeTable(TDb& db, const std::string& table, const std::string& engine, int oldRows) {
    // Dropping first means rows left by an earlier case or run never carry over.
    db.Exec("DROP TABLE IF EXISTS " + table);
    db.Exec("CREATE TABLE " + table + " (id INT NOT NULL PRIMARY KEY, name VARCHAR(40)) ENGINE=" + engine +
            " CHARACTER SET utf8mb4");
    // Ids start at 900001, above any id the tests import, so old rows never collide with new ones.
    // A filter such as "id < 900000" then counts imported rows only; oldRows 5 gives 900001 to
    // 900005.
    for (int i = 1; i <= oldRows; ++i)
        db.Exec("INSERT INTO " + table + " VALUES (" + std::to_string(900000 + i) + ", 'old')");
}
// Those old rows as TDb::Rows returns them.
inline std::vector<std::string> OldRows(int n) {
    std::vector<std::string> rows;
    // Matches the "id|name" form of TDb::Rows, e.g. OldRows(2) is {"900001|old", "900002|old"}.
    for (int i = 1; i <= n; ++i) rows.push_back(std::to_string(900000 + i) + "|old");
    return rows;
}

}  // namespace ostrella::test
