// Imports run the way a scheduled job runs them: the ostrella program with a session file and a
// log file, against the test MariaDB; the table, the run log, the rejected rows and the exit code
// are checked.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mysql.h>

#include "testsupport/UImportRun.h"
#include "testsupport/UTestSupport.h"

namespace {

namespace fs = std::filesystem;
using ostrella::test::ReadFileBytes;
using ostrella::test::TMariaDbAddress;
using ostrella::test::TTempDir;

using ostrella::test::TDb;

using ostrella::test::Quote;
using ostrella::test::TResult;

// The program with any arguments (RunOstrella takes one session or workspace), under the same
// two-minute guard, so a hanging run fails the test instead of the whole suite.
TResult RunProgram(const TMariaDbAddress& a, const fs::path& dir, const std::vector<std::string>& args) {
    // The program writes its run log to this path through logfile=. It is read back only after the
    // process has ended.
    const fs::path log = dir / "run.log";
    // The password goes in through the OSTRELLA_MYSQL_PASSWORD environment variable, not as an
    // argument. The other logon values are arguments. XDG_CONFIG_HOME points at dir/config, so a
    // test's config/Ostrella/config.ini is placed under it. timeout 120 ends a hanging run, and
    // that run then shows up as a nonzero exit code.
    std::string cmd = "cd " + Quote(dir.string()) + " && OSTRELLA_MYSQL_PASSWORD=" + Quote(a.password) +
                      " XDG_CONFIG_HOME=" + Quote((dir / "config").string()) + " timeout 120 " + Quote(OSTRELLA_EXE) +
                      " logfile=" + Quote(log.string()) + " mysql_server=" + a.host +
                      " mysql_port=" + std::to_string(a.port) + " mysql_username=" + Quote(a.user) +
                      " mysql_database=" + Quote(a.database);
    // Each extra argument is quoted one by one and follows the logon arguments, e.g.
    // {"session=orders.xif"} adds ' session=orders.xif'.
    for (const auto& arg : args) cmd += " " + Quote(arg);
    // stdin is /dev/null, so any read of input gets end of file at once. stdout is dropped. stderr
    // is kept in stderr.txt, which the tests print when the exit code is wrong.
    cmd += " </dev/null >/dev/null 2>" + Quote((dir / "stderr.txt").string());
    const int status = std::system(cmd.c_str());
    TResult r;
    // std::system returns a wait status, not the exit code. A process ended by a signal gives -1
    // here.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // If the program never wrote its log, r.log stays empty and every later check that searches
    // the log fails.
    if (fs::exists(log)) r.log = ReadFileBytes(log);
    return r;
}

// Every line gets CRLF, the last one too, so the result can be appended to another Crlf block. An
// empty list gives an empty string.
std::string Crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

// Two orders with three <line> records in all. Order 2 has no status attribute and a CDATA
// customer. The shipped values N/A and - do not match %d/%m/%Y, and the tests expect NULL for
// both. Order 2's missing status comes out as empty text.
const char* kOrdersXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<orders>
  <order id="1" status="open">
    <customer>Åsa</customer>
    <placed>2026-03-04 09:15:00</placed>
    <lines>
      <line sku="A"><qty>2</qty><shipped>04/03/2026</shipped></line>
      <line sku="B"><qty>5</qty><shipped>N/A</shipped></line>
    </lines>
    <note>a &amp; b</note>
  </order>
  <order id="2">
    <customer><![CDATA[Bob <the> builder]]></customer>
    <placed>2026-03-05 16:40:10</placed>
    <lines>
      <line sku="C"><qty>1</qty><shipped>-</shipped></line>
    </lines>
    <note>second</note>
  </order>
</orders>
)";

// Builds a [Load] section that makes one row per lines/line. Each row repeats its order's fields,
// two levels up. sourceKeys goes in as the second line. extra is glued onto the ErrorsToAllow line
// itself, so a further key must start with CRLF. A DestFields entry is name*type*date
// format*null-if, e.g. shipped*date*%d/%m/%Y* turns 04/03/2026 into 2026-03-04.
std::string Session(const std::string& sourceKeys, const std::string& table, int loadType, const std::string& extra = "") {
    return Crlf({"[Load]", sourceKeys, "DataItem=<orders>|<order>", "Sublevel=2", "RecordOn=lines/line",
                 "DestTable=" + table, "LoadType=" + std::to_string(loadType),
                 "DestFields=order_id*int**|status*varchar(20)**|customer*varchar(100)**|placed*datetime*%Y-%m-%d %H:%i:%s*|"
                 "note*varchar(200)**|sku*varchar(20)**|qty*int**|shipped*date*%d/%m/%Y*",
                 "ErrorsToAllow=50" + extra});
}

