// The pictures of the main window's actions and the start dialog's links: the desktop theme's
// icons where it has them, the style's own pictures otherwise (both come in several sizes, so
// they stay sharp at 2x).
#pragma once

#include <QIcon>

namespace ostrella::ui {

enum class TMainIcon { Logon, Logoff, Import1To1, ImportNTo1, SqlQuery, OpenSqlFile, Session1To1, SessionNTo1,
                       SelectTask, DBInfo, Exit, Help };

QIcon MainIcon(TMainIcon icon);

}  // namespace ostrella::ui
