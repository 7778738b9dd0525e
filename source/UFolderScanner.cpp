// Folder scanning with Windows-style masks, so that session files keep listing the same files.
#include "source/UFolderScanner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include "util/UUnicode.h"

namespace ostrella {

namespace {

// '*' any run of characters, '?' one byte; both texts already case-folded.
bool WildcardMatch(std::string_view text, std::string_view mask) {
    // starMask remembers the last '*' and starText the text position it has matched up to. On a
    // mismatch the star takes one more character and matching resumes after it. For example,
    // "a.b.xml" against "*.xml" first fails at ".b", then succeeds when the star covers "a.b".
    size_t t = 0, m = 0, starMask = std::string_view::npos, starText = 0;
    while (t < text.size()) {
        if (m < mask.size() && (mask[m] == '?' || mask[m] == text[t])) {
            ++t;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starText = t;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

// Only spaces and tabs are trimmed.
std::string Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return std::string(text.substr(begin, end - begin));
}

bool MatchesMask(std::string_view name, std::string_view mask) {
    const std::string ext = TFolderScanner::ExtractFileExt(mask);
    // The extension is compared before case folding, so "a.XML" fails "*.xml". A mask "*" has an
    // empty extension and therefore takes only names without a dot, while "*.*" skips this check.
    if (ext != ".*" && TFolderScanner::ExtractFileExt(name) != ext) return false;
    // As on Windows, "*.*" and "*" also take names without a dot.
    if (mask == "*.*" || mask == "*") return true;
    return WildcardMatch(FoldCase(name), FoldCase(mask));
}

struct TEntry {
    // The case-folded name is the sort key, and name breaks ties between names that fold to the
    // same key.
    std::string key;  // case-folded name, for the listing order
    std::string name;
    bool isFile = false;
    bool isFolder = false;
    int64_t size = 0;
};

}  // namespace

std::string TFolderScanner::ExtractFileExt(std::string_view name) {
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    // The extension includes its dot and comes from the last dot. It is empty when there is no dot
    // or the dot lies before the last separator, so "a.xml.xml" gives ".xml" and "d.x/f" gives "".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return std::string(name.substr(dot));
}

bool TFolderScanner::MatchesFilter(std::string_view name, std::string_view filter) {
    size_t start = 0;
    // Masks are split on ';', trimmed, and empty pieces are skipped. start grows to size + 1 after
    // the last piece, which ends the loop.
    while (start <= filter.size()) {
        size_t end = filter.find(';', start);
        if (end == std::string_view::npos) end = filter.size();
        const std::string mask = Trim(filter.substr(start, end - start));
        if (!mask.empty() && MatchesMask(name, mask)) return true;
        start = end + 1;
    }
    return false;
}

// Only the results are reset; the folder, filter and recursion settings stay.
void TFolderScanner::Clear() {
    m_FileCount = 0;
    m_FirstFile.clear();
    m_Files.clear();
    m_ErrorText.clear();
}

void TFolderScanner::SetFolder(std::string_view folder) {
    m_Folder = folder;
    // The folder always ends with a separator, so an empty folder becomes the root folder.
    if (m_Folder.empty() || m_Folder.back() != kPathDelim) m_Folder += kPathDelim;
}

void TFolderScanner::Scan() {
    // The list of (device, inode) pairs is new for each Scan. It lets a folder reached twice
    // through links be listed only once.
    std::vector<std::pair<uint64_t, uint64_t>> visited;
    ScanFolder(m_Folder, visited);
}

void TFolderScanner::NoteError(const std::string& folder, const std::string& reason) {
    // Only the first error is kept.
    if (m_ErrorText.empty()) m_ErrorText = "Can not read folder " + folder + ": " + reason;
}

void TFolderScanner::ScanFolder(const std::string& folder, std::vector<std::pair<uint64_t, uint64_t>>& visited) {
    struct stat folderStat {};
    if (::stat(folder.c_str(), &folderStat) != 0) {
        NoteError(folder, std::strerror(errno));
        return;
    }
    if (!S_ISDIR(folderStat.st_mode)) {
        NoteError(folder, std::strerror(ENOTDIR));
        return;
    }
    const std::pair<uint64_t, uint64_t> id{folderStat.st_dev, folderStat.st_ino};
    if (std::find(visited.begin(), visited.end(), id) != visited.end()) return;
    visited.push_back(id);

    std::vector<TEntry> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        NoteError(folder, error.message());
        return;
    }
    // An error while listing stops this folder, but the entries gathered so far are still used.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            NoteError(folder, error.message());
            break;
        }
        TEntry entry;
        entry.name = it->path().filename().string();
        std::error_code statError;
        // Status follows links, so a link to a file counts as a file and a link to a folder is
        // scanned.
        const auto status = it->status(statError);  // follows symbolic links
        if (statError) continue;                    // a dangling link is no file
        entry.isFile = std::filesystem::is_regular_file(status);
        entry.isFolder = std::filesystem::is_directory(status);
        if (entry.isFile) {
            const auto size = it->file_size(statError);
            // A size that cannot be read counts as 0, so such a file is treated as empty for the
            // first-file rule.
            entry.size = statError ? 0 : static_cast<int64_t>(size);
        }
        entry.key = FoldCase(entry.name);
        entries.push_back(std::move(entry));
    }
    // Sorting makes the listing order independent of the order the system returns entries in.
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        return a.key != b.key ? a.key < b.key : a.name < b.name;
    });

    for (const TEntry& entry : entries) {
        if (!entry.isFile) continue;
        // Any name containing "DS_Store" is skipped.
        if (entry.name.find("DS_Store") != std::string::npos) continue;
        if (!MatchesFilter(entry.name, m_Filter)) continue;
        const std::string path = folder + entry.name;
        ++m_FileCount;
        m_Files.push_back(path);
        if (m_FirstFile.empty()) {
            m_FirstFile = path;
            // The first file is cleared again when it is empty and empty first files are not
            // allowed, so the next matching file gets its turn. The empty file still stays in
            // Files and in the count.
            if (entry.size == 0 && !m_IncludeEmptyFirstFile) m_FirstFile.clear();
        }
    }
    // Sub-folders are scanned depth-first, in sorted order, after all files of this folder.
    if (!m_Recursive) return;
    for (const TEntry& entry : entries) {
        if (entry.isFolder) ScanFolder(folder + entry.name + kPathDelim, visited);
    }
}

}  // namespace ostrella
