// File source options: session keys, parameters, comparison, the reader's file and the download
// on load (against the local test web server).
#include "source/UFileSourceOptions.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logging/ULog.h"
#include "persistence/UIniFile.h"
#include "schema/UTableStruct.h"
#include "source/UFileDownloader.h"
#include "source/UFileReader.h"
#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using test::ReadFileBytes;
using test::TTempDir;

// Reads a file of comma-separated lines: the first line names the columns, each further line is
// a row.
class TLinesReader : public TFileReader {
public:
    std::string ClassName() const override { return "TLinesReader"; }
    // Reads the whole file at once, splits it on '\n' into lines and each line on ',' into cells:
    // "id,item\n1,pen\n2,ink\n" gives the columns id and item and the rows {1, pen} and {2, ink}.
    // Both lists are cleared first, so a second Open does not duplicate rows.
    void Open() override {
        std::istringstream in(ReadFileBytes(m_FileName));
        std::string line;
        m_ColumnNames.clear();
        m_rows.clear();
        while (std::getline(in, line)) {
            std::vector<std::string> cells;
            std::istringstream cellStream(line);
            std::string cell;
            while (std::getline(cellStream, cell, ',')) cells.push_back(cell);
            // An empty first line yields no cells and leaves the names empty, so the next line
            // becomes the header.
            if (m_ColumnNames.empty()) m_ColumnNames = cells;
            else m_rows.push_back(cells);
        }
        // Rows are numbered from 1: row 1 is m_rows[0].
        m_CurrentRow = 1;
    }
    void Close() override {}
    // No range check here; HasNext and FieldValue are what notice a row outside 1..TotalRows.
    void GotoIndex(int64_t rowNo) override { m_CurrentRow = rowNo; }
    // True for rows 1 to TotalRows; a reader at 0 or past the end has no current row.
    bool HasNext() const override { return m_CurrentRow >= 1 && m_CurrentRow <= TotalRows(); }
    void Next() override { ++m_CurrentRow; }
    int64_t TotalRows() const override { return static_cast<int64_t>(m_rows.size()); }
    std::string_view FieldValue(int ordinal) override {
        // at() throws std::out_of_range for a row outside the data or an ordinal beyond that row's
        // cells. The view points into m_rows and holds until the next Open.
        return m_rows.at(static_cast<size_t>(m_CurrentRow - 1)).at(static_cast<size_t>(ordinal));
    }

private:
    std::vector<std::vector<std::string>> m_rows;
};

// The smallest concrete file options: only the reader kind is added, and everything else comes
// from TFileSourceOptions.
class TLinesOptions : public TFileSourceOptions {
public:
    std::string ClassName() const override { return "TLinesOptions"; }
    std::unique_ptr<TDataReader> CreateReader() override { return std::make_unique<TLinesReader>(); }
};

// An option class of another kind, for comparisons.
class TOtherOptions : public TSourceOptions {
public:
    std::string ClassName() const override { return "TOtherOptions"; }
    std::unique_ptr<TDataReader> CreateReader() override { return std::make_unique<TLinesReader>(); }
    void ConfigureReader() override {}
    std::string SourceDisplayName() const override { return ""; }
    std::string SourceName() const override { return ""; }
    void SetSource(std::string_view) override {}
    void SetParam(std::string_view, std::string_view) override {}
    std::string GetParam(std::string_view) const override { return ""; }
};

