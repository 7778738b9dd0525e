// Imports that meet other clients and server limits: a deadlock with a second client, a lock held
// past the lock-wait timeout, a server that stops answering while a batch is committed, and
// packet limits smaller than a batch or a row. The program's own MariaDB server is used (its
// global settings are changed and it is stopped), the import runs as a user without the right to
// change them. Every case checks the table, the run log's counts, the exit code and the
// rejected-rows file together.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <mysql.h>

#include "testsupport/UImportRun.h"
#include "testsupport/UPrivateMariaDB.h"
#include "testsupport/UTcpProxy.h"

namespace {

namespace fs = std::filesystem;
using namespace ostrella::test;

class TransactionFault : public testing::Test {
protected:
    void SetUp() override {
        m_server = TPrivateMariaDB::Shared();
        if (!m_server) GTEST_SKIP() << "mariadbd is not installed";
        m_server->Start();
    }
    void TearDown() override {
        if (!m_server) return;
        m_server->Resume();
        m_server->RootExecute("SET GLOBAL innodb_lock_wait_timeout = 50");
        m_server->RootExecute("SET GLOBAL max_allowed_packet = 16777216");
    }
    const TMariaDbAddress& A() const { return m_server->Address(); }
    fs::path BadFile() const { return m_dir.Path() / "rows_bad.txt"; }

