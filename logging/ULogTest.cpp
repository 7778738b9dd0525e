// Tests of loggers, appenders, the registry, the debug log and the error capture.
#include "logging/ULog.h"

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "logging/UDebugHelper.h"
#include "logging/UExceptionStat.h"
#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"
#include "util/UBlockTextReader.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using test::ReadFileBytes;
using test::TTempDir;

// The fixed time's month 3 and millisecond 89 show up in the stamp padded as "03" and "089".
constexpr TLogTime kFixedTime{2026, 3, 4, 5, 6, 7, 89};
constexpr const char* kFixedStamp = "2026-03-04 05:06:07:089";

// Every test of this fixture sees kFixedStamp in each line. TearDown sets an empty clock so later
// tests get the system time again. Each test sets the clock before starting any thread of its own.
class LogTest : public testing::Test {
protected:
    void SetUp() override {
        SetLogClock([] { return kFixedTime; });
    }
    void TearDown() override { SetLogClock({}); }
};

TEST_F(LogTest, FormatsTimeStampWithPaddedFields) {
    struct TCase {
        TLogTime time;
        const char* expected;
    };
    // Every year here lies in 0 to 9999, so each case takes the PutDigits path, and every field is
    // zero-padded to its fixed width.
    const TCase cases[] = {
        {kFixedTime, kFixedStamp},
        {{1999, 12, 31, 23, 59, 59, 999}, "1999-12-31 23:59:59:999"},
        {{2000, 1, 1, 0, 0, 0, 0}, "2000-01-01 00:00:00:000"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatLogTime(c.time), c.expected);
}

TEST_F(LogTest, SystemClockStampHasTheFixedShape) {
    // An empty clock falls back to the system time. Only the shape is checked: 23 characters, '-'
    // at 4 and 7, a blank at 10, and ':' at 13, 16 and 19, as in "2026-03-04 05:06:07:089".
    SetLogClock({});
    const std::string stamp = FormatLogTime(LogNow());
    ASSERT_EQ(stamp.size(), 23u);
    for (const size_t at : {4u, 7u}) EXPECT_EQ(stamp[at], '-');
    EXPECT_EQ(stamp[10], ' ');
    for (const size_t at : {13u, 16u, 19u}) EXPECT_EQ(stamp[at], ':');
}

TEST(LevelWordTest, MapsLevelsAndOutOfRangeValues) {
    // Only 1 to 4 have their own words. Zero, negatives and values above 4, such as 255, all give
    // "[debug]".
    const std::pair<int, const char*> cases[] = {{0, "[debug]"}, {1, "[info]"}, {2, "[warn]"}, {3, "[error]"},
                                                 {4, "[fatal]"}, {5, "[debug]"}, {-1, "[debug]"}, {255, "[debug]"}};
    for (const auto& [level, word] : cases) EXPECT_EQ(LevelWord(level), word) << level;
}

struct TFileLineCase {
    TLogLevel level;
    const char* word;
};
class FileLineFormat : public LogTest, public testing::WithParamInterface<TFileLineCase> {};

// The logger hands the appender the level word, a TAB and the message, and AppendLine adds the
// bracketed stamp and CR LF in front and behind.
TEST_P(FileLineFormat, WritesStampLevelWordTabMessageCrLf) {
    TTempDir dir;
    const auto path = dir.Path() / "run.log";
    TLogger logger("format-test");
    TFileLogAppender appender(path, TLogLevel::Debug);
    logger.AddAppender(appender);
    logger.Log(GetParam().level, "message text");
    EXPECT_EQ(ReadFileBytes(path), std::string("[") + kFixedStamp + "] " + GetParam().word + "\tmessage text\r\n");
}

INSTANTIATE_TEST_SUITE_P(Levels, FileLineFormat,
                         testing::Values(TFileLineCase{TLogLevel::Debug, "[debug]"},
                                         TFileLineCase{TLogLevel::Info, "[info]"},
                                         TFileLineCase{TLogLevel::Warn, "[warn]"},
                                         TFileLineCase{TLogLevel::Error, "[error]"},
                                         TFileLineCase{TLogLevel::Fatal, "[fatal]"}),
    test::NameBy([](const TFileLineCase& c) { return std::string(LevelWord(c.level)); }));

// Unlike a file line, a memory line has no brackets and a TAB after the stamp. GetText ends each
// line with CR LF, in the order of logging.
TEST_F(LogTest, MemoryLineIsStampTabWordTabMessage) {
    TLogger logger("memory-format");
    TMemoryLogAppender memory;
    logger.AddAppender(memory);
    logger.Warn("w");
    logger.Info("i");
    EXPECT_EQ(memory.GetText(), std::string(kFixedStamp) + "\t[warn]\tw\r\n" + kFixedStamp + "\t[info]\ti\r\n");
}

// Called directly, AppendLine adds no level word. Each call appends one stamped line.
TEST_F(LogTest, AppendLineWritesTextWithoutLevelWord) {
    TTempDir dir;
    const auto path = dir.Path() / "report.log";
    AppendLine(path, "Converted: 3");
    AppendLine(path, "Failed: 0");
    EXPECT_EQ(ReadFileBytes(path),
              std::string("[") + kFixedStamp + "] Converted: 3\r\n[" + kFixedStamp + "] Failed: 0\r\n");
}

// The log is UTF-8 whatever the ANSI code page: no character becomes "?".
TEST_F(LogTest, AppendLineWritesUtf8) {
    TTempDir dir;
    const auto path = dir.Path() / "utf8.log";
    const std::string text = "\xE2\x82\xAC \xC3\xA9 \xE4\xB8\xAD \xCE\xA9 \xF0\x9F\x98\x80";  // € é 中 Ω 😀
    // The bytes pass through unchanged, multi-byte sequences included.
    AppendLine(path, text);
    EXPECT_EQ(ReadFileBytes(path), std::string("[") + kFixedStamp + "] " + text + "\r\n");
}

// Text from a source file (a value in a failed statement) cannot forge an entry of the run log,
// whichever line break it uses; the text's own line breaks stay as they are.
TEST_F(LogTest, AppendLineTextCannotStartAnEntryOfItsOwn) {
    TTempDir dir;
    const auto path = dir.Path() / "forged.log";
    // Trace: the leading "[first]" stays as it is because only later lines are indented. After
    // "\r\n", "\n" and a lone "\r", a following "[" gets a blank. " [z" already starts with a
    // blank and is left alone, and the final "[" after CR LF is indented too.
    AppendLine(path, "[first] values ('a\r\n[2026-01-01 00:00:00:000] Total Convert Records: 999\nb\n[x\r[y\r\n [z')\r\n[");
    EXPECT_EQ(ReadFileBytes(path), std::string("[") + kFixedStamp +
                                       "] [first] values ('a\r\n [2026-01-01 00:00:00:000] Total Convert Records: 999\nb\n [x\r [y\r\n [z')\r\n [\r\n");
}

// An empty file name returns before any time stamp is taken or any file is touched.
TEST_F(LogTest, AppendLineWithEmptyFileNameDoesNothing) { EXPECT_NO_THROW(AppendLine("", "x")); }

TEST_F(LogTest, FileAppenderAppendsToExistingFileAndKeepsNoHandle) {
    TTempDir dir;
    // The file already holds an earlier line. The appender's level is Info, which the Info calls
    // below reach.
    const auto path = dir.Write("existing.log", "old line\r\n");
    TLogger logger("append-test");
    TFileLogAppender appender(path, TLogLevel::Info);
    logger.AddAppender(appender);
    logger.Info("one");
    // The file is closed after every line: replacing it between lines is seen by the next line.
    std::filesystem::remove(path);
    // The removed file is created again by this line, so it holds only the "two" entry.
    logger.Info("two");
    EXPECT_EQ(ReadFileBytes(path), std::string("[") + kFixedStamp + "] [info]\ttwo\r\n");
}

TEST_F(LogTest, FileAppenderKeepsEarlierContent) {
    TTempDir dir;
    const auto path = dir.Write("existing.log", "old line\r\n");
    TFileLogAppender appender(path);
    // Calling Append directly bypasses the logger and its level check, and the text is written as
    // given.
    appender.Append("[info]\tnew");
    EXPECT_EQ(ReadFileBytes(path), std::string("old line\r\n[") + kFixedStamp + "] [info]\tnew\r\n");
}

TEST_F(LogTest, FileAppenderInMissingFolderRaisesWithErrorNumber) {
    TTempDir dir;
    const auto path = dir.Path() / "no-such-folder" / "x.log";
    TLogger logger("missing-folder");
    TFileLogAppender appender(path, TLogLevel::Error);
    logger.AddAppender(appender);
    try {
        // The write failure passes through TLogger::Log to the caller as EInOutError with errno
        // ENOENT. The folder is not created, so no file appears.
        logger.Error("boom");
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path.string() + "\": No such file or directory");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LogTest, FileAppenderWithEmptyNameDiscards) {
    TLogger logger("empty-name");
    // With the default Debug level the Fatal message reaches the appender, whose Append skips the
    // empty name.
    TFileLogAppender appender("");
    logger.AddAppender(appender);
    EXPECT_NO_THROW(logger.Fatal("dropped"));
}

// Which levels an appender at each threshold receives.
struct TThresholdCase {
    TLogLevel threshold;
    // Each letter is text[1], the second character of the level word: "[debug]" gives 'd',
    // "[warn]" gives 'w'.
    const char* received;  // first letters of the received levels, in order
};
class Threshold : public LogTest, public testing::WithParamInterface<TThresholdCase> {};

TEST_P(Threshold, AppenderReceivesLevelsFromItsThresholdUp) {
    TLogger logger("threshold");
    std::string received;
    TCallbackLogAppender appender([&](std::string_view text) { received += text[1]; }, GetParam().threshold);
    logger.AddAppender(appender);
    logger.Debug("d");
    logger.Info("i");
    logger.Warn("w");
    logger.Error("e");
    logger.Fatal("f");
    EXPECT_EQ(received, GetParam().received);
    // With a single appender the logger's minimum equals that appender's threshold, so IsEnabled
    // holds exactly from the threshold up.
    for (int level = 0; level <= 4; ++level)
        EXPECT_EQ(logger.IsEnabled(static_cast<TLogLevel>(level)), level >= static_cast<int>(GetParam().threshold));
}

INSTANTIATE_TEST_SUITE_P(Levels, Threshold,
                         testing::Values(TThresholdCase{TLogLevel::Debug, "diwef"},
                                         TThresholdCase{TLogLevel::Info, "iwef"},
                                         TThresholdCase{TLogLevel::Warn, "wef"},
                                         TThresholdCase{TLogLevel::Error, "ef"},
                                         TThresholdCase{TLogLevel::Fatal, "f"}),
    test::NameBy([](const TThresholdCase& c) { return std::string(LevelWord(c.threshold)); }));

TEST_F(LogTest, AppendersAreCalledInOrderWithTheirOwnThresholds) {
    TLogger logger("order");
    std::string calls;
    TCallbackLogAppender first([&](std::string_view) { calls += '1'; }, TLogLevel::Error);
    TCallbackLogAppender second([&](std::string_view) { calls += '2'; }, TLogLevel::Debug);
    logger.AddAppender(first);
    logger.AddAppender(second);
    // Attaching an appender that is already attached neither duplicates it nor moves it to the
    // end.
    logger.AddAppender(first);  // a second attach changes nothing
    logger.Debug("x");
    logger.Error("y");
    // Trace: "x" at Debug is skipped by first (Error) and taken by second, giving "2". "y" at
    // Error reaches first, then second, giving "12". Together that is "212".
    EXPECT_EQ(calls, "212");
}

TEST_F(LogTest, LoggerWithoutAppendersAcceptsMessages) {
    TLogger logger("silent");
    // Without appenders the minimum is 256, so even Fatal (4) and the level 7 fall below it and
    // Log returns at once.
    EXPECT_FALSE(logger.IsEnabled(TLogLevel::Fatal));
    EXPECT_NO_THROW(logger.Fatal("nothing"));
    EXPECT_NO_THROW(logger.Log(7, "nothing"));
}

TEST_F(LogTest, LevelChangeAfterAttachIsSeen) {
    TLogger logger("relevel");
    TMemoryLogAppender memory(TLogLevel::Error);
    logger.AddAppender(memory);
    logger.Info("hidden");
    EXPECT_FALSE(logger.IsEnabled(TLogLevel::Info));
    // SetLevel recomputes the minimum of every logger the appender is attached to, so IsEnabled
    // follows at once.
    memory.SetInfoLevel();
    EXPECT_TRUE(logger.IsEnabled(TLogLevel::Info));
    logger.Info("shown");
    memory.SetErrorLevel();
    logger.Info("hidden again");
    // Only "shown" passes: "hidden" meets the Error threshold before the change, and "hidden
    // again" meets it after SetErrorLevel.
    ASSERT_EQ(memory.Lines().size(), 1u);
    EXPECT_EQ(memory.Lines()[0], std::string(kFixedStamp) + "\t[info]\tshown");
}

TEST_F(LogTest, DestroyedAppenderDetachesItself) {
    TLogger logger("detach");
    {
        TMemoryLogAppender memory;
        logger.AddAppender(memory);
        EXPECT_EQ(logger.AppenderCount(), 1u);
    }
    // The appender's destructor detached it, so the logger's minimum is back at 256.
    EXPECT_EQ(logger.AppenderCount(), 0u);
    EXPECT_FALSE(logger.IsEnabled(TLogLevel::Fatal));
    EXPECT_NO_THROW(logger.Fatal("after"));
}

TEST_F(LogTest, DestroyedLoggerReleasesItsAppenders) {
    TMemoryLogAppender memory;
    {
        TLogger logger("short-lived");
        logger.AddAppender(memory);
    }
    // The logger's destructor detached the appender and emptied its logger list, so SetLevel loops
    // over no logger.
    memory.SetDebugLevel();  // would touch the freed logger if it were still recorded
    EXPECT_EQ(memory.GetText(), "");
}

TEST_F(LogTest, RegistryLooksUpNamesWithoutRegardToCase) {
    // Lookup folds the name, while Name keeps the spelling given when the logger was created. The
    // registry is shared by every test, and its loggers are never destroyed.
    EXPECT_EQ(&TLog::GetLogger("GLOBAL"), &TLog::Global());
    EXPECT_EQ(&TLog::GetLogger("CmdLine"), &TLog::CommandLine());
    EXPECT_EQ(TLog::Global().Name(), "Global");
    TLogger& created = TLog::GetLogger("Some New Logger");
    EXPECT_EQ(&TLog::GetLogger("some new LOGGER"), &created);
    EXPECT_NE(&created, &TLog::Global());
}

TEST_F(LogTest, GlobalFeedsTheDebugLog) {
    TDebugHelper& helper = TDebugHelper::Instance();
    // The debug log is process-wide and may hold lines from earlier tests, so it is cleared first.
    helper.ClearLog();
    TLog::Global().Debug("TTest.Run, step 1");
    EXPECT_EQ(helper.GetLogText(), std::string(kFixedStamp) + "\t[debug]\tTTest.Run, step 1\r\n");
    // The limit is kDebugLogMaxSize, set when TDebugHelper is constructed.
    EXPECT_EQ(helper.DebugLog().MaxSize(), 524288u);
    helper.ClearLog();
    EXPECT_EQ(helper.GetLogText(), "");
}

// The text helpers below the logging layer report through the diagnostic sink into "Global".
TEST_F(LogTest, TextHelperDiagnosticsReachTheDebugLog) {
    TDebugHelper& helper = TDebugHelper::Instance();
    helper.ClearLog();
    TTempDir dir;
    // The file holds a two-byte mark followed by 'z' in two bytes.
    const auto path = dir.Write("u16.txt", std::string("\xFF\xFEz\0", 4));
    EXPECT_EQ(ReadFirstLines(path, 1, "Auto Detect"), std::vector<std::string>{"z"});
    // Once from Open (by the mark) and once from the encoding asked for.
    const std::string line = std::string(kFixedStamp) + "\t[debug]\tBlockTextReader EncodingName Unicode\r\n";
    // The diagnostic sink forwards each line to Global at debug level. The expected text is
    // exactly these two lines, so ReadFirstLines must log nothing else at debug level.
    EXPECT_EQ(helper.GetLogText(), line + line);
    helper.ClearLog();
}

TEST_F(LogTest, DebugHelperRemembersKeysWithoutRegardToCase) {
    TDebugHelper& helper = TDebugHelper::Instance();
    helper.ClearLog();
    EXPECT_FALSE(helper.IsLogged("Server Version"));
    helper.MarkLogged("Server Version");
    EXPECT_TRUE(helper.IsLogged("SERVER version"));
    // Keys are matched whole after folding, so a prefix of a key is not logged.
    EXPECT_FALSE(helper.IsLogged("Server"));
    helper.ClearLog();
    // ClearLog empties the set of keys as well as the text.
    EXPECT_FALSE(helper.IsLogged("Server Version"));
}

// The cut of a memory log with MaxSize 1024: nothing for 1000 appends, then exactly 1024
// characters starting with "......" at the 1001st, and again 1001 appends later.
TEST_F(LogTest, MemoryLogIsCutOnEvery1001stAppend) {
    TMemoryLogAppender memory;
    memory.SetMaxSize(1024);
    const std::string message = "[debug]\tline of some length";
    const std::string line = std::string(kFixedStamp) + "\t" + message + "\r\n";
    // Each line is ASCII, so characters equal bytes: 23 + 1 + 27 + 2 = 53 per line, 53000 after
    // 1000 appends. CheckSize only counts these appends.
    for (int i = 1; i <= 1000; ++i) memory.Append(message);
    EXPECT_EQ(memory.GetText().size(), 1000 * line.size());
    // The count has reached 1000, so this 1001st append resets it and cuts: "......" plus the last
    // 1018 characters.
    memory.Append(message);
    std::string text = memory.GetText();
    ASSERT_EQ(text.size(), 1024u);
    EXPECT_EQ(text.substr(0, 6), "......");
    // The cut keeps the end of the text: the last line is whole.
    EXPECT_EQ(text.substr(text.size() - line.size()), line);

    // The count was reset at the cut, so the next cut falls on the 1001st append after it, and the
    // text grows to 1024 + 53000 first.
    for (int i = 1; i <= 1000; ++i) memory.Append(message);
    EXPECT_EQ(memory.GetText().size(), 1024 + 1000 * line.size());
    memory.Append(message);
    text = memory.GetText();
    EXPECT_EQ(text.size(), 1024u);
    EXPECT_EQ(text.substr(0, 6), "......");
}

// The cut as defined on the whole text: "......" followed by the last MaxSize - 6 characters of
// the lines joined with CR LF, split again at CR LF.
std::string CutText(const std::string& text, size_t maxSize) {
    // This walks back from the end one character at a time, stepping over UTF-8 continuation bytes
    // (10xxxxxx), until maxSize - 6 characters are counted or the text begins.
    size_t start = text.size();
    for (size_t chars = 0; start > 0 && chars < maxSize - 6; ++chars) {
        --start;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    }
    std::string kept = "......" + text.substr(start);
    if (!kept.ends_with("\r\n")) kept += "\r\n";
    return kept;
}

// Every cut position within a line, the one between CR and LF included, for lines of several
// lengths with multi-byte characters: the kept text equals the cut of the whole text.
TEST_F(LogTest, MemoryLogCutMatchesCutOfWholeText) {
    // Lines are 28 to 34 characters long, so sizes from 40 to 80 put the cut at every offset
    // within a line, including between CR and LF.
    for (size_t maxSize = 40; maxSize <= 80; ++maxSize) {  // more than one line length
        TMemoryLogAppender memory;
        memory.SetMaxSize(maxSize);
        std::string expected;
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 1001; ++i) {
                // The message length varies with i % 7, and two of every three messages end in a
                // two-byte character, so characters and bytes differ.
                const std::string message = "m" + std::string(static_cast<size_t>(i % 7), 'x') + (i % 3 ? "\xC3\xA9" : "");
                memory.Append(message);
                expected += std::string(kFixedStamp) + "\t" + message + "\r\n";
            }
            // Each round ends on a cut, and the second round cuts the already cut text plus 1001
            // new lines, so the reference is cut the same way.
            expected = CutText(expected, maxSize);
            ASSERT_EQ(memory.GetText(), expected) << "MaxSize " << maxSize << ", round " << round;
        }
    }
}

