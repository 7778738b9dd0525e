// Line counting over raw bytes.
#include "util/UTxtFileLineCounter.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/UEncoding.h"
#include "util/UFileUtils.h"

namespace ostrella {
namespace {

struct TFd {
    int fd;
    ~TFd() {
        if (fd >= 0) ::close(fd);
    }
};

// The count of a non-empty single-byte or UTF-8 file from its LF bytes and its last two bytes: one
// more for a last line without a line break, unless the file ends in an LF and a NUL or is one NUL.
std::int64_t WithUnendedLastLine(std::int64_t lineFeeds, std::size_t total, char beforeLast, char last) {
    if (last == '\n') return lineFeeds;
    const bool nulAfterLf = total >= 2 && last == '\0' && beforeLast == '\n';
    const bool singleNul = total == 1 && last == '\0';
    return nulAfterLf || singleNul ? lineFeeds : lineFeeds + 1;
}

}  // namespace

std::int64_t TTxtFileLineCounter::Count() const {
    const TTextEncoding encoding = EncodingFromName(DetectFileEncoding(m_fileName));
    const bool utf16 = encoding == TTextEncoding::Utf16LE || encoding == TTextEncoding::Utf16BE;
    // The LF unit as it lies in the file: byte pair (first, second).
    const char first = encoding == TTextEncoding::Utf16BE ? '\0' : '\n';
    const char second = encoding == TTextEncoding::Utf16BE ? '\n' : '\0';

    TFd file{::open(m_fileName.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) RaiseInOutError(errno, "Cannot open file", m_fileName);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) RaiseInOutError(errno, "Cannot read file", m_fileName);
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size == 0) return 0;

    // kChunkSize is even, so UTF-16 units never straddle two chunks.
    std::string buffer(std::min(size, kChunkSize), '\0');
    std::int64_t count = 0;
    char last = 0, beforeLast = 0;
    std::size_t total = 0;
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            RaiseInOutError(errno, "Cannot read file", m_fileName);
        }
        if (got == 0) break;
        const auto n = static_cast<std::size_t>(got);
        const char* data = buffer.data();
        if (utf16) {
            for (std::size_t i = 0; i + 1 < n; i += 2)
                if (data[i] == first && data[i + 1] == second) ++count;
        } else {
            count += std::count(data, data + n, '\n');
        }
        beforeLast = n >= 2 ? data[n - 2] : last;
        last = data[n - 1];
        total += n;
    }
    if (total == 0) return 0;
    if (utf16) {
        if (total < 2 || beforeLast != first || last != second) ++count;
        return count;
    }
    return WithUnendedLastLine(count, total, beforeLast, last);
}

std::int64_t CountLines(const std::filesystem::path& path) { return TTxtFileLineCounter(path).Count(); }

std::int64_t LineCountFromLineFeeds(std::string_view bytes, std::int64_t lineFeeds) {
    const TTextEncoding encoding = EncodingFromName(DetectEncodingOfHead(bytes.substr(0, 4)));
    if (encoding == TTextEncoding::Utf16LE || encoding == TTextEncoding::Utf16BE) return -1;
    const std::size_t total = bytes.size();
    if (total == 0) return 0;
    return WithUnendedLastLine(lineFeeds, total, total >= 2 ? bytes[total - 2] : '\0', bytes[total - 1]);
}

}  // namespace ostrella
