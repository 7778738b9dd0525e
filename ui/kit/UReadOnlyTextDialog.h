// A modal window that shows a text read-only (fixed-pitch font, both scroll bars) with "Close".
#pragma once

#include <QString>

class QWidget;

namespace ostrella::ui {

// Builds the dialog (not shown); the caller owns it. objectName names the window for its
// remembered geometry and for tests.
QWidget* NewReadOnlyTextDialog(QWidget* parent, const QString& caption, const QString& text, const QString& objectName);
// Shows it modally and frees it afterwards.
void ShowReadOnlyText(QWidget* parent, const QString& caption, const QString& text, const QString& objectName);

}  // namespace ostrella::ui
