// Session files around their keys: the backup copy made before a save, the lists of recently
// used session files, and the check of a file name chosen in the save dialog.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ostrella {

class IUserStateStore;

// Subkeys below "Software\Quorlane\Ostrella" of the recent lists: one-to-one sessions (.xif) and
// N-to-1 sessions (.xin).
inline constexpr std::string_view kSessionListSubKey = "SessionList";
inline constexpr std::string_view kNTo1SessionListSubKey = "NTo1SessionList";

// Before a session is saved over an existing file, that file is copied to the same name + ".bak"
// (an older ".bak" is replaced) with the session file's mode. Returns false when there was nothing to copy or the copy failed;
// a failure is not reported otherwise and never stops the save.
bool BackupSessionFile(const std::filesystem::path& fileName);

// The list of recently used session files of one conversion type, most recent first, kept in the
// per-user state store under "Software\Quorlane\Ostrella\" + subkey as the values "Item1",
// "Item2", ... (Item1 the most recent). Paths compare exactly (the file system tells letter case
// apart). The store never throws, so neither does the list.
class TSessionMruList {
public:
    static constexpr std::size_t kDefaultMaxItems = 10;

    // The store must outlive the list.
    TSessionMruList(IUserStateStore& store, std::string_view subKey, std::size_t maxItems = kDefaultMaxItems);

    // Puts the file first (moving it up when already listed) and drops the oldest entries beyond
    // MaxItems. Every save under a name and every load adds its file. An empty name is ignored.
    void Add(const std::string& fileName);
    // Takes a file off the list (for an entry whose file no longer exists).
    void Remove(const std::string& fileName);
    void Clear();
    // The files, most recent first.
    std::vector<std::string> Items() const;

    const std::string& Key() const { return m_key; }
    std::size_t MaxItems() const { return m_maxItems; }

private:
    void Store(const std::vector<std::string>& items);

    IUserStateStore& m_store;
    std::string m_key;
    std::size_t m_maxItems;
};

// The outcome of checking a file name from the save dialog.
struct TSessionFileNameCheck {
    bool accepted = false;
    std::string fileName;  // the name to save under, when accepted
    std::string message;   // the message to show, when not accepted
};

// Checks a session file name from the save dialog, in this order:
// 1. empty after trimming: "Please choose/enter Session file.";
// 2. without a folder part: every blank becomes "_" and the file goes into sessionFolder (the
//    "Ostrella" folder below the user's Documents folder), which is created when missing;
// 3. without an extension: "." + defaultExt is appended;
// 4. a file that does not exist yet is created with one empty line, which proves it can be; when
//    that fails: "Can not create Session file \"" + name + "\": " + the system's text +
//    ", please select another file.".
TSessionFileNameCheck CheckSessionFileName(std::string_view name, std::string_view defaultExt,
                                           const std::filesystem::path& sessionFolder);

// The default folder of session files: the "Ostrella" folder below the user's Documents folder.
std::filesystem::path DefaultSessionFolder();

}  // namespace ostrella
