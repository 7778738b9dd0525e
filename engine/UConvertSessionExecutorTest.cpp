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

// Hands the session whatever source and destination options the test's lambdas build, and takes
// every file for a session file of type XmlToTable whose setting names "xif" and "Load";
// NewSourceSetChoiceOptions always gives null.
class TFakeFactory : public TSessionObjectFactory {
public:
    // Called each time the session asks for source options; NewSourceOptions calls it without a
    // check, so it must be set before a session is built or loaded, or the call throws
    // std::bad_function_call.
    std::function<std::unique_ptr<TSourceOptions>()> makeSource;
    std::function<std::unique_ptr<TDestOptions>()> makeDest;

    std::unique_ptr<TSourceOptions> NewSourceOptions(std::string_view) override { return makeSource(); }
    std::unique_ptr<TSourceSetChoiceOptions> NewSourceSetChoiceOptions(std::string_view) override { return nullptr; }
    std::unique_ptr<TDestOptions> NewDestOptions(std::string_view) override { return makeDest(); }
    TSessionFileSetting GetSessionFileSetting(std::string_view) const override { return {"", "", "xif", "Load"}; }
    std::string GetConvertTypeByExt(std::string_view) const override { return "XmlToTable"; }
    bool IsSessionFile(std::string_view) const override { return true; }
};

// What RunSession copies out of the executor, the log file and the writer before returning,
// because the session that owns the writer and the temporary directory holding the files end with
// RunSession.
struct TRun {
    TRunSummary summary;
    std::string log;
    TRows written;
    std::string badFile;
    int beforeWork = 0, afterWork = 0, abortWork = 0;
    int initBySource = 0;
    std::vector<std::string> sourceFields;
};

// Rows {"1","v1"} up to {"n","vn"}, empty for a count of 0; ids start at 1, so the row with id k
// is rows[k - 1], which the tests use to plant bad values.
TRows NumberedRows(int count) {
    TRows rows;
    for (int i = 1; i <= count; ++i) rows.push_back({std::to_string(i), "v" + std::to_string(i)});
    return rows;
}

// Runs a one-item session over `rows` (columns id, v) into a recording writer.
TRun RunSession(const TRows& rows, int64_t errorsToAllow, int batchSize = 0,
                const std::function<void(TConvertSession&)>& configure = {}, bool failAfterWork = false,
                bool oneTransaction = false, const std::function<void(TRecordingWriter&)>& configureWriter = {},
                const std::function<void(TConvertSessionExecutor&)>& configureExecutor = {}) {
    // The rejected-rows file lives in this directory under the name src_bad.csv, which the item
    // result test checks by file name.
    test::TTempDir dir;
    const std::string badFile = (dir.Path() / "src_bad.csv").string();
    TFakeFactory factory;
    // Set only inside makeDest, which stores it just before ownership of the writer moves into the
    // destination options, so the counters can still be read after Execute.
    TRecordingWriter* writer = nullptr;
    // Both lambdas capture rows, badFile and writer by reference; that is enough because the
    // session calls them during Execute, while these locals are alive.
    factory.makeSource = [&] { return std::make_unique<TTableSourceOptions>(badFile, std::vector<std::string>{"id", "v"}, rows); };
    factory.makeDest = [&] {
        // The target names id_field and v_field differ from the source names id and v, so log
        // messages that quote both, such as "Col: 0 [id], Field: [id_field]", show which side each
        // name comes from.
        auto w = std::make_unique<TRecordingWriter>(std::vector<std::string>{"id_field", "v_field"}, batchSize);
        w->failAfterWork = failAfterWork;
        w->oneTransaction = oneTransaction;
        if (configureWriter) configureWriter(*w);
        writer = w.get();
        return std::make_unique<TRecordingDestOptions>(std::move(w));
    };
    TConvertSession session(factory, TConvertTypeOptions::FromConvertType("XmlToTable"));
    // 0 means no limit: the test with six rows and a limit of 0 rejects all five bad rows and
    // still writes the last one.
    session.Misc().ErrorsToAllow = errorsToAllow;
    // Runs after ErrorsToAllow is set, so a test's configure can override it along with the other
    // session options.
    if (configure) configure(session);
    TLogConvertOutputer outputer;
    outputer.FileName = dir.Path() / "run.log";
    TConvertSessionExecutor executor;
    executor.SetSession(&session);
    executor.SetOutputer(&outputer);
    if (configureExecutor) configureExecutor(executor);
    // Every test here expects true, including those whose item fails; such failures show only in
    // the summary counts and in the log.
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
    // A run that leaves no rejected-rows file gives an empty string here, the same as an empty
    // file.
    if (std::filesystem::exists(badFile)) run.badFile = test::ReadFileBytes(badFile);
    return run;
}

