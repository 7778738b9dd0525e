// Imports that go wrong on the way: the line to the server breaks inside a batch or between two
// files, the server refuses new connections, an XML file is cut short or swapped during a run,
// the rejected-rows file, the run log or the SQL script cannot be written. Every case checks the
// exit code, the run log and the table: a failure is reported, the counts in the log equal the
// rows in the table, and a Replace that does not finish leaves the old rows of a transactional
// table in place.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mysql.h>

#include "testsupport/UImportRun.h"
#include "testsupport/UTcpProxy.h"
#include "testsupport/UTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace ostrella::test;
using TAfterCut = TTcpProxy::TAfterCut;

class ImportFault : public testing::Test {
protected:
    TTempDir m_dir;
};

// The line breaks while the second batch of 1000 rows is on its way, and the server stays
// unreachable. Whatever the load type, the run says it failed and never counts a row that is
// not in the table.
struct TCutCase {
    const char* name;
    int loadType;
    const char* engine;
    bool oldRowsKept;  // a Replace that did not finish leaves the old rows
};
void PrintTo(const TCutCase& c, std::ostream* os) { *os << c.name; }

class CutInsideBatch : public ImportFault, public testing::WithParamInterface<TCutCase> {};

TEST_P(CutInsideBatch, ReportsTheFailureAndCountsOnlyWhatIsInTheTable) {
    OSTRELLA_REQUIRE_MARIADB(server);
    const TCutCase& c = GetParam();
    const std::string table = std::string("flt_cut_") + c.name;
    TDb db(server);
    MakeTable(db, table, c.engine, 5);
    m_dir.Write("rows.xml", RowsXml(1, 2500));
    m_dir.Write("rows.xif", FileSession("rows.xml", table, c.loadType));
    TTcpProxy proxy(server.host, server.port);
    proxy.CutWhenClientSends("n1500x", TAfterCut::Refuse);

    const TResult r = RunOstrella(server, m_dir.Path(), "rows.xif", {proxy.Port(), "", ""});
    ASSERT_TRUE(proxy.HasCut()) << r.log;
    EXPECT_EQ(r.exitCode, 1) << r.log;
    const long inTable = db.Count(table);
    EXPECT_EQ(TotalRecords(r.log), c.oldRowsKept ? 0 : inTable - (c.loadType == kAppend ? 5 : 0)) << r.log;
    if (c.oldRowsKept) {
        EXPECT_EQ(db.Rows("SELECT * FROM " + table + " ORDER BY id"), OldRows(5));
        EXPECT_TRUE(Has(r.log, "] Convert Failed\r\n")) << r.log;
        EXPECT_TRUE(Has(r.log, "Rolled back: the run did not complete, To Table: `" + server.database + "`.`" + table +
                                   "` keeps the rows it had before\r\n"))
            << r.log;
    }
    // Rows before the broken batch went through; the broken one never arrived.
    EXPECT_EQ(db.Count(table + " WHERE id BETWEEN 1001 AND 2500"), 0);
    EXPECT_FALSE(Has(r.log, "] 2500 records")) << r.log;
}

