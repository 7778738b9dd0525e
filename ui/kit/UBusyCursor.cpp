// The wait cursor.
#include "ui/kit/UBusyCursor.h"

#include <QApplication>
#include <QCursor>

namespace ostrella::ui {

TBusyCursor::TBusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

// Override cursors stack in Qt, so each object pops only the cursor it pushed.
TBusyCursor::~TBusyCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace ostrella::ui
