// Pictures of the main window.
#include "ui/main/UMainIcons.h"

#include <QApplication>
#include <QStyle>

namespace ostrella::ui {

// Gives the picture for one main-window action or start-dialog link by indexing a fixed table with
// the enumerator's position, so the table's order must match TMainIcon's: SqlQuery, the fifth
// enumerator, reads entry 4, "text-x-sql". If the desktop theme has the entry's named icon, that
// icon is returned; otherwise the current style's standard pixmap paired with it in the table is
// used.
QIcon MainIcon(TMainIcon icon) {
    struct TPicture {
        const char* theme;
        QStyle::StandardPixmap fallback;
    };
    static const TPicture pictures[] = {
        {"network-connect", QStyle::SP_DriveNetIcon},        {"network-disconnect", QStyle::SP_BrowserStop},
        {"document-import", QStyle::SP_FileIcon},            {"folder-download", QStyle::SP_DirIcon},
        {"text-x-sql", QStyle::SP_FileDialogDetailedView},   {"document-open", QStyle::SP_DialogOpenButton},
        {"document-open-recent", QStyle::SP_FileLinkIcon}, {"folder-open", QStyle::SP_DialogOpenButton},
        {"view-list-icons", QStyle::SP_FileDialogListView},  {"dialog-information", QStyle::SP_MessageBoxInformation},
        {"application-exit", QStyle::SP_DialogCloseButton},  {"help-contents", QStyle::SP_DialogHelpButton}};
    const TPicture& picture = pictures[static_cast<int>(icon)];
    if (QIcon::hasThemeIcon(QLatin1String(picture.theme))) return QIcon::fromTheme(QLatin1String(picture.theme));
    return QApplication::style()->standardIcon(picture.fallback);
}

}  // namespace ostrella::ui