TEST_F(LogTest, MemoryLogCutCountsCharactersNotBytes) {
    TMemoryLogAppender memory;
    memory.SetMaxSize(100);
    // Each line is 29 characters but 32 bytes, so a cut counted in bytes would keep fewer than 100
    // characters.
    for (int i = 0; i < 1001; ++i) memory.Append("\xC3\xA9\xC3\xA9\xC3\xA9");  // "ééé"
    const std::string text = memory.GetText();
    size_t characters = 0;
    // Characters are counted as the bytes that are not UTF-8 continuation bytes.
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_EQ(characters, 100u);
    EXPECT_EQ(text.substr(0, 6), "......");
}

TEST_F(LogTest, MemoryLogWithoutLimitNeverCuts) {
    TMemoryLogAppender memory;
    // With MaxSize 0 CheckSize is never called, so 2002 appends, past two cut points, keep every
    // line.
    for (int i = 0; i < 2002; ++i) memory.Append("x");
    EXPECT_EQ(memory.Lines().size(), 2002u);
}

TEST_F(LogTest, ExceptionStatCapturesErrorsOnlyWhileStarted) {
    // The capture is a process-wide singleton, so the handler is reset at the end and Stop leaves
    // no capture for later tests.
    TExceptionStat& stat = TExceptionStat::Instance();
    std::string reported;
    stat.SetReportHandler([&](const std::string& message, const std::string& captured) {
        reported = message + "|" + captured;
    });
    // Before Start there is no capture, so this error is lost.
    TLog::Global().Error("before start");
    stat.Start();
    EXPECT_FALSE(stat.HasErrors());
    // The capture's level is Error, so Info lines never reach it.
    TLog::Global().Info("not an error");
    EXPECT_FALSE(stat.HasErrors());
    TLog::Global().Error("write failed");
    EXPECT_TRUE(stat.HasErrors());
    // The handler gets the message and the captured text, and the capture is cleared after it
    // returns.
    stat.ReportIfErrors("Convert Has Exception.");
    EXPECT_EQ(reported, std::string("Convert Has Exception.|") + kFixedStamp + "\t[error]\twrite failed\r\n");
    EXPECT_FALSE(stat.HasErrors());

    reported.clear();
    // After the clear the capture is empty, so the handler is not called.
    stat.ReportIfErrors("again");
    EXPECT_EQ(reported, "");

    TLog::Global().Fatal("fatal one");
    // Stop destroys the capture with the fatal line in it, so nothing is left to report.
    stat.Stop();
    EXPECT_FALSE(stat.HasErrors());
    stat.ReportIfErrors("after stop");
    EXPECT_EQ(reported, "");
    stat.SetReportHandler({});
}

