/*
 * Tests the reader contract and its decorators against TMemoryReader, an in-memory reader whose
 * rows are vectors of strings and which counts its Open and Close calls. The tests check the base
 * defaults and texts, forwarding through TFilterDataReader, column mapping with -1 and its two
 * errors, the adapter's replacement of its decorator, and the row window's totals and renumbering.
 * Most tests start from ThreeByTwo: three rows of two columns named "a" and "b", holding cells
 * "a1" to "b3".
 */
#include "source/UDataReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/UErrors.h"

namespace ostrella {
namespace {

// A reader over rows held in memory, counting the calls the tests care about.
class TMemoryReader : public TDataReader {
public:
    TMemoryReader(std::vector<std::string> names, std::vector<std::vector<std::string>> rows)
        : m_Names(std::move(names)), m_Rows(std::move(rows)) {
        // Set so that HasColumnNames is true and the forwarding test can see it through the
        // filter.
        m_HasColumnNames = true;
    }
    std::string ClassName() const override { return "TMemoryReader"; }
    void Open() override {
        ++opens;
        // Every Open resets to row 1, as the contract requires, so reopening restarts the rows.
        m_CurrentRow = 1;
    }
    void Close() override { ++closes; }
    void GotoIndex(int64_t rowNo) override { m_CurrentRow = rowNo; }
    // True only while the current row lies within 1..row count; Next past row 3 makes it false.
    bool HasNext() const override { return m_CurrentRow >= 1 && m_CurrentRow <= static_cast<int64_t>(m_Rows.size()); }
    void Next() override { ++m_CurrentRow; }
    std::string ColumnName(int ordinal) const override { return m_Names.at(static_cast<size_t>(ordinal)); }
    std::string_view Value(int ordinal) override {
        // Rows are numbered from 1, hence the -1; at() throws for a row or column outside the
        // data.
        return m_Rows.at(static_cast<size_t>(m_CurrentRow - 1)).at(static_cast<size_t>(ordinal));
    }
    int64_t TotalRows() const override { return static_cast<int64_t>(m_Rows.size()); }
    int ColumnCount() const override { return static_cast<int>(m_Names.size()); }
    std::string Description() const override { return "memory"; }
    std::string BadFileName() const override { return "memory_bad.txt"; }
    // In these rows an empty cell stands for a value the row does not have.
    bool IsAbsent(int ordinal) override { return Value(ordinal).empty(); }