// Plain substring search; the log lines are matched from their closing bracket onward, so the text
// before it on each line is never compared.
bool LogHas(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }

// With needInitBySource the writer is given the source column names once, and it still receives
// both rows afterwards.
TEST(SessionRun, AWriterThatAsksForTheSourceDescriptionGetsItBeforeTheRows) {
    TRun run = RunSession(NumberedRows(2), 0, 0, {}, false, false, [](TRecordingWriter& w) { w.needInitBySource = true; });
    EXPECT_EQ(run.initBySource, 1);
    EXPECT_EQ(run.sourceFields, (std::vector<std::string>{"id", "v"}));
    EXPECT_EQ(run.written.size(), 2u);
}

// Every log line checked ends in CRLF, and the rejected-rows file is expected to be absent or
// empty because no row was rejected.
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

// Trace with a limit of 3 and bad rows 2, 3, 5, 7 and 9: row 1 is written, rows 2 and 3 are
// rejected (2 errors), row 4 is written, row 5 is rejected (3), row 6 is written, and row 7 is the
// fourth rejection, which ends the item; rows 8 to 10 are never converted.
TEST(SessionRun, TooManyErrorsEndTheItemAfterTheRowThatExceedsTheLimit) {
    TRows rows = NumberedRows(10);
    for (const int bad : {2, 3, 5, 7, 9}) rows[bad - 1][1] = "BAD";
    const TRun run = RunSession(rows, 3);
    EXPECT_EQ(run.written, (TRows{rows[0], rows[3], rows[5]}));
    EXPECT_TRUE(LogHas(run.log, "] Maximum error count (3) exceeded. \r\n")) << run.log;
    EXPECT_EQ(run.summary.RejectedRows, 4);
    EXPECT_EQ(run.summary.Failed, 1);
    EXPECT_TRUE(LogHas(run.log, "4 rows can not convert.")) << run.log;
}

// With a limit of 0 none of the five rejections stops the item, so row 6 is still written.
TEST(SessionRun, WithoutALimitEveryBadRowIsRejectedAndTheItemRunsToItsEnd) {
    TRows rows = NumberedRows(6);
    for (auto& row : rows) row[1] = "BAD";
    rows[5][1] = "ok";
    const TRun run = RunSession(rows, 0);
    EXPECT_EQ(run.written, (TRows{{"6", "ok"}}));
    EXPECT_EQ(run.summary.RejectedRows, 5);
}

// The id "BAD" cannot be set, and "READFAIL" in the next column would add a read error if it were
// read; the count of 1 shows the executor stops at the first failing column.
TEST(SessionRun, ARowThatCannotBeSetIsCopiedWholeAndLaterColumnsAreNotRead) {
    TRows rows = {{"1", "a"}, {"BAD", "READFAIL"}, {"3", "c"}};
    const TRun run = RunSession(rows, 50);
    EXPECT_EQ(run.written, (TRows{{"1", "a"}, {"3", "c"}}));
    EXPECT_EQ(run.summary.RejectedRows, 1);  // one set-value error, no read error
    // Row numbers in the log start at 1 and column numbers at 0.
    EXPECT_TRUE(LogHas(run.log, "Set Value Error, at  Row 2, Col: 0 [id], Field: [id_field], Value: BAD\r\ncannot set BAD"))
        << run.log;
    // The file starts with the UTF-8 byte order mark, then a quoted header of the source column
    // names; each row follows with every value quoted and a CRLF ending.
    EXPECT_EQ(run.badFile, "\xEF\xBB\xBF\"id\",\"v\"\r\n\"BAD\",\"READFAIL\"\r\n");
}

