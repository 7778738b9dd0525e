// Windows remember their place and size in the per-user state store.
#pragma once

class QWidget;

namespace ostrella {
class IUserStateStore;
}

namespace ostrella::ui {

// Saves the window's geometry under "Software\Quorlane\Ostrella\Windows", value named after
// the window's objectName.
void SaveWindowGeometry(const QWidget& window, IUserStateStore& store);
// Restores it when saved and when the restored frame's centre lies on a screen that exists now;
// otherwise the window keeps its size and place. Returns whether it restored.
bool RestoreWindowGeometry(QWidget& window, const IUserStateStore& store);

}  // namespace ostrella::ui
