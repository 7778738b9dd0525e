// Text encodings: their names, the process's ANSI code page, conversions to and from UTF-8
// and the detection of a file's encoding from its byte-order mark.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ostrella {

// The names under which encodings are chosen, stored and shown; compared exactly.
inline constexpr std::string_view kEncodingAnsi = "Ansi";
inline constexpr std::string_view kEncodingUtf8 = "UTF-8";
inline constexpr std::string_view kEncodingUnicode = "Unicode";  // UTF-16 little-endian
inline constexpr std::string_view kEncodingUnicodeBigEndian = "Unicode Big Endian";
inline constexpr std::string_view kEncodingAutoDetect = "Auto Detect";  // not an encoding

enum class TTextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// The encoding a name stands for; any name other than the three Unicode names is Ansi
// ("Auto Detect" included: resolve it from the file first).
TTextEncoding EncodingFromName(std::string_view name);
std::string_view EncodingName(TTextEncoding encoding);
// The byte-order mark of an encoding; empty for Ansi.
std::string_view BomBytes(TTextEncoding encoding);

// The code page that plays the part of the system's ANSI code page, as an iconv name.
// Process-wide; "WINDOWS-1252" until set. Safe to read from any thread.
// SetAnsiCodePage throws EConvertError naming the code page when iconv does not know it.
void SetAnsiCodePage(std::string_view codePage);
std::string AnsiCodePage();

// ANSI bytes to UTF-8. Bytes the code page leaves undefined keep their value as a code point
// (0x81 becomes U+0081), so nothing is lost.
std::string AnsiToUtf8(std::string_view bytes);
// UTF-8 to ANSI bytes; a character the code page cannot hold becomes '?'.
std::string Utf8ToAnsi(std::string_view text);
// UTF-16 bytes to UTF-8. An unpaired surrogate becomes U+FFFD; an odd last byte is ignored.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);
// UTF-8 to UTF-16 bytes; invalid UTF-8 sequences become U+FFFD.
std::string Utf8ToUtf16(std::string_view text, bool bigEndian);

// Decodes bytes (without a byte-order mark) to UTF-8. UTF-8 decoding is strict: bytes that are
// not well-formed UTF-8, a sequence cut off at the end included, give the empty text.
std::string DecodeText(std::string_view bytes, TTextEncoding encoding);
// Decodes bytes that carry no byte-order mark and no declared encoding: UTF-8 when they are
// valid UTF-8, otherwise the ANSI code page.
std::string DecodeUnmarkedText(std::string_view bytes);
// Encodes UTF-8 text, preceded by the encoding's byte-order mark when withBom is true.
std::string EncodeText(std::string_view text, TTextEncoding encoding, bool withBom);

// The byte-order mark at the start of a file: EF BB BF, FE FF or FF FE, else empty.
// Throws EInOutError naming the file when it cannot be opened.
std::string ReadBom(const std::filesystem::path& path);
// "UTF-8", "Unicode" or "Unicode Big Endian" for the three marks, "Ansi" for anything else.
std::string_view BomEncodingName(std::string_view bom);
// From the zero bytes among the first four: "Unicode Big Endian", "Unicode" or "UTF-8".
// Throws EInOutError when the file cannot be opened.
std::string_view GuessEncodingFromZeros(const std::filesystem::path& path);
// The mark's encoding when the file has one, otherwise GuessEncodingFromZeros; never "Ansi".
// Throws EInOutError when the file cannot be opened.
std::string_view DetectFileEncoding(const std::filesystem::path& path);
// DetectFileEncoding of a file that starts with `head` (its first four bytes or, when shorter, all).
std::string_view DetectEncodingOfHead(std::string_view head);

}  // namespace ostrella
