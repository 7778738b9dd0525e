// A sliding window over the UTF-8 text of a streamed XML file: the file's bytes (unpacked when
// packed) decoded from their encoding, checked, and kept from a chosen point on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iconv.h>
#include <memory>
#include <string>
#include <utility>

#include "source/UXmlByteSource.h"

namespace ostrella {

// Offsets are absolute: bytes of UTF-8 text (without the byte-order mark) from the start of the
// document. The window holds the text from Begin() to End(); Refill drops the text before a point
// and appends more, growing the window only as far as the caller keeps text (one record).
//
// Errors are EConvertError naming the file: those of TXmlByteSource, and the encoding errors of
// the whole-file reading ("File \"<path>\" is not valid <encoding> text: bad byte sequence at
// offset <n>.", "... declares an unknown encoding ...", "... declares the encoding ..., but its
// text is in a single-byte encoding.").
class TXmlTextStream {
public:
    // `ledger` / `check`: see TXmlByteSource. `maxKeep`: the most text Refill keeps.
    TXmlTextStream(const std::string& path, TByteLedger* ledger, bool check, size_t maxKeep);
    ~TXmlTextStream();
    TXmlTextStream(const TXmlTextStream&) = delete;
    TXmlTextStream& operator=(const TXmlTextStream&) = delete;

    const char* At(uint64_t offset) const { return m_Buffer.get() + (offset - m_Begin); }
    uint64_t Begin() const { return m_Begin; }
    uint64_t End() const { return m_Begin + m_Length; }
    // True when the text has no more bytes beyond End().
    bool AtEnd() const { return InputDone() && m_Pending == 0 && m_RawLength == 0; }

    enum class TRefill { More, End, Full };
    // Drops the text before `keep` (at or after Begin()) and appends more: More when text was
    // added, End when the text has ended, Full when keeping from `keep` would pass maxKeep.
    TRefill Refill(uint64_t keep);

    // Line and column (both from 1, the column in characters) of an offset within the window.
    std::pair<int64_t, int64_t> LineColumn(uint64_t offset) const;

    // The source's encoding as detected ("UTF-8", "UTF-16LE", ...).
    const std::string& Encoding() const { return m_Encoding; }
    const TXmlByteSource& Source() const { return *m_Source; }
    // After the end: the line count of the (unpacked) bytes as the line counter counts a file;
    // -1 for UTF-16 and UTF-32 text.
    int64_t LineCount() const;
    const std::string& Name() const { return m_Name; }

    // Called after a read that took further bytes from the file, at most once per piece of the
    // file (1 MiB), with the bytes of the file taken so far (of a packed file: its packed bytes,
    // as far as the piece handed over was unpacked; the unpacking runs on a thread of its own).
    // It may throw to end the reading; the exception leaves the refill that read.
    void SetReadWatch(std::function<void(int64_t fileOffset)> watch) { m_Watch = std::move(watch); }

    // The first window's size and the most bytes one refill appends (defaults 4 MiB and 1 MiB).
    // Tests set tiny sizes so that every construct is met cut at a window's end; 0 restores the
    // defaults. Applies to streams made afterwards.
    static void SetSizes(size_t window, size_t read);

private:
    void Start();
    // Reads raw bytes and decodes them into the window's free space; false when nothing came.
    bool Fill();
    // Raw bytes: the stashed head first, then the source.
    size_t ReadRaw(char* into, size_t size);
    size_t ReadSource(char* into, size_t size);
    void ValidateUtf8(size_t to);
    // Every raw byte has been taken (from the head and from the source).
    bool InputDone() const { return m_SourceEnd && m_StashAt >= m_Stash.size(); }

    std::string m_Name;
    std::unique_ptr<TXmlByteSource> m_Source;
    size_t m_MaxKeep;
    bool m_Validated;  // checked against a complete earlier reading, whose text was found valid
    std::unique_ptr<char[]> m_Buffer;
    size_t m_Capacity = 0;
    size_t m_Length = 0;   // checked text in the window
    size_t m_Pending = 0;  // UTF-8 bytes after m_Length not yet checked (a cut character)
    uint64_t m_Begin = 0;
    bool m_SourceEnd = false;
    std::string m_Encoding;
    bool m_Utf8 = true;
    iconv_t m_Iconv = reinterpret_cast<iconv_t>(-1);
    std::unique_ptr<char[]> m_Raw;  // raw bytes waiting for conversion (other encodings)
    size_t m_RawLength = 0;
    uint64_t m_RawOffset = 0;  // raw bytes read so far (after the byte-order mark)
    size_t m_Bom = 0;
    // For the line count of the raw bytes.
    int64_t m_RawLineFeeds = 0;
    uint64_t m_RawTotal = 0;
    char m_RawLast[2] = {0, 0};
    std::string m_RawHead;
    std::string m_Stash;
    size_t m_StashAt = 0;
    // Lines and the column (characters after the last line feed) of the text before Begin().
    int64_t m_LinesBefore = 0;
    int64_t m_ColumnBefore = 0;
    std::function<void(int64_t)> m_Watch;
    int64_t m_Watched = 0;
};

}  // namespace ostrella
