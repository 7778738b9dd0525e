// Block-wise line reading. Blocks end on whole characters (a UTF-8 sequence or a UTF-16 unit is
// never cut) and a CR LF pair is never split between blocks, so each block decodes on its own.
#include "util/UBlockTextReader.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/UDiagnostics.h"
#include "util/UFileUtils.h"
#include "util/UStringUtils.h"

namespace ostrella {
namespace {

constexpr std::string_view kBomChar = "\xEF\xBB\xBF";  // U+FEFF in UTF-8

bool IsUtf16(TTextEncoding encoding) {
    return encoding == TTextEncoding::Utf16LE || encoding == TTextEncoding::Utf16BE;
}

}  // namespace

TBlockTextReader::~TBlockTextReader() { Close(); }

void TBlockTextReader::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_memory.clear();
    m_memory.shrink_to_fit();
    m_inMemory = false;
}

void TBlockTextReader::Open(const std::filesystem::path& path) {
    m_fileName = path;
    m_bom = ReadBom(path);
    SetEncoding(kEncodingAutoDetect);
    Close();
    do {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) RaiseInOutError(errno, "Cannot open file", path);
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) RaiseInOutError(errno, "Cannot read file", path);
    m_size = static_cast<std::int64_t>(info.st_size);
    if (m_size < m_memoryLimit) {
        m_memory = ReadFileContents(path);
        m_size = static_cast<std::int64_t>(m_memory.size());
        m_inMemory = true;
        ::close(m_fd);
        m_fd = -1;
    }
    m_position = 0;
    m_startPosition = 0;
    m_lines.clear();
    m_partial = false;
    m_lineIndex = 0;
    m_linesInBlock = 0;
    m_blocksRead = 0;
    m_lineNo = 0;
}

void TBlockTextReader::SetEncoding(std::string_view name) {
    if (name.empty() || name == kEncodingAutoDetect)
        m_encodingName = std::string(BomEncodingName(m_bom));
    else
        m_encodingName = std::string(name);
    if (HasDiagnosticSink()) ReportDiagnostic("BlockTextReader EncodingName " + m_encodingName);
    m_encoding = EncodingFromName(m_encodingName);
}

void TBlockTextReader::SetPosition(std::int64_t offset) {
    m_startPosition = offset;
    m_position = std::clamp<std::int64_t>(offset, 0, m_size);
    m_lines.clear();
    m_partial = false;
    m_lineIndex = 0;
    m_linesInBlock = 0;
    m_blocksRead = 0;
}

bool TBlockTextReader::HasMore() const { return m_lineIndex < m_linesInBlock || m_position < m_size; }

void TBlockTextReader::ReadLine() {
    // The last line of a block may continue in the next one, so it waits for that block; a line
    // longer than a block waits for as many blocks as it spans.
    while (m_position < m_size && (m_linesInBlock == 0 || m_lineIndex + 1 >= m_linesInBlock)) LoadBlock();
    if (m_lineIndex < m_linesInBlock) {
        m_line = std::move(m_lines[m_lineIndex]);
        ++m_lineIndex;
    } else {
        m_line.clear();
    }
    ++m_lineNo;
}

unsigned char TBlockTextReader::ByteAt(std::int64_t offset) {
    if (m_inMemory) return static_cast<unsigned char>(m_memory[static_cast<std::size_t>(offset)]);
    unsigned char b = 0;
    if (::pread(m_fd, &b, 1, static_cast<off_t>(offset)) != 1) RaiseInOutError(errno ? errno : EIO, "Cannot read file", m_fileName);
    return b;
}

