// Per-user folders after the XDG base-directory conventions.
#include "util/UUserFolders.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

#include "util/UErrors.h"

namespace ostrella {
namespace {

// A variable that is unset and one that is set but empty both give empty text, so callers treat
// them alike.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The folder an entry of user-dirs.dirs names: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::filesystem::path UserDirsEntry(const std::string& entryName) {
    // A missing file leaves the stream failed, so the loop does not run and an empty path is
    // returned.
    std::ifstream in(RoamingAppDataFolder() / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        // The line must start with the name followed by "=". The first such line decides the
        // result.
        if (line.rfind(entryName + "=", 0) != 0) continue;
        std::string value = line.substr(entryName.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // Leading slashes after "$HOME" are stripped so that joining does not replace the home
        // folder with an absolute path. "$HOME/Dokumente" gives home/Dokumente, and "$HOME/" gives
        // the home folder itself.
        if (value.rfind("$HOME", 0) == 0) {
            std::string rest = value.substr(5);
            while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
            return rest.empty() ? HomeFolder() : HomeFolder() / rest;
        }
        if (!value.empty() && value.front() == '/') return value;
        // A relative or empty value gives an empty path, so DocumentsFolder falls back to
        // home/Documents.
        return {};
    }
    return {};
}

}  // namespace

std::filesystem::path HomeFolder() {
    const std::string home = Environment("HOME");
    if (!home.empty()) return home;
    // Used when HOME is unset or empty. "/" is the last resort.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::filesystem::path RoamingAppDataFolder() {
    const std::filesystem::path config = Environment("XDG_CONFIG_HOME");
    if (config.is_absolute()) return config;
    return HomeFolder() / ".config";
}

std::filesystem::path DocumentsFolder() {
    const std::filesystem::path fromEnvironment = Environment("XDG_DOCUMENTS_DIR");
    if (fromEnvironment.is_absolute()) return fromEnvironment;
    std::filesystem::path fromFile = UserDirsEntry("XDG_DOCUMENTS_DIR");
    if (!fromFile.empty()) return fromFile;
    return HomeFolder() / "Documents";
}

std::filesystem::path GetUserDataFolder(std::string_view name) {
    // Joining "" adds the closing separator to the path.
    const std::filesystem::path folder = RoamingAppDataFolder() / std::string(name) / "";
    std::error_code ec;
    // An existing folder is returned without any creation. Errors go into ec instead of throwing,
    // and the second directory check catches a path that exists as a regular file.
    if (std::filesystem::is_directory(folder, ec)) return folder;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder))
        throw EOstrellaError("Cannot create \"" + folder.string() + "\"");
    return folder;
}

}  // namespace ostrella