// The rows of a failed batch are read again from the source: the file holds their source values,
// also when rows rejected before their write make the writer's numbering differ from the source's.
TEST(SessionRun, AFailedBatchCopiesItsRowsFromTheSource) {
    // Trace with batches of 2: row 2 is rejected before it reaches the writer, so the writer's
    // numbering is one behind the source from row 3 on. Rows 4 and 6 fail in their batches while
    // rows 5 and 7 are still written. The result is 3 rejections and 7 - 3 = 4 records.
    const TRows rows = {{"1", "a"}, {"2", "BAD"}, {"3", "c"}, {"4", "WFAIL"}, {"5", "e"}, {"6", "WFAIL"}, {"7", "g"}};
    const TRun run = RunSession(rows, 50, 2);
    EXPECT_EQ(run.written, (TRows{rows[0], rows[2], rows[4], rows[6]}));
    EXPECT_EQ(run.summary.RejectedRows, 3);
    EXPECT_EQ(run.summary.TotalRecords, 4);
    EXPECT_EQ(run.badFile, "\xEF\xBB\xBF\"id\",\"v\"\r\n\"2\",\"BAD\"\r\n\"4\",\"WFAIL\"\r\n\"6\",\"WFAIL\"\r\n");
    EXPECT_TRUE(LogHas(run.log, "1 rows failed\r\nbatch failed")) << run.log;
}

// A writer that cannot name its failed rows leaves its own text of them, without an empty line.
TEST(SessionRun, AFailedBatchOfAWriterWithoutRowNumbersAddsItsText) {
    // Row 3 fails its batch; with numberRows off the writer cannot point to the source row, so the
    // file gets the writer's own text for it after the header.
    TRows rows = NumberedRows(5);
    rows[2][1] = "WFAIL";
    const TRun run = RunSession(rows, 50, 2, {}, false, false, [](TRecordingWriter& w) { w.numberRows = false; });
    EXPECT_EQ(run.badFile, "\xEF\xBB\xBF\"id\",\"v\"\r\nrejected 3\r\n");
}

// A stop asked for from outside (a signal) ends the run like the Stop button: the rows read so
// far are flushed, the stop is reported, and a one-transaction writer undoes its work.
TEST(SessionRun, AStopRequestedFromOutsideEndsTheRunAsStopDoes) {
    // Both kinds of writer get AbortWork once on a stop; only the one-transaction writer also
    // reports 0 records, because its rows are undone.
    for (const bool oneTransaction : {false, true}) {
        SCOPED_TRACE(oneTransaction ? "one transaction" : "plain");
        int asked = 0;
        const TRun run = RunSession(NumberedRows(10), 50, 3, {}, false, oneTransaction, {},
                                    [&](TConvertSessionExecutor& e) { e.StopRequested = [&] { return ++asked > 5; }; });
        EXPECT_TRUE(run.summary.Stopped);
        EXPECT_TRUE(LogHas(run.log, "] Stopped\r\n")) << run.log;
        EXPECT_EQ(run.abortWork, 1);
        // For a plain writer the records reported equal the rows the writer actually kept.
        EXPECT_EQ(run.summary.TotalRecords, oneTransaction ? 0 : static_cast<int64_t>(run.written.size())) << run.log;
        EXPECT_TRUE(LogHas(run.log, "] Total Convert Records: " + std::to_string(run.summary.TotalRecords) + "\r\n"))
            << run.log;
        if (!oneTransaction) {
            EXPECT_GT(run.written.size(), 0u);
            EXPECT_LT(run.written.size(), 10u);
        }
    }
}

// Out of memory fails the item instead of rejecting rows, and the message says what was being
// done with which file.
TEST(SessionRun, OutOfMemoryFailsTheItemAndSaysWhatWasBeingDone) {
    // Row 3 carries NOMEMORY; the item fails without counting a rejected row, and the message
    // names the row and the source name "test-source" instead of the exception's own text.
    TRows rows = NumberedRows(4);
    rows[2][1] = "NOMEMORY";
    const TRun run = RunSession(rows, 50);
    EXPECT_EQ(run.summary.Failed, 1);
    EXPECT_EQ(run.summary.RejectedRows, 0);
    EXPECT_TRUE(LogHas(run.log, "] Out of memory while converting row 3 of the source file \"test-source\": the file "
                                "needs more memory than the system could give\r\n"))
        << run.log;
    EXPECT_FALSE(LogHas(run.log, "std::bad_alloc")) << run.log;
}