    TPrivateMariaDB* m_server = nullptr;
    TTempDir m_dir;
};

// Waits (at most 30 s) until a transaction of the server waits for a lock (asked as root over
// the socket: the import's user may not see other sessions' transactions).
bool WaitForLockWait(const TMariaDbAddress& a) {
    std::unique_ptr<MYSQL, TCloser> root(mysql_init(nullptr));
    if (!mysql_real_connect(root.get(), nullptr, "root", nullptr, nullptr, 0, a.socket.c_str(), 0)) return false;
    for (int i = 0; i < 300; ++i) {
        const char* sql = "SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_state = 'LOCK WAIT'";
        if (mysql_query(root.get(), sql) != 0) return false;
        MYSQL_RES* res = mysql_store_result(root.get());
        MYSQL_ROW row = res ? mysql_fetch_row(res) : nullptr;
        const bool waiting = row && row[0] && std::string(row[0]) != "0";
        if (res) mysql_free_result(res);
        if (waiting) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A second client first makes its transaction heavy (5000 rows in a table of its own, so the
// server picks the import as the deadlock victim), then holds a lock the import will wait for,
// and once the import waits asks for a lock the import holds. Append: the second client holds
// row 1500 (the second batch waits) and asks for row 1200. Replace (one transaction that first
// deletes the old rows): it holds the gap where the new rows go (the first batch waits) and asks
// for an old row the import deleted.
struct TDeadlockCase {
    const char* name;
    int loadType;
    const char* holdSql;
    const char* askSql;
};
void PrintTo(const TDeadlockCase& c, std::ostream* os) { *os << c.name; }

class Deadlock : public TransactionFault, public testing::WithParamInterface<TDeadlockCase> {};

TEST_P(Deadlock, AppendSendsTheBatchAgainAndReplaceRollsBack) {
    const TDeadlockCase& c = GetParam();
    const std::string table = "dl_rows";
    TDb db(A());
    MakeTable(db, table, "InnoDB", 5);
    db.Exec("DROP TABLE IF EXISTS dl_heavy");
    db.Exec("CREATE TABLE dl_heavy (id INT PRIMARY KEY) ENGINE=InnoDB");
    m_dir.Write("rows.xml", RowsXml(1, 2500));
    m_dir.Write("rows.xif", FileSession("rows.xml", table, c.loadType));

    TDb other(A());
    other.Exec("SET SESSION max_recursive_iterations = 10000");
    other.Exec("START TRANSACTION");
    other.Exec("INSERT INTO dl_heavy WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 5000) "
               "SELECT n FROM s");
    other.Rows(c.holdSql);
    auto closer = std::async(std::launch::async, [&] {
        if (!WaitForLockWait(A())) return std::string("the import never waited for the second client");
        try {
            other.Exec(c.askSql);
        } catch (const std::exception& e) {
            return std::string("the second client was the victim: ") + e.what();
        }
        other.Exec("ROLLBACK");
        return std::string();
    });

    const TResult r = RunOstrella(A(), m_dir.Path(), "rows.xif");
    EXPECT_EQ(closer.get(), "");
    if (c.loadType == kAppend) {
        // The deadlocked batch went again, whole, and every row is in.
        EXPECT_EQ(r.exitCode, 0) << r.log;
        EXPECT_EQ(db.Count(table), 2505);
        EXPECT_EQ(TotalRecords(r.log), 2500) << r.log;
        EXPECT_TRUE(Has(r.log, "[info]\tRows 1001 to 2000: deadlock or conflicting write, sent again in 100 ms "
                               "(attempt 2 of 4)\r\n"))
            << r.log;
        EXPECT_TRUE(Has(r.log, "[info]\tRows 1001 to 2000 written at attempt 2\r\n")) << r.log;
        EXPECT_FALSE(Has(r.log, "[error]")) << r.log;
    } else {
        // The server rolled the whole Replace back: said so, and the old rows are kept.
        EXPECT_EQ(r.exitCode, 1) << r.log;
        EXPECT_EQ(db.Rows("SELECT * FROM " + table + " ORDER BY id"), OldRows(5));
        EXPECT_EQ(TotalRecords(r.log), 0) << r.log;
        EXPECT_TRUE(Has(r.log, "The server rolled back the transaction (deadlock or conflicting write) at rows 1 to "
                               "1000: none of the rows of this run are kept\r\n"))
            << r.log;
        EXPECT_TRUE(Has(r.log, "] Rolled back: the run did not complete, To Table: `" + A().database + "`.`" + table +
                                   "` keeps the rows it had before\r\n"))
            << r.log;
        EXPECT_FALSE(Has(r.log, "sent again")) << r.log;
    }
    EXPECT_FALSE(fs::exists(BadFile()));
}

INSTANTIATE_TEST_SUITE_P(LoadTypes, Deadlock,
                         testing::Values(TDeadlockCase{"append", kAppend, "INSERT INTO dl_rows VALUES (1500, 'other')",
                                                       "INSERT INTO dl_rows VALUES (1200, 'other')"},
                                         TDeadlockCase{"replace", kReplace,
                                                       "SELECT * FROM dl_rows WHERE id = 1500 FOR UPDATE",
                                                       "UPDATE dl_rows SET name = 'other' WHERE id = 900001"}),
                         [](const auto& test) { return std::string(test.param.name); });

// A second client holds row 1500 while the lock-wait timeout is 1 s. Released after 2.5 s, the
// batch goes again whole and every row arrives; held for the whole run, the batch is given up
// after four attempts (seconds, not one timeout per row) and its rows are rejected, the later
// batch is written.
TEST_F(TransactionFault, LockWaitSendsTheBatchAgainWhole) {
    m_server->RootExecute("SET GLOBAL innodb_lock_wait_timeout = 1");
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "lock released" : "lock held");
        TDb db(A());
        MakeTable(db, "lw_rows", "InnoDB", 5);
        TTempDir dir;
        dir.Write("rows.xml", RowsXml(1, 2500));
        dir.Write("rows.xif", FileSession("rows.xml", "lw_rows", kAppend, 0));
        TDb other(A());
        other.Exec("START TRANSACTION");
        other.Exec("INSERT INTO lw_rows VALUES (1500, 'other')");
        std::thread releaser;
        if (released)
            releaser = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                other.Exec("ROLLBACK");
            });

        const auto started = std::chrono::steady_clock::now();
        const TResult r = RunOstrella(A(), dir.Path(), "rows.xif");
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
        if (releaser.joinable()) releaser.join();
        else other.Exec("ROLLBACK");
        EXPECT_TRUE(Has(r.log, "[info]\tRows 1001 to 2000: lock wait timeout, sent again in 1000 ms (attempt 2 of 4)"))
            << r.log;
        EXPECT_LT(seconds, 60);
        const fs::path badFile = dir.Path() / "rows_bad.txt";
        if (released) {
            EXPECT_EQ(r.exitCode, 0) << r.log;
            EXPECT_EQ(db.Count("lw_rows"), 2505);
            EXPECT_EQ(TotalRecords(r.log), 2500) << r.log;
            EXPECT_FALSE(fs::exists(badFile));
        } else {
            EXPECT_EQ(r.exitCode, 1) << r.log;
            EXPECT_EQ(db.Count("lw_rows WHERE id < 900000"), 1500);
            EXPECT_EQ(db.Count("lw_rows WHERE id BETWEEN 1001 AND 2000"), 0);
            EXPECT_EQ(TotalRecords(r.log), 1500) << r.log;
            EXPECT_TRUE(Has(r.log, "Rows 1001 to 2000 were not written: lock wait timeout at each of 4 attempts"))
                << r.log;
            EXPECT_TRUE(Has(r.log, ".  1000 rows can not convert.\r\n")) << r.log;
            const std::string bad = ReadFileBytes(badFile);
            EXPECT_TRUE(Has(bad, "\"n1001x\"") && Has(bad, "\"n2000x\"")) << bad.substr(0, 500);
            EXPECT_FALSE(Has(bad, "\"n2001x\""));
        }
    }
}

