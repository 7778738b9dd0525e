// Test helper: the controls of a window that a screen reader (or an accessibility-driven test)
// could not reach by name.
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QStringList>
#include <QWidget>

namespace ostrella::ui::uitest {

// Object names of the focusable controls below `root` whose accessible name is empty (a label's
// buddy, a caption or setAccessibleName give one). Qt's own inner widgets ("qt_...", pop-up
// lists) and the editors inside editable combo boxes and file edits (named through their owner)
// are skipped.
inline QStringList UnnamedControls(QWidget& root) {
    QStringList unnamed;
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        if (w->window() != root.window()) continue;  // a combo box's pop-up list
        if (w->parentWidget() && (w->parentWidget()->focusProxy() == w || w->parentWidget()->inherits("QComboBox")))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        if (face == nullptr || face->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    }
    return unnamed;
}

}  // namespace ostrella::ui::uitest
