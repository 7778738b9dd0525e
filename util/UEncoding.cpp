// Encodings: the ANSI code page over glibc iconv, UTF-16 by hand, byte-order mark detection.
#include "util/UEncoding.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>

#include <iconv.h>

#include "util/UErrors.h"
#include "util/UFileUtils.h"
#include "util/UUnicode.h"

namespace ostrella {
namespace {

// The code page in force until SetAnsiCodePage is first called.
constexpr std::string_view kDefaultAnsiCodePage = "WINDOWS-1252";

// Guards g_codePage, which SetAnsiCodePage writes and AnsiCodePage copies out under the lock.
std::mutex g_codePageMutex;
std::string g_codePage(kDefaultAnsiCodePage);
// Bumped on every change so that each thread's cached converters notice it without a lock.
std::atomic<std::uint64_t> g_codePageGeneration{1};

// The value iconv_open returns when it cannot open a converter; TIconv uses it to mark that it
// holds no handle.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Owns one iconv handle and closes it on destruction unless opening failed; copying is deleted so
// each handle is closed exactly once.
struct TIconv {
    iconv_t handle = kNoConverter;
    TIconv() = default;
    TIconv(const char* to, const char* from) : handle(iconv_open(to, from)) {}
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    ~TIconv() {
        if (handle != kNoConverter) iconv_close(handle);
    }
};

// The converters of the current code page, one pair per thread (iconv handles keep state).
struct TAnsiConverters {
    // Starts at 0 while the global counter starts at 1, so a thread's first call to Converters
    // always builds its converters.
    std::uint64_t generation = 0;
    std::unique_ptr<TIconv> toUtf8;
    std::unique_ptr<TIconv> fromUtf8;
    // Bytes 0x80-0xFF that the code page leaves undefined; AnsiToUtf8 keeps them as U+0080-U+00FF,
    // so Utf8ToAnsi turns those code points back into the same bytes.
    std::array<bool, 256> undefined{};
};

// Converts each byte 0x80-0xFF on its own and marks it undefined only when iconv rejects it with
// EILSEQ; other failures, such as EINVAL for a byte that waits for more input, leave it marked as
// defined.
void FindUndefinedBytes(TAnsiConverters& converters) {
    const iconv_t cd = converters.toUtf8->handle;
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in = static_cast<char>(b);
        char out[8];
        char* inPtr = &in;
        char* outPtr = out;
        size_t inLeft = 1, outLeft = sizeof out;
        // Resets the converter's shift state so that the previous byte's outcome cannot affect
        // this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        converters.undefined[static_cast<size_t>(b)] = rc == static_cast<size_t>(-1) && errno == EILSEQ;
    }
}

// The generation is read before the code page name: if SetAnsiCodePage runs in between, the older
// generation is stored with the newer converters and the next call rebuilds them again rather than
// keeping stale ones.
TAnsiConverters& Converters() {
    thread_local TAnsiConverters converters;
    const std::uint64_t generation = g_codePageGeneration.load(std::memory_order_acquire);
    if (converters.generation != generation) {
        const std::string codePage = AnsiCodePage();
        converters.toUtf8 = std::make_unique<TIconv>("UTF-8", codePage.c_str());
        converters.fromUtf8 = std::make_unique<TIconv>(codePage.c_str(), "UTF-8");
        FindUndefinedBytes(converters);
        converters.generation = generation;
    }
    return converters;
}

// Pure ASCII input is returned unchanged by both conversions without calling iconv.
bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Standard UTF-8 encoding by range; for example U+00E9 gives 0xC0|3 = C3 and 0x80|0x29 = A9.
void AppendCodePoint(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the UTF-8 sequence that begins with lead byte b (1 for a stray byte).
size_t SequenceLength(unsigned char b) {
    // Bytes F5-FF cannot start a sequence, E0-EF start three-byte ones, and C2-DF two-byte ones;
    // continuation bytes 80-BF and the overlong leads C0 and C1 fall through to 1.
    if (b >= 0xF0 && b <= 0xF4) return 4;
    if (b >= 0xE0) return b <= 0xEF ? 3 : 1;
    if (b >= 0xC2) return 2;
    return 1;
}

// Decodes one UTF-8 sequence at text[i]; returns U+FFFD and advances one byte when invalid.
std::uint32_t NextCodePoint(std::string_view text, size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    const size_t length = SequenceLength(b0);
    // A one-byte result is either ASCII or a stray byte, which becomes U+FFFD.
    if (length == 1) {
        ++i;
        return b0 < 0x80 ? b0 : 0xFFFD;
    }
    // A sequence cut off by the end of the text is invalid; only its lead byte is consumed.
    if (i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for three and 0x07
    // for four.
    std::uint32_t c = b0 & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        // Only the lead byte is consumed, so the byte that broke the sequence is decoded afresh on
        // the next call.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Two-byte overlongs are already excluded by the lead byte check; E0 80 80 decodes to 0, below
    // 0x800, and is rejected, as are values above U+10FFFF and surrogates.
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return c;
}

void PutUnit(std::string& out, std::uint32_t unit, bool bigEndian) {
    const auto hi = static_cast<char>((unit >> 8) & 0xFF);
    const auto lo = static_cast<char>(unit & 0xFF);
    if (bigEndian) {
        out += hi;
        out += lo;
    } else {
        out += lo;
        out += hi;
    }
}

}  // namespace

// Names are compared exactly; "Ansi", "Auto Detect" and any unknown name all give Ansi.
TTextEncoding EncodingFromName(std::string_view name) {
    if (name == kEncodingUtf8) return TTextEncoding::Utf8;
    if (name == kEncodingUnicode) return TTextEncoding::Utf16LE;
    if (name == kEncodingUnicodeBigEndian) return TTextEncoding::Utf16BE;
    return TTextEncoding::Ansi;
}

std::string_view EncodingName(TTextEncoding encoding) {
    switch (encoding) {
        case TTextEncoding::Utf8: return kEncodingUtf8;
        case TTextEncoding::Utf16LE: return kEncodingUnicode;
        case TTextEncoding::Utf16BE: return kEncodingUnicodeBigEndian;
        case TTextEncoding::Ansi: break;
    }
    return kEncodingAnsi;
}

std::string_view BomBytes(TTextEncoding encoding) {
    switch (encoding) {
        case TTextEncoding::Utf8: return "\xEF\xBB\xBF";
        case TTextEncoding::Utf16LE: return "\xFF\xFE";
        case TTextEncoding::Utf16BE: return "\xFE\xFF";
        case TTextEncoding::Ansi: break;
    }
    return {};
}

// The name is probed with a throwaway converter before the lock is taken, so an empty or unknown
// name throws and leaves the code page unchanged; bumping the generation makes every thread
// rebuild its converters on its next conversion.
void SetAnsiCodePage(std::string_view codePage) {
    const std::string name(codePage);
    {
        const TIconv probe("UTF-8", name.c_str());
        if (name.empty() || probe.handle == kNoConverter)
            throw EConvertError("Unknown ANSI code page \"" + name + "\"");
    }
    const std::lock_guard lock(g_codePageMutex);
    g_codePage = name;
    g_codePageGeneration.fetch_add(1, std::memory_order_release);
}

std::string AnsiCodePage() {
    const std::lock_guard lock(g_codePageMutex);
    return g_codePage;
}

namespace {

// Runs the text through an iconv converter. At a sequence the converter cannot take, `skip`
// appends its replacement to `out` and returns how many input bytes it stands for (at least 1).
template <class TSkip>
std::string ConvertWithIconv(iconv_t cd, std::string_view text, std::size_t reserve, TSkip skip) {
    // Output is produced in 4096-byte chunks; after each iconv call whatever was written is
    // appended, also when the call stopped on an error.
    std::string out;
    out.reserve(reserve);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[4096];
    auto* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<size_t>(o - buffer));
        // A result other than -1 means all remaining input was converted.
        if (rc != static_cast<size_t>(-1)) break;
        // E2BIG only means the chunk is full; the loop continues where iconv stopped.
        if (errno == E2BIG) continue;
        // For any other error the consumed count gives the offset of the offending sequence; skip
        // reports how many bytes to pass, and the state is reset so conversion resumes cleanly
        // after it.
        const size_t used = skip(out, text.size() - inLeft);
        in += used;
        inLeft -= used;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace

std::string AnsiToUtf8(std::string_view bytes) {
    // The reserve is only a starting capacity; the string grows when needed.
    if (IsAscii(bytes)) return std::string(bytes);
    return ConvertWithIconv(Converters().toUtf8->handle, bytes, bytes.size() * 2,
                            [&](std::string& out, size_t offset) -> size_t {
                                // A byte the code page does not define (or a cut-off multi-byte
                                // character): keep its value.
                                AppendCodePoint(out, static_cast<unsigned char>(bytes[offset]));
                                return 1;
                            });
}

std::string Utf8ToAnsi(std::string_view text) {
    if (IsAscii(text)) return std::string(text);
    const TAnsiConverters& converters = Converters();
    return ConvertWithIconv(converters.fromUtf8->handle, text, text.size(),
                            [&](std::string& out, size_t offset) -> size_t {
                                size_t next = offset;
                                const std::uint32_t c = NextCodePoint(text, next);
                                // A code point U+0080-U+00FF whose byte the code page leaves
                                // undefined becomes that byte again, so U+0081 gives 0x81 when
                                // 0x81 is undefined; everything else, U+FFFD from invalid input
                                // included, gives '?'.
                                out += c >= 0x80 && c <= 0xFF && converters.undefined[c] ? static_cast<char>(c) : '?';
                                // The length of the rejected sequence, or 1 when NextCodePoint
                                // found it invalid.
                                return next - offset;
                            });
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    // Integer division drops an odd last byte.
    const size_t units = bytes.size() / 2;
    auto unitAt = [&](size_t k) -> std::uint32_t {
        const auto a = static_cast<unsigned char>(bytes[2 * k]);
        const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
        return bigEndian ? (static_cast<std::uint32_t>(a) << 8) | b : (static_cast<std::uint32_t>(b) << 8) | a;
    };
    for (size_t k = 0; k < units; ++k) {
        const std::uint32_t u = unitAt(k);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const std::uint32_t low = unitAt(k + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600; both units
                // are consumed.
                AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++k;
            } else {
                // The unit after an unpaired high surrogate is not consumed and is decoded on its
                // own.
                AppendCodePoint(out, 0xFFFD);
            }
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendCodePoint(out, 0xFFFD);
        } else {
            AppendCodePoint(out, u);
        }
    }
    return out;
}

std::string Utf8ToUtf16(std::string_view text, bool bigEndian) {
    std::string out;
    out.reserve(text.size() * 2);
    size_t i = 0;
    while (i < text.size()) {
        const std::uint32_t c = NextCodePoint(text, i);
        if (c >= 0x10000) {
            // The reverse of the pairing in Utf16ToUtf8: U+1F600 leaves 0xF600, whose top ten bits
            // 0x3D give D83D and low ten bits 0x200 give DE00.
            PutUnit(out, 0xD800 + ((c - 0x10000) >> 10), bigEndian);
            PutUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), bigEndian);
        } else {
            PutUnit(out, c, bigEndian);
        }
    }
    return out;
}

