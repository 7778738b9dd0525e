// Lists the files of a folder (optionally with its sub-folders) that match a file mask.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrella {

// The separator between folder and name in the paths the folder set keeps.
inline constexpr char kPathDelim = '/';

// One scan of a folder. Usage: Clear, SetFolder / SetFilter / SetRecursive, Scan.
//
// Matching: Filter is a file mask ("*.xml", "*.*", "data?.xml"); several masks may be given
// separated by ";" ("*.xml;*.txt"), a file then matches when any of them does. A name matches a
// mask when the mask's wildcards match it without regard to case ("*.*" matches every name) and,
// unless the mask's extension is ".*", the name's extension equals the mask's extension exactly,
// letter case included ("*.xml" lists neither "a.XML" nor "b.xmlx"). Names containing "DS_Store"
// are skipped. Only regular files are listed (a FIFO or device could never be read as a source).
//
// Order: within a folder, names in the order the file system would list them on a case-
// insensitive volume (by case-folded name); the files of a folder come before those of its
// sub-folders, which are scanned in the same order when Recursive. A folder reached again
// through a symbolic link is not scanned twice.
//
// A folder that cannot be read contributes no files and no exception; the first such failure is
// kept in ErrorText ("Can not read folder " + folder + ": " + reason) for callers that report it.
class TFolderScanner {
public:
    // FileCount 0, FirstFile, Files and ErrorText empty.
    void Clear();

    // The folder to scan; a trailing separator is added when missing.
    void SetFolder(std::string_view folder);
    void SetFilter(std::string_view filter) { m_Filter = filter; }
    void SetRecursive(bool recursive) { m_Recursive = recursive; }
    void SetIncludeEmptyFirstFile(bool value) { m_IncludeEmptyFirstFile = value; }

    // Appends the matching files of Folder (and, when Recursive, of its sub-folders) to Files.
    void Scan();

    const std::string& Folder() const { return m_Folder; }
    const std::string& Filter() const { return m_Filter; }
    bool Recursive() const { return m_Recursive; }
    bool IncludeEmptyFirstFile() const { return m_IncludeEmptyFirstFile; }
    int FileCount() const { return m_FileCount; }
    // The first file found that is not empty (the first file at all with IncludeEmptyFirstFile).
    const std::string& FirstFile() const { return m_FirstFile; }
    // Full paths (Folder + relative path), in scanning order.
    const std::vector<std::string>& Files() const { return m_Files; }
    const std::string& ErrorText() const { return m_ErrorText; }

    // Whether a file name (without folder) is listed under the filter.
    static bool MatchesFilter(std::string_view name, std::string_view filter);
    // The extension of a name: from its last "." on, within the last path component; empty
    // when there is none.
    static std::string ExtractFileExt(std::string_view name);

private:
    void ScanFolder(const std::string& folder, std::vector<std::pair<uint64_t, uint64_t>>& visited);
    void NoteError(const std::string& folder, const std::string& reason);

    std::string m_Folder;
    std::string m_Filter;
    bool m_Recursive = false;
    bool m_IncludeEmptyFirstFile = false;
    int m_FileCount = 0;
    std::string m_FirstFile;
    std::vector<std::string> m_Files;
    std::string m_ErrorText;
};

}  // namespace ostrella