// The primary key (order_id, sku) allows one row per order line. Imports that repeat an order id
// must change it first, as the folder test does.
const char* kCreateLines =
    "(order_id INT NOT NULL, status VARCHAR(20), customer VARCHAR(100), placed DATETIME, note VARCHAR(200), "
    "sku VARCHAR(20) NOT NULL, qty INT, shipped DATE, PRIMARY KEY (order_id, sku)) CHARACTER SET utf8mb4";

TEST(Import, OneFileSessionImportsEveryRecordOnRow) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    dir.Write("orders.xml", kOrdersXml);
    dir.Write("orders.xif", Session("SourceFile=orders.xml", "e2e_lines", 0));
    TDb db(server);
    db.Exec("DROP TABLE IF EXISTS e2e_lines");
    db.Exec(std::string("CREATE TABLE e2e_lines ") + kCreateLines);

    const TResult r = RunProgram(server, dir.Path(), {"session=orders.xif"});
    EXPECT_EQ(r.exitCode, 0) << r.log << ReadFileBytes(dir.Path() / "stderr.txt");
    EXPECT_EQ(db.Rows("SELECT * FROM e2e_lines ORDER BY order_id, sku"),
              (std::vector<std::string>{"1|open|Åsa|2026-03-04 09:15:00|a & b|A|2|2026-03-04",
                                        "1|open|Åsa|2026-03-04 09:15:00|a & b|B|5|NULL",
                                        "2||Bob <the> builder|2026-03-05 16:40:10|second|C|1|NULL"}));
    // Each fragment is checked on its own, so the elapsed time after "3 records    Elapsed: " may
    // be anything.
    for (const char* line : {"] Start Convert\r\n", "] 3 records    Elapsed: ", "] Total Convert Records: 3\r\n",
                             "] End Convert\r\n"})
        EXPECT_NE(r.log.find(line), std::string::npos) << line << "\n" << r.log;
    // The rejected-rows file is named after the source file's stem plus _bad.txt. It is not
    // created when no row is rejected.
    EXPECT_FALSE(fs::exists(dir.Path() / "orders_bad.txt"));
    // The password passed through the environment must not show up in the log.
    EXPECT_EQ(r.log.find(server.password), std::string::npos);
}

