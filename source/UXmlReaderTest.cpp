#include "source/UXmlReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "logging/ULog.h"
#include "source/UXmlDocumentCache.h"
#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using TRows = std::vector<std::vector<std::string>>;
using TNames = std::vector<std::string>;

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
    if (table.totalRows > 0) reader.GotoIndex(1);
    while (reader.HasNext() && reader.RowNo() <= table.totalRows) {
        std::vector<std::string> row;
        for (int i = 0; i < reader.ColumnCount(); ++i) row.emplace_back(reader.FilteredValue(i));
        table.rows.push_back(std::move(row));
        reader.Next();
    }
    reader.Close();
    return table;
}

// How the document is read: record by record from its text, or as a whole tree.
enum class TMode { Scan, Tree };

TTable ReadFileIn(TMode mode, const std::filesystem::path& path, const std::string& dataItem, int sublevel,
                  const std::string& recordOn) {
    TXmlDocCache::Clear();
    if (mode == TMode::Tree) TXmlDocCache::GetDocument(path).Root();
    TXmlReader reader;
    reader.SetFileName(path.string());
    reader.SetDataItem(dataItem);
    reader.SetSublevel(sublevel);
    reader.SetRecordOn(recordOn);
    return ReadAll(reader);
}

// Reads a file both ways; both must give the same table.
TTable ReadFile(const std::filesystem::path& path, const std::string& dataItem, int sublevel = 1,
                const std::string& recordOn = "") {
    TTable tree = ReadFileIn(TMode::Tree, path, dataItem, sublevel, recordOn);
    TTable scan = ReadFileIn(TMode::Scan, path, dataItem, sublevel, recordOn);
    EXPECT_EQ(scan.columns, tree.columns) << path;
    EXPECT_EQ(scan.rows, tree.rows) << path;
    EXPECT_EQ(scan.totalRows, tree.totalRows) << path;
    return scan;
}

std::filesystem::path Fixture(const std::string& name) { return test::SourcePath("source/testdata/" + name); }

// ---- the worked example ----

struct TExampleCase {
    int sublevel;
    std::string recordOn;
    TNames columns;
    TRows rows;
};

class XmlReaderExample : public testing::TestWithParam<TExampleCase> {};

TEST_P(XmlReaderExample, ColumnsAndRows) {
    const TExampleCase& c = GetParam();
    TTable table = ReadFile(Fixture("orders.xml"), "<orders>|<order>", c.sublevel, c.recordOn);
    // The records were read from the text, without building the whole tree.
    EXPECT_FALSE(TXmlDocCache::GetDocument(Fixture("orders.xml")).IsParsed());
    EXPECT_EQ(table.columns, c.columns);
    EXPECT_EQ(table.rows, c.rows);
    EXPECT_EQ(table.totalRows, static_cast<int64_t>(c.rows.size()));
}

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
    struct TCase {
        int sublevel;
        TNames candidates;
    };
    for (const TCase& c : {TCase{1, {""}}, TCase{2, {"", "lines/line"}}, TCase{3, {"", "lines/line"}}}) {
        TXmlReader reader;
        reader.SetFileName(Fixture("orders.xml").string());
        reader.SetDataItem("<orders>|<order>");
        reader.SetSublevel(c.sublevel);
        reader.Open();
        EXPECT_EQ(reader.RecordOnCandidates(), c.candidates) << "sublevel " << c.sublevel;
        EXPECT_EQ(reader.ValueNode(), "<order>");
    }
}

TEST(XmlReader, GotoIndexOneAfterOpenKeepsRowOneAndGotoIndexMatchesStepping) {
    TXmlReader reader;
    reader.SetFileName(Fixture("orders.xml").string());
    reader.SetDataItem("<orders>|<order>");
    reader.SetSublevel(3);
    reader.SetRecordOn("lines/line");
    reader.Open();
    std::vector<TRows> stepped;
    TRows rows;
    while (reader.HasNext()) {
        std::vector<std::string> row;
        for (int i = 0; i < reader.ColumnCount(); ++i) row.emplace_back(reader.Value(i));
        rows.push_back(row);
        reader.Next();
    }
    ASSERT_EQ(rows.size(), 3u);
    for (int64_t n = 1; n <= 3; ++n) {
        reader.GotoIndex(n);
        EXPECT_EQ(reader.RowNo(), n);
        ASSERT_TRUE(reader.HasNext());
        std::vector<std::string> row;
        for (int i = 0; i < reader.ColumnCount(); ++i) row.emplace_back(reader.Value(i));
        EXPECT_EQ(row, rows[static_cast<size_t>(n - 1)]) << "row " << n;
    }
    reader.GotoIndex(4);
    EXPECT_FALSE(reader.HasNext());
}

