// Folder options: session keys, the scan, item paths and moving the finished files.
#include "source/UFolderChoiceOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "logging/ULog.h"
#include "persistence/UIniFile.h"
#include "source/UFileSourceOptions.h"
#include "util/UErrors.h"
#include "util/UFileUtils.h"

namespace ostrella {

namespace {

// Removes every leading separator, so "//d.xml" becomes "d.xml" and a text made only of separators
// becomes empty.
std::string_view DropLeadingDelims(std::string_view text) {
    while (!text.empty() && text.front() == kPathDelim) text.remove_prefix(1);
    return text;
}

std::string NameOf(std::string_view path) {
    // Takes the text after the last separator, or the whole path when there is none. For example,
    // "/in/sub/c.xml" gives "c.xml".
    const size_t slash = path.rfind(kPathDelim);
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Moves a file without ever replacing an existing one. Returns the empty text on success, else
// the reason.
std::string MoveWithoutReplacing(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the rename fail with EEXIST when the target name is taken, so an
    // existing file is never replaced on this path.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    int error = errno;
    // EINVAL and ENOSYS are the codes for a file system or kernel that cannot do an exclusive
    // rename.
    if (error == EINVAL || error == ENOSYS) {
        // The file system cannot rename exclusively: a hard link fails when the name is taken.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return {};
        }
        // The error now comes from link, so a link refused across file systems (EXDEV) still
        // reaches the copy below.
        error = errno;
    }
    // EXDEV means source and target are on different file systems, where neither rename nor link
    // can work.
    if (error == EXDEV) {
        // Another file system: copy (refusing an existing target), then remove the original.
        std::error_code copyError;
        // With copy_options::none an existing target is an error, so copy_file returns false and
        // fills copyError instead of overwriting.
        if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, copyError)) {
            return copyError.message();
        }
        std::error_code removeError;
        // If the original cannot be removed, the copy is deleted again so the file ends up in one
        // place only, at its source. The fallback text covers remove returning false without
        // setting an error code.
        if (!std::filesystem::remove(from, removeError)) {
            std::error_code ignored;
            std::filesystem::remove(to, ignored);
            return removeError ? removeError.message() : std::string("the file could not be removed");
        }
        return {};
    }
    // strerror gives texts such as "File exists", which AfterConvertAll puts into its debug line.
    return std::strerror(error);
}

}  // namespace

// The scanner is created here and never reset, so every method may dereference m_Scanner.
TFolderChoiceOptions::TFolderChoiceOptions() : m_Scanner(std::make_unique<TFolderScanner>()) {}

TFolderChoiceOptions::~TFolderChoiceOptions() = default;

// The order of the writes fixes the key order within the section. AddFileNameColumn and
// WithoutFileExt are not written, so they reset to false on load.
void TFolderChoiceOptions::SaveToFile(TIniFile& file, std::string_view section) {
    file.WriteString(section, "DataFolder", m_DataFolder);
    file.WriteBool(section, "Recursive", m_Recursive);
    file.WriteString(section, "Filter", m_Filter);
    file.WriteBool(section, "MoveFiles", m_MoveFiles);
    file.WriteString(section, "MoveToFolder", m_MoveToFolder);
}

void TFolderChoiceOptions::LoadFromFile(const TIniFile& file, std::string_view section) {
    m_DataFolder = file.ReadString(section, "DataFolder", "");
    m_Recursive = file.ReadBool(section, "Recursive", false);
    m_Filter = file.ReadString(section, "Filter", "");
    m_MoveFiles = file.ReadBool(section, "MoveFiles", false);
    m_MoveToFolder = file.ReadString(section, "MoveToFolder", "");
    // The legacy "Ext" key is only read when "Filter" is missing or empty. For example, Ext=xml
    // gives "*.xml", and Ext=all gives "*.*".
    if (m_Filter.empty()) {
        const std::string ext = file.ReadString(section, "Ext", "");
        m_Filter = (ext.empty() || ext == "all") ? "*.*" : "*." + ext;
    }
    // The scan runs right after the keys are read, so the file list and relative names match the
    // loaded folder.
    Refresh();
}

// An object of another type is never equal. Paths and filters are compared as exact,
// case-sensitive strings, so "/IN" differs from "/in". The move settings and the two item flags
// are not compared.
bool TFolderChoiceOptions::SameAs(const TDataConvertModel& other) const {
    const auto* that = dynamic_cast<const TFolderChoiceOptions*>(&other);
    return that != nullptr && m_DataFolder == that->m_DataFolder && m_Filter == that->m_Filter &&
           m_Recursive == that->m_Recursive;
}