std::int64_t TBlockTextReader::AlignBlockEnd(std::int64_t start, std::int64_t end) {
    if (end >= m_size) return m_size;
    if (IsUtf16(m_encoding)) {
        if ((end - start) % 2 != 0) --end;
        // Keep a CR unit and the LF unit after it in the same block.
        const bool be = m_encoding == TTextEncoding::Utf16BE;
        if (end + 2 <= m_size && end - 2 >= start) {
            const unsigned lastUnit = be ? (ByteAt(end - 2) << 8 | ByteAt(end - 1)) : (ByteAt(end - 1) << 8 | ByteAt(end - 2));
            const unsigned nextUnit = be ? (ByteAt(end) << 8 | ByteAt(end + 1)) : (ByteAt(end + 1) << 8 | ByteAt(end));
            if (lastUnit == 0x0D && nextUnit == 0x0A) end += 2;
            // A surrogate pair must not be cut either.
            else if (lastUnit >= 0xD800 && lastUnit <= 0xDBFF) end += 2;
        }
        return std::min(end, m_size);
    }
    if (m_encoding == TTextEncoding::Utf8) {
        // Back up to the first byte of the character that the end would cut.
        std::int64_t at = end;
        while (at > start && at > end - 3 && (ByteAt(at) & 0xC0) == 0x80) --at;
        if (at > start) end = at;
    }
    if (ByteAt(end - 1) == '\r' && ByteAt(end) == '\n') ++end;
    return end;
}

std::string_view TBlockTextReader::ReadRange(std::int64_t start, std::int64_t end) {
    const auto count = static_cast<std::size_t>(end - start);
    if (m_inMemory) return std::string_view(m_memory).substr(static_cast<std::size_t>(start), count);
    m_buffer.resize(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(m_fd, m_buffer.data() + done, count - done, static_cast<off_t>(start) + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            RaiseInOutError(errno, "Cannot read file", m_fileName);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    m_buffer.resize(done);
    return m_buffer;
}

void TBlockTextReader::LoadBlock() {
    const bool firstBlock = m_blocksRead == 0;
    ++m_blocksRead;
    // The last line of the previous block, not handed out yet.
    const bool hasHeld = m_lineIndex < m_linesInBlock;
    std::string held;
    if (hasHeld) held = std::move(m_lines.back());
    const bool wasPartial = m_partial;
    const std::int64_t start = m_position;

    const std::int64_t end = AlignBlockEnd(start, std::min(start + m_blockSize, m_size));
    const std::string_view bytes = ReadRange(start, end);
    m_position = end;

    // Whether the block ends inside a line.
    if (IsUtf16(m_encoding)) {
        const std::size_t n = bytes.size();
        bool endsWithBreak = false;
        if (n >= 2) {
            const auto a = static_cast<unsigned char>(bytes[n - 2]);
            const auto b = static_cast<unsigned char>(bytes[n - 1]);
            const unsigned unit = m_encoding == TTextEncoding::Utf16BE ? (a << 8 | b) : (b << 8 | a);
            endsWithBreak = unit == 0x0A || unit == 0x0D;
        }
        m_partial = !endsWithBreak;
    } else {
        m_partial = bytes.empty() || (bytes.back() != '\n' && bytes.back() != '\r');
    }

    std::string text = DecodeText(bytes, m_encoding);
    if (text.empty() && m_encoding == TTextEncoding::Utf8) text = AnsiToUtf8(bytes);
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);

    m_lines.clear();
    for (const std::string_view line : SplitLines(text)) m_lines.emplace_back(line);

    // The decoded byte-order mark at the very start of the file is not part of the text. Only
    // there: a U+FEFF further on is a character of the text and stays.
    if (firstBlock && start == 0 && !m_lines.empty() && m_lines.front().starts_with(kBomChar))
        m_lines.front().erase(0, kBomChar.size());
    if (hasHeld) {
        if (wasPartial && !m_lines.empty())
            m_lines.front().insert(0, held);
        else
            m_lines.insert(m_lines.begin(), std::move(held));
    }
    m_lineIndex = 0;
    m_linesInBlock = m_lines.size();
}

std::vector<std::string> ReadFirstLines(const std::filesystem::path& path, std::size_t n,
                                        std::string_view encodingName) {
    // The first lines of a big file: neither the whole file nor a 4 MiB block split into lines.
    constexpr std::int64_t kHeadBlockSize = 65536;
    TBlockTextReader reader(0, kHeadBlockSize);
    reader.Open(path);
    reader.SetEncoding(encodingName);
    reader.SetPosition(0);
    std::vector<std::string> lines;
    while (reader.HasMore() && lines.size() < n) {
        reader.ReadLine();
        lines.emplace_back(TrimRight(reader.Line()));
    }
    return lines;
}

std::string ReadFirstLinesText(const std::filesystem::path& path, std::size_t n) {
    std::string text;
    for (const auto& line : ReadFirstLines(path, n, DetectFileEncoding(path))) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace ostrella
