// Backup copies, recent lists and save-dialog names of session files.
#include "persistence/USessionFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "persistence/UUserStateStore.h"
#include "util/UUserFolders.h"

namespace ostrella {

namespace {

constexpr std::string_view kItemPrefix = "Item";

std::string ItemName(std::size_t index) { return std::string(kItemPrefix) + std::to_string(index + 1); }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Creates the file with one empty line; returns the system's error text, or the empty text.
std::string CreateWithEmptyLine(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    const ssize_t written = ::write(fd, "\r\n", 2);
    const int writeError = errno;
    if (::close(fd) != 0 || written != 2) {
        const int error = written != 2 ? writeError : errno;
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return std::strerror(error);
    }
    return {};
}

}  // namespace

bool BackupSessionFile(const std::filesystem::path& fileName) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error)) return false;
    std::filesystem::path backup = fileName;
    backup += ".bak";
    // The session file may hold an enciphered password and be readable by its owner alone: the
    // older backup goes first, so the copy is a new file that never shows the text under a wider
    // mode than the session file's, and the mode is set to the session file's explicitly.
    const auto mode = std::filesystem::status(fileName, error).permissions();
    if (error) return false;
    std::filesystem::remove(backup, error);
    if (!std::filesystem::copy_file(fileName, backup, error) || error) return false;
    std::filesystem::permissions(backup, mode, error);
    return !error;
}

TSessionMruList::TSessionMruList(IUserStateStore& store, std::string_view subKey, std::size_t maxItems)
    : m_store(store), m_key(std::string(kOstrellaStateKey) + "\\" + std::string(subKey)), m_maxItems(maxItems) {}

std::vector<std::string> TSessionMruList::Items() const {
    std::vector<std::string> items;
    // Item1, Item2, ... until the first gap; anything else under the key is not ours.
    for (std::size_t i = 0;; ++i) {
        const auto value = m_store.ReadString(m_key, ItemName(i));
        if (!value) break;
        if (!value->empty()) items.push_back(*value);
    }
    return items;
}

void TSessionMruList::Store(const std::vector<std::string>& items) {
    const std::size_t old = Items().size();
    for (std::size_t i = 0; i < items.size(); ++i) m_store.WriteString(m_key, ItemName(i), items[i]);
    for (std::size_t i = items.size(); i < std::max(old, items.size() + 1); ++i) m_store.DeleteValue(m_key, ItemName(i));
}

void TSessionMruList::Add(const std::string& fileName) {
    if (fileName.empty()) return;
    std::vector<std::string> items = Items();
    items.erase(std::remove(items.begin(), items.end(), fileName), items.end());
    items.insert(items.begin(), fileName);
    if (items.size() > m_maxItems) items.resize(m_maxItems);
    Store(items);
}

void TSessionMruList::Remove(const std::string& fileName) {
    std::vector<std::string> items = Items();
    const auto end = std::remove(items.begin(), items.end(), fileName);
    if (end == items.end()) return;
    items.erase(end, items.end());
    Store(items);
}

void TSessionMruList::Clear() { Store({}); }

std::filesystem::path DefaultSessionFolder() { return DocumentsFolder() / "Ostrella"; }

TSessionFileNameCheck CheckSessionFileName(std::string_view name, std::string_view defaultExt,
                                           const std::filesystem::path& sessionFolder) {
    TSessionFileNameCheck result;
    const std::string_view trimmed = TrimBlanks(name);
    if (trimmed.empty()) {
        result.message = "Please choose/enter Session file.";
        return result;
    }
    std::filesystem::path path{std::string(trimmed)};
    if (!path.has_parent_path()) {
        std::string bare(trimmed);
        std::replace(bare.begin(), bare.end(), ' ', '_');
        std::error_code ignored;
        std::filesystem::create_directories(sessionFolder, ignored);
        path = sessionFolder / bare;
    }
    if (!path.has_extension()) path += "." + std::string(defaultExt);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        const std::string failure = CreateWithEmptyLine(path);
        if (!failure.empty()) {
            result.message = "Can not create Session file \"" + path.string() + "\": " + failure +
                             ", please select another file.";
            return result;
        }
    }
    result.accepted = true;
    result.fileName = path.string();
    return result;
}

}  // namespace ostrella
