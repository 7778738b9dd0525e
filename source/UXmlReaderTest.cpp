/*
 * Tests TXmlReader, which turns a chosen part of an XML file into a table of columns and rows, and
 * checks that its three ways of reading (scanning records out of the text in memory, working from
 * the whole parsed tree, and streaming in two passes) give the same columns, rows and row counts.
 * The helpers choose the way through the shared AppSettings stream threshold and the stream's
 * window sizes, and clear the shared document cache first, because both outlive any single reader.
 * A reader is set up with SetFileName, SetDataItem, SetSublevel and SetRecordOn before Open, then
 * walked with TotalRows, GotoIndex, HasNext, Value or FilteredValue and Next. The cases cover
 * flattening rules, absent versus empty values, encodings, entities and their limits, packed
 * files, exact error messages for bad input, and the progress watch of a streamed first pass.
 */
#include "source/UXmlReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "logging/ULog.h"
#include "persistence/UAppSettings.h"
#include "source/UFileLineCountCache.h"
#include "source/UPackedTestFiles.h"
#include "source/UXmlDocumentCache.h"
#include "source/UXmlTextStream.h"
#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using TRows = std::vector<std::vector<std::string>>;
using TNames = std::vector<std::string>;

// Result of one full reading: the column names, each row's filtered values in column order, and
// the count TotalRows gave before any row was read, so a count that disagrees with the delivered
// rows shows up when tables are compared.
struct TTable {
    TNames columns;
    TRows rows;
    int64_t totalRows = 0;
};

// Reads every row the way the row loop does: Open, TotalRows once, GotoIndex(1), then values and
// Next while HasNext and RowNo <= TotalRows.
TTable ReadAll(TXmlReader& reader) {
    TTable table;
    reader.Open();
    table.totalRows = reader.TotalRows();
    for (int i = 0; i < reader.ColumnCount(); ++i) table.columns.push_back(reader.ColumnName(i));
    // GotoIndex(1) runs only when there is a row; with zero rows the loop below ends at once
    // because HasNext is false, as EmptyContainerIsAWarningAndZeroRows expects.
    if (table.totalRows > 0) reader.GotoIndex(1);
    // Both conditions bound the loop: HasNext ends it at the end of the data and the RowNo check
    // at the count announced before reading, so a row past TotalRows never enters the table.
    while (reader.HasNext() && reader.RowNo() <= table.totalRows) {
        std::vector<std::string> row;
        // FilteredValue gives the text a cell shows; an absent value and an empty one look alike
        // here, and ReadMarked is the helper that tells them apart.
        for (int i = 0; i < reader.ColumnCount(); ++i) row.emplace_back(reader.FilteredValue(i));
        table.rows.push_back(std::move(row));
        reader.Next();
    }
    // ReadFileIn still asks Streamed() after this Close, so that answer must remain available once
    // the reader is closed.
    reader.Close();
    return table;
}

// How the document is read: record by record from its text in memory, as a whole tree, or as a
// stream in two passes.
enum class TMode { Scan, Tree, Stream };

// Used by SCOPED_TRACE and failure messages, so a mismatch names the reading way that produced it.
const char* ModeName(TMode mode) { return mode == TMode::Scan ? "scan" : mode == TMode::Tree ? "tree" : "stream"; }

// Within its scope every file is read as a stream (Stream) or in memory (the others), whatever
// its size.
class TReadMode {
public:
    // A streamed reading goes through windows of a few bytes, so that every construct of the
    // text is met cut at a window's end at least once.
    explicit TReadMode(TMode mode) : m_Old(AppSettings().XmlStreamAboveMB) {
        // A threshold of 0 MB makes files stream whatever their size (ThresholdChoosesStreaming
        // checks this on a tiny file); 1024 MB keeps every file of these tests in memory, for Scan
        // and Tree alike, which differ only in whether the caller parses the cached document
        // first.
        AppSettings().XmlStreamAboveMB = mode == TMode::Stream ? 0 : 1024;
        if (mode == TMode::Stream) TXmlTextStream::SetSizes(64, 7);
    }
    // Puts the saved threshold back and resets the window sizes when the scope ends, even when an
    // ASSERT leaves the test early, so a later test is not streamed by accident.
    ~TReadMode() {
        AppSettings().XmlStreamAboveMB = m_Old;
        TXmlTextStream::SetSizes(0, 0);
    }
    // Copying is deleted because each copy would restore the saved threshold again on destruction.
    TReadMode(const TReadMode&) = delete;
    TReadMode& operator=(const TReadMode&) = delete;

private:
    // Threshold in force before this scope, restored by the destructor.
    int64_t m_Old;
};

// Runs `read` twice: in memory (the record scanner) and as a stream, each after clearing the
// document cache.
void InMemoryAndStreamed(const std::function<void()>& read) {
    // The Tree way is left out here because these callers build their own readers; only
    // ReadFileIn, ReadMarked and WarningsOf parse the tree beforehand.
    for (const TMode mode : {TMode::Scan, TMode::Stream}) {
        SCOPED_TRACE(ModeName(mode));
        const TReadMode readMode(mode);
        // Clearing the cache on each pass keeps the streamed pass from finding a document that the
        // in-memory pass left there.
        TXmlDocCache::Clear();
        // A FAIL() or ASSERT inside read returns from the lambda only, so the other mode still
        // runs and reports its own result.
        read();
    }
}

TTable ReadFileIn(TMode mode, const std::filesystem::path& path, const std::string& dataItem, int sublevel,
                  const std::string& recordOn) {
    // Clearing first keeps a tree parsed by an earlier reading from turning a Scan or Stream
    // reading into a tree reading.
    TXmlDocCache::Clear();
    const TReadMode readMode(mode);
    // Asking for the root parses the cached document, which is what makes this the Tree way; Scan
    // and Stream leave the cached document unparsed.
    if (mode == TMode::Tree) TXmlDocCache::GetDocument(path).Root();
    TXmlReader reader;
    reader.SetFileName(path.string());
    reader.SetDataItem(dataItem);
    reader.SetSublevel(sublevel);
    reader.SetRecordOn(recordOn);
    TTable table = ReadAll(reader);
    // Streamed() must be true under the Stream threshold and false in both in-memory ways.
    EXPECT_EQ(reader.Streamed(), mode == TMode::Stream) << path;
    return table;
}

// Reads a file the three ways; all must give the same table.
TTable ReadFile(const std::filesystem::path& path, const std::string& dataItem, int sublevel = 1,
                const std::string& recordOn = "") {
    // Scan is read last, after its own cache clear, so the cache ends up holding an unparsed
    // document; XmlReaderExample relies on that when it checks IsParsed.
    TTable tree = ReadFileIn(TMode::Tree, path, dataItem, sublevel, recordOn);
    TTable stream = ReadFileIn(TMode::Stream, path, dataItem, sublevel, recordOn);
    TTable scan = ReadFileIn(TMode::Scan, path, dataItem, sublevel, recordOn);
    // Scan is the reference: the tree and stream tables are each compared against it, and the scan
    // table is what the caller gets.
    EXPECT_EQ(scan.columns, tree.columns) << path;
    EXPECT_EQ(scan.rows, tree.rows) << path;
    EXPECT_EQ(scan.totalRows, tree.totalRows) << path;
    EXPECT_EQ(stream.columns, scan.columns) << path << " streamed";
    EXPECT_EQ(stream.rows, scan.rows) << path << " streamed";
    EXPECT_EQ(stream.totalRows, scan.totalRows) << path << " streamed";
    return scan;
}

// Fixtures are looked up below source/testdata through test::SourcePath, so the tests do not
// depend on the working directory.
std::filesystem::path Fixture(const std::string& name) { return test::SourcePath("source/testdata/" + name); }

// ---- the worked example ----

struct TExampleCase {
    // How deep the columns reach below the record: on orders.xml, 1 gives id, status, customer and
    // note, 2 adds address/city and address/zip, and 3 adds lines/line/sku and lines/line/qty.
    int sublevel;
    // Path of the repeating node that gives one row per occurrence; empty gives one row per
    // record.
    std::string recordOn;
    TNames columns;
    TRows rows;
};

class XmlReaderExample : public testing::TestWithParam<TExampleCase> {};

TEST_P(XmlReaderExample, ColumnsAndRows) {
    const TExampleCase& c = GetParam();
    // The data item names the container <orders> and then the record element <order>, separated by
    // a bar.
    TTable table = ReadFile(Fixture("orders.xml"), "<orders>|<order>", c.sublevel, c.recordOn);
    // The records were read from the text, without building the whole tree.
    EXPECT_FALSE(TXmlDocCache::GetDocument(Fixture("orders.xml")).IsParsed());
    EXPECT_EQ(table.columns, c.columns);
    EXPECT_EQ(table.rows, c.rows);
    // totalRows must equal the rows delivered, so with Record On it counts rows (three), not
    // records (two).
    EXPECT_EQ(table.totalRows, static_cast<int64_t>(c.rows.size()));
}

// The eight columns reached at sublevel 3, shared by the last three cases.
const TNames kEight = {"id", "status", "customer", "address/city", "address/zip", "lines/line/sku", "lines/line/qty", "note"};

INSTANTIATE_TEST_SUITE_P(
    Orders, XmlReaderExample,
    testing::Values(
        TExampleCase{1, "", {"id", "status", "customer", "note"}, {{"1", "open", "Ann", "first"}, {"2", "", "Bob", "second"}}},
        TExampleCase{2,
                     "",
                     {"id", "status", "customer", "address/city", "address/zip", "note"},
                     {{"1", "open", "Ann", "Oslo", "0150", "first"}, {"2", "", "Bob", "Bergen", "", "second"}}},
        TExampleCase{3,
                     "",
                     kEight,
                     {{"1", "open", "Ann", "Oslo", "0150", "B", "5", "first"}, {"2", "", "Bob", "Bergen", "", "C", "1", "second"}}},
        TExampleCase{3,
                     "lines/line",
                     kEight,
                     {{"1", "open", "Ann", "Oslo", "0150", "A", "2", "first"},
                      {"1", "open", "Ann", "Oslo", "0150", "B", "5", "first"},
                      {"2", "", "Bob", "Bergen", "", "C", "1", "second"}}},
        // The "." notation of a Record On path.
        TExampleCase{3,
                     "lines.line",
                     {"id", "status", "customer", "address/city", "address/zip", "lines/line/sku", "lines/line/qty", "note",
                      "lines.line/sku", "lines.line/qty"},
                     {{"1", "open", "Ann", "Oslo", "0150", "B", "5", "first", "A", "2"},
                      {"1", "open", "Ann", "Oslo", "0150", "B", "5", "first", "B", "5"},
                      {"2", "", "Bob", "Bergen", "", "C", "1", "second", "C", "1"}}}),
    test::RowNameBy([](const TExampleCase& c) { return "sublevel " + std::to_string(c.sublevel) + " record on " + (c.recordOn.empty() ? std::string("none") : c.recordOn); }));