// The keys of TSourceOptions come first, then "SourceFile" and "SourceUrl"; loading them back
// restores the URL, the selection and MapColumns.
TEST(FileSourceOptions, SavesItsKeysAfterThoseOfTheSourceOptions) {
    TTempDir dir;
    TIniFile ini(dir.Path() / "s.xif");
    TLinesOptions options;
    options.SetSourceFile("/data/orders.xml");
    options.SetSourceUrl("http://example.com/orders.xml");
    options.AddSelectedColumn(1, "item");
    options.SetMapColumns(true);
    options.SaveToFile(ini, "Load");
    EXPECT_EQ(ini.ReadSection("Load"),
              (std::vector<std::string>{"Columns", "SelectedColumnNames", "MapColumns", "SourceFile", "SourceUrl"}));
    EXPECT_EQ(ini.ReadString("Load", "SourceFile", "-"), "/data/orders.xml");
    EXPECT_EQ(ini.ReadString("Load", "SourceUrl", "-"), "http://example.com/orders.xml");
    EXPECT_EQ(ini.ReadString("Load", "MapColumns", "-"), "1");

    TLinesOptions loaded;
    // Window mode plus an existing local file keeps LoadFromFile from downloading the URL; the
    // mode is process-wide, so it is reset straight after.
    TFileSourceOptions::SetWindowMode(true);
    std::filesystem::path local = dir.Write("orders.xml", "id\n");
    // The saved path is replaced by a file that really exists, since the existence check decides
    // the download.
    ini.WriteString("Load", "SourceFile", local.string());
    loaded.LoadFromFile(ini, "Load");  // the local file exists: no download in window mode
    TFileSourceOptions::SetWindowMode(false);
    EXPECT_EQ(loaded.SourceFile(), local.string());
    EXPECT_EQ(loaded.SourceUrl(), "http://example.com/orders.xml");
    // The selection is kept as ordinals in text: column 1 appears as "1".
    EXPECT_EQ(loaded.SelectedColumns(), std::vector<std::string>{"1"});
    EXPECT_TRUE(loaded.MapColumns());
}

// A named set of keys and the SourceFile and ObjectName they must yield.
struct TLoadCase {
    const char* name;
    const char* keys;  // lines of the section "Load"
    const char* sourceFile;
    const char* objectName;
};

class FileSourceLoad : public testing::TestWithParam<TLoadCase> {};

// No case sets "SourceUrl", so loading never reaches the download.
TEST_P(FileSourceLoad, ReadsTheSourceFileOrTheLegacyKey) {
    TTempDir dir;
    // The INI text starts with the section header, using CRLF line ends like the keys.
    TIniFile ini(dir.Write("s.xif", std::string("[Load]\r\n") + GetParam().keys));
    TLinesOptions options;
    options.LoadFromFile(ini, "Load");
    EXPECT_EQ(options.SourceFile(), GetParam().sourceFile);
    EXPECT_EQ(options.ObjectName(), GetParam().objectName);
    EXPECT_EQ(options.DisplayName(), GetParam().objectName);
    EXPECT_EQ(options.SourceUrl(), "");
}

// "CurrentWins" writes DataFile first to show that key order does not matter; "old.data.xml" loses
// only its last extension; "Neither" leaves both names empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSourceLoad,
    testing::Values(TLoadCase{"Current", "SourceFile=/in/orders.xml\r\n", "/in/orders.xml", "orders"},
                    TLoadCase{"Legacy", "SourceFile=\r\nDataFile=/in/old.data.xml\r\n", "/in/old.data.xml", "old.data"},
                    TLoadCase{"CurrentWins", "DataFile=/in/old.xml\r\nSourceFile=/in/new.xml\r\n", "/in/new.xml", "new"},
                    TLoadCase{"Neither", "MapColumns=1\r\n", "", ""}),
    [](const testing::TestParamInfo<TLoadCase>& param) { return param.param.name; });

// SetSource goes through SetSourceFile. Setting the "URL" parameter, written in upper case, moves
// the display name, and with it the description, from the path to the URL.
TEST(FileSourceOptions, NamesOfTheSource) {
    TLinesOptions options;
    options.SetSource("/data/in/orders.v2.xml");
    EXPECT_EQ(options.SourceFile(), "/data/in/orders.v2.xml");
    EXPECT_EQ(options.GetSourceFile(), "/data/in/orders.v2.xml");
    EXPECT_EQ(options.ObjectName(), "orders.v2");
    EXPECT_EQ(options.SourceName(), "orders.v2.xml");
    EXPECT_EQ(options.SourceDisplayName(), "/data/in/orders.v2.xml");
    options.SetParam("URL", "https://example.com/a.xml");
    EXPECT_EQ(options.SourceDisplayName(), "https://example.com/a.xml");
    EXPECT_EQ(options.GetDescription(),
              "DataConvertModel class TLinesOptions\r\nSource:https://example.com/a.xml");
}