// A big file read as a stream ([Xml] StreamAboveMB=0 makes every file one) and a gzip of it give
// the rows of the plain file; a gzip cut short fails before any row is written.
TEST(Import, StreamedAndPackedSourcesGiveTheSameRows) {
    OSTRELLA_REQUIRE_MARIADB(server);
    struct TCase {
        const char* name;
        const char* source;
        bool streamAll;
    };
    TDb db(server);
    for (const TCase& c : {TCase{"streamed", "orders.xml", true}, TCase{"gzip", "orders.xml.gz", false}}) {
        SCOPED_TRACE(c.name);
        TTempDir dir;
        dir.Write("orders.xml", kOrdersXml);
        // gzip -k keeps orders.xml, so both the plain file and orders.xml.gz sit in the folder and
        // the session picks one by name.
        ASSERT_EQ(std::system(("gzip -k " + Quote((dir.Path() / "orders.xml").string())).c_str()), 0);
        // Written under the XDG_CONFIG_HOME given in RunProgram. StreamAboveMB=0 makes even this
        // small file be read as a stream.
        if (c.streamAll) dir.Write("config/Ostrella/config.ini", "[Xml]\r\nStreamAboveMB=0\r\n");
        dir.Write("orders.xif", Session(std::string("SourceFile=") + c.source, "e2e_stream", 0));
        // The table is made again for each case, so rows left by the first case cannot count for
        // the second.
        db.Exec("DROP TABLE IF EXISTS e2e_stream");
        db.Exec(std::string("CREATE TABLE e2e_stream ") + kCreateLines);
        const TResult r = RunProgram(server, dir.Path(), {"session=orders.xif"});
        EXPECT_EQ(r.exitCode, 0) << r.log << ReadFileBytes(dir.Path() / "stderr.txt");
        EXPECT_EQ(db.Rows("SELECT * FROM e2e_stream ORDER BY order_id, sku"),
                  (std::vector<std::string>{"1|open|Åsa|2026-03-04 09:15:00|a & b|A|2|2026-03-04",
                                            "1|open|Åsa|2026-03-04 09:15:00|a & b|B|5|NULL",
                                            "2||Bob <the> builder|2026-03-05 16:40:10|second|C|1|NULL"}));
    }
    TTempDir dir;
    dir.Write("orders.xml", kOrdersXml);
    ASSERT_EQ(std::system(("gzip -k " + Quote((dir.Path() / "orders.xml").string())).c_str()), 0);
    const std::string packed = ReadFileBytes(dir.Path() / "orders.xml.gz");
    // A gzip file ends with an 8-byte trailer (CRC-32 and length). Cutting 12 bytes removes the
    // trailer and part of the compressed data, so unpacking must fail.
    dir.Write("orders.xml.gz", packed.substr(0, packed.size() - 12));
    dir.Write("orders.xif", Session("SourceFile=orders.xml.gz", "e2e_stream", 0));
    db.Exec("DROP TABLE IF EXISTS e2e_stream");
    db.Exec(std::string("CREATE TABLE e2e_stream ") + kCreateLines);
    const TResult r = RunProgram(server, dir.Path(), {"session=orders.xif"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.log.find("orders.xml.gz\" can not be unpacked (gzip): "), std::string::npos) << r.log;
    // An empty table shows that the broken archive was found before any row was written.
    EXPECT_TRUE(db.Rows("SELECT * FROM e2e_stream").empty());
}

TEST(Import, RejectedRowsGoToTheRejectedRowsFileAndTheExitCodeSaysSo) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    std::string xml = kOrdersXml;
    // Swaps "<qty>5</qty>", which is 12 characters, so line B of order 1 no longer converts to
    // int. That one row is rejected, and ErrorsToAllow=50 lets the rest go in.
    xml.replace(xml.find("<qty>5</qty>"), 12, "<qty>five</qty>");
    dir.Write("orders.xml", xml);
    dir.Write("orders.xif", Session("SourceFile=orders.xml", "e2e_rejects", 0));
    TDb db(server);
    db.Exec("DROP TABLE IF EXISTS e2e_rejects");
    db.Exec(std::string("CREATE TABLE e2e_rejects ") + kCreateLines);

    const TResult r = RunProgram(server, dir.Path(), {"session=orders.xif"});
    // Exit code 1 means the run finished but rejected rows. Exit code 0 is for a clean run, and
    // exit code 2 for a refused one.
    EXPECT_EQ(r.exitCode, 1) << r.log;
    EXPECT_EQ(db.Rows("SELECT order_id, sku FROM e2e_rejects ORDER BY order_id, sku"),
              (std::vector<std::string>{"1|A", "2|C"}));
    EXPECT_NE(r.log.find("1 rows can not convert."), std::string::npos) << r.log;
    ASSERT_TRUE(fs::exists(dir.Path() / "orders_bad.txt")) << r.log;
    EXPECT_NE(ReadFileBytes(dir.Path() / "orders_bad.txt").find("five"), std::string::npos);
}