TEST(XmlReader, RecordOnCandidatesDependOnSublevel) {
    // In memory and as a stream alike.
    InMemoryAndStreamed([&] {
        struct TCase {
            int sublevel;
            TNames candidates;
        };
        // Sublevel 1 offers only the empty choice; sublevels 2 and 3 also offer lines/line.
        for (const TCase& c : {TCase{1, {""}}, TCase{2, {"", "lines/line"}}, TCase{3, {"", "lines/line"}}}) {
            TXmlReader reader;
            reader.SetFileName(Fixture("orders.xml").string());
            reader.SetDataItem("<orders>|<order>");
            reader.SetSublevel(c.sublevel);
            reader.Open();
            EXPECT_EQ(reader.RecordOnCandidates(), c.candidates) << "sublevel " << c.sublevel;
            // ValueNode is the record part of the data item, brackets kept.
            EXPECT_EQ(reader.ValueNode(), "<order>");
        }
    });
}

TEST(XmlReader, GotoIndexOneAfterOpenKeepsRowOneAndGotoIndexMatchesStepping) {
    // In memory and as a stream alike.
    InMemoryAndStreamed([&] {
        TXmlReader reader;
        reader.SetFileName(Fixture("orders.xml").string());
        reader.SetDataItem("<orders>|<order>");
        reader.SetSublevel(3);
        reader.SetRecordOn("lines/line");
        reader.Open();
        std::vector<TRows> stepped;
        TRows rows;
        // First walk by Next from the row Open leaves current, collecting the reference rows.
        while (reader.HasNext()) {
            std::vector<std::string> row;
            for (int i = 0; i < reader.ColumnCount(); ++i) row.emplace_back(reader.Value(i));
            rows.push_back(row);
            reader.Next();
        }
        // With Record On lines/line, orders.xml gives three rows: two lines of order 1 and one of
        // order 2.
        ASSERT_EQ(rows.size(), 3u);
        // Jumping with GotoIndex, including back to row 1 after the walk reached the end, must
        // land on the same row as stepping did.
        for (int64_t n = 1; n <= 3; ++n) {
            reader.GotoIndex(n);
            EXPECT_EQ(reader.RowNo(), n);
            ASSERT_TRUE(reader.HasNext());
            std::vector<std::string> row;
            for (int i = 0; i < reader.ColumnCount(); ++i) row.emplace_back(reader.Value(i));
            EXPECT_EQ(row, rows[static_cast<size_t>(n - 1)]) << "row " << n;
        }
        // One past the last row leaves no current row.
        reader.GotoIndex(4);
        EXPECT_FALSE(reader.HasNext());
    });
}

// ---- Record On rows: every node of every record is one row ----

TEST(XmlReader, RecordOnDeliversEveryNodeOfEveryRecord) {
    test::TTempDir dir;
    auto path = dir.Write("r.xml",
                          "<r><o id='1'><l>a</l></o><o id='2'><l>b</l><l>c</l><l>d</l></o>"
                          "<o id='3'/><o id='4'><l>e</l></o></r>");
    // With Record On l at sublevel 1, column l keeps the record's first l and l/l the l of the
    // current row; record 3 has no l and still gives one row, with both empty.
    TTable table = ReadFile(path, "<r>|<o>", 1, "l");
    EXPECT_EQ(table.columns, (TNames{"id", "l", "l/l"}));
    TRows expected = {{"1", "a", "a"}, {"2", "b", "b"}, {"2", "b", "c"}, {"2", "b", "d"}, {"3", "", ""}, {"4", "e", "e"}};
    EXPECT_EQ(table.rows, expected);
    // Six rows from four records: 1 + 3 + 1 + 1.
    EXPECT_EQ(table.totalRows, 6);
}

// ---- absent and empty values ----

// Every row with each absent value shown as "(absent)"; empty values stay "".
TRows ReadMarked(TMode mode, const std::filesystem::path& path, const std::string& dataItem, int sublevel,
                 const std::string& recordOn) {
    TXmlDocCache::Clear();
    const TReadMode readMode(mode);
    // As in ReadFileIn, parsing the cached document first is what distinguishes the Tree way.
    if (mode == TMode::Tree) TXmlDocCache::GetDocument(path).Root();
    TXmlReader reader;
    reader.SetFileName(path.string());
    reader.SetDataItem(dataItem);
    reader.SetSublevel(sublevel);
    reader.SetRecordOn(recordOn);
    reader.Open();
    const int64_t total = reader.TotalRows();
    if (total > 0) reader.GotoIndex(1);
    TRows rows;
    while (reader.HasNext() && reader.RowNo() <= total) {
        std::vector<std::string> row;
        for (int i = 0; i < reader.ColumnCount(); ++i) {
            // FilteredValue and IsAbsent are asked for the same cell of the current row, before
            // Next moves on.
            const std::string value(reader.FilteredValue(i));
            const bool absent = reader.IsAbsent(i);
            // An absent cell must read as the empty text; the marker replaces only such empty
            // values, so a present value is never hidden by it.
            EXPECT_TRUE(!absent || value.empty()) << "an absent value reads as the empty text";
            row.push_back(absent ? "(absent)" : value);
        }
        rows.push_back(std::move(row));
        reader.Next();
    }
    reader.Close();
    return rows;
}

struct TAbsentCase {
    const char* name;
    const char* xml;
    int sublevel;
    const char* recordOn;
    TRows rows;
};
// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const TAbsentCase& c, std::ostream* os) { *os << c.name; }

class XmlReaderAbsent : public testing::TestWithParam<TAbsentCase> {};

// An element or attribute missing from a record is absent; <a/>, <a></a> and a="" are there and
// empty. Both ways of reading a document tell them apart alike.
TEST_P(XmlReaderAbsent, TellsAbsentFromEmpty) {
    const TAbsentCase& c = GetParam();
    test::TTempDir dir;
    const auto path = dir.Write("r.xml", c.xml);
    // All three ways must mark the same cells absent; the mode name tells which one differed.
    for (const TMode mode : {TMode::Tree, TMode::Scan, TMode::Stream})
        EXPECT_EQ(ReadMarked(mode, path, "<r>|<o>", c.sublevel, c.recordOn), c.rows) << ModeName(mode);
}

// In elements_and_attributes record 2's c='', <a></a> and <b/> are empty while record 3 lacks c
// and b. In nested_levels <o><p/></o> gives p empty and p/q absent, and only the bare <o/> gives
// column o a value. In record_on_nodes each l is a row: the row of <l/> has the v column absent,
// the row of <l><v/></l> has it empty, and the last row holds a.
INSTANTIATE_TEST_SUITE_P(
    Values, XmlReaderAbsent,
    testing::Values(
        TAbsentCase{"elements_and_attributes",
                    "<r><o id='1' c='x'><a>1</a><b>2</b></o><o id='2' c=''><a></a><b/></o><o id='3'><a/></o><o id='4'/></r>",
                    1,
                    "",
                    {{"1", "x", "1", "2"},
                     {"2", "", "", ""},
                     {"3", "(absent)", "", "(absent)"},
                     {"4", "(absent)", "(absent)", "(absent)"}}},
        TAbsentCase{"nested_levels",
                    "<r><o><p><q>1</q></p></o><o><p><q/></p></o><o><p/></o><o/></r>",
                    2,
                    "",
                    // columns p/q, p, and o (the empty record <o/> is a value of its own)
                    {{"1", "(absent)", "(absent)"},
                     {"", "(absent)", "(absent)"},
                     {"(absent)", "", "(absent)"},
                     {"(absent)", "(absent)", ""}}},
        TAbsentCase{"record_on_nodes",
                    "<r><o id='1'><l/><l><v/></l><l><v>a</v></l></o></r>",
                    2,
                    "l",
                    {{"1", "", "", "(absent)"}, {"1", "", "(absent)", ""}, {"1", "", "(absent)", "a"}}}),
    [](const auto& test) { return std::string(test.param.name); });

// A record without the Record On container (or with an empty one) gives one row with its own
// values, wherever it stands; the columns come from the Record On nodes of the first record that
// has any, and the container itself ("items") is never a column.
struct TRecordOnCase {
    std::string name;
    std::string xml;
    TNames columns;
    TRows rows;
};

class XmlReaderRecordOnGaps : public testing::TestWithParam<TRecordOnCase> {};

TEST_P(XmlReaderRecordOnGaps, RecordWithoutContainerIsOneRowOfItsValues) {
    const TRecordOnCase& c = GetParam();
    test::TTempDir dir;
    auto path = dir.Write("r.xml", c.xml);
    // Sublevel 2 with Record On items/item; the expected columns show that items itself becomes no
    // column.
    TTable table = ReadFile(path, "<r>|<o>", 2, "items/item");
    EXPECT_EQ(table.columns, c.columns);
    EXPECT_EQ(table.rows, c.rows);
    EXPECT_EQ(table.totalRows, static_cast<int64_t>(c.rows.size()));
}

