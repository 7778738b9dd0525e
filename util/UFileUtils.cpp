// File helpers over POSIX file descriptors: each operation opens, works and closes the file.
#include "util/UFileUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/UBlockTextReader.h"
#include "util/UEncoding.h"
#include "util/UErrors.h"
#include "util/UStringUtils.h"
#include "util/UUnicode.h"

namespace ostrella {
namespace {

class TFileDescriptor {
public:
    TFileDescriptor(const std::filesystem::path& path, int flags, std::string_view action) {
        do {
            m_fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0) RaiseInOutError(errno, action, path);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    ~TFileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int Get() const { return m_fd; }
    // Closes now so that a failing close (a full disk on a network share) is reported.
    void Close(const std::filesystem::path& path) {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && errno != EINTR) RaiseInOutError(errno, "Cannot write file", path);
    }

private:
    int m_fd = -1;
};

void WriteAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            RaiseInOutError(errno, "Cannot write file", path);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

// Reads up to count bytes from the descriptor's current position.
std::string ReadUpTo(int fd, std::size_t count, const std::filesystem::path& path) {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, bytes.data() + done, count - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            RaiseInOutError(errno, "Cannot read file", path);
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

std::int64_t SizeOf(int fd, const std::filesystem::path& path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) RaiseInOutError(errno, "Cannot read file", path);
    return static_cast<std::int64_t>(info.st_size);
}

// Joins lines with CR LF after every line.
std::string JoinLinesCrLf(const std::vector<std::string_view>& lines) {
    std::size_t total = 0;
    for (const auto line : lines) total += line.size() + 2;
    std::string out;
    out.reserve(total);
    for (const auto line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

// Index just past the first count code points of UTF-8 text.
std::size_t CodePointPrefixLength(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    while (i < text.size() && count > 0) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        --count;
    }
    return i;
}

constexpr std::string_view kHeadMarker = "\r\n\r\n...\r\n\r\n\r\n";

}  // namespace

void RaiseInOutError(int errorCode, std::string_view action, const std::filesystem::path& path) {
    throw EInOutError(errorCode, std::string(action) + " \"" + path.string() + "\": " + std::strerror(errorCode));
}

std::string ReadFileHead(const std::filesystem::path& path, std::size_t count) {
    TFileDescriptor file(path, O_RDONLY, "Cannot open file");
    return ReadUpTo(file.Get(), std::min(count, static_cast<std::size_t>(SizeOf(file.Get(), path))), path);
}

std::string ReadFileContents(const std::filesystem::path& path) {
    TFileDescriptor file(path, O_RDONLY, "Cannot open file");
    return ReadUpTo(file.Get(), static_cast<std::size_t>(SizeOf(file.Get(), path)), path);
}

void AppendBytesToFile(const std::filesystem::path& path, std::string_view bytes) {
    TFileDescriptor file(path, O_WRONLY | O_CREAT | O_APPEND, "Cannot open file");
    const std::int64_t before = SizeOf(file.Get(), path);
    try {
        WriteAll(file.Get(), bytes, path);
    } catch (const EInOutError&) {
        // A full disk may take part of the bytes: they are taken back, so a log never ends in a
        // cut line. Only when nobody else appended meanwhile.
        struct stat info {};
        if (::fstat(file.Get(), &info) == 0 && info.st_size > before &&
            static_cast<std::size_t>(info.st_size - before) < bytes.size()) {
            [[maybe_unused]] const int ignored = ::ftruncate(file.Get(), before);
        }
        throw;
    }
    file.Close(path);
}

void WriteBytesToFile(const std::filesystem::path& path, std::string_view bytes) {
    TFileDescriptor file(path, O_WRONLY | O_CREAT | O_TRUNC, "Cannot create file");
    WriteAll(file.Get(), bytes, path);
    file.Close(path);
}

std::int64_t FileSize(const std::filesystem::path& path) {
    TFileDescriptor file(path, O_RDONLY, "Cannot open file");
    return SizeOf(file.Get(), path);
}

std::string FileSizeText(const std::filesystem::path& path, char decimalSeparator) {
    return FileSizeText(FileSize(path), decimalSeparator);
}

std::string FileSizeText(std::int64_t size, char decimalSeparator) {
    if (size < 1024) return std::to_string(size) + " Bytes";
    char buffer[64];
    const auto s = static_cast<double>(size);
    if (size < 1048576)
        std::snprintf(buffer, sizeof buffer, "%3.3f KB", s / 1024.0);
    else if (size < 1073741824)
        std::snprintf(buffer, sizeof buffer, "%3.3f MB", s / 1048576.0);
    else
        std::snprintf(buffer, sizeof buffer, "%8.3f GB", s / 1073741824.0);
    std::string text(buffer);
    // snprintf follows the C locale, which we never change: its separator is always '.'.
    for (char& c : text)
        if (c == '.') c = decimalSeparator;
    return text;
}

std::string RemoveExt(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t componentStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot < componentStart) return std::string(name);
    const std::string_view ext = name.substr(dot);
    const std::size_t first = name.find(ext);
    std::string result(name.substr(0, first));
    result += name.substr(first + ext.size());
    return result;
}

std::string FileNameWithoutExt(const std::filesystem::path& path) {
    return RemoveExt(path.filename().string());
}

std::chrono::system_clock::time_point FileModifiedTime(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) RaiseInOutError(errno, "Cannot open file", path);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

void WriteTextFile(std::string_view text, const std::filesystem::path& path) {
    if (path.empty()) return;
    std::string bytes(text);
    bytes += "\r\n";
    WriteBytesToFile(path, bytes);
}

void AppendLineToFile(std::string_view text, const std::filesystem::path& path) {
    if (path.empty()) return;
    std::string bytes(text);
    bytes += "\r\n";
    AppendBytesToFile(path, bytes);
}

std::string TryWriteFile(const std::filesystem::path& path) {
    try {
        WriteTextFile({}, path);
        return {};
    } catch (const EInOutError& error) {
        return error.what();
    }
}

namespace {

// Decodes the bytes of a file (or of its head) as ReadTextFileAs describes. With truncated set,
// the bytes are the head of a longer file: a UTF-8 character cut off at their end is left out,
// so that it does not send the whole head to the ANSI code page. (A UTF-16 unit cut off there
// decodes to U+FFFD, which lies beyond the characters that ReadTextPrefix keeps.)
std::string DecodeFileBytes(std::string_view body, std::string_view encodingName, bool truncated) {
    TTextEncoding encoding = TTextEncoding::Ansi;
    bool marked = false;
    const bool autoDetect = encodingName.empty() || encodingName == kEncodingAutoDetect;
    if (autoDetect) {
        for (const TTextEncoding candidate : {TTextEncoding::Utf8, TTextEncoding::Utf16LE, TTextEncoding::Utf16BE}) {
            if (body.starts_with(BomBytes(candidate))) {
                encoding = candidate;
                marked = true;
                break;
            }
        }
    } else {
        encoding = EncodingFromName(encodingName);
        marked = encoding != TTextEncoding::Ansi;
    }
    if (marked && body.starts_with(BomBytes(encoding))) body.remove_prefix(BomBytes(encoding).size());
    // Unmarked text of unknown encoding is UTF-8 when valid, otherwise ANSI.
    const bool utf8Candidate = encoding == TTextEncoding::Utf8 || (autoDetect && !marked);
    if (truncated && utf8Candidate) {
        // Drop an incomplete UTF-8 sequence at the cut, so that it does not make the head invalid.
        std::size_t lead = body.size();
        while (lead > 0 && body.size() - lead < 4 && (static_cast<unsigned char>(body[lead - 1]) & 0xC0) == 0x80)
            --lead;
        if (lead > 0) {
            const auto b = static_cast<unsigned char>(body[lead - 1]);
            const std::size_t needed = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (body.size() - (lead - 1) < needed) body = body.substr(0, lead - 1);
        }
    }
    // Text named or marked as UTF-8 whose bytes are not UTF-8 is read in the ANSI code page
    // rather than lost.
    if (utf8Candidate) return DecodeUnmarkedText(body);
    return DecodeText(body, encoding);
}

}  // namespace

std::string ReadTextFileAs(const std::filesystem::path& path, std::string_view encodingName) {
    return DecodeFileBytes(ReadFileContents(path), encodingName, false);
}

std::string ReadTextFile(const std::filesystem::path& path) {
    return JoinLinesCrLf(SplitLines(ReadTextFileAs(path, kEncodingAutoDetect)));
}

std::string ReadTextPrefix(const std::filesystem::path& path, std::size_t count) {
    // Every character of the text takes at most 4 bytes of the file and yields at least one
    // character, so a head of 4 * count bytes (plus room for the mark and a cut character) holds
    // the prefix: a one-line file of gigabytes is not read whole for a preview.
    const std::size_t headBytes = count > (SIZE_MAX - 16) / 4 ? SIZE_MAX : 4 * count + 16;
    const std::string bytes = ReadFileHead(path, headBytes);
    const bool truncated = bytes.size() == headBytes && static_cast<std::size_t>(FileSize(path)) > headBytes;
    std::string text = JoinLinesCrLf(SplitLines(DecodeFileBytes(bytes, kEncodingAutoDetect, truncated)));
    text.resize(CodePointPrefixLength(text, count));
    return text;
}

std::string ReadTailText(const std::filesystem::path& path, std::size_t maxBytes) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return {};
    TFileDescriptor file(path, O_RDONLY, "Cannot open file");
    const auto size = static_cast<std::size_t>(SizeOf(file.Get(), path));
    const std::size_t count = std::min(maxBytes, size);
    if (::lseek(file.Get(), static_cast<off_t>(size - count), SEEK_SET) < 0)
        RaiseInOutError(errno, "Cannot read file", path);
    std::string bytes = ReadUpTo(file.Get(), count, path);
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.resize(nul);
    // A tail of a UTF-8 file may begin inside a character: skip the cut-off continuation bytes.
    std::size_t start = 0;
    if (count < size)
        while (start < bytes.size() && start < 3 && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80)
            ++start;
    const std::string_view rest = std::string_view(bytes).substr(start);
    if (IsValidUtf8(rest)) return std::string(rest);
    return AnsiToUtf8(bytes);
}

std::string LastLinesOf(std::string_view text, std::size_t n) {
    if (n == 0) return std::string(text);
    const std::vector<std::string_view> lines = SplitLines(text);
    if (lines.size() <= n) return std::string(text);
    return JoinLinesCrLf(std::vector<std::string_view>(lines.end() - static_cast<std::ptrdiff_t>(n), lines.end()));
}

std::string ReadLastLinesText(const std::filesystem::path& path, std::size_t n) {
    return LastLinesOf(ReadTailText(path, 1048576), n);
}

std::string FileHeadText(const std::filesystem::path& path, std::int64_t lineCount) {
    if (lineCount < 3 && FileSize(path) > 100000) return ReadTextPrefix(path, 100000) + std::string(kHeadMarker);
    if (lineCount > 100)
        return ReadFirstLinesText(path, 80) + std::string(kHeadMarker) + ReadLastLinesText(path, 20);
    return ReadFirstLinesText(path, 100);
}

}  // namespace ostrella
