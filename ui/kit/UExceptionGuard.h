// No exception leaves a Qt slot: slots run their work through Guarded, which hands any failure
// to the application's handler (logged to "Global") and shows its message in an error box.
#pragma once

#include <exception>
#include <stdexcept>
#include <utility>

namespace ostrella::ui {

// Logs the failure at error level to "Global" (through the application object when one
// exists) and shows its message through the prompt.
void HandleUiException(const std::exception& error) noexcept;

// Runs `work`; a failure goes to HandleUiException. Returns false when it failed.
template <class F>
bool Guarded(F&& work) noexcept {
    try {
        std::forward<F>(work)();
        return true;
    } catch (const std::exception& error) {
        HandleUiException(error);
    } catch (...) {
        HandleUiException(std::runtime_error("Unknown error"));
    }
    return false;
}

}  // namespace ostrella::ui
