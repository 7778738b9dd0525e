// Per-user state store over one INI file in the per-user folder.
#include "persistence/UUserStateStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "persistence/UIniFile.h"
#include "util/UErrors.h"
#include "util/UUnicode.h"
#include "util/UUserFolders.h"

namespace ostrella {
namespace {

// "\Software\Quorlane\" → "Software\Quorlane".
std::string NormalKey(std::string_view key) {
    while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
    while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    return std::string(key);
}

// The unnamed value is kept under "@". A write under "" and one under "@" therefore land in the
// same entry.
std::string StoredName(std::string_view name) { return name.empty() ? std::string("@") : std::string(name); }

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// True when the folded section name is the key itself or lies below it.
bool IsAtOrBelow(const std::string& foldedSection, const std::string& foldedKey) {
    // The check of the character after the prefix keeps a key from matching a sibling that merely
    // starts with it. With key "a\b", the section "a\b\c" is below it, but "a\bc" is not.
    return foldedSection == foldedKey ||
           (foldedSection.size() > foldedKey.size() && foldedSection.compare(0, foldedKey.size(), foldedKey) == 0 &&
            foldedSection[foldedKey.size()] == '\\');
}

// Holds an exclusive lock on "<store>.lock" for its life, so that a write's read-change-rename
// of the store never interleaves with another process's (the window and an unattended run both
// record recent sessions). Without the lock file (a read-only folder) the write goes ahead
// unlocked and fails or succeeds on its own.
class TStoreLock {
public:
    explicit TStoreLock(const std::filesystem::path& store) {
        const std::string name = store.string() + ".lock";
        // O_CREAT makes the lock file on first use, readable by the owner only. O_CLOEXEC keeps
        // the descriptor from passing into programs started by exec.
        m_fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) return;
        // A wait for the lock that a signal breaks off is retried. On any other error the loop
        // ends and the write goes ahead without the lock.
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~TStoreLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }
    TStoreLock(const TStoreLock&) = delete;
    TStoreLock& operator=(const TStoreLock&) = delete;

private:
    int m_fd = -1;
};

// A function-local static, so the store holder exists on first call, whatever order the statics
// are built in.
std::unique_ptr<IUserStateStore>& CurrentStore() {
    static std::unique_ptr<IUserStateStore> store;
    return store;
}

}  // namespace

std::optional<bool> ParseStateBool(std::string_view text) {
    if (SameText(text, "True")) return true;
    if (SameText(text, "False")) return false;
    // An optional sign is skipped, so "-1" and "+1" read as true, and "-" alone leaves nothing and
    // reads as no value.
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    // Digits are only checked, never converted, so an integer of any length parses without
    // overflow. "00" is false; "0100" is true.
    bool zero = true;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        if (c != '0') zero = false;
    }
    return !zero;
}

int64_t IUserStateStore::ReadInteger(std::string_view key, std::string_view name, int64_t defaultValue) const {
    const auto text = ReadString(key, name);
    // The empty text must be caught here, because strtoll on "" stops at the start. The end check
    // alone would accept it and return 0.
    if (!text || text->empty()) return defaultValue;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text->c_str(), &end, 10);
    // ERANGE covers values beyond the 64-bit range. The end check refuses trailing text such as
    // "12x". Both read as the default.
    if (errno != 0 || end != text->c_str() + text->size()) return defaultValue;
    return value;
}

bool IUserStateStore::WriteInteger(std::string_view key, std::string_view name, int64_t value) {
    return WriteString(key, name, std::to_string(value));
}

bool IUserStateStore::ReadBool(std::string_view key, std::string_view name, bool defaultValue) const {
    const auto text = ReadString(key, name);
    if (!text) return defaultValue;
    return ParseStateBool(*text).value_or(defaultValue);
}

bool IUserStateStore::WriteBool(std::string_view key, std::string_view name, bool value) {
    return WriteString(key, name, value ? "1" : "0");
}

TIniUserStateStore::TIniUserStateStore(std::filesystem::path fileName) : m_fileName(std::move(fileName)) {}

