// The folder of the HTML help pages.
#include "ui/kit/UHelpFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ostrella::ui {

// Tries the help folder beside the executable first, then the shared data folder one level up
// (cleanPath folds the ".."). If neither holds the file, it still returns the first path, so the
// result is never empty.
QString HelpFile(const QString& relativePath) {
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString beside = QDir::cleanPath(programFolder + QStringLiteral("/help/") + relativePath);
    if (QFileInfo::exists(beside)) return beside;
    const QString installed =
        QDir::cleanPath(programFolder + QStringLiteral("/../share/ostrella/help/") + relativePath);
    return QFileInfo::exists(installed) ? installed : beside;
}

}  // namespace ostrella::ui
