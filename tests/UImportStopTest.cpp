// Runs that end from outside or lose their report: SIGTERM and SIGINT at chosen moments (the
// relay holds the program at an exact point while the signal is sent), a run log on a full file
// system, and the rejected-rows file that such runs leave. Every case checks the table, the
// counts the run reports, the exit code and the rejected-rows file together.
#include <signal.h>
#include <sys/mount.h>

#include <atomic>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/UImportRun.h"
#include "testsupport/UTcpProxy.h"
#include "testsupport/UTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace ostrella::test;

// Rows 1..count as RowsXml, but the ids of the rows in `bad` are not numbers.
std::string RowsWithBadIds(int count, const std::vector<int>& bad) {
    std::string xml = RowsXml(1, count);
    for (const int id : bad) {
        const std::string from = "<id>" + std::to_string(id) + "</id>";
        xml.replace(xml.find(from), from.size(), "<id>bad" + std::to_string(id) + "</id>");
    }
    return xml;
}

constexpr std::string_view kUndoneNote = "\xEF\xBB\xBF\"None of the rows of this run were kept";

enum class TMoment { Start, MidBatch, FinalCommit };

struct TSignalCase {
    const char* name;
    int signal;
    TMoment moment;
    int loadType;
};
void PrintTo(const TSignalCase& c, std::ostream* os) { *os << c.name; }

class SignalDuringRun : public testing::TestWithParam<TSignalCase> {
protected:
    TTempDir m_dir;
};