TEST(Import, FolderSessionImportsEveryFileIntoOneTable) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    for (const int n : {1, 2, 3}) {
        std::string xml = kOrdersXml;
        for (const char* id : {"id=\"1\"", "id=\"2\""}) {
            // Rewrites id="1" as id="<n>1" and id="2" as id="<n>2". The first four characters are
            // id=", then n, then the rest. For n=2 that gives 21 and 22, so three files hold six
            // distinct order ids.
            const auto pos = xml.find(id);
            xml.replace(pos, std::string(id).size(), std::string(id).substr(0, 4) + std::to_string(n) + std::string(id + 4));
        }
        dir.Write("in/orders" + std::to_string(n) + ".xml", xml);
    }
    const std::string folder = (dir.Path() / "in").string();
    // The [Load] text from Session is cut with substr(8), which drops its "[Load]\r\n" header (8
    // bytes), so this file has one [Load] section. The leftover empty SourceFile= line stays in.
    dir.Write("all.xin", Crlf({"[Load]", "ConvertType=XmlSetToTable", "SourceType=XmlSet", "DestType=Table",
                               "DataFolder=" + folder, "Recursive=0", "Filter=*.xml", "MoveFiles=0", "MapColumns=0"}) +
                             Session("SourceFile=", "e2e_folder", 0).substr(8));
    TDb db(server);
    db.Exec("DROP TABLE IF EXISTS e2e_folder");
    db.Exec(std::string("CREATE TABLE e2e_folder ") + kCreateLines);

    const TResult r = RunProgram(server, dir.Path(), {"session=all.xin"});
    EXPECT_EQ(r.exitCode, 0) << r.log;
    // 3 files × 3 order lines give 9 rows, and the rewritten ids give 6 distinct order_id values.
    EXPECT_EQ(db.Rows("SELECT COUNT(*), COUNT(DISTINCT order_id) FROM e2e_folder"), (std::vector<std::string>{"9|6"}));
    for (const char* line : {"] Total 3 files\r\n", "] Succeeded 3 files\r\n", "] Total Convert Records: 9\r\n"})
        EXPECT_NE(r.log.find(line), std::string::npos) << line << "\n" << r.log;
}

TEST(Import, NothingRunsWithoutAValidSessionOrLogon) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    // A [Load] section with no keys, under an upper-case extension. It is reported as invalid, not
    // as missing.
    dir.Write("job.XIF", "[Load]\r\n");
    struct TCase {
        std::vector<std::string> args;
        const char* logLine;
    };
    const TCase cases[] = {
        {{"session=missing.xif"}, "session file: missing.xif not exists."},
        {{"session=job.XIF"}, "invalid session file: job.XIF"},
        {{"workspace=none.txt"}, "workspace file: none.txt not exists."},
    };
    for (const auto& c : cases) {
        const TResult r = RunProgram(server, dir.Path(), c.args);
        // Exit code 2 stands for a run refused before importing: a missing session or workspace
        // file or an unusable session.
        EXPECT_EQ(r.exitCode, 2) << c.logLine;
        EXPECT_NE(r.log.find(c.logLine), std::string::npos) << r.log;
    }
    TMariaDbAddress wrong = server;
    // One extra character makes the logon fail. The log must still not contain the password that
    // was tried.
    wrong.password += "x";
    const TResult r = RunProgram(wrong, dir.Path(), {"session=job.XIF"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.log.find(wrong.password), std::string::npos) << r.log;
}

// ---- every character kept in the run log ----

// File, table and column names and values in Japanese, Greek and emoji reach the run log byte for
// byte: the log is UTF-8, whatever the ANSI code page.
TEST(Import, RunLogKeepsEveryCharacterOfNamesAndValues) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    const std::string file = "\xE6\x98\xA0\xE7\x94\xBB_\xCE\xB1\xCE\xB2\xF0\x9F\x8E\xAC.xml";  // 映画_αβ🎬.xml
    const std::string table = "e2e_\xE8\xA1\xA8_\xCE\xA9";                                         // e2e_表_Ω
    const std::string nameColumn = "\xE5\x90\x8D\xE5\x89\x8D";                                    // 名前
    const std::string countColumn = "\xCF\x80\xCE\xBB\xCE\xAE\xCE\xB8\xCE\xBF\xCF\x82";     // πλήθος
    const std::string badValue = "\xE4\xB8\x89\xCE\xB4\xF0\x9F\x98\x80";                       // 三δ😀
    // The first record converts. The second has badValue in the int column, so it is rejected, and
    // its column and value must be written to the log.
    dir.Write(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><o><" + nameColumn + ">\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7 \xF0\x9F\x8C\xB8</" +
                        nameColumn + "><" + countColumn + ">2</" + countColumn + "></o><o><" + nameColumn +
                        ">\xE5\xB1\xB1\xE7\x94\xB0</" + nameColumn + "><" + countColumn + ">" + badValue + "</" +
                        countColumn + "></o></r>\n");
    dir.Write("job.xif", Crlf({"[Load]", "SourceFile=" + file, "DataItem=<r>|<o>", "Sublevel=1", "DestTable=" + table,
                               "LoadType=0", "DestFields=" + nameColumn + "*varchar(40)**|" + countColumn + "*int**",
                               "ErrorsToAllow=50"}));
    TDb db(server);
    db.Exec("DROP TABLE IF EXISTS `" + table + "`");
    db.Exec("CREATE TABLE `" + table + "` (`" + nameColumn + "` VARCHAR(40), `" + countColumn +
            "` INT) CHARACTER SET utf8mb4");

    const TResult r = RunProgram(server, dir.Path(), {"session=job.xif"});
    EXPECT_EQ(r.exitCode, 1) << r.log;
    EXPECT_EQ(db.Rows("SELECT * FROM `" + table + "`"),
              (std::vector<std::string>{"\xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7 \xF0\x9F\x8C\xB8|2"}));
    for (const std::string& text :
         {std::string("] From File: "), file + "\r\n", table,
          ", Col: 1 [" + countColumn + "], Field: [" + countColumn + "], Value: " + badValue + "\r\n"})
        EXPECT_TRUE(ostrella::test::Has(r.log, text)) << text << "\n" << r.log;
    // Any character lost in a code-page conversion would show up as '?', and this log is expected
    // to contain none.
    EXPECT_EQ(r.log.find('?'), std::string::npos) << r.log;
    db.Exec("DROP TABLE `" + table + "`");
}

