// Imports fed with hostile input: names and values that look like SQL, session keys that point
// at the run's own input files, and a password that must never show up in clear text in anything
// the run leaves behind. The ostrella program runs as a scheduled job runs it, against the test
// MariaDB; the tables, the files and the exit code are checked.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <mysql.h>

#include "connection/UConnectionTestHelper.h"
#include "connection/UMysqlConnection.h"
#include "connection/UPasswordCrypt.h"
#include "schema/UMysqlDBDictionary.h"
#include "schema/UMysqlTableCreator.h"
#include "schema/UTableInfo.h"
#include "schema/UTableStruct.h"
#include "testsupport/UImportRun.h"
#include "testsupport/UTestSupport.h"
#include "writer/UMysqlWriter.h"
#include "writer/USqlWriter.h"
#include "writer/UTableStructFill.h"

// Declared so that Run can walk the test process's own environment and copy it into the child,
// minus the entries it sets itself.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using ostrella::test::ReadFileBytes;
using ostrella::test::TMariaDbAddress;
using ostrella::test::TTempDir;

using ostrella::test::TDb;

// Backtick-quoted identifier, built here independently of the program's dialect.
std::string Q(const std::string& name) {
    // Doubling a backtick inside a backtick-quoted name is how MariaDB embeds one, so the name
    // stays a single identifier whatever it holds. For example, a`b becomes `a``b`.
    std::string q = "`";
    for (const char c : name) q += c == '`' ? std::string("``") : std::string(1, c);
    return q + "`";
}

// A literal for the test's own statements.
std::string Lit(const std::string& value) {
    // Backslash-escaped literal. It reads back as written only while the session keeps backslash
    // escapes on. For example, It's becomes 'It\'s' and C:\x becomes 'C:\\x'.
    std::string q = "'";
    for (const char c : value) {
        if (c == '\'' || c == '\\') q += '\\';
        // A NUL is written as the two characters \0, so the statement text carries no raw zero
        // byte. For example, "a", NUL, "b" becomes 'a\0b'.
        if (c == '\0') q += "\\0";
        else q += c;
    }
    return q + "'";
}

// Escapes &, < and > so that a value can neither open nor close an element. CR and LF become
// character references, so the text keeps them instead of the parser folding them. Quotes stay as
// they are because the text only ever goes inside an element, never into an attribute.
std::string XmlText(const std::string& value) {
    std::string x;
    for (const char c : value) {
        switch (c) {
        case '&': x += "&amp;"; break;
        case '<': x += "&lt;"; break;
        case '>': x += "&gt;"; break;
        case '\r': x += "&#13;"; break;
        case '\n': x += "&#10;"; break;
        default: x += c;
        }
    }
    return x;
}

// Ends every line with CR LF, the line ending of the session files written here.
std::string Crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

// Result of one Run. exitCode stays -1 when the child did not exit normally, for example when a
// signal killed it. log stays empty when no log file was asked for or none was written.
struct TRun {
    int exitCode = -1;
    std::string log;
    std::string err;
    std::string cmdline;  // /proc/<pid>/cmdline as seen while the run waited, when asked for
};

// Defaults give the usual scheduled run: logon arguments with the password in the environment, a
// log at run.log, and no table lock.
struct TRunOptions {
    bool passwordOnCommandLine = false;  // mysql_password=...; otherwise the environment variable
    bool logon = true;                   // pass the logon parameters at all
    std::string logFile = "run.log";     // the "logfile" argument, relative to the run folder
    std::string watchTable;              // when set: the table the test keeps locked while it reads
                                         // the running program's command line
};

// Runs only in the forked child. _exit leaves out the parent's exit handlers and its buffered
// output. Code 127 cannot be mistaken for the 0, 1 or 2 that the tests expect from the program
// itself.
void Fail(const char* what) {
    std::perror(what);
    _exit(127);
}

