// The file level of readers, through a minimal reader with fixed columns.
#include "source/UFileReader.h"
#include "source/UFileLineCountCache.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "logging/ULog.h"
#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using test::TTempDir;

// Two columns "id" and "item" whose values name their ordinal.
class TTwoColumnReader : public TFileReader {
public:
    // Only the two column names are real; the empty Open and navigation and the zero TotalRows
    // leave the base class's column and value handling as the only thing these tests exercise.
    TTwoColumnReader() { m_ColumnNames = {"id", "item"}; }
    void Open() override {}
    void Close() override {}
    void GotoIndex(int64_t) override {}
    bool HasNext() const override { return false; }
    void Next() override {}
    int64_t TotalRows() const override { return 0; }
    // Each call overwrites m_value, so the returned view holds only until the next FieldValue
    // call; ordinal 1 gives "value 1", which is what the "item" column shows.
    std::string_view FieldValue(int ordinal) override {
        m_value = "value " + std::to_string(ordinal);
        return m_value;
    }

private:
    // Backing storage for the view that FieldValue returns.
    std::string m_value;
};

// One file name and the two file-name flags, with the column count and the last column the reader
// must then report.
struct TFileNameColumnCase {
    const char* file;
    bool addFileNameColumn;
    bool withoutFileExt;
    int columnCount;
    const char* lastName;   // name of the last column
    const char* lastValue;  // value of the last column
};

class FileNameColumn : public testing::TestWithParam<TFileNameColumnCase> {};

// With addFileNameColumn off the reader keeps its own two columns, so the last is "item"; with it
// on a third column "FileName" holds the file's name, shortened when withoutFileExt is set. Column
// 0 stays the reader's own column in every case.
TEST_P(FileNameColumn, FollowsTheReadersOwnColumns) {
    const auto& c = GetParam();
    TTempDir dir;
    TTwoColumnReader reader;
    reader.SetAddFileNameColumn(c.addFileNameColumn);
    reader.SetWithoutFileExt(c.withoutFileExt);
    // The file gets content because SetFileName refuses a missing or empty file, as
    // SetFileNameRefusesWhatCannotBeRead shows.
    reader.SetFileName(dir.Write(c.file, "<r/>\n").string());
    ASSERT_EQ(reader.ColumnCount(), c.columnCount);
    EXPECT_EQ(reader.ColumnName(c.columnCount - 1), c.lastName);
    EXPECT_EQ(reader.Value(c.columnCount - 1), c.lastValue);
    EXPECT_EQ(reader.Value(0), "value 0");
}

// withoutFileExt alone changes nothing while the column is off; with it on, "a.xml.xml" gives
// "a.xml" and "noext" stays whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileNameColumn,
    testing::Values(TFileNameColumnCase{"orders.xml", false, false, 2, "item", "value 1"},
                    TFileNameColumnCase{"orders.xml", false, true, 2, "item", "value 1"},
                    TFileNameColumnCase{"orders.xml", true, false, 3, "FileName", "orders.xml"},
                    TFileNameColumnCase{"orders.xml", true, true, 3, "FileName", "orders"},
                    TFileNameColumnCase{"a.xml.xml", true, true, 3, "FileName", "a.xml"},
                    TFileNameColumnCase{"data.xml_old.xml", true, true, 3, "FileName", "data_old.xml"},
                    TFileNameColumnCase{"noext", true, true, 3, "FileName", "noext"}),
    test::RowNameBy([](const TFileNameColumnCase& c) { return std::string(c.file) + (c.addFileNameColumn ? " with column" : " without column") + (c.withoutFileExt ? " without ext" : ""); }));

// With the file-name column on there are three columns, valid ordinals 0 to 2, so -1 and 3 lie
// just outside on each side; no file name is needed for ColumnName to check the range.
TEST(FileReader, AnOrdinalOutsideTheColumnsIsAnError) {
    TTwoColumnReader reader;
    reader.SetAddFileNameColumn(true);
    for (const int ordinal : {-1, 3}) {
        try {
            reader.ColumnName(ordinal);
            // Reached only when ColumnName did not throw; FAIL() also returns from the test, so
            // the remaining ordinal is then not tried.
            FAIL() << ordinal;
        } catch (const EOstrellaError& e) {
            EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(ordinal) + ")");
        }
    }
}

// A source file relative to the temporary folder, and the bad-file name expected beside it.
struct TBadFileCase {
    const char* file;
    const char* bad;
};

class BadFileName : public testing::TestWithParam<TBadFileCase> {};

