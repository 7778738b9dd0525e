// Window mode.
#include "ui/main/UDesktop.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QUrl>

#ifdef OSTRELLA_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/UDBObjectFactory.h"
#include "app/UOstrellaApp.h"
#include "connection/UDBLogon.h"
#include "source/USourceOptions.h"
#include "engine/USessionObjectFactory.h"
#include "app/UConvertSessionObjectFactory.h"
#include "logging/UExceptionStat.h"
#include "logging/ULog.h"
#include "persistence/UAppSettings.h"
#include "persistence/UIniFile.h"
#include "persistence/UUserStateStore.h"
#include "ui/framework/UUIObjectFactory.h"
#include "ui/kit/UHelpFiles.h"
#include "ui/logon/UMysqlLogonForm.h"
#include "ui/batch/ULogonBatchFileCreateDlg.h"
#include "ui/batch/ULogonBatchFileCreator.h"
#include "ui/browser/UDBObjectView.h"
#include "ui/viewers/UFileViewerForm.h"
#include "ui/main/UMainForm.h"
#include "ui/schema/UDestTableCreator.h"
#include "ui/schema/UTableDialogs.h"
#include "ui/target/UTargetContext.h"
#include "ui/viewers/ULogViewerForm.h"
#include "util/UUserFolders.h"

namespace ostrella::ui {

namespace {

// Added to the end of every message NoDisplayReason returns, whichever of its two checks failed.
constexpr const char* kNoDisplayHint =
    "Unattended imports need none: give the program a session, e.g. ostrella session=FILE logfile=FILE\n"
    "(see ostrella --help).\n";

// The path of exception.log: the per-user folder "Ostrella", the folder "Open Exception File"
// looks in.
std::filesystem::path ExceptionLogPath() { return GetUserDataFolder("Ostrella") / "exception.log"; }

// An error that escapes an event handler: logged (so it reaches exception.log) and shown with
// the log's path, instead of ending the program.
class TOstrellaApplication : public QApplication {
public:
    using QApplication::QApplication;
    // Every event delivery passes through here. An exception from a handler is reported, and the
    // event counts as not handled (false), so the event loop keeps running instead of unwinding
    // out of exec.
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            Report(error.what());
        } catch (...) {
            Report("Unknown error");
        }
        return false;
    }

private:
    // Hands the error to the application's exception handler. If that handler itself throws, the
    // message goes straight to the global log. Then it shows the message, with the exception log's
    // path when the path can be built, and clears the exception statistics started in RunDesktop.
    static void Report(const char* message) {
        try {
            TApp::Instance().HandleException(std::runtime_error(message));
        } catch (const std::exception&) {
            TLog::Global().Error(message);
        }
        QString log;
        try {
            log = QString::fromStdString(ExceptionLogPath().string());
        } catch (const std::exception&) {
        }
        QMessageBox::critical(activeWindow(), QStringLiteral("Error"),
                              QString::fromStdString(message) +
                                  (log.isEmpty() ? QString() : QStringLiteral("\n\nThe error is logged in ") + log));
        TExceptionStat::Instance().Clear();
    }
};

// Reads one [About] key of the config file, trimmed. The result is empty when the file does not
// exist or when building the name or reading the file throws.
QString AboutValue(const char* key) {
    try {
        const auto file = ConfigFileName();
        if (!std::filesystem::exists(file)) return {};
        return QString::fromStdString(TIniFile(file).ReadString("About", key, "")).trimmed();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::string NoDisplayReason() {
    // A variable counts only when it is defined and non-empty, so "DISPLAY=" is treated as unset.
    const auto set = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr && *value != '\0';
    };
    // An explicit Qt platform or a Wayland session is taken as is; only the X case is checked
    // further.
    if (set("QT_QPA_PLATFORM") || set("WAYLAND_DISPLAY")) return {};
    if (!set("DISPLAY"))
        return std::string("ostrella: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
                           "set).\n") +
               kNoDisplayHint;
#ifdef OSTRELLA_HAVE_XCB
    // A DISPLAY left over from another session (ssh, cron) would make Qt abort.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // A null display name makes xcb use DISPLAY. The connection object is disconnected whether or
    // not it has an error; only the error flag is kept.
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!reachable)
        return std::string("ostrella: cannot open the display \"") + std::getenv("DISPLAY") + "\".\n" +
               kNoDisplayHint;
#endif
    return {};
}

QString ConfiguredHomepage() {
    const QString text = AboutValue("Homepage");
    const QUrl url(text, QUrl::StrictMode);
    // Only a web address: the item opens it in the browser, nothing else.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) ||
        url.host().isEmpty())
        return {};
    return text;
}

QString ConfiguredSupportEmail() {
    const QString text = AboutValue("SupportEmail");
    static const QRegularExpression address(QStringLiteral("^[^@\\s?&:/]+@[^@\\s?&:/]+\\.[^@\\s?&:/]+$"));
    return address.match(text).hasMatch() ? text : QString();
}

