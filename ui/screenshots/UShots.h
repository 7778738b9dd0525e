// The screenshot program's registry: each area of the desktop program adds its windows in a file
// of its own (UShots<Area>.cpp), so a new window needs no change here.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace ostrella::ui::shots {

// Where a group of shots is saved, and a scratch folder for state files (recent lists, hosts).
struct TShotContext {
    QString folder;
    QString stateFolder;
};

// Lets queued events run (layouts, paints) before a window is grabbed.
void Settle();

// Shows the window at its preferred size (as far as the screen allows), saves it as
// <folder>/<name>.png and hides it again. False when the file could not be written.
bool Save(QWidget& window, const QString& folder, const QString& name);

// Adds a group: the names it saves (checked by --check) and the function that takes them.
// Meant for a namespace-scope initialiser:  const bool registered = RegisterShots({...}, &Take);
bool RegisterShots(QStringList names, std::function<bool(const TShotContext&)> take);

}  // namespace ostrella::ui::shots