// 10000 rows with two bad ids (rows 5 and 7) into a table of 5 old rows. The signal is sent
// while the relay holds the program: in its logon, while the second batch of 1000 rows goes out
// (the program can fill at most the third one meanwhile), or while the final COMMIT of a Replace
// goes out. The program finishes or undoes what it has begun,
// reports the stop and exits with 128 + the signal.
TEST_P(SignalDuringRun, StopsLikeTheStopButtonAndExitsWithTheSignalsCode) {
    OSTRELLA_REQUIRE_MARIADB(server);
    const TSignalCase& c = GetParam();
    const std::string table = std::string("stop_") + c.name;
    TDb db(server);
    MakeTable(db, table, "InnoDB", 5);
    m_dir.Write("rows.xml", RowsWithBadIds(10000, {5, 7}));
    m_dir.Write("rows.xif", FileSession("rows.xml", table, c.loadType));
    TTcpProxy proxy(server.host, server.port);
    std::atomic<pid_t> pid{0};
    const std::string marker = c.moment == TMoment::Start      ? server.user
                               : c.moment == TMoment::MidBatch ? std::string("n1500x")
                                                               : std::string("COMMIT");
    proxy.OnClientSends(marker, [&] {
        while (pid.load() == 0) std::this_thread::yield();
        ::kill(pid.load(), c.signal);
    });

    TOstrellaProcess program(server, m_dir.Path(), "rows.xif", {proxy.Port(), "", "", 0});
    pid = program.Pid();
    const TResult r = program.Wait();
    EXPECT_EQ(r.exitCode, 128 + c.signal) << r.log << r.stderrText;
    EXPECT_TRUE(Has(r.stderrText, c.signal == SIGINT ? "SIGINT received" : "SIGTERM received")) << r.stderrText;
    EXPECT_TRUE(Has(r.log, c.signal == SIGINT ? "] SIGINT received: the run was stopped" : "] SIGTERM received: the run was stopped"))
        << r.log;
    EXPECT_TRUE(Has(r.log, "] End Convert\r\n")) << r.log;
    const long total = TotalRecords(r.log);
    const fs::path badFile = m_dir.Path() / "rows_bad.txt";
    const std::string bad = fs::exists(badFile) ? ReadFileBytes(badFile) : std::string();
    switch (c.moment) {
        case TMoment::Start:
            // Stopped before the first item: nothing was written, nothing rejected.
            EXPECT_TRUE(Has(r.log, "] Stopped\r\n")) << r.log;
            EXPECT_EQ(total, 0) << r.log;
            EXPECT_EQ(db.Rows("SELECT * FROM " + table + " ORDER BY id"), OldRows(5));
            EXPECT_FALSE(fs::exists(badFile));
            break;
        case TMoment::MidBatch:
            EXPECT_TRUE(Has(r.log, "] Stopped\r\n")) << r.log;
            EXPECT_TRUE(Has(bad, "\"bad5\",\"n5x\"\r\n\"bad7\",\"n7x\"\r\n")) << bad;
            if (c.loadType == kReplace) {
                EXPECT_EQ(total, 0) << r.log;
                EXPECT_EQ(db.Rows("SELECT * FROM " + table + " ORDER BY id"), OldRows(5));
                EXPECT_EQ(bad.rfind(kUndoneNote, 0), 0u) << bad;
            } else {
                // The batch in flight was finished; what the log counts is in the table.
                EXPECT_EQ(db.Count(table + " WHERE id < 900000"), total) << r.log;
                EXPECT_GE(total, 2000) << r.log;
                EXPECT_LE(total, 3001) << r.log;
                EXPECT_NE(bad.rfind(kUndoneNote, 0), 0u) << bad;
            }
            break;
        case TMoment::FinalCommit:
            // The COMMIT in flight completes: the run is whole, and says so.
            EXPECT_EQ(total, 9998) << r.log;
            EXPECT_EQ(db.Count(table), 9998);
            EXPECT_EQ(db.Count(table + " WHERE id >= 900000"), 0);
            EXPECT_TRUE(Has(bad, "\"bad5\",\"n5x\"\r\n\"bad7\",\"n7x\"\r\n")) << bad;
            EXPECT_NE(bad.rfind(kUndoneNote, 0), 0u) << bad;
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SignalDuringRun,
    testing::Values(TSignalCase{"start_sigterm", SIGTERM, TMoment::Start, kReplace},
                    TSignalCase{"start_sigint", SIGINT, TMoment::Start, kAppend},
                    TSignalCase{"batch_sigterm_append", SIGTERM, TMoment::MidBatch, kAppend},
                    TSignalCase{"batch_sigint_replace", SIGINT, TMoment::MidBatch, kReplace},
                    TSignalCase{"commit_sigterm", SIGTERM, TMoment::FinalCommit, kReplace},
                    TSignalCase{"commit_sigint", SIGINT, TMoment::FinalCommit, kReplace}),
    [](const auto& test) { return std::string(test.param.name); });

// A second signal ends the program at once: the Replace is never committed, so the server
// undoes it when the line drops.
TEST(SignalTwice, EndsAtOnceAndTheReplaceIsUndone) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    TDb db(server);
    MakeTable(db, "stop_twice", "InnoDB", 3);
    dir.Write("rows.xml", RowsXml(1, 2500));
    dir.Write("rows.xif", FileSession("rows.xml", "stop_twice", kReplace));
    TTcpProxy proxy(server.host, server.port);
    std::atomic<pid_t> pid{0};
    proxy.OnClientSends("n1500x", [&] {
        while (pid.load() == 0) std::this_thread::yield();
        ::kill(pid.load(), SIGTERM);
        // Signals of one kind do not queue: the second is sent once the first was taken.
        const auto waitFor = [](const std::function<bool()>& done) {
            for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        waitFor([&] { return Has(ReadFileBytes(dir.Path() / "stderr.txt"), "SIGTERM received"); });
        ::kill(pid.load(), SIGTERM);
        // Held here until the program is gone (a zombie): it must not need the server to end.
        const fs::path stat = "/proc/" + std::to_string(pid.load()) + "/stat";
        waitFor([&] {
            const std::string text = fs::exists(stat) ? ReadFileBytes(stat) : std::string(") Z");
            const auto at = text.rfind(')');
            return at == std::string::npos || text.substr(at, 3) == ") Z";
        });
    });
    TOstrellaProcess program(server, dir.Path(), "rows.xif", {proxy.Port(), "", "", 0});
    pid = program.Pid();
    const TResult r = program.Wait();
    EXPECT_EQ(r.exitCode, 143) << r.stderrText;
    EXPECT_TRUE(Has(r.stderrText, "second signal: ending at once")) << r.stderrText;
    EXPECT_FALSE(Has(r.log, "] End Convert\r\n")) << r.log;
    // The server notices the dropped line and rolls the transaction back.
    for (int i = 0; i < 500 && db.Count("stop_twice") != 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(db.Rows("SELECT * FROM stop_twice ORDER BY id"), OldRows(3));
}

// The run log's file system fills up during the run: a small tmpfs of the test's own (skipped
// where mounting is not allowed), or a file size limit of the program. The run says so on
// standard error, stops as for a stop, sends the rest of its report there, and exits with 1;
// the log ends with a whole line.
struct TFullLogCase {
    int loadType;
    bool tmpfs;
};
void PrintTo(const TFullLogCase& c, std::ostream* os) { *os << c.loadType << (c.tmpfs ? " tmpfs" : " limit"); }

class FullLog : public testing::TestWithParam<TFullLogCase> {
protected:
    void SetUp() override {
        m_logDir = m_dir.Path() / "logs";
        fs::create_directories(m_logDir);
        if (!GetParam().tmpfs) return;
        m_mounted = ::mount("tmpfs", m_logDir.c_str(), "tmpfs", 0, "size=16k") == 0;
        if (!m_mounted) GTEST_SKIP() << "mounting a tmpfs is not allowed here; the file size limit cases stand for it";
    }
    void TearDown() override {
        if (m_mounted) ::umount(m_logDir.c_str());
    }
    TTempDir m_dir;
    fs::path m_logDir;
    bool m_mounted = false;
};

TEST_P(FullLog, StopsSaysSoOnStandardErrorAndExitsWithOne) {
    OSTRELLA_REQUIRE_MARIADB(server);
    const int loadType = GetParam().loadType;
    const std::string table = std::string(loadType == kAppend ? "stop_fulllog_append" : "stop_fulllog_replace") +
                              (GetParam().tmpfs ? "_tmpfs" : "_limit");
    TDb db(server);
    MakeTable(db, table, "InnoDB", 4);
    // Every tenth row is rejected: each one writes its error to the log, which fills the 16 KiB.
    std::vector<int> bad;
    for (int id = 10; id <= 5000; id += 10) bad.push_back(id);
    m_dir.Write("rows.xml", RowsWithBadIds(5000, bad));
    m_dir.Write("rows.xif", FileSession("rows.xml", table, loadType, 0));
    const std::string log = (m_logDir / "run.log").string();

    TOstrellaProcess program(server, m_dir.Path(), "rows.xif", {0, log, "", m_mounted ? 0u : 16384u});
    const TResult r = program.Wait();
    EXPECT_EQ(r.exitCode, 1) << r.stderrText;
    EXPECT_TRUE(Has(r.stderrText, "error: cannot write the run log \"" + log + "\": ")) << r.stderrText;
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.substr(r.log.size() - 2), "\r\n");  // no line was cut
    EXPECT_FALSE(Has(r.log, "End Convert")) << r.log;
    // The stop and the totals reached standard error.
    EXPECT_TRUE(Has(r.stderrText, "] Stopped") || Has(r.stderrText, "\nStopped\n")) << r.stderrText;
    const std::string head = "Total Convert Records: ";
    const auto at = r.stderrText.find(head);
    ASSERT_NE(at, std::string::npos) << r.stderrText;
    const long total = std::stol(r.stderrText.substr(at + head.size()));
    if (loadType == kReplace) {
        EXPECT_EQ(total, 0) << r.stderrText;
        EXPECT_EQ(db.Rows("SELECT * FROM " + table + " ORDER BY id"), OldRows(4));
    } else {
        EXPECT_EQ(db.Count(table + " WHERE id < 900000"), total);
        EXPECT_GT(total, 0);
        EXPECT_LT(total, 4500);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FullLog,
                         testing::Values(TFullLogCase{kAppend, true}, TFullLogCase{kReplace, true},
                                         TFullLogCase{kAppend, false}, TFullLogCase{kReplace, false}),
                         [](const auto& test) {
                             return std::string(test.param.loadType == kAppend ? "append" : "replace") +
                                    (test.param.tmpfs ? "_tmpfs" : "_file_size_limit");
                         });

// Rows the server refuses (a duplicate key) come back in the rejected-rows file as the source
// wrote them: CSV of the source values, one row per line, no empty line after the header.
TEST(RejectedRowsFile, HoldsTheSourceValuesAsCsv) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    TDb db(server);
    MakeTable(db, "stop_badcsv", "InnoDB", 0);
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n"
                            "<row><id>1</id><name>one</name></row>\n"
                            "<row><id>2</id><name>two</name></row>\n"
                            "<row><id>2</id><name>say &quot;hi&quot;, again</name></row>\n"
                            "<row><id>4</id><name>four</name></row>\n"
                            "<row><id>1</id><name>x'y</name></row>\n"
                            "</rows>\n";
    dir.Write("rows.xml", xml);
    dir.Write("rows.xif", FileSession("rows.xml", "stop_badcsv", kAppend));
    const TResult r = RunOstrella(server, dir.Path(), "rows.xif");
    EXPECT_EQ(r.exitCode, 1) << r.log;
    EXPECT_EQ(db.Rows("SELECT id FROM stop_badcsv ORDER BY id"), (std::vector<std::string>{"1", "2", "4"}));
    EXPECT_EQ(TotalRecords(r.log), 3) << r.log;
    EXPECT_EQ(ReadFileBytes(dir.Path() / "rows_bad.txt"),
              "\xEF\xBB\xBF\"id\",\"name\"\r\n\"2\",\"say \"\"hi\"\", again\"\r\n\"1\",\"x'y\"\r\n");
}

// A folder run lists each file that did not convert whole with what it loaded: a file of
// which no row was loaded failed, one with some rows failed partly.
TEST(FolderReport, AFileWithNoRowLoadedIsListedAsFailed) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    TDb db(server);
    MakeTable(db, "stop_folder_report", "InnoDB", 0);
    dir.Write("in/a.xml", RowsXml(1, 3));
    dir.Write("in/b.xml", RowsWithBadIds(3, {1, 2, 3}));
    std::string partly = RowsXml(21, 3);
    partly.replace(partly.find("<id>22</id>"), 11, "<id>bad</id>");
    dir.Write("in/c.xml", partly);
    dir.Write("all.xin", FolderSession(dir.Path() / "in", "stop_folder_report", kAppend));

    const TResult r = RunOstrella(server, dir.Path(), "all.xin");
    EXPECT_EQ(r.exitCode, 1) << r.log;
    EXPECT_EQ(db.Count("stop_folder_report"), 5);
    EXPECT_EQ(TotalRecords(r.log), 5) << r.log;
    EXPECT_TRUE(Has(r.log, "] Succeeded 1 files\r\n")) << r.log;
    EXPECT_TRUE(Has(r.log, "] Failed (partly) 2 files\r\n")) << r.log;
    EXPECT_TRUE(Has(r.log, (dir.Path() / "in" / "b.xml").string() + " (failed: no row loaded)\r\n")) << r.log;
    EXPECT_TRUE(Has(r.log, (dir.Path() / "in" / "c.xml").string() + " (partly: 2 rows loaded)\r\n")) << r.log;
}

}  // namespace
