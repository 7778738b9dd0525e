/*
 * Exercises the process-wide TXmlDocCache against real files in a temporary directory. It checks
 * one parse while a stamp holds, a reload when it changes, case-blind keys, first-in-first-out
 * eviction at 21 entries, no entry after a failed load, cached syntax errors, and holders that
 * outlive a reload. Each test calls Clear first because the cache is static and shared by every
 * test. LoadCount is never reset, so it is read as a baseline.
 */
#include "source/UXmlDocumentCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>

#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

TEST(XmlDocCache, ParsesOnceUntilTheFileChanges) {
    TXmlDocCache::Clear();
    test::TTempDir dir;
    auto path = dir.Write("a.xml", "<r><x>1</x></r>");
    size_t loads = TXmlDocCache::LoadCount();
    // The pointer is used only before the reload below, because a reload frees the cached document
    // it points to.
    TXmlDocument* first = &TXmlDocCache::GetDocument(path);
    TXmlDocCache::GetDocument(path);
    EXPECT_EQ(TXmlDocCache::LoadCount(), loads + 1);
    EXPECT_EQ(first->Root().Name(), "r");

    dir.Write("a.xml", "<s/>");
    // Moving the write time 5 seconds ahead changes the stamp even when the rewrite lands within
    // the same clock tick.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    EXPECT_EQ(TXmlDocCache::GetDocument(path).Root().Name(), "s");
    EXPECT_EQ(TXmlDocCache::LoadCount(), loads + 2);
    EXPECT_EQ(TXmlDocCache::Count(), 1u);
}

TEST(XmlDocCache, PathsCompareWithoutRegardToCase) {
    TXmlDocCache::Clear();
    test::TTempDir dir;
    auto path = dir.Write("b.xml", "<r/>");
    TXmlDocCache::GetDocument(path);
    std::string upper = path.string();
    // The whole path, directory included, is uppercased; Contains folds it back to the same key,
    // so no second entry appears.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    EXPECT_TRUE(TXmlDocCache::Contains(upper));
    EXPECT_EQ(TXmlDocCache::Count(), 1u);
}

TEST(XmlDocCache, TwentySecondFileEvictsTheFirst) {
    TXmlDocCache::Clear();
    test::TTempDir dir;
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < 22; ++i) paths.push_back(dir.Write("f" + std::to_string(i) + ".xml", "<r/>"));
    for (int i = 0; i < 21; ++i) TXmlDocCache::GetDocument(paths[static_cast<size_t>(i)]);
    // The stamp is unchanged, so this is neither a load nor a reordering; paths[0] stays first in
    // line for eviction.
    TXmlDocCache::GetDocument(paths[0]);  // a use does not make it younger
    EXPECT_EQ(TXmlDocCache::Count(), 21u);
    TXmlDocCache::GetDocument(paths[21]);
    EXPECT_EQ(TXmlDocCache::Count(), 21u);
    EXPECT_FALSE(TXmlDocCache::Contains(paths[0]));
    EXPECT_TRUE(TXmlDocCache::Contains(paths[1]));
    EXPECT_TRUE(TXmlDocCache::Contains(paths[21]));
}

TEST(XmlDocCache, FailedLoadLeavesNoEntry) {
    TXmlDocCache::Clear();
    test::TTempDir dir;
    auto path = dir.Write("c.xml", "<r/>");
    TXmlDocCache::GetDocument(path);
    // The lead byte 0xC3 is followed by a byte that is not a continuation byte, so Decode throws
    // inside the reload and the catch erases the entry.
    dir.Write("c.xml", "<r>\xC3\x28</r>");  // not UTF-8
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    EXPECT_THROW(TXmlDocCache::GetDocument(path), EConvertError);
    EXPECT_FALSE(TXmlDocCache::Contains(path));
    // With no entry left, this goes down the new-entry path; the load throws before push_back, so
    // still nothing is kept.
    EXPECT_THROW(TXmlDocCache::GetDocument(path), EConvertError);
    EXPECT_FALSE(TXmlDocCache::Contains(path));
}

TEST(XmlDocCache, SyntaxErrorIsReportedOnEveryUseUntilTheFileChanges) {
    TXmlDocCache::Clear();
    test::TTempDir dir;
    auto path = dir.Write("d.xml", "<r>\n<x></r>");
    // Loading succeeds because parsing waits for Root. The entry stays, and the document keeps its
    // message, so the second pass gets the same text without a new load.
    const std::string expected = "File \"" + path.string() + "\" is not well-formed XML: Start-end tags mismatch at line 2, column 6.";
    for (int i = 0; i < 2; ++i) {
        try {
            TXmlDocCache::GetDocument(path).Root();
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
    dir.Write("d.xml", "<r><x/></r>");
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    EXPECT_EQ(TXmlDocCache::GetDocument(path).Root().Name(), "r");
}

TEST(XmlDocCache, HolderKeepsAReplacedDocument) {
    TXmlDocCache::Clear();
    test::TTempDir dir;
    auto path = dir.Write("e.xml", "<old/>");
    // The reload only resets the cache's reference, so this holder still owns the old document.
    std::shared_ptr<TXmlDocument> held = TXmlDocCache::GetShared(path);
    dir.Write("e.xml", "<new/>");
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    EXPECT_EQ(TXmlDocCache::GetDocument(path).Root().Name(), "new");
    EXPECT_EQ(held->Root().Name(), "old");
}

}  // namespace
}  // namespace ostrella