// The error limit is checked as rows fail one by one: with ErrorsToAllow 3, a batch whose rows
// 10 to 30 collide with rows already in the table stops at the fourth failure; the rest of the
// batch is not sent and counts as not converted, so the log still matches the table.
TEST_F(TransactionFault, ErrorLimitStopsRowsSentOneByOne) {
    TDb db(A());
    MakeTable(db, "lim_rows", "InnoDB", 0);
    for (int id = 10; id <= 30; ++id) db.Exec("INSERT INTO lim_rows VALUES (" + std::to_string(id) + ", 'old')");
    m_dir.Write("rows.xml", RowsXml(1, 500));
    m_dir.Write("rows.xif", FileSession("rows.xml", "lim_rows", kAppend, 3));

    const TResult r = RunOstrella(A(), m_dir.Path(), "rows.xif");
    EXPECT_EQ(r.exitCode, 1) << r.log;
    EXPECT_EQ(db.Count("lim_rows WHERE name <> 'old'"), 9);
    EXPECT_EQ(TotalRecords(r.log), 9) << r.log;
    EXPECT_TRUE(Has(r.log, "Rows 14 to 500 were not sent: the error limit was exceeded")) << r.log;
    EXPECT_TRUE(Has(r.log, ".  491 rows can not convert.\r\n")) << r.log;
    EXPECT_EQ(db.Count("lim_rows WHERE id > 30"), 0);
    const std::string bad = ReadFileBytes(BadFile());
    EXPECT_TRUE(Has(bad, "\"n10x\"") && Has(bad, "\"n500x\""));
}

// The first batch's COMMIT reaches the server, but its answer never comes back (the server is
// stopped, or the answer is lost on the way), and MysqlTimeout is 2 s. The rows are never
// counted as rejected nor put in the rejected-rows file: a table that can be asked again is
// asked which of them it holds; otherwise they are reported with an unknown outcome.
struct TCommitCase {
    const char* name;
    bool serverStopped;  // else only the answer is lost
};
void PrintTo(const TCommitCase& c, std::ostream* os) { *os << c.name; }

class LostCommit : public TransactionFault, public testing::WithParamInterface<TCommitCase> {};