// A record with no items, or an empty <items/>, still gives one row with items/item/sku empty,
// whether it comes first, in the middle or last; the column is taken from the first record that
// has an item.
INSTANTIATE_TEST_SUITE_P(
    Positions, XmlReaderRecordOnGaps,
    testing::Values(
        TRecordOnCase{"FirstRecordWithoutContainer",
                      "<r><o><id>1</id></o><o><id>2</id><items><item><sku>A</sku></item><item><sku>B</sku></item></items></o></r>",
                      {"id", "items/item/sku"},
                      {{"1", ""}, {"2", "A"}, {"2", "B"}}},
        TRecordOnCase{"FirstRecordWithEmptyContainer",
                      "<r><o><id>1</id><items/></o><o><id>2</id><items><item><sku>A</sku></item></items></o></r>",
                      {"id", "items/item/sku"},
                      {{"1", ""}, {"2", "A"}}},
        TRecordOnCase{"MiddleRecordWithoutContainer",
                      "<r><o><id>1</id><items><item><sku>A</sku></item></items></o><o><id>2</id></o>"
                      "<o><id>3</id><items><item><sku>C</sku></item></items></o></r>",
                      {"id", "items/item/sku"},
                      {{"1", "A"}, {"2", ""}, {"3", "C"}}},
        TRecordOnCase{"LastRecordWithEmptyContainer",
                      "<r><o><id>1</id><items><item><sku>A</sku></item></items></o><o><id>2</id><items/></o></r>",
                      {"id", "items/item/sku"},
                      {{"1", "A"}, {"2", ""}}}),
    [](const testing::TestParamInfo<TRecordOnCase>& p) { return p.param.name; });

TEST(XmlReader, RecordWithoutRecordOnContainerReadsWithoutError) {
    // In memory and as a stream alike.
    InMemoryAndStreamed([&] {
        test::TTempDir dir;
        auto path = dir.Write("r.xml", "<r><o id='1'><ls><l>a</l></ls></o><o id='2'/><o id='3'><ls><l>c</l></ls></o></r>");
        TXmlReader reader;
        reader.SetFileName(path.string());
        reader.SetDataItem("<r>|<o>");
        reader.SetRecordOn("ls/l");
        // After Open the reader stands on row 1, so each Next advances one record.
        reader.Open();
        EXPECT_EQ(reader.TotalRows(), 3);
        reader.Next();
        EXPECT_EQ(reader.RowNo(), 2);
        EXPECT_EQ(reader.Value(0), "2");
        // Record 2 has no ls, so reading it must not throw and its Record On column is empty.
        EXPECT_EQ(reader.Value(1), "");
        reader.Next();
        EXPECT_EQ(reader.RowNo(), 3);
        EXPECT_EQ(reader.Value(0), "3");
        EXPECT_EQ(reader.Value(1), "c");
    });
}

// ---- what the run log is told ----

std::vector<std::string> WarningsOf(const std::filesystem::path& path, const std::string& dataItem, int sublevel = 1,
                                    const std::string& recordOn = "", TMode mode = TMode::Scan) {
    // Defaults read like ReadFile's: sublevel 1, no Record On, and the Scan way.
    TXmlDocCache::Clear();
    const TReadMode readMode(mode);
    if (mode == TMode::Tree) TXmlDocCache::GetDocument(path).Root();
    std::vector<std::string> warnings;
    TXmlReader reader;
    reader.SetFileName(path.string());
    reader.SetDataItem(dataItem);
    reader.SetSublevel(sublevel);
    reader.SetRecordOn(recordOn);
    // Each sink call appends one message, so the list keeps their order and their count.
    reader.SetWarningSink([&warnings](const std::string& text) { warnings.push_back(text); });
    reader.Open();
    // Every value of every row is requested, so the list covers a whole reading and not only what
    // Open reports.
    while (reader.HasNext()) {
        for (int i = 0; i < reader.ColumnCount(); ++i) reader.FilteredValue(i);
        reader.Next();
    }
    return warnings;
}

TEST(XmlReader, NameFirstSeenAfterTheDiscoveryIsReportedOncePerName) {
    std::string xml = "<r>";
    for (int i = 1; i <= 14; ++i) {
        xml += "<o><n>" + std::to_string(i) + "</n>";
        // From record 12 on, each record adds an element late and a child g with attribute k and
        // leaf h; sublevel 2 puts g/k and g/h within reach.
        if (i >= 12) xml += "<late>x</late><g k='v'><h>1</h></g>";
        xml += "</o>";
    }
    test::TTempDir dir;
    auto path = dir.Write("late.xml", xml + "</r>");
    for (TMode mode : {TMode::Scan, TMode::Tree, TMode::Stream}) {
        SCOPED_TRACE(ModeName(mode));
        const std::string file = "\"" + path.string() + "\"";
        // Three records hold the late names, yet each name is reported once, at record 12, and the
        // same way in all three modes.
        EXPECT_EQ(WarningsOf(path, "<r>|<o>", 2, "", mode),
                  (std::vector<std::string>{
                      "Record 12 of " + file + " holds the element \"late\", which is not a column (the columns come from the "
                                               "first 10 records): its values are not imported.",
                      "Record 12 of " + file + " holds the attribute \"g/k\", which is not a column (the columns come from the "
                                               "first 10 records): its values are not imported.",
                      "Record 12 of " + file + " holds the element \"g/h\", which is not a column (the columns come from the "
                                               "first 10 records): its values are not imported."}));
    }
}

TEST(XmlReader, EmptyContainerIsAWarningAndZeroRows) {
    // In memory and as a stream alike.
    InMemoryAndStreamed([&] {
        test::TTempDir dir;
        auto path = dir.Write("empty.xml", "<rows></rows>");
        // An empty container is no error: one warning, then zero rows and zero columns.
        EXPECT_EQ(WarningsOf(path, "<rows>|<row>"),
                  (std::vector<std::string>{"File \"" + path.string() + "\": no records: <rows> holds no elements."}));
        TXmlReader reader;
        reader.SetFileName(path.string());
        reader.SetDataItem("<rows>|<row>");
        reader.Open();
        EXPECT_EQ(reader.TotalRows(), 0);
        EXPECT_EQ(reader.ColumnCount(), 0);
        EXPECT_FALSE(reader.HasNext());
    });
}

TEST(XmlReader, ProbeOfARecordNameThatMatchesNothingFindsNoColumns) {
    // In memory and as a stream alike.
    InMemoryAndStreamed([&] {
        test::TTempDir dir;
        auto path = dir.Write("r.xml", "<r><a><n>1</n></a></r>");
        TXmlReader reader;
        reader.SetFileName(path.string());
        // A record name that matches nothing is a false probe, not an error; ProbeDataItem shows
        // that a missing container step throws instead.
        EXPECT_FALSE(reader.ProbeDataItem("<r>|<zzz>"));
        EXPECT_TRUE(reader.ProbeDataItem("<r>|<a>"));
    });
}

// ---- flattening rules ----

struct TShapeCase {
    std::string name;
    std::string xml;
    std::string dataItem;
    int sublevel;
    TNames columns;
    TRows rows;
};

class XmlReaderShapes : public testing::TestWithParam<TShapeCase> {};

TEST_P(XmlReaderShapes, ColumnsAndRows) {
    const TShapeCase& c = GetParam();
    test::TTempDir dir;
    auto path = dir.Write("shape.xml", c.xml);
    // No Record On here, so each case is about how one record becomes one row.
    TTable table = ReadFile(path, c.dataItem, c.sublevel);
    EXPECT_EQ(table.columns, c.columns);
    EXPECT_EQ(table.rows, c.rows);
}

std::string ElevenRecords() {
    // Only record 11 holds late, one record past the ten that name the columns, so late becomes no
    // column and its value is nowhere in the table.
    std::string xml = "<r>";
    for (int i = 1; i <= 11; ++i) xml += "<o><n>" + std::to_string(i) + "</n>" + (i == 11 ? "<late>x</late>" : "") + "</o>";
    return xml + "</r>";
}

// 500 children: 499 named a, the last one named z.
std::string FiveHundredChildren() {
    std::string xml = "<r><o>";
    // Indices 0 to 498 give 499 a elements, and z is the 500th child; the case expects z to yield
    // no column and a to keep its first value, 0.
    for (int i = 0; i < 499; ++i) xml += "<a>" + std::to_string(i) + "</a>";
    return xml + "<z>last</z></o></r>";
}

// 600 children in runs: 300 a, 1 b, 299 c.
std::string GroupedChildren() {
    std::string xml = "<r><o>";
    // The expected row is one column per run of equal names, each filled from the first of its
    // run: a = 0, b = bee, c = 0.
    for (int i = 0; i < 300; ++i) xml += "<a>" + std::to_string(i) + "</a>";
    xml += "<b>bee</b>";
    for (int i = 0; i < 299; ++i) xml += "<c>" + std::to_string(i) + "</c>";
    return xml + "</o></r>";
}

