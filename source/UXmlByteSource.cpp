// Streamed reading of plain, compressed and archived source files through libarchive.
#include "source/UXmlByteSource.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "util/UErrors.h"

namespace ostrella {

namespace {

// The size of one piece read from the file: big enough that a system call per piece costs
// nothing, small enough to stay in the processor's cache.
constexpr size_t kPieceSize = size_t{1} << 20;

// Pieces of unpacked bytes the read-ahead holds at most: one being read, one being unpacked, the
// rest waiting.
constexpr size_t kAheadPieces = 4;

// Raised in the unpacking thread to end it when the reading stops.
struct TUnpackStopped {};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The checksum of one piece: CRC-32C with the processor's instruction where it has one (several
// GB/s, so the check costs next to nothing beside the parsing), else zlib's CRC-32. Both readings
// of a file run on the same processor, so they always use the same one.
#if defined(__x86_64__)
__attribute__((target("sse4.2"))) uint32_t Crc32c(const char* data, size_t size) {
    uint64_t crc = 0xFFFFFFFFu;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        crc = __builtin_ia32_crc32di(crc, word);
    }
    auto crc32 = static_cast<uint32_t>(crc);
    for (; i < size; ++i) crc32 = __builtin_ia32_crc32qi(crc32, static_cast<unsigned char>(data[i]));
    return ~crc32;
}
#endif

uint32_t PieceSum(const char* data, size_t size) {
#if defined(__x86_64__)
    static const bool hardware = __builtin_cpu_supports("sse4.2");
    if (hardware) return Crc32c(data, size);
#endif
    return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data), size));
}

la_ssize_t ReadCallback(struct archive*, void* self, const void** buffer) {
    try {
        return static_cast<la_ssize_t>(static_cast<TXmlByteSource*>(self)->FileRead(buffer));
    } catch (...) {
        return -1;
    }
}

la_int64_t SeekCallback(struct archive*, void* self, la_int64_t offset, int whence) {
    return static_cast<TXmlByteSource*>(self)->FileSeek(offset, whence);
}

la_int64_t SkipCallback(struct archive*, void* self, la_int64_t request) {
    return static_cast<TXmlByteSource*>(self)->FileSkip(request);
}

}  // namespace