TEST_P(LostCommit, IsReportedAsUnknownOrCheckedNeverAsRejected) {
    const TCommitCase& c = GetParam();
    const std::string table = std::string("lc_") + c.name;
    TDb db(A());
    MakeTable(db, table, "InnoDB", 5);
    m_dir.Write("rows.xml", RowsXml(1, 2500));
    m_dir.Write("rows.xif", FileSession("rows.xml", table, kAppend));
    m_dir.Write("config/Ostrella/config.ini", Crlf({"[Connection]", "MysqlTimeout=2"}));
    TTcpProxy proxy(A().host, A().port);
    if (c.serverStopped) proxy.OnClientSends("COMMIT", [&] { m_server->Pause(); });
    else proxy.MuteServerWhenClientSends("COMMIT");

    const TResult r = RunOstrella(A(), m_dir.Path(), "rows.xif", {proxy.Port(), "", ""});
    m_server->Resume();
    EXPECT_EQ(r.exitCode, 1) << r.log;
    EXPECT_FALSE(fs::exists(BadFile()));
    // The server committed the batch once it could.
    long inTable = 0;
    for (int i = 0; i < 100 && (inTable = db.Count(table + " WHERE id < 900000")) < 1000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(inTable, 1000);
    EXPECT_FALSE(Has(r.log, "not committed")) << r.log;
    if (c.serverStopped) {
        EXPECT_TRUE(Has(r.log, "Rows 1 to 1000: unknown whether the table holds them (the connection to the server was "
                               "lost during their commit); they are not in the rejected-rows file\r\n"))
            << r.log;
        EXPECT_EQ(TotalRecords(r.log), 0) << r.log;
        EXPECT_TRUE(Has(r.log, "] Records with unknown outcome: 1000\r\n")) << r.log;
    } else {
        EXPECT_TRUE(Has(r.log, "Rows 1 to 1000 were written: the connection to the server was lost during their "
                               "commit, and the table holds them\r\n"))
            << r.log;
        EXPECT_EQ(TotalRecords(r.log), 1000) << r.log;
        EXPECT_FALSE(Has(r.log, "unknown")) << r.log;
    }
    EXPECT_TRUE(Has(r.log, "Rows 1001 to 2000 were not sent: the work ended before them")) << r.log;
}

INSTANTIATE_TEST_SUITE_P(Answers, LostCommit,
                         testing::Values(TCommitCase{"server_stopped", true}, TCommitCase{"answer_lost", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// Batches are sized to the session's max_allowed_packet (the import's user may not change it,
// and the run no longer tries): 20 KB notes go through under 1 MB and 16 MB limits, 2 MB notes
// under 16 MB; under 1 MB each 2 MB note is a rejected row whose reason names the limit and the
// row's size, and the other rows arrive.
struct TPacketCase {
    const char* name;
    long limit;
    int noteBytes;
    int rows;
    bool bigRowsRejected;
};
void PrintTo(const TPacketCase& c, std::ostream* os) { *os << c.name; }

class PacketLimit : public TransactionFault, public testing::WithParamInterface<TPacketCase> {};

TEST_P(PacketLimit, BatchesFitAndOversizedRowsAreRejected) {
    const TPacketCase& c = GetParam();
    m_server->RootExecute("SET GLOBAL max_allowed_packet = " + std::to_string(c.limit));
    TDb db(A());
    db.Exec("DROP TABLE IF EXISTS pk_rows");
    db.Exec("CREATE TABLE pk_rows (id INT PRIMARY KEY, note MEDIUMTEXT) ENGINE=InnoDB CHARACTER SET utf8mb4");
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
    for (int id = 1; id <= c.rows; ++id) {
        // Two short rows among the long ones.
        const int bytes = id % 4 == 0 ? 10 : c.noteBytes;
        xml += "<row><id>" + std::to_string(id) + "</id><note>" + std::string(static_cast<std::size_t>(bytes), static_cast<char>('a' + id % 26)) +
               "</note></row>\n";
    }
    m_dir.Write("rows.xml", xml + "</rows>\n");
    m_dir.Write("rows.xif", Crlf({"[Load]", "SourceFile=rows.xml", "DataItem=<rows>|<row>", "Sublevel=1",
                                  "DestTable=pk_rows", "LoadType=0", "DestFields=id*int**|note*mediumtext**",
                                  "ErrorsToAllow=0"}));

    const TResult r = RunOstrella(A(), m_dir.Path(), "rows.xif");
    EXPECT_TRUE(Has(r.log, "[info]\tmax_allowed_packet: " + std::to_string(c.limit) + " bytes\r\n")) << r.log;
    EXPECT_FALSE(Has(r.log, "gone away")) << r.log;
    const long shortRows = c.rows / 4;
    if (!c.bigRowsRejected) {
        EXPECT_EQ(r.exitCode, 0) << r.log.substr(0, 3000);
        EXPECT_EQ(db.Count("pk_rows"), c.rows);
        EXPECT_EQ(db.Count("pk_rows WHERE LENGTH(note) = " + std::to_string(c.noteBytes)), c.rows - shortRows);
        EXPECT_EQ(TotalRecords(r.log), c.rows) << r.log.substr(0, 3000);
        EXPECT_FALSE(fs::exists(BadFile()));
    } else {
        EXPECT_EQ(r.exitCode, 1) << r.log.substr(0, 3000);
        EXPECT_EQ(db.Count("pk_rows"), shortRows);
        EXPECT_EQ(TotalRecords(r.log), shortRows) << r.log.substr(0, 3000);
        EXPECT_TRUE(Has(r.log, "At: 1, Row 1 is " + std::to_string(c.noteBytes + 1) +
                                   " bytes, more than the server's max_allowed_packet of " + std::to_string(c.limit) +
                                   " bytes allows in one statement; it was not sent"))
            << r.log.substr(0, 3000);
        EXPECT_TRUE(fs::exists(BadFile()));
    }
    // The server's setting is the one the test gave it.
    EXPECT_EQ(db.Rows("SELECT @@GLOBAL.max_allowed_packet").at(0), std::to_string(c.limit));
}

INSTANTIATE_TEST_SUITE_P(Limits, PacketLimit,
                         testing::Values(TPacketCase{"limit_1mb_notes_20kb", 1048576, 20000, 200, false},
                                         TPacketCase{"limit_1mb_notes_2mb", 1048576, 2000000, 4, true},
                                         TPacketCase{"limit_16mb_notes_20kb", 16777216, 20000, 1000, false},
                                         TPacketCase{"limit_16mb_notes_2mb", 16777216, 2000000, 12, false}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
