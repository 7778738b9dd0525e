// The line count cache: one map for the whole process, guarded by a mutex.
#include "source/UFileLineCountCache.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_map>

#include <sys/stat.h>

#include "source/UXmlByteSource.h"
#include "util/UFileUtils.h"
#include "util/UTxtFileLineCounter.h"

namespace ostrella {

namespace {

using TStamp = TFileLineCountCache::TStamp;

struct TEntry {
    TStamp stamp;
    int64_t count = 0;
};

std::mutex g_mutex;
std::unordered_map<std::string, TEntry> g_entries;
int64_t g_countsTaken = 0;

TStamp StampOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) RaiseInOutError(errno, "Cannot open file", path);
    return TStamp{static_cast<int64_t>(info.st_mtim.tv_sec), static_cast<int64_t>(info.st_mtim.tv_nsec),
                  static_cast<int64_t>(info.st_size)};
}

// The lines of a packed file's unpacked bytes, counted as the line counter counts a file.
int64_t CountPackedLines(const std::filesystem::path& path) {
    TXmlByteSource source(path.string(), nullptr, false, true);
    std::string buffer(size_t{1} << 20, '\0');
    int64_t feeds = 0;
    uint64_t total = 0;
    char beforeLast = '\0';
    char last = '\0';
    for (;;) {
        const size_t got = source.Read(buffer.data(), buffer.size());
        if (got == 0) break;
        feeds += std::count(buffer.data(), buffer.data() + got, '\n');
        beforeLast = got >= 2 ? buffer[got - 2] : last;
        last = buffer[got - 1];
        total += got;
    }
    if (total == 0 || last == '\n') return feeds;
    const bool nulAfterLf = total >= 2 && last == '\0' && beforeLast == '\n';
    const bool singleNul = total == 1 && last == '\0';
    return nulAfterLf || singleNul ? feeds : feeds + 1;
}

}  // namespace

int64_t TFileLineCountCache::GetLineCount(const std::filesystem::path& path) {
    const TStamp stamp = StampOf(path);
    const std::string key = path.string();
    {
        const std::lock_guard lock(g_mutex);
        const auto found = g_entries.find(key);
        if (found != g_entries.end() && found->second.stamp == stamp) return found->second.count;
    }
    // Counting a large file takes a while; other paths stay served meanwhile. A packed file's
    // lines are those of its unpacked text.
    const int64_t count = TXmlByteSource::IsPacked(path.string()) ? CountPackedLines(path) : CountLines(path);
    const std::lock_guard lock(g_mutex);
    g_entries[key] = TEntry{stamp, count};
    ++g_countsTaken;
    return count;
}

void TFileLineCountCache::Remember(const std::filesystem::path& path, const TStamp& stamp, int64_t count) {
    const std::lock_guard lock(g_mutex);
    g_entries[path.string()] = TEntry{stamp, count};
}

int64_t TFileLineCountCache::CountsTaken() {
    const std::lock_guard lock(g_mutex);
    return g_countsTaken;
}

}  // namespace ostrella