    int opens = 0;
    int closes = 0;

private:
    std::vector<std::string> m_Names;
    std::vector<std::vector<std::string>> m_Rows;
};

// Returned by value only through guaranteed copy elision, since the deleted base copy constructor
// leaves TMemoryReader neither copyable nor movable.
TMemoryReader ThreeByTwo() { return TMemoryReader({"a", "b"}, {{"a1", "b1"}, {"a2", "b2"}, {"a3", "b3"}}); }

TEST(DataReader, BaseTexts) {
    TMemoryReader reader = ThreeByTwo();
    reader.Open();
    // Row 7 lies past the three rows, but PositionText only formats RowNo, so " Row 7" comes out
    // without a cell being read.
    reader.GotoIndex(7);
    EXPECT_EQ(reader.PositionText(), " Row 7");
    EXPECT_EQ(reader.DebugText(), "DataReader class TMemoryReader\r\n Desc: memory");
    // Open, OpenFirst and OpenForRead each reach the overridden Open, hence 3 opens; the limit 5
    // plays no part.
    reader.OpenFirst(5);
    reader.OpenForRead();
    EXPECT_EQ(reader.opens, 3);
    EXPECT_FALSE(reader.TotalRowsUnknown());
}

TEST(FilterDataReader, ForwardsAndDescribes) {
    TMemoryReader inner = ThreeByTwo();
    TFilterDataReader filter(inner);
    filter.Open();
    // After Open at row 1, Next through the filter moves the inner reader to row 2, which the
    // filter then reports.
    filter.Next();
    EXPECT_EQ(filter.RowNo(), 2);
    EXPECT_EQ(filter.Value(1), "b2");
    EXPECT_EQ(filter.FilteredValue(0), "a2");
    EXPECT_EQ(filter.ColumnName(1), "b");
    EXPECT_EQ(filter.TotalRows(), 3);
    EXPECT_TRUE(filter.HasColumnNames());
    EXPECT_EQ(filter.BadFileName(), "memory_bad.txt");
    // The filter's text wraps the inner DebugText, so both class lines appear, joined by CR LF and
    // a blank.
    EXPECT_EQ(filter.DebugText(), "FilterDataReader class TFilterDataReader\r\n DataReader class TMemoryReader\r\n Desc: memory");
    filter.Close();
    EXPECT_EQ(inner.closes, 1);
}

TEST(PartColumnDataReader, ShowsMappedColumnsAndMissingOnesAsEmpty) {
    TMemoryReader inner = ThreeByTwo();
    // The map {"1", "-1", "0"} shows inner column b, then a column the source lacks, then a, so
    // row 1 reads "b1", "", "a1".
    TPartColumnDataReader part(inner, {"1", "-1", "0"});
    part.Open();
    ASSERT_EQ(part.ColumnCount(), 3);
    EXPECT_EQ(part.ColumnName(0), "b");
    EXPECT_EQ(part.ColumnName(1), "");
    EXPECT_EQ(part.ColumnName(2), "a");
    std::vector<std::string> row;
    // Copied into strings, because the views only stay valid until the reader moves.
    for (int i = 0; i < 3; ++i) row.emplace_back(part.FilteredValue(i));
    EXPECT_EQ(row, (std::vector<std::string>{"b1", "", "a1"}));
}

// A column the source does not have is absent in every row; the others are as the inner reader
// says, through the filter and the row window too.
TEST(PartColumnDataReader, ReportsAbsentValues) {
    // The empty second cell makes inner column 1 absent under TMemoryReader's rule.
    TMemoryReader inner({"a", "b"}, {{"a1", ""}});
    TPartColumnDataReader part(inner, {"1", "-1", "0"});
    TPartRowDataReader window(part, 1, 10);
    // Without the cast, overload resolution would prefer the deleted TFilterDataReader copy
    // constructor, since TFilterDataReader is a closer base of the window than TDataReader.
    TFilterDataReader filter(static_cast<TDataReader&>(window));
    filter.Open();
    std::vector<bool> absent;
    for (int i = 0; i < 3; ++i) absent.push_back(filter.IsAbsent(i));
    // Column 0 maps to the empty inner b, column 1 is -1, and column 2 maps to "a1". The window
    // with start 1 and the outer filter both pass IsAbsent through unchanged.
    EXPECT_EQ(absent, (std::vector<bool>{true, true, false}));
    TMemoryReader plain = ThreeByTwo();
    // The qualified call reaches the base default, which reports present whatever the cell holds.
    EXPECT_FALSE(plain.TDataReader::IsAbsent(0));
}

TEST(PartColumnDataReader, Errors) {
    TMemoryReader inner = ThreeByTwo();
    TPartColumnDataReader part(inner, {"0"});
    try {
        // The map has one column, so ordinal 1 fails before the inner reader is asked.
        part.Value(1);
        FAIL();
    } catch (const EOstrellaError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (1)");
    }
    try {
        // "x" fails during construction, so the reader never exists.
        TPartColumnDataReader bad(inner, {"0", "x"});
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
    }
}

TEST(PartColumnDataReaderAdapter, NewDecoratorReplacesTheOldOne) {
    TMemoryReader inner = ThreeByTwo();
    TPartColumnDataReaderAdapter adapter;
    // first is destroyed by the next CreateReader and must not be used after it.
    TPartColumnDataReader& first = adapter.CreateReader(inner, {"0"});
    EXPECT_EQ(first.ColumnCount(), 1);
    TPartColumnDataReader& second = adapter.CreateReader(inner, {"1", "0"});
    EXPECT_EQ(adapter.Current(), &second);
    EXPECT_EQ(second.ColumnCount(), 2);
}

TEST(PartRowDataReader, Window) {
    struct TCase {
        int64_t startRow;
        int64_t maxRows;
        int64_t total;
    };
    // The inner reader has 3 rows.
    const TCase cases[] = {{1, 100, 3}, {2, 100, 2}, {2, 1, 1}, {4, 100, 0}, {9, 100, 0}, {1, 0, 0}};
    for (const TCase& c : cases) {
        TMemoryReader inner = ThreeByTwo();
        TPartRowDataReader window(inner, c.startRow, c.maxRows);
        window.Open();
        // The streamed start/max text identifies which case failed.
        EXPECT_EQ(window.TotalRows(), c.total) << c.startRow << "/" << c.maxRows;
    }
    TMemoryReader inner = ThreeByTwo();
    TPartRowDataReader window(inner, 2, 5);
    window.Open();
    // Window row 1 is inner row 2, because the start row is 2.
    window.GotoIndex(1);
    EXPECT_EQ(inner.RowNo(), 2);
    EXPECT_EQ(window.RowNo(), 1);
    EXPECT_EQ(window.Value(0), "a2");
    // Next is forwarded, so the inner reader moves to row 3, which the window numbers 2.
    window.Next();
    EXPECT_EQ(window.RowNo(), 2);
    EXPECT_EQ(window.Value(1), "b3");
}

}  // namespace
}  // namespace ostrella
