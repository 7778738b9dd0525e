// Folders last used by the choosers, kept in the per-user state store.
#include "ui/source/ULastFolders.h"

#include <QFileInfo>

#include <exception>

#include "persistence/UUserStateStore.h"

namespace ostrella::ui {

namespace {

constexpr const char* kKey = "Software\\Quorlane\\Ostrella\\LastFolders";

}  // namespace

QString LastFolder(const QString& kind) {
    try {
        const auto folder = UserStateStore().ReadString(kKey, kind.toStdString());
        return folder ? QString::fromStdString(*folder) : QString();
    } catch (const std::exception&) {
        return {};  // no per-user store: the chooser starts where it would anyway
    }
}

void RememberFolder(const QString& kind, const QString& path, bool isFolder) {
    if (path.trimmed().isEmpty()) return;
    const QFileInfo info(path);
    const QString folder = isFolder ? info.absoluteFilePath() : info.absolutePath();
    try {
        IUserStateStore& store = UserStateStore();
        store.CreateKey(kKey);
        store.WriteString(kKey, kind.toStdString(), folder.toStdString());
    } catch (const std::exception&) {
        // Remembering is a convenience; a store that cannot be written changes nothing else.
    }
}

}  // namespace ostrella::ui