void TFolderChoiceOptions::Refresh() {
    // The lists are cleared before the empty-folder check, so unsetting the folder also empties
    // them.
    m_Scanner->Clear();
    m_RelativeNames.clear();
    // No folder chosen yet: nothing to list (the folder would otherwise become the root folder).
    if (m_DataFolder.empty()) return;
    m_Scanner->SetFolder(m_DataFolder);
    m_Scanner->SetFilter(m_Filter);
    m_Scanner->SetRecursive(m_Recursive);
    m_Scanner->Scan();
    // m_RelativeNames has the same order and index as the scanner's Files, so index i in one names
    // the same file as index i in the other.
    for (const std::string& path : m_Scanner->Files()) m_RelativeNames.push_back(RelativeName(path));
}

std::string TFolderChoiceOptions::RelativeName(std::string_view path) const {
    if (m_DataFolder.empty()) return std::string(path);
    // This finds the first occurrence anywhere in the path, not only at its start. For folder
    // "/data/in", the path "/data/in/sub/b.xml" gives "sub/b.xml".
    const size_t at = path.find(m_DataFolder);
    if (at == std::string_view::npos) return std::string(path);
    return std::string(DropLeadingDelims(path.substr(at + m_DataFolder.size())));
}

std::string TFolderChoiceOptions::FullPath(std::string_view name) const {
    // A name that already contains the folder, such as a path from the scan, is returned as is.
    // Otherwise "/other/e.xml" becomes "/data/in/other/e.xml". The folder is non-empty below, so
    // back() is valid.
    if (m_DataFolder.empty() || name.find(m_DataFolder) != std::string_view::npos) return std::string(name);
    std::string path = m_DataFolder;
    if (path.back() != kPathDelim) path += kPathDelim;
    return path + std::string(DropLeadingDelims(name));
}

std::string TFolderChoiceOptions::FirstFile() const { return m_Scanner->FirstFile(); }

int TFolderChoiceOptions::FileCount() const { return m_Scanner->FileCount(); }

// Scanned paths contain the folder, so FullPath returns them unchanged. Only file source options
// receive the two flags; any other kind of source just gets the path.
void TFolderChoiceOptions::ConfigureItemSource(TSourceOptions& itemOptions, int index) {
    const auto& files = m_Scanner->Files();
    if (index < 0 || static_cast<size_t>(index) >= files.size()) {
        throw EOstrellaError("List index out of bounds (" + std::to_string(index) + ")");
    }
    if (auto* fileOptions = dynamic_cast<TFileSourceOptions*>(&itemOptions)) {
        fileOptions->SetAddFileNameColumn(m_AddFileNameColumn);
        fileOptions->SetWithoutFileExt(m_WithoutFileExt);
    }
    itemOptions.SetSource(FullPath(files[static_cast<size_t>(index)]));
}

int TFolderChoiceOptions::IndexOfFile(std::string_view name) const {
    // A relative name is first turned into a full path, so "sub/b.xml" and the full scanned path
    // find the same index. The search is a linear, exact comparison.
    const std::string path = FullPath(name);
    const auto& files = m_Scanner->Files();
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i] == path) return static_cast<int>(i);
    }
    return -1;
}

std::string TFolderChoiceOptions::ItemName(std::string_view path) const { return RemoveExt(RelativeName(path)); }

// Each file is moved by its bare name, so files from sub-folders land directly in MoveToFolder,
// and a second file with the same name is refused. A failure is only logged; the loop goes on with
// the next path.
void TFolderChoiceOptions::AfterConvertAll(const std::vector<std::string>& paths) {
    if (!m_MoveFiles) return;
    TLogger& log = TLog::Global();
    if (m_MoveToFolder.empty()) {
        // Without a folder the files would land in the root folder; they stay where they are.
        log.Debug("MoveToFolder is empty, no file is moved");
        return;
    }
    std::string folder = m_MoveToFolder;
    if (folder.back() != kPathDelim) folder += kPathDelim;
    for (const std::string& path : paths) {
        const std::string target = folder + NameOf(path);
        const std::string failure = MoveWithoutReplacing(path, target);
        if (failure.empty()) {
            log.Debug("Move file " + path + " to " + target);
        } else {
            log.Debug("Can not move file " + path + " to " + target + ": " + failure);
        }
    }
}

// With no folder set, only the filter is shown.
std::string TFolderChoiceOptions::GetDisplayText() const {
    std::string text = m_DataFolder;
    if (!text.empty() && text.back() != kPathDelim) text += kPathDelim;
    return text + m_Filter;
}

}  // namespace ostrella
