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

struct TResult {
    int exitCode = -1;
    std::string log;
};

using ostrella::test::Quote;

TResult RunProgram(const TMariaDbAddress& a, const fs::path& dir, const std::vector<std::string>& args) {
    const fs::path log = dir / "run.log";
    std::string cmd = "cd " + Quote(dir.string()) + " && OSTRELLA_MYSQL_PASSWORD=" + Quote(a.password) +
                      " XDG_CONFIG_HOME=" + Quote((dir / "config").string()) + " " + Quote(OSTRELLA_EXE) +
                      " logfile=" + Quote(log.string()) + " mysql_server=" + a.host +
                      " mysql_port=" + std::to_string(a.port) + " mysql_username=" + Quote(a.user) +
                      " mysql_database=" + Quote(a.database);
    for (const auto& arg : args) cmd += " " + Quote(arg);
    cmd += " </dev/null >/dev/null 2>" + Quote((dir / "stderr.txt").string());
    const int status = std::system(cmd.c_str());
    TResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (fs::exists(log)) r.log = ReadFileBytes(log);
    return r;
}

std::string Crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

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

std::string Session(const std::string& sourceKeys, const std::string& table, int loadType, const std::string& extra = "") {
    return Crlf({"[Load]", sourceKeys, "DataItem=<orders>|<order>", "Sublevel=2", "RecordOn=lines/line",
                 "DestTable=" + table, "LoadType=" + std::to_string(loadType),
                 "DestFields=order_id*int**|status*varchar(20)**|customer*varchar(100)**|placed*datetime*%Y-%m-%d %H:%i:%s*|"
                 "note*varchar(200)**|sku*varchar(20)**|qty*int**|shipped*date*%d/%m/%Y*",
                 "ErrorsToAllow=50" + extra});
}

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
    for (const char* line : {"] Start Convert\r\n", "] 3 records    Elapsed: ", "] Total Convert Records: 3\r\n",
                             "] End Convert\r\n"})
        EXPECT_NE(r.log.find(line), std::string::npos) << line << "\n" << r.log;
    EXPECT_FALSE(fs::exists(dir.Path() / "orders_bad.txt"));
    EXPECT_EQ(r.log.find(server.password), std::string::npos);
}

TEST(Import, RejectedRowsGoToTheRejectedRowsFileAndTheExitCodeSaysSo) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    std::string xml = kOrdersXml;
    xml.replace(xml.find("<qty>5</qty>"), 12, "<qty>five</qty>");
    dir.Write("orders.xml", xml);
    dir.Write("orders.xif", Session("SourceFile=orders.xml", "e2e_rejects", 0));
    TDb db(server);
    db.Exec("DROP TABLE IF EXISTS e2e_rejects");
    db.Exec(std::string("CREATE TABLE e2e_rejects ") + kCreateLines);

    const TResult r = RunProgram(server, dir.Path(), {"session=orders.xif"});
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
            const auto pos = xml.find(id);
            xml.replace(pos, std::string(id).size(), std::string(id).substr(0, 4) + std::to_string(n) + std::string(id + 4));
        }
        dir.Write("in/orders" + std::to_string(n) + ".xml", xml);
    }
    const std::string folder = (dir.Path() / "in").string();
    dir.Write("all.xin", Crlf({"[Load]", "ConvertType=XmlSetToTable", "SourceType=XmlSet", "DestType=Table",
                               "DataFolder=" + folder, "Recursive=0", "Filter=*.xml", "MoveFiles=0", "MapColumns=0"}) +
                             Session("SourceFile=", "e2e_folder", 0).substr(8));
    TDb db(server);
    db.Exec("DROP TABLE IF EXISTS e2e_folder");
    db.Exec(std::string("CREATE TABLE e2e_folder ") + kCreateLines);

    const TResult r = RunProgram(server, dir.Path(), {"session=all.xin"});
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(db.Rows("SELECT COUNT(*), COUNT(DISTINCT order_id) FROM e2e_folder"), (std::vector<std::string>{"9|6"}));
    for (const char* line : {"] Total 3 files\r\n", "] Succeeded 3 files\r\n", "] Total Convert Records: 9\r\n"})
        EXPECT_NE(r.log.find(line), std::string::npos) << line << "\n" << r.log;
}

TEST(Import, NothingRunsWithoutAValidSessionOrLogon) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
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
        EXPECT_EQ(r.exitCode, 2) << c.logLine;
        EXPECT_NE(r.log.find(c.logLine), std::string::npos) << r.log;
    }
    TMariaDbAddress wrong = server;
    wrong.password += "x";
    const TResult r = RunProgram(wrong, dir.Path(), {"session=job.XIF"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.log.find(wrong.password), std::string::npos) << r.log;
}

}  // namespace