// Among the rules: a repeated leaf at record level keeps its first value, below it the last; names
// differing only in case share the first spelling's column; a leaf's attributes and a record's own
// text give no column; comments and processing instructions count neither as records nor as
// columns; trimmed text joins its lines with CR LF, and a &#13;&#10; pair stays one break while a
// lone &#13; stays a bare CR.
INSTANTIATE_TEST_SUITE_P(
    Rules, XmlReaderShapes,
    testing::Values(
        TShapeCase{"EmptyDataItemReadsRoot", "<r a='1'><x>2</x><y><z>3</z></y></r>", "", 1, {"a", "x"}, {{"1", "2"}}},
        TShapeCase{"LeafRecords", "<items><item>x</item><item>y</item></items>", "<items>|<item>", 1, {"item"}, {{"x"}, {"y"}}},
        TShapeCase{"LeafChildAttributesAreNotColumns", "<r><o><a k='1'>t</a></o></r>", "<r>|<o>", 2, {"a"}, {{"t"}}},
        TShapeCase{"RepeatedLeafAtRecordLevelFirstWins", "<r><o><t>a</t><t>b</t></o></r>", "<r>|<o>", 1, {"t"}, {{"a"}}},
        TShapeCase{"RecordLevelScanStopsAtFirstChildNamedLikeTheLast", "<r><o><t>a</t><u>b</u><t>c</t></o></r>", "<r>|<o>", 1,
                   {"t"}, {{"a"}}},
        TShapeCase{"RepeatedLeafBelowRecordLevelLastWins", "<r><o><g><t>a</t><t>b</t></g></o></r>", "<r>|<o>", 2, {"g/t"},
                   {{"b"}}},
        TShapeCase{"NestedElementAtDepthLimitIsSkipped", "<r><o><k>1</k><g><h><i>x</i></h></g></o></r>", "<r>|<o>", 2, {"k"},
                   {{"1"}}},
        TShapeCase{"NamesAfterTheTenthRecordAreNoColumns", ElevenRecords(), "<r>|<o>", 1, {"n"},
                   {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}, {"7"}, {"8"}, {"9"}, {"10"}, {"11"}}},
        TShapeCase{"RecordNameInOtherCase", "<r><Order><n>1</n></Order><ORDER><N>2</N></ORDER></r>", "<r>|<order>", 1, {"n"},
                   {{"1"}, {"2"}}},
        TShapeCase{"LegacyBarForm", "<r><order><n>1</n></order><other/><order><n>2</n></order></r>", "|order", 1, {"n"},
                   {{"1"}, {"2"}}},
        TShapeCase{"ContainerAttributeWithRecordNameIsNoRecord", "<r order='att'><order><n>1</n></order></r>", "<r>|<order>", 1,
                   {"n"}, {{"1"}}},
        TShapeCase{"CatalogAttributeNamedLikeTheRecords", "<catalog book='2'><book><t>A</t></book><book><t>B</t></book></catalog>",
                   "<catalog>|<book>", 1, {"t"}, {{"A"}, {"B"}}},
        TShapeCase{"CommentsAreNoRecords", "<comments><!-- first --><comment><t>a</t></comment><!-- x --><comment><t>b</t></comment></comments>",
                   "<comments>|<comment>", 1, {"t"}, {{"a"}, {"b"}}},
        TShapeCase{"ProcessingInstructionsAreNoRecords",
                   "<r><?ProcessingInstruction x?><ProcessingInstruction><t>a</t></ProcessingInstruction></r>",
                   "<r>|<ProcessingInstruction>", 1, {"t"}, {{"a"}}},
        TShapeCase{"CommentInsideARecordIsNoColumn", "<r><o><!-- note --><t>a</t></o></r>", "<r>|<o>", 1, {"t"}, {{"a"}}},
        TShapeCase{"DataItemWithoutBarReadsRoot", "<r a='1'><x>2</x></r>", "<r>", 1, {"a", "x"}, {{"1", "2"}}},
        TShapeCase{"EmptyContainerHasNoRows", "<rows></rows>", "<rows>|<row>", 1, {}, {}},
        TShapeCase{"ContainerWithTextOnlyHasNoRows", "<rows>\n  <!-- none -->\n</rows>", "<rows>|<row>", 1, {}, {}},
        TShapeCase{"DeeperContainerPath", "<s><x/><orders><o><n>1</n></o><o><n>2</n></o></orders></s>", "<s>|<orders>|<o>", 1,
                   {"n"}, {{"1"}, {"2"}}},
        TShapeCase{"ExactlyFiveHundredChildrenLastNotVisited", FiveHundredChildren(), "<r>|<o>", 1, {"a"}, {{"0"}}},
        TShapeCase{"GroupStartsReadFirstOfEachRun", GroupedChildren(), "<r>|<o>", 1, {"a", "b", "c"}, {{"0", "bee", "0"}}},
        TShapeCase{"TextIsTrimmedWithCrLfLineBreaks", "<r><o><t>\n\t  one\r\ntwo\nthree \t\n</t></o></r>", "<r>|<o>", 1, {"t"},
                   {{"one\r\ntwo\r\nthree"}}},
        TShapeCase{"CrLfFromCharacterReferencesStaysOneLineBreak", "<r><o><t>a&#13;&#10;b&#13;c\nd</t></o></r>", "<r>|<o>", 1,
                   {"t"}, {{"a\r\nb\rc\r\nd"}}},
        TShapeCase{"EntitiesCdataAndPrefixes",
                   "<r xmlns:p='urn:x'><o p:id='7'><p:t>a &amp; b &lt;c&gt; &#233;</p:t><d><![CDATA[<raw> & ]]></d></o></r>",
                   "<r>|<o>", 1, {"p:id", "p:t", "d"}, {{"7", "a & b <c> \xC3\xA9", "<raw> &"}}},
        TShapeCase{"NamesDifferingInCaseAreOneColumn", "<r><o><Name>a</Name></o><o><NAME>b</NAME></o></r>", "<r>|<o>", 1,
                   {"Name"}, {{"a"}, {"b"}}},
        TShapeCase{"TextAndElementValuesWithAttributeRecord", "<r><o a='1'>text</o></r>", "<r>|<o>", 1, {"a"}, {{"1"}}}),
    [](const testing::TestParamInfo<TShapeCase>& p) { return p.param.name; });

// ---- encodings ----

std::string Utf16(const std::u16string& text, bool bigEndian, bool bom) {
    // Writes each UTF-16 code unit as two bytes in the chosen order, so u'<' (0x003C) becomes 00
    // 3C big-endian and 3C 00 little-endian; the byte order mark is only added when bom is set.
    std::string bytes;
    if (bom) bytes += bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (char16_t c : text) {
        // Shifting and masking split the unit; converting each part to char keeps its low eight
        // bits.
        char hi = static_cast<char>(c >> 8);
        char lo = static_cast<char>(c & 0xFF);
        if (bigEndian) {
            bytes += hi;
            bytes += lo;
        } else {
            bytes += lo;
            bytes += hi;
        }
    }
    return bytes;
}

struct TEncodingCase {
    std::string name;
    std::string bytes;
};

class XmlReaderEncodings : public testing::TestWithParam<TEncodingCase> {};

// Every case holds the text "Grüße €" in one element.
TEST_P(XmlReaderEncodings, DecodesToUtf8) {
    test::TTempDir dir;
    auto path = dir.Write("enc.xml", GetParam().bytes);
    // ReadFile compares all three ways, so each encoding must decode the same in memory and
    // streamed.
    TTable table = ReadFile(path, "<r>|<v>");
    ASSERT_EQ(table.rows.size(), 1u);
    // The expected UTF-8 bytes are spelt out so the comparison does not depend on how this source
    // file itself is encoded.
    EXPECT_EQ(table.rows[0], (std::vector<std::string>{"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"}));
}

// Declares UTF-16 in its own text, so the UTF-16 cases carry a declaration that agrees with their
// bytes; Utf16LeNoBom has to be recognised without a byte order mark.
const std::u16string kUtf16Doc = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><v>Grüße €</v></r>";