void ConnectDesktopWindows(TMainForm& form) {
    // The browser lambdas capture the form and the browser by reference. The form is their context
    // object, so Qt drops them when the form is destroyed.
    TDBObjectView& browser = form.Browser();
    QObject::connect(&browser, &TDBObjectView::ViewTableStructRequested, &form,
                     [&form, &browser](const QString& schema, const QString& table) {
                         // When the browser has no dictionary, the request is ignored.
                         if (TDBDictionary* dictionary = browser.Dictionary())
                             ShowTableStruct(*dictionary, schema.toStdString(), table.toStdString(), &form);
                     });
    QObject::connect(&browser, &TDBObjectView::CreateTableRequested, &form, [&form, &browser](const QString& schema) {
        if (TDBDictionary* dictionary = browser.Dictionary()) CreateNewTable(*dictionary, schema.toStdString(), &form);
    });
    QObject::connect(&form, &TMainForm::ShowLogRequested, &form, [&form] { ShowLogViewer(&form); });
    // The wizard's target page: "Create New Table" proposes a table named after the source file
    // with its columns; "Save && Make Batch File" writes the batch file of the saved session for
    // the current logon; a written SQL script opens in the file viewer.
    TTargetHooks& hooks = TargetHooks();
    // Returns nullopt when there is no target dictionary or the dialog does not execute. The
    // proposed table name is the source file's stem: "data/orders.xml" gives "orders".
    hooks.CreateTable = [&form](const std::string& schema, TSourceOptions* source) -> std::optional<std::string> {
        TDBDictionary* dictionary = CurrentTargetDatabase().dictionary;
        if (dictionary == nullptr) return std::nullopt;
        // The dialog is parented to whatever window is active, falling back to the main form.
        TDestTableCreator creator(*dictionary, QApplication::activeWindow() ? QApplication::activeWindow() : &form);
        creator.SetSchema(schema);
        if (source != nullptr) creator.SetSource(std::filesystem::path(source->SourceName()).stem().string(), *source);
        if (!creator.Execute()) return std::nullopt;
        return creator.GetTableName();
    };
    hooks.MakeBatchFile = [&form](const std::filesystem::path& sessionFile) {
        TLogonBatchFileCreator creator;
        // Without a target logon, the creator keeps its own default for the destination logon
        // option.
        if (TDBLogon* logon = CurrentTargetDatabase().logon) creator.DestLogonOption = &logon->GetLogonOption();
        creator.RunFor(QString::fromStdString(sessionFile.string()),
                       QApplication::activeWindow() ? QApplication::activeWindow() : &form);
    };
    hooks.ViewFile = [&form](const std::filesystem::path& file) {
        ShowFileViewer(QString::fromStdString(file.string()),
                       QApplication::activeWindow() ? QApplication::activeWindow() : &form);
    };
    // The hooks are the process's; they leave with the window they point at.
    QObject::connect(&form, &QObject::destroyed, [] { TargetHooks() = TTargetHooks{}; });
    // A created batch file opens in the program's own viewer when the desktop has no handler.
    TLogonBatchFileCreateDlg::SetFileViewer([](const QString& fileName, QWidget* parent) { ShowFileViewer(fileName, parent); });
}

// The context holds pointers into the application and into process singletons. The destDBInfo
// lambda captures the application by reference, so the application must outlive the main form.
TMainFormContext DesktopFormContext(TXmlToDB& app) {
    TMainFormContext context;
    context.dbFactory = app.DestDBFactory();
    context.sessionFactory = &app.SessionObjectFactory();
    context.uiFactory = &TUIObjectFactory::Instance();
    context.store = &UserStateStore();
    context.destDBInfo = [&app] { return app.GetDestDBInfo(); };
    // Beside the program in a build, in the installed data folder after an install.
    context.helpFolder = QFileInfo(HelpFile(QStringLiteral("index.html"))).absolutePath();
    context.exceptionLogFile = QString::fromStdString(ExceptionLogPath().string());
    context.homepage = ConfiguredHomepage();
    context.supportEmail = ConfiguredSupportEmail();
    return context;
}

int RunDesktop(TXmlToDB& app, int argc, char** argv) {
    // Runs before the Qt application object is constructed, because constructing it without a
    // reachable display is what aborts.
    if (const std::string reason = NoDisplayReason(); !reason.empty()) {
        std::fputs(reason.c_str(), stderr);
        return kNoDisplayExitCode;
    }
    TOstrellaApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrella"));
    QApplication::setApplicationVersion(QString::fromLatin1(OstrellaVersion()));

    // The appender lives on this stack frame. TDetach is declared after it, so TDetach is
    // destroyed first: it stops the capture and removes the appender while the appender still
    // exists, on every exit from this function, including an exception.
    TFileLogAppender exceptionLog(ExceptionLogPath(), TLogLevel::Error);
    TLog::Global().AddAppender(exceptionLog);
    TExceptionStat::Instance().Start();
    struct TDetach {
        TFileLogAppender& log;
        ~TDetach() {
            TExceptionStat::Instance().Stop();
            TLog::Global().RemoveAppender(log);
        }
    } detach{exceptionLog};

    TDBObjectFactory* factory = app.DestDBFactory();
    InstallLogonDialog(factory->GetLogon());
    // Messages from the logon service appear as an information box over the active window.
    factory->GetLogon().OnShowMessage = [](const std::string& message) {
        QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Ostrella"),
                                 QString::fromStdString(message));
    };

    TMainForm form(DesktopFormContext(app));
    ConnectDesktopWindows(form);
    form.show();
    const int code = QApplication::exec();
    // Both logon callbacks are cleared after the loop, while the form still exists, so the logon
    // service keeps no handler once the window code is torn down at return.
    factory->GetLogon().OnLogonDialog = nullptr;
    factory->GetLogon().OnShowMessage = nullptr;
    return code;
}

void InstallDesktop() {
    // Qt keeps argc by reference for the life of the application object.
    static int argc = 1;
    static char name[] = "ostrella";
    static char* argv[] = {name, nullptr};
    TXmlToDB::SetGuiRunner([](TXmlToDB& app) { return RunDesktop(app, argc, argv); });
}

}  // namespace ostrella::ui
