// Imports into a 3-node MariaDB Galera cluster whose nodes fail or conflict: a write from another
// node that aborts the import's transaction (certification failure), the node the import talks
// to killed during a batch and during a commit, and a Replace too big for one write set. Run by
// scripts/galera-faults, which starts the cluster (too heavy for every run of the suite) and
// passes OSTRELLA_GALERA_DIR, OSTRELLA_GALERA_PORT (node 1's client port; nodes 2 and 3 follow),
// OSTRELLA_GALERA_TOOL (scripts/galera-tmp), OSTRELLA_GALERA_USER and OSTRELLA_GALERA_PASSWORD.
// The import talks to node 1 through a relay; the table is read on node 2.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testsupport/UImportRun.h"
#include "testsupport/UTcpProxy.h"

namespace {

namespace fs = std::filesystem;
using namespace ostrella::test;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class Galera : public testing::Test {
protected:
    void SetUp() override {
        if (Env("OSTRELLA_GALERA_PORT").empty()) GTEST_SKIP() << "no cluster: run scripts/galera-faults";
        m_node1 = Node(1);
        m_node2 = Node(2);
    }
    static TMariaDbAddress Node(int n) {
        TMariaDbAddress a;
        a.host = "127.0.0.1";
        a.port = static_cast<unsigned>(std::stoi(Env("OSTRELLA_GALERA_PORT")) + n - 1);
        a.user = Env("OSTRELLA_GALERA_USER");
        a.password = Env("OSTRELLA_GALERA_PASSWORD");
        a.database = "acc";
        return a;
    }
    // Node 1 back in the cluster after a kill (the next test needs it).
    void RestartNode1() {
        const std::string cmd = Quote(Env("OSTRELLA_GALERA_TOOL")) + " restart " + Quote(Env("OSTRELLA_GALERA_DIR")) +
                                " 1 >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void KillNode1() {
        const std::string cmd = Quote(Env("OSTRELLA_GALERA_TOOL")) + " kill " + Quote(Env("OSTRELLA_GALERA_DIR")) +
                                " 1 >/dev/null";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    // A client on node 2 that waits until it has seen every write committed before its reads.
    TDb Reader() {
        TDb db(m_node2);
        db.Exec("SET SESSION wsrep_sync_wait = 1");
        return db;
    }
    TMariaDbAddress m_node1, m_node2;
    TTempDir m_dir;
};

void PrintRun(const char* name, const TResult& r, double seconds) {
    std::printf("[figures] %s: exit %d, Total Convert Records %ld, %.1f s\n", name, r.exitCode, TotalRecords(r.log),
                seconds);
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Another node writes row 500 while the first batch's commit is on its way: the cluster aborts
// the import's transaction (1213), the batch goes again whole, and row 500, now a duplicate,
// is the one rejected row.
TEST_F(Galera, ConflictingWriteFromAnotherNodeAtCommitOfAnAppend) {
    {
        TDb db(m_node1);
        MakeTable(db, "g_conflict_append", "InnoDB", 5);
    }
    m_dir.Write("rows.xml", RowsXml(1, 2500));
    m_dir.Write("rows.xif", FileSession("rows.xml", "g_conflict_append", kAppend));
    TTcpProxy proxy(m_node1.host, m_node1.port);
    proxy.OnClientSends("COMMIT", [&] {
        TDb other(m_node2);
        other.Exec("INSERT INTO g_conflict_append VALUES (500, 'other')");
    });
    const auto start = std::chrono::steady_clock::now();
    const TResult r = RunOstrella(m_node1, m_dir.Path(), "rows.xif", {proxy.Port(), "", ""});
    PrintRun("conflict at commit, Append", r, Since(start));
    TDb db = Reader();
    EXPECT_EQ(r.exitCode, 1) << r.log;
    EXPECT_TRUE(Has(r.log, "[info]\tRows 1 to 1000: deadlock or conflicting write, sent again")) << r.log;
    EXPECT_EQ(db.Count("g_conflict_append WHERE id < 900000"), 2500);
    EXPECT_EQ(db.Rows("SELECT name FROM g_conflict_append WHERE id = 500"), std::vector<std::string>{"other"});
    EXPECT_EQ(TotalRecords(r.log), 2499) << r.log;
    EXPECT_TRUE(Has(ReadFileBytes(m_dir.Path() / "rows_bad.txt"), "\"n500x\""));
}

// Another node changes an old row while the Replace (one transaction, which deleted it) sends its
// second batch: the cluster aborts the Replace, which says so, and every node keeps the old rows.
TEST_F(Galera, ConflictingWriteFromAnotherNodeDuringAReplace) {
    {
        TDb db(m_node1);
        MakeTable(db, "g_conflict_replace", "InnoDB", 5);
    }
    m_dir.Write("rows.xml", RowsXml(1, 2500));
    m_dir.Write("rows.xif", FileSession("rows.xml", "g_conflict_replace", kReplace));
    TTcpProxy proxy(m_node1.host, m_node1.port);
    proxy.OnClientSends("n1500x", [&] {
        TDb other(m_node2);
        other.Exec("UPDATE g_conflict_replace SET name = 'other' WHERE id = 900001");
    });
    const auto start = std::chrono::steady_clock::now();
    const TResult r = RunOstrella(m_node1, m_dir.Path(), "rows.xif", {proxy.Port(), "", ""});
    PrintRun("conflict during a batch, Replace", r, Since(start));
    TDb db = Reader();
    EXPECT_EQ(r.exitCode, 1) << r.log;
    EXPECT_TRUE(Has(r.log, "The server rolled back the transaction (deadlock or conflicting write)")) << r.log;
    EXPECT_TRUE(Has(r.log, "] Rolled back: the run did not complete")) << r.log;
    EXPECT_EQ(TotalRecords(r.log), 0) << r.log;
    EXPECT_EQ(db.Count("g_conflict_replace"), 5);
    EXPECT_EQ(db.Count("g_conflict_replace WHERE name = 'other'"), 1);
}

// A Replace whose write set cannot fit the node's wsrep_max_ws_rows is refused before the table
// is touched.
TEST_F(Galera, ReplaceTooBigForOneWriteSetIsRefusedEarly) {
    {
        TDb db(m_node1);
        MakeTable(db, "g_limit", "InnoDB", 5);
    }
    const std::string root = "mariadb --no-defaults -S " + Quote(Env("OSTRELLA_GALERA_DIR") + "/node1/sock") +
                             " -uroot -prootpw -e ";
    ASSERT_EQ(std::system((root + Quote("SET GLOBAL wsrep_max_ws_rows = 1000")).c_str()), 0);
    m_dir.Write("rows.xml", RowsXml(1, 2500));
    m_dir.Write("rows.xif", FileSession("rows.xml", "g_limit", kReplace));
    const TResult r = RunOstrella(m_node1, m_dir.Path(), "rows.xif");
    ASSERT_EQ(std::system((root + Quote("SET GLOBAL wsrep_max_ws_rows = 0")).c_str()), 0);
    PrintRun("Replace over wsrep_max_ws_rows", r, 0);
    EXPECT_EQ(r.exitCode, 1) << r.log;
    EXPECT_TRUE(Has(r.log, "cannot run as one transaction on this Galera cluster node: about 2505 rows and ")) << r.log;
    EXPECT_TRUE(Has(r.log, "more than wsrep_max_ws_rows (1000) and wsrep_max_ws_size (")) << r.log;
    TDb db = Reader();
    EXPECT_EQ(db.Rows("SELECT * FROM g_limit ORDER BY id"), OldRows(5));
}

// Node 1 is killed while a batch goes out (Append: the batch never committed; Replace: the
// transaction is gone) or while a commit is on its way (its outcome is unknown to the import,
// never "not committed"). The other nodes hold what the log says, or the log says it does not know.
struct TKillCase {
    const char* name;
    int loadType;
    bool duringCommit;
};
void PrintTo(const TKillCase& c, std::ostream* os) { *os << c.name; }

class NodeKilled : public Galera, public testing::WithParamInterface<TKillCase> {};

TEST_P(NodeKilled, TheLogSaysWhatTheOtherNodesHold) {
    const TKillCase& c = GetParam();
    const std::string table = std::string("g_kill_") + c.name;
    {
        TDb db(m_node1);
        MakeTable(db, table, "InnoDB", 5);
    }
    m_dir.Write("rows.xml", RowsXml(1, 2500));
    m_dir.Write("rows.xif", FileSession("rows.xml", table, c.loadType));
    m_dir.Write("config/Ostrella/config.ini", Crlf({"[Connection]", "MysqlTimeout=10"}));
    TTcpProxy proxy(m_node1.host, m_node1.port);
    if (c.duringCommit) {
        // The commit reaches the node; the node dies before its answer reaches the import.
        proxy.MuteServerWhenClientSends("COMMIT", [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            KillNode1();
        });
    } else {
        proxy.OnClientSends("n1500x", [&] { KillNode1(); });
    }
    const auto start = std::chrono::steady_clock::now();
    const TResult r = RunOstrella(m_node1, m_dir.Path(), "rows.xif", {proxy.Port(), "", ""});
    PrintRun(c.name, r, Since(start));
    // The two survivors notice the death after a few seconds.
    TDb db = Reader();
    const long held = db.Count(table + " WHERE id < 900000");
    const long oldRows = db.Count(table + " WHERE id > 900000");
    std::printf("[figures] %s: node 2 holds %ld new rows and %ld old rows\n", c.name, held, oldRows);
    EXPECT_EQ(r.exitCode, 1) << r.log;
    EXPECT_FALSE(Has(r.log, "not committed")) << r.log;
    EXPECT_FALSE(fs::exists(m_dir.Path() / "rows_bad.txt"));
    if (!c.duringCommit) {
        EXPECT_EQ(held, c.loadType == kAppend ? 1000 : 0);
        EXPECT_EQ(TotalRecords(r.log), held) << r.log;
        EXPECT_EQ(oldRows, 5);
    } else if (c.loadType == kAppend) {
        EXPECT_TRUE(Has(r.log, "Rows 1 to 1000: unknown whether the table holds them")) << r.log;
        EXPECT_TRUE(Has(r.log, "] Records with unknown outcome: 1000\r\n")) << r.log;
        EXPECT_EQ(TotalRecords(r.log), 0) << r.log;
    } else {
        EXPECT_TRUE(Has(r.log, "The 2500 rows of this run: unknown whether the table holds them")) << r.log;
        EXPECT_TRUE(Has(r.log, "] Records with unknown outcome: 2500\r\n")) << r.log;
        EXPECT_EQ(TotalRecords(r.log), 0) << r.log;
        EXPECT_TRUE((held == 2500 && oldRows == 0) || (held == 0 && oldRows == 5)) << held << " " << oldRows;
    }
    RestartNode1();
}

INSTANTIATE_TEST_SUITE_P(Runs, NodeKilled,
                         testing::Values(TKillCase{"append_batch", kAppend, false},
                                         TKillCase{"replace_batch", kReplace, false},
                                         TKillCase{"append_commit", kAppend, true},
                                         TKillCase{"replace_commit", kReplace, true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
