// The command line as a user meets it: refused arguments, the one line of a run that cannot
// start, the run log on standard error, the dry run (check=1) that writes nothing, and the JSON
// summary of every run. Whole-program runs against the test MariaDB.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testsupport/UImportRun.h"
#include "testsupport/UTestSupport.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ostrella::test::Has;
using ostrella::test::Quote;
using ostrella::test::ReadFileBytes;
using ostrella::test::TDb;
using ostrella::test::TMariaDbAddress;
using ostrella::test::TTempDir;

struct TRun {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

struct TRunArgs {
    bool logon = true;      // the logon arguments of the test server
    std::string password;   // OSTRELLA_MYSQL_PASSWORD; the server's when empty
};

// Runs the program in `dir` (HOME and the config folder below it) with the arguments.
TRun RunProgram(const TMariaDbAddress& a, const fs::path& dir, const std::vector<std::string>& args,
                const TRunArgs& o = {}) {
    // The whole chain is created because HOME and XDG_CONFIG_HOME point below dir, and home/ is
    // also where out.txt and err.txt are written.
    fs::create_directories(dir / "home" / "config");
    // The environment is set inside the shell command, so only the child sees it. Every path and
    // value goes through Quote, so spaces or shell characters arrive as one word. timeout 120
    // bounds a hung run; after that, exitCode holds timeout's own status.
    std::string cmd = "cd " + Quote(dir.string()) + " && HOME=" + Quote((dir / "home").string()) +
                      " XDG_CONFIG_HOME=" + Quote((dir / "home" / "config").string()) +
                      " OSTRELLA_MYSQL_PASSWORD=" + Quote(o.password.empty() ? a.password : o.password) +
                      " timeout 120 " + Quote(OSTRELLA_EXE);
    // With logon false, no server, port, user or database argument is added; only
    // OSTRELLA_MYSQL_PASSWORD is still set.
    if (o.logon)
        cmd += " mysql_server=127.0.0.1 mysql_port=" + std::to_string(a.port) + " mysql_username=" + Quote(a.user) +
               " mysql_database=" + Quote(a.database);
    // Each argument is quoted on its own, so one holding a line break or a control byte, as the
    // refused-argument cases use, reaches the program as a single argument.
    for (const auto& arg : args) cmd += " " + Quote(arg);
    const fs::path out = dir / "home" / "out.txt", err = dir / "home" / "err.txt";
    // Standard input from /dev/null keeps the program from waiting on the terminal. The capture
    // files live under home/, which Snapshot skips, so they never count as changes to the folder.
    cmd += " </dev/null >" + Quote(out.string()) + " 2>" + Quote(err.string());
    // std::system returns a wait status. WIFEXITED and WEXITSTATUS take out the shell's exit code,
    // which is the last command's, here timeout's, which passes on the program's code.
    const int status = std::system(cmd.c_str());
    TRun r;
    // A run that did not end by a normal exit, for example one killed by a signal, is reported as
    // -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFileBytes(out);
    r.err = ReadFileBytes(err);
    return r;
}

// Splits at '\n' and drops the breaks. A trailing break adds no empty last line: "a\nb\n" gives
// two lines and "" gives none, so the tests can count the lines on standard error exactly. Empty
// lines between breaks are kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // A last line without a break is taken whole (substr to npos) and ends the loop.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Three records; the one with id `badId` (when not empty) cannot go into the INT column.
std::string RowsXml(const std::string& badId = "") {
    // With badId "abc", the second record's id cannot be stored in the INT column. A run then
    // reads 3 records, writes 2 and rejects 1, as the summary test expects.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n"
           "  <row><id>1</id><name>one</name><day>2026-03-04</day></row>\n"
           "  <row><id>" + (badId.empty() ? std::string("2") : badId) + "</id><name>two</name><day>2026-03-05</day></row>\n"
           "  <row><id>3</id><name>three</name><day>2026-03-06</day></row>\n</rows>\n";
}

// The keys every session shares, joined by Crlf. DestFields gives name*type*format* per column,
// with a format only for day; it is the one the dry-run log echoes as "format %Y-%m-%d".
std::string SessionKeys(const std::string& table, int loadType, const std::string& extra = "") {
    return ostrella::test::Crlf({"DataItem=<rows>|<row>", "Sublevel=1", "DestTable=" + table,
                                 "LoadType=" + std::to_string(loadType),
                                 "DestFields=id*int**|name*varchar(40)**|day*date*%Y-%m-%d*", "ErrorsToAllow=50"}) +
           extra;
}

// `source` is one key line such as SourceFile=...; a caller can pack more keys into it with an
// embedded "\r\n", as the unreachable-URL case does. `extra` is appended after the shared keys as
// given.
std::string FileSession(const std::string& source, const std::string& table, int loadType,
                        const std::string& extra = "") {
    return ostrella::test::Crlf({"[Load]", source}) + SessionKeys(table, loadType, extra);
}

// Resets the table to a single known row, id 900. A replace run then shows as the count moving
// from 1 to the loaded rows, and a dry run as that row alone remaining.
void MakeTable(TDb& db, const std::string& table) {
    db.Exec("DROP TABLE IF EXISTS " + table);
    db.Exec("CREATE TABLE " + table + " (id INT NOT NULL PRIMARY KEY, name VARCHAR(40), day DATE) CHARACTER SET utf8mb4");
    db.Exec("INSERT INTO " + table + " VALUES (900, 'old', '2001-01-01')");
}

// Every file below the folder (but home/, where the runner keeps its files) with its bytes and
// modification time.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    // Keys are paths relative to dir, so two snapshots of the same folder can be compared with ==.
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), dir).string();
        // home/ holds the capture files and the program's config, which change on every run.
        // disable_recursion_pending skips its contents, and continue leaves home itself out of the
        // map.
        if (name == "home") {
            it.disable_recursion_pending();
            continue;
        }
        // A folder's state is "<dir>" plus its write time, so adding or removing an entry changes
        // it. A file's state is its bytes plus its write time, so a rewrite with equal bytes is
        // still caught once the clock has moved.
        std::string state = it->is_directory() ? "<dir>" : ReadFileBytes(it->path());
        // count() is in the file clock's own units; only equality between two snapshots matters,
        // so the unit does not.
        state += "|" + std::to_string(fs::last_write_time(it->path()).time_since_epoch().count());
        files[name] = state;
    }
    return files;
}

