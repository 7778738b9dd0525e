// Folders last used by the choosers.
#include "ui/source/ULastFolders.h"

#include <QFileInfo>
#include <QHash>

namespace ostrella::ui {

namespace {

QHash<QString, QString>& Folders() {
    static QHash<QString, QString> folders;
    return folders;
}

}  // namespace

QString LastFolder(const QString& kind) { return Folders().value(kind); }

void RememberFolder(const QString& kind, const QString& path, bool isFolder) {
    if (path.trimmed().isEmpty()) return;
    const QFileInfo info(path);
    Folders()[kind] = isFolder ? info.absoluteFilePath() : info.absolutePath();
}

}  // namespace ostrella::ui