TEST(SessionRun, RowByRowWriteErrorListsEveryValue) {
    TRows rows = {{"1", " WFAIL "}, {"2", "b"}};
    rows[0][1] = "WFAIL";
    const TRun run = RunSession(rows, 50);
    // With no batch size the write is row by row, and a failed write lists each column's value
    // with its byte length: "1" has length 1 and "WFAIL" length 5.
    EXPECT_TRUE(LogHas(run.log, "Write Data Error, at:  Row 1\r\nCol: 0  Value: 1  Length: 1\r\nCol: 1  Value: WFAIL  Length: 5\r\n"))
        << run.log;
    EXPECT_EQ(run.written, (TRows{{"2", "b"}}));
}

// A rejected value of megabytes is cut short in the run log, with its length, wherever the log
// quotes it; the rejected-rows file keeps the whole row.
TEST(SessionRun, LongRejectedValuesAreCutInTheLogButNotInTheRejectedRowsFile) {
    const std::string big = "BAD" + std::string(2097149, 'x');  // 2,097,152 bytes
    // The log keeps the first 300 bytes, then an ellipsis character and the full byte count with
    // thousands separators.
    const std::string shown = big.substr(0, 300) + "\xE2\x80\xA6 (2,097,152 bytes)";
    // Row 1's value begins with BAD and fails to be set in column 1. Row 2 fails its write and
    // carries the 2,097,149-byte rest in column 1. Both values are therefore quoted in the log by
    // different messages.
    const TRun run = RunSession({{"1", big}, {"WFAIL", big.substr(3)}, {"3", "ok"}}, 50);
    EXPECT_EQ(run.written, (TRows{{"3", "ok"}}));
    EXPECT_TRUE(LogHas(run.log, "Col: 1 [v], Field: [v_field], Value: " + shown + "\r\ncannot set " + shown + "\r\n"))
        << run.log.substr(0, 2000);
    const std::string shownRest = big.substr(3, 300) + "\xE2\x80\xA6 (2,097,149 bytes)";
    // The write error cuts the value but still gives its full length after "Length:".
    EXPECT_TRUE(LogHas(run.log, "Col: 1  Value: " + shownRest + "  Length: 2097149\r\n")) << run.log.substr(0, 2000);
    // Under 10,000 bytes in all, so neither value of about 2 MB appears in full anywhere in the
    // log.
    EXPECT_LT(run.log.size(), 10000u);
    EXPECT_TRUE(LogHas(run.badFile, "\"" + big + "\""));
    EXPECT_TRUE(LogHas(run.badFile, "\"" + big.substr(3) + "\""));
}

// With AbsentAsNull a value the row does not have is written as NULL; an empty value stays empty.
TEST(SessionRun, AbsentValuesAreNullOnlyWhenAsked) {
    // "(absent)" is the fake source's marker for a value the row lacks; the recording writer is
    // expected to show a written NULL as "(null)", while "" stays an empty value in both modes.
    const TRows rows = {{"1", "(absent)"}, {"2", ""}, {"(absent)", "v"}};
    for (const bool absentAsNull : {false, true}) {
        const TRun run = RunSession(rows, 50, 0, [absentAsNull](TConvertSession& s) { s.Misc().AbsentAsNull = absentAsNull; });
        const std::string absent = absentAsNull ? "(null)" : "";
        EXPECT_EQ(run.written, (TRows{{"1", absent}, {"2", ""}, {absent, "v"}})) << absentAsNull;
        EXPECT_TRUE(run.badFile.empty());
    }
    // A rejected row keeps the texts it was read with.
    const TRun run = RunSession({{"(absent)", "BAD"}}, 50, 0, [](TConvertSession& s) { s.Misc().AbsentAsNull = true; });
    // Even with AbsentAsNull, the rejected row's missing id goes into the file as an empty quoted
    // value.
    EXPECT_EQ(run.badFile, "\xEF\xBB\xBF\"id\",\"v\"\r\n\"\",\"BAD\"\r\n");
}