// Every refused case must exit 2, print exactly two lines (the reason, then a usage line beginning
// "Usage: ostrella "), and leave no log file.
TEST(CmdLine, RefusedArgumentsSayWhyOnOneLineAndRunNothing) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    struct TCase {
        std::vector<std::string> args;
        std::string firstLine;
    };
    // The shared tail of the control-character message. The log\x1bfile case expects the name
    // shown with the byte written as \x1b.
    const std::string control = " holds a control character (a line break, a tab or another byte below 32); "
                                "no file name or value may hold one";
    // The "log\x1b" "file" literal is split because a hex escape takes every following hex digit:
    // "\x1bfile" would read \x1bf as one escape.
    const TCase cases[] = {
        {{"foo"}, "error: unknown argument: foo"},
        {{"/help"}, "error: unknown argument: /help"},
        {{"session=job.xif", "Sesion=job.xif"}, "error: unknown argument: Sesion"},
        {{"session=job\n.xif"}, "error: argument session" + control},
        {{"session=job\x01.xif"}, "error: argument session" + control},
        {{"log\x1b" "file=x.log"}, "error: argument log\\x1bfile" + control},
        {{"mysql_password=se\ncret"}, "error: argument mysql_password" + control},
        {{"check=yes"}, "error: check=yes: the value must be 1 (a dry run) or 0"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // A valid logfile is added to every case, so the absent run.log shows the refusal comes
        // before any log is opened.
        args.push_back("logfile=run.log");
        const TRun r = RunProgram(server, dir.Path(), args);
        EXPECT_EQ(r.exitCode, 2) << c.firstLine;
        const auto lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 2u) << r.err;
        EXPECT_EQ(lines[0], c.firstLine);
        EXPECT_EQ(lines[1].rfind("Usage: ostrella ", 0), 0u) << lines[1];
        // "cret" is the tail of the refused password after its line break; no case may let it
        // reach standard error.
        EXPECT_FALSE(Has(r.err, "cret")) << "a refused value is not shown: " << r.err;
        EXPECT_FALSE(fs::exists(dir.Path() / "run.log")) << c.firstLine;
    }
}

