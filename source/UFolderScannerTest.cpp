// Folder scans over real temporary folders.
#include "source/UFolderScanner.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testsupport/UTestSupport.h"

namespace ostrella {
namespace {

using test::TTempDir;
using TNames = std::vector<std::string>;

// Paths below the scanned folder, for comparing scan results.
TNames Relative(const TFolderScanner& scanner) {
    // SetFolder keeps exactly one trailing separator, so cutting Folder().size() characters leaves
    // paths such as "sub/e.xml" with no leading separator.
    TNames names;
    for (const std::string& path : scanner.Files()) names.push_back(path.substr(scanner.Folder().size()));
    return names;
}

struct TScanCase {
    // Used as the test-name suffix by the instantiation below.
    const char* name;
    const char* filter;
    bool recursive;
    TNames expected;
};

class FolderScan : public testing::TestWithParam<TScanCase> {
protected:
    void SetUp() override {
        // a.XML and c.xmlx test the exact-extension rule, .DS_Store and x.DS_Store.xml test the
        // DS_Store skip, and noext checks that "*.*" also lists a name without an extension. The
        // sub, sub/deeper and other entries build nested folders for the recursive cases.
        for (const char* file : {"b.xml", "a.XML", "c.xmlx", "d.txt", ".DS_Store", "x.DS_Store.xml", "noext",
                                 "sub/e.xml", "sub/E.txt", "sub/deeper/f.xml", "other/g.xml"}) {
            m_dir.Write(file, "<r/>");
        }
    }
    TTempDir m_dir;
};

TEST_P(FolderScan, ListsTheMatchingFiles) {
    TFolderScanner scanner;
    scanner.SetFolder(m_dir.Path().string());
    scanner.SetFilter(GetParam().filter);
    scanner.SetRecursive(GetParam().recursive);
    scanner.Scan();
    EXPECT_EQ(Relative(scanner), GetParam().expected);
    // FileCount must equal the number of listed paths, and a readable tree leaves ErrorText empty.
    EXPECT_EQ(scanner.FileCount(), static_cast<int>(GetParam().expected.size()));
    EXPECT_EQ(scanner.ErrorText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderScan,
    testing::Values(
        // The extension must match exactly: neither a.XML nor c.xmlx.
        TScanCase{"XmlOnly", "*.xml", false, {"b.xml"}},
        TScanCase{"UpperCaseMask", "*.XML", false, {"a.XML"}},
        TScanCase{"AllFiles", "*.*", false, {"a.XML", "b.xml", "c.xmlx", "d.txt", "noext"}},
        TScanCase{"Recursive", "*.xml", true, {"b.xml", "other/g.xml", "sub/e.xml", "sub/deeper/f.xml"}},
        TScanCase{"RecursiveAll",
                  "*.*",
                  true,
                  {"a.XML", "b.xml", "c.xmlx", "d.txt", "noext", "other/g.xml", "sub/E.txt", "sub/e.xml",
                   "sub/deeper/f.xml"}},
        TScanCase{"TwoMasks", "*.xml;*.txt", false, {"b.xml", "d.txt"}},
        TScanCase{"MaskListWithAll", "*.xml;*.*", false, {"a.XML", "b.xml", "c.xmlx", "d.txt", "noext"}},
        TScanCase{"NamePatternIgnoresCase", "B*.xml", false, {"b.xml"}},
        TScanCase{"QuestionMark", "?.txt", true, {"d.txt", "sub/E.txt"}},
        TScanCase{"NoMatch", "*.csv", true, {}}),
    [](const testing::TestParamInfo<TScanCase>& param) { return param.param.name; });

TEST(FolderScanner, ListsInCaseInsensitiveNameOrder) {
    TTempDir dir;
    // Folded order puts "b.xml" before "b10.xml" because '.' sorts before '1', and "B.xml" sits
    // between "a.xml" and "b10.xml".
    for (const char* file : {"c.xml", "B.xml", "a.xml", "b10.xml"}) dir.Write(file, "x");
    TFolderScanner scanner;
    scanner.SetFolder(dir.Path().string());
    scanner.SetFilter("*.xml");
    scanner.Scan();
    EXPECT_EQ(Relative(scanner), (TNames{"a.xml", "B.xml", "b10.xml", "c.xml"}));
}

struct TFirstFileCase {
    const char* name;
    // An empty content string makes a file of zero bytes.
    std::vector<std::pair<const char*, const char*>> files;  // name, content
    const char* firstFile;                                   // relative; "" for none
    int fileCount;
};

class FolderFirstFile : public testing::TestWithParam<TFirstFileCase> {};

TEST_P(FolderFirstFile, IsTheFirstFileThatIsNotEmpty) {
    TTempDir dir;
    for (const auto& [name, content] : GetParam().files) dir.Write(name, content);
    TFolderScanner scanner;
    scanner.SetFolder(dir.Path().string());
    scanner.SetFilter("*.xml");
    scanner.SetRecursive(true);
    scanner.Scan();
    // FirstFile is a full path, Folder plus the relative name, or empty when every match is empty;
    // FileCount still counts the empty files.
    const std::string expected = *GetParam().firstFile ? scanner.Folder() + GetParam().firstFile : "";
    EXPECT_EQ(scanner.FirstFile(), expected);
    EXPECT_EQ(scanner.FileCount(), GetParam().fileCount);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderFirstFile,
    testing::Values(TFirstFileCase{"FirstIsEmpty", {{"1.xml", ""}, {"2.xml", "<r/>"}}, "2.xml", 2},
                    TFirstFileCase{"SecondIsEmpty", {{"1.xml", "<r/>"}, {"2.xml", ""}}, "1.xml", 2},
                    TFirstFileCase{"AllEmpty", {{"1.xml", ""}, {"2.xml", ""}}, "", 2},
                    TFirstFileCase{"InSubFolder", {{"1.xml", ""}, {"s/2.xml", "<r/>"}}, "s/2.xml", 2}),
    [](const testing::TestParamInfo<TFirstFileCase>& param) { return param.param.name; });

TEST(FolderScanner, AFolderThatCannotBeReadGivesNoFilesAndAnErrorText) {
    TTempDir dir;
    const auto file = dir.Write("plain.xml", "x");
    struct TCase {
        std::string folder;
        std::string error;
    };
    // The expected texts include the "/" that SetFolder appended. The two reasons cover a path
    // that does not exist and a path that names a plain file.
    for (const TCase& c : {TCase{(dir.Path() / "missing").string(),
                                 "Can not read folder " + (dir.Path() / "missing").string() + "/: No such file or directory"},
                           TCase{file.string(), "Can not read folder " + file.string() + "/: Not a directory"}}) {
        TFolderScanner scanner;
        scanner.SetFolder(c.folder);
        scanner.SetFilter("*.*");
        scanner.Scan();
        EXPECT_EQ(scanner.FileCount(), 0);
        EXPECT_EQ(scanner.FirstFile(), "");
        EXPECT_TRUE(scanner.Files().empty());
        EXPECT_EQ(scanner.ErrorText(), c.error);
    }
}

TEST(FolderScanner, SkipsWhatIsNotARegularFile) {
    TTempDir dir;
    dir.Write("real.xml", "<r/>");
    // A FIFO whose name matches the mask must still be skipped, along with the directory and the
    // dangling link below.
    ASSERT_EQ(::mkfifo((dir.Path() / "pipe.xml").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path() / "folder.xml");
    std::filesystem::create_symlink(dir.Path() / "nowhere.xml", dir.Path() / "dangling.xml");
    TFolderScanner scanner;
    scanner.SetFolder(dir.Path().string());
    scanner.SetFilter("*.xml");
    scanner.Scan();
    EXPECT_EQ(Relative(scanner), TNames{"real.xml"});
}

TEST(FolderScanner, AFolderLinkedBackIsScannedOnce) {
    TTempDir dir;
    dir.Write("a.xml", "<r/>");
    dir.Write("sub/b.xml", "<r/>");
    // The link makes the root reachable again from inside sub; without the visited check the scan
    // would list the root's files again below sub/loop.
    std::filesystem::create_directory_symlink(dir.Path(), dir.Path() / "sub" / "loop");
    TFolderScanner scanner;
    scanner.SetFolder(dir.Path().string());
    scanner.SetFilter("*.xml");
    scanner.SetRecursive(true);
    scanner.Scan();
    EXPECT_EQ(Relative(scanner), (TNames{"a.xml", "sub/b.xml"}));
}

TEST(FolderScanner, ClearForgetsThePreviousScan) {
    TTempDir dir;
    dir.Write("a.xml", "<r/>");
    TFolderScanner scanner;
    // Already ends in a separator, so the Folder check after Clear shows none was added and Clear
    // left Folder as it was.
    scanner.SetFolder(dir.Path().string() + "/");
    scanner.SetFilter("*.xml");
    scanner.Scan();
    ASSERT_EQ(scanner.FileCount(), 1);
    scanner.Clear();
    EXPECT_EQ(scanner.FileCount(), 0);
    EXPECT_EQ(scanner.FirstFile(), "");
    EXPECT_TRUE(scanner.Files().empty());
    // The folder keeps exactly one trailing separator.
    EXPECT_EQ(scanner.Folder(), dir.Path().string() + "/");
}

// Packed dumps are picked by a mask of two extensions.
TEST(FolderScanner, MaskOfPackedXmlFiles) {
    TTempDir dir;
    // "*.xml.gz" is matched by its wildcards as a whole, so b.txt.gz and e.gz fail even though
    // their last extension is ".gz".
    for (const char* file : {"a.xml.gz", "b.txt.gz", "c.xml", "d.xml.zst", "e.gz"}) dir.Write(file, "x");
    TFolderScanner scanner;
    scanner.SetFolder(dir.Path().string());
    scanner.SetFilter("*.xml.gz;*.xml.zst");
    scanner.Scan();
    TNames names = Relative(scanner);
    // Sorted so the check depends only on which files match, not on their order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (TNames{"a.xml.gz", "d.xml.zst"}));
}

}  // namespace
}  // namespace ostrella
