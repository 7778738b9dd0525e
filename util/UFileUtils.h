// Small file helpers: sizes, names, whole-file reads and writes, file heads and tails.
// Every failure of the operating system is raised as EInOutError naming the file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ostrella {

// Throws EInOutError(errorCode, action + " \"" + path + "\": " + the system's text).
// action is for example "Cannot open file".
[[noreturn]] void RaiseInOutError(int errorCode, std::string_view action, const std::filesystem::path& path);

// The first count bytes of a file (fewer when it is shorter). Throws EInOutError.
std::string ReadFileHead(const std::filesystem::path& path, std::size_t count);
// The whole file as bytes. Throws EInOutError.
std::string ReadFileContents(const std::filesystem::path& path);
// Appends bytes to a file in one write, creating it when missing, and closes it again.
// Throws EInOutError (a missing folder gives ENOENT); bytes of a write that failed half-way (a
// full disk) are taken back.
void AppendBytesToFile(const std::filesystem::path& path, std::string_view bytes);
// Creates or truncates the file and writes the bytes. Throws EInOutError.
void WriteBytesToFile(const std::filesystem::path& path, std::string_view bytes);

// The size in bytes. Throws EInOutError when the file cannot be opened.
std::int64_t FileSize(const std::filesystem::path& path);
// "1023 Bytes", "1.500 KB", "1023.999 KB", "1.500 MB", "   1.500 GB" (printf %3.3f / %8.3f).
std::string FileSizeText(const std::filesystem::path& path, char decimalSeparator = '.');
std::string FileSizeText(std::int64_t size, char decimalSeparator = '.');
// Removes the first occurrence of the name's extension (from its last "." within the last path
// component): "a.xml.xml" → "a.xml", "data.xml_old.xml" → "data_old.xml"; unchanged without one.
std::string RemoveExt(std::string_view name);
// RemoveExt of the file name without its folder.
std::string FileNameWithoutExt(const std::filesystem::path& path);
// The file's last-write time. Throws EInOutError when it cannot be read.
std::chrono::system_clock::time_point FileModifiedTime(const std::filesystem::path& path);

// Text files are written as UTF-8 without byte-order mark, each line ended by CR LF.
// Nothing happens when path is empty. Throws EInOutError.
void WriteTextFile(std::string_view text, const std::filesystem::path& path);
void AppendLineToFile(std::string_view text, const std::filesystem::path& path);
// WriteTextFile(empty text, path): the empty text on success, otherwise the failure's message.
std::string TryWriteFile(const std::filesystem::path& path);

// The whole file decoded to UTF-8: by its byte-order mark (which is not part of the text), without
// one as UTF-8 when the bytes are valid UTF-8 and otherwise in the ANSI code page; split at
// CR LF, LF or CR and joined again with CR LF after every line. Throws EInOutError.
std::string ReadTextFile(const std::filesystem::path& path);
// The whole file decoded in the named encoding, line breaks kept as they are. "Auto Detect" or
// the empty name decode as ReadTextFile does (by the mark; without one UTF-8 when valid, else
// ANSI). A byte-order mark of the encoding at the start is dropped; "UTF-8" bytes that are not
// UTF-8 are read in the ANSI code page. Throws EInOutError.
std::string ReadTextFileAs(const std::filesystem::path& path, std::string_view encodingName);
// The first count characters (code points) of ReadTextFile; all of it when shorter. Reads only
// the head of the file (4 * count + 16 bytes); for an unmarked file the head's own bytes decide
// between UTF-8 and the ANSI code page.
std::string ReadTextPrefix(const std::filesystem::path& path, std::size_t count);
// The last min(maxBytes, size) bytes decoded in the ANSI code page (UTF-8 when they are valid
// UTF-8), ending at the first NUL byte; the empty text when the file does not exist.
std::string ReadTailText(const std::filesystem::path& path, std::size_t maxBytes);
// The last n lines, each followed by CR LF, when the text has more than n lines; otherwise (or
// when n is 0) the text itself.
std::string LastLinesOf(std::string_view text, std::size_t n);
// LastLinesOf(ReadTailText(path, 1 MiB), n).
std::string ReadLastLinesText(const std::filesystem::path& path, std::size_t n);
// The preview of a file: for lineCount < 3 and more than 100,000 bytes the first 100,000
// characters and the marker; for lineCount > 100 the first 80 lines, the marker and the last 20;
// otherwise the first 100 lines. The marker is CR LF CR LF "..." CR LF CR LF CR LF.
std::string FileHeadText(const std::filesystem::path& path, std::int64_t lineCount);

}  // namespace ostrella