// name and value are the arguments given to SetParam.
struct TParamCase {
    const char* name;
    const char* value;
    const char* url;       // SourceUrl afterwards
    const char* asUrl;     // GetParam("Url")
    const char* asFile;    // GetParam("DataFile")
    const char* asOther;   // GetParam(name)
};

class FileSourceParam : public testing::TestWithParam<TParamCase> {};

// The source file is set beforehand so that a "datafile" parameter can be seen not to replace it.
TEST_P(FileSourceParam, OnlyTheUrlCanBeSet) {
    TLinesOptions options;
    options.SetSourceFile("/in/a.xml");
    options.SetParam(GetParam().name, GetParam().value);
    EXPECT_EQ(options.SourceUrl(), GetParam().url);
    EXPECT_EQ(options.GetParam("Url"), GetParam().asUrl);
    EXPECT_EQ(options.GetParam("DATAFILE"), GetParam().asFile);
    EXPECT_EQ(options.GetParam(GetParam().name), GetParam().asOther);
}

// Only "url", in any letter case, changes SourceUrl; "datafile" reads back the file already set,
// and an unknown name such as "sublevel" reads back empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSourceParam,
    testing::Values(TParamCase{"url", "http://h/x.xml", "http://h/x.xml", "http://h/x.xml", "/in/a.xml", "http://h/x.xml"},
                    TParamCase{"Url", "http://h/y.xml", "http://h/y.xml", "http://h/y.xml", "/in/a.xml", "http://h/y.xml"},
                    TParamCase{"datafile", "/other.xml", "", "", "/in/a.xml", "/in/a.xml"},
                    TParamCase{"sublevel", "3", "", "", "/in/a.xml", ""}),
    test::RowNameBy([](const TParamCase& c) { return std::string(c.name) + " " + c.value; }));

// Two options under one set type; only b's MapColumns can differ, to show where the base
// comparison decides.
struct TSameCase {
    const char* name;
    const char* setType;
    const char* fileA;
    const char* urlA;
    const char* fileB;
    const char* urlB;
    bool mapB;
    bool same;
};

class FileSourceSame : public testing::TestWithParam<TSameCase> {};

TEST_P(FileSourceSame, ComparesUrlOrFileForOneToOne) {
    const auto& c = GetParam();
    TLinesOptions a, b;
    a.SetSetType(c.setType);
    b.SetSetType(c.setType);
    a.SetSourceFile(c.fileA);
    a.SetSourceUrl(c.urlA);
    b.SetSourceFile(c.fileB);
    b.SetSourceUrl(c.urlB);
    // MapColumns is compared by TSourceOptions::SameAs, so a difference there makes the options
    // unequal even with equal files.
    b.SetMapColumns(c.mapB);
    EXPECT_EQ(a.SameAs(b), c.same);
}

// Under SetType1To1 a URL takes the place of the file in the comparison; under SetTypeNTo1
// different files still compare equal, and only a selection difference separates them.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSourceSame,
    testing::Values(TSameCase{"SameFile", "SetType1To1", "/a.xml", "", "/a.xml", "", false, true},
                    TSameCase{"OtherFile", "SetType1To1", "/a.xml", "", "/b.xml", "", false, false},
                    TSameCase{"SameUrlOtherFile", "SetType1To1", "/a.xml", "http://h/x", "/b.xml", "http://h/x", false, true},
                    TSameCase{"OtherUrlSameFile", "SetType1To1", "/a.xml", "http://h/x", "/a.xml", "http://h/y", false, false},
                    TSameCase{"SelectionDiffers", "SetType1To1", "/a.xml", "", "/a.xml", "", true, false},
                    TSameCase{"SetIgnoresFile", "SetTypeNTo1", "/a.xml", "", "/b.xml", "", false, true},
                    TSameCase{"SetComparesSelection", "SetTypeNTo1", "/a.xml", "", "/b.xml", "", true, false}),
    [](const testing::TestParamInfo<TSameCase>& param) { return param.param.name; });

TEST(FileSourceOptions, IsNotTheSameAsAnotherKindOfOptions) {
    TLinesOptions a;
    TOtherOptions b;
    // SameAs must return false, not throw, when the other object is not file options.
    EXPECT_FALSE(a.SameAs(b));
}