// ---- Record On rows: every node of every record is one row ----

TEST(XmlReader, RecordOnDeliversEveryNodeOfEveryRecord) {
    test::TTempDir dir;
    auto path = dir.Write("r.xml",
                          "<r><o id='1'><l>a</l></o><o id='2'><l>b</l><l>c</l><l>d</l></o>"
                          "<o id='3'/><o id='4'><l>e</l></o></r>");
    TTable table = ReadFile(path, "<r>|<o>", 1, "l");
    EXPECT_EQ(table.columns, (TNames{"id", "l", "l/l"}));
    TRows expected = {{"1", "a", "a"}, {"2", "b", "b"}, {"2", "b", "c"}, {"2", "b", "d"}, {"3", "", ""}, {"4", "e", "e"}};
    EXPECT_EQ(table.rows, expected);
    EXPECT_EQ(table.totalRows, 6);
}

TEST(XmlReader, FirstRecordWithoutRecordOnNodeFailsOpen) {
    test::TTempDir dir;
    auto path = dir.Write("r.xml", "<r><o id='1'/><o id='2'><l>b</l></o></r>");
    TXmlReader reader;
    reader.SetFileName(path.string());
    reader.SetDataItem("<r>|<o>");
    reader.SetRecordOn("l");
    try {
        reader.Open();
        FAIL() << "Open succeeded";
    } catch (const EOstrellaError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (0)");
    }
}

TEST(XmlReader, MissingRecordOnContainerInLaterRecordIsAReadErrorAndTheReaderMovesOn) {
    test::TTempDir dir;
    auto path = dir.Write("r.xml", "<r><o id='1'><ls><l>a</l></ls></o><o id='2'/><o id='3'><ls><l>c</l></ls></o></r>");
    TXmlReader reader;
    reader.SetFileName(path.string());
    reader.SetDataItem("<r>|<o>");
    reader.SetRecordOn("ls/l");
    reader.Open();
    EXPECT_EQ(reader.TotalRows(), 3);
    try {
        reader.Next();
        FAIL() << "Next succeeded";
    } catch (const EOstrellaError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (0)");
    }
    EXPECT_EQ(reader.RowNo(), 2);
    EXPECT_EQ(reader.Value(0), "2");
    reader.Next();
    EXPECT_EQ(reader.RowNo(), 3);
    EXPECT_EQ(reader.Value(0), "3");
    EXPECT_EQ(reader.Value(1), "c");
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
    TTable table = ReadFile(path, c.dataItem, c.sublevel);
    EXPECT_EQ(table.columns, c.columns);
    EXPECT_EQ(table.rows, c.rows);
}

std::string ElevenRecords() {
    std::string xml = "<r>";
    for (int i = 1; i <= 11; ++i) xml += "<o><n>" + std::to_string(i) + "</n>" + (i == 11 ? "<late>x</late>" : "") + "</o>";
    return xml + "</r>";
}

// 500 children: 499 named a, the last one named z.
std::string FiveHundredChildren() {
    std::string xml = "<r><o>";
    for (int i = 0; i < 499; ++i) xml += "<a>" + std::to_string(i) + "</a>";
    return xml + "<z>last</z></o></r>";
}

// 600 children in runs: 300 a, 1 b, 299 c.
std::string GroupedChildren() {
    std::string xml = "<r><o>";
    for (int i = 0; i < 300; ++i) xml += "<a>" + std::to_string(i) + "</a>";
    xml += "<b>bee</b>";
    for (int i = 0; i < 299; ++i) xml += "<c>" + std::to_string(i) + "</c>";
    return xml + "</o></r>";
}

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
        TShapeCase{"ContainerAttributeWithRecordNameIsARecord", "<r order='att'><order><n>1</n></order></r>", "<r>|<order>", 1,
                   {"order", "n"}, {{"att", ""}, {"", "1"}}},
        TShapeCase{"RecordNameMatchingNothingReadsContainer", "<r><a>1</a></r>", "<r>|<zzz>", 1, {"a"}, {{"1"}}},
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
    std::string bytes;
    if (bom) bytes += bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (char16_t c : text) {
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
    TTable table = ReadFile(path, "<r>|<v>");
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0], (std::vector<std::string>{"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"}));
}

