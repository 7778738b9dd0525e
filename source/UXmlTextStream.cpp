// The decoded, checked text window of a streamed XML file.
#include "source/UXmlTextStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "source/UXmlDom.h"
#include "util/UErrors.h"

namespace ostrella {

namespace {

// Default window of 4 MiB, default read of 1 MiB, and a fixed 1 MiB buffer of raw bytes for
// encodings other than UTF-8.
constexpr size_t kDefaultWindow = size_t{4} << 20;
constexpr size_t kDefaultRead = size_t{1} << 20;
constexpr size_t kRawSize = size_t{1} << 20;

// Process-wide sizes: the window size is read when a stream is created, the read size at every
// fill, so SetSizes also changes the reads of streams already open.
size_t g_Window = kDefaultWindow;
size_t g_Read = kDefaultRead;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Bytes at the end of `data` that start a UTF-8 sequence running past the end.
size_t CutTail(const char* data, size_t size) {
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto c = static_cast<unsigned char>(data[size - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        // Only the last three bytes are checked, the most a cut four-byte sequence can leave: a
        // tail of E2 82 is a three-byte lead with two bytes present, so 2 bytes are cut, while C3
        // A9 is complete and gives 0.
        size_t length = 1;
        if (c >= 0xC0 && c < 0xE0) length = 2;
        else if (c >= 0xE0 && c < 0xF0) length = 3;
        else if (c >= 0xF0) length = 4;
        return length > back ? back : 0;
    }
    return 0;
}

// The line feeds in [data, data + size), and the characters after the last of them (after the
// start when there is none).
struct TLineSpan {
    int64_t feeds = 0;
    int64_t tail = 0;
};

// The tail skips UTF-8 continuation bytes, so columns count characters rather than bytes.
TLineSpan CountLines(const char* data, size_t size) {
    TLineSpan span;
    span.feeds = std::count(data, data + size, '\n');
    const char* lastFeed = static_cast<const char*>(::memrchr(data, '\n', size));
    for (const char* c = lastFeed == nullptr ? data : lastFeed + 1; c < data + size; ++c)
        if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) ++span.tail;
    return span;
}

}  // namespace

// A size of 0 restores the default.
void TXmlTextStream::SetSizes(size_t window, size_t read) {
    g_Window = window == 0 ? kDefaultWindow : window;
    g_Read = read == 0 ? kDefaultRead : read;
}

TXmlTextStream::TXmlTextStream(const std::string& path, TByteLedger* ledger, bool check, size_t maxKeep)
    : m_Name(path),
      m_Source(std::make_unique<TXmlByteSource>(path, ledger, check, true)),
      m_MaxKeep(maxKeep),
      m_Validated(check && ledger != nullptr && ledger->complete) {
    // The window is never smaller than 4112 bytes, whatever SetSizes asked for.
    m_Capacity = std::max<size_t>(g_Window, 4096 + 16);
    m_Buffer.reset(new char[m_Capacity]);
    // A throwing constructor runs no destructor, so the converter opened by Start is closed here
    // before the exception goes on.
    try {
        Start();
    } catch (...) {
        if (m_Iconv != reinterpret_cast<iconv_t>(-1)) iconv_close(m_Iconv);
        m_Iconv = reinterpret_cast<iconv_t>(-1);
        throw;
    }
}

TXmlTextStream::~TXmlTextStream() {
    if (m_Iconv != reinterpret_cast<iconv_t>(-1)) iconv_close(m_Iconv);
}

// Bytes of the head read held in the stash are served first, from just past any byte-order mark,
// and the stash is freed once used up.
size_t TXmlTextStream::ReadRaw(char* into, size_t size) {
    // The head read for the encoding comes first.
    if (m_StashAt < m_Stash.size()) {
        const size_t n = std::min(size, m_Stash.size() - m_StashAt);
        std::memcpy(into, m_Stash.data() + m_StashAt, n);
        m_StashAt += n;
        if (m_StashAt == m_Stash.size()) std::string().swap(m_Stash);
        return n;
    }
    m_StashAt = 0;
    return ReadSource(into, size);
}

// Reads until `size` bytes are in or the source returns 0, recording on the way the line feeds,
// the first four bytes, the last two bytes and the byte total, and calling the watch callback
// whenever the file offset moves.
size_t TXmlTextStream::ReadSource(char* into, size_t size) {
    size_t got = 0;
    while (got < size && !m_SourceEnd) {
        const size_t n = m_Source->Read(into + got, size - got);
        if (n == 0) {
            m_SourceEnd = true;
            break;
        }
        // The line count of the unpacked bytes, taken on the way.
        m_RawLineFeeds += std::count(into + got, into + got + n, '\n');
        if (m_RawHead.size() < 4) m_RawHead.append(into + got, std::min<size_t>(n, 4 - m_RawHead.size()));
        // A one-byte read shifts the previous last byte down, so the pair always holds the final
        // two bytes across reads.
        if (n >= 2) {
            m_RawLast[0] = into[got + n - 2];
            m_RawLast[1] = into[got + n - 1];
        } else {
            m_RawLast[0] = m_RawLast[1];
            m_RawLast[1] = into[got];
        }
        m_RawTotal += n;
        got += n;
        if (m_Watch && m_Source->FileOffset() != m_Watched) {
            m_Watched = m_Source->FileOffset();
            m_Watch(m_Watched);
        }
    }
    return got;
}

void TXmlTextStream::Start() {
    // The head decides the encoding: enough bytes for a byte-order mark and the declaration.
    constexpr size_t kHead = 4096;
    m_Stash.resize(kHead);
    m_Stash.resize(ReadSource(m_Stash.data(), kHead));
    const std::string_view bytes(m_Stash);
    m_Encoding = DetectXmlEncoding(bytes, m_Bom);
    m_Utf8 = IsUtf8EncodingName(m_Encoding);
    if (!m_Utf8) {
        // A declared wide encoding without a byte-order mark whose text begins with '<' followed
        // by a non-NUL byte is really single-byte text, and is refused.
        if (IsWideEncodingName(m_Encoding) && m_Bom == 0 && bytes.size() >= 2 && bytes[0] == '<' && bytes[1] != '\0')
            throw EConvertError("File " + Quoted(m_Name) + " declares the encoding " + Quoted(m_Encoding) +
                                ", but its text is in a single-byte encoding.");
        m_Iconv = iconv_open("UTF-8", m_Encoding.c_str());
        if (m_Iconv == reinterpret_cast<iconv_t>(-1))
            throw EConvertError("File " + Quoted(m_Name) + " declares an unknown encoding " + Quoted(m_Encoding) + ".");
        m_Raw.reset(new char[kRawSize]);
    }
    // The head bytes are served from just past the byte-order mark, which is never decoded.
    m_StashAt = m_Bom;
    if (m_StashAt >= m_Stash.size()) std::string().swap(m_Stash);
    // Filling goes on until some text is decoded or no more can be read.
    while (m_Length == 0 && Fill()) {
    }
}

void TXmlTextStream::ValidateUtf8(size_t to) {
    // The bytes after the checked text up to `to` (a character cut there before included); a
    // character cut at the end waits.
    const size_t start = m_Length;
    // At the end of the input nothing is held back, so a sequence cut there is checked and fails.
    const size_t cut = InputDone() ? 0 : CutTail(m_Buffer.get() + start, to - start);
    const size_t end = to - cut;
    // A reading checked against a complete first reading sees the very bytes that reading
    // validated (every piece's checksum is compared before its bytes are used).
    const size_t bad = m_Validated ? std::string_view::npos
                                   : FindInvalidUtf8(std::string_view(m_Buffer.get() + start, end - start));
    if (bad != std::string_view::npos)
        throw EConvertError("File " + Quoted(m_Name) + " is not valid " + m_Encoding + " text: bad byte sequence at offset " +
                            std::to_string(m_Begin + start + bad + m_Bom) + ".");
    m_Length = end;
    m_Pending = cut;
}

bool TXmlTextStream::Fill() {
    if (m_Utf8) {
        const size_t used = m_Length + m_Pending;
        const size_t room = std::min(m_Capacity - used, g_Read);
        if (room == 0) return false;
        const size_t got = ReadRaw(m_Buffer.get() + used, room);
        // No new bytes and nothing pending means no progress; pending bytes at the input end still
        // go through ValidateUtf8 to be checked.
        if (got == 0 && m_Pending == 0) return false;
        const size_t before = m_Length;
        ValidateUtf8(used + got);
        return m_Length > before || got > 0;
    }
    // Other encodings: raw bytes are converted into the window, a cut character waiting in m_Raw.
    if (m_RawLength < kRawSize && !InputDone())
        m_RawLength += ReadRaw(m_Raw.get() + m_RawLength, std::min(kRawSize - m_RawLength, g_Read));
    if (m_RawLength == 0) return false;
    char* in = m_Raw.get();
    size_t inLeft = m_RawLength;
    char* out = m_Buffer.get() + m_Length;
    size_t outLeft = std::min(m_Capacity - m_Length, std::max<size_t>(g_Read, 16));
    // Below 8 bytes of room no conversion is tried; Refill then drops consumed text or grows the
    // buffer.
    if (outLeft < 8) return false;
    const size_t rc = iconv(m_Iconv, &in, &inLeft, &out, &outLeft);
    const size_t converted = m_RawLength - inLeft;
    if (rc == static_cast<size_t>(-1) && errno == EILSEQ)
        throw EConvertError("File " + Quoted(m_Name) + " is not valid " + m_Encoding + " text: bad byte sequence at offset " +
                            std::to_string(m_RawOffset + converted) + ".");
    // EINVAL marks a sequence incomplete at the end of the input; before the end it only waits for
    // the next raw read.
    if (rc == static_cast<size_t>(-1) && errno == EINVAL && InputDone())
        throw EConvertError("File " + Quoted(m_Name) + " is not valid " + m_Encoding + " text: bad byte sequence at offset " +
                            std::to_string(m_RawOffset + converted) + ".");
    std::memmove(m_Raw.get(), m_Raw.get() + converted, inLeft);
    m_RawLength = inLeft;
    m_RawOffset += converted;
    const size_t produced = static_cast<size_t>(out - (m_Buffer.get() + m_Length));
    m_Length += produced;
    return produced > 0 || converted > 0;
}

// Drops the text before `keep`, carrying its line and column counts forward so LineColumn stays
// absolute, then adds new text, growing the buffer when needed.
TXmlTextStream::TRefill TXmlTextStream::Refill(uint64_t keep) {
    if (keep < m_Begin) keep = m_Begin;
    const size_t drop = static_cast<size_t>(std::min<uint64_t>(keep - m_Begin, m_Length));
    if (drop > 0) {
        const TLineSpan span = CountLines(m_Buffer.get(), drop);
        m_LinesBefore += span.feeds;
        // A dropped piece without a line feed lengthens the current line, so its characters add to
        // the column carried so far.
        m_ColumnBefore = span.feeds == 0 ? m_ColumnBefore + span.tail : span.tail;
        // Bytes held back as a cut character move along with the text.
        std::memmove(m_Buffer.get(), m_Buffer.get() + drop, m_Length + m_Pending - drop);
        m_Length -= drop;
        m_Begin += drop;
    }
    if (AtEnd()) return TRefill::End;
    if (m_Length + m_Pending + 8 >= m_Capacity) {
        if (m_Capacity >= m_MaxKeep + g_Read) return TRefill::Full;
        // The buffer doubles up to maxKeep plus one read: with 4 MiB, a 64 MiB maxKeep and 1 MiB
        // reads it grows to 8, 16, 32, 64 and 65 MiB, then reports Full.
        const size_t grown = std::min(m_Capacity * 2, m_MaxKeep + g_Read);
        std::unique_ptr<char[]> bigger(new char[grown]);
        std::memcpy(bigger.get(), m_Buffer.get(), m_Length + m_Pending);
        m_Buffer = std::move(bigger);
        m_Capacity = grown;
    }
    const size_t before = m_Length;
    // Fill may make progress without adding text (raw bytes taken in, a cut character held), so
    // filling is repeated until text is added or no progress is made.
    while (m_Length == before) {
        if (!Fill()) return m_Length > before ? TRefill::More : (AtEnd() ? TRefill::End : TRefill::More);
    }
    return TRefill::More;
}

// Line and column are 1-based: the counts carried from dropped text plus those of the window up to
// the offset, clamped to the window's end.
std::pair<int64_t, int64_t> TXmlTextStream::LineColumn(uint64_t offset) const {
    const size_t upto = static_cast<size_t>(std::min<uint64_t>(offset - m_Begin, m_Length));
    const TLineSpan span = CountLines(m_Buffer.get(), upto);
    const int64_t column = (span.feeds == 0 ? m_ColumnBefore + span.tail : span.tail) + 1;
    return {m_LinesBefore + span.feeds + 1, column};
}

int64_t TXmlTextStream::LineCount() const {
    // Wide encodings give -1, since their raw bytes do not count lines as single bytes.
    if (IsWideEncodingName(m_Encoding)) return -1;
    if (m_RawTotal == 0) return 0;
    const char last = m_RawLast[1];
    const char beforeLast = m_RawLast[0];
    // A last line without a final line feed counts as a line, while a NUL after the last line
    // feed, or a text of one NUL, adds none: "a\nb" gives 2 and "a\n" gives 1.
    if (last == '\n') return m_RawLineFeeds;
    const bool nulAfterLf = m_RawTotal >= 2 && last == '\0' && beforeLast == '\n';
    const bool singleNul = m_RawTotal == 1 && last == '\0';
    return nulAfterLf || singleNul ? m_RawLineFeeds : m_RawLineFeeds + 1;
}

}  // namespace ostrella
