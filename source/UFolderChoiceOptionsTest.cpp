// Folder options over real temporary folders: keys, scans, item paths and moving finished files.
#include "source/UFolderChoiceOptions.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "logging/ULog.h"
#include "persistence/UIniFile.h"
#include "source/UFileReader.h"
#include "source/UFileSourceOptions.h"
#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using test::ReadFileBytes;
using test::TTempDir;
using TNames = std::vector<std::string>;

// A reader that reports no rows and no data, so items can be configured without reading any file.
class TNoRowsReader : public TFileReader {
public:
    void Open() override {}
    void Close() override {}
    void GotoIndex(int64_t) override {}
    bool HasNext() const override { return false; }
    void Next() override {}
    int64_t TotalRows() const override { return 0; }
    std::string_view FieldValue(int) override { return {}; }
};

// A concrete file source whose reader is the empty one. It gives ConfigureItemSource a
// TFileSourceOptions, so the two copied flags can be checked.
class TItemOptions : public TFileSourceOptions {
public:
    std::unique_ptr<TDataReader> CreateReader() override { return std::make_unique<TNoRowsReader>(); }
};

// Besides the key order and the "1" booleans, this checks that AddFileNameColumn is not stored and
// that the move settings do not affect SameAs.
TEST(FolderChoiceOptions, SavesItsFiveKeysInOrder) {
    TTempDir dir;
    TIniFile ini(dir.Path() / "s.xin");
    TFolderChoiceOptions options;
    options.SetDataFolder("/data/in");
    options.SetRecursive(true);
    options.SetFilter("*.xml");
    options.SetMoveFiles(true);
    options.SetMoveToFolder("/data/done");
    options.SetAddFileNameColumn(true);
    options.SaveToFile(ini, "Load");
    EXPECT_EQ(ini.ReadSection("Load"), (TNames{"DataFolder", "Recursive", "Filter", "MoveFiles", "MoveToFolder"}));
    EXPECT_EQ(ini.ReadString("Load", "Recursive", ""), "1");
    EXPECT_EQ(ini.ReadString("Load", "MoveFiles", ""), "1");

    TFolderChoiceOptions loaded;
    loaded.LoadFromFile(ini, "Load");
    EXPECT_EQ(loaded.DataFolder(), "/data/in");
    EXPECT_TRUE(loaded.Recursive());
    EXPECT_EQ(loaded.Filter(), "*.xml");
    EXPECT_TRUE(loaded.MoveFiles());
    EXPECT_EQ(loaded.MoveToFolder(), "/data/done");
    EXPECT_FALSE(loaded.AddFileNameColumn());
    EXPECT_TRUE(loaded.SameAs(options));
}

// The test name, the raw key lines appended after DataFolder, and the expected filter.
struct TFilterKeyCase {
    const char* name;
    const char* keys;
    const char* filter;
};

class FolderFilterKey : public testing::TestWithParam<TFilterKeyCase> {};

TEST_P(FolderFilterKey, FallsBackToTheLegacyExtension) {
    TTempDir dir;
    // DataFolder points at the temporary folder, so the Refresh inside LoadFromFile scans a real
    // folder.
    TIniFile ini(dir.Write("s.xin", std::string("[Load]\r\nDataFolder=") + dir.Path().string() + "\r\n" + GetParam().keys));
    TFolderChoiceOptions options;
    options.LoadFromFile(ini, "Load");
    EXPECT_EQ(options.Filter(), GetParam().filter);
    EXPECT_FALSE(options.Recursive());
    EXPECT_FALSE(options.MoveFiles());
}

// These cases cover a non-empty Filter beating Ext, an empty Filter falling back to Ext, Ext "all"
// and Ext empty giving "*.*", and neither key present. The NotBoolean case expects "True" and
// "yes" to load as false.
INSTANTIATE_TEST_SUITE_P(Cases, FolderFilterKey,
                         testing::Values(TFilterKeyCase{"Filter", "Filter=*.txt\r\nExt=xml\r\n", "*.txt"},
                                         TFilterKeyCase{"ExtXml", "Filter=\r\nExt=xml\r\n", "*.xml"},
                                         TFilterKeyCase{"ExtAll", "Ext=all\r\n", "*.*"},
                                         TFilterKeyCase{"ExtEmpty", "Ext=\r\n", "*.*"},
                                         TFilterKeyCase{"Neither", "", "*.*"},
                                         TFilterKeyCase{"NotBoolean", "Recursive=True\r\nMoveFiles=yes\r\n", "*.*"}),
                         [](const testing::TestParamInfo<TFilterKeyCase>& param) { return param.param.name; });