// The single-byte cases spell the same text through their declared code pages; the last writes the
// euro sign as a character reference, because ISO-8859-1 has no byte for it.
INSTANTIATE_TEST_SUITE_P(
    All, XmlReaderEncodings,
    testing::Values(
        TEncodingCase{"Utf8", "<r><v>Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC</v></r>"},
        TEncodingCase{"Utf8Bom", "\xEF\xBB\xBF<?xml version='1.0'?><r><v>Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC</v></r>"},
        TEncodingCase{"Utf16LeBom", Utf16(kUtf16Doc, false, true)},
        TEncodingCase{"Utf16BeBom", Utf16(kUtf16Doc, true, true)},
        TEncodingCase{"Utf16LeNoBom", Utf16(kUtf16Doc, false, false)},
        TEncodingCase{"Windows1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><v>Gr\xFC\xDF" "e \x80</v></r>"},
        TEncodingCase{"Iso885915", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><r><v>Gr\xFC\xDF" "e \xA4</v></r>"},
        TEncodingCase{"EntityForEuroInLatin1", "<?xml version='1.0' encoding='ISO-8859-1'?><r><v>Gr\xFC\xDF" "e &#8364;</v></r>"}),
    [](const testing::TestParamInfo<TEncodingCase>& p) { return p.param.name; });

// ---- bad input ----

struct TBadCase {
    std::string name;
    std::string bytes;
    std::string dataItem;
    std::string recordOn;
    // The message, with "@" standing for the file path.
    std::string message;
};

class XmlReaderBadInput : public testing::TestWithParam<TBadCase> {};

TEST_P(XmlReaderBadInput, ClearErrorNamingTheFile) {
    // In memory and as a stream alike.
    InMemoryAndStreamed([&] {
        const TBadCase& c = GetParam();
        test::TTempDir dir;
        auto path = dir.Write("bad.xml", c.bytes);
        std::string expected = c.message;
        // Only the first @ is replaced; a message without @ is compared as it stands.
        size_t at = expected.find('@');
        if (at != std::string::npos) expected.replace(at, 1, path.string());
        TXmlReader reader;
        try {
            reader.SetFileName(path.string());
            reader.SetDataItem(c.dataItem);
            reader.SetRecordOn(c.recordOn);
            reader.Open();
            // Reaching this means Open accepted bad input; FAIL returns from the lambda only, so
            // the streamed pass still runs.
            FAIL() << "no error";
        } catch (const EOstrellaError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    All, XmlReaderBadInput,
    testing::Values(
        TBadCase{"NotWellFormed", "<r>\n  <a>\n</r>", "<r>|<a>", "",
                 "File \"@\" is not well-formed XML: Start-end tags mismatch at line 3, column 3."},
        TBadCase{"NotWellFormedAfterTheRecords", "<r><a/><a/>\n<b></r>", "<r>|<a>", "",
                 "File \"@\" is not well-formed XML: Start-end tags mismatch at line 2, column 6."},
        TBadCase{"TruncatedInARecord", "<r><a><n>1</n></a>\n<a><n>2</n", "<r>|<a>", "",
                 "File \"@\" is not well-formed XML: Error parsing end element tag at line 2, column 10."},
        TBadCase{"NoRootElement", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n", "", "", "File \"@\" maybe not a valid XML file."},
        TBadCase{"OnlyBlanks", "   \n  ", "", "", "File \"@\" maybe not a valid XML file."},
        TBadCase{"ZeroBytes", "", "", "", "The file is empty: @"},
        TBadCase{"Binary", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "", "",
                 "File \"@\" is not valid UTF-8 text: bad byte sequence at offset 0."},
        TBadCase{"Latin1BytesDeclaredUtf8", "<?xml version='1.0' encoding='UTF-8'?><r>Gr\xFC\xDF" "e</r>", "", "",
                 "File \"@\" is not valid UTF-8 text: bad byte sequence at offset 43."},
        TBadCase{"SingleByteTextDeclaredUtf16", "<?xml version='1.0' encoding='UTF-16'?><r/>", "", "",
                 "File \"@\" declares the encoding \"UTF-16\", but its text is in a single-byte encoding."},
        TBadCase{"UnknownEncoding", "<?xml version='1.0' encoding='x-no-such'?><r/>", "", "",
                 "File \"@\" declares an unknown encoding \"X-NO-SUCH\"."},
        TBadCase{"MissingDataItemElement", "<r><a><o/></a><c/><a/></r>", "<r>|<b>|<o>", "",
                 "DataItem \"<r>|<b>|<o>\": step 2 finds no element \"b\"; <r> holds: a, c."},
        TBadCase{"MissingDeeperDataItemElement", "<r><a/></r>", "<r>|<a>|<b>|<o>", "",
                 "DataItem \"<r>|<a>|<b>|<o>\": step 3 finds no element \"b\"; <a> holds no elements."},
        TBadCase{"CommentIsNoContainerStep", "<r><!-- c --><x/></r>", "<r>|<comment>|<o>", "",
                 "DataItem \"<r>|<comment>|<o>\": step 2 finds no element \"comment\"; <r> holds: x."},
        TBadCase{"MisspeltRecordName", "<rows><r><n>1</n></r><r><n>2</n></r><total>2</total></rows>", "<rows>|<row>", "",
                 "DataItem \"<rows>|<row>\": no record element \"row\"; <rows> holds: r, total."},
        TBadCase{"RecordNameOfTheContainerAttributeOnly", "<r row='1'><x/></r>", "<r>|<row>", "",
                 "DataItem \"<r>|<row>\": no record element \"row\"; <r> holds: x."},
        TBadCase{"RecordOnThatNoRecordHas", "<r><o><n>1</n><ls><x/></ls></o><o><n>2</n></o></r>", "<r>|<o>", "ls/l",
                 "RecordOn \"ls/l\" finds no element in any record; in the first record, step 2 finds no element \"l\"; "
                 "<ls> holds: x."},
        TBadCase{"RecordOnFirstStepMissingEverywhere", "<r><o><n>1</n></o></r>", "<r>|<o>", "ls/l",
                 "RecordOn \"ls/l\" finds no element in any record; in the first record, step 1 finds no element \"ls\"; "
                 "<o> holds: n."}),
    [](const testing::TestParamInfo<TBadCase>& p) { return p.param.name; });

TEST(XmlReader, RecordThatFailsAloneIsAReadErrorOfItsRowOnly) {
    // In memory and as a stream alike.
    InMemoryAndStreamed([&] {
        // The tag structure is sound, so the records are found in the text; the twelfth record's
        // processing instruction has no target, which only parsing that record finds (after the ten
        // records that name the columns).
        std::string xml = "<r>\n";
        for (int i = 1; i <= 13; ++i)
            xml += "<o><n>" + std::to_string(i) + "</n>" + (i == 12 ? "<?" "?>" : "") + "</o>\n";
        test::TTempDir dir;
        auto path = dir.Write("r.xml", xml + "</r>");
        TXmlDocCache::Clear();
        TXmlReader reader;
        reader.SetFileName(path.string());
        reader.SetDataItem("<r>|<o>");
        reader.Open();
        // Open succeeds and counts 13 rows, because finding the records needs only the tag
        // structure.
        ASSERT_EQ(reader.TotalRows(), 13);
        // Row 11 lies past the ten records that name the columns and reads normally.
        reader.GotoIndex(11);
        EXPECT_EQ(reader.Value(0), "11");
        reader.Next();
        try {
            // Reading a value of row 12 throws EConvertError for that row alone.
            reader.Value(0);
            FAIL() << "row 12 read";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "File \"" + path.string() +
                                                 "\" is not well-formed XML: Error parsing document declaration/processing instruction at "
                                                 "line 13, column 15.");
        }
        // Moving on after the failure works, and row 13 reads normally.
        reader.Next();
        EXPECT_EQ(reader.Value(0), "13");
    });
}

TEST(XmlReader, RefusesFileThatIsNotRegular) {
    test::TTempDir dir;
    auto fifo = dir.Path() / "pipe.xml";
    // A FIFO would block a reader waiting for a writer and /dev/zero never ends; both must be
    // refused with the same message. mkfifo returns 0 on success.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo.string(), std::string("/dev/zero")}) {
        TXmlReader reader;
        try {
            reader.SetFileName(path);
            reader.SetDataItem("<r>|<o>");
            reader.Open();
            FAIL() << "opened " << path;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "Not a regular file: " + path);
        }
    }
}

TEST(XmlReader, NestedEntityBombIsRefused) {
    // In memory and as a stream alike.
    InMemoryAndStreamed([&] {
        // "Billion laughs": expanded, the value would be 3 GB.
        std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY l0 \"ha\">\n";
        // l0 holds 2 characters and each further level repeats the one below ten times, so l7
        // expands to 2×10^7 characters (about 19 MiB) and l8 to 2×10^8 (about 191 MiB), the first
        // level past the 64 MiB limit named in the message.
        for (int i = 1; i <= 9; ++i) {
            xml += "<!ENTITY l" + std::to_string(i) + " \"";
            for (int k = 0; k < 10; ++k) xml += "&l" + std::to_string(i - 1) + ";";
            xml += "\">\n";
        }
        xml += "]>\n<r><o><v>&l9;</v></o></r>\n";
        test::TTempDir dir;
        auto path = dir.Write("bomb.xml", xml);
        TXmlDocCache::Clear();
        TXmlReader reader;
        reader.SetFileName(path.string());
        reader.SetDataItem("<r>|<o>");
        try {
            reader.Open();
            FAIL() << "the bomb was read";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "File \"" + path.string() +
                                                 "\": entity \"l8\" would expand to more than 64 MiB of text (nested entities); the "
                                                 "document is refused.");
        }
    });
}

struct TEntityCase {
    std::string name;
    std::string xml;
    TNames columns;
    TRows rows;
    std::string warning;  // "@" stands for the file
};

class XmlReaderEntities : public testing::TestWithParam<TEntityCase> {};

TEST_P(XmlReaderEntities, InternalEntitiesExpanded) {
    const TEntityCase& c = GetParam();
    test::TTempDir dir;
    auto path = dir.Write("e.xml", c.xml);
    TTable table = ReadFile(path, "<r>|<o>");
    EXPECT_EQ(table.columns, c.columns);
    EXPECT_EQ(table.rows, c.rows);
    std::vector<std::string> expected;
    if (!c.warning.empty()) {
        std::string warning = c.warning;
        // Every non-empty warning must hold an @: if find returned npos, replace would throw
        // std::out_of_range.
        warning.replace(warning.find('@'), 1, path.string());
        expected.push_back(warning);
    }
    // Warnings are compared for the in-memory scan and for the stream; the tree way is not checked
    // here.
    EXPECT_EQ(WarningsOf(path, "<r>|<o>"), expected);
    EXPECT_EQ(WarningsOf(path, "<r>|<o>", 1, "", TMode::Stream), expected) << "streamed";
}

// co holds an escaped ampersand and q holds double quotes and a less-than sign; used in
// attributes, both must expand to plain text.
const std::string kCoDtd = "<!DOCTYPE r [<!ENTITY co \"Acme &amp; Sons\"><!ENTITY q 'say \"hi\" <now>'>]>";

// FirstDeclarationHolds keeps 'one' for an e declared twice; a reference inside CDATA stays
// literal; markup in an entity's value becomes elements; an undefined or external reference stays
// as written and gives one warning per name that counts its references, while &amp; and &#65;
// still decode to &A.
INSTANTIATE_TEST_SUITE_P(
    All, XmlReaderEntities,
    testing::Values(
        TEntityCase{"InText", kCoDtd + "<r><o><c>&co;</c></o></r>", {"c"}, {{"Acme & Sons"}}, ""},
        TEntityCase{"InAttributeWithQuotesAndLessThan", kCoDtd + "<r><o a=\"&q;\" b='&co;'/></r>", {"a", "b"},
                    {{"say \"hi\" <now>", "Acme & Sons"}}, ""},
        TEntityCase{"Nested", "<!DOCTYPE r [<!ENTITY a 'A'><!ENTITY ab '&a;B'><!ENTITY abc '&ab;C'>]><r><o><v>&abc;&abc;</v></o></r>",
                    {"v"}, {{"ABCABC"}}, ""},
        TEntityCase{"ValueWithMarkup", "<!DOCTYPE r [<!ENTITY m '<x>1</x><y>2</y>'>]><r><o>&m;</o></r>", {"x", "y"}, {{"1", "2"}},
                    ""},
        TEntityCase{"FirstDeclarationHolds", "<!DOCTYPE r [<!ENTITY e 'one'><!ENTITY e 'two'>]><r><o><v>&e;</v></o></r>", {"v"},
                    {{"one"}}, ""},
        TEntityCase{"NotInCdataOrComments",
                    "<!DOCTYPE r [<!ENTITY e 'E'>]><r><!-- &e; --><o><v><![CDATA[&e;]]></v><w>&e;</w></o></r>", {"v", "w"},
                    {{"&e;", "E"}}, ""},
        TEntityCase{"UndefinedStaysTextWithOneWarning", "<r><o><v>&nope; and &nope;</v><w>&amp;&#65;</w></o></r>", {"v", "w"},
                    {{"&nope; and &nope;", "&A"}},
                    "File \"@\": the entity reference \"&nope;\" names no entity declared in the document; it is kept as text "
                    "(2 references kept)."},
        TEntityCase{"ExternalIsNeverRead",
                    "<!DOCTYPE r [<!ENTITY ext SYSTEM 'file:///etc/hostname'>]><r><o><v>&ext;</v></o></r>", {"v"}, {{"&ext;"}},
                    "File \"@\": the entity reference \"&ext;\" names an external entity, which is never read; it is kept as "
                    "text (1 reference kept)."}),
    [](const testing::TestParamInfo<TEntityCase>& p) { return p.param.name; });