INSTANTIATE_TEST_SUITE_P(LoadTypes, CutInsideBatch,
                         testing::Values(TCutCase{"append", kAppend, "InnoDB", false},
                                         TCutCase{"replace_innodb", kReplace, "InnoDB", true},
                                         TCutCase{"replace_myisam", kReplace, "MyISAM", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// A folder of three files; the line breaks as the second file's rows go out, and the server
// then takes new connections again, as after a restart.
class CutBetweenFiles : public ImportFault, public testing::WithParamInterface<TCutCase> {};

TEST_P(CutBetweenFiles, ReportsTheFailureAndCountsOnlyWhatIsInTheTable) {
    OSTRELLA_REQUIRE_MARIADB(server);
    const TCutCase& c = GetParam();
    const std::string table = std::string("flt_files_") + c.name;
    TDb db(server);
    MakeTable(db, table, c.engine, 5);
    m_dir.Write("in/a.xml", RowsXml(1, 3));
    m_dir.Write("in/b.xml", RowsXml(11, 3));
    m_dir.Write("in/c.xml", RowsXml(21, 3));
    m_dir.Write("all.xin", FolderSession(m_dir.Path() / "in", table, c.loadType));
    TTcpProxy proxy(server.host, server.port);
    proxy.CutWhenClientSends("n11x", TAfterCut::Accept);

    const TResult r = RunOstrella(server, m_dir.Path(), "all.xin", {proxy.Port(), "", ""});
    ASSERT_TRUE(proxy.HasCut()) << r.log;
    EXPECT_EQ(r.exitCode, 1) << r.log;
    const long inTable = db.Count(table);
    const long total = TotalRecords(r.log);
    EXPECT_EQ(total, c.oldRowsKept ? 0 : inTable - (c.loadType == kAppend ? 5 : 0)) << r.log;
    if (c.oldRowsKept) {
        // The line broke inside the run's one transaction: the server rolled it back, which the
        // second file reports, and the third file does not start a new one.
        EXPECT_EQ(db.Rows("SELECT * FROM " + table + " ORDER BY id"), OldRows(5));
        EXPECT_TRUE(Has(r.log, "The connection to the server was lost at rows 4 to 6: the server rolled back the "
                               "transaction, none of the rows of this run are kept\r\n"))
            << r.log;
        EXPECT_TRUE(Has(r.log, "] Rolled back: the run did not complete")) << r.log;
        EXPECT_TRUE(Has(r.log, "] Not written: the run's transaction was rolled back in an earlier item")) << r.log;
        EXPECT_TRUE(Has(r.log, "] Succeeded 0 files\r\n")) << r.log;
    }
    EXPECT_FALSE(Has(r.log, "] Failed (partly) 0 files\r\n")) << r.log;
    EXPECT_EQ(db.Count(table + " WHERE id BETWEEN 11 AND 13"), 0);
}

INSTANTIATE_TEST_SUITE_P(LoadTypes, CutBetweenFiles,
                         testing::Values(TCutCase{"append", kAppend, "InnoDB", false},
                                         TCutCase{"replace_innodb", kReplace, "InnoDB", true},
                                         TCutCase{"replace_myisam", kReplace, "MyISAM", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// Files that go bad: the first file of a folder is cut short, or the second one is cut short
// while the run is busy with the first. The broken file fails alone; the others are imported,
// also when the broken one would have been the first to open the writer.
struct TBrokenFileCase {
    const char* name;
    int loadType;
    bool brokenBeforeRun;  // else the file is swapped while the first file's rows go out
    const char* brokenFile;
};
void PrintTo(const TBrokenFileCase& c, std::ostream* os) { *os << c.name; }

class BrokenFile : public ImportFault, public testing::WithParamInterface<TBrokenFileCase> {};

TEST_P(BrokenFile, FailsAloneAndTheOtherFilesAreImported) {
    OSTRELLA_REQUIRE_MARIADB(server);
    const TBrokenFileCase& c = GetParam();
    const std::string table = std::string("flt_broken_") + c.name;
    TDb db(server);
    MakeTable(db, table, "InnoDB", 2);
    const std::string truncated = RowsXml(31, 3).substr(0, 90);
    m_dir.Write("in/a.xml", RowsXml(1, 3));
    m_dir.Write("in/b.xml", RowsXml(11, 3));
    m_dir.Write("in/c.xml", RowsXml(21, 3));
    if (c.brokenBeforeRun) m_dir.Write(std::string("in/") + c.brokenFile, truncated);
    m_dir.Write("all.xin", FolderSession(m_dir.Path() / "in", table, c.loadType));
    TTcpProxy proxy(server.host, server.port);
    if (!c.brokenBeforeRun)
        proxy.OnClientSends("n1x", [&] { m_dir.Write(std::string("in/") + c.brokenFile, truncated); });

    const TResult r = RunOstrella(server, m_dir.Path(), "all.xin", {proxy.Port(), "", ""});
    EXPECT_EQ(r.exitCode, 1) << r.log;
    const std::string broken = (m_dir.Path() / "in" / c.brokenFile).string();
    EXPECT_TRUE(Has(r.log, "] Convert Failed\r\n")) << r.log;
    EXPECT_TRUE(Has(r.log, "] Succeeded 2 files\r\n")) << r.log;
    EXPECT_TRUE(Has(r.log, "] Failed (partly) files:\r\n")) << r.log;
    // The list of failed files names the broken one by its path, even though it never opened.
    const auto listAt = r.log.find("] Failed (partly) files:\r\n");
    const std::string list = listAt == std::string::npos ? std::string() : r.log.substr(listAt);
    EXPECT_TRUE(Has(list, "] " + broken + "\r\n")) << r.log;
    EXPECT_FALSE(Has(r.log, "Item on index:")) << r.log;
    EXPECT_TRUE(Has(r.log, "File \"" + broken + "\" is not well-formed XML")) << r.log;
    EXPECT_EQ(TotalRecords(r.log), 6) << r.log;
    const long oldRows = c.loadType == kAppend ? 2 : 0;
    EXPECT_EQ(db.Count(table), 6 + oldRows);
    EXPECT_EQ(db.Count(table + " WHERE id > 30 AND id < 900000"), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenFile,
                         testing::Values(TBrokenFileCase{"first_append", kAppend, true, "a.xml"},
                                         TBrokenFileCase{"first_replace", kReplace, true, "a.xml"},
                                         TBrokenFileCase{"swapped_append", kAppend, false, "b.xml"},
                                         TBrokenFileCase{"swapped_replace", kReplace, false, "b.xml"}),
                         [](const auto& test) { return std::string(test.param.name); });

// One file cut short: the session does not start, nothing is written, the old rows of a
// Replace stay, and the log names the file and the place.
TEST_F(ImportFault, TruncatedSingleFileWritesNothing) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TDb db(server);
    MakeTable(db, "flt_truncated", "InnoDB", 3);
    m_dir.Write("rows.xml", RowsXml(1, 10).substr(0, 200));
    m_dir.Write("rows.xif", FileSession("rows.xml", "flt_truncated", kReplace));

    const TResult r = RunOstrella(server, m_dir.Path(), "rows.xif");
    EXPECT_EQ(r.exitCode, 1) << r.log;
    EXPECT_TRUE(Has(r.log, "[error]\tFile \"rows.xml\" is not well-formed XML: ")) << r.log;
    EXPECT_TRUE(Has(r.log, " at line 6, column ")) << r.log;
    EXPECT_FALSE(Has(r.log, "Start Convert")) << r.log;
    EXPECT_EQ(db.Rows("SELECT * FROM flt_truncated ORDER BY id"), OldRows(3));
}

// The server cannot be reached at all: nothing runs, and the run ends at once with its reason.
TEST_F(ImportFault, UnreachableServerRunsNothing) {
    OSTRELLA_REQUIRE_MARIADB(server);
    m_dir.Write("rows.xml", RowsXml(1, 3));
    m_dir.Write("rows.xif", FileSession("rows.xml", "flt_unreached", kAppend));
    TTcpProxy proxy(server.host, server.port);
    proxy.CutAfterClientBytes(1, TAfterCut::Refuse);

    const TResult r = RunOstrella(server, m_dir.Path(), "rows.xif", {proxy.Port(), "", ""});
    EXPECT_EQ(r.exitCode, 2) << r.log;
    EXPECT_TRUE(Has(r.log, "[error]\t")) << r.log;
    EXPECT_FALSE(Has(r.log, "Start Convert")) << r.log;
}

// Rejected rows whose file cannot be created beside the source go to the Documents folder; when
// that fails too, the run log says that the rows could not be kept, instead of pointing at a
// file that does not exist.
TEST_F(ImportFault, RejectedRowsFileThatCannotBeWrittenIsReported) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TDb db(server);
    for (const bool documentsBroken : {false, true}) {
        SCOPED_TRACE(documentsBroken ? "Documents folder broken too" : "source folder only");
        MakeTable(db, "flt_badfile", "InnoDB", 0);
        std::string xml = RowsXml(1, 4);
        xml.replace(xml.find("<id>3</id>"), 10, "<id>three</id>");
        TTempDir dir;
        dir.Write("rows.xml", xml);
        dir.Write("rows.xif", FileSession("rows.xml", "flt_badfile", kAppend));
        fs::create_directories(dir.Path() / "rows_bad.txt");  // a folder where the file should go
        if (documentsBroken) dir.Write("Documents", "a file where the folder should be");

        const TResult r = RunOstrella(server, dir.Path(), "rows.xif");
        EXPECT_EQ(r.exitCode, 1) << r.log;
        EXPECT_EQ(db.Rows("SELECT id FROM flt_badfile ORDER BY id"), (std::vector<std::string>{"1", "2", "4"}));
        EXPECT_EQ(TotalRecords(r.log), 3) << r.log;
        const fs::path fallback = dir.Path() / "Documents" / "Ostrella" / "rows_bad.txt";
        if (!documentsBroken) {
            EXPECT_TRUE(Has(r.log, "Please see the Bad File: " + fallback.string() + ".")) << r.log;
            EXPECT_TRUE(Has(ReadFileBytes(fallback), "\"three\"")) << r.log;
        } else {
            EXPECT_FALSE(Has(r.log, "Please see the Bad File:")) << r.log;
            EXPECT_TRUE(Has(r.log, "The rejected rows could not be saved to \"" + fallback.string() + "\": ")) << r.log;
            EXPECT_TRUE(fs::is_directory(dir.Path() / "rows_bad.txt"));
        }
    }
}

// A run log that cannot be written: nothing is imported, the reason goes to standard error.
TEST_F(ImportFault, UnwritableRunLogStopsBeforeAnyRow) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TDb db(server);
    MakeTable(db, "flt_nolog", "InnoDB", 1);
    m_dir.Write("rows.xml", RowsXml(1, 3));
    m_dir.Write("rows.xif", FileSession("rows.xml", "flt_nolog", kReplace));
    m_dir.Write("notafolder", "");
    const std::string log = (m_dir.Path() / "notafolder" / "run.log").string();

    const TResult r = RunOstrella(server, m_dir.Path(), "rows.xif", {0, log, ""});
    EXPECT_EQ(r.exitCode, 2) << r.stderrText;
    EXPECT_TRUE(Has(r.stderrText, log)) << r.stderrText;
    EXPECT_EQ(db.Rows("SELECT * FROM flt_nolog"), OldRows(1));
}

// The SQL script fills its disk (a file size limit): the rows the log counts are exactly the
// complete statements in the script, and the run says it failed.
TEST_F(ImportFault, FullDiskForTheSqlScriptIsReported) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TDb db(server);
    MakeTable(db, "flt_script", "InnoDB", 0);
    m_dir.Write("rows.xml", RowsXml(1, 3000));
    m_dir.Write("rows.xif", FileSession("rows.xml", "flt_script", kAppend, 50,
                                        Crlf({"SaveToSql=1", "SaveToSqlFile=out.sql", "SqlToSqlEncoding=UTF-8"})));

    // 128 blocks of 512 bytes: room for the run log, not for 3000 statements.
    const TResult r = RunOstrella(server, m_dir.Path(), "rows.xif", {0, "", "trap '' XFSZ; ulimit -f 128;"});
    EXPECT_EQ(r.exitCode, 1) << r.log;
    const std::string script = ReadFileBytes(m_dir.Path() / "out.sql");
    long statements = 0;
    for (std::size_t at = script.find(";\r\n"); at != std::string::npos; at = script.find(";\r\n", at + 1)) ++statements;
    ASSERT_GT(statements, 0) << r.log;
    EXPECT_LT(statements, 3000);
    EXPECT_EQ(TotalRecords(r.log), statements) << r.log;
    EXPECT_TRUE(Has(r.log, "File too large")) << r.log;
    EXPECT_EQ(db.Count("flt_script"), 0);
}

// The server stops answering in the middle of a batch without closing the line. The wait ends
// after the configured time, the run fails, and the Replace leaves the old rows.
TEST_F(ImportFault, HungServerEndsTheRunAfterTheTimeout) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TDb db(server);
    MakeTable(db, "flt_hung", "InnoDB", 2);
    m_dir.Write("rows.xml", RowsXml(1, 2500));
    m_dir.Write("rows.xif", FileSession("rows.xml", "flt_hung", kReplace));
    m_dir.Write("config/Ostrella/config.ini", Crlf({"[Connection]", "MysqlTimeout=2"}));
    TTcpProxy proxy(server.host, server.port);
    proxy.StallWhenClientSends("n1500x");

    const TResult r = RunOstrella(server, m_dir.Path(), "rows.xif", {proxy.Port(), "", ""});
    ASSERT_TRUE(proxy.HasStalled()) << r.log;
    EXPECT_EQ(r.exitCode, 1) << r.log << r.stderrText;
    EXPECT_EQ(TotalRecords(r.log), 0) << r.log;
    EXPECT_TRUE(Has(r.log, "] Convert Failed\r\n")) << r.log;
    EXPECT_EQ(db.Rows("SELECT * FROM flt_hung ORDER BY id"), OldRows(2));
}

// Rows rejected within ErrorsToAllow belong to a finished run: the Replace commits the good
// rows. One rejected row more stops the run, and the Replace of a transactional table is undone.
struct TLimitCase {
    int errorsToAllow;
    bool committed;
};
void PrintTo(const TLimitCase& c, std::ostream* os) { *os << c.errorsToAllow; }

class ReplaceErrorLimit : public ImportFault, public testing::WithParamInterface<TLimitCase> {};

TEST_P(ReplaceErrorLimit, CommitsWithinTheLimitAndRollsBackBeyondIt) {
    OSTRELLA_REQUIRE_MARIADB(server);
    const TLimitCase& c = GetParam();
    const std::string table = "flt_limit_" + std::to_string(c.errorsToAllow);
    TDb db(server);
    MakeTable(db, table, "InnoDB", 2);
    std::string xml = RowsXml(1, 10);
    for (const char* id : {"<id>3<", "<id>5<", "<id>7<"}) xml.replace(xml.find(id), 5, "<id>bad");
    m_dir.Write("rows.xml", xml);
    m_dir.Write("rows.xif", FileSession("rows.xml", table, kReplace, c.errorsToAllow));

    const TResult r = RunOstrella(server, m_dir.Path(), "rows.xif");
    EXPECT_EQ(r.exitCode, 1) << r.log;
    if (c.committed) {
        EXPECT_EQ(db.Rows("SELECT id FROM " + table + " ORDER BY id"),
                  (std::vector<std::string>{"1", "2", "4", "6", "8", "9", "10"}));
        EXPECT_EQ(TotalRecords(r.log), 7) << r.log;
        EXPECT_TRUE(Has(r.log, "] 7 records    Elapsed: ")) << r.log;
        EXPECT_TRUE(Has(r.log, ".  3 rows can not convert.\r\n")) << r.log;
    } else {
        EXPECT_EQ(db.Rows("SELECT * FROM " + table + " ORDER BY id"), OldRows(2));
        EXPECT_EQ(TotalRecords(r.log), 0) << r.log;
        EXPECT_TRUE(Has(r.log, "] Maximum error count (2) exceeded. \r\n")) << r.log;
        EXPECT_TRUE(Has(r.log, "] Convert Failed\r\n")) << r.log;
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, ReplaceErrorLimit,
                         testing::Values(TLimitCase{3, true}, TLimitCase{2, false}),
                         [](const auto& test) { return "allow_" + std::to_string(test.param.errorsToAllow); });

}  // namespace