TEST(FolderChoiceOptions, LoadingScansTheFolder) {
    TTempDir dir;
    dir.Write("1.xml", "");
    dir.Write("2.xml", "<r/>");
    dir.Write("skip.txt", "x");
    dir.Write("sub/3.xml", "<r/>");
    TIniFile ini(dir.Write("s.xin", "[Load]\r\nDataFolder=" + dir.Path().string() + "\r\nRecursive=1\r\nExt=xml\r\n"));
    TFolderChoiceOptions options;
    options.LoadFromFile(ini, "Load");
    EXPECT_EQ(options.FileCount(), 3);
    EXPECT_EQ(options.FirstFile(), (dir.Path() / "2.xml").string());
    EXPECT_EQ(options.GetRelativeNames(), (TNames{"1.xml", "2.xml", "sub/3.xml"}));
    EXPECT_EQ(options.GetDisplayText(), dir.Path().string() + "/*.xml");

    // Every Refresh rebuilds the lists.
    std::filesystem::remove(dir.Path() / "2.xml");
    // AfterLoad scans again. 1.xml is still empty and 2.xml is gone, so the first file now comes
    // from the sub-folder, which is scanned after the top-level files.
    options.AfterLoad();
    EXPECT_EQ(options.GetRelativeNames(), (TNames{"1.xml", "sub/3.xml"}));
    EXPECT_EQ(options.FirstFile(), (dir.Path() / "sub/3.xml").string());
}

// An unset folder returns before any scan, so no error is recorded. A missing folder records the
// error text, with the separator that SetFolder appends to the folder.
TEST(FolderChoiceOptions, AMissingOrUnsetFolderGivesNoFiles) {
    TTempDir dir;
    TFolderChoiceOptions options;
    options.SetFilter("*.*");
    options.Refresh();
    EXPECT_EQ(options.FileCount(), 0);
    EXPECT_EQ(options.ScanError(), "");
    const std::string missing = (dir.Path() / "missing").string();
    options.SetDataFolder(missing);
    options.Refresh();
    EXPECT_EQ(options.FileCount(), 0);
    EXPECT_EQ(options.FirstFile(), "");
    EXPECT_EQ(options.ScanError(), "Can not read folder " + missing + "/: No such file or directory");
}

// Settings for the second object, and whether SameAs should report it equal to "/in" with "*.xml",
// non-recursive.
struct TSameCase {
    const char* name;
    const char* folder;
    const char* filter;
    bool recursive;
    bool moveFiles;
    bool same;
};

class FolderSame : public testing::TestWithParam<TSameCase> {};