TEST(XmlReader, EntitiesPastTheLimitsAreRefused) {
    // In memory and as a stream alike.
    InMemoryAndStreamed([&] {
        // A chain of 18 entities, each naming the next: deeper than the 16 levels allowed.
        std::string chain = "<!DOCTYPE r [";
        // e0 to e17 each add an x and name the next entity, and e18 ends the chain; counting e0 as
        // the first level, e16 is the seventeenth, the one the message names.
        for (int i = 0; i < 18; ++i) chain += "<!ENTITY e" + std::to_string(i) + " 'x&e" + std::to_string(i + 1) + ";'>";
        chain += "<!ENTITY e18 'end'>]><r><o>&e0;</o></r>";
        // A two-entity loop is reported as a self-reference of a, the entity the text refers to.
        const std::pair<std::string, std::string> cases[] = {
            {"<!DOCTYPE r [<!ENTITY a '&b;'><!ENTITY b 'x&a;'>]><r><o>&a;</o></r>", "entity \"a\" refers to itself"},
            {chain, "entity \"e16\" nests entities deeper than 16 levels"},
        };
        for (const auto& [xml, reason] : cases) {
            test::TTempDir dir;
            auto path = dir.Write("limit.xml", xml);
            TXmlDocCache::Clear();
            TXmlReader reader;
            reader.SetFileName(path.string());
            reader.SetDataItem("<r>|<o>");
            try {
                reader.Open();
                FAIL() << "opened " << reason;
            } catch (const EConvertError& e) {
                EXPECT_EQ(std::string(e.what()), "File \"" + path.string() + "\": " + reason + "; the document is refused.");
            }
        }
    });
}

TEST(XmlReader, MillionLevelsDeepDocument) {
    const int depth = 1000000;
    std::string xml = "<r><o><n>1</n>";
    // Each level adds <d> (3 bytes) and </d> (4 bytes), so depth * 7 plus a little room for the
    // rest fits the whole text in one allocation.
    xml.reserve(static_cast<size_t>(depth) * 7 + 64);
    for (int i = 0; i < depth; ++i) xml += "<d>";
    xml += "x";
    for (int i = 0; i < depth; ++i) xml += "</d>";
    xml += "</o><o><n>2</n></o></r>";
    test::TTempDir dir;
    auto path = dir.Write("deep.xml", xml);
    // Only the in-memory scan is used. At sublevel 3 the d chain gives no column, so n stays the
    // only one and record 2 still follows the deep record.
    TTable table = ReadFileIn(TMode::Scan, path, "<r>|<o>", 3, "");
    EXPECT_EQ(table.columns, (TNames{"n"}));
    EXPECT_EQ(table.rows, (TRows{{"1"}, {"2"}}));
}

TEST(XmlReader, RefusesPeerFileThatIsNotWellFormed) {
    // In memory and as a stream alike.
    InMemoryAndStreamed([&] {
        TXmlReader reader;
        std::string path = Fixture("loadxml.dat").string();
        reader.SetFileName(path);
        reader.SetDataItem("<list>|<row>");
        try {
            // loadxml.dat must fail as not well-formed; only the message's start and the presence
            // of a position are checked.
            reader.Open();
            FAIL() << "no error";
        } catch (const EOstrellaError& e) {
            std::string message = e.what();
            EXPECT_EQ(message.rfind("File \"" + path + "\" is not well-formed XML: ", 0), 0u) << message;
            EXPECT_NE(message.find(" at line "), std::string::npos) << message;
        }
    });
}

TEST(XmlReader, MissingDataItemElementIsLoggedWithPrefix) {
    // In memory and as a stream alike.
    InMemoryAndStreamed([&] {
        test::TTempDir dir;
        auto path = dir.Write("r.xml", "<r><a/></r>");
        TMemoryLogAppender log;
        // The appender is added before Open and removed right after, so it catches what is logged
        // while Open fails, with the XmlReader.LocateDataItemContainer prefix.
        TLog::Global().AddAppender(log);
        TXmlReader reader;
        reader.SetFileName(path.string());
        reader.SetDataItem("<r>|<b>|<o>");
        // EXPECT_THROW does not return on failure, so the appender is removed either way.
        EXPECT_THROW(reader.Open(), EOstrellaError);
        TLog::Global().RemoveAppender(log);
        EXPECT_NE(log.GetText().find("XmlReader.LocateDataItemContainer: DataItem \"<r>|<b>|<o>\": step 2 finds no element \"b\"; "
                                     "<r> holds: a."),
                  std::string::npos)
            << log.GetText();
    });
}

// ---- tree support ----

TEST(XmlReader, ReadRootNameFromHead) {
    struct TCase {
        std::string head;
        std::string root;
    };
    // Heads with an XML declaration, comments, a DOCTYPE with an internal subset and a prefixed
    // name; an empty head gives an empty name.
    const TCase cases[] = {
        {"<?xml version=\"1.0\"?>\n<orders>\n<order/></orders>", "orders"},
        {"  <!-- a --> <!-- b --><root attr='1'>", "root"},
        {"<?xml version='1.0'?><!DOCTYPE note [<!ELEMENT note (#PCDATA)>]><!-- c --><note>x</note>", "note"},
        {"<!DOCTYPE html><html>", "html"},
        {"<p:doc xmlns:p='u'/>", "p:doc"},
        {"", ""},
    };
    // RootNameOfHead is static and works on the text alone, without a file.
    for (const TCase& c : cases) EXPECT_EQ(TXmlReader::RootNameOfHead(c.head), c.root) << c.head;
}

TEST(XmlReader, ReadRootNameOfUtf16File) {
    test::TTempDir dir;
    auto path = dir.Write("r.xml", Utf16(kUtf16Doc, false, true));
    TXmlReader reader;
    reader.SetFileName(path.string());
    // ReadRootName must decode UTF-16 before looking for the root.
    reader.ReadRootName();
    EXPECT_EQ(reader.RootName(), "r");
}

TEST(XmlReader, ListChildElementNames) {
    // In memory and as a stream alike; a file read in memory listed from its head only (as a
    // stream) gives the same names without loading the document.
    for (const bool headOnly : {false, true}) {
        for (const TMode mode : {TMode::Scan, TMode::Stream}) {
            SCOPED_TRACE(std::string(ModeName(mode)) + (headOnly ? ", head only" : ""));
            const TReadMode readMode(mode);
            TXmlDocCache::Clear();
            struct TCase {
                std::string dataItem;
                TNames names;
            };
            const TCase cases[] = {
                {"<orders>", {"order"}},
                {"<orders>|<order>", {"customer", "address", "lines", "note"}},
                {"<orders>|<order>|<lines>", {"line"}},
            };
            for (const TCase& c : cases) {
                TXmlReader reader;
                // The head-only setting is applied before the file and data item, for each case.
                reader.SetListHeadOnly(headOnly);
                reader.SetFileName(Fixture("orders.xml").string());
                reader.SetDataItem(c.dataItem);
                reader.ListChildElementNames();
                EXPECT_EQ(reader.ChildElementNames(), c.names) << c.dataItem;
            }
            // Only a full in-memory listing leaves the document in the cache; a streamed or
            // head-only listing does not load it.
            EXPECT_EQ(TXmlDocCache::Contains(Fixture("orders.xml")), mode == TMode::Scan && !headOnly);
        }
    }
}

TEST(XmlReader, ProbeDataItem) {
    // In memory and as a stream alike.
    InMemoryAndStreamed([&] {
        TXmlReader reader;
        reader.SetFileName(Fixture("orders.xml").string());
        EXPECT_TRUE(reader.ProbeDataItem("<orders>|<order>"));
        // A successful probe leaves the probed data item set on the reader.
        EXPECT_EQ(reader.DataItem(), "<orders>|<order>");
        // A container step that finds nothing throws, unlike a record name that finds nothing.
        EXPECT_THROW(reader.ProbeDataItem("<orders>|<nothing>|<x>"), EOstrellaError);
    });
}

// ---- files from elsewhere ----

TEST(XmlReader, PeerFiles) {
    TTable books = ReadFile(Fixture("books.xml"), "<catalog>|<book>");
    EXPECT_EQ(books.columns, (TNames{"id", "author", "title", "genre", "price", "publish_date", "description"}));
    // The twelve books must come out in document order, first bk101 and last bk112.
    ASSERT_EQ(books.rows.size(), 12u);
    EXPECT_EQ(books.rows[0][0], "bk101");
    EXPECT_EQ(books.rows[0][2], "XML Developer's Guide");
    EXPECT_EQ(books.rows[11][0], "bk112");

    TTable rows = ReadFile(Fixture("mdev14628a.xml"), "<list>|<row>");
    EXPECT_EQ(rows.columns, (TNames{"a", "b"}));
    // The second row has no a, which reads as empty.
    EXPECT_EQ(rows.rows, (TRows{{"1", "bbb1"}, {"", "bbb2"}}));

    TTable fields = ReadFile(Fixture("mdev12696.xml"), "<resultset>|<row>", 1, "field");
    // Record On field at sublevel 1 also makes field's attributes columns, the prefixed xsi:nil
    // kept as written.
    EXPECT_EQ(fields.columns, (TNames{"field", "field/name", "field/xsi:nil"}));
    EXPECT_EQ(fields.rows, (TRows{{"test", "c1", ""}, {"test", "c2", "true"}}));

    TTable ways = ReadFile(Fixture("road.osm"), "<osm>|<way>", 1, "tag");
    ASSERT_FALSE(ways.rows.empty());
    EXPECT_EQ(ways.columns.front(), "id");

    // A data item of three steps, container path <rss>|<channel> and record element <item>.
    TTable rss = ReadFile(Fixture("encoding.rss"), "<rss>|<channel>|<item>");
    ASSERT_FALSE(rss.rows.empty());
    EXPECT_EQ(rss.columns.front(), "title");
}


// ---- streamed and packed sources ----

// Sets [Xml] MaxRecordMB for its scope.
class TMaxRecord {
public:
    // Saves and restores the record size limit the way TReadMode does the threshold.
    explicit TMaxRecord(int64_t mb) : m_Old(AppSettings().XmlMaxRecordMB) { AppSettings().XmlMaxRecordMB = mb; }
    ~TMaxRecord() { AppSettings().XmlMaxRecordMB = m_Old; }
    TMaxRecord(const TMaxRecord&) = delete;
    TMaxRecord& operator=(const TMaxRecord&) = delete;

private:
    int64_t m_Old;
};

class XmlReaderPacked : public testing::TestWithParam<std::string> {};

