// The rejected-rows file: its line format, its backup and its removal.
#include "engine/UBadFileCreator.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "source/UDataReader.h"
#include "testsupport/UTestSupport.h"

namespace ostrella {
namespace {

// A reader over a fixed table, enough for the rejected-rows file.
class TTableReader : public TDataReader {
public:
    // Marks the table as having column names, which is why each expected file below starts with a
    // quoted header line right after the byte-order mark.
    TTableReader(std::string badFile, std::vector<std::string> names, std::vector<std::vector<std::string>> rows)
        : m_badFile(std::move(badFile)), m_names(std::move(names)), m_rows(std::move(rows)) {
        m_HasColumnNames = true;
    }
    // Rows count from 1, so after Open, Value reads m_rows[0]; every test that writes a row calls
    // Open first.
    void Open() override { m_CurrentRow = 1; }
    void Close() override {}
    void GotoIndex(int64_t rowNo) override { m_CurrentRow = rowNo; }
    // With two rows this holds for rows 1 and 2 and turns false once Next moves to 3.
    bool HasNext() const override { return m_CurrentRow <= static_cast<int64_t>(m_rows.size()); }
    void Next() override { ++m_CurrentRow; }
    std::string ColumnName(int i) const override { return m_names[static_cast<size_t>(i)]; }
    std::string_view Value(int i) override { return m_rows[static_cast<size_t>(m_CurrentRow - 1)][static_cast<size_t>(i)]; }
    int64_t TotalRows() const override { return static_cast<int64_t>(m_rows.size()); }
    int ColumnCount() const override { return static_cast<int>(m_names.size()); }
    std::string Description() const override { return "table"; }
    // The creator's Init takes this name, so each test points the rejected rows at a path inside
    // its own temporary directory.
    std::string BadFileName() const override { return m_badFile; }

private:
    std::string m_badFile;
    std::vector<std::string> m_names;
    std::vector<std::vector<std::string>> m_rows;
};

// Values come back as they were: quotes doubled, line breaks kept inside the quotes.
TEST(BadFileCreator, CsvLineQuotesValuesAndKeepsTheirLineBreaks) {
    // Traced: say "hi" becomes "say ""hi""" inside quotes, the empty value becomes "", the CR LF
    // and the lone LF stay inside their quotes, and the line ends with CR LF.
    EXPECT_EQ(TBadFileCreator::CsvLine({"a", "say \"hi\"", "two\r\nlines", "", "lf\nonly"}),
              "\"a\",\"say \"\"hi\"\"\",\"two\r\nlines\",\"\",\"lf\nonly\"\r\n");
}

// The target sits in a folder "sub" that the temporary directory does not have yet; the test reads
// the file back only after Finish.
TEST(BadFileCreator, RowsAndBatchBlocksShareOneFile) {
    test::TTempDir dir;
    const auto bad = (dir.Path() / "sub" / "orders_bad.csv").string();
    TTableReader reader(bad, {"id", "name"}, {{"1", "Größe"}, {"2", "x,y"}});
    reader.Open();
    TBadFileCreator creator;
    creator.Init(reader);
    creator.StartCreate();
    creator.WriteCurrentRow();
    // The expected bytes show this block's leading CR LF gone and one CR LF after it, so the block
    // sits on its own line between the two rows.
    creator.WriteTextBlock("\r\nRow 7: Duplicate entry '7'");
    // Moves to row 2, so the next write gives "2","x,y", with the comma kept inside the quotes.
    reader.Next();
    creator.WriteCurrentRow();
    creator.Finish();
    // The header comes once, after the mark, and the lines follow in the order they were written;
    // "Größe" stays as its UTF-8 bytes.
    EXPECT_EQ(test::ReadFileBytes(bad),
              "\xEF\xBB\xBF\"id\",\"name\"\r\n\"1\",\"Größe\"\r\nRow 7: Duplicate entry '7'\r\n\"2\",\"x,y\"\r\n");
}

TEST(BadFileCreator, EarlierFileIsKeptAsBackupWhenRowsAreRejected) {
    test::TTempDir dir;
    const auto bad = dir.Write("a_bad.csv", "old rejected rows\r\n");
    // An older backup is there already; the expectation below shows it replaced by the content the
    // file had before this run.
    dir.Write("a_bad.csv.bak", "older");
    TTableReader reader(bad.string(), {"v"}, {{"new"}});
    reader.Open();
    TBadFileCreator creator;
    creator.Init(reader);
    creator.StartCreate();
    creator.WriteCurrentRow();
    creator.Finish();
    EXPECT_EQ(test::ReadFileBytes(bad.string() + ".bak"), "old rejected rows\r\n");
    EXPECT_EQ(test::ReadFileBytes(bad), "\xEF\xBB\xBF\"v\"\r\n\"new\"\r\n");
}

// The reader is never opened and nothing is written: Finish must delete the stale file and must
// not leave a backup of it.
TEST(BadFileCreator, NothingRejectedRemovesAnEarlierFile) {
    test::TTempDir dir;
    const auto bad = dir.Write("a_bad.csv", "stale");
    TTableReader reader(bad.string(), {"v"}, {{"x"}});
    TBadFileCreator creator;
    creator.Init(reader);
    creator.StartCreate();
    creator.Finish();
    EXPECT_FALSE(std::filesystem::exists(bad));
    EXPECT_FALSE(std::filesystem::exists(bad.string() + ".bak"));
}

// Two runs of the same source at once: the second finds the file in use and writes its rows to
// a file of its own; a run that rejects nothing leaves a file another run is writing.
TEST(BadFileCreator, RunsOfTheSameSourceAtOnceKeepEachOthersFiles) {
    // Three creators in one process share one reader and one file name, so the lock is the only
    // thing that tells them apart.
    test::TTempDir dir;
    const auto bad = (dir.Path() / "a_bad.txt").string();
    TTableReader reader(bad, {"v"}, {{"first"}, {"second"}});
    reader.Open();
    TBadFileCreator first, second, clean;
    for (TBadFileCreator* creator : {&first, &second, &clean}) {
        creator->Init(reader);
        creator->StartCreate();
    }
    first.WriteCurrentRow();
    EXPECT_TRUE(std::filesystem::exists(bad + ".lock"));
    reader.Next();
    // The file is locked by the first creator, so this row goes to "a_bad.<pid>.txt": the process
    // id sits before the kept extension.
    second.WriteCurrentRow();
    const std::string own = (dir.Path() / ("a_bad." + std::to_string(::getpid()) + ".txt")).string();
    EXPECT_EQ(second.FileName(), own);
    // Rejected nothing, but the lock is held, so the file of the first creator must survive.
    clean.Finish();  // rejected nothing, but the file is in use
    second.Finish();
    first.Finish();
    EXPECT_EQ(test::ReadFileBytes(bad), "\xEF\xBB\xBF\"v\"\r\n\"first\"\r\n");
    EXPECT_EQ(test::ReadFileBytes(own), "\xEF\xBB\xBF\"v\"\r\n\"second\"\r\n");
    EXPECT_FALSE(std::filesystem::exists(bad + ".lock"));
    // No earlier file existed, so no backup is made, and the last Finish removes the lock file.
    EXPECT_FALSE(std::filesystem::exists(bad + ".bak"));
}

TEST(BadFileCreator, NoteGoesAboveTheHeader) {
    test::TTempDir dir;
    const auto bad = dir.Write("a_bad.txt", "\xEF\xBB\xBF\"v\"\r\n\"x\"\r\n");
    // The note is one CSV field: its quotes are doubled and the comma stays inside, giving one
    // quoted line after the mark and above the header.
    TBadFileCreator::PrependNote(bad.string(), "None kept, \"really\"");
    EXPECT_EQ(test::ReadFileBytes(bad), "\xEF\xBB\xBF\"None kept, \"\"really\"\"\"\r\n\"v\"\r\n\"x\"\r\n");
}

TEST(BadFileCreator, DateMarkersAreReplacedWithoutRegardToCase) {
    const std::string name = ReplaceDateMarkers("x_#YYYY#-#mm#-#Dd#_#hh##MI##ss#.csv");
    // The date changes with the clock, so only the shape is checked: four digits for the year and
    // two for each other marker.
    ASSERT_EQ(name.size(), std::string("x_2026-12-13_000000.csv").size()) << name;
    EXPECT_EQ(name.find('#'), std::string::npos) << name;
    EXPECT_EQ(name.substr(0, 4), "x_20");
}

}  // namespace
}  // namespace ostrella