// Opened without O_TRUNC, so an existing file keeps its content. The 0600 mode only applies when
// the file is created.
bool TIniUserStateStore::PrepareFile() {
    // Created readable by the user only before the first write; later writes keep that mode.
    const int fd = ::open(m_fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::optional<std::string> TIniUserStateStore::ReadString(std::string_view key, std::string_view name) const {
    try {
        const TIniFile ini(m_fileName);
        const std::string section = NormalKey(key);
        // The existence check separates an absent value (nullopt) from a stored empty one. Without
        // it, both would read as "" through the default below.
        if (!ini.ValueExists(section, StoredName(name))) return std::nullopt;
        return ini.ReadString(section, StoredName(name), "");
    } catch (const EOstrellaError&) {
        return std::nullopt;
    }
}

bool TIniUserStateStore::WriteString(std::string_view key, std::string_view name, std::string_view value) {
    // Refused before taking the lock, so a value with a line break never touches the file and the
    // old value stays.
    if (HasLineBreak(value)) return false;
    try {
        // The lock is held across both the file preparation and the write. It is released when the
        // block ends, including when the write throws.
        const TStoreLock lock(m_fileName);
        if (!PrepareFile()) return false;
        TIniFile(m_fileName).WriteString(NormalKey(key), StoredName(name), value);
        return true;
    } catch (const EOstrellaError&) {
        return false;
    }
}

bool TIniUserStateStore::KeyExists(std::string_view key) const {
    try {
        const std::string folded = FoldCase(NormalKey(key));
        for (const auto& section : TIniFile(m_fileName).ReadSections())
            if (IsAtOrBelow(FoldCase(section), folded)) return true;
        return false;
    } catch (const EOstrellaError&) {
        return false;
    }
}

bool TIniUserStateStore::CreateKey(std::string_view key) {
    // A key that exists only through a subkey counts as present, so no empty section is added for
    // a parent path.
    if (KeyExists(key)) return true;
    try {
        const TStoreLock lock(m_fileName);
        if (!PrepareFile()) return false;
        TIniFile(m_fileName).AddSection(NormalKey(key));
        return true;
    } catch (const EOstrellaError&) {
        return false;
    }
}

// Names come back in the order of the section's entries. The stored "@" turns back into the empty
// name of the unnamed value.
std::vector<std::string> TIniUserStateStore::ValueNames(std::string_view key) const {
    try {
        auto names = TIniFile(m_fileName).ReadSection(NormalKey(key));
        for (auto& name : names)
            if (name == "@") name.clear();
        return names;
    } catch (const EOstrellaError&) {
        return {};
    }
}

std::vector<std::string> TIniUserStateStore::SubKeyNames(std::string_view key) const {
    std::vector<std::string> result;
    try {
        const std::string normal = NormalKey(key);
        const std::string folded = FoldCase(normal);
        std::vector<std::string> foldedResult;
        for (const auto& section : TIniFile(m_fileName).ReadSections()) {
            const std::string foldedSection = FoldCase(section);
            // Skips the key's own section and any section not below it.
            if (foldedSection == folded || !IsAtOrBelow(foldedSection, folded)) continue;
            // The first path component after the key, in the section's own spelling, is the child.
            // For key "Software\Quorlane" and section "Software\Quorlane\MysqlList\db1", rest is
            // "MysqlList\db1" and the child is "MysqlList".
            const std::string rest = NormalKey(section).substr(normal.size() + 1);
            std::string child = rest.substr(0, rest.find('\\'));
            std::string foldedChild = FoldCase(child);
            // Children that differ only by case, or that come from deeper sections, are listed
            // once, in the spelling and position of the first section seen.
            if (std::find(foldedResult.begin(), foldedResult.end(), foldedChild) != foldedResult.end()) continue;
            foldedResult.push_back(std::move(foldedChild));
            result.push_back(std::move(child));
        }
    } catch (const EOstrellaError&) {
        return {};
    }
    return result;
}

bool TIniUserStateStore::DeleteValue(std::string_view key, std::string_view name) {
    try {
        const TStoreLock lock(m_fileName);
        TIniFile(m_fileName).DeleteKey(NormalKey(key), StoredName(name));
        return true;
    } catch (const EOstrellaError&) {
        return false;
    }
}

bool TIniUserStateStore::DeleteKey(std::string_view key) {
    try {
        const TStoreLock lock(m_fileName);
        TIniFile ini(m_fileName);
        const std::string folded = FoldCase(NormalKey(key));
        // Removes the key's own section and every section below it, each matched without regard to
        // case.
        for (const auto& section : ini.ReadSections())
            if (IsAtOrBelow(FoldCase(section), folded)) ini.EraseSection(section);
        return true;
    } catch (const EOstrellaError&) {
        return false;
    }
}

std::filesystem::path DefaultUserStateFile() { return GetUserDataFolder("Ostrella") / "state.ini"; }

IUserStateStore& UserStateStore() {
    auto& store = CurrentStore();
    // Built lazily, so a store set to null is rebuilt from the current environment on the next
    // call.
    if (!store) store = std::make_unique<TIniUserStateStore>(DefaultUserStateFile());
    return *store;
}

void SetUserStateStore(std::unique_ptr<IUserStateStore> store) { CurrentStore() = std::move(store); }

}  // namespace ostrella
