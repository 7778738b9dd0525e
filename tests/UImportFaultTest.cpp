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

#include "testsupport/UTcpProxy.h"
#include "testsupport/UTestSupport.h"

namespace {

namespace fs = std::filesystem;
using ostrella::test::ReadFileBytes;
using ostrella::test::TMariaDbAddress;
using ostrella::test::TTcpProxy;
using ostrella::test::TTempDir;
using TAfterCut = TTcpProxy::TAfterCut;

struct TCloser {
    void operator()(MYSQL* h) const { mysql_close(h); }
};

class TDb {
public:
    explicit TDb(const TMariaDbAddress& a) : m_h(mysql_init(nullptr)) {
        if (!mysql_real_connect(m_h.get(), a.host.c_str(), a.user.c_str(), a.password.c_str(), a.database.c_str(),
                                a.port, nullptr, 0))
            throw std::runtime_error(mysql_error(m_h.get()));
        mysql_set_character_set(m_h.get(), "utf8mb4");
    }
    void Exec(const std::string& sql) {
        if (mysql_query(m_h.get(), sql.c_str()) != 0) throw std::runtime_error(sql + ": " + mysql_error(m_h.get()));
    }
    std::vector<std::string> Rows(const std::string& sql) {
        Exec(sql);
        MYSQL_RES* res = mysql_store_result(m_h.get());
        std::vector<std::string> rows;
        const unsigned n = mysql_num_fields(res);
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            std::string line;
            for (unsigned i = 0; i < n; ++i) line += (i ? "|" : "") + std::string(row[i] ? row[i] : "NULL");
            rows.push_back(line);
        }
        mysql_free_result(res);
        return rows;
    }
    long Count(const std::string& table) { return std::stol(Rows("SELECT COUNT(*) FROM " + table).at(0)); }

private:
    std::unique_ptr<MYSQL, TCloser> m_h;
};

struct TResult {
    int exitCode = -1;
    std::string log;
    std::string stderrText;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct TRunOptions {
    unsigned port = 0;            // the server's port (or the relay's)
    std::string logFile;          // default: <dir>/run.log
    std::string shellPrefix;      // e.g. a file size limit
};

TResult RunOstrella(const TMariaDbAddress& a, const fs::path& dir, const std::string& session,
                    const TRunOptions& options = {}) {
    const std::string log = options.logFile.empty() ? (dir / "run.log").string() : options.logFile;
    std::string cmd = "cd " + Quote(dir.string()) + " && (" + options.shellPrefix +
                      " OSTRELLA_MYSQL_PASSWORD=" + Quote(a.password) + " HOME=" + Quote(dir.string()) +
                      " XDG_CONFIG_HOME=" + Quote((dir / "config").string()) + " exec timeout 120 " +
                      Quote(OSTRELLA_EXE) + " logfile=" + Quote(log) + " mysql_server=127.0.0.1" +
                      " mysql_port=" + std::to_string(options.port ? options.port : a.port) +
                      " mysql_username=" + Quote(a.user) + " mysql_database=" + Quote(a.database) +
                      " session=" + Quote(session) + ") </dev/null >/dev/null 2>" + Quote((dir / "stderr.txt").string());
    const int status = std::system(cmd.c_str());
    TResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::error_code ec;
    if (fs::is_regular_file(log, ec)) r.log = ReadFileBytes(log);
    r.stderrText = ReadFileBytes(dir / "stderr.txt");
    return r;
}

std::string Crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

// Records <row><id>first..</id><name>n<id>x</name></row>: each name is unique as a byte string,
// so the relay can break the line at one exact row.
std::string RowsXml(int first, int count) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
    for (int id = first; id < first + count; ++id)
        xml += "  <row><id>" + std::to_string(id) + "</id><name>n" + std::to_string(id) + "x</name></row>\n";
    return xml + "</rows>\n";
}

std::string SessionKeys(const std::string& table, int loadType, int errorsToAllow) {
    return Crlf({"DataItem=<rows>|<row>", "Sublevel=1", "DestTable=" + table, "LoadType=" + std::to_string(loadType),
                 "DestFields=id*int**|name*varchar(40)**", "ErrorsToAllow=" + std::to_string(errorsToAllow)});
}

std::string FileSession(const std::string& file, const std::string& table, int loadType, int errorsToAllow = 50,
                        const std::string& extra = "") {
    return Crlf({"[Load]", "SourceFile=" + file}) + SessionKeys(table, loadType, errorsToAllow) + extra;
}

std::string FolderSession(const fs::path& folder, const std::string& table, int loadType, int errorsToAllow = 50) {
    return Crlf({"[Load]", "ConvertType=XmlSetToTable", "SourceType=XmlSet", "DestType=Table",
                 "DataFolder=" + folder.string(), "Recursive=0", "Filter=*.xml", "MoveFiles=0", "MapColumns=0"}) +
           SessionKeys(table, loadType, errorsToAllow);
}

constexpr int kAppend = 0;
constexpr int kReplace = 1;

// The number in the run log's "Total Convert Records: n" line, or -1.
long TotalRecords(const std::string& log) {
    const std::string head = "] Total Convert Records: ";
    const auto at = log.find(head);
    return at == std::string::npos ? -1 : std::stol(log.substr(at + head.size()));
}

bool Has(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

class ImportFault : public testing::Test {
protected:
    void MakeTable(TDb& db, const std::string& table, const std::string& engine, int oldRows) {
        db.Exec("DROP TABLE IF EXISTS " + table);
        db.Exec("CREATE TABLE " + table + " (id INT NOT NULL PRIMARY KEY, name VARCHAR(40)) ENGINE=" + engine +
                " CHARACTER SET utf8mb4");
        for (int i = 1; i <= oldRows; ++i)
            db.Exec("INSERT INTO " + table + " VALUES (" + std::to_string(900000 + i) + ", 'old')");
    }
    std::vector<std::string> OldRows(int n) {
        std::vector<std::string> rows;
        for (int i = 1; i <= n; ++i) rows.push_back(std::to_string(900000 + i) + "|old");
        return rows;
    }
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
        // The commit at the end finds the line gone: the server never kept the emptying.
        EXPECT_EQ(db.Rows("SELECT * FROM " + table + " ORDER BY id"), OldRows(5));
        EXPECT_TRUE(Has(r.log, "\r\nThe rows of this run were not committed\r\n")) << r.log;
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

}  // namespace