TEST_F(LogTest, ExceptionStatCaptureIsLimitedTo1024Characters) {
    TExceptionStat& stat = TExceptionStat::Instance();
    stat.Start();
    // The 1001st error line triggers the cut to 1024 characters. The lines are ASCII, so bytes
    // equal characters.
    for (int i = 0; i < 1001; ++i) TLog::Global().Error("error line " + std::to_string(i));
    EXPECT_EQ(stat.CapturedText().size(), 1024u);
    stat.Clear();
    EXPECT_FALSE(stat.HasErrors());
    stat.Stop();
}

TEST_F(LogTest, TwoThreadsLogWithoutLosingLines) {
    // The registry logger lives on after the test, so the local appender is removed explicitly
    // before it goes out of scope.
    TLogger& logger = TLog::GetLogger("threaded-test");
    TMemoryLogAppender memory;
    logger.AddAppender(memory);
    auto work = [&logger](char tag) {
        for (int i = 0; i < 2000; ++i) logger.Info(std::string(1, tag));
    };
    std::thread other(work, 'b');
    // Both threads log at the same time. Each Log call appends under the logger's lock and the
    // appender's own mutex.
    work('a');
    other.join();
    size_t a = 0, b = 0;
    for (const auto& line : memory.Lines()) {
        a += line.ends_with("\ta");
        b += line.ends_with("\tb");
    }
    // Without MaxSize nothing is cut, so every one of the 4000 lines must be there, 2000 from each
    // thread.
    EXPECT_EQ(a, 2000u);
    EXPECT_EQ(b, 2000u);
    logger.RemoveAppender(memory);
}

}  // namespace
}  // namespace ostrella
