// The line count cache over real files: counted once, recounted when the file changes.
#include "source/UFileLineCountCache.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using test::TTempDir;

void Rewrite(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

TEST(FileLineCountCache, CountsOnceWhileTheFileIsUnchanged) {
    TTempDir dir;
    const auto path = dir.Write("a.xml", "<a>\n<b/>\n</a>");
    const auto stamp = std::filesystem::last_write_time(path);
    EXPECT_EQ(TFileLineCountCache::GetLineCount(path), 3);
    const int64_t taken = TFileLineCountCache::CountsTaken();

    // Same size and modification time: the stored count is served, the file is not read again.
    Rewrite(path, "1\n2\n3\n4\n5\n6\n7");  // 13 bytes, as before
    std::filesystem::last_write_time(path, stamp);
    EXPECT_EQ(TFileLineCountCache::GetLineCount(path), 3);
    EXPECT_EQ(TFileLineCountCache::CountsTaken(), taken);
}

TEST(FileLineCountCache, RecountsWhenTheFileChanges) {
    TTempDir dir;
    const auto path = dir.Write("a.xml", "one\ntwo\n");
    ASSERT_EQ(TFileLineCountCache::GetLineCount(path), 2);
    const auto stamp = std::filesystem::last_write_time(path);

    struct TChange {
        const char* content;
        std::filesystem::file_time_type time;
        int64_t lines;
    };
    // A change of size alone (same time) and a change of time alone (same size, 1 ns later)
    // each lead to a new count.
    for (const TChange& change : {TChange{"one\ntwo\nthree\n", stamp, 3},
                                  TChange{"1\n2\n3\n4\n5\n6\n7\n", stamp + std::chrono::nanoseconds(1), 7}}) {
        Rewrite(path, change.content);
        std::filesystem::last_write_time(path, change.time);
        EXPECT_EQ(TFileLineCountCache::GetLineCount(path), change.lines) << change.content;
    }
}

TEST(FileLineCountCache, KeepsNamesThatDifferOnlyInCaseApart) {
    TTempDir dir;
    const auto lower = dir.Write("data.xml", "1\n2\n");
    const auto upper = dir.Write("DATA.xml", "1\n2\n3\n4\n");
    EXPECT_EQ(TFileLineCountCache::GetLineCount(lower), 2);
    EXPECT_EQ(TFileLineCountCache::GetLineCount(upper), 4);
}

TEST(FileLineCountCache, AMissingFileIsAnErrorNamingIt) {
    TTempDir dir;
    const auto path = dir.Path() / "gone.xml";
    try {
        TFileLineCountCache::GetLineCount(path);
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path.string() + "\": No such file or directory");
    }
}

}  // namespace
}  // namespace ostrella