// PrepareConvert reaches ConfigureReader, as the reader's file name and flags afterwards show. The
// file has 3 lines, the reader adds "FileName" after its own columns, and with WithoutFileExt that
// column holds "orders" for "orders.xml".
TEST(FileSourceOptions, ConfigureReaderHandsOverTheFileAndItsSettings) {
    TTempDir dir;
    TLinesOptions options;
    options.SetSourceFile(dir.Write("orders.xml", "id,item\n1,pen\n2,ink\n").string());
    options.SetAddFileNameColumn(true);
    options.SetWithoutFileExt(true);
    options.PrepareConvert();
    TFileReader& reader = options.FileReader();
    EXPECT_EQ(reader.FileName(), options.SourceFile());
    EXPECT_TRUE(reader.AddFileNameColumn());
    EXPECT_TRUE(reader.WithoutFileExt());
    EXPECT_EQ(reader.LineCount(), 3);
    EXPECT_EQ(options.OriginColumnNames(), (std::vector<std::string>{"id", "item", "FileName"}));
    // Two data rows: the header line is not a sample row.
    ASSERT_EQ(options.SampleRows().size(), 2u);
    EXPECT_EQ(options.SampleRows()[1], (std::vector<std::string>{"2", "ink", "orders"}));
}

// The refusals raised by SetFileName inside ConfigureReader come out of PrepareConvert as
// EConvertError with the same text.
TEST(FileSourceOptions, ConfigureReaderRefusesAMissingOrEmptyFile) {
    TTempDir dir;
    const std::string missing = (dir.Path() / "missing.xml").string();
    const std::string empty = dir.Write("empty.xml", "").string();
    for (const auto& [path, message] : {std::pair{missing, "Can not find file: " + missing},
                                        std::pair{empty, "The file is empty: " + empty}}) {
        TLinesOptions options;
        options.SetSourceFile(path);
        try {
            options.PrepareConvert();
            ADD_FAILURE() << "no exception for " << path;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

// Before the refresh only "price" is selected, so the table description has that one field. After
// it all three ordinals are selected, and the types follow the sample: "1" and "2" integers, "pen"
// and "ink" text, "2.5" and "3" floats.
TEST(FileSourceOptions, RefreshTableStructSelectsEveryColumn) {
    TTempDir dir;
    TLinesOptions options;
    options.SetSourceFile(dir.Write("orders.xml", "id,item,price\n1,pen,2.5\n2,ink,3\n").string());
    options.AddSelectedColumn(2, "price");
    options.PrepareConvert();
    ASSERT_EQ(options.StructFieldNames(), std::vector<std::string>{"price"});
    options.RefreshTableStruct();
    EXPECT_EQ(options.SelectedColumns(), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(options.StructFieldNames(), (std::vector<std::string>{"id", "item", "price"}));
    // The sample rows give the columns their types.
    EXPECT_EQ(options.TableStruct().GetFieldTypeNames().Lines(),
              (std::vector<std::string>{"id=ftInteger", "item=ftString", "price=ftFloat"}));
}

// Ordinal 5 lies beyond the two columns, yet ValidateSelection does nothing for file sources, so
// the selection survives PrepareConvert.
TEST(FileSourceOptions, KeepsASelectionBeyondTheSourcesColumns) {
    TTempDir dir;
    TLinesOptions options;
    options.SetSourceFile(dir.Write("orders.xml", "id,item\n1,pen\n").string());
    options.AddSelectedColumn(5, "item");
    options.PrepareConvert();
    EXPECT_EQ(options.SelectedColumns(), std::vector<std::string>{"5"});
}

// ---- the download when a session is loaded ----

struct THttp {
    // Base URL of the test web server; paths such as "/data.xml" are appended to it.
    std::string url;
    std::string ca;
    // Folder holding the served data.xml, read here for the expected bytes.
    std::filesystem::path root;
};

// Yields a server only when all three variables are set; a partial setup counts as no server.
std::optional<THttp> HttpFromEnvironment() {
    const char* url = std::getenv("OSTRELLA_TEST_HTTP_URL");
    const char* ca = std::getenv("OSTRELLA_TEST_HTTPS_CA");
    const char* root = std::getenv("OSTRELLA_TEST_HTTP_ROOT");
    if (!url || !ca || !root) return std::nullopt;
    return THttp{url, ca, root};
}

struct TDownloadCase {
    const char* name;
    bool windowMode;
    bool localExists;
    bool downloads;
};

class FileSourceDownloadOnLoad : public testing::TestWithParam<TDownloadCase> {
protected:
    // Restores command-line mode even when an assertion ends the test early, so the process-wide
    // flag does not carry into other tests.
    void TearDown() override { TFileSourceOptions::SetWindowMode(false); }
};

// Without a server the test is skipped locally but fails under CI, so a broken setup there is not
// hidden.
TEST_P(FileSourceDownloadOnLoad, DownloadsWhenNeeded) {
    const auto http = HttpFromEnvironment();
    if (!http) {
        if (test::UnderCi()) FAIL() << "OSTRELLA_TEST_HTTP_URL is not set";
        GTEST_SKIP() << "no test web server (run scripts/test)";
    }
    const auto& c = GetParam();
    TTempDir dir;
    const auto local = dir.Path() / "orders.xml";
    // The marker "old" shows afterwards whether the download replaced the file.
    if (c.localExists) dir.Write("orders.xml", "old");
    TIniFile ini(dir.Write("s.xif", "[Load]\r\nSourceFile=" + local.string() + "\r\nSourceUrl=" + http->url +
                                        "/data.xml\r\n"));
    std::vector<std::string> log;
    TCallbackLogAppender collector([&](std::string_view text) { log.emplace_back(text); });
    TLog::CommandLine().AddAppender(collector);
    // The mode must be set before LoadFromFile, which reads it.
    TFileSourceOptions::SetWindowMode(c.windowMode);
    TLinesOptions options;
    options.LoadFromFile(ini, "Load");
    // The appender is removed before the checks, so only messages from the load are compared.
    TLog::CommandLine().RemoveAppender(collector);

    // After a download the local file holds exactly the bytes of the served data.xml.
    const std::string expected = c.downloads ? ReadFileBytes(http->root / "data.xml") : "old";
    EXPECT_EQ(ReadFileBytes(local), expected);
    if (c.downloads) {
        EXPECT_EQ(log, (std::vector<std::string>{"[info]\tStart download", "[info]\tFrom " + http->url + "/data.xml",
                                                 "[info]\tTo " + local.string(), "[info]\tEnd download"}));
    } else {
        // Without a download, loading logs nothing on the command-line logger.
        EXPECT_TRUE(log.empty());
    }
}

// Only window mode with an existing local file skips the download.
INSTANTIATE_TEST_SUITE_P(Cases, FileSourceDownloadOnLoad,
                         testing::Values(TDownloadCase{"CommandLineAlways", false, true, true},
                                         TDownloadCase{"CommandLineMissing", false, false, true},
                                         TDownloadCase{"WindowKeepsExisting", true, true, false},
                                         TDownloadCase{"WindowFetchesMissing", true, false, true}),
                         [](const testing::TestParamInfo<TDownloadCase>& param) { return param.param.name; });

// Window mode is off, so the 404 URL is fetched even though the local file exists. The
// downloader's message is wrapped, and the local file keeps "old".
TEST(FileSourceOptions, AFailedDownloadOnLoadIsADownloadException) {
    const auto http = HttpFromEnvironment();
    if (!http) {
        if (test::UnderCi()) FAIL() << "OSTRELLA_TEST_HTTP_URL is not set";
        GTEST_SKIP() << "no test web server (run scripts/test)";
    }
    TTempDir dir;
    const auto local = dir.Write("orders.xml", "old");
    const std::string url = http->url + "/status/404";
    TIniFile ini(dir.Write("s.xif", "[Load]\r\nSourceFile=" + local.string() + "\r\nSourceUrl=" + url + "\r\n"));
    TLinesOptions options;
    try {
        options.LoadFromFile(ini, "Load");
        FAIL() << "no exception";
    } catch (const EDownloadError& e) {
        EXPECT_EQ(std::string(e.what()), "Download exception: Download of " + url + " failed: HTTP/1.1 404 Not Found");
    }
    EXPECT_EQ(ReadFileBytes(local), "old");
}

}  // namespace
}  // namespace ostrella
