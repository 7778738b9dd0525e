// Process-wide cache of the line counts of source files, recounted when a file changes.
#pragma once

#include <cstdint>
#include <filesystem>

namespace ostrella {

// Line counts by path. A packed file (gzip, bzip2, xz, zstd, an archive of one file) counts the
// lines of its unpacked text. A file is counted (CountLines) the first time it is asked for and again
// only when its stamp changes. The stamp is the last-write time to the nanosecond together with
// the size, so a file rewritten within the same second is still recounted. Paths are kept as
// given and compared exactly: on a case-sensitive file system "A.xml" and "a.xml" are two files.
// Entries live to the end of the process. Safe to call from several threads.
class TFileLineCountCache {
public:
    // What a file looked like when it was read: last-write time and size.
    struct TStamp {
        int64_t seconds = 0;
        int64_t nanoseconds = 0;
        int64_t size = 0;
        bool operator==(const TStamp&) const = default;
    };

    // Throws EInOutError naming the file when it cannot be read.
    static int64_t GetLineCount(const std::filesystem::path& path);
    // Takes the count of a file that a reader has just read whole (stamped as it was when read),
    // so that asking for it later does not read the file again. A file changed since gives a
    // different stamp and is counted anew.
    static void Remember(const std::filesystem::path& path, const TStamp& stamp, int64_t count);
    // How many times a file has been counted (not served from the cache) in this process.
    static int64_t CountsTaken();
};

}  // namespace ostrella
