// The bytes of a source file read as a stream in fixed-size pieces: a plain file as it lies on
// disk, a compressed file (gzip through zlib; bzip2, xz, zstd through libarchive) unpacked on the
// way, an archive (zip, 7z) holding one file unpacked from its one member. Nothing is written to
// disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct archive;
struct z_stream_s;

namespace ostrella {

// How a file's bytes are packed, recognised by their first bytes (never by the name).
enum class TPackKind { Plain, Gzip, Bzip2, Xz, Zstd, Zip, SevenZip };

// What the two readings of one streamed file must agree on: the file's identity and a checksum of
// every piece read from it, in order. Filled by the first reading, checked by every later one.
struct TByteLedger {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t mtimeSeconds = 0;
    int64_t mtimeNanoseconds = 0;
    // One checksum per piece of the file read, in reading order.
    std::vector<uint32_t> pieces;
    bool complete = false;  // the first reading reached the end
};

// Reads one file as a stream of (unpacked) bytes; one reading per object, used from one thread.
// With read-ahead, a packed file is unpacked on a thread of the object's own, a few pieces ahead
// of the reading (so unpacking and parsing run side by side, in bounded memory); its errors are
// raised by Read at the same point of the bytes as without. The thread ends with the object.
//
// Errors are EConvertError naming the file:
//   "Can not open file \"<path>\": <reason>"
//   "File \"<path>\" can not be unpacked (<kind>): <reason>, at byte <offset> of the file."
//     (a damaged, truncated or mislabelled stream; the offset is where the reading stood)
//   "Archive \"<path>\" holds no file; it must hold exactly one XML file."
//   "Archive \"<path>\" holds more than one file (\"<a>\", \"<b>\"); it must hold exactly one XML file."
//   "File \"<path>\" changed while it was imported (<what>); the two readings of a streamed file must see the same bytes."
class TXmlByteSource {
public:
    // With `check` the reading compares every piece with what an earlier reading recorded in it
    // (and fails on the first difference); without, it records into `ledger` (which may be null).
    // With `readAhead` a packed file is unpacked ahead on a thread (a plain file is read directly
    // either way: reading it costs next to nothing beside the parsing).
    TXmlByteSource(const std::string& path, TByteLedger* ledger, bool check, bool readAhead = false);
    ~TXmlByteSource();
    TXmlByteSource(const TXmlByteSource&) = delete;
    TXmlByteSource& operator=(const TXmlByteSource&) = delete;

    // Up to `size` further bytes into `into`; 0 at the end. At the end of a recording reading the
    // ledger is marked complete; an archive is checked to hold no second file.
    size_t Read(char* into, size_t size);

    TPackKind Kind() const { return m_Kind; }
    bool IsArchive() const { return m_Kind == TPackKind::Zip || m_Kind == TPackKind::SevenZip || m_IsTar; }
    // The name of the archive member read (empty for a plain or singly compressed file).
    const std::string& MemberName() const { return m_MemberName; }
    // Bytes of the file itself consumed so far (for messages and progress). With read-ahead: the
    // bytes consumed when the piece being read was unpacked.
    int64_t FileOffset() const;
    // True when the file is unpacked on a thread of its own.
    bool ReadsAhead() const { return m_Ahead != nullptr; }
    const std::string& Path() const { return m_Path; }

    // The kind of a file's packing from its first bytes; Plain when it cannot be read.
    static TPackKind DetectKind(const std::string& path);
    static bool IsPacked(const std::string& path) { return DetectKind(path) != TPackKind::Plain; }
    // "gzip", "bzip2", "xz", "zstd", "zip", "7z" or "plain".
    static const char* KindName(TPackKind kind);

    // libarchive's callbacks (public for the C glue only).
    int64_t FileRead(const void** buffer);
    int64_t FileSeek(int64_t offset, int whence);
    int64_t FileSkip(int64_t request);

private:
    struct TAhead;
    // The bytes in the calling thread (no read-ahead), or on the unpacking thread.
    size_t ReadDirect(char* into, size_t size);
    size_t ReadAhead(char* into, size_t size);
    // The unpacking thread: fills pieces until the end, an error or a stop.
    void Unpack();
    void StopUnpacking();
    [[noreturn]] void FailUnpack(const std::string& reason) const;
    [[noreturn]] void FailChanged(const std::string& what) const;
    void CheckIdentity();
    void OpenArchive();
    // gzip goes through zlib, which checks every member's checksum and length.
    size_t ReadGzip(char* into, size_t size);
    // Fails with `reason` now when nothing was unpacked, else at the next read.
    size_t FailAfter(size_t unpacked, const std::string& reason);
    void Ledger(const char* data, size_t size);
    // At the end of the bytes: a recording reading's ledger is complete.
    void MarkComplete();
    // After the member's last byte: no second file may follow.
    void CheckNoSecondMember();

    std::string m_Path;
    int m_Fd = -1;
    TPackKind m_Kind = TPackKind::Plain;
    bool m_IsTar = false;
    TByteLedger* m_Ledger = nullptr;
    bool m_Check = false;
    size_t m_PieceIndex = 0;
    int64_t m_FilePos = 0;
    struct archive* m_Archive = nullptr;
    std::unique_ptr<z_stream_s> m_Zlib;
    bool m_MemberEnded = false;
    std::string m_Failure;  // the damage met after the bytes last handed over
    std::unique_ptr<char[]> m_Piece;
    size_t m_PieceFilled = 0;
    size_t m_PieceUsed = 0;
    std::string m_MemberName;
    bool m_AtEnd = false;
    int m_Reads = 0;
    std::unique_ptr<TAhead> m_Ahead;
};

}  // namespace ostrella
