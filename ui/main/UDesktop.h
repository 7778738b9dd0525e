// The desktop program's window mode: installed into the application object by the program
// entry, it builds the Qt application and the main window and runs the event loop.
#pragma once

#include <QString>

#include <string>

namespace ostrella {
class TXmlToDB;
}

namespace ostrella::ui {

// Makes TXmlToDB::RunGui run the window (RunDesktop).
void InstallDesktop();

// The display the window would open on: true when DISPLAY or WAYLAND_DISPLAY is set, or Qt is
// told its platform (QT_QPA_PLATFORM, e.g. offscreen).
bool DisplayAvailable();

// The message and exit code of a window run without a display.
extern const char* const kNoDisplayMessage;
inline constexpr int kNoDisplayExitCode = 2;

// Window mode: without a display prints kNoDisplayMessage to standard error and returns
// kNoDisplayExitCode (never creating the Qt application). Otherwise attaches "exception.log"
// (error level) and the error capture to "Global" for the life of the event loop, shows the main
// window and runs the loop; returns its exit code.
int RunDesktop(TXmlToDB& app, int argc, char** argv);

// [About] Homepage and SupportEmail of config.ini, each only when it is a plain https/http
// address or a mail address; empty otherwise.
QString ConfiguredHomepage();
QString ConfiguredSupportEmail();

}  // namespace ostrella::ui
