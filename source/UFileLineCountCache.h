// Process-wide cache of the line counts of source files, recounted when a file changes.
#pragma once

#include <cstdint>
#include <filesystem>

namespace ostrella {

// Line counts by path. A file is counted (CountLines) the first time it is asked for and again
// only when its stamp changes. The stamp is the last-write time to the nanosecond together with
// the size, so a file rewritten within the same second is still recounted. Paths are kept as
// given and compared exactly: on a case-sensitive file system "A.xml" and "a.xml" are two files.
// Entries live to the end of the process. Safe to call from several threads.
class TFileLineCountCache {
public:
    // Throws EInOutError naming the file when it cannot be read.
    static int64_t GetLineCount(const std::filesystem::path& path);
    // How many times a file has been counted (not served from the cache) in this process.
    static int64_t CountsTaken();
};

}  // namespace ostrella