// The bad-file path keeps the source's folder and stem, appends "_bad" and picks its extension
// from the source's: ".xml" and no extension give ".txt", ".xls" and ".xlsx" give ".csv". The
// "v1.2/noext" case shows that a dot in a folder name is not taken as the extension.
TEST_P(BadFileName, LiesBesideTheSource) {
    TTempDir dir;
    TTwoColumnReader reader;
    reader.SetFileName(dir.Write(GetParam().file, "x").string());
    EXPECT_EQ(reader.BadFileName(), (dir.Path() / GetParam().bad).string());
    EXPECT_EQ(reader.Description(), "From File: " + (dir.Path() / GetParam().file).string());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadFileName,
                         testing::Values(TBadFileCase{"orders.xml", "orders_bad.txt"},
                                         TBadFileCase{"report.TXT", "report_bad.txt"},
                                         TBadFileCase{"report.txt", "report_bad.csv"},
                                         TBadFileCase{"book.xls", "book_bad.csv"},
                                         TBadFileCase{"book.xlsx", "book_bad.csv"},
                                         TBadFileCase{"a.xml.xml", "a.xml_bad.txt"},
                                         TBadFileCase{"noext", "noext_bad.txt"},
                                         TBadFileCase{"v1.2/noext", "v1.2/noext_bad.txt"}),
    test::RowNameBy([](const TBadFileCase& c) { return std::string(c.file); }));

// Setting the file name must not read the file; the first LineCount call counts it once.
// "<a>\n<b/>\n</a>" has no final newline and still counts 3 lines.
TEST(FileReader, LinesAreCountedOnlyWhenAskedFor) {
    TTempDir dir;
    TTwoColumnReader reader;
    const auto path = dir.Write("three.xml", "<a>\n<b/>\n</a>");
    // CountsTaken is process-wide, so only the difference from this snapshot says anything about
    // this reader.
    const int64_t countsBefore = TFileLineCountCache::CountsTaken();
    reader.SetFileName(path.string());
    EXPECT_EQ(reader.FileName(), path.string());
    EXPECT_EQ(TFileLineCountCache::CountsTaken(), countsBefore);  // a big file is not read twice for nothing
    EXPECT_EQ(reader.LineCount(), 3);
    EXPECT_EQ(TFileLineCountCache::CountsTaken(), countsBefore + 1);
}

// Each case gets a fresh reader so that a name kept from an earlier case cannot hide a refusal. A
// directory is reported as not found, while a FIFO exists but is rejected as not regular.
TEST(FileReader, SetFileNameRefusesWhatCannotBeRead) {
    TTempDir dir;
    const std::string missing = (dir.Path() / "missing.xml").string();
    const std::string empty = dir.Write("empty.xml", "").string();
    const std::string folder = (dir.Path() / "folder.xml").string();
    std::filesystem::create_directory(folder);
    const std::string fifo = (dir.Path() / "pipe.xml").string();
    // mkfifo creates a named pipe, an entry that is neither a regular file nor a directory.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct TCase {
        std::string path;
        std::string message;
    };
    for (const TCase& c : {TCase{missing, "Can not find file: " + missing}, TCase{"", "Can not find file: "},
                           TCase{empty, "The file is empty: " + empty}, TCase{folder, "Can not find file: " + folder},
                           TCase{fifo, "Not a regular file: " + fifo}}) {
        TTwoColumnReader reader;
        try {
            reader.SetFileName(c.path);
            ADD_FAILURE() << "no exception for " << c.path;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // A refused name is not kept: FileName stays empty after the exception.
        EXPECT_EQ(reader.FileName(), "");
    }
}

// Two readers on one path each call LogFileInfo, yet each message must appear exactly once, so the
// second call adds none of them. The file is 4 + 5 + 5 = 14 bytes in 3 lines, and its content is
// logged with each "\n" turned into "\r\n".
TEST(FileReader, LogsTheFileOncePerProcess) {
    TTempDir dir;
    const std::string path = dir.Write("logged.xml", "<a>\n<b/>\n</a>\n").string();
    std::vector<std::string> messages;
    TCallbackLogAppender collector([&](std::string_view text) { messages.emplace_back(text); });
    TLog::Global().AddAppender(collector);
    TTwoColumnReader first;
    first.SetFileName(path);
    first.LogFileInfo();
    TTwoColumnReader second;
    second.SetFileName(path);
    second.LogFileInfo();
    TLog::Global().RemoveAppender(collector);

    // Each message starts with its level word and TAB. The head reader may log lines of its own
    // in between; ours come once each, in this order.
    const std::vector<std::string> expected = {"[debug]\t" + path, "[debug]\t14 Bytes", "[debug]\t3 lines",
                                               "[debug]\t<a>\r\n<b/>\r\n</a>\r\n"};
    // The search start moves forward with each match, so the expected messages must appear in this
    // order, with other messages allowed between them.
    auto at = messages.begin();
    for (const std::string& message : expected) {
        EXPECT_EQ(std::count(messages.begin(), messages.end(), message), 1) << message;
        at = std::find(at, messages.end(), message);
        EXPECT_NE(at, messages.end()) << "out of order: " << message;
    }
}

}  // namespace
}  // namespace ostrella
