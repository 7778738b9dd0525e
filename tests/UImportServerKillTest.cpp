// The server itself dies (SIGKILL, as in a crash) while an import runs, and comes back: the
// program's own MariaDB server is killed at an exact moment (when a given row goes out through
// the relay) and restarted. After crash recovery the table holds exactly what the run log counts;
// a Replace of a transactional table that did not commit leaves the old rows.
#include <gtest/gtest.h>

#include "testsupport/UImportRun.h"
#include "testsupport/UPrivateMariaDB.h"
#include "testsupport/UTcpProxy.h"

namespace {

using namespace ostrella::test;

class ServerKilled : public testing::Test {
protected:
    void SetUp() override {
        m_server = TPrivateMariaDB::Shared();
        if (!m_server) GTEST_SKIP() << "mariadbd is not installed";
        m_server->Start();
    }
    TPrivateMariaDB* m_server = nullptr;
    TTempDir m_dir;
};

struct TKillCase {
    const char* name;
    int loadType;
    bool restartAtOnce;  // the server comes back while the run goes on
    bool oldRowsKept;
};
void PrintTo(const TKillCase& c, std::ostream* os) { *os << c.name; }

class KilledDuringImport : public ServerKilled, public testing::WithParamInterface<TKillCase> {};

// One file of 2500 rows; the server dies while the second batch goes out.
TEST_P(KilledDuringImport, TableHoldsWhatTheLogCounts) {
    const TKillCase& c = GetParam();
    const TMariaDbAddress& a = m_server->Address();
    const std::string table = std::string("kill_") + c.name;
    {
        TDb db(a);
        MakeTable(db, table, "InnoDB", 5);
    }
    m_dir.Write("rows.xml", RowsXml(1, 2500));
    m_dir.Write("rows.xif", FileSession("rows.xml", table, c.loadType));
    TTcpProxy proxy(a.host, a.port);
    proxy.OnClientSends("n1500x", [&] {
        m_server->Kill();
        if (c.restartAtOnce) m_server->Start();
    });

    const TResult r = RunOstrella(a, m_dir.Path(), "rows.xif", {proxy.Port(), "", ""});
    m_server->Start();
    TDb db(a);
    EXPECT_EQ(r.exitCode, 1) << r.log;
    if (c.oldRowsKept) {
        EXPECT_EQ(db.Rows("SELECT * FROM " + table + " ORDER BY id"), OldRows(5));
        EXPECT_EQ(TotalRecords(r.log), 0) << r.log;
    } else {
        // The first batch was committed before the crash and survives it.
        EXPECT_EQ(db.Count(table + " WHERE id < 900000"), 1000);
        EXPECT_EQ(TotalRecords(r.log), 1000) << r.log;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, KilledDuringImport,
                         testing::Values(TKillCase{"append_stays_down", kAppend, false, false},
                                         TKillCase{"append_restarted", kAppend, true, false},
                                         TKillCase{"replace_stays_down", kReplace, false, true},
                                         TKillCase{"replace_restarted", kReplace, true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// A folder of three files; the server crashes and restarts as the second file's rows go out.
TEST_F(ServerKilled, RestartBetweenFilesOfAFolderRun) {
    const TMariaDbAddress& a = m_server->Address();
    for (const int loadType : {kAppend, kReplace}) {
        SCOPED_TRACE(loadType == kAppend ? "Append" : "Replace");
        {
            TDb db(a);
            MakeTable(db, "kill_folder", "InnoDB", 5);
        }
        TTempDir dir;
        dir.Write("in/a.xml", RowsXml(1, 3));
        dir.Write("in/b.xml", RowsXml(11, 3));
        dir.Write("in/c.xml", RowsXml(21, 3));
        dir.Write("all.xin", FolderSession(dir.Path() / "in", "kill_folder", loadType));
        TTcpProxy proxy(a.host, a.port);
        proxy.OnClientSends("n11x", [&] {
            m_server->Kill();
            m_server->Start();
        });

        const TResult r = RunOstrella(a, dir.Path(), "all.xin", {proxy.Port(), "", ""});
        TDb db(a);
        EXPECT_EQ(r.exitCode, 1) << r.log;
        EXPECT_FALSE(Has(r.log, "] Succeeded 3 files\r\n")) << r.log;
        if (loadType == kReplace) {
            EXPECT_EQ(db.Rows("SELECT * FROM kill_folder ORDER BY id"), OldRows(5));
            EXPECT_EQ(TotalRecords(r.log), 0) << r.log;
        } else {
            EXPECT_EQ(db.Count("kill_folder WHERE id < 900000"), TotalRecords(r.log)) << r.log;
            EXPECT_EQ(db.Count("kill_folder WHERE id BETWEEN 1 AND 3"), 3);
        }
    }
}

// Five files; the server restarts between the second and the third (as the connection is
// checked before the third file). The program notices, logs on again with the same logon and
// goes on. A Replace kept in one transaction lost it with the connection: it is undone and the
// remaining files are not converted.
struct TReconnectCase {
    const char* name;
    int loadType;
    const char* engine;
    bool allImported;
};
void PrintTo(const TReconnectCase& c, std::ostream* os) { *os << c.name; }

class ReconnectBetweenFiles : public ServerKilled, public testing::WithParamInterface<TReconnectCase> {};

TEST_P(ReconnectBetweenFiles, LogsTheReconnectAndGoesOn) {
    const TReconnectCase& c = GetParam();
    const TMariaDbAddress& a = m_server->Address();
    const std::string table = std::string("reconnect_") + c.name;
    {
        TDb db(a);
        MakeTable(db, table, c.engine, 5);
    }
    for (int k = 1; k <= 5; ++k) m_dir.Write("in/f" + std::to_string(k) + ".xml", RowsXml(10 * k + 1, 3));
    m_dir.Write("all.xin", FolderSession(m_dir.Path() / "in", table, c.loadType));
    TTcpProxy proxy(a.host, a.port);
    proxy.OnClientSends("n23x", [&] {
        proxy.OnClientSends("select now()", [&] {
            m_server->Kill();
            m_server->Start();
        });
    });

    const TResult r = RunOstrella(a, m_dir.Path(), "all.xin", {proxy.Port(), "", "", 0});
    TDb db(a);
    EXPECT_TRUE(Has(r.log, "[warn]\tThe connection to the database server was lost; reconnecting (at most 60 s)\r\n")) << r.log;
    EXPECT_TRUE(Has(r.log, "[info]\tReconnected to the database server (attempt 1)\r\n")) << r.log;
    if (c.allImported) {
        EXPECT_EQ(r.exitCode, 0) << r.log;
        EXPECT_EQ(TotalRecords(r.log), 15) << r.log;
        EXPECT_TRUE(Has(r.log, "] Succeeded 5 files\r\n")) << r.log;
        EXPECT_EQ(db.Count(table + " WHERE id < 900000"), 15);
        EXPECT_EQ(db.Count(table), c.loadType == kAppend ? 20 : 15);
    } else {
        EXPECT_EQ(r.exitCode, 1) << r.log;
        EXPECT_EQ(TotalRecords(r.log), 0) << r.log;
        EXPECT_EQ(db.Rows("SELECT * FROM " + table + " ORDER BY id"), OldRows(5));
        EXPECT_TRUE(Has(r.log, "keeps the rows it had before\r\n")) << r.log;
        EXPECT_TRUE(Has(r.log, "f3.xml (not converted)\r\n")) << r.log;
        EXPECT_TRUE(Has(r.log, "f5.xml (not converted)\r\n")) << r.log;
    }
}

INSTANTIATE_TEST_SUITE_P(LoadTypes, ReconnectBetweenFiles,
                         testing::Values(TReconnectCase{"append", kAppend, "InnoDB", true},
                                         TReconnectCase{"replace_myisam", kReplace, "MyISAM", true},
                                         TReconnectCase{"replace_innodb", kReplace, "InnoDB", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// The server goes down after the first file and stays down: the attempts end within the bound
// (config.ini ReconnectSeconds), the run fails, and the files not converted are listed.
TEST_F(ServerKilled, ServerThatStaysDownEndsTheRunWithinTheBound) {
    const TMariaDbAddress& a = m_server->Address();
    {
        TDb db(a);
        MakeTable(db, "reconnect_down", "InnoDB", 5);
    }
    for (int k = 1; k <= 5; ++k) m_dir.Write("in/f" + std::to_string(k) + ".xml", RowsXml(10 * k + 1, 3));
    m_dir.Write("all.xin", FolderSession(m_dir.Path() / "in", "reconnect_down", kAppend));
    m_dir.Write("config/Ostrella/config.ini", Crlf({"[Connection]", "ReconnectSeconds=2"}));
    TTcpProxy proxy(a.host, a.port);
    proxy.OnClientSends("n13x", [&] { proxy.OnClientSends("select now()", [&] { m_server->Kill(); }); });

    const TResult r = RunOstrella(a, m_dir.Path(), "all.xin", {proxy.Port(), "", "", 0});
    m_server->Start();
    TDb db(a);
    EXPECT_EQ(r.exitCode, 1) << r.log;
    EXPECT_TRUE(Has(r.log, "[warn]\tThe connection to the database server was lost; reconnecting (at most 2 s)\r\n")) << r.log;
    EXPECT_TRUE(Has(r.log, "[warn]\tReconnect attempt 1 failed: ")) << r.log;
    EXPECT_TRUE(Has(r.log, "[error]\tThe connection to the database server could not be opened again within 2 s\r\n")) << r.log;
    EXPECT_FALSE(Has(r.log, "[warn]\tReconnect attempt 3 failed: ")) << r.log;
    EXPECT_EQ(TotalRecords(r.log), 3) << r.log;
    EXPECT_TRUE(Has(r.log, "] Succeeded 1 files\r\n")) << r.log;
    EXPECT_TRUE(Has(r.log, "] Failed (partly) 4 files\r\n")) << r.log;
    for (int k = 2; k <= 5; ++k)
        EXPECT_TRUE(Has(r.log, "f" + std::to_string(k) + ".xml (not converted)\r\n")) << r.log;
    EXPECT_EQ(db.Count("reconnect_down WHERE id < 900000"), 3);
}

// A workspace of two sessions; the server restarts after the first: the second session finds
// the connection gone, logs on again and runs.
TEST_F(ServerKilled, ReconnectBetweenSessionsOfAWorkspace) {
    const TMariaDbAddress& a = m_server->Address();
    {
        TDb db(a);
        MakeTable(db, "reconnect_ws", "InnoDB", 0);
    }
    m_dir.Write("one.xml", RowsXml(1, 3));
    m_dir.Write("two.xml", RowsXml(11, 3));
    m_dir.Write("one.xif", FileSession("one.xml", "reconnect_ws", kAppend));
    m_dir.Write("two.xif", FileSession("two.xml", "reconnect_ws", kAppend));
    m_dir.Write("all.txt", (m_dir.Path() / "one.xif").string() + "\n" + (m_dir.Path() / "two.xif").string() + "\n");
    TTcpProxy proxy(a.host, a.port);
    proxy.OnClientSends("n3x", [&] {
        proxy.OnClientSends("select now()", [&] {
            m_server->Kill();
            m_server->Start();
        });
    });

    TRunOptions options{proxy.Port(), "", "", 0};
    options.runArgument = "workspace";
    const TResult r = RunOstrella(a, m_dir.Path(), "all.txt", options);
    TDb db(a);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(Has(r.log, "[info]\tReconnected to the database server (attempt 1)\r\n")) << r.log;
    EXPECT_EQ(db.Rows("SELECT id FROM reconnect_ws ORDER BY id"),
              (std::vector<std::string>{"1", "2", "3", "11", "12", "13"}));
}

}  // namespace
