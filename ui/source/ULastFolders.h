// The folder last used in a file or folder chooser, per kind ("XmlFile", "DataFolder",
// "MoveToFolder", "SaveTo"), so the next chooser of that kind starts there. Kept for the life
// of the process.
#pragma once

#include <QString>

class QWidget;

namespace ostrella::ui {

QString LastFolder(const QString& kind);
// Remembers the folder of `path` (a file's folder, or a folder itself when isFolder).
void RememberFolder(const QString& kind, const QString& path, bool isFolder);

}  // namespace ostrella::ui