const std::u16string kUtf16Doc = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r><v>Grüße €</v></r>";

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
    const TBadCase& c = GetParam();
    test::TTempDir dir;
    auto path = dir.Write("bad.xml", c.bytes);
    std::string expected = c.message;
    size_t at = expected.find('@');
    if (at != std::string::npos) expected.replace(at, 1, path.string());
    TXmlReader reader;
    try {
        reader.SetFileName(path.string());
        reader.SetDataItem(c.dataItem);
        reader.SetRecordOn(c.recordOn);
        reader.Open();
        FAIL() << "no error";
    } catch (const EOstrellaError& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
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
        TBadCase{"MissingDataItemElement", "<r><a><o/></a></r>", "<r>|<b>|<o>", "", "List index out of bounds (0)"},
        TBadCase{"MissingRecordOnElementInFirstRecord", "<r><o><n>1</n></o></r>", "<r>|<o>", "ls/l",
                 "List index out of bounds (0)"}),
    [](const testing::TestParamInfo<TBadCase>& p) { return p.param.name; });

TEST(XmlReader, RecordThatFailsAloneIsAReadErrorOfItsRowOnly) {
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
    ASSERT_EQ(reader.TotalRows(), 13);
    reader.GotoIndex(11);
    EXPECT_EQ(reader.Value(0), "11");
    reader.Next();
    try {
        reader.Value(0);
        FAIL() << "row 12 read";
    } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "File \"" + path.string() +
                                             "\" is not well-formed XML: Error parsing document declaration/processing instruction at "
                                             "line 13, column 15.");
    }
    reader.Next();
    EXPECT_EQ(reader.Value(0), "13");
}

TEST(XmlReader, RefusesFileThatIsNotRegular) {
    test::TTempDir dir;
    auto fifo = dir.Path() / "pipe.xml";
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

TEST(XmlReader, NestedEntityDefinitionsAreNotExpanded) {
    // "Billion laughs": expanded, the value would be 3 GB. Entities declared in the document are
    // kept as text, in the record-by-record reading and in the whole tree alike.
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY l0 \"ha\">\n";
    for (int i = 1; i <= 9; ++i) {
        xml += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) xml += "&l" + std::to_string(i - 1) + ";";
        xml += "\">\n";
    }
    xml += "]>\n<r><o><v>&l9;</v></o></r>\n";
    test::TTempDir dir;
    auto path = dir.Write("bomb.xml", xml);
    TTable table = ReadFile(path, "<r>|<o>");
    EXPECT_EQ(table.rows, (TRows{{"&l9;"}}));
}

TEST(XmlReader, MillionLevelsDeepDocument) {
    const int depth = 1000000;
    std::string xml = "<r><o><n>1</n>";
    xml.reserve(static_cast<size_t>(depth) * 7 + 64);
    for (int i = 0; i < depth; ++i) xml += "<d>";
    xml += "x";
    for (int i = 0; i < depth; ++i) xml += "</d>";
    xml += "</o><o><n>2</n></o></r>";
    test::TTempDir dir;
    auto path = dir.Write("deep.xml", xml);
    TTable table = ReadFileIn(TMode::Scan, path, "<r>|<o>", 3, "");
    EXPECT_EQ(table.columns, (TNames{"n"}));
    EXPECT_EQ(table.rows, (TRows{{"1"}, {"2"}}));
}

TEST(XmlReader, RefusesPeerFileThatIsNotWellFormed) {
    TXmlReader reader;
    std::string path = Fixture("loadxml.dat").string();
    reader.SetFileName(path);
    reader.SetDataItem("<list>|<row>");
    try {
        reader.Open();
        FAIL() << "no error";
    } catch (const EOstrellaError& e) {
        std::string message = e.what();
        EXPECT_EQ(message.rfind("File \"" + path + "\" is not well-formed XML: ", 0), 0u) << message;
        EXPECT_NE(message.find(" at line "), std::string::npos) << message;
    }
}

