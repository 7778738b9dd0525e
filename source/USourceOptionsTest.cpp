/*
 * Drives TSourceOptions through a test subclass whose reader generates rows on demand. This lets
 * sampling, selection, the choice between the direct reader and the column decorator, and the ini
 * round trip be checked by exact values. TCountingReader counts Next and Close calls, and
 * TTestSourceOptions counts ConfigureReader calls, which pins down how often the base calls each
 * hook.
 */
#include "source/USourceOptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "persistence/UIniFile.h"
#include "schema/UTableStruct.h"
#include "testsupport/UTestSupport.h"

namespace ostrella {
namespace {

using TNames = std::vector<std::string>;

// A reader of generated rows: column names c0.., values "r<row>c<col>"; counts Next calls.
class TCountingReader : public TDataReader {
public:
    TCountingReader(int columns, int64_t rows) : m_Columns(columns), m_Rows(rows) {}
    // Rows are numbered from 1; HasNext stays true while the current row is at most the row count,
    // so a reader of zero rows has none.
    void Open() override { m_CurrentRow = 1; }
    void Close() override { ++closes; }
    void GotoIndex(int64_t rowNo) override { m_CurrentRow = rowNo; }
    bool HasNext() const override { return m_CurrentRow <= m_Rows; }
    void Next() override {
        ++nexts;
        ++m_CurrentRow;
    }
    std::string ColumnName(int ordinal) const override { return "c" + std::to_string(ordinal); }
    // The text is kept in a member so the returned view stays valid until the next Value call; row
    // 2, column 1 gives "r2c1".
    std::string_view Value(int ordinal) override {
        m_Value = "r" + std::to_string(m_CurrentRow) + "c" + std::to_string(ordinal);
        return m_Value;
    }
    int64_t TotalRows() const override { return m_Rows; }
    int ColumnCount() const override { return m_Columns; }
    std::string Description() const override { return "counting"; }
    std::string BadFileName() const override { return ""; }

    int nexts = 0;
    int closes = 0;

private:
    int m_Columns;
    int64_t m_Rows;
    std::string m_Value;
};

// The counting reader is created lazily by the base Reader() with the shape given here.
class TTestSourceOptions : public TSourceOptions {
public:
    TTestSourceOptions(int columns, int64_t rows) : m_ColumnsWanted(columns), m_RowsWanted(rows) {}
    std::unique_ptr<TDataReader> CreateReader() override { return std::make_unique<TCountingReader>(m_ColumnsWanted, m_RowsWanted); }
    void ConfigureReader() override { ++configures; }
    std::string SourceDisplayName() const override { return "test source"; }
    std::string SourceName() const override { return "test"; }
    void SetSource(std::string_view) override {}
    void SetParam(std::string_view, std::string_view) override {}
    std::string GetParam(std::string_view) const override { return ""; }
    // The cast holds because CreateReader here only ever returns a TCountingReader.
    TCountingReader& Counting() { return static_cast<TCountingReader&>(Reader()); }

