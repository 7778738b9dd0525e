// Session files and config.ini: Windows INI files read and written key by key.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ostrella {

// An INI file on disk with the semantics of the Windows profile functions:
// - section names and keys compare without regard to case (Unicode);
// - reading drops surrounding blanks and one pair of enclosing quotation marks; values are
//   read whole, however long;
// - every Write changes one key in the file on disk at once: an existing key is replaced in
//   place, a new key is appended to the end of its section, a new section to the end of the
//   file; nothing is ever removed by a write;
// - booleans are written "1"/"0" and read as integers (true when not 0; a non-integer reads
//   as the default); integers may be written in hexadecimal as "0x" + hex digits;
// - files are read as UTF-16 (with byte-order mark), UTF-8 (with or without mark) or, when
//   the text is not valid UTF-8, in the ANSI code page setting; they are written as UTF-8.
// The object holds only the path: every call reads (and a write rewrites) the file, so two
// objects on one path never disagree. Throws EOstrellaError naming the file when it cannot be
// read or written.
class TIniFile {
public:
    explicit TIniFile(std::filesystem::path path);

    const std::filesystem::path& FileName() const { return m_path; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    int64_t ReadInteger(std::string_view section, std::string_view key, int64_t defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int64_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // Keys of a section in file order; empty when the section is absent.
    std::vector<std::string> ReadSection(std::string_view section) const;
    // Names of all sections in file order.
    std::vector<std::string> ReadSections() const;
    // The whole text of the file, decoded as above. Throws EOstrellaError naming the file when
    // it is missing or cannot be read.
    std::string ReadText() const;
    // Appends an empty section "[section]" when the file has none of that name.
    void AddSection(std::string_view section);
    // Removes a key or a whole section (for the few callers that explicitly clear state).
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

private:
    std::filesystem::path m_path;
};

}  // namespace ostrella
