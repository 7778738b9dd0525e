// Counts the lines of a text file without decoding it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace ostrella {

// Counts LF line breaks (the LF unit of UTF-16 files at even offsets) in 1 MiB chunks of one
// reused buffer, plus one for a last line without a line break. CR bytes never count:
// "a\nb" and "a\nb\n" give 2, "\n" gives 1, an empty file 0.
class TTxtFileLineCounter {
public:
    // Small enough to stay in the cache and to cost no page faults of its own.
    static constexpr std::size_t kChunkSize = 1048576;

    explicit TTxtFileLineCounter(std::filesystem::path fileName) : m_fileName(std::move(fileName)) {}
    // Throws EInOutError naming the file when it cannot be opened or read.
    std::int64_t Count() const;
    const std::filesystem::path& FileName() const { return m_fileName; }

private:
    std::filesystem::path m_fileName;
};

// TTxtFileLineCounter(path).Count().
std::int64_t CountLines(const std::filesystem::path& path);

// What Count() gives for a file holding exactly `bytes`, of which `lineFeeds` are LF bytes, so that
// a reader that already holds the bytes need not read the file again; -1 when the file reads as
// UTF-16, whose line breaks are counted by unit instead.
std::int64_t LineCountFromLineFeeds(std::string_view bytes, std::int64_t lineFeeds);

}  // namespace ostrella