TEST(CmdLine, ARunThatCannotStartSaysWhyInOneLineOnStandardError) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    fs::create_directories(dir.Path() / "folder");
    dir.Write("rows.xml", RowsXml());
    dir.Write("job.xif", FileSession("SourceFile=rows.xml", "cl_never", 0));
    struct TCase {
        std::vector<std::string> args;
        std::string prefix;  // of the one line on standard error
        TRunArgs options;
    };
    // Each case expects one line beginning with prefix. The two wrong-password cases, one of them
    // a dry run, keep logon but give a bad OSTRELLA_MYSQL_PASSWORD. The last two name as summary a
    // file the run itself uses.
    const TCase cases[] = {
        {{"session=missing.xif", "logfile=run.log"}, "error: session file: missing.xif not exists.", {}},
        {{"workspace=none.txt", "logfile=run.log"}, "error: workspace file: none.txt not exists.", {}},
        {{"logfile=run.log"}, "error: nothing to run: give session=FILE, workspace=FILE or dest_sql=FILE", {}},
        {{"session=job.xif", "logfile=folder"}, "error: cannot write the log file: ", {}},
        {{"session=job.xif", "logfile=run.log"}, "error: Can not via cmd login database ", {true, "wrong-password"}},
        {{"session=job.xif", "logfile=run.log", "check=1"}, "error: Can not via cmd login database ",
         {true, "wrong-password"}},
        {{"session=job.xif", "logfile=run.log", "summary=job.xif"},
         "error: summary \"job.xif\" is the session file \"job.xif\"; the summary would replace it", {}},
        {{"session=job.xif", "logfile=run.log", "summary=run.log"},
         "error: summary \"run.log\" is the log file; the summary would replace it", {}},
    };
    for (const auto& c : cases) {
        // run.log is removed first, so a log found afterwards belongs to this case.
        fs::remove(dir.Path() / "run.log");
        const TRun r = RunProgram(server, dir.Path(), c.args, c.options);
        EXPECT_EQ(r.exitCode, 2) << c.prefix << "\n" << r.err;
        const auto lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_EQ(lines[0].rfind(c.prefix, 0), 0u) << lines[0];
        EXPECT_FALSE(Has(r.err, "wrong-password")) << r.err;
        // A missing or non-regular run.log counts as empty; the logfile=folder case makes run.log
        // absent, so its log check is skipped.
        const std::string log = fs::is_regular_file(dir.Path() / "run.log") ? ReadFileBytes(dir.Path() / "run.log") : "";
        if (!log.empty()) {
            // substr(7) drops the seven characters of "error: ", so the log must hold the same
            // reason without that prefix.
            EXPECT_TRUE(Has(log, lines[0].substr(7))) << "the log holds the same text\n" << log;
        }
    }
    // After all cases the session file still exists with unchanged bytes, so the summary=job.xif
    // case did not overwrite it.
    EXPECT_EQ(Snapshot(dir.Path()).count("job.xif"), 1u);
    EXPECT_EQ(ReadFileBytes(dir.Path() / "job.xif"), FileSession("SourceFile=rows.xml", "cl_never", 0));
}

TEST(CmdLine, TheRunLogGoesToStandardErrorWithoutALogFile) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    TDb db(server);
    MakeTable(db, "cl_stderr");
    dir.Write("rows.xml", RowsXml());
    dir.Write("job.xif", FileSession("SourceFile=rows.xml", "cl_stderr", ostrella::test::kReplace));
    // The three lists: no logfile, logfile=-, and session given twice. Each must load the 3
    // records and log to standard error.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"session=job.xif"},
                                                 std::vector<std::string>{"logfile=-", "session=job.xif"},
                                                 std::vector<std::string>{"session=job.xif", "session=other.xif"}}) {
        const TRun r = RunProgram(server, dir.Path(), args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        for (const char* text : {"] Start Convert\n", "] Total Convert Records: 3\n", "] End Convert\n"})
            EXPECT_TRUE(Has(r.err, text)) << text << "\n" << r.err;
        // The log on standard error must use plain "\n" breaks with no carriage return.
        EXPECT_FALSE(Has(r.err, "\r")) << "standard error has plain line breaks";
        EXPECT_TRUE(r.out.empty()) << r.out;
        // logfile=- must not create a file named "-".
        EXPECT_FALSE(fs::exists(dir.Path() / "-"));
        EXPECT_EQ(db.Count("cl_stderr"), 3);
        // The warning is compared with a bool, so it is required for the repeated-session list and
        // its presence in the other two lists fails as well.
        EXPECT_EQ(Has(r.err, "[warn]\targument session given more than once: the first one counts\n"), args.size() == 2 &&
                                                                                                  args[1] == "session=other.xif")
            << r.err;
    }
}

