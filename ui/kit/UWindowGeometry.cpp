// Window geometry in the state store.
#include "ui/kit/UWindowGeometry.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <string>

#include "persistence/UUserStateStore.h"

namespace ostrella::ui {

namespace {
// The one key under which every window's value lives, a subkey below the program's state key.
std::string WindowsKey() { return std::string(kOstrellaStateKey) + "\\Windows"; }
}  // namespace

void SaveWindowGeometry(const QWidget& window, IUserStateStore& store) {
    // A window without an objectName has no value name, so nothing is saved and restore returns
    // false.
    if (window.objectName().isEmpty()) return;
    // The binary blob from saveGeometry is stored as base64 text so the string store can hold it.
    store.WriteString(WindowsKey(), window.objectName().toStdString(), window.saveGeometry().toBase64().toStdString());
}

bool RestoreWindowGeometry(QWidget& window, const IUserStateStore& store) {
    if (window.objectName().isEmpty()) return false;
    const auto text = store.ReadString(WindowsKey(), window.objectName().toStdString());
    if (!text || text->empty()) return false;
    const QByteArray saved = QByteArray::fromBase64(QByteArray::fromStdString(*text));
    // Kept so it can be put back if the restored frame's centre lies on no present screen.
    const QRect before = window.geometry();
    if (!window.restoreGeometry(saved)) return false;
    if (QGuiApplication::screenAt(window.frameGeometry().center()) == nullptr) {
        window.setGeometry(before);
        return false;
    }
    return true;
}

}  // namespace ostrella::ui