// ---- absent elements as NULL ----

// Records whose elements and attributes are there, there but empty, or missing.
const char* kAbsentXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<rows>
  <row id="1" code="a1"><name>full</name><note>n</note></row>
  <row id="2" code=""><name></name><note/></row>
  <row id="3"><name/></row>
  <row id="4"/>
</rows>
)";

struct TAbsentCase {
    const char* name;
    bool absentAsNull;
    std::vector<std::string> keys;
    // The duplicate clashes with the primary key, so it is rejected and the run exits with 1. Row
    // 1 keeps its first values.
    bool duplicate;  // one more record with id 1: its batch goes out as literal statements
    bool script;     // the statements go into a script, run afterwards with dest_sql
};
void PrintTo(const TAbsentCase& c, std::ostream* os) { *os << c.name; }

class AbsentValues : public testing::TestWithParam<TAbsentCase> {};

// Every way of writing gives the same rows: NULL for a missing element or attribute when the
// session asks for it, the empty text for one that is there and empty.
TEST_P(AbsentValues, AreNullOnEveryWritePathWhenAsked) {
    OSTRELLA_REQUIRE_MARIADB(server);
    const TAbsentCase& c = GetParam();
    TTempDir dir;
    std::string xml = kAbsentXml;
    // Inserts the duplicate just before </rows>, which is 7 characters, so it is the last record.
    if (c.duplicate) xml.replace(xml.find("</rows>"), 7, "<row id=\"1\"/></rows>");
    dir.Write("rows.xml", xml);
    const std::string table = std::string("e2e_absent_") + c.name;
    std::vector<std::string> lines = {"[Load]", "SourceFile=rows.xml", "DataItem=<rows>|<row>", "Sublevel=1",
                                      "DestTable=" + table,
                                      "DestFields=id*int**|code*varchar(10)**|name*varchar(20)**|note*varchar(20)**",
                                      "ErrorsToAllow=50", std::string("AbsentAsNull=") + (c.absentAsNull ? "1" : "0")};
    // The case's keys come after the common ones and set the load type plus any key the write path
    // needs.
    lines.insert(lines.end(), c.keys.begin(), c.keys.end());
    dir.Write("job.xif", Crlf(lines));
    TDb db(server);
    db.Exec("DROP TABLE IF EXISTS " + table);
    db.Exec("CREATE TABLE " + table +
            " (id INT NOT NULL PRIMARY KEY, code VARCHAR(10), name VARCHAR(20), note VARCHAR(20)) CHARACTER SET utf8mb4");

    const TResult r = RunProgram(server, dir.Path(), {"session=job.xif"});
    EXPECT_EQ(r.exitCode, c.duplicate ? 1 : 0) << r.log;
    // With SaveToSql the first run only writes out.sql and leaves the table empty. A second run
    // with dest_sql applies the script, and then the table is checked like the others.
    if (c.script) {
        EXPECT_EQ(db.Count(table), 0);
        const TResult script = RunProgram(server, dir.Path(), {"dest_sql=out.sql"});
        EXPECT_EQ(script.exitCode, 0) << script.log;
    }
    // Row 2 has every field present but empty, so it always reads as empty text. Row 3 lacks code
    // and note and has an empty <name/>. With AbsentAsNull=1 that gives "3|NULL||NULL", and
    // without it "3|||".
    const std::string missing = c.absentAsNull ? "NULL" : "";
    EXPECT_EQ(db.Rows("SELECT * FROM " + table + " ORDER BY id"),
              (std::vector<std::string>{"1|a1|full|n", "2|||", "3|" + missing + "||" + missing,
                                        "4|" + missing + "|" + missing + "|" + missing}))
        << r.log;
    db.Exec("DROP TABLE " + table);
}