// A dry run leaves the table, the source folder (rejected-rows file, files a folder run would
// move, a SQL script) alone and reports what the run would do.
TEST(CmdLine, ACheckRunWritesNothingAndSaysWhatTheRunWouldDo) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TDb db(server);
    struct TCase {
        std::string name;
        std::string session;         // file name
        std::string sessionText;
        std::vector<std::string> expected;  // lines (without time stamps) in the log
    };
    const std::string table = "cl_check";
    // Expected lines follow the time stamp's closing "] ". The folder case expects counts of 3 and
    // 2 and a total of 5, from rows.xml and two.xml; rows_bad.txt does not match Filter=*.xml.
    const TCase cases[] = {
        {"one file, replace", "job.xif",
         FileSession("SourceFile=in/rows.xml", table, ostrella::test::kReplace),
         {"Check: nothing is written", "Source: in/rows.xml", "Load type: Replace", "  id -> id (int(11))",
          "  day -> day (date, format %Y-%m-%d)", "Records found: 3", "Check passed: the run could go ahead"}},
        {"one file into a SQL script", "script.xif",
         FileSession("SourceFile=in/rows.xml", table, 3,
                     ostrella::test::Crlf({"UpdateKey=id", "SaveToSql=1", "SaveToSqlFile=in/out.sql"})),
         {"Load type: Upsert on id", "SQL script: in/out.sql", "Records found: 3"}},
        {"a folder whose files would move", "all.xin",
         ostrella::test::Crlf({"[Load]", "ConvertType=XmlSetToTable", "SourceType=XmlSet", "DestType=Table",
                               "DataFolder=in", "Recursive=0", "Filter=*.xml", "MoveFiles=1", "MoveToFolder=done",
                               "MapColumns=0"}) +
             SessionKeys(table, ostrella::test::kReplace),
         {"Records found: 3", "Records found: 2", "Total records found: 5", "Check passed: the run could go ahead"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case keeps one dry run's files out of the next case's snapshot.
        TTempDir dir;
        fs::create_directories(dir.Path() / "in");
        // The bad id means a real run would write a rejected-rows file. rows_bad.txt already
        // exists, so any rewrite of it, not only its creation, changes the snapshot.
        dir.Write("in/rows.xml", RowsXml("abc"));  // a run would reject one row
        dir.Write("in/two.xml", "<rows><row><id>7</id><name>x</name><day>2026-01-01</day></row>"
                                "<row><id>8</id><name>y</name><day>2026-01-02</day></row></rows>");
        dir.Write("in/rows_bad.txt", "kept from an earlier run\r\n");
        dir.Write(c.session, c.sessionText);
        MakeTable(db, table);
        const auto before = Snapshot(dir.Path());
        const TRun r = RunProgram(server, dir.Path(), {"check=1", "session=" + c.session});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        for (const auto& line : c.expected) EXPECT_TRUE(Has(r.err, "] " + line + "\n")) << line << "\n" << r.err;
        // Equality covers the bytes and write times of every file and folder outside home/.
        EXPECT_EQ(Snapshot(dir.Path()), before);
        // Only the row MakeTable inserted remains, so the dry run neither replaced nor added rows.
        EXPECT_EQ(db.Rows("SELECT * FROM " + table), (std::vector<std::string>{"900|old|2001-01-01"}));
    }
}

TEST(CmdLine, ACheckRunFailsWithExitTwoWhenTheRunWouldNotGoAhead) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    dir.Write("rows.xml", RowsXml());
    struct TCase {
        std::string name;
        std::string sessionText;
        std::string text;  // in the line on standard error, after "error: "
    };
    // Each case must fail within the dry run itself: a missing table, a missing source file, and a
    // download from port 1 on the loopback address.
    const TCase cases[] = {
        {"no such table", FileSession("SourceFile=rows.xml", "cl_no_such_table", 0),
         "Table \"" + server.database + ".cl_no_such_table\" does not exist"},
        {"no such source file", FileSession("SourceFile=gone.xml", "cl_never", 0), "Can not find file: gone.xml"},
        {"unreachable URL", FileSession("SourceFile=dl.xml\r\nSourceUrl=http://127.0.0.1:1/rows.xml", "cl_never", 0),
         "Download exception: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("job.xif", c.sessionText);
        const TRun r = RunProgram(server, dir.Path(), {"check=1", "session=job.xif", "logfile=run.log"});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        const auto lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_EQ(lines[0].rfind("error: ", 0), 0u) << lines[0];
        EXPECT_TRUE(Has(lines[0], c.text)) << lines[0];
        // A failed dry run must not create the download's target file.
        EXPECT_FALSE(fs::exists(dir.Path() / "dl.xml"));
    }
}

// On a parse failure the test is marked failed but an empty object is returned, so the later
// checks fail on missing keys instead of ending in an exception.
json ReadJson(const std::string& text) {
    try {
        return json::parse(text);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << text;
        return json::object();
    }
}

// "2026-03-04T05:06:07+01:00": digits where the pattern has "d", the other characters as they are
// (a sign of either kind).
bool IsIsoTime(const std::string& text) {
    // The string must be exactly as long as the pattern. Each 'd' must be a digit, '+' accepts '+'
    // or '-', and every other character must match, so a "Z" zone or fractional seconds fail.
    const std::string pattern = "dddd-dd-ddTdd:dd:dd+dd:dd";
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast to unsigned char keeps isdigit defined for bytes above 127.
        if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                              : pattern[i] == '+' ? text[i] != '+' && text[i] != '-' : text[i] != pattern[i])
            return false;
    }
    return true;
}

