// Hands out the lines of a text file of any size, block by block, decoded to UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/UEncoding.h"

namespace ostrella {

// Usage: Open(path); SetEncoding(name); SetPosition(0); while (HasMore()) { ReadLine(); Line(); }
// A file under 100 MiB is read into memory on Open; a larger one is read from disk per block
// (4 MiB). Lines split at CR LF, LF or CR; a line across two blocks comes out as one line.
// A block that is not valid UTF-8 in a UTF-8 file is decoded in the ANSI code page.
class TBlockTextReader {
public:
    static constexpr std::int64_t kMemoryLimit = 104857600;
    static constexpr std::int64_t kBlockSize = 4194304;

    // memoryLimit: files smaller than this are read into memory on Open. blockSize: the bytes
    // split into lines at a time (a reader after the first few lines wants small blocks).
    explicit TBlockTextReader(std::int64_t memoryLimit = kMemoryLimit, std::int64_t blockSize = kBlockSize)
        : m_memoryLimit(memoryLimit), m_blockSize(blockSize) {}
    TBlockTextReader(const TBlockTextReader&) = delete;
    TBlockTextReader& operator=(const TBlockTextReader&) = delete;
    ~TBlockTextReader();

    // Opens the file and takes its encoding from its byte-order mark ("Ansi" without one).
    // Throws EInOutError naming the file when it cannot be opened or read.
    void Open(const std::filesystem::path& path);
    // One of the encoding names; empty or "Auto Detect" take the byte-order mark's encoding.
    // Logs "BlockTextReader EncodingName " + name at debug level on "Global".
    void SetEncoding(std::string_view name);
    // Moves to a byte offset (0 for the start; the byte-order mark is skipped when read).
    void SetPosition(std::int64_t offset);
    bool HasMore() const;
    // Reads the next line into Line(); the empty text when none is left. Throws EInOutError.
    void ReadLine();

    const std::string& Line() const { return m_line; }
    std::int64_t LineNo() const { return m_lineNo; }
    const std::string& EncodingName() const { return m_encodingName; }
    const std::string& Bom() const { return m_bom; }
    std::int64_t Size() const { return m_size; }

private:
    void LoadBlock();
    // The bytes of [start, end): a view of the in-memory copy, or of m_buffer read from disk.
    std::string_view ReadRange(std::int64_t start, std::int64_t end);
    std::int64_t AlignBlockEnd(std::int64_t start, std::int64_t end);
    unsigned char ByteAt(std::int64_t offset);
    void Close();

    std::int64_t m_memoryLimit;
    std::int64_t m_blockSize;
    std::filesystem::path m_fileName;
    std::string m_line;
    std::int64_t m_lineNo = 0;
    int m_fd = -1;            // the open file when it is read from disk
    std::string m_memory;     // the whole file when it is smaller than kMemoryLimit
    bool m_inMemory = false;
    std::int64_t m_size = 0;
    std::int64_t m_position = 0;
    std::int64_t m_startPosition = 0;
    std::vector<std::string> m_lines;
    bool m_partial = false;
    std::size_t m_lineIndex = 0;
    std::size_t m_linesInBlock = 0;
    std::size_t m_blocksRead = 0;
    std::string m_encodingName;
    TTextEncoding m_encoding = TTextEncoding::Ansi;
    std::string m_bom;
    std::string m_buffer;
};

// At most n lines from the start of the file in the named encoding, each without trailing
// characters up to code 32. Throws EInOutError.
std::vector<std::string> ReadFirstLines(const std::filesystem::path& path, std::size_t n,
                                        std::string_view encodingName);
// ReadFirstLines in the detected encoding, joined with CR LF after every line.
std::string ReadFirstLinesText(const std::filesystem::path& path, std::size_t n);

}  // namespace ostrella