// Skipping 10 and loading 5 picks the rows with ids 11 to 15, that is indices 10 to 14.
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

// Here the mode is spelled "Part" where the previous test used "PART", and both select the window.
// A total of 10 is the boundary case: skipping 10 rows of 10 already fails, as 10 >= 10.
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

// In "All" mode the skip of 10 and load of 1 are ignored, so all 12 rows are written.
TEST(SessionRun, AllRowsModeIgnoresTheSavedWindow) {
    const TRun run = RunSession(NumberedRows(12), 50, 0, [](TConvertSession& s) {
        s.RowsSelect().LoadRowsType = "All";
        s.RowsSelect().SkipRows = 10;
        s.RowsSelect().LoadRows = 1;
    });
    EXPECT_EQ(run.written.size(), 12u);
}

// failAfterWork makes the writer's final step fail; the item then counts as failed even though
// every row reached the writer.
TEST(SessionRun, AFailedFinalCommitIsNotReportedAsSuccess) {
    const TRun run = RunSession(NumberedRows(3), 50, 0, {}, true);
    EXPECT_EQ(run.summary.Failed, 1);
    EXPECT_TRUE(LogHas(run.log, "commit failed")) << run.log;
    EXPECT_TRUE(LogHas(run.log, "] Convert Failed\r\n")) << run.log;
}

// ---- loading sessions ----

std::unique_ptr<TConvertSession> LoadFrom(TFakeFactory& factory, const std::filesystem::path& file) {
    // Each load builds fake options with one column and no rows, since only the reading of the
    // session file is tested.
    factory.makeSource = [] { return std::make_unique<TTableSourceOptions>("", std::vector<std::string>{"id"}, TRows{}); };
    factory.makeDest = [] {
        return std::make_unique<TRecordingDestOptions>(std::make_unique<TRecordingWriter>(std::vector<std::string>{"id"}));
    };
    return LoadSession(factory, file);
}

// A file without the main section is no session: the message names the file.
TEST(SessionLoad, AFileWithoutTheLoadSectionIsRefused) {
    test::TTempDir dir;
    // An empty file, or one holding only a byte order mark and blank lines, counts as empty; any
    // other text without a [Load] section, even with other sections, gets "no [Load] section".
    const std::pair<const char*, const char*> cases[] = {
        {"", "the file is empty, a session needs a [Load] section"},
        {"\xEF\xBB\xBF\r\n  \r\n", "the file is empty, a session needs a [Load] section"},
        {"garbage\r\nmore garbage = 1\r\n", "no [Load] section"},
        {"[TargetDB]\r\nServer=db1\r\n[Import]\r\nSourceFile=a.xml\r\n", "no [Load] section"},
    };
    for (const auto& [text, reason] : cases) {
        const auto file = dir.Write("job.xif", text);
        TFakeFactory factory;
        try {
            LoadFrom(factory, file);
            // Reached only if loading did not throw; an exception of another type escapes the loop
            // and fails the test.
            ADD_FAILURE() << text;
        } catch (const EInvalidSessionError& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid session file \"" + file.string() + "\": " + reason);
        }
    }
}