TEST_P(FolderSame, ComparesFolderFilterAndRecursion) {
    TFolderChoiceOptions a, b;
    a.SetDataFolder("/in");
    a.SetFilter("*.xml");
    b.SetDataFolder(GetParam().folder);
    b.SetFilter(GetParam().filter);
    b.SetRecursive(GetParam().recursive);
    b.SetMoveFiles(GetParam().moveFiles);
    EXPECT_EQ(a.SameAs(b), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderSame,
                         testing::Values(TSameCase{"Same", "/in", "*.xml", false, false, true},
                                         TSameCase{"MoveIgnored", "/in", "*.xml", false, true, true},
                                         TSameCase{"Folder", "/IN", "*.xml", false, false, false},
                                         TSameCase{"Filter", "/in", "*.*", false, false, false},
                                         TSameCase{"Recursive", "/in", "*.xml", true, false, false}),
                         [](const testing::TestParamInfo<TSameCase>& param) { return param.param.name; });

// The data folder, the input, and the expected RelativeName, FullPath and ItemName results.
struct TPathCase {
    const char* folder;
    const char* input;
    const char* relative;
    const char* full;
    const char* item;
};

class FolderPaths : public testing::TestWithParam<TPathCase> {};

TEST_P(FolderPaths, RelativeAndFullNames) {
    TFolderChoiceOptions options;
    options.SetDataFolder(GetParam().folder);
    EXPECT_EQ(options.RelativeName(GetParam().input), GetParam().relative);
    EXPECT_EQ(options.FullPath(GetParam().input), GetParam().full);
    EXPECT_EQ(options.ItemName(GetParam().input), GetParam().item);
}

// "sub/c.xml.xml" does not contain the folder, so it stays relative but is joined for FullPath,
// and ItemName removes only one ".xml". "//d.xml" keeps its slashes as a relative name but loses
// them when joined.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderPaths,
    testing::Values(TPathCase{"/data/in", "/data/in/a.xml", "a.xml", "/data/in/a.xml", "a"},
                    TPathCase{"/data/in/", "/data/in/sub/b.xml", "sub/b.xml", "/data/in/sub/b.xml", "sub/b"},
                    TPathCase{"/data/in", "sub/c.xml.xml", "sub/c.xml.xml", "/data/in/sub/c.xml.xml", "sub/c.xml"},
                    TPathCase{"/data/in", "//d.xml", "//d.xml", "/data/in/d.xml", "//d"},
                    TPathCase{"/data/in", "/other/e.xml", "/other/e.xml", "/data/in/other/e.xml", "/other/e"}),
    test::RowNameBy([](const TPathCase& c) { return std::string(c.input); }));

// Top-level files come before those of sub-folders, so index 0 is a.xml and index 1 is sub/b.xml.
TEST(FolderChoiceOptions, PointsItemsAtTheFilesFound) {
    TTempDir dir;
    dir.Write("a.xml", "<r/>");
    dir.Write("sub/b.xml", "<r/>");
    TFolderChoiceOptions options;
    options.SetDataFolder(dir.Path().string());
    options.SetFilter("*.xml");
    options.SetRecursive(true);
    options.SetAddFileNameColumn(true);
    options.SetWithoutFileExt(true);
    options.Refresh();

    TItemOptions item;
    options.ConfigureItemSource(item, 1);
    EXPECT_EQ(item.SourceFile(), (dir.Path() / "sub/b.xml").string());
    EXPECT_EQ(item.ObjectName(), "b");
    EXPECT_TRUE(item.AddFileNameColumn());
    EXPECT_TRUE(item.WithoutFileExt());

    // Both a relative name and a full path find their file. A name not in the scan gives -1.
    EXPECT_EQ(options.IndexOfFile("sub/b.xml"), 1);
    EXPECT_EQ(options.IndexOfFile((dir.Path() / "a.xml").string()), 0);
    EXPECT_EQ(options.IndexOfFile("c.xml"), -1);

    // -1 and the file count (2) are both outside the list and must throw with the index in the
    // message.
    for (const int index : {-1, 2}) {
        try {
            options.ConfigureItemSource(item, index);
            ADD_FAILURE() << index;
        } catch (const EOstrellaError& e) {
            EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(index) + ")");
        }
    }
}

// done/b.xml exists beforehand so the refusal to overwrite can be checked. The collector is
// removed in TearDown, so the global logger keeps no appender that writes into a destroyed
// fixture.
class FolderMove : public testing::Test {
protected:
    void SetUp() override {
        m_in = m_dir.Path() / "in";
        m_done = m_dir.Path() / "done";
        m_dir.Write("in/a.xml", "a");
        m_dir.Write("in/b.xml", "b");
        m_dir.Write("in/sub/c.xml", "c");
        m_dir.Write("done/b.xml", "older b");
        m_options.SetDataFolder(m_in.string());
        m_options.SetFilter("*.xml");
        m_options.SetMoveFiles(true);
        m_options.SetMoveToFolder(m_done.string());
        TLog::Global().AddAppender(m_collector);
    }
    void TearDown() override { TLog::Global().RemoveAppender(m_collector); }

    std::string P(const std::filesystem::path& path) const { return path.string(); }