// Fixture for tests that start the real program. Each Run starts a new child, so one test can run
// the program several times in the same folder.
class TImport : public testing::Test {
protected:
    // Runs the program in the folder `dir` with HOME and XDG_CONFIG_HOME below it.
    TRun Run(const TMariaDbAddress& a, const fs::path& dir, const std::vector<std::string>& args,
             const TRunOptions& o = {}) {
        // argv[0] is the path that execve runs. The other arguments are key=value pairs in the
        // form the program reads them.
        std::vector<std::string> argv = {OSTRELLA_EXE};
        // An empty logFile sends no logfile argument, and Run then reads no log afterwards either.
        if (!o.logFile.empty()) argv.push_back("logfile=" + o.logFile);
        // With logon off, no server arguments go out, so the program must take its logon from the
        // session file, as the Secrets session_file case does.
        if (o.logon) {
            argv.insert(argv.end(), {"mysql_server=" + a.host, "mysql_port=" + std::to_string(a.port),
                                     "mysql_username=" + a.user, "mysql_database=" + a.database});
            if (o.passwordOnCommandLine) argv.push_back("mysql_password=" + a.password);
        }
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env;
        // Copies the test's environment but drops HOME, XDG_CONFIG_HOME and the password variable,
        // so that values from the test machine cannot reach the child. rfind(prefix, 0) == 0 is a
        // prefix test.
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
                entry.rfind("OSTRELLA_MYSQL_PASSWORD=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        // HOME and the config folder both lie inside dir. Config files and any fallback folders
        // below HOME therefore end up where the test writes and scans them.
        env.push_back("HOME=" + (dir / "home").string());
        env.push_back("XDG_CONFIG_HOME=" + (dir / "home" / "config").string());
        // The password goes into the environment only when it is not on the command line, so each
        // run has exactly one source for it.
        if (o.logon && !o.passwordOnCommandLine) env.push_back("OSTRELLA_MYSQL_PASSWORD=" + a.password);
        fs::create_directories(dir / "home" / "config");

        // A second connection holds a WRITE lock on the watched table. The program then blocks on
        // its first statement against that table, and the test can look at the process while it is
        // still running.
        std::unique_ptr<TDb> locker;
        if (!o.watchTable.empty()) {
            locker = std::make_unique<TDb>(a);
            // The lock is taken before fork, so the child cannot reach the table before it is
            // locked.
            locker->Exec("LOCK TABLES " + Q(o.watchTable) + " WRITE");
        }
        const pid_t pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            // Relative arguments such as session=job.xif and logfile=run.log resolve against dir,
            // because the child runs there.
            if (chdir(dir.c_str()) != 0) Fail("chdir");
            // Standard input comes from /dev/null, so a prompt in the program cannot wait for
            // input. Standard output and standard error go to files that the parent reads after
            // the child ends.
            const int in = open("/dev/null", O_RDONLY);
            const int out = open((dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || err < 0) Fail("open");
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> cargv, cenv;
            for (auto& s : argv) cargv.push_back(s.data());
            cargv.push_back(nullptr);
            for (auto& s : env) cenv.push_back(s.data());
            cenv.push_back(nullptr);
            // Runs the program with the prepared environment instead of the inherited one. It
            // returns only on failure, which Fail then reports.
            execve(cargv[0], cargv.data(), cenv.data());
            Fail("execve");
        }
        TRun r;
        if (locker) {
            // The program waits for the table from its first statement on that table, long after
            // start-up: what its command line shows now is what any other user sees.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            bool waiting = false;
            // Polls the server's process list every 20 ms, for at most 60 s, until a thread waits
            // on a metadata lock with a statement that names the watched table.
            while (!waiting && std::chrono::steady_clock::now() < deadline) {
                waiting = !locker->Rows("SELECT ID FROM information_schema.PROCESSLIST WHERE STATE LIKE "
                                        "'Waiting for table metadata lock' AND INFO LIKE " +
                                        Lit("%" + o.watchTable + "%"))
                               .empty();
                if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // The child is blocked at this point, so its arguments in /proc are the ones in use
            // during the run. They are separated by NUL bytes, and a plain find still matches
            // within one argument.
            r.cmdline = ReadFileBytes("/proc/" + std::to_string(pid) + "/cmdline");
            // The table is unlocked before the EXPECT. Even when the wait timed out, the child
            // then goes on, and the waitpid below cannot hang on it.
            locker->Exec("UNLOCK TABLES");
            EXPECT_TRUE(waiting) << "the program never reached the locked table";
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // WEXITSTATUS is read only after a normal exit. A child ended by a signal keeps -1.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The log is read only when it is a regular file. A refused or unwritable log path leaves
        // r.log empty instead of throwing.
        if (!o.logFile.empty() && fs::is_regular_file(dir / o.logFile)) r.log = ReadFileBytes(dir / o.logFile);
        r.err = ReadFileBytes(dir / "stderr.txt");
        return r;
    }
};

// ---------------------------------------------------------------------------------------------
// Names: a table and columns whose names are SQL on their own.

const std::string kVictim = "hx_victim";
// Every name below, quoted wrongly anywhere, ends a statement, comments out the rest of it or
// drops the victim table.
const std::string kKeyColumn = "ïd`'\" --";
// The order of this list is the column order in CreateTableSql, DestFields and the XML elements
// c0, c1 and so on. Index c therefore ties a column, its element and the CellValue prefix
// together.
const std::vector<std::string> kTextColumns = {
    "Größe",
    "名前",
    "a`b'c\"d\\e",
    "x`; DROP TABLE " + kVictim + "; --",
    "semi;colon -- # h /",  // no "*" or "|": those separate the entries of the field list
    ":p_Größe_0 :p_名前_0",  // looks like the parameter references of the first two columns
};

// n keeps the tables of the tests apart: TableName(1) and TableName(2) differ only after "hx". The
// rest of the name carries a backtick, quotes, comment markers and non-ASCII text all at once.
std::string TableName(int n) { return "hx" + std::to_string(n) + "`; DROP TABLE " + kVictim + "; -- 'q' \"d\" #/*c*/ Größe 名前"; }

// The values every text column receives (prefixed with the column number, so that a value in
// the wrong column shows).
const std::vector<std::string> kValues = {
    "plain",
    "'); DROP TABLE " + kVictim + "; --",
    "It's C:\\x \"q\" \\' end\\",
    "emoji \xF0\x9F\x98\x80 clef \xF0\x9D\x84\x9E",
    "two\nlines",  // the XML reader delivers a line break as CR LF
    ":p_Größe_0 and :p__p_Größe_0____p_名前_0_0 and ?",
    "/* open -- # ; */ \\N \\0 %_",
    "名前 Größe ß",
};

// CellValue(2, "plain") gives "2|plain". A value written into the wrong column would carry the
// wrong number and show up in the comparison.
std::string CellValue(std::size_t column, const std::string& value) { return std::to_string(column) + "|" + value; }

// Every name is quoted by the test's own Q, so the table exists exactly as named before the
// program touches it.
std::string CreateTableSql(const std::string& table) {
    std::string sql = "CREATE TABLE " + Q(table) + " (" + Q(kKeyColumn) + " INT PRIMARY KEY";
    for (const auto& c : kTextColumns) sql += ", " + Q(c) + " TEXT";
    return sql + ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
}

// Each row becomes <r><id>n</id> followed by one element per text column. For example, (1,
// "plain") yields <c0>0|plain</c0> through <c5>5|plain</c5>, matching DataItem=<rows>|<r> in the
// session.
std::string RecordsXml(const std::vector<std::pair<int, std::string>>& rows) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
    for (const auto& [id, value] : rows) {
        xml += "  <r><id>" + std::to_string(id) + "</id>";
        for (std::size_t c = 0; c < kTextColumns.size(); ++c)
            xml += "<c" + std::to_string(c) + ">" + XmlText(CellValue(c, value)) + "</c" + std::to_string(c) + ">";
        xml += "</r>\n";
    }
    return xml + "</rows>\n";
}

// Key first, then each text column, each entry written as name*type**. The names go in raw, so the
// program has to split the list and quote every name itself.
std::string DestFields() {
    std::string fields = kKeyColumn + "*int**";
    for (const auto& c : kTextColumns) fields += "|" + c + "*text**";
    return fields;
}

// ErrorsToAllow=0 turns any rejected row into a failed run, which is why the duplicate case
// expects exit code 1. The extra lines go after the standard keys, for example UpdateKey or the
// SaveToSql keys.
std::string HostileSession(const std::string& table, int loadType, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> lines = {"[Load]",
                                      "ConvertType=XmlToTable",
                                      "SourceFile=rows.xml",
                                      "DataItem=<rows>|<r>",
                                      "Sublevel=1",
                                      "DestTable=" + table,
                                      "LoadType=" + std::to_string(loadType),
                                      "DestFields=" + DestFields(),
                                      "ErrorsToAllow=0"};
    lines.insert(lines.end(), extra.begin(), extra.end());
    return Crlf(lines);
}

// The whole table as the test reads it, every column by its name.
std::vector<std::string> TableRows(TDb& db, const std::string& table) {
    std::string columns = Q(kKeyColumn);
    for (const auto& c : kTextColumns) columns += "," + Q(c);
    return db.Rows("SELECT " + columns + " FROM " + Q(table) + " ORDER BY 1");
}

// viaXml turns each LF into CR LF, as the XML reader delivers it. For example, "two\nlines" in
// column 4 is expected as "4|two\r\nlines". Paths that skip the XML reader pass false.
std::vector<std::string> ExpectedRows(const std::vector<std::pair<int, std::string>>& rows, bool viaXml = true) {
    std::vector<std::string> lines;
    for (const auto& [id, value] : rows) {
        std::string line = std::to_string(id);
        std::string stored;
        for (const char ch : value) stored += ch == '\n' && viaXml ? std::string("\r\n") : std::string(1, ch);
        for (std::size_t c = 0; c < kTextColumns.size(); ++c) line += "|" + CellValue(c, stored);
        lines.push_back(line);
    }
    return lines;
}

// Ids 1 to 8, one for each entry of kValues, in order.
std::vector<std::pair<int, std::string>> AllRows() {
    std::vector<std::pair<int, std::string>> rows;
    for (std::size_t i = 0; i < kValues.size(); ++i) rows.emplace_back(static_cast<int>(i + 1), kValues[i]);
    return rows;
}

// The victim table holds the single row "still here", so a DROP or a DELETE run from any injected
// text fails this check.
void ExpectVictimIntact(TDb& db) {
    EXPECT_EQ(db.Rows("SELECT v FROM " + kVictim), (std::vector<std::string>{"still here"}));
}

// Resets the victim to exactly one row before each test, so a leftover from an earlier run cannot
// hide a deletion.
void CreateVictim(TDb& db) {
    db.Exec("CREATE TABLE IF NOT EXISTS " + kVictim + " (v VARCHAR(20))");
    db.Exec("DELETE FROM " + kVictim);
    db.Exec("INSERT INTO " + kVictim + " VALUES ('still here')");
}

// table is the number passed to TableName. loadType is the numeric LoadType written into the
// session. exitCode is the code the case expects.
struct TNameCase {
    const char* label;
    int table;
    int loadType;
    bool withDuplicate;  // a second row with key 1 in the same batch: the whole batch goes
                         // through the literal statements, one by one
    std::vector<std::string> extraKeys;
    int exitCode;
};

class HostileNames : public TImport, public testing::WithParamInterface<TNameCase> {};

TEST_P(HostileNames, StoreEveryValueInExactlyItsColumnAndRunNothingElse) {
    OSTRELLA_REQUIRE_MARIADB(server);
    const TNameCase& c = GetParam();
    TTempDir dir;
    TDb db(server);
    CreateVictim(db);
    const std::string table = TableName(c.table);
    db.Exec("DROP TABLE IF EXISTS " + Q(table));
    db.Exec(CreateTableSql(table));
    auto rows = AllRows();
    // Only the upsert case starts with a row, key 1 with "old" in the first text column. The
    // expected rows contain no "old", so the run must update that row in place.
    if (c.loadType == 3) db.Exec("INSERT INTO " + Q(table) + " (" + Q(kKeyColumn) + ", " + Q(kTextColumns[0]) +
                                 ") VALUES (1, 'old')");
    auto sourceRows = rows;
    // The duplicate is inserted at index 3, after ids 1 to 3 and in the same batch. The expected
    // rows are built from rows without it: key 1 keeps the first values, and the duplicate has to
    // appear in the rejected-rows file.
    if (c.withDuplicate) sourceRows.insert(sourceRows.begin() + 3, {1, "duplicate"});
    dir.Write("rows.xml", RecordsXml(sourceRows));
    dir.Write("job.xif", HostileSession(table, c.loadType, c.extraKeys));

    const TRun r = Run(server, dir.Path(), {"session=job.xif"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.log << r.err;
    EXPECT_EQ(TableRows(db, table), ExpectedRows(rows)) << r.log;
    ExpectVictimIntact(db);
    if (c.withDuplicate) {
        // The rejected-rows file is named after the source, rows.xml, and lies beside it.
        ASSERT_TRUE(fs::exists(dir.Path() / "rows_bad.txt")) << r.log;
        EXPECT_NE(ReadFileBytes(dir.Path() / "rows_bad.txt").find("duplicate"), std::string::npos);
    }
    db.Exec("DROP TABLE " + Q(table));
}

INSTANTIATE_TEST_SUITE_P(
    WritePaths, HostileNames,
    testing::Values(TNameCase{"bound_parameters", 1, 0, false, {}, 0},
                    TNameCase{"literal_fallback_after_failed_batch", 2, 0, true, {}, 1},
                    TNameCase{"row_by_row_upsert", 3, 3, false, {"UpdateKey=" + kKeyColumn}, 0},
                    TNameCase{"replace", 4, 1, false, {}, 0}),
    [](const testing::TestParamInfo<TNameCase>& p) { return std::string(p.param.label); });

// The SQL script of an import, run afterwards by the mariadb client and by the program's own
// dest_sql, gives the same table.
TEST_F(TImport, SqlScriptWithHostileNamesAndValuesRunsToTheSameTable) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    TDb db(server);
    CreateVictim(db);
    const std::string table = TableName(5);
    db.Exec("DROP TABLE IF EXISTS " + Q(table));
    db.Exec(CreateTableSql(table));
    dir.Write("rows.xml", RecordsXml(AllRows()));
    // LoadType 1 with SaveToSql: the import only writes out.sql. The table receives its rows
    // later, from the mariadb client and from dest_sql.
    dir.Write("job.xif", HostileSession(table, 1, {"SaveToSql=1", "SaveToSqlFile=out.sql", "SqlToSqlEncoding=UTF-8"}));
    // Row 99 is there before the run. A count of 1 afterwards shows the program did not touch the
    // table, and running the script must remove the row again.
    db.Exec("INSERT INTO " + Q(table) + " (" + Q(kKeyColumn) + ") VALUES (99)");

    const TRun r = Run(server, dir.Path(), {"session=job.xif"});
    ASSERT_EQ(r.exitCode, 0) << r.log << r.err;
    ASSERT_TRUE(fs::exists(dir.Path() / "out.sql")) << r.log;
    // Nothing reached the table: the statements went into the script.
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM " + Q(table)), (std::vector<std::string>{"1"}));

    const std::string client = "mariadb --no-defaults --default-character-set=utf8mb4 -h" + server.host +
                               " -P" + std::to_string(server.port) + " -u" + server.user + " " + server.database +
                               " < " + (dir.Path() / "out.sql").string();
    // MYSQL_PWD keeps the password off the client's command line. It is removed again at once,
    // because Run copies this environment into the later children.
    setenv("MYSQL_PWD", server.password.c_str(), 1);
    const int clientStatus = std::system(client.c_str());
    unsetenv("MYSQL_PWD");
    // On failure the message prints the script, so the statement the client rejected can be seen.
    ASSERT_EQ(clientStatus, 0) << ReadFileBytes(dir.Path() / "out.sql");
    EXPECT_EQ(TableRows(db, table), ExpectedRows(AllRows()));
    ExpectVictimIntact(db);

    // Row 99 is put back, so the dest_sql run has to perform the Replace in the script once more
    // rather than find the table already right.
    db.Exec("INSERT INTO " + Q(table) + " (" + Q(kKeyColumn) + ") VALUES (99)");
    TRunOptions sqlRun;
    // A separate log name keeps the first run's run.log apart from this run's log.
    sqlRun.logFile = "sql.log";
    const TRun again = Run(server, dir.Path(), {"dest_sql=out.sql"}, sqlRun);
    EXPECT_EQ(again.exitCode, 0) << again.log << again.err;
    EXPECT_EQ(TableRows(db, table), ExpectedRows(AllRows())) << again.log;
    ExpectVictimIntact(db);
    db.Exec("DROP TABLE " + Q(table));
}

// A table the program creates from a definition with such names, then imports into.
TEST_F(TImport, TableCreatedWithHostileNamesTakesTheImport) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    TDb db(server);
    CreateVictim(db);
    const std::string table = TableName(6);
    db.Exec("DROP TABLE IF EXISTS " + Q(table));

    ostrella::TMysqlConnection connection;
    connection.Connect(ostrella::test::ConnectParamsOf(server));
    ostrella::TTableInfo info;
    info.Schema = server.database;
    info.TableName = table;
    info.AddField(kKeyColumn, "int", true, true);
    // Every text column gets the same injected-looking string as its extra argument. After a
    // key-only insert, the read at 747 shows that string as the column's value.
    for (const auto& c : kTextColumns) info.AddField(c, "varchar(200)", false, false, false, "'); DROP TABLE " + kVictim + "; --");
    // The index name holds a backtick and a DROP as well, so the creator's quoting of index names
    // is checked too.
    info.AddIndexColumn("ix`; DROP TABLE " + kVictim + "; --", kTextColumns[0], false);
    ostrella::TMysqlTableCreator creator;
    creator.SetConnection(&connection);
    creator.SetTableInfo(&info);
    ASSERT_TRUE(creator.CreateTable());
    ExpectVictimIntact(db);
    std::vector<std::string> expectedColumns = {kKeyColumn};
    expectedColumns.insert(expectedColumns.end(), kTextColumns.begin(), kTextColumns.end());
    // Comparing names in ordinal order shows that every column was created with exactly its name
    // and in the given order.
    EXPECT_EQ(db.Rows("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                      "TABLE_NAME=" + Lit(table) + " ORDER BY ORDINAL_POSITION"),
              expectedColumns);
    db.Exec("INSERT INTO " + Q(table) + " (" + Q(kKeyColumn) + ") VALUES (0)");
    EXPECT_EQ(db.Rows("SELECT " + Q(kTextColumns[3]) + " FROM " + Q(table)),
              (std::vector<std::string>{"'); DROP TABLE " + kVictim + "; --"}));
    // The probe row is removed so that the import starts on an empty table.
    db.Exec("DELETE FROM " + Q(table));

    dir.Write("rows.xml", RecordsXml(AllRows()));
    dir.Write("job.xif", HostileSession(table, 0));
    const TRun r = Run(server, dir.Path(), {"session=job.xif"});
    EXPECT_EQ(r.exitCode, 0) << r.log << r.err;
    EXPECT_EQ(TableRows(db, table), ExpectedRows(AllRows())) << r.log;
    ExpectVictimIntact(db);
    db.Exec("DROP TABLE " + Q(table));
}

// A SQL file run by dest_sql that creates such a table itself: the script runner must not cut
// statements at a ";" or a comment marker inside a quoted name or literal.
TEST_F(TImport, DestSqlFileWithHostileNamesRunsStatementByStatement) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    TDb db(server);
    CreateVictim(db);
    const std::string table = TableName(7);
    db.Exec("DROP TABLE IF EXISTS " + Q(table));
    // Statements end with a plain LF, and the values never pass through XML. That is why the
    // expected rows at 778 use viaXml false.
    std::string script = CreateTableSql(table) + ";\n";
    for (const auto& [id, value] : AllRows()) {
        script += "INSERT INTO " + Q(table) + " VALUES (" + std::to_string(id);
        for (std::size_t c = 0; c < kTextColumns.size(); ++c) script += ", " + Lit(CellValue(c, value));
        script += ");\n";
    }
    dir.Write("make.sql", script);
    const TRun r = Run(server, dir.Path(), {"dest_sql=make.sql"});
    EXPECT_EQ(r.exitCode, 0) << r.log << r.err;
    EXPECT_EQ(TableRows(db, table), ExpectedRows(AllRows(), false)) << r.log;
    ExpectVictimIntact(db);
    db.Exec("DROP TABLE IF EXISTS " + Q(table));
}

// Values an XML file cannot carry (NUL, a bare CR) go through the writer itself, into a table
// with the same names: every write path stores the same bytes.
const std::vector<std::string> kWriterValues = {
    std::string("nul\0byte", 8),
    "'); DROP TABLE " + kVictim + "; --",
    "It's C:\\x \"q\" \\' end\\",
    "emoji \xF0\x9F\x98\x80",
    "cr\r\nlf\nbare\rcr",
    "`) values (1); DROP TABLE " + kVictim + "; -- ",
    ":p_G_0 :p__p_G_0____p_N_0_0",
    "\\'); DROP TABLE " + kVictim + "; -- ",
};

// mode is passed as the writer's forced write mode. loadType is the text form stored in the table
// struct.
struct TWriterPathCase {
    const char* label;
    const char* mode;      // empty: the writer's own choice (bulk for Append)
    bool withDuplicate;    // a failing row sends the batch through the literal statements
    const char* loadType;
};

// Drives the writer classes directly on a connection and never starts the program, so it needs no
// TImport.
class HostileWriter : public testing::TestWithParam<TWriterPathCase> {};

std::string WriterTable(const std::string& label) { return "hw_" + label + "`; DROP TABLE " + kVictim + "; --"; }
// The third name mimics the parameter references the writer could generate for the first two
// columns. The fourth closes a quoted name and adds a DROP.
const std::vector<std::string> kWriterColumns = {"G", "N", ":p_G_0 :p_N_0", "x`; DROP TABLE " + kVictim + "; --"};

std::vector<std::string> WriterExpected() {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < kWriterValues.size(); ++i) {
        std::string line = std::to_string(i + 1);
        for (std::size_t c = 0; c < kWriterColumns.size(); ++c) line += "|" + CellValue(c, kWriterValues[i]);
        rows.push_back(line);
    }
    return rows;
}

// Dropped and created anew each time, so that the rows read back come only from this run.
void CreateWriterTable(TDb& db, const std::string& table) {
    db.Exec("DROP TABLE IF EXISTS " + Q(table));
    std::string sql = "CREATE TABLE " + Q(table) + " (id INT PRIMARY KEY";
    for (const auto& c : kWriterColumns) sql += ", " + Q(c) + " TEXT";
    db.Exec(sql + ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
}

std::vector<std::string> WriterRows(TDb& db, const std::string& table) {
    std::string columns = "id";
    for (const auto& c : kWriterColumns) columns += "," + Q(c);
    return db.Rows("SELECT " + columns + " FROM " + Q(table) + " ORDER BY id");
}

TEST_P(HostileWriter, StoresEveryByteOfEveryValue) {
    OSTRELLA_REQUIRE_MARIADB(server);
    const TWriterPathCase& c = GetParam();
    TDb db(server);
    CreateVictim(db);
    const std::string table = WriterTable(c.label);
    CreateWriterTable(db, table);
    // For Upsert, key 1 already holds "old", so the one_by_one path must update it and leave no
    // trace of the old value.
    if (std::string(c.loadType) == "Upsert") db.Exec("INSERT INTO " + Q(table) + " (id, G) VALUES (1, 'old')");

    ostrella::TMysqlConnection connection;
    connection.Connect(ostrella::test::ConnectParamsOf(server));
    ostrella::TMysqlDBDictionary dictionary;
    dictionary.SetConnection(&connection);
    ostrella::TDBTableStruct ts;
    ts.SetDBType("Mysql");
    ts.Schema = server.database;
    ts.TableName = table;
    ts.LoadType = c.loadType;
    ts.UpdateKey = "id";
    // The table already exists at this point, and FillStruct receives the live connection and
    // dictionary together with ts.
    ostrella::FillStruct(ts, connection, dictionary);

    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < kWriterValues.size(); ++i) {
        std::vector<std::string> row = {std::to_string(i + 1)};
        for (std::size_t col = 0; col < kWriterColumns.size(); ++col) row.push_back(CellValue(col, kWriterValues[i]));
        rows.push_back(row);
        // Right after the third row, a second row with key 1 goes into the batch, carrying "dup"
        // in all four columns. It has to fail while the rows around it are kept.
        if (c.withDuplicate && i == 2) rows.push_back({"1", "dup", "dup", "dup", "dup"});
    }
    ostrella::TMysqlWriter writer;
    writer.SetForcedWriteMode(c.mode);
    writer.SetConnection(&connection);
    writer.SetTableStruct(&ts);
    // BeforeWork comes before the first row. FlushBatch and AfterWork come after the last one, so
    // that rows still held in an unfilled batch get sent.
    writer.BeforeWork();
    int failed = 0;
    for (const auto& row : rows) {
        writer.NewRow();
        for (std::size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
        try {
            writer.Write();
        } catch (const std::exception&) {
            // In batch mode one exception stands for the whole batch, so the batch's error count
            // is added. Otherwise the failure is a single row. With the duplicate case the total
            // must come to exactly 1.
            failed += writer.IsBatchWrite() ? writer.GetErrorCount() : 1;
        }
    }
    // Rows left in the last unfilled batch go out only through FlushBatch. Its failures are
    // counted the same way as above.
    if (writer.IsBatchWrite()) {
        try {
            writer.FlushBatch();
        } catch (const std::exception&) {
            failed += writer.GetErrorCount();
        }
    }
    writer.AfterWork();
    EXPECT_EQ(failed, c.withDuplicate ? 1 : 0);
    EXPECT_EQ(WriterRows(db, table), WriterExpected());
    ExpectVictimIntact(db);
    db.Exec("DROP TABLE " + Q(table));
}

INSTANTIATE_TEST_SUITE_P(Paths, HostileWriter,
                         testing::Values(TWriterPathCase{"bulk", "", false, "Append"},
                                         TWriterPathCase{"literal", "", true, "Append"},
                                         TWriterPathCase{"row", "one_by_one", false, "Upsert"},
                                         TWriterPathCase{"values", "values_array", false, "Append"},
                                         TWriterPathCase{"loader", "loader", false, "Append"}),
                         [](const testing::TestParamInfo<TWriterPathCase>& p) { return std::string(p.param.label); });

TEST(HostileScript, RunByTheClientStoresEveryByteOfEveryValue) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TDb db(server);
    CreateVictim(db);
    const std::string table = WriterTable("script");
    CreateWriterTable(db, table);
    // Row 99 shows whether the script writer touched the table. The Replace in the script must
    // remove it later.
    db.Exec("INSERT INTO " + Q(table) + " (id) VALUES (99)");

    ostrella::TMysqlConnection connection;
    connection.Connect(ostrella::test::ConnectParamsOf(server));
    ostrella::TMysqlDBDictionary dictionary;
    dictionary.SetConnection(&connection);
    ostrella::TDBTableStruct ts;
    ts.SetDBType("Mysql");
    ts.Schema = server.database;
    ts.TableName = table;
    ts.LoadType = "Replace";
    ostrella::FillStruct(ts, connection, dictionary);

    TTempDir dir;
    // The script writer gets a file name but no connection, so any row reaching the table would
    // show at 929.
    ostrella::TSqlWriter writer;
    writer.SetTableStruct(&ts);
    writer.SetFileName((dir.Path() / "out.sql").string());
    writer.SetEncodingName("UTF-8");
    writer.BeforeWork();
    for (std::size_t i = 0; i < kWriterValues.size(); ++i) {
        writer.NewRow();
        writer.SetValue(0, std::to_string(i + 1));
        for (std::size_t col = 0; col < kWriterColumns.size(); ++col)
            writer.SetValue(static_cast<int>(col + 1), CellValue(col, kWriterValues[i]));
        writer.Write();
    }
    writer.AfterWork();
    EXPECT_EQ(WriterRows(db, table).size(), 1u) << "the script writer wrote to the table";

    const std::string client = "mariadb --no-defaults --default-character-set=utf8mb4 -h" + server.host +
                               " -P" + std::to_string(server.port) + " -u" + server.user + " " + server.database +
                               " < " + (dir.Path() / "out.sql").string();
    setenv("MYSQL_PWD", server.password.c_str(), 1);
    const int status = std::system(client.c_str());
    unsetenv("MYSQL_PWD");
    ASSERT_EQ(status, 0) << ReadFileBytes(dir.Path() / "out.sql");
    EXPECT_EQ(WriterRows(db, table), WriterExpected());
    ExpectVictimIntact(db);

    // The same script on a server that treats a backslash as an ordinary character: values with
    // a backslash come out with more of them, but every statement keeps its bounds and nothing
    // else runs.
    setenv("MYSQL_PWD", server.password.c_str(), 1);
    // Runs the same script with backslash escapes off. The run must still end with exit 0 and
    // leave the victim in place.
    const int plainStatus = std::system(("mariadb --no-defaults --default-character-set=utf8mb4 "
                                         "--init-command=\"SET SESSION sql_mode='NO_BACKSLASH_ESCAPES'\" -h" +
                                         server.host + " -P" + std::to_string(server.port) + " -u" + server.user +
                                         " " + server.database + " < " + (dir.Path() / "out.sql").string())
                                            .c_str());
    unsetenv("MYSQL_PWD");
    EXPECT_EQ(plainStatus, 0);
    ExpectVictimIntact(db);
    const auto rows = WriterRows(db, table);
    // Still eight rows: each statement ran exactly as a whole, and no extra statement added or
    // removed any row.
    ASSERT_EQ(rows.size(), kWriterValues.size());
    // Value 1 contains no backslash, so it has to match exactly under both modes.
    EXPECT_EQ(rows[1], WriterExpected()[1]) << "a value without a backslash is stored as it is";
    db.Exec("DROP TABLE " + Q(table));
}

// ---------------------------------------------------------------------------------------------
// Session keys and arguments that point where they must not.

const char* kSmallXml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n  <r><id>1</id><v>one</v></r>\n</rows>\n";

// The default table hx_small and the two columns id and v fit kSmallXml, whose one row is id 1, v
// "one".
std::string SmallSession(const std::vector<std::string>& extra, const std::string& table = "hx_small") {
    std::vector<std::string> lines = {"[Load]",       "ConvertType=XmlToTable", "SourceFile=src.xml",
                                      "DataItem=<rows>|<r>", "Sublevel=1", "DestTable=" + table,
                                      "LoadType=0",    "DestFields=id*int**|v*varchar(20)**"};
    lines.insert(lines.end(), extra.begin(), extra.end());
    return Crlf(lines);
}

// exitCode 1 means an item was refused and the refusal was written to the run log. Exit code 2
// means a command-line logfile was refused, with the reason on standard error.
struct TRefusalCase {
    const char* label;
    std::vector<std::string> sessionKeys;
    std::string logFile;       // the "logfile" argument
    int exitCode;
    std::string inLog;         // expected in the run log (empty: none expected)
    std::string inStderr;      // expected on standard error (empty: none expected)
};

class Refusals : public TImport, public testing::WithParamInterface<TRefusalCase> {};

TEST_P(Refusals, LeaveTheInputsAsTheyWereAndNameTheSetting) {
    OSTRELLA_REQUIRE_MARIADB(server);
    const TRefusalCase& c = GetParam();
    TTempDir dir;
    TDb db(server);
    db.Exec("DROP TABLE IF EXISTS hx_small");
    db.Exec("CREATE TABLE hx_small (id INT PRIMARY KEY, v VARCHAR(20))");
    dir.Write("src.xml", kSmallXml);
    const std::string session = SmallSession(c.sessionKeys);
    dir.Write("job.xif", session);

    TRunOptions o;
    o.logFile = c.logFile;
    const TRun r = Run(server, dir.Path(), {"session=job.xif"}, o);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.log << r.err;
    // Both inputs must be byte-for-byte as written, not merely still present.
    EXPECT_EQ(ReadFileBytes(dir.Path() / "src.xml"), kSmallXml);
    EXPECT_EQ(ReadFileBytes(dir.Path() / "job.xif"), session);
    // No backup copy may be left either, which would show that the file had been moved aside or
    // rewritten.
    for (const char* left : {"src.xml.bak", "job.xif.bak"}) EXPECT_FALSE(fs::exists(dir.Path() / left)) << left;
    // The refusal comes before any row is written, so the table stays empty.
    EXPECT_EQ(db.Rows("SELECT COUNT(*) FROM hx_small"), (std::vector<std::string>{"0"}));
    if (!c.inLog.empty()) {
        EXPECT_NE(r.log.find(c.inLog), std::string::npos) << r.log;
    }
    if (!c.inStderr.empty()) {
        EXPECT_NE(r.err.find(c.inStderr), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    testing::Values(
        TRefusalCase{"session_log_file_is_the_source", {"LogFile=src.xml"}, "run.log", 1,
                     "Log File can not set to Source Data File.", ""},
        TRefusalCase{"script_file_is_the_source",
                     {"SaveToSql=1", "SaveToSqlFile=src.xml"},
                     "run.log",
                     1,
                     "SaveToSqlFile \"src.xml\" is the source file of this item; the script would replace it",
                     ""},
        TRefusalCase{"script_file_is_the_session",
                     {"SaveToSql=1", "SaveToSqlFile=job.xif"},
                     "run.log",
                     1,
                     "SaveToSqlFile \"job.xif\" is the session file; the script would replace it",
                     ""},
        TRefusalCase{"command_line_log_is_the_source", {}, "src.xml", 2, "",
                     "error: logfile \"src.xml\" is the source file of session \"job.xif\"; the run log would be "
                     "written into it"},
        TRefusalCase{"command_line_log_is_the_session", {}, "job.xif", 2, "",
                     "error: logfile \"job.xif\" is the session file \"job.xif\"; the run log would be written into it"},
        TRefusalCase{"command_line_log_is_the_script",
                     {"SaveToSql=1", "SaveToSqlFile=out.sql"},
                     "out.sql",
                     2,
                     "",
                     "error: logfile \"out.sql\" is the SQL script (SaveToSqlFile) of session \"job.xif\"; the run log "
                     "would be written into it"}),
    [](const testing::TestParamInfo<TRefusalCase>& p) { return std::string(p.param.label); });

// A folder session whose folder holds "a.xml" and "a_bad.txt", both sources: the rejected-rows
// file of the first is the second source. Neither a run that rejects nothing (which would delete
// an earlier rejected-rows file) nor one that rejects rows may take that source away; the run log
// may not lie among the sources either.
TEST_F(TImport, FolderSessionKeepsASourceNamedLikeAnotherOnesRejectedRows) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TDb db(server);
    for (const bool rejects : {false, true}) {
        TTempDir dir;
        db.Exec("DROP TABLE IF EXISTS hx_folder");
        db.Exec("CREATE TABLE hx_folder (id INT PRIMARY KEY, v VARCHAR(20))");
        // With rejects set, the second row of a.xml has id "x" and fails as a number. That is the
        // case in which a rejected-rows file would be written.
        const std::string first = rejects ? "<rows><r><id>1</id><v>one</v></r><r><id>x</id><v>bad</v></r></rows>\n"
                                          : "<rows><r><id>1</id><v>one</v></r></rows>\n";
        const std::string second = "<rows><r><id>2</id><v>two</v></r></rows>\n";
        dir.Write("in/a.xml", first);
        dir.Write("in/a_bad.txt", second);
        std::string session = SmallSession({}, "hx_folder");
        // The 42 characters replaced are "ConvertType=XmlToTable", CR LF and "SourceFile=src.xml"
        // (22 + 2 + 18). They become folder settings with an empty SourceFile. The filter *.*
        // makes a.xml and a_bad.txt both sources.
        session.replace(session.find("ConvertType=XmlToTable\r\nSourceFile=src.xml"), 42,
                        "ConvertType=XmlSetToTable\r\nSourceType=XmlSet\r\nDestType=Table\r\nDataFolder=in\r\n"
                        "Recursive=0\r\nFilter=*.*\r\nMoveFiles=0\r\nMapColumns=0\r\nSourceFile=");
        dir.Write("all.xin", session);

        const TRun r = Run(server, dir.Path(), {"session=all.xin"});
        EXPECT_EQ(r.exitCode, 1) << r.log << r.err;
        EXPECT_EQ(ReadFileBytes(dir.Path() / "in" / "a.xml"), first);
        EXPECT_EQ(ReadFileBytes(dir.Path() / "in" / "a_bad.txt"), second) << r.log;
        EXPECT_NE(r.log.find("The rejected-rows file \"in/a_bad.txt\" of \"in/a.xml\" is a source file of this "
                             "session; rename one of them"),
                  std::string::npos)
            << r.log;
        // Only a_bad.txt is imported as a source: a.xml is refused, so its row "1|one" never
        // arrives.
        EXPECT_EQ(db.Rows("SELECT id, v FROM hx_folder ORDER BY id"), (std::vector<std::string>{"2|two"})) << r.log;

        TRunOptions inFolder;
        // The log would fall inside the source folder and match the filter *.*, so the run is
        // refused with exit code 2. The check at 1079 shows that the file was never created.
        inFolder.logFile = "in/run.log";
        const TRun l = Run(server, dir.Path(), {"session=all.xin"}, inFolder);
        EXPECT_EQ(l.exitCode, 2);
        EXPECT_EQ(l.err, "error: logfile \"in/run.log\" would be one of the source files of session \"all.xin\" "
                         "(folder \"in\", filter \"*.*\"); the run log would be written into it\n");
        EXPECT_FALSE(fs::exists(dir.Path() / "in" / "run.log"));
    }
    db.Exec("DROP TABLE hx_folder");
}

// A target table or schema made of SQL never runs as SQL: the item fails on a table of that
// exact name, and the run says which.
TEST_F(TImport, InjectedDestTableOrSchemaOnlyNamesATable) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    TDb db(server);
    CreateVictim(db);
    dir.Write("src.xml", kSmallXml);
    const std::string tableInjection = kVictim + "`; DROP TABLE " + kVictim + "; -- ";
    const std::string schemaInjection = server.database + "`; DROP TABLE " + kVictim + "; --";
    struct TCase {
        std::vector<std::string> keys;
        std::string inLog;
    };
    const TCase cases[] = {
        {{"DestTable=" + tableInjection},
         "Table \"" + server.database + "." + kVictim + "`; DROP TABLE " + kVictim + "; --\" does not exist"},
        {{"DestTable=" + kVictim + "' OR '1'='1"},
         "Table \"" + server.database + "." + kVictim + "' OR '1'='1\" does not exist"},
        {{"DestSchema=" + schemaInjection}, "Schema \"" + schemaInjection + "\" does not exist"},
    };
    for (const auto& c : cases) {
        // The session is built with DestTable=x and those 13 characters, CR LF included, are then
        // cut out, so each case supplies its own target.
        std::string session = SmallSession({}, "x");
        const auto at = session.find("DestTable=x\r\n");
        session.erase(at, 13);
        for (const auto& k : c.keys) session += k + "\r\n";
        // The schema case still needs a table, so the existing victim table is named. The failure
        // must then come from the schema name alone.
        if (c.keys[0].rfind("DestSchema", 0) == 0) session += "DestTable=" + kVictim + "\r\n";
        dir.Write("job.xif", session);
        const TRun r = Run(server, dir.Path(), {"session=job.xif"});
        // The expected message for the first case ends the name at "--", without the trailing
        // space that tableInjection carries.
        EXPECT_EQ(r.exitCode, 1) << c.keys[0] << "\n" << r.log << r.err;
        if (!c.inLog.empty()) {
            EXPECT_NE(r.log.find(c.inLog), std::string::npos) << r.log;
        }
        ExpectVictimIntact(db);
    }
}

// A date format from the session's field list ends up in the statement: as the quoted format of
// str_to_date, or (holding the word ParamName) as an expression around the value. Neither may
// run a second statement.
TEST_F(TImport, DateFormatsFromTheSessionRunNoSecondStatement) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TDb db(server);
    CreateVictim(db);
    struct TCase {
        std::string format;
        int exitCode;
        std::vector<std::string> rows;
    };
    // The second format holds the word ParamName, so it becomes an expression around the value and
    // the item fails with exit code 1. No row is stored, and the victim must survive.
    const TCase cases[] = {
        // The quoted format stays one literal; the server reads the date and ignores the rest.
        {"%Y-%m-%d'); DROP TABLE " + kVictim + "; -- ", 0, {"1|2024-03-05 00:00:00"}},
        {"ParamName); DROP TABLE " + kVictim + "; -- ", 1, {}},
        {"%Y-%m-%d", 0, {"1|2024-03-05 00:00:00"}},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        db.Exec("DROP TABLE IF EXISTS hx_dates");
        db.Exec("CREATE TABLE hx_dates (id INT PRIMARY KEY, d DATETIME)");
        dir.Write("src.xml", "<rows><r><id>1</id><d>2024-03-05</d></r></rows>\n");
        std::string session = SmallSession({}, "hx_dates");
        const std::string fields = "DestFields=id*int**|v*varchar(20)**";
        // The field list is rewritten so that the second column is d with type datetime and the
        // case's format as the third part of the entry.
        session.replace(session.find(fields), fields.size(), "DestFields=id*int**|d*datetime*" + c.format + "*");
        dir.Write("job.xif", session);
        const TRun r = Run(server, dir.Path(), {"session=job.xif"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.format << "\n" << r.log << r.err;
        EXPECT_EQ(db.Rows("SELECT id, d FROM hx_dates"), c.rows) << c.format << "\n" << r.log;
        ExpectVictimIntact(db);
    }
    db.Exec("DROP TABLE hx_dates");
}

// ---------------------------------------------------------------------------------------------
// Secrets: the clear-text password appears in nothing the run leaves behind.

// Every regular file below the folder whose content holds the text.
std::vector<std::string> FilesHolding(const fs::path& dir, const std::string& text) {
    // Reads every regular file completely, logs, standard output and standard error, rejected
    // rows, scripts and the home folder below dir included. It returns the paths relative to dir
    // so that a failure names them briefly.
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        if (ReadFileBytes(entry.path()).find(text) != std::string::npos)
            found.push_back(fs::relative(entry.path(), dir).string());
    }
    return found;
}

struct TSecretCase {
    const char* label;
    bool onCommandLine;  // mysql_password=...; otherwise the session's stored, enciphered password
};

class Secrets : public TImport, public testing::WithParamInterface<TSecretCase> {};

TEST_P(Secrets, TheClearPasswordIsInNoFileAndNotInTheVisibleCommandLine) {
    OSTRELLA_REQUIRE_MARIADB(server);
    // A short password could turn up inside unrelated bytes and make the scan fail for no reason.
    ASSERT_GE(server.password.size(), 8u) << "the scan needs a password that cannot occur by chance";
    TTempDir dir;
    TDb db(server);
    const std::string table = std::string("hx_secret_") + GetParam().label;
    db.Exec("DROP TABLE IF EXISTS " + table);
    db.Exec("CREATE TABLE " + table + " (id INT PRIMARY KEY, v VARCHAR(20))");
    // Row 2 exists already, so the source's id 2 fails as a duplicate next to the bad number "x".
    // Both fill the rejected-rows file.
    db.Exec("INSERT INTO " + table + " VALUES (2, 'kept')");
    // Rows that fail (a duplicate key, a bad number) fill the rejected-rows file and the error
    // log lines; the script file holds the statements of a second run.
    dir.Write("src.xml",
              "<?xml version=\"1.0\"?>\n<rows><r><id>1</id><v>one</v></r><r><id>2</id><v>dup</v></r>"
              "<r><id>x</id><v>bad</v></r></rows>\n");
    // The stored logon: the password enciphered as the session file keeps it.
    std::vector<std::string> logon;
    // The session_file case writes a [TargetDB] section with the enciphered password. Run then
    // sends no logon arguments, so this section is the only way in.
    if (!GetParam().onCommandLine)
        logon = {"[TargetDB]", "SavePassword=1", "PasswordEncrypted=1",
                 "Password=" + ostrella::EncryptPassword(server.password), "UseSSH=0", "DBType=Mysql",
                 "Server=" + server.host, "Port=" + std::to_string(server.port), "Username=" + server.user,
                 "Database=" + server.database};
    std::vector<std::string> keys = {"ErrorsToAllow=0"};
    keys.insert(keys.end(), logon.begin(), logon.end());
    dir.Write("job.xif", SmallSession(keys, table));
    // A second session writes its statements to out/script.sql, so the scan also covers a script
    // file that the program created itself.
    keys = {"SaveToSql=1", "SaveToSqlFile=out/script.sql", "SqlToSqlEncoding=UTF-8"};
    keys.insert(keys.end(), logon.begin(), logon.end());
    dir.Write("script.xif", SmallSession(keys, table));

    TRunOptions o;
    o.logon = GetParam().onCommandLine;
    o.passwordOnCommandLine = GetParam().onCommandLine;
    o.watchTable = table;
    const TRun r = Run(server, dir.Path(), {"session=job.xif"}, o);
    EXPECT_EQ(r.exitCode, 1) << r.log << r.err;
    // Only row 1 is added, and row 2 keeps "kept": the rejected rows change nothing already in the
    // table.
    EXPECT_EQ(db.Rows("SELECT id, v FROM " + table + " ORDER BY id"), (std::vector<std::string>{"1|one", "2|kept"}))
        << r.log;
    ASSERT_TRUE(fs::exists(dir.Path() / "src_bad.txt")) << r.log;
    // Checks that the command line was read at all. An empty string would make the next check pass
    // without testing anything.
    EXPECT_NE(r.cmdline.find("session=job.xif"), std::string::npos) << "the command line was not read";
    EXPECT_EQ(r.cmdline.find(server.password), std::string::npos) << "visible to every user: " << r.cmdline;

    // The second run waits on no lock, so it is not held up and its command line is not read.
    o.watchTable.clear();
    const TRun s = Run(server, dir.Path(), {"session=script.xif"}, o);
    EXPECT_EQ(s.exitCode, 1) << s.log << s.err;
    ASSERT_TRUE(fs::exists(dir.Path() / "out" / "script.sql")) << s.log;

    // Runs after both runs, so every file either run left under dir is covered.
    EXPECT_EQ(FilesHolding(dir.Path(), server.password), std::vector<std::string>{});
    db.Exec("DROP TABLE " + table);
}

INSTANTIATE_TEST_SUITE_P(Logons, Secrets,
                         testing::Values(TSecretCase{"command_line", true}, TSecretCase{"session_file", false}),
                         [](const testing::TestParamInfo<TSecretCase>& p) { return std::string(p.param.label); });

}  // namespace
