// The handler behind Guarded.
#include "ui/kit/UExceptionGuard.h"

#include <stdexcept>

#include "app/UOstrellaApp.h"
#include "logging/ULog.h"
#include "ui/kit/UPrompt.h"

namespace ostrella::ui {

void HandleUiException(const std::exception& error) noexcept {
    try {
        bool handled = false;
        try {
            TApp::Instance().HandleException(error);
            handled = true;
        } catch (const std::exception&) {
            // No application object (tests, the screenshot program): log it here instead.
        }
        if (!handled) TLog::Global().Error(error.what());
        Prompt().Error(QString::fromStdString(error.what()));
    } catch (...) {
        // Showing the failure failed as well; nothing more can be done from here.
    }
}

}  // namespace ostrella::ui
