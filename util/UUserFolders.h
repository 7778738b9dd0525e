// Per-user folders: the roaming application-data folder, the Documents folder and the program's
// own folders below the first.
#pragma once

#include <filesystem>
#include <string_view>

namespace ostrella {

// The user's home folder: $HOME, else the home folder of the user's account entry.
std::filesystem::path HomeFolder();

// The roaming application-data folder: $XDG_CONFIG_HOME when it is an absolute path, else
// the home folder + ".config".
std::filesystem::path RoamingAppDataFolder();

// The Documents folder: $XDG_DOCUMENTS_DIR when set (absolute), else the XDG_DOCUMENTS_DIR
// entry of user-dirs.dirs in the roaming folder ("$HOME/..." or an absolute path), else the
// home folder + "Documents". Not created here.
std::filesystem::path DocumentsFolder();

// The roaming folder + name + a closing separator ("~/.config/Ostrella/"), created when missing
// (with the roaming folder itself, which a fresh account may not have yet).
// Throws EOstrellaError "Cannot create \"<folder>\"" when it cannot be created.
std::filesystem::path GetUserDataFolder(std::string_view name);

}  // namespace ostrella