// "AbsentAsNull" is off when absent, and is saved and loaded with the other options.
TEST(SessionLoad, AbsentAsNullIsSavedAndLoaded) {
    test::TTempDir dir;
    TFakeFactory factory;
    // A file without the key loads AbsentAsNull as false.
    EXPECT_FALSE(LoadFrom(factory, dir.Write("old.xif", "[Load]\r\nErrorsToAllow=5\r\n"))->Misc().AbsentAsNull);
    auto session = LoadFrom(factory, dir.Write("new.xif", "[Load]\r\nAbsentAsNull=1\r\n"));
    EXPECT_TRUE(session->Misc().AbsentAsNull);
    const auto copy = dir.Path() / "copy.xif";
    session->SaveToFile(copy);
    EXPECT_TRUE(LogHas(test::ReadFileBytes(copy), "AbsentAsNull=1\r\n"));
    auto again = LoadFrom(factory, copy);
    EXPECT_TRUE(again->Misc().AbsentAsNull);
    // The saved and reloaded session equals the original, and flipping AbsentAsNull alone makes
    // SameAs false, so SameAs compares that option.
    EXPECT_TRUE(again->SameAs(*session));
    again->Misc().AbsentAsNull = false;
    EXPECT_FALSE(again->SameAs(*session));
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
// Googletest calls this to print a case in failure messages instead of dumping its bytes.
void PrintTo(const TOneTransactionCase& c, std::ostream* os) {
    *os << "allow " << c.errorsToAllow << (c.failCommit ? ", failed commit" : "");
}

class OneTransactionRun : public testing::TestWithParam<TOneTransactionCase> {};

TEST_P(OneTransactionRun, CommitsOnlyACompleteRun) {
    const TOneTransactionCase& c = GetParam();
    TRows rows = NumberedRows(10);
    // Bad rows 2, 5 and 7 give 3 rejections in every case; with a limit of 2 the third one, at row
    // 7, is what stops the run.
    for (const int bad : {2, 5, 7}) rows[bad - 1][1] = "BAD";
    const TRun run = RunSession(rows, c.errorsToAllow, 0, {}, c.failCommit, true);
    EXPECT_EQ(run.afterWork, c.afterWork);
    EXPECT_EQ(run.abortWork, c.abortWork);
    EXPECT_EQ(run.summary.TotalRecords, c.totalRecords);
    EXPECT_EQ(run.summary.RejectedRows, 3);
    EXPECT_EQ(run.summary.Failed, 1);
    EXPECT_TRUE(LogHas(run.log, c.logLine)) << run.log;
    EXPECT_TRUE(LogHas(run.log, "] Total Convert Records: " + std::to_string(c.totalRecords) + "\r\n")) << run.log;
    // The rejected rows of a run whose rows were undone are not the only ones missing.
    const std::string note = "\xEF\xBB\xBF\"None of the rows of this run were kept: the import was rolled back";
    // The note heads the file, right after the byte order mark, exactly in the cases that keep 0
    // records: the rolled-back run and the failed commit.
    EXPECT_EQ(run.badFile.rfind(note, 0) == 0, c.totalRecords == 0) << run.badFile;
    EXPECT_TRUE(LogHas(run.badFile, "\"id\",\"v\"\r\n\"2\",\"BAD\"\r\n")) << run.badFile;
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
        // Gives the instances the names allow_3, allow_2 and failed_commit; googletest needs them
        // unique, and failCommit tells apart the two cases that both allow 3.
        return test.param.failCommit ? std::string("failed_commit")
                                     : "allow_" + std::to_string(test.param.errorsToAllow);
    });

// One bad row out of four gives status "Partly": 4 rows read, 3 written, 1 rejected, and no error
// text.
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
    // The file is filled beforehand to show that Check neither deletes nor rewrites it.
    const std::string badFile = dir.Write("src_bad.csv", "from an earlier run\r\n").string();
    TFakeFactory factory;
    TRecordingWriter* writer = nullptr;
    TRows rows = NumberedRows(5);
    // Row 2 is bad, yet Check still reads 5 rows and passes, because it only counts rows and
    // converts none.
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
    // Neither BeforeWork nor AfterWork is called, so the writer never starts or finishes any work.
    EXPECT_EQ(writer->beforeWork, 0);
    EXPECT_EQ(writer->afterWork, 0);
    EXPECT_TRUE(writer->written.empty());
    EXPECT_EQ(test::ReadFileBytes(badFile), "from an earlier run\r\n");
    ASSERT_EQ(executor.Summary().Items.size(), 1u);
    EXPECT_EQ(executor.Summary().Items[0].Status, "Ready");
    EXPECT_EQ(executor.Summary().Items[0].RowsRead, 5);
    EXPECT_EQ(executor.Summary().Failed, 0);
    const std::string log = test::ReadFileBytes(outputer.FileName);
    // The log names the target and each column mapping with its type, such as "id -> id (text)".
    for (const char* line : {"] Check: nothing is written\r\n", "] Target: To Table: fake\r\n", "]   id -> id (text)\r\n",
                             "] Records found: 5\r\n", "] Check passed: the run could go ahead\r\n"})
        EXPECT_TRUE(LogHas(log, line)) << line << "\n" << log;
}

}  // namespace
}  // namespace ostrella