    int configures = 0;

private:
    int m_ColumnsWanted;
    int64_t m_RowsWanted;
};

TEST(SourceOptions, ReadSourceSampleTakesAtMostTenRows) {
    struct TCase {
        int64_t rows;
        size_t sampled;
        int nexts;
    };
    // 3 rows give 3 samples and 2 Next calls, 25 rows are capped at 10 samples and 9 calls, and 0
    // rows give no samples and no calls. Each case closes exactly once.
    for (const TCase& c : {TCase{3, 3, 2}, TCase{25, 10, 9}, TCase{0, 0, 0}}) {
        TTestSourceOptions options(2, c.rows);
        options.ReadSourceSample();
        EXPECT_EQ(options.SampleRows().size(), c.sampled);
        EXPECT_EQ(options.Counting().nexts, c.nexts);
        EXPECT_EQ(options.Counting().closes, 1);
        EXPECT_EQ(options.OriginColumnNames(), (TNames{"c0", "c1"}));
        if (c.sampled > 0) {
            // The last sampled row carries its own row number, showing the rows were advanced one
            // at a time from row 1.
            std::string last = "r" + std::to_string(c.sampled);
            EXPECT_EQ(options.SampleRows().back(), (TNames{last + "c0", last + "c1"}));
        }
    }
}

TEST(SourceOptions, PrepareConvertSelectsAllAndFillsTableStruct) {
    TTestSourceOptions options(3, 2);
    options.PrepareConvert();
    EXPECT_EQ(options.SelectedColumns(), (TNames{"0", "1", "2"}));
    EXPECT_EQ(options.SelectedColumnNames(), (TNames{"c0", "c1", "c2"}));
    EXPECT_EQ(options.TableStruct().FieldNames.Items(), (TNames{"c0", "c1", "c2"}));
    // One ConfigureReader call comes through PrepareReader inside ReadSourceSample and one at the
    // end of PrepareConvert.
    EXPECT_EQ(options.configures, 2);  // once for the sample, once at the end
    EXPECT_EQ(&options.DataReader(), &options.Reader());
}

TEST(SourceOptions, SelectionBeyondTheSourceIsDiscardedByTheBaseValidation) {
    TTestSourceOptions options(2, 1);
    // With two columns, ordinal 5 is above the last index 1, so the whole selection is dropped and
    // PrepareConvert then selects every column.
    options.SelectedColumns() = {"0", "5"};
    options.PrepareConvert();
    EXPECT_EQ(options.SelectedColumns(), (TNames{"0", "1"}));
    TTestSourceOptions negative(2, 1);
    // -1 is not above the last index, so validation keeps this selection unchanged.
    negative.SelectedColumns() = {"-1", "1"};
    negative.PrepareConvert();
    EXPECT_EQ(negative.SelectedColumns(), (TNames{"-1", "1"}));
}

TEST(SourceOptions, DataReaderUsesSourceOrDecorator) {
    struct TCase {
        TNames selectedNames;
        bool direct;
        TNames shownValues;  // of row 1
    };
    const TCase cases[] = {
        {{"c0", "c1", "c2"}, true, {"r1c0", "r1c1", "r1c2"}},
        {{"c2", "c0"}, false, {"r1c2", "r1c0"}},
        {{"C1", "gone", "c0"}, false, {"r1c1", "", "r1c0"}},
        {{"c0", "c1"}, false, {"r1c0", "r1c1"}},
    };
    for (const TCase& c : cases) {
        TTestSourceOptions options(3, 2);
        options.ReadSourceSample();
        options.SelectedColumnNames() = c.selectedNames;
        options.SelectedColumns().clear();
        // The ordinals are placeholders unrelated to the names, so the shown values prove that
        // DataReader rebuilds the ordinals from the names.
        for (size_t i = 0; i < c.selectedNames.size(); ++i) options.SelectedColumns().push_back(std::to_string(i));
        TDataReader& reader = options.DataReader();
        EXPECT_EQ(&reader == &options.Reader(), c.direct);
        reader.Open();
        TNames shown;
        for (int i = 0; i < reader.ColumnCount(); ++i) shown.emplace_back(reader.Value(i));
        EXPECT_EQ(shown, c.shownValues);
    }
}

TEST(SourceOptions, SelectionHelpers) {
    TTestSourceOptions options(3, 1);
    // Selection helpers work on the ordinal texts alone and need no sample; only
    // GetSelectedColumnNames and IndexOfColumn below need the column names read by
    // ReadSourceSample.
    options.AddSelectedColumn(2, "c2");
    options.AddSelectedColumn(0, "c0");
    EXPECT_TRUE(options.IsColumnSelected(0));
    EXPECT_FALSE(options.IsColumnSelected(1));
    EXPECT_EQ(options.SelectedPositionOf(0), 1);
    EXPECT_EQ(options.SelectedPositionOf(1), -1);
    options.ReadSourceSample();
    EXPECT_EQ(options.GetSelectedColumnNames(), (TNames{"c2", "c0"}));
    EXPECT_EQ(options.IndexOfColumn("C2"), 2);
    EXPECT_EQ(options.IndexOfColumn("c9"), -1);
    options.SetMapColumns(true);
    options.DropSelectionUnlessMapped();
    EXPECT_EQ(options.SelectedColumnCount(), 2);
    options.SetMapColumns(false);
    options.DropSelectionUnlessMapped();
    EXPECT_EQ(options.SelectedColumnCount(), 0);
    EXPECT_TRUE(options.SelectedColumnNames().empty());
}

TEST(SourceOptions, SessionKeysRoundTrip) {
    test::TTempDir dir;
    TIniFile file(dir.Path() / "s.xif");
    TTestSourceOptions saved(3, 1);
    saved.SelectedColumns() = {"2", "0"};
    // The blank inside "c 2" checks that splitting trims only the whole text, not the inner blanks
    // of items.
    saved.SelectedColumnNames() = {"c 2", "c0"};
    saved.SetMapColumns(true);
    saved.SaveToFile(file, "Load");
    // Ordinals 2 and 0 are stored one-based as 3 and 1.
    EXPECT_EQ(file.ReadString("Load", "Columns", ""), "3|1");
    EXPECT_EQ(file.ReadString("Load", "SelectedColumnNames", ""), "c 2|c0");
    EXPECT_EQ(file.ReadString("Load", "MapColumns", ""), "1");
    TTestSourceOptions loaded(3, 1);
    loaded.LoadFromFile(file, "Load");
    EXPECT_EQ(loaded.SelectedColumns(), (TNames{"2", "0"}));
    EXPECT_EQ(loaded.SelectedColumnNames(), (TNames{"c 2", "c0"}));
    EXPECT_TRUE(loaded.MapColumns());
    // Loading lowers each ordinal by one again, so the loaded object matches the saved one until a
    // name is changed.
    EXPECT_TRUE(loaded.SameAs(saved));
    loaded.SelectedColumnNames()[0] = "c2";
    EXPECT_FALSE(loaded.SameAs(saved));
}

TEST(SourceOptions, DescriptionNamesTheSource) {
    TTestSourceOptions options(1, 1);
    // The base description is followed by CR LF and the subclass's display name; a new object
    // starts in the one-to-one set type.
    EXPECT_EQ(options.GetDescription(), "DataConvertModel class TSourceOptions\r\nSource:test source");
    EXPECT_EQ(options.SetType(), "SetType1To1");
}

}  // namespace
}  // namespace ostrella