// A packed file is recognised by its content (its name says nothing) and always streams, with
// the table of the plain file; its line count is that of the unpacked text.
TEST_P(XmlReaderPacked, SameTableAsThePlainFile) {
    test::TTempDir dir;
    const auto plain = Fixture("orders.xml");
    // The name orders.data says nothing about packing; the reader must tell from the bytes.
    const auto packed = dir.Path() / "orders.data";
    test::WritePacked(packed, GetParam(), {{"orders.xml", test::ReadFileBytes(plain)}});
    // The expected table comes from the plain file read in memory with the same settings.
    const TTable expected = ReadFileIn(TMode::Scan, plain, "<orders>|<order>", 3, "lines/line");
    TXmlDocCache::Clear();
    TXmlReader reader;
    reader.SetFileName(packed.string());
    reader.SetDataItem("<orders>|<order>");
    reader.SetSublevel(3);
    reader.SetRecordOn("lines/line");
    // ReadAll opens, reads and closes; the same reader is then reused for the root name and the
    // listing.
    const TTable table = ReadAll(reader);
    EXPECT_TRUE(reader.Streamed());
    EXPECT_EQ(table.columns, expected.columns);
    EXPECT_EQ(table.rows, expected.rows);
    EXPECT_EQ(table.totalRows, expected.totalRows);
    // The packed file's line count must be that of its unpacked text, equal to the plain file's.
    EXPECT_EQ(TFileLineCountCache::GetLineCount(packed), TFileLineCountCache::GetLineCount(plain));
    reader.ReadRootName();
    EXPECT_EQ(reader.RootName(), "orders");
    reader.SetDataItem("<orders>|<order>");
    reader.ListChildElementNames();
    EXPECT_EQ(reader.ChildElementNames(), (TNames{"customer", "address", "lines", "note"}));
}

// gtest accepts only letters, digits and underscores in parameter names, so a dot in a kind is
// turned into an underscore.
INSTANTIATE_TEST_SUITE_P(Kinds, XmlReaderPacked, testing::Values("gzip", "bzip2", "xz", "zstd", "zip", "7z"),
                         [](const testing::TestParamInfo<std::string>& p) {
                             std::string name = p.param;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

// Ten records of about 60 KiB each, so that a cut or a damage lands in the middle of the data.
std::string ManyRecords() {
    std::string xml = "<r>\n";
    for (int i = 0; i < 10; ++i) {
        xml += "<o><n>" + std::to_string(i) + "</n><t>";
        for (int k = 0; k < 6000; ++k) xml += std::to_string(i * 7919 + k * 31);
        xml += "</t></o>\n";
    }
    return xml + "</r>\n";
}

struct TPackedBadCase {
    std::string name;
    std::string kind;  // how the file is written: "bytes" (the text as it is) or a kind of WritePacked
    // Files to pack: one member for a compressed stream, none or several for the archive checks;
    // for the kind bytes only the first member's text is used, written as it is.
    std::vector<std::pair<std::string, std::string>> members;
    // Bytes cut off the end (> 0), or the offset from the middle where one byte is flipped (< 0 means none).
    int64_t cut;
    int64_t flip;
    // The message with "@" for the path; with a trailing "*" only its start is compared.
    std::string message;
};
void PrintTo(const TPackedBadCase& c, std::ostream* os) { *os << c.name; }

class XmlReaderPackedBad : public testing::TestWithParam<TPackedBadCase> {};

// A packed file that cannot be read fails in the first pass, before any row, naming the file.
TEST_P(XmlReaderPackedBad, ClearErrorBeforeAnyRow) {
    const TPackedBadCase& c = GetParam();
    test::TTempDir dir;
    // Every case uses the name bad.xml.gz whatever its kind, so the reader can go only by the
    // content.
    const auto path = dir.Path() / "bad.xml.gz";
    if (c.kind == "bytes") {
        dir.Write("bad.xml.gz", c.members.front().second);
    } else {
        test::WritePacked(path, c.kind, c.members);
        std::string bytes = test::ReadFileBytes(path);
        // Dropping the last cut bytes loses the end of the packed stream.
        if (c.cut > 0) bytes.resize(bytes.size() - static_cast<size_t>(c.cut));
        // flip 0 XORs the middle byte with 0x55, which always changes its value, so the stream is
        // damaged halfway through.
        if (c.flip >= 0) bytes[bytes.size() / 2 + static_cast<size_t>(c.flip)] ^= 0x55;
        dir.Write("bad.xml.gz", bytes);
    }
    std::string expected = c.message;
    // A trailing * marks a message compared by its start only; it is removed before the @ is
    // replaced.
    const bool prefix = !expected.empty() && expected.back() == '*';
    if (prefix) expected.pop_back();
    // Every message here holds an @; with none, find would give npos and replace would throw.
    expected.replace(expected.find('@'), 1, path.string());
    TXmlDocCache::Clear();
    TXmlReader reader;
    try {
        reader.SetFileName(path.string());
        reader.SetDataItem("<r>|<o>");
        reader.Open();
        FAIL() << "opened";
    } catch (const EConvertError& e) {
        const std::string message = e.what();
        if (prefix)
            EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
        else
            EXPECT_EQ(message, expected);
    }
    // A failed Open leaves no row to read.
    EXPECT_FALSE(reader.HasNext());
}

// Truncated and damaged streams are compared by prefix, since the unpacking library's own reason
// follows; archives must hold exactly one member and it must be XML; NotWellFormedInsideGzip
// reports positions in the unpacked text.
INSTANTIATE_TEST_SUITE_P(
    All, XmlReaderPackedBad,
    testing::Values(
        TPackedBadCase{"TruncatedGzip", "gzip", {{"r.xml", ManyRecords()}}, 2000, -1, "File \"@\" can not be unpacked (gzip): *"},
        TPackedBadCase{"TruncatedXz", "xz", {{"r.xml", ManyRecords()}}, 2000, -1, "File \"@\" can not be unpacked (xz): *"},
        TPackedBadCase{"TruncatedZstd", "zstd", {{"r.xml", ManyRecords()}}, 2000, -1, "File \"@\" can not be unpacked (zstd): *"},
        TPackedBadCase{"DamagedBzip2", "bzip2", {{"r.xml", ManyRecords()}}, 0, 0, "File \"@\" can not be unpacked (bzip2): *"},
        TPackedBadCase{"DamagedGzip", "gzip", {{"r.xml", ManyRecords()}}, 0, 0, "File \"@\" can not be unpacked (gzip): *"},
        TPackedBadCase{"GzipHeaderOverPlainText", "bytes", {{"", "\x1f\x8b<r><o><n>1</n></o></r>"}}, 0, -1,
                       "File \"@\" can not be unpacked (gzip): *"},
        TPackedBadCase{"ArchiveWithoutFile", "zip", {}, 0, -1, "Archive \"@\" holds no file; it must hold exactly one XML file."},
        TPackedBadCase{"ArchiveWithTwoFiles", "zip", {{"a.xml", "<r><o/></r>"}, {"b.xml", "<r><o/></r>"}}, 0, -1,
                       "Archive \"@\" holds more than one file (\"a.xml\", \"b.xml\"); it must hold exactly one XML file."},
        TPackedBadCase{"SevenZipWithTwoFiles", "7z", {{"a.xml", "<r><o/></r>"}, {"b.xml", "<r><o/></r>"}}, 0, -1,
                       "Archive \"@\" holds more than one file (\"a.xml\", \"b.xml\"); it must hold exactly one XML file."},
        TPackedBadCase{"ArchiveMemberNotXml", "zip", {{"data.csv", "id,name\n1,Ann\n"}}, 0, -1,
                       "Archive \"@\": its file \"data.csv\" is not XML."},
        TPackedBadCase{"NotWellFormedInsideGzip", "gzip", {{"r.xml", "<r>\n  <o>\n</r>"}}, 0, -1,
                       "File \"@\" is not well-formed XML: Start-end tags mismatch at line 3, column 3."}),
    [](const testing::TestParamInfo<TPackedBadCase>& p) { return p.param.name; });

TEST(XmlReaderStream, RecordAboveTheLimitFailsNamingFileAndLine) {
    const TReadMode readMode(TMode::Stream);
    const TMaxRecord limit(1);
    test::TTempDir dir;
    const auto path = dir.Write("big.xml", "<r>\n<o><n>1</n></o>\n<o><t>" + std::string(size_t{3} << 19, 'x') + "</t></o>\n</r>\n");
    TXmlReader reader;
    reader.SetFileName(path.string());
    reader.SetDataItem("<r>|<o>");
    try {
        reader.Open();
        FAIL() << "opened";
    } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "File \"" + path.string() +
                                             "\": the record at line 3 is larger than 1 MiB (the limit set by [Xml] MaxRecordMB).");
    }
}

TEST(XmlReaderStream, ThresholdChoosesStreaming) {
    test::TTempDir dir;
    const auto path = dir.Write("r.xml", "<r><o><n>1</n></o></r>");
    const TReadMode readMode(TMode::Scan);
    // The Scan mode sets the threshold to 1024 MB, so this tiny plain file stays in memory.
    EXPECT_FALSE(TXmlReader::StreamsFile(path.string()));
    // Changed directly; TReadMode still puts the old value back when the test ends.
    AppSettings().XmlStreamAboveMB = 0;
    EXPECT_TRUE(TXmlReader::StreamsFile(path.string()));
    AppSettings().XmlStreamAboveMB = 1024;
    test::WritePacked(dir.Path() / "r.xml.zst", "zstd", {{"r.xml", "<r/>"}});
    // A packed file streams even under a 1024 MB threshold.
    EXPECT_TRUE(TXmlReader::StreamsFile((dir.Path() / "r.xml.zst").string()));
    // A plain text named like a packed file is plain.
    const auto plainGz = dir.Write("plain.xml.gz", "<r><o><n>1</n></o></r>");
    EXPECT_FALSE(TXmlReader::StreamsFile(plainGz.string()));
}

