// Test helper: acts on a modal window (a message box, a dialog shown with exec()) from the
// event loop that runs it. No sleeping: a zero-timer looks for the modal window and looks again
// on the next turn of the loop until it is there.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace ostrella::ui::uitest {

// Calls `action` with QApplication::activeModalWidget() once one is shown (and, when
// `expectedClass` is given, inherits that class). Gives up after `maxTurns` turns of the loop.
inline void WhenModal(std::function<void(QWidget*)> action, const char* expectedClass = nullptr,
                      int maxTurns = 200000) {
    auto turns = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action = std::move(action), expectedClass, maxTurns, turns, weakPoll = std::weak_ptr(poll)]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && (expectedClass == nullptr || modal->inherits(expectedClass))) {
            action(modal);
            return;
        }
        if (++*turns >= maxTurns) return;
        if (auto again = weakPoll.lock()) QTimer::singleShot(0, [again] { (*again)(); });
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

}  // namespace ostrella::ui::uitest