// The queue between the unpacking thread and the reading one.
struct TXmlByteSource::TAhead {
    struct TPiece {
        std::unique_ptr<char[]> data;
        size_t size = 0;
        int64_t fileOffset = 0;  // the file's bytes consumed once the piece was unpacked
        std::vector<uint32_t> sums;  // checksums of the file's pieces read for it (a recording reading)
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<TPiece> ready;                     // unpacked, in order
    std::vector<std::unique_ptr<char[]>> spare;  // free for the unpacking
    bool done = false;                            // nothing follows the ready pieces
    std::exception_ptr error;                     // what ended the unpacking, raised after the ready pieces
    std::vector<uint32_t> lastSums;               // checksums of file pieces read after the last bytes
    std::atomic<bool> stop{false};
    // The reading thread's piece.
    TPiece current;
    size_t used = 0;
    int64_t handedOffset = 0;
    // The unpacking thread keeps its own ledger (a copy of the caller's): only the reading thread
    // touches the caller's, when it takes a piece, so the caller's may go before the object does.
    TByteLedger* shared = nullptr;
    TByteLedger own;
    size_t sumsSent = 0;
    std::thread worker;
};

const char* TXmlByteSource::KindName(TPackKind kind) {
    switch (kind) {
        case TPackKind::Gzip: return "gzip";
        case TPackKind::Bzip2: return "bzip2";
        case TPackKind::Xz: return "xz";
        case TPackKind::Zstd: return "zstd";
        case TPackKind::Zip: return "zip";
        case TPackKind::SevenZip: return "7z";
        case TPackKind::Plain: break;
    }
    return "plain";
}

TPackKind TXmlByteSource::DetectKind(const std::string& path) {
    unsigned char head[8] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return TPackKind::Plain;
    ssize_t got = 0;
    do {
        got = ::pread(fd, head, sizeof head, 0);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    const size_t n = got > 0 ? static_cast<size_t>(got) : 0;
    auto starts = [&](std::initializer_list<unsigned char> magic) {
        if (n < magic.size()) return false;
        size_t i = 0;
        for (unsigned char c : magic)
            if (head[i++] != c) return false;
        return true;
    };
    if (starts({0x1F, 0x8B})) return TPackKind::Gzip;
    if (starts({'B', 'Z', 'h'})) return TPackKind::Bzip2;
    if (starts({0xFD, '7', 'z', 'X', 'Z', 0x00})) return TPackKind::Xz;
    if (starts({0x28, 0xB5, 0x2F, 0xFD})) return TPackKind::Zstd;
    if (starts({'P', 'K', 0x03, 0x04}) || starts({'P', 'K', 0x05, 0x06})) return TPackKind::Zip;
    if (starts({'7', 'z', 0xBC, 0xAF, 0x27, 0x1C})) return TPackKind::SevenZip;
    return TPackKind::Plain;
}

TXmlByteSource::TXmlByteSource(const std::string& path, TByteLedger* ledger, bool check, bool readAhead)
    : m_Path(path), m_Ledger(ledger), m_Check(check && ledger != nullptr) {
    m_Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_Fd < 0) throw EConvertError("Can not open file " + Quoted(path) + ": " + std::strerror(errno));
    try {
#if defined(POSIX_FADV_SEQUENTIAL)
        ::posix_fadvise(m_Fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
        CheckIdentity();
        m_Piece.reset(new char[kPieceSize]);
        m_Kind = DetectKind(path);
        if (m_Kind == TPackKind::Gzip) {
            m_Zlib = std::make_unique<z_stream>();
            if (inflateInit2(m_Zlib.get(), 15 + 16) != Z_OK) throw EConvertError("Can not unpack file " + Quoted(path) + ": out of memory.");
        } else if (m_Kind != TPackKind::Plain) {
            OpenArchive();
        }
        if (readAhead && m_Kind != TPackKind::Plain) {
            m_Ahead = std::make_unique<TAhead>();
            if (m_Ledger != nullptr) {
                m_Ahead->shared = m_Ledger;
                m_Ahead->own = *m_Ledger;
                m_Ahead->sumsSent = m_Ledger->pieces.size();
                m_Ledger = &m_Ahead->own;
            }
            for (size_t i = 0; i < kAheadPieces; ++i) m_Ahead->spare.emplace_back(new char[kPieceSize]);
            // The thread inherits the signal mask of the thread that opens the file (signals are
            // left to the program's main thread).
            m_Ahead->worker = std::thread([this] { Unpack(); });
        }
    } catch (...) {
        if (m_Zlib) inflateEnd(m_Zlib.get());
        if (m_Archive != nullptr) archive_read_free(m_Archive);
        m_Archive = nullptr;
        ::close(m_Fd);
        throw;
    }
}

TXmlByteSource::~TXmlByteSource() {
    StopUnpacking();
    if (m_Zlib) inflateEnd(m_Zlib.get());
    if (m_Archive != nullptr) archive_read_free(m_Archive);
    if (m_Fd >= 0) ::close(m_Fd);
}

void TXmlByteSource::FailUnpack(const std::string& reason) const {
    throw EConvertError("File " + Quoted(m_Path) + " can not be unpacked (" + KindName(m_Kind) + "): " + reason +
                        ", at byte " + std::to_string(m_FilePos) + " of the file.");
}

void TXmlByteSource::FailChanged(const std::string& what) const {
    throw EConvertError("File " + Quoted(m_Path) + " changed while it was imported (" + what +
                        "); the two readings of a streamed file must see the same bytes.");
}

void TXmlByteSource::CheckIdentity() {
    struct stat info {};
    if (::fstat(m_Fd, &info) != 0) throw EConvertError("Can not read file " + Quoted(m_Path) + ": " + std::strerror(errno));
    if (m_Ledger == nullptr) return;
    const auto device = static_cast<uint64_t>(info.st_dev);
    const auto inode = static_cast<uint64_t>(info.st_ino);
    const auto size = static_cast<int64_t>(info.st_size);
    const auto seconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    const auto nanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
    if (!m_Check && m_Reads == 0) {
        *m_Ledger = TByteLedger{device, inode, size, seconds, nanoseconds, {}, false};
        return;
    }
    if (device != m_Ledger->device || inode != m_Ledger->inode) FailChanged("it was replaced by another file");
    if (size != m_Ledger->size)
        FailChanged("its size went from " + std::to_string(m_Ledger->size) + " to " + std::to_string(size) + " bytes");
    if (seconds != m_Ledger->mtimeSeconds || nanoseconds != m_Ledger->mtimeNanoseconds) FailChanged("it was written to");
}

void TXmlByteSource::Ledger(const char* data, size_t size) {
    if (m_Ledger == nullptr) return;
    const uint32_t sum = PieceSum(data, size);
    if (!m_Check) {
        m_Ledger->pieces.push_back(sum);
    } else if (m_PieceIndex >= m_Ledger->pieces.size()) {
        // Past what the first reading read (it read only the head): a complete first reading
        // ended here, so the file grew.
        if (m_Ledger->complete) FailChanged("it grew beyond byte " + std::to_string(m_FilePos));
    } else if (m_Ledger->pieces[m_PieceIndex] != sum) {
        FailChanged("its bytes from offset " + std::to_string(m_FilePos) + " on differ");
    }
    ++m_PieceIndex;
}

int64_t TXmlByteSource::FileRead(const void** buffer) {
    if (m_Ahead != nullptr && m_Ahead->stop.load(std::memory_order_relaxed)) throw TUnpackStopped{};
    ++m_Reads;
    CheckIdentity();
    size_t filled = 0;
    while (filled < kPieceSize) {
        const ssize_t got = ::pread(m_Fd, m_Piece.get() + filled, kPieceSize - filled, static_cast<off_t>(m_FilePos + static_cast<int64_t>(filled)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw EConvertError("Can not read file " + Quoted(m_Path) + ": " + std::strerror(errno));
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    *buffer = m_Piece.get();
    if (filled == 0) {
        if (m_Ledger != nullptr && m_Check && m_PieceIndex != m_Ledger->pieces.size() && m_Ledger->complete)
            FailChanged("it ends at byte " + std::to_string(m_FilePos) + ", earlier than before");
        return 0;
    }
    Ledger(m_Piece.get(), filled);
    m_FilePos += static_cast<int64_t>(filled);
    return static_cast<int64_t>(filled);
}

int64_t TXmlByteSource::FileSeek(int64_t offset, int whence) {
    int64_t target = offset;
    if (whence == SEEK_CUR) target = m_FilePos + offset;
    if (whence == SEEK_END) {
        struct stat info {};
        if (::fstat(m_Fd, &info) != 0) return ARCHIVE_FATAL;
        target = static_cast<int64_t>(info.st_size) + offset;
    }
    if (target < 0) return ARCHIVE_FATAL;
    m_FilePos = target;
    return target;
}

int64_t TXmlByteSource::FileSkip(int64_t request) {
    // Skipped bytes are not read, so they are not in the checksums; the seeking formats (zip, 7z)
    // read what they use through FileRead.
    m_FilePos += request;
    return request;
}

void TXmlByteSource::OpenArchive() {
    m_Archive = archive_read_new();
    if (m_Archive == nullptr) throw EConvertError("Can not unpack file " + Quoted(m_Path) + ": out of memory.");
    if (m_Kind == TPackKind::Zip) {
        archive_read_support_format_zip(m_Archive);
    } else if (m_Kind == TPackKind::SevenZip) {
        archive_read_support_format_7zip(m_Archive);
    } else {
        archive_read_support_filter_all(m_Archive);
        // A compressed tar of one file is read like an archive; anything else is the text itself.
        archive_read_support_format_tar(m_Archive);
        archive_read_support_format_raw(m_Archive);
    }
    archive_read_set_callback_data(m_Archive, this);
    archive_read_set_read_callback(m_Archive, ReadCallback);
    if (m_Kind == TPackKind::Zip || m_Kind == TPackKind::SevenZip) archive_read_set_seek_callback(m_Archive, SeekCallback);
    archive_read_set_skip_callback(m_Archive, SkipCallback);
    if (archive_read_open1(m_Archive) != ARCHIVE_OK) FailUnpack(archive_error_string(m_Archive) ? archive_error_string(m_Archive) : "unknown format");
    m_IsTar = archive_format(m_Archive) != ARCHIVE_FORMAT_RAW && m_Kind != TPackKind::Zip && m_Kind != TPackKind::SevenZip;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(m_Archive, &entry);
        if (rc == ARCHIVE_EOF) {
            if (!IsArchive()) FailUnpack("the stream holds no data");
            throw EConvertError("Archive " + Quoted(m_Path) + " holds no file; it must hold exactly one XML file.");
        }
        if (rc < ARCHIVE_WARN) {
            const char* text = archive_error_string(m_Archive);
            FailUnpack(text ? text : "damaged header");
        }
        if (archive_entry_filetype(entry) == AE_IFDIR) continue;
        const char* name = archive_entry_pathname(entry);
        m_MemberName = IsArchive() && name != nullptr ? name : "";
        break;
    }
}

void TXmlByteSource::CheckNoSecondMember() {
    if (!IsArchive()) return;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(m_Archive, &entry);
        if (rc == ARCHIVE_EOF) return;
        if (rc < ARCHIVE_WARN) {
            const char* text = archive_error_string(m_Archive);
            FailUnpack(text ? text : "damaged header");
        }
        if (archive_entry_filetype(entry) == AE_IFDIR) continue;
        const char* name = archive_entry_pathname(entry);
        throw EConvertError("Archive " + Quoted(m_Path) + " holds more than one file (" + Quoted(m_MemberName) + ", " +
                            Quoted(name ? name : "") + "); it must hold exactly one XML file.");
    }
}

void TXmlByteSource::MarkComplete() {
    // Read ahead, the end counts once the reading thread has taken every byte: a reading that
    // stops earlier (the head of a file) did not see the whole file, though its thread did.
    if (m_Ledger != nullptr && !m_Check && m_Ahead == nullptr) m_Ledger->complete = true;
}

size_t TXmlByteSource::FailAfter(size_t unpacked, const std::string& reason) {
    // The bytes unpacked before the damage are handed over first, so that the error comes at the
    // same point of the bytes whatever sizes they are read in.
    if (unpacked == 0) FailUnpack(reason);
    m_Failure = reason;
    return unpacked;
}

size_t TXmlByteSource::ReadGzip(char* into, size_t size) {
    if (!m_Failure.empty()) FailUnpack(m_Failure);
    z_stream& z = *m_Zlib;
    z.next_out = reinterpret_cast<Bytef*>(into);
    z.avail_out = static_cast<uInt>(std::min<size_t>(size, UINT32_MAX));
    while (z.avail_out == size) {
        if (z.avail_in == 0) {
            const void* piece = nullptr;
            const int64_t got = FileRead(&piece);
            if (got == 0) {
                if (!m_MemberEnded) return FailAfter(size - z.avail_out, "the stream ends before its end (truncated)");
                m_AtEnd = true;
                MarkComplete();
                return 0;
            }
            z.next_in = reinterpret_cast<Bytef*>(const_cast<void*>(piece));
            z.avail_in = static_cast<uInt>(got);
        }
        if (m_MemberEnded) {
            // Another member follows (a concatenated gzip file).
            inflateReset(&z);
            m_MemberEnded = false;
        }
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            m_MemberEnded = true;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            const int64_t consumed = m_FilePos - static_cast<int64_t>(z.avail_in);
            m_FilePos = consumed;
            return FailAfter(size - z.avail_out, z.msg != nullptr ? z.msg : "damaged data");
        }
    }
    return size - z.avail_out;
}

int64_t TXmlByteSource::FileOffset() const { return m_Ahead != nullptr ? m_Ahead->handedOffset : m_FilePos; }

size_t TXmlByteSource::Read(char* into, size_t size) { return m_Ahead != nullptr ? ReadAhead(into, size) : ReadDirect(into, size); }

size_t TXmlByteSource::ReadAhead(char* into, size_t size) {
    TAhead& ahead = *m_Ahead;
    if (size == 0) return 0;
    if (ahead.used == ahead.current.size) {
        std::unique_lock lock(ahead.mutex);
        if (ahead.current.data) {
            ahead.spare.push_back(std::move(ahead.current.data));
            ahead.current = {};
            ahead.used = 0;
            ahead.changed.notify_all();
        }
        ahead.changed.wait(lock, [&] { return !ahead.ready.empty() || ahead.done; });
        if (ahead.ready.empty()) {
            // The bytes before an error have all been read: the error stands where it stood.
            if (ahead.error) std::rethrow_exception(ahead.error);
            if (ahead.shared != nullptr && !m_Check) {
                ahead.shared->pieces.insert(ahead.shared->pieces.end(), ahead.lastSums.begin(), ahead.lastSums.end());
                ahead.lastSums.clear();
                ahead.shared->complete = true;
            }
            return 0;
        }
        ahead.current = std::move(ahead.ready.front());
        ahead.ready.pop_front();
        ahead.handedOffset = ahead.current.fileOffset;
        if (ahead.shared != nullptr && !m_Check)
            ahead.shared->pieces.insert(ahead.shared->pieces.end(), ahead.current.sums.begin(), ahead.current.sums.end());
        ahead.changed.notify_all();
    }
    const size_t n = std::min(size, ahead.current.size - ahead.used);
    std::memcpy(into, ahead.current.data.get() + ahead.used, n);
    ahead.used += n;
    return n;
}

void TXmlByteSource::Unpack() {
    TAhead& ahead = *m_Ahead;
    // The offsets handed over never go back (a gzip error steps back to the damage).
    int64_t offset = 0;
    for (;;) {
        std::unique_ptr<char[]> data;
        {
            std::unique_lock lock(ahead.mutex);
            ahead.changed.wait(lock, [&] { return ahead.stop.load() || !ahead.spare.empty(); });
            if (ahead.stop.load()) return;
            data = std::move(ahead.spare.back());
            ahead.spare.pop_back();
        }
        size_t filled = 0;
        bool end = false;
        std::exception_ptr error;
        try {
            while (filled < kPieceSize) {
                const size_t n = ReadDirect(data.get() + filled, kPieceSize - filled);
                if (n == 0) {
                    end = true;
                    break;
                }
                filled += n;
            }
        } catch (const TUnpackStopped&) {
            return;
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(ahead.mutex);
            offset = std::max(offset, m_FilePos);
            std::vector<uint32_t> sums;
            if (!m_Check) {
                sums.assign(ahead.own.pieces.begin() + static_cast<std::ptrdiff_t>(ahead.sumsSent), ahead.own.pieces.end());
                ahead.sumsSent = ahead.own.pieces.size();
            }
            if (filled > 0) {
                ahead.ready.push_back(TAhead::TPiece{std::move(data), filled, offset, std::move(sums)});
            } else {
                ahead.spare.push_back(std::move(data));
                ahead.lastSums = std::move(sums);
            }
            if (end || error) {
                ahead.done = true;
                ahead.error = error;
            }
            ahead.changed.notify_all();
        }
        if (end || error) return;
    }
}

void TXmlByteSource::StopUnpacking() {
    if (m_Ahead == nullptr || !m_Ahead->worker.joinable()) return;
    {
        const std::lock_guard lock(m_Ahead->mutex);
        m_Ahead->stop.store(true);
        m_Ahead->changed.notify_all();
    }
    m_Ahead->worker.join();
}

size_t TXmlByteSource::ReadDirect(char* into, size_t size) {
    if (m_AtEnd || size == 0) return 0;
    if (m_Zlib) return ReadGzip(into, size);
    if (m_Archive == nullptr) {
        // Plain file: served from the piece buffer, so that the checksums cover fixed pieces.
        const void* piece = nullptr;
        if (m_PieceUsed == m_PieceFilled) {
            m_PieceFilled = static_cast<size_t>(FileRead(&piece));
            m_PieceUsed = 0;
            if (m_PieceFilled == 0) {
                m_AtEnd = true;
                MarkComplete();
                return 0;
            }
        }
        const size_t n = std::min(size, m_PieceFilled - m_PieceUsed);
        std::memcpy(into, m_Piece.get() + m_PieceUsed, n);
        m_PieceUsed += n;
        return n;
    }
    const la_ssize_t got = archive_read_data(m_Archive, into, size);
    if (got < 0) {
        const char* text = archive_error_string(m_Archive);
        FailUnpack(text ? text : "damaged data");
    }
    if (got == 0) {
        m_AtEnd = true;
        CheckNoSecondMember();
        MarkComplete();
    }
    return static_cast<size_t>(got);
}

}  // namespace ostrella