std::string DecodeText(std::string_view bytes, TTextEncoding encoding) {
    switch (encoding) {
        case TTextEncoding::Utf8: return IsValidUtf8(bytes) ? std::string(bytes) : std::string();
        case TTextEncoding::Utf16LE: return Utf16ToUtf8(bytes, false);
        case TTextEncoding::Utf16BE: return Utf16ToUtf8(bytes, true);
        case TTextEncoding::Ansi: break;
    }
    return AnsiToUtf8(bytes);
}

std::string DecodeUnmarkedText(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return AnsiToUtf8(bytes);
}

std::string EncodeText(std::string_view text, TTextEncoding encoding, bool withBom) {
    // Ansi has an empty mark, so withBom adds nothing for it.
    std::string out(withBom ? BomBytes(encoding) : std::string_view());
    switch (encoding) {
        case TTextEncoding::Utf8: out += text; break;
        case TTextEncoding::Utf16LE: out += Utf8ToUtf16(text, false); break;
        case TTextEncoding::Utf16BE: out += Utf8ToUtf16(text, true); break;
        case TTextEncoding::Ansi: out += Utf8ToAnsi(text); break;
    }
    return out;
}

std::string ReadBom(const std::filesystem::path& path) {
    const std::string head = ReadFileHead(path, 3);
    // Fewer than two bytes can hold no mark.
    if (head.size() < 2) return {};
    // The UTF-8 mark counts only when all three bytes are present and match.
    if (head.size() == 3 && head == "\xEF\xBB\xBF") return head;
    const std::string_view two(head.data(), 2);
    if (two == "\xFE\xFF" || two == "\xFF\xFE") return std::string(two);
    return {};
}