INSTANTIATE_TEST_SUITE_P(
    WritePaths, AbsentValues,
    testing::Values(TAbsentCase{"empty_by_default", false, {"LoadType=0"}, false, false},
                    TAbsentCase{"bound_array", true, {"LoadType=0"}, false, false},
                    TAbsentCase{"literal_after_failed_batch", true, {"LoadType=0"}, true, false},
                    TAbsentCase{"bound_row_by_row", true, {"LoadType=upsert", "UpdateKey=id"}, false, false},
                    TAbsentCase{"sql_script", true, {"LoadType=Replace", "SaveToSql=1", "SaveToSqlFile=out.sql"}, false, true}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- sessions refused ----

// A session that cannot run is refused before anything runs: exit code 2, and the run log names
// the file, the key and its value.
TEST(Import, InvalidSessionsAreRefusedWithExitCodeTwo) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    dir.Write("rows.xml", kAbsentXml);
    // The keys every valid session here needs. Each case adds to them or leaves them out to break
    // one rule.
    const std::string keys = Crlf({"SourceFile=rows.xml", "DataItem=<rows>|<row>", "DestTable=e2e_refused"});
    struct TCase {
        std::string text;
        std::string reason;
    };
    const TCase cases[] = {
        {"", "the file is empty, a session needs a [Load] section"},
        {"garbage\r\n== more\r\n", "no [Load] section"},
        {"[Import]\r\n" + keys, "no [Load] section"},
        {"[Load]\r\nDestTable=e2e_refused\r\n",
         "[Load] SourceFile \"\" is empty: a one-file session needs the file to read (or SourceUrl)"},
        {"[Load]\r\n" + keys + "DestFields=id*int|code\r\n",
         "[Load] DestFields \"id*int|code\" has the entry \"id*int\" of 2 part(s); an entry is name*type*null-if or "
         "name*type*date format*null-if"},
        {"[Load]\r\n" + keys + "LoadType=7\r\n",
         "[Load] LoadType \"7\" is not a load type (Append, Replace, Update, Upsert or 0 to 3)"},
        {"[Load]\r\n" + keys + "LoadType=-1\r\n",
         "[Load] LoadType \"-1\" is not a load type (Append, Replace, Update, Upsert or 0 to 3)"},
        {"[Load]\r\n" + keys + "LoadType=Merge\r\n",
         "[Load] LoadType \"Merge\" is not a load type (Append, Replace, Update, Upsert or 0 to 3)"},
    };
    for (const auto& c : cases) {
        const fs::path session = dir.Write("job.xif", c.text);
        // The previous case's log is removed so that a line it left behind cannot pass this case's
        // checks.
        fs::remove(dir.Path() / "run.log");
        const TResult r = RunProgram(server, dir.Path(), {"session=job.xif"});
        EXPECT_EQ(r.exitCode, 2) << c.reason << "\n" << r.log;
        EXPECT_TRUE(ostrella::test::Has(r.log, "Invalid session file \"job.xif\": " + c.reason + "\r\n"))
            << c.reason << "\n" << r.log;
        // No "Start Convert" line shows the session was refused before any conversion began.
        EXPECT_FALSE(ostrella::test::Has(r.log, "Start Convert")) << r.log;
    }
}

// The load type may be a word in any letter case; the session runs as with its number.
TEST(Import, LoadTypeWordsRunLikeTheirNumbers) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    dir.Write("rows.xml", kAbsentXml);
    TDb db(server);
    db.Exec("DROP TABLE IF EXISTS e2e_load_words");
    db.Exec("CREATE TABLE e2e_load_words (id INT NOT NULL PRIMARY KEY, code VARCHAR(10), name VARCHAR(20), "
            "note VARCHAR(20)) CHARACTER SET utf8mb4");
    // Row 9 is not in rows.xml. It is gone afterwards only if rEpLaCe ran as Replace.
    db.Exec("INSERT INTO e2e_load_words VALUES (9, 'old', 'old', 'old')");
    dir.Write("job.xif", Crlf({"[Load]", "SourceFile=rows.xml", "DataItem=<rows>|<row>", "DestTable=e2e_load_words",
                               "LoadType=rEpLaCe",
                               "DestFields=id*int**|code*varchar(10)**|name*varchar(20)**|note*varchar(20)**"}));
    const TResult r = RunProgram(server, dir.Path(), {"session=job.xif"});
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(db.Rows("SELECT id FROM e2e_load_words ORDER BY id"), (std::vector<std::string>{"1", "2", "3", "4"}));
    db.Exec("DROP TABLE e2e_load_words");
}