// The second pass must see the bytes of the first: a file written to in between, even with its
// old size and time, fails instead of giving rows from other bytes.
TEST(XmlReaderStream, FileChangedBetweenThePassesFails) {
    struct TCase {
        const char* name;
        std::string newText;
        bool keepTime;
        std::string reason;
    };
    const std::string text = "<r><o><n>1</n></o><o><n>2</n></o><o><n>3</n></o></r>";
    const TReadMode readMode(TMode::Stream);
    // The first two cases keep size and time, so only comparing the bytes can catch them; the
    // third changes the size, since "\n<!-- more -->" adds 1 + 13 = 14 bytes.
    for (const TCase& c : {TCase{"same size and time", "<r><o><n>7</n></o><o><n>2</n></o><o><n>3</n></o></r>", true,
                                 "its bytes from offset 0 on differ"},
                           // The second reading does not validate the text again: the checksums
                           // keep bytes the first reading never saw from being used.
                           TCase{"bad UTF-8 of the same size and time", "<r><o><n>\xFF</n></o><o><n>2</n></o><o><n>3</n></o></r>",
                                 true, "its bytes from offset 0 on differ"},
                           TCase{"grown", text + "\n<!-- more -->", false,
                                 "its size went from " + std::to_string(text.size()) + " to " + std::to_string(text.size() + 14) + " bytes"}}) {
        SCOPED_TRACE(c.name);
        test::TTempDir dir;
        const auto path = dir.Write("r.xml", text);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        TXmlReader reader;
        reader.SetFileName(path.string());
        reader.SetDataItem("<r>|<o>");
        reader.Open();
        // The first pass ran during Open; jumping to row 3 still reads the original bytes.
        reader.GotoIndex(3);
        EXPECT_EQ(reader.Value(0), "3");
        dir.Write("r.xml", c.newText);
        if (c.keepTime) {
            // times[0] restores the access time and times[1] the modification time, so size and
            // time match the first pass and only the bytes differ.
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        const std::string expected = "File \"" + path.string() + "\" changed while it was imported (" + c.reason +
                                     "); the two readings of a streamed file must see the same bytes.";
        try {
            reader.GotoIndex(1);  // back to the start: the second pass begins again
            FAIL() << "read the changed file";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
        // The failure sticks: a later HasNext throws the same message instead of going on.
        try {
            (void)reader.HasNext();
            FAIL() << "went on after the change";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

// For the source page: OpenFirst of a streamed source reads only the head.
TEST(XmlReaderStream, OpenFirstReadsTheHead) {
    std::string xml = "<r>";
    for (int i = 1; i <= 100; ++i) xml += "<o><n>" + std::to_string(i) + "</n></o>";
    test::TTempDir dir;
    const auto path = dir.Write("r.xml", xml + "</r>");
    // A fault far beyond the head does not stop a preview; the whole reading finds it.
    const auto broken = dir.Write("broken.xml", xml + "<o></p></r>");
    const TReadMode readMode(TMode::Stream);
    for (const auto& file : {path, broken}) {
        TXmlReader reader;
        reader.SetFileName(file.string());
        reader.SetDataItem("<r>|<o>");
        // OpenFirst(20) reads only as far as the first 20 records, so TotalRows is 20 and row 20
        // is the last one reachable.
        reader.OpenFirst(20);
        EXPECT_EQ(reader.TotalRows(), 20);
        EXPECT_EQ(reader.ColumnName(0), "n");
        reader.GotoIndex(20);
        EXPECT_EQ(reader.Value(0), "20");
        reader.Close();
    }
    TXmlReader reader;
    reader.SetFileName(broken.string());
    reader.SetDataItem("<r>|<o>");
    // A full Open of the broken file reaches the fault that the preview never met.
    EXPECT_THROW(reader.Open(), EConvertError);
}

// The session's sample reads only the head of a streamed file: the file's log entry waits for the
// reading of the whole text, which counts the lines on its way, so no reading counts them apart.
TEST(XmlReaderStream, HeadReadingLeavesTheLogEntryToTheWholeReading) {
    std::string xml = "<r>\n";
    // Longer than the first bytes read for the encoding, so that the head reading stops short.
    for (int i = 1; i <= 600; ++i) xml += "<o><n>" + std::to_string(i) + "</n></o>\n";
    test::TTempDir dir;
    const auto path = dir.Write("head.xml", xml + "</r>\n");
    const TReadMode readMode(TMode::Stream);
    TMemoryLogAppender log;
    TLog::Global().AddAppender(log);
    // Baseline of separate line countings, compared after the full reading.
    const int64_t counted = TFileLineCountCache::CountsTaken();
    {
        // The sample is scoped so it is destroyed before the full reading begins.
        TXmlReader sample;
        sample.SetFileName(path.string());
        sample.SetDataItem("<r>|<o>");
        sample.OpenFirst(20);
        // A head reading logs no line count.
        EXPECT_EQ(log.GetText().find(" lines"), std::string::npos) << log.GetText();
    }
    TXmlReader reader;
    reader.SetFileName(path.string());
    reader.SetDataItem("<r>|<o>");
    reader.Open();
    TLog::Global().RemoveAppender(log);
    // The number of separate line countings is unchanged: the full reading counted on its way.
    EXPECT_EQ(TFileLineCountCache::CountsTaken(), counted);
    // 602 lines: <r>, the 600 records and </r>, each ending with a newline.
    EXPECT_NE(log.GetText().find("602 lines"), std::string::npos) << log.GetText();
}

// The first pass counts the lines on its way: the log entry and the line count cache need no
// further reading of the file.
TEST(XmlReaderStream, LineCountTakenOnTheWay) {
    test::TTempDir dir;
    // Three newlines and no final one give four lines.
    const auto path = dir.Write("r.xml", "<r>\n<o><n>1</n></o>\n<o><n>2</n></o>\n</r>");
    const TReadMode readMode(TMode::Stream);
    TXmlReader reader;
    reader.SetFileName(path.string());
    reader.SetDataItem("<r>|<o>");
    reader.Open();
    const int64_t counted = TFileLineCountCache::CountsTaken();
    EXPECT_EQ(TFileLineCountCache::GetLineCount(path), 4);
    EXPECT_EQ(reader.LineCount(), 4);
    // Neither the cache lookup nor LineCount started a counting of its own.
    EXPECT_EQ(TFileLineCountCache::CountsTaken(), counted);
}


// The source page watches the first pass of a big file: the progress up to the file's size (of a
// packed file: its packed bytes), and a way to end the pass that is no error of the file.
class XmlReaderPassWatch : public testing::TestWithParam<std::string> {};

TEST_P(XmlReaderPassWatch, ReportsUpToTheSizeAndStopsOnRequest) {
    test::TTempDir dir;
    // About 6 MiB in 10,000 records whose text packs poorly, so that a packed file spans pieces too.
    const std::string xml = test::PoorlyPackingRecords(10000, 600, 12345);
    std::filesystem::path path = dir.Path() / "big.xml";
    if (GetParam() == "plain") {
        dir.Write("big.xml", xml);
    } else {
        path += ".packed";
        test::WritePacked(path, GetParam(), {{"big.xml", xml}});
    }
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
    const TReadMode readMode(TMode::Scan);
    // Streams despite the Scan mode because the threshold is now 0; TReadMode restores it at the
    // end.
    AppSettings().XmlStreamAboveMB = 0;
    std::vector<std::pair<int64_t, int64_t>> calls;
    bool goOn = true;
    TXmlReader reader;
    // The watch receives the bytes done and the total, and its return value decides whether the
    // pass goes on.
    reader.SetPassWatch([&](int64_t done, int64_t total) {
        calls.emplace_back(done, total);
        return goOn;
    });
    reader.SetFileName(path.string());
    reader.SetDataItem("<r>|<o>");

    reader.Open();
    EXPECT_TRUE(reader.Streamed());
    EXPECT_EQ(reader.TotalRows(), 10000);
    ASSERT_GE(calls.size(), 2u);
    // For a file of about 6 MiB this allows at most about 8 reports: one per MiB plus two.
    EXPECT_LE(static_cast<int64_t>(calls.size()), size / (int64_t{1} << 20) + 2);  // at most once per MiB
    for (size_t i = 0; i < calls.size(); ++i) {
        // The total is the file's size on disk (for a packed file, its packed size), done never
        // exceeds it and never goes back.
        EXPECT_EQ(calls[i].second, size);
        EXPECT_LE(calls[i].first, size);
        if (i > 0) {
            EXPECT_GE(calls[i].first, calls[i - 1].first);
        }
    }
    // The last report covers the whole file.
    EXPECT_EQ(calls.back().first, size);
    reader.Close();

    // Stopped at the first report: no further report, no error of the file.
    const std::string stopped = "Reading of \"" + path.string() + "\" stopped";
    // Open and a listing of the root's children both run the watched pass; <r> as the data item
    // lists the root's children.
    for (const char* operation : {"Open", "ListChildElementNames"}) {
        SCOPED_TRACE(operation);
        calls.clear();
        goOn = false;
        reader.SetDataItem(operation == std::string("Open") ? "<r>|<o>" : "<r>");
        try {
            if (operation == std::string("Open")) reader.Open();
            else reader.ListChildElementNames();
            // ADD_FAILURE does not return, so the report count below is still checked.
            ADD_FAILURE() << "not stopped";
        } catch (const EConvertError& e) {
            // EConvertError is caught first, so a stop reported as a file error fails the test.
            ADD_FAILURE() << "stopped as an error: " << e.what();
        } catch (const EReadStopped& e) {
            EXPECT_EQ(std::string(e.what()), stopped);
        }
        // Exactly one report, made before the end of the file, then the stop.
        EXPECT_EQ(calls.size(), 1u);
        EXPECT_LT(calls.front().first, size);
    }

    // The same reader reads the file afterwards as if nothing had happened.
    reader.SetPassWatch({});
    reader.SetDataItem("<r>|<o>");
    // The same reader opens the file normally after its stopped passes.
    reader.Open();
    EXPECT_EQ(reader.TotalRows(), 10000);
    reader.GotoIndex(2);
    EXPECT_EQ(reader.Value(0), "1");
    reader.Close();

    // A reading in memory has no pass to watch.
    if (GetParam() == "plain") {
        AppSettings().XmlStreamAboveMB = 1024;
        calls.clear();
        reader.SetPassWatch([&](int64_t done, int64_t total) {
            calls.emplace_back(done, total);
            // Returning false would stop a pass, so an empty report list shows that none was
            // watched.
            return false;
        });
        reader.Open();
        EXPECT_FALSE(reader.Streamed());
        EXPECT_EQ(reader.TotalRows(), 10000);
        EXPECT_TRUE(calls.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, XmlReaderPassWatch, testing::Values("plain", "gzip", "bzip2"),
                         [](const testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
}  // namespace ostrella
