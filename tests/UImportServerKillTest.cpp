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

}  // namespace