    TTempDir m_dir;
    std::filesystem::path m_in, m_done;
    TFolderChoiceOptions m_options;
    TNames m_log;
    // The collected lines carry the level prefix, e.g. "[debug]\t".
    TCallbackLogAppender m_collector{[this](std::string_view text) { m_log.emplace_back(text); }};
};

TEST_F(FolderMove, MovesFinishedFilesAndNeverOverwrites) {
    m_options.AfterConvertAll({P(m_in / "a.xml"), P(m_in / "b.xml"), P(m_in / "sub/c.xml")});

    EXPECT_FALSE(std::filesystem::exists(m_in / "a.xml"));
    EXPECT_EQ(ReadFileBytes(m_done / "a.xml"), "a");
    // The name is taken in the move folder: both files stay as they were.
    EXPECT_EQ(ReadFileBytes(m_in / "b.xml"), "b");
    EXPECT_EQ(ReadFileBytes(m_done / "b.xml"), "older b");
    // A file of a sub-folder goes into the move folder itself.
    EXPECT_EQ(ReadFileBytes(m_done / "c.xml"), "c");
    // The log follows the order of the input paths. The refusal reason is the system text for
    // EEXIST.
    EXPECT_EQ(m_log, (TNames{"[debug]\tMove file " + P(m_in / "a.xml") + " to " + P(m_done / "a.xml"),
                             "[debug]\tCan not move file " + P(m_in / "b.xml") + " to " + P(m_done / "b.xml") +
                                 ": File exists",
                             "[debug]\tMove file " + P(m_in / "sub/c.xml") + " to " + P(m_done / "c.xml")}));
}

TEST_F(FolderMove, LeavesFilesWhenMovingIsOffOrHasNoFolder) {
    struct TCase {
        bool moveFiles;
        std::string folder;
    };
    // Three cases: moving turned off, no move folder, and a move folder that does not exist, where
    // the move fails and the source stays.
    for (const TCase& c : {TCase{false, P(m_done)}, TCase{true, ""}, TCase{true, P(m_dir.Path() / "missing")}}) {
        m_options.SetMoveFiles(c.moveFiles);
        m_options.SetMoveToFolder(c.folder);
        m_options.AfterConvertAll({P(m_in / "a.xml")});
        EXPECT_EQ(ReadFileBytes(m_in / "a.xml"), "a") << c.folder;
    }
    // AfterConvertAll never creates the move folder.
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "missing"));
}

TEST_F(FolderMove, MovesToAnotherFileSystem) {
    // /dev/shm is a separate (memory) file system on Linux; rename cannot cross to it.
    std::error_code error;
    // The folder name includes the temporary folder's name, so separate test runs use separate
    // folders.
    const auto other = std::filesystem::path("/dev/shm") / ("ostrella-move-" + m_dir.Path().filename().string());
    // create_directory also returns false when the folder already exists, which skips the test as
    // well.
    if (!std::filesystem::create_directory(other, error)) GTEST_SKIP() << "no /dev/shm here";
    struct stat here {}, there {};
    ::stat(m_in.c_str(), &here);
    ::stat(other.c_str(), &there);
    // Equal device numbers mean a rename would not cross file systems, so the copy path would not
    // be tested.
    if (here.st_dev == there.st_dev) {
        std::filesystem::remove_all(other);
        GTEST_SKIP() << "/dev/shm is on the same file system";
    }
    { std::ofstream(other / "b.xml") << "older b"; }
    m_options.SetMoveToFolder(other.string());
    m_options.AfterConvertAll({P(m_in / "a.xml"), P(m_in / "b.xml")});
    const std::string moved = ReadFileBytes(other / "a.xml");
    const std::string kept = ReadFileBytes(other / "b.xml");
    const bool sourceGone = !std::filesystem::exists(m_in / "a.xml");
    const std::string sourceB = ReadFileBytes(m_in / "b.xml");
    // The results are read into locals first, so the folder is removed before any expectation is
    // reported.
    std::filesystem::remove_all(other);
    EXPECT_EQ(moved, "a");
    EXPECT_TRUE(sourceGone);
    EXPECT_EQ(kept, "older b");
    EXPECT_EQ(sourceB, "b");
}

}  // namespace
}  // namespace ostrella