// ---- long rejected values ----

// Rejected values of megabytes are cut short in the run log, with their length noted, on the
// conversion path and on the server's; the rejected-rows file keeps them whole.
TEST(Import, LongRejectedValuesAreCutInTheRunLog) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    // 2,097,152 bytes (2 MiB) of 'x'.
    const std::string big(2097152, 'x');
    std::string xml = "<rows>";
    // Row 2 gets the huge value as its id, which does not convert to int. Row 3 gets it as its
    // name, too long for varchar(40), which is left to the server to refuse. Rows 1 and 4 go in.
    for (int id = 1; id <= 4; ++id)
        xml += "<row><id>" + (id == 2 ? big : std::to_string(id)) + "</id><name>" + (id == 3 ? big : "n") + "</name></row>";
    dir.Write("rows.xml", xml + "</rows>");
    dir.Write("job.xif", Crlf({"[Load]", "SourceFile=rows.xml", "DataItem=<rows>|<row>", "DestTable=e2e_long",
                               "LoadType=0", "DestFields=id*int**|name*varchar(40)**", "ErrorsToAllow=50"}));
    TDb db(server);
    db.Exec("DROP TABLE IF EXISTS e2e_long");
    db.Exec("CREATE TABLE e2e_long (id INT NOT NULL PRIMARY KEY, name VARCHAR(40)) CHARACTER SET utf8mb4");

    const TResult r = RunProgram(server, dir.Path(), {"session=job.xif"});
    EXPECT_EQ(r.exitCode, 1) << r.log.substr(0, 4000);
    EXPECT_EQ(db.Rows("SELECT id FROM e2e_long ORDER BY id"), (std::vector<std::string>{"1", "4"}));
    // The log form of a long value is its first 300 bytes, then "…" (U+2026, E2 80 A6), then the
    // full length with thousands separators.
    const std::string shown = big.substr(0, 300) + "\xE2\x80\xA6 (2,097,152 bytes)";
    EXPECT_TRUE(ostrella::test::Has(r.log, "Col: 0 [id], Field: [id], Value: " + shown + "\r\n")) << r.log.substr(0, 4000);
    // The server's rejection of row 3 quotes the value in single quotes, and that value must be
    // cut the same way.
    EXPECT_TRUE(ostrella::test::Has(r.log, "'" + shown + "'")) << r.log.substr(0, 4000);
    // Two 2 MiB values are rejected, yet the log stays under 20,000 bytes, so neither is written
    // whole.
    EXPECT_LT(r.log.size(), 20000u) << r.log.substr(0, 4000);
    const std::string bad = ReadFileBytes(dir.Path() / "rows_bad.txt");
    std::size_t copies = 0;
    // Counts copies that do not overlap, searching on after each one. Two copies show each
    // rejected row kept its value whole.
    for (auto at = bad.find(big); at != std::string::npos; at = bad.find(big, at + big.size())) ++copies;
    EXPECT_EQ(copies, 2u);
    db.Exec("DROP TABLE e2e_long");
}

}  // namespace
