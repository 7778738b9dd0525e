// The folder last used in a file or folder chooser, per kind ("XmlFile", "DataFolder",
// "MoveToFolder", "SaveTo"), so the next chooser of that kind starts there, also in a later
// session of the program (the per-user state store, key "...\Ostrella\LastFolders").
#pragma once

#include <QString>

namespace ostrella::ui {

QString LastFolder(const QString& kind);
// Remembers the folder of `path` (a file's folder, or a folder itself when isFolder).
void RememberFolder(const QString& kind, const QString& path, bool isFolder);

}  // namespace ostrella::ui
