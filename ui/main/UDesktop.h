// The desktop program's window mode: installed into the application object by the program
// entry, it builds the Qt application and the main window and runs the event loop.
#pragma once

#include <QString>

#include <string>

namespace ostrella {
class TXmlToDB;
}

namespace ostrella::ui {

class TMainForm;
struct TMainFormContext;

// Makes TXmlToDB::RunGui run the window (RunDesktop).
void InstallDesktop();

// Why the window cannot open: empty when Qt is told its platform (QT_QPA_PLATFORM, e.g.
// offscreen), WAYLAND_DISPLAY is set, or DISPLAY names an X display that takes a connection;
// otherwise the message to print (neither variable set, or the X display unreachable).
std::string NoDisplayReason();

// The exit code of a window run without a display.
inline constexpr int kNoDisplayExitCode = 2;

// Window mode: without a display prints NoDisplayReason to standard error and returns
// kNoDisplayExitCode (never creating the Qt application, whose own abort it avoids). Otherwise attaches "exception.log"
// (error level) and the error capture to "Global" for the life of the event loop, shows the main
// window and runs the loop; returns its exit code.
int RunDesktop(TXmlToDB& app, int argc, char** argv);

// What the main window of the program works with: the application's database and session
// factories, the user's stored state, the help folder beside the program or installed, the
// exception log and the configured homepage and support address.
TMainFormContext DesktopFormContext(TXmlToDB& app);

// Connects the main window to the windows of the other areas: "View Table Struct" and "Create
// Table" of the browser to the create-table dialog (view-only, or for a new table in the chosen
// schema), "Show Log" to the Log window, a created batch file to the file viewer, and the
// wizards' target page to the create-table dialog, the batch-file creator and the file viewer.
void ConnectDesktopWindows(TMainForm& form);

// [About] Homepage and SupportEmail of config.ini, each only when it is a plain https/http
// address or a mail address; empty otherwise.
QString ConfiguredHomepage();
QString ConfiguredSupportEmail();

}  // namespace ostrella::ui