std::string_view BomEncodingName(std::string_view bom) {
    if (bom == "\xEF\xBB\xBF") return kEncodingUtf8;
    if (bom == "\xFF\xFE") return kEncodingUnicode;
    if (bom == "\xFE\xFF") return kEncodingUnicodeBigEndian;
    return kEncodingAnsi;
}

std::string_view GuessEncodingFromZeros(const std::filesystem::path& path) {
    const std::string head = ReadFileHead(path, 4);
    if (head.size() < 4) return kEncodingUtf8;
    // Zero bytes at offsets 0 and 2 mean high bytes come first, as in "\0A\0B"; this test runs
    // before the little-endian one.
    if (head[0] == '\0' && head[2] == '\0') return kEncodingUnicodeBigEndian;
    if (head[1] == '\0' && head[3] == '\0') return kEncodingUnicode;
    return kEncodingUtf8;
}

std::string_view DetectFileEncoding(const std::filesystem::path& path) {
    const std::string bom = ReadBom(path);
    if (!bom.empty()) return BomEncodingName(bom);
    return GuessEncodingFromZeros(path);
}

// The same rules as DetectFileEncoding, applied to bytes already in memory, so no file is opened
// and nothing throws.
std::string_view DetectEncodingOfHead(std::string_view head) {
    if (head.size() >= 3 && head.substr(0, 3) == "\xEF\xBB\xBF") return kEncodingUtf8;
    if (head.size() >= 2 && (head.substr(0, 2) == "\xFE\xFF" || head.substr(0, 2) == "\xFF\xFE"))
        return BomEncodingName(head.substr(0, 2));
    if (head.size() < 4) return kEncodingUtf8;
    if (head[0] == '\0' && head[2] == '\0') return kEncodingUnicodeBigEndian;
    if (head[1] == '\0' && head[3] == '\0') return kEncodingUnicode;
    return kEncodingUtf8;
}

}  // namespace ostrella