void ExpectTimes(const json& summary) {
    for (const char* key : {"started", "ended"}) {
        ASSERT_TRUE(summary.contains(key)) << summary.dump();
        EXPECT_TRUE(IsIsoTime(summary[key].get<std::string>())) << summary[key];
    }
    // Strings of this fixed layout with the same offset sort in time order, so string comparison
    // checks that started is not after ended.
    EXPECT_LE(summary["started"].get<std::string>(), summary["ended"].get<std::string>());
}

TEST(CmdLine, TheSummaryDescribesEveryRunAlsoAFailedOne) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    TDb db(server);
    MakeTable(db, "cl_summary");
    fs::create_directories(dir.Path() / "out");
    dir.Write("rows.xml", RowsXml("abc"));
    dir.Write("job.xif", FileSession("SourceFile=rows.xml", "cl_summary", ostrella::test::kReplace));

    // A run with one rejected row.
    TRun r = RunProgram(server, dir.Path(), {"session=job.xif", "logfile=run.log", "summary=out/s.json"});
    // Exit code 1 marks a run that finished with a rejected row; runs that cannot start give 2.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    json s = ReadJson(ReadFileBytes(dir.Path() / "out" / "s.json"));
    EXPECT_EQ(s["program"], "ostrella");
    EXPECT_EQ(s["exit_code"], 1);
    EXPECT_EQ(s["check"], false);
    EXPECT_TRUE(s["error"].is_null()) << s.dump(2);
    ExpectTimes(s);
    ASSERT_EQ(s["sessions"].size(), 1u) << s.dump(2);
    EXPECT_EQ(s["sessions"][0]["kind"], "session");
    EXPECT_EQ(s["sessions"][0]["file"], "job.xif");
    ASSERT_EQ(s["sessions"][0]["items"].size(), 1u) << s.dump(2);
    const json& item = s["sessions"][0]["items"][0];
    EXPECT_EQ(item["source"], "rows.xml");
    EXPECT_EQ(item["target"], "cl_summary");
    // "Partly" with 3 read, 2 written and 1 rejected follows from the "abc" id in the second
    // record.
    EXPECT_EQ(item["status"], "Partly");
    EXPECT_EQ(item["rows_read"], 3);
    EXPECT_EQ(item["rows_written"], 2);
    EXPECT_EQ(item["rows_rejected"], 1);
    EXPECT_EQ(fs::path(item["rejected_file"].get<std::string>()).filename(), "rows_bad.txt");
    EXPECT_EQ(db.Count("cl_summary"), 2);
    // Nothing but the summary is left in its folder (no temporary file).
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path() / "out"), fs::directory_iterator()), 1);

    // A run that cannot start replaces the summary with its own.
    r = RunProgram(server, dir.Path(), {"session=missing.xif", "logfile=run.log", "summary=out/s.json"});
    EXPECT_EQ(r.exitCode, 2);
    s = ReadJson(ReadFileBytes(dir.Path() / "out" / "s.json"));
    EXPECT_EQ(s["exit_code"], 2);
    EXPECT_EQ(s["error"], "session file: missing.xif not exists.");
    ASSERT_EQ(s["sessions"].size(), 1u) << s.dump(2);
    // The failed start still yields one session entry carrying the error and no items.
    EXPECT_EQ(s["sessions"][0]["error"], "session file: missing.xif not exists.");
    EXPECT_TRUE(s["sessions"][0]["items"].empty());

    // Refused arguments: still a summary.
    r = RunProgram(server, dir.Path(), {"session=job.xif", "bogus=1", "summary=out/s.json"});
    EXPECT_EQ(r.exitCode, 2);
    s = ReadJson(ReadFileBytes(dir.Path() / "out" / "s.json"));
    EXPECT_EQ(s["error"], "unknown argument: bogus");

    // A dry run, the summary on standard output and the log on standard error.
    dir.Write("rows.xml", RowsXml());
    r = RunProgram(server, dir.Path(), {"session=job.xif", "check=1", "summary=-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    s = ReadJson(r.out);
    EXPECT_EQ(s["exit_code"], 0);
    EXPECT_EQ(s["check"], true);
    EXPECT_EQ(s["sessions"][0]["items"][0]["status"], "Ready");
    EXPECT_EQ(s["sessions"][0]["items"][0]["rows_read"], 3);
    // A dry run reports the records it read but writes none.
    EXPECT_EQ(s["sessions"][0]["items"][0]["rows_written"], 0);
    EXPECT_TRUE(Has(r.err, "] Check passed: the run could go ahead\n")) << r.err;
}

TEST(CmdLine, ASummaryThatCannotBeWrittenDoesNotStopTheRun) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    TDb db(server);
    dir.Write("rows.xml", RowsXml());
    dir.Write("job.xif", FileSession("SourceFile=rows.xml", "cl_nosummary", ostrella::test::kReplace));
    dir.Write("afile", "a file, not a folder");
    // A path below a missing folder and one through a regular file are unwritable for any user.
    // The read-only folder is added only when not running as root.
    std::vector<std::string> targets = {"missing/s.json", "afile/s.json"};
    if (::geteuid() != 0) {
        // Only a user other than root is held back by the folder's permissions.
        fs::create_directories(dir.Path() / "readonly");
        fs::permissions(dir.Path() / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
        targets.push_back("readonly/s.json");
    }
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        MakeTable(db, "cl_nosummary");
        const TRun r = RunProgram(server, dir.Path(), {"session=job.xif", "logfile=run.log", "summary=" + target});
        // Exit 1 although all 3 rows loaded. The unwritable summary is reported as the only line
        // on standard error, since the log goes to run.log.
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(db.Count("cl_nosummary"), 3) << "the run ran";
        const auto lines = Lines(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_EQ(lines[0].rfind("error: cannot write the summary \"" + target + "\": ", 0), 0u) << lines[0];
    }
    // Full owner permissions are restored on readonly/ under the same condition that removed them.
    if (::geteuid() != 0) fs::permissions(dir.Path() / "readonly", fs::perms::owner_all);
}

}  // namespace