TEST(XmlReader, MissingDataItemElementIsLoggedWithPrefix) {
    test::TTempDir dir;
    auto path = dir.Write("r.xml", "<r><a/></r>");
    TMemoryLogAppender log;
    TLog::Global().AddAppender(log);
    TXmlReader reader;
    reader.SetFileName(path.string());
    reader.SetDataItem("<r>|<b>|<o>");
    EXPECT_THROW(reader.Open(), EOstrellaError);
    TLog::Global().RemoveAppender(log);
    EXPECT_NE(log.GetText().find("XmlReader.LocateDataItemContainer: List index out of bounds (0)"), std::string::npos)
        << log.GetText();
}

// ---- tree support ----

TEST(XmlReader, ReadRootNameFromHead) {
    struct TCase {
        std::string head;
        std::string root;
    };
    const TCase cases[] = {
        {"<?xml version=\"1.0\"?>\n<orders>\n<order/></orders>", "orders"},
        {"  <!-- a --> <!-- b --><root attr='1'>", "root"},
        {"<?xml version='1.0'?><!DOCTYPE note [<!ELEMENT note (#PCDATA)>]><!-- c --><note>x</note>", "note"},
        {"<!DOCTYPE html><html>", "html"},
        {"<p:doc xmlns:p='u'/>", "p:doc"},
        {"", ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(TXmlReader::RootNameOfHead(c.head), c.root) << c.head;
}

TEST(XmlReader, ReadRootNameOfUtf16File) {
    test::TTempDir dir;
    auto path = dir.Write("r.xml", Utf16(kUtf16Doc, false, true));
    TXmlReader reader;
    reader.SetFileName(path.string());
    reader.ReadRootName();
    EXPECT_EQ(reader.RootName(), "r");
}

TEST(XmlReader, ListChildElementNames) {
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
        reader.SetFileName(Fixture("orders.xml").string());
        reader.SetDataItem(c.dataItem);
        reader.ListChildElementNames();
        EXPECT_EQ(reader.ChildElementNames(), c.names) << c.dataItem;
    }
}

TEST(XmlReader, ProbeDataItem) {
    TXmlReader reader;
    reader.SetFileName(Fixture("orders.xml").string());
    EXPECT_TRUE(reader.ProbeDataItem("<orders>|<order>"));
    EXPECT_EQ(reader.DataItem(), "<orders>|<order>");
    EXPECT_THROW(reader.ProbeDataItem("<orders>|<nothing>|<x>"), EOstrellaError);
}

// ---- files from elsewhere ----

TEST(XmlReader, PeerFiles) {
    TTable books = ReadFile(Fixture("books.xml"), "<catalog>|<book>");
    EXPECT_EQ(books.columns, (TNames{"id", "author", "title", "genre", "price", "publish_date", "description"}));
    ASSERT_EQ(books.rows.size(), 12u);
    EXPECT_EQ(books.rows[0][0], "bk101");
    EXPECT_EQ(books.rows[0][2], "XML Developer's Guide");
    EXPECT_EQ(books.rows[11][0], "bk112");

    TTable rows = ReadFile(Fixture("mdev14628a.xml"), "<list>|<row>");
    EXPECT_EQ(rows.columns, (TNames{"a", "b"}));
    EXPECT_EQ(rows.rows, (TRows{{"1", "bbb1"}, {"", "bbb2"}}));

    TTable fields = ReadFile(Fixture("mdev12696.xml"), "<resultset>|<row>", 1, "field");
    EXPECT_EQ(fields.columns, (TNames{"field", "field/name", "field/xsi:nil"}));
    EXPECT_EQ(fields.rows, (TRows{{"test", "c1", ""}, {"test", "c2", "true"}}));

    TTable ways = ReadFile(Fixture("road.osm"), "<osm>|<way>", 1, "tag");
    ASSERT_FALSE(ways.rows.empty());
    EXPECT_EQ(ways.columns.front(), "id");

    TTable rss = ReadFile(Fixture("encoding.rss"), "<rss>|<channel>|<item>");
    ASSERT_FALSE(rss.rows.empty());
    EXPECT_EQ(rss.columns.front(), "title");
}

}  // namespace
}  // namespace ostrella
