// A session run through the row loop and the executor, over an in-memory source and target:
// counts, stop rules, rejected rows, the row window and the run log.
#include "engine/UConvertSessionExecutor.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertOutputer.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UEngineTestFakes.h"
#include "source/USourceSetChoiceOptions.h"
#include "testsupport/UTestSupport.h"

namespace ostrella {
namespace {

using test::TRecordingDestOptions;
using test::TRecordingWriter;
using test::TRows;
using test::TTableSourceOptions;

class TFakeFactory : public TSessionObjectFactory {
public:
    std::function<std::unique_ptr<TSourceOptions>()> makeSource;
    std::function<std::unique_ptr<TDestOptions>()> makeDest;

    std::unique_ptr<TSourceOptions> NewSourceOptions(std::string_view) override { return makeSource(); }
    std::unique_ptr<TSourceSetChoiceOptions> NewSourceSetChoiceOptions(std::string_view) override { return nullptr; }
    std::unique_ptr<TDestOptions> NewDestOptions(std::string_view) override { return makeDest(); }
    TSessionFileSetting GetSessionFileSetting(std::string_view) const override { return {"", "", "xif", "Load"}; }
    std::string GetConvertTypeByExt(std::string_view) const override { return "XmlToTable"; }
    bool IsSessionFile(std::string_view) const override { return true; }
};

struct TRun {
    TRunSummary summary;
    std::string log;
    TRows written;
    std::string badFile;
    int beforeWork = 0, afterWork = 0, abortWork = 0;
    int initBySource = 0;
    std::vector<std::string> sourceFields;
};

TRows NumberedRows(int count) {
    TRows rows;
    for (int i = 1; i <= count; ++i) rows.push_back({std::to_string(i), "v" + std::to_string(i)});
    return rows;
}

// Runs a one-item session over `rows` (columns id, v) into a recording writer.
TRun RunSession(const TRows& rows, int64_t errorsToAllow, int batchSize = 0,
                const std::function<void(TConvertSession&)>& configure = {}, bool failAfterWork = false,
                bool oneTransaction = false, const std::function<void(TRecordingWriter&)>& configureWriter = {}) {
    test::TTempDir dir;
    const std::string badFile = (dir.Path() / "src_bad.csv").string();
    TFakeFactory factory;
    TRecordingWriter* writer = nullptr;
    factory.makeSource = [&] { return std::make_unique<TTableSourceOptions>(badFile, std::vector<std::string>{"id", "v"}, rows); };
    factory.makeDest = [&] {
        auto w = std::make_unique<TRecordingWriter>(std::vector<std::string>{"id", "v"}, batchSize);
        w->failAfterWork = failAfterWork;
        w->oneTransaction = oneTransaction;
        if (configureWriter) configureWriter(*w);
        writer = w.get();
        return std::make_unique<TRecordingDestOptions>(std::move(w));
    };
    TConvertSession session(factory, TConvertTypeOptions::FromConvertType("XmlToTable"));
    session.Misc().ErrorsToAllow = errorsToAllow;
    if (configure) configure(session);
    TLogConvertOutputer outputer;
    outputer.FileName = dir.Path() / "run.log";
    TConvertSessionExecutor executor;
    executor.SetSession(&session);
    executor.SetOutputer(&outputer);
    EXPECT_TRUE(executor.Execute());
    TRun run;
    run.summary = executor.Summary();
    run.log = test::ReadFileBytes(outputer.FileName);
    run.written = writer->written;
    run.beforeWork = writer->beforeWork;
    run.afterWork = writer->afterWork;
    run.abortWork = writer->abortWork;
    run.initBySource = writer->initBySource;
    run.sourceFields = writer->sourceFields;
    if (std::filesystem::exists(badFile)) run.badFile = test::ReadFileBytes(badFile);
    return run;
}

bool LogHas(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

TEST(SessionRun, AWriterThatAsksForTheSourceDescriptionGetsItBeforeTheRows) {
    TRun run = RunSession(NumberedRows(2), 0, 0, {}, false, false, [](TRecordingWriter& w) { w.needInitBySource = true; });
    EXPECT_EQ(run.initBySource, 1);
    EXPECT_EQ(run.sourceFields, (std::vector<std::string>{"id", "v"}));
    EXPECT_EQ(run.written.size(), 2u);
}

TEST(SessionRun, CleanRunWritesEveryRowAndReportsTotals) {
    const TRun run = RunSession(NumberedRows(3), 50);
    EXPECT_EQ(run.written, NumberedRows(3));
    EXPECT_EQ(run.summary.TotalRecords, 3);
    EXPECT_EQ(run.summary.RejectedRows, 0);
    EXPECT_EQ(run.summary.Failed, 0);
    EXPECT_EQ(run.beforeWork, 1);
    EXPECT_EQ(run.afterWork, 1);
    EXPECT_TRUE(run.badFile.empty());
    for (const char* line : {"] Start Convert\r\n", "] From Table: test\r\n", "] To Table: fake\r\n", "] 3 records    Elapsed: ",
                             "] Total Convert Records: 3\r\n", "] End Convert\r\n"})
        EXPECT_TRUE(LogHas(run.log, line)) << line << "\n" << run.log;
    EXPECT_FALSE(LogHas(run.log, "Total 1 files"));  // a one-item run reports no item totals
}

TEST(SessionRun, TooManyErrorsEndTheItemAfterTheRowThatExceedsTheLimit) {
    TRows rows = NumberedRows(10);
    for (const int bad : {2, 3, 5, 7, 9}) rows[bad - 1][1] = "BAD";
    const TRun run = RunSession(rows, 3);
    EXPECT_EQ(run.written, (TRows{rows[0], rows[3], rows[5]}));
    EXPECT_TRUE(LogHas(run.log, "] Maxinum error count (3) exceeded. \r\n")) << run.log;
    EXPECT_EQ(run.summary.RejectedRows, 4);
    EXPECT_EQ(run.summary.Failed, 1);
    EXPECT_TRUE(LogHas(run.log, "4 rows can not convert.")) << run.log;
}

TEST(SessionRun, WithoutALimitEveryBadRowIsRejectedAndTheItemRunsToItsEnd) {
    TRows rows = NumberedRows(6);
    for (auto& row : rows) row[1] = "BAD";
    rows[5][1] = "ok";
    const TRun run = RunSession(rows, 0);
    EXPECT_EQ(run.written, (TRows{{"6", "ok"}}));
    EXPECT_EQ(run.summary.RejectedRows, 5);
}

TEST(SessionRun, ARowThatCannotBeSetIsCopiedWholeAndLaterColumnsAreNotRead) {
    TRows rows = {{"1", "a"}, {"BAD", "READFAIL"}, {"3", "c"}};
    const TRun run = RunSession(rows, 50);
    EXPECT_EQ(run.written, (TRows{{"1", "a"}, {"3", "c"}}));
    EXPECT_EQ(run.summary.RejectedRows, 1);  // one set-value error, no read error
    EXPECT_TRUE(LogHas(run.log, "Set Value Error, at  Row 2, Col: 0 [id], Value: BAD\r\ncannot set BAD")) << run.log;
    EXPECT_EQ(run.badFile, "\xEF\xBB\xBF\"id\",\"v\"\r\n\"BAD\",\"READFAIL\"\r\n");
}

TEST(SessionRun, AFailedBatchCountsItsRowsAndAddsOneTextBlock) {
    TRows rows = NumberedRows(5);
    rows[2][1] = "WFAIL";
    const TRun run = RunSession(rows, 50, 2);
    EXPECT_EQ(run.written, (TRows{rows[0], rows[1], rows[3], rows[4]}));
    EXPECT_EQ(run.summary.RejectedRows, 1);
    EXPECT_EQ(run.summary.TotalRecords, 4);
    EXPECT_EQ(run.badFile, "\xEF\xBB\xBF\"id\",\"v\"\r\nrejected 3\r\n");
    EXPECT_TRUE(LogHas(run.log, "1 rows failed\r\nbatch failed")) << run.log;
}

TEST(SessionRun, RowByRowWriteErrorListsEveryValue) {
    TRows rows = {{"1", " WFAIL "}, {"2", "b"}};
    rows[0][1] = "WFAIL";
    const TRun run = RunSession(rows, 50);
    EXPECT_TRUE(LogHas(run.log, "Write Data Error, at:  Row 1\r\nCol: 0  Value: 1  Length: 1\r\nCol: 1  Value: WFAIL  Length: 5\r\n"))
        << run.log;
    EXPECT_EQ(run.written, (TRows{{"2", "b"}}));
}

TEST(SessionRun, RowWindowConvertsOnlyTheChosenRows) {
    const TRun run = RunSession(NumberedRows(100), 50, 0, [](TConvertSession& s) {
        s.RowsSelect().LoadRowsType = "PART";
        s.RowsSelect().SkipRows = 10;
        s.RowsSelect().LoadRows = 5;
    });
    const TRows all = NumberedRows(100);
    EXPECT_EQ(run.written, TRows(all.begin() + 10, all.begin() + 15));
    EXPECT_EQ(run.summary.TotalRecords, 5);
}

TEST(SessionRun, RowWindowStartingAfterTheLastRowFailsTheItem) {
    for (const int total : {8, 10}) {
        const TRun run = RunSession(NumberedRows(total), 50, 0, [](TConvertSession& s) {
            s.RowsSelect().LoadRowsType = "Part";
            s.RowsSelect().SkipRows = 10;
            s.RowsSelect().LoadRows = 5;
        });
        EXPECT_TRUE(LogHas(run.log, "Error: Skip rows (10) >= Total rows (" + std::to_string(total) + ")")) << run.log;
        EXPECT_TRUE(LogHas(run.log, "] Convert Failed\r\n"));
        EXPECT_EQ(run.summary.Failed, 1);
        EXPECT_TRUE(run.written.empty());
    }
}

TEST(SessionRun, AllRowsModeIgnoresTheSavedWindow) {
    const TRun run = RunSession(NumberedRows(12), 50, 0, [](TConvertSession& s) {
        s.RowsSelect().LoadRowsType = "All";
        s.RowsSelect().SkipRows = 10;
        s.RowsSelect().LoadRows = 1;
    });
    EXPECT_EQ(run.written.size(), 12u);
}

TEST(SessionRun, AFailedFinalCommitIsNotReportedAsSuccess) {
    const TRun run = RunSession(NumberedRows(3), 50, 0, {}, true);
    EXPECT_EQ(run.summary.Failed, 1);
    EXPECT_TRUE(LogHas(run.log, "commit failed")) << run.log;
    EXPECT_TRUE(LogHas(run.log, "] Convert Failed\r\n")) << run.log;
}

// A writer whose work is one transaction (Replace on InnoDB): rows rejected within the limit
// belong to a finished run and are committed; one more stops the run and undoes its rows, and
// then no row is counted as written.
struct TOneTransactionCase {
    int64_t errorsToAllow;
    bool failCommit;
    int afterWork, abortWork;
    int64_t totalRecords;
    const char* logLine;
};
void PrintTo(const TOneTransactionCase& c, std::ostream* os) {
    *os << "allow " << c.errorsToAllow << (c.failCommit ? ", failed commit" : "");
}

class OneTransactionRun : public testing::TestWithParam<TOneTransactionCase> {};

TEST_P(OneTransactionRun, CommitsOnlyACompleteRun) {
    const TOneTransactionCase& c = GetParam();
    TRows rows = NumberedRows(10);
    for (const int bad : {2, 5, 7}) rows[bad - 1][1] = "BAD";
    const TRun run = RunSession(rows, c.errorsToAllow, 0, {}, c.failCommit, true);
    EXPECT_EQ(run.afterWork, c.afterWork);
    EXPECT_EQ(run.abortWork, c.abortWork);
    EXPECT_EQ(run.summary.TotalRecords, c.totalRecords);
    EXPECT_EQ(run.summary.RejectedRows, 3);
    EXPECT_EQ(run.summary.Failed, 1);
    EXPECT_TRUE(LogHas(run.log, c.logLine)) << run.log;
    EXPECT_TRUE(LogHas(run.log, "] Total Convert Records: " + std::to_string(c.totalRecords) + "\r\n")) << run.log;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneTransactionRun,
    testing::Values(
        TOneTransactionCase{3, false, 1, 0, 7, "] 7 records    Elapsed: "},
        TOneTransactionCase{2, false, 0, 1, 0,
                            "] On record index 8, Rolled back: the run did not complete, To Table: fake keeps the rows it "
                            "had before\r\n"},
        TOneTransactionCase{3, true, 1, 0, 0, "commit failed\r\nThe rows of this run were not committed\r\n"}),
    [](const auto& test) {
        return test.param.failCommit ? std::string("failed_commit")
                                     : "allow_" + std::to_string(test.param.errorsToAllow);
    });

TEST(SessionRun, EachItemsResultNamesItsCountsAndItsRejectedRowsFile) {
    TRows rows = NumberedRows(4);
    rows[2][1] = "BAD";
    const TRun run = RunSession(rows, 50);
    ASSERT_EQ(run.summary.Items.size(), 1u);
    const TItemResult& item = run.summary.Items[0];
    EXPECT_EQ(item.Status, "Partly");
    EXPECT_EQ(item.RowsRead, 4);
    EXPECT_EQ(item.RowsWritten, 3);
    EXPECT_EQ(item.RowsRejected, 1);
    EXPECT_EQ(std::filesystem::path(item.RejectedFile).filename(), "src_bad.csv");
    EXPECT_TRUE(item.Error.empty()) << item.Error;
}

// A dry run prepares the item and counts its rows, and neither writes a row nor touches the
// rejected-rows file (which an ordinary run without rejected rows would delete).
TEST(SessionCheck, CountsTheRowsAndWritesNothing) {
    test::TTempDir dir;
    const std::string badFile = dir.Write("src_bad.csv", "from an earlier run\r\n").string();
    TFakeFactory factory;
    TRecordingWriter* writer = nullptr;
    TRows rows = NumberedRows(5);
    rows[1][1] = "BAD";
    factory.makeSource = [&] { return std::make_unique<TTableSourceOptions>(badFile, std::vector<std::string>{"id", "v"}, rows); };
    factory.makeDest = [&] {
        auto w = std::make_unique<TRecordingWriter>(std::vector<std::string>{"id", "v"});
        writer = w.get();
        return std::make_unique<TRecordingDestOptions>(std::move(w));
    };
    TConvertSession session(factory, TConvertTypeOptions::FromConvertType("XmlToTable"));
    TLogConvertOutputer outputer;
    outputer.FileName = dir.Path() / "run.log";
    TConvertSessionExecutor executor;
    executor.SetSession(&session);
    executor.SetOutputer(&outputer);
    EXPECT_TRUE(executor.Check());
    EXPECT_EQ(writer->beforeWork, 0);
    EXPECT_EQ(writer->afterWork, 0);
    EXPECT_TRUE(writer->written.empty());
    EXPECT_EQ(test::ReadFileBytes(badFile), "from an earlier run\r\n");
    ASSERT_EQ(executor.Summary().Items.size(), 1u);
    EXPECT_EQ(executor.Summary().Items[0].Status, "Ready");
    EXPECT_EQ(executor.Summary().Items[0].RowsRead, 5);
    EXPECT_EQ(executor.Summary().Failed, 0);
    const std::string log = test::ReadFileBytes(outputer.FileName);
    for (const char* line : {"] Check: nothing is written\r\n", "] Target: To Table: fake\r\n", "]   id -> id (text)\r\n",
                             "] Records found: 5\r\n", "] Check passed: the run could go ahead\r\n"})
        EXPECT_TRUE(LogHas(log, line)) << line << "\n" << log;
}

}  // namespace
}  // namespace ostrella
