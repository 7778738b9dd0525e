// Tests of the main window: its actions in both logon states, menus, tool bar and captions, the
// tab pager's rules, the start, options, database information and "Select Convert Type"
// dialogs, and, against the test MariaDB, logon, "View Table Data" and logoff.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <memory>

#include "app/UDBObjectFactory.h"
#include "connection/UConnectionTestHelper.h"
#include "connection/UDBLogon.h"
#include "connection/UMysqlConnection.h"
#include "engine/UConvertTypeOptions.h"
#include "persistence/UAppSettings.h"
#include "persistence/UIniFile.h"
#include "persistence/UUserStateStore.h"
#include "ui/browser/UDBObjectView.h"
#include "ui/schema/UCreateTableDlg.h"
#include "ui/schema/UCreateTableGridModel.h"
#include "ui/viewers/ULogViewerForm.h"
#include "ui/kit/UPrompt.h"
#include "ui/main/UDBInfoDlg.h"
#include "ui/main/UDialogFactory.h"
#include "ui/main/UDesktop.h"
#include "ui/main/ULoadOptionDlg.h"
#include "ui/main/UMDIPager.h"
#include "ui/main/UMainForm.h"
#include "ui/main/USelectSourceFileTypeDlg.h"
#include "ui/main/UStartTaskDlg.h"
#include "ui/main/UTabRenameDlg.h"
#include "ui/sql/UPanDBGrid.h"
#include "ui/sql/USqlForm.h"
#include "ui/testing/UAccessibility.h"
#include "ui/testing/UModalDriver.h"
#include "ui/testing/URequireServers.h"
#include "util/UUserFolders.h"

using namespace ostrella;
using namespace ostrella::ui;
using ostrella::ui::uitest::WhenModal;

namespace {

// A main window over an unconnected factory, with scripted prompts and recorded wizard runs.
struct TFixture {
    // Each fixture gets its own folder for state.ini, the help folder and exception.log, so tests
    // that expect missing files never see files another test wrote.
    test::TTempDir dir;
    // Geometry and splitter sizes saved by one window on this store are read back by the next
    // window built on the same store, as the layout test does.
    TIniUserStateStore store{dir.Path() / "state.ini"};
    TDBObjectFactory factory{"Mysql"};
    // The scripted prompt stands in for message boxes, file choosers and URL opening while the
    // override below is alive: Texts(kind) returns what was shown, and Choices feeds the answers a
    // chooser returns.
    TScriptedPrompt prompt;
    TPromptOverride usePrompt{prompt};
    // Held by pointer so the destructor can destroy the window before it closes the connection.
    std::unique_ptr<TMainForm> form;
    // Only copies of the fields are kept, because RunWizard receives the options by const
    // reference for the length of the call.
    struct TWizardRun {
        std::string convertType;
        std::string sourceStoreType;
        QString file;
    };
    std::vector<TWizardRun> wizardRuns;

    // The adjust callback edits the context before the constructor reads it, which matters for
    // homepage and support email because their menu items are shown or hidden as the window is
    // built.
    explicit TFixture(std::function<void(TMainFormContext&)> adjust = {}) {
        TMainFormContext context;
        context.dbFactory = &factory;
        context.store = &store;
        context.helpFolder = QString::fromStdString((dir.Path() / "help").string());
        context.exceptionLogFile = QString::fromStdString((dir.Path() / "exception.log").string());
        if (adjust) adjust(context);
        form = std::make_unique<TMainForm>(context);
        // Replaced after construction, so a triggered wizard only appends one record;
        // wizardRuns.size() then counts the runs.
        form->RunWizard = [this](const TConvertTypeOptions& options, const QString& file) {
            wizardRuns.push_back({options.ConvertType, options.SourceStoreType, file});
        };
    }
    // The window goes first, then the factory's connection is closed, so no test leaves a
    // connection open for the next one.
    ~TFixture() {
        form.reset();
        factory.GetConnection().Disconnect();
    }
    // Looks actions up by object name; an unknown name gives null, which the callers dereference,
    // so the names used must exist.
    QAction* Act(const char* name) const { return form->Action(QString::fromLatin1(name)); }
    // The logon dialog answers by connecting to the given server.
    void LogOnTo(const test::TMariaDbAddress& server) {
        // Replaces the logon dialog: it connects with the test server's parameters and returns
        // true to report an accepted logon. The server is captured by value because the hook
        // outlives LogOnTo.
        factory.GetLogon().OnLogonDialog = [server](TDBLogon& logon) {
            logon.GetConnection().Connect(test::ConnectParamsOf(server));
            return true;
        };
    }
};

// Separators become "-" so an expected list shows where they sit; other entries use text() as is,
// including any & mnemonic.
QStringList Captions(const QList<QAction*>& actions) {
    QStringList captions;
    for (QAction* action : actions) captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

// A tab pager over its own area, with plain children.
struct TPagerFixture {
    // Members are initialised in declaration order, so the area and the tab bar exist before the
    // pager that is built over them.
    QWidget window;
    QMdiArea* area = new QMdiArea(&window);
    QTabBar* tabs = new QTabBar(&window);
    TMDIPager pager{area, tabs};

    // Gives the area real geometry, so maximized children and tab rectangles have sizes.
    TPagerFixture() {
        window.resize(800, 600);
        area->resize(800, 560);
    }
    QWidget* Open(const QString& caption) {
        // Each call creates a new plain widget; OpenChild returns it, or null when creation fails
        // (see pagerReportsAFormThatCannotBeCreated).
        return pager.OpenChild([] { return new QWidget; }, caption);
    }
    // currentIndex() is -1 when there are no tabs, which gives an empty caption.
    QString Current() const { return tabs->currentIndex() < 0 ? QString() : tabs->tabText(tabs->currentIndex()); }
    QString Front() const {
        QMdiSubWindow* active = area->activeSubWindow();
        return active == nullptr ? QString() : active->windowTitle();
    }
};

}  // namespace

class TMainTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TTempDir> m_home;

private slots:
    // Runs once, before any test function, so every fixture and every read of config.ini or the
    // process-wide state store uses the temporary folder.
    void initTestCase() {
        // config.ini and the state store of the process live in a folder of the test's own.
        m_home = std::make_unique<test::TTempDir>();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_home->Path().string()));
        SetUserStateStore(std::make_unique<TIniUserStateStore>(m_home->Path() / "state.ini"));
        RegisterMysqlClasses();
    }

    // Runs before every test function, and ShowLaunch is process-wide, so a test that changes it
    // cannot change whether the next test's first show opens the start dialog.
    void init() { AppSettings().ShowLaunch = true; }

    void actionStates_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("loggedOn");
        QTest::addColumn<bool>("loggedOff");
        // The action's object name also serves as the row name, so a failure names the action.
        const auto row = [](const char* name, bool on, bool off) { QTest::newRow(name) << QString::fromLatin1(name) << on << off; };
        // Logon is the only action enabled when logged off and disabled when logged on.
        row("actLogon", false, true);
        row("actLogoff", true, false);
        row("actImport1To1", true, false);
        row("actImportNTo1", true, false);
        row("actSqlQuery", true, false);
        row("actOpenSqlFile", true, false);
        row("actOpen1To1Session", true, false);
        row("actOpenNTo1Session", true, false);
        row("actCreateBatchFile", true, false);
        row("actSelectTask", true, false);
        // From here on the actions do not depend on the logon; Database Information, for example,
        // opens with empty text when not connected (see databaseInformation).
        row("actDBInfo", true, true);
        row("actSettings", true, true);
        row("actShowLog", true, true);
        row("actOpenExceptionFile", true, true);
        row("actContent", true, true);
        row("actAbout", true, true);
        row("actExit", true, true);
    }
    void actionStates() {
        QFETCH(QString, action);
        QFETCH(bool, loggedOn);
        QFETCH(bool, loggedOff);
        TFixture f;
        QAction* act = f.form->Action(action);
        QVERIFY(act != nullptr);
        QCOMPARE(act->isEnabled(), loggedOff);  // a new window is logged off
        f.form->ApplyLogonState(true);
        QCOMPARE(act->isEnabled(), loggedOn);
        // Switching back checks that ApplyLogonState(false) restores exactly the state of a new
        // window.
        f.form->ApplyLogonState(false);
        QCOMPARE(act->isEnabled(), loggedOff);
    }

    void menus_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("File") << "&File"
                              << QStringList{"Import 1 File To 1 Table", "Import N Files To 1 Table", "Sql Query",
                                             "Open Sql File", "Open 1 To 1 Session", "Open N To 1 Session", "-", "Exit"};
        QTest::newRow("Database") << "&Database" << QStringList{"Logon", "Logoff", "Database Information"};
        QTest::newRow("Tools") << "&Tools" << QStringList{"Create Batch File", "Scheduled Tasks"};
        QTest::newRow("Options") << "&Options" << QStringList{"Settings"};
        // Compared with their & mnemonics, because Captions reads text() unchanged.
        QTest::newRow("Window") << "&Window"
                                << QStringList{"&Arrange", "&Cascade", "C&lose", "&Minimize All", "Tile &Horizontally",
                                               "&Tile Vertically"};
        // Hidden items such as "Check Update" are still listed, because actions() includes
        // invisible actions.
        QTest::newRow("Help") << "&Help"
                              << QStringList{"Content", "-", "Show Log", "Open Exception File", "-", "Homepage",
                                             "Support Email", "-", "Check Update", "About Ostrella", "About Qt"};
    }
    void menus() {
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        TFixture f;
        QMenu* menu = nullptr;
        QStringList titles;
        // Each row also checks the order of the whole menu bar; the menu is found by its title, &
        // included.
        for (QAction* action : f.form->menuBar()->actions()) {
            titles << action->text();
            if (action->text() == title) menu = action->menu();
        }
        QCOMPARE(titles, (QStringList{"&File", "&Database", "&Tools", "&Options", "&Window", "&Help"}));
        QVERIFY(menu != nullptr);
        QCOMPARE(Captions(menu->actions()), items);
    }

    void hiddenItemsAndAddressesFromConfig_data() {
        QTest::addColumn<QString>("homepage");
        QTest::addColumn<QString>("email");
        QTest::newRow("none") << "" << "";
        QTest::newRow("both") << "https://example.org/ostrella" << "help@example.org";
    }
    void hiddenItemsAndAddressesFromConfig() {
        QFETCH(QString, homepage);
        QFETCH(QString, email);
        TFixture f([&](TMainFormContext& c) {
            c.homepage = homepage;
            c.supportEmail = email;
        });
        QCOMPARE(f.Act("actHomepage")->isVisible(), !homepage.isEmpty());
        QCOMPARE(f.Act("actSupportEmail")->isVisible(), !email.isEmpty());
        QVERIFY(!f.Act("actCheckUpdate")->isVisible());
        QVERIFY(f.Act("actScheduledTasks")->isVisible());
        f.form->Homepage();
        f.form->SupportEmail();
        // In the "both" row the prompt records two URLs: the homepage, then "mailto:" followed by
        // the address. In the "none" row both items are hidden and both calls record nothing.
        QStringList expected;
        if (!homepage.isEmpty()) expected << homepage << QStringLiteral("mailto:") + email;
        QCOMPARE(f.prompt.Texts(QStringLiteral("url")), expected);
    }

    void configuredAddressesAreCheckedBeforeUse_data() {
        QTest::addColumn<QString>("homepage");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("usedHomepage");
        QTest::addColumn<QString>("usedEmail");
        QTest::newRow("web and mail") << "https://example.org/" << "help@example.org" << "https://example.org/"
                                      << "help@example.org";
        QTest::newRow("file url and mail with a query") << "file:///etc/passwd" << "a@b.org?cc=x@y.org" << ""
                                                        << "";
        QTest::newRow("command and no domain") << "calc.exe" << "help@localhost" << "" << "";
    }
    // Writes [About] entries into the redirected config.ini and expects them back only when
    // accepted: a web URL and a plain address pass, while a file URL, an address carrying a query,
    // a bare command name and an address without a dotted domain all give empty strings.
    void configuredAddressesAreCheckedBeforeUse() {
        QFETCH(QString, homepage);
        QFETCH(QString, email);
        QFETCH(QString, usedHomepage);
        QFETCH(QString, usedEmail);
        TIniFile config(ConfigFileName());
        config.WriteString("About", "Homepage", homepage.toStdString());
        config.WriteString("About", "SupportEmail", email.toStdString());
        QCOMPARE(ConfiguredHomepage(), usedHomepage);
        QCOMPARE(ConfiguredSupportEmail(), usedEmail);
        // Removed so later fixtures read no [About] entries.
        std::filesystem::remove(ConfigFileName());
    }

    void toolBarOrderAndHints() {
        TFixture f;
        auto* bar = f.form->findChild<QToolBar*>(QStringLiteral("tlbMain"));
        QVERIFY(bar != nullptr);
        QStringList order;
        // Entries added as actions and the two drop-down buttons both yield a tool button; its
        // default action gives the caption shown, and the action's own text is used only when
        // there is no such button.
        for (QAction* action : bar->actions()) {
            QWidget* widget = bar->widgetForAction(action);
            auto* button = qobject_cast<QToolButton*>(widget);
            order << (button != nullptr && button->defaultAction() != nullptr ? button->defaultAction()->text()
                                                                                : action->text());
        }
        QCOMPARE(order, (QStringList{"Logon", "Logoff", "Import 1 File To 1 Table", "Sql Query", "Open 1 To 1 Session",
                                     "Select Task"}));
        QCOMPARE(f.form->ImportButton()->toolTip(), QStringLiteral("Import 1 File To 1 Table"));
        QCOMPARE(f.form->SessionButton()->toolTip(), QStringLiteral("Open 1 To 1 Session"));
        // MenuButtonPopup runs the default action (1 To 1) from the main part of the button and
        // opens the menu holding both imports from the arrow.
        QCOMPARE(f.form->ImportButton()->popupMode(), QToolButton::MenuButtonPopup);
        QCOMPARE(Captions(f.form->ImportButton()->menu()->actions()),
                 (QStringList{"Import 1 File To 1 Table", "Import N Files To 1 Table"}));
        QCOMPARE(Captions(f.form->SessionButton()->menu()->actions()),
                 (QStringList{"Open 1 To 1 Session", "Open N To 1 Session"}));
        QCOMPARE(Captions(f.form->TreePopup()->actions()),
                 (QStringList{"Import 1 File To 1 Table", "Import N Files To 1 Table"}));
        // A new window carries the plain title; the "Not Logged On" caption appears only once the
        // first show's logon has been refused (see cancelledStartLogonLeavesTheWindowLoggedOff).
        QCOMPARE(f.form->windowTitle(), QStringLiteral("Ostrella"));
    }

    void windowMenuFollowsTheChildren() {
        TFixture f;
        f.form->ApplyLogonState(true);
        // The Window actions follow the number of children, not the logon state: logged on with no
        // child, they are disabled.
        QVERIFY(!f.Act("actCascade")->isEnabled());
        f.form->Pager().OpenChild([] { return new QWidget; }, QStringLiteral(" Query"));
        for (const char* name : {"actArrange", "actCascade", "actClose", "actMinimizeAll", "actTileHorizontally",
                                 "actTileVertically"})
            QVERIFY2(f.Act(name)->isEnabled(), name);
        f.Act("actClose")->trigger();
        // The closed child is deleted later, so posted deletions are flushed before the tabs are
        // counted and the actions checked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(f.form->Pager().TabCount(), 0);
        QVERIFY(!f.Act("actTileVertically")->isEnabled());
    }

    void pagerActivatesAfterClose_data() {
        QTest::addColumn<int>("closed");
        QTest::addColumn<QString>("active");
        // With tabs one, two, three and "three" current, the tab before the closed one becomes
        // current, wrapping from the first to the last: closing "one" gives "three", "two" gives
        // "one", "three" gives "two".
        QTest::newRow("first of three") << 0 << "three";
        QTest::newRow("second of three") << 1 << "one";
        QTest::newRow("third of three") << 2 << "two";
    }
    void pagerActivatesAfterClose() {
        QFETCH(int, closed);
        QFETCH(QString, active);
        TPagerFixture p;
        for (const char* caption : {"one", "two", "three"}) p.Open(QString::fromLatin1(caption));
        QCOMPARE(p.Current(), QStringLiteral("three"));
        QVERIFY(p.tabs->isVisibleTo(&p.window));
        p.pager.CloseTab(closed);
        QCOMPARE(p.pager.TabCount(), 2);
        QCOMPARE(p.Current(), active);
        QCOMPARE(p.Front(), active);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The sub-window disappears from the area only after deferred deletion, while TabCount
        // drops as soon as the tab is closed.
        QCOMPARE(p.area->subWindowList().size(), 2);
    }

    void pagerHidesTheRowWhenEmptyAndFollowsActivation() {
        TPagerFixture p;
        // The tab row is hidden while there are no tabs and appears with the first child.
        QVERIFY(!p.tabs->isVisibleTo(&p.window));
        p.Open(QStringLiteral("one"));
        p.Open(QStringLiteral("two"));
        QVERIFY(p.area->activeSubWindow()->isMaximized());
        // Selecting a tab fronts its child; fronting a child another way selects its tab.
        p.tabs->setCurrentIndex(0);
        QCOMPARE(p.Front(), QStringLiteral("one"));
        p.area->setActiveSubWindow(p.pager.SubWindowOfTab(1));
        QCOMPARE(p.Current(), QStringLiteral("two"));
        // CloseAll returns true only when every child closed, which leaves the row hidden again.
        QVERIFY(p.pager.CloseAll());
        QCOMPARE(p.pager.TabCount(), 0);
        QVERIFY(!p.tabs->isVisibleTo(&p.window));
    }

    void pagerRightClickSelectsBeforeTheMenu() {
        TPagerFixture p;
        // The window is shown so that tab rectangles have real positions for the point sent below.
        p.window.show();
        p.tabs->resize(600, 30);
        p.Open(QStringLiteral("one"));
        p.Open(QStringLiteral("two"));
        QCOMPARE(p.Current(), QStringLiteral("two"));
        const QPoint first = p.tabs->tabRect(0).center();
        // The signal is emitted directly with the centre of tab 0 instead of a mouse click; the
        // pager must select and front that tab before it pops up the menu.
        emit p.tabs->customContextMenuRequested(first);
        QCOMPARE(p.Current(), QStringLiteral("one"));
        QCOMPARE(p.Front(), QStringLiteral("one"));
        QVERIFY(p.pager.TabMenu()->isVisible());
        QCOMPARE(Captions(p.pager.TabMenu()->actions()), (QStringList{"Close", "Rename"}));
        // The menu stays open after the signal, so it is hidden here rather than left open after
        // the test.
        p.pager.TabMenu()->hide();
    }

    void pagerRename_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("result");
        QTest::newRow("new name") << "orders" << true << "orders";
        // Blank or empty input keeps the old caption, leading space included; a cancelled dialog
        // keeps it even when a new name was typed.
        QTest::newRow("blanks") << "   " << true << " Query";
        QTest::newRow("empty") << "" << true << " Query";
        QTest::newRow("cancelled") << "orders" << false << " Query";
    }
    void pagerRename() {
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(QString, result);
        TPagerFixture p;
        p.Open(QStringLiteral(" Query"));
        QString current, prefilled, title;
        // The handler is armed before RenameTab because the dialog runs modally and blocks; it
        // fires for the next modal of the named class.
        WhenModal(
            [&](QWidget* modal) {
                auto* dialog = static_cast<TTabRenameDlg*>(modal);
                title = dialog->windowTitle();
                current = dialog->findChild<QLineEdit*>(QStringLiteral("edtCurrentName"))->text();
                prefilled = dialog->NewNameEdit()->text();
                dialog->NewNameEdit()->setText(typed);
                if (ok) dialog->accept();
                else dialog->reject();
            },
            "ostrella::ui::TTabRenameDlg");
        p.pager.RenameTab(0);
        QCOMPARE(title, QStringLiteral("Rename Tab Name"));
        QCOMPARE(current, QStringLiteral(" Query"));
        QCOMPARE(prefilled, QStringLiteral(" Query"));
        QCOMPARE(p.pager.TabCaption(0), result);
        // A rename changes the tab caption and the sub-window title together.
        QCOMPARE(p.pager.SubWindowOfTab(0)->windowTitle(), result);
    }

    void pagerReportsAFormThatCannotBeCreated() {
        TPagerFixture p;
        p.pager.SetSupportAddress(QStringLiteral("help@example.org"));
        QString title, text;
        WhenModal(
            [&](QWidget* modal) {
                auto* box = static_cast<QMessageBox*>(modal);
                title = box->windowTitle();
                text = box->text();
                box->accept();
            },
            "QMessageBox");
        // The factory throws, so the pager must catch the error, report its text with the support
        // address in a "System Error" box and return null without adding a tab.
        QWidget* form = p.pager.OpenChild([]() -> QWidget* { throw std::runtime_error("out of handles"); },
                                          QStringLiteral("x"));
        QVERIFY(form == nullptr);
        QCOMPARE(title, QStringLiteral("System Error"));
        QVERIFY2(text.startsWith(QStringLiteral("Form create error: out of handles")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("help@example.org")), qPrintable(text));
        QCOMPARE(p.pager.TabCount(), 0);
        QVERIFY(!p.tabs->isVisibleTo(&p.window));
    }

    void pagerKeepsAChildThatRefusesToClose() {
        TPagerFixture p;
        QWidget* keep = p.Open(QStringLiteral("keep"));
        p.Open(QStringLiteral("go"));
        // CloseAll returns false when any child refuses, yet still closes the children that agree.
        p.pager.CanCloseChild = [keep](QWidget* form) { return form != keep; };
        QVERIFY(!p.pager.CloseAll());
        QCOMPARE(p.pager.TabCount(), 1);
        QCOMPARE(p.pager.TabCaption(0), QStringLiteral("keep"));
    }

    void selectConvertType_data() {
        QTest::addColumn<QString>("choice");  // "" = closed without OK
        QTest::addColumn<QString>("storeType");
        QTest::newRow("file") << "File" << "File";
        QTest::newRow("url") << "Url" << "Url";
        QTest::newRow("closed") << "" << "";
    }
    void selectConvertType() {
        QFETCH(QString, choice);
        QFETCH(QString, storeType);
        TFixture f;
        f.form->ApplyLogonState(true);
        // On the second run the dialog again starts with "File" checked and the format group
        // hidden, whatever was chosen in the first run.
        for (int run = 0; run < 2; ++run) {  // the dialog is reused: "File" is selected again
            QString title, group, first;
            bool formatShown = true;
            WhenModal(
                [&](QWidget* modal) {
                    auto* dialog = static_cast<TSelectSourceFileTypeDlg*>(modal);
                    title = dialog->windowTitle();
                    first = dialog->FileButton()->isChecked() ? QStringLiteral("File") : QStringLiteral("Url");
                    formatShown = dialog->FormatGroup()->isVisibleTo(dialog);
                    if (choice.isEmpty()) {
                        dialog->reject();
                        return;
                    }
                    (choice == QLatin1String("Url") ? dialog->UrlButton() : dialog->FileButton())->setChecked(true);
                    dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
                },
                "ostrella::ui::TSelectSourceFileTypeDlg");
            f.Act("actImport1To1")->trigger();
            QCOMPARE(title, QStringLiteral("Select Convert Type"));
            QCOMPARE(first, QStringLiteral("File"));
            QVERIFY(!formatShown);
        }
        if (choice.isEmpty()) {
            QVERIFY(f.wizardRuns.empty());
            return;
        }
        QCOMPARE(f.wizardRuns.size(), std::size_t(2));
        // The second run is checked; an empty file name means a new session rather than one loaded
        // from a file.
        QCOMPARE(f.wizardRuns[1].convertType, std::string("XmlToTable"));
        QCOMPARE(QString::fromStdString(f.wizardRuns[1].sourceStoreType), storeType);
        QVERIFY(f.wizardRuns[1].file.isEmpty());
    }

    void importNTo1RunsTheSetWizard() {
        TFixture f;
        f.form->ApplyLogonState(true);
        // No modal handler is armed, so this run has to reach RunWizard without showing the type
        // dialog.
        f.Act("actImportNTo1")->trigger();
        QCOMPARE(f.wizardRuns.size(), std::size_t(1));
        QCOMPARE(f.wizardRuns[0].convertType, std::string("XmlSetToTable"));
    }

    void openSession_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("convertType");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("opened");
        QTest::newRow("1 to 1") << "actOpen1To1Session" << "1 To 1 Xml Import Session (*.xif)" << "XmlToTable"
                                << "orders.xif" << "orders.xif";
        // A name typed without extension gets the session kind's one: "orders" opens "orders.xif".
        QTest::newRow("1 to 1 without extension") << "actOpen1To1Session" << "1 To 1 Xml Import Session (*.xif)"
                                                  << "XmlToTable" << "orders" << "orders.xif";
        QTest::newRow("N to 1") << "actOpenNTo1Session" << "N To 1 Xml Import Session (*.xin)" << "XmlSetToTable"
                                << "folder.xin" << "folder.xin";
    }
    void openSession() {
        QFETCH(QString, action);
        QFETCH(QString, filter);
        QFETCH(QString, convertType);
        QFETCH(QString, fileName);
        QFETCH(QString, opened);
        TFixture f;
        const auto stored = f.dir.Path() / opened.toStdString();
        // The session file is written before the chooser returns its path, so the wizard's options
        // come from the file: the convert type of the row, and "Url" for the store type.
        TIniFile session(stored);
        session.WriteString("Load", "ConvertType", convertType.toStdString());
        session.WriteString("Load", "SourceStoreType", "Url");
        f.form->ApplyLogonState(true);
        f.prompt.Choices.push_back(QString::fromStdString((f.dir.Path() / fileName.toStdString()).string()));
        f.form->Action(action)->trigger();
        QCOMPARE(f.prompt.Texts(QStringLiteral("file")), QStringList{filter});
        QCOMPARE(f.wizardRuns.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(f.wizardRuns[0].convertType), convertType);
        QCOMPARE(f.wizardRuns[0].file, QString::fromStdString(stored.string()));
        QCOMPARE(f.wizardRuns[0].sourceStoreType, std::string("Url"));
        // A cancelled chooser runs nothing.
        f.form->Action(action)->trigger();
        QCOMPARE(f.wizardRuns.size(), std::size_t(1));
    }

    void viewTableDataWithoutSelectionSaysSo() {
        TFixture f;
        // A new fixture is logged off with an empty tree, so nothing is selected.
        f.form->ViewTableData();
        QCOMPARE(f.prompt.Texts(QStringLiteral("inform")), QStringList{QStringLiteral("Please select a table or view.")});
        QCOMPARE(f.form->Pager().TabCount(), 0);
    }

    void missingFilesAreNamed() {
        TFixture f;
        f.Act("actOpenExceptionFile")->trigger();
        f.Act("actContent")->trigger();
        // The messages come in trigger order, and each names the missing path: the exception log
        // first, then the help folder.
        const QStringList informs = f.prompt.Texts(QStringLiteral("inform"));
        QCOMPARE(informs.size(), 2);
        QVERIFY2(informs[0].contains(QString::fromStdString((f.dir.Path() / "exception.log").string())),
                 qPrintable(informs[0]));
        QVERIFY2(informs[1].contains(QString::fromStdString((f.dir.Path() / "help").string())), qPrintable(informs[1]));
        QVERIFY(f.prompt.Texts(QStringLiteral("url")).isEmpty());
        // Present, they open through the desktop.
        f.dir.Write("exception.log", "[2026-12-13 10:00:00:000] error\tboom\n");
        f.dir.Write("help/index.html", "<html></html>");
        f.Act("actOpenExceptionFile")->trigger();
        f.Act("actContent")->trigger();
        const QStringList urls = f.prompt.Texts(QStringLiteral("url"));
        QCOMPARE(urls.size(), 2);
        QVERIFY(urls[0].endsWith(QStringLiteral("/exception.log")));
        QVERIFY(urls[1].endsWith(QStringLiteral("/help/index.html")));
    }

    void databaseInformation_data() {
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("text");
        // The CR LF of the database info becomes LF, a "[Target DB]" header line is added and a
        // blank line ends the text; empty info gives empty text.
        QTest::newRow("connected") << "DB Type: Mysql\r\nVersion: 10.11.6-MariaDB"
                                   << "[Target DB]\nDB Type: Mysql\nVersion: 10.11.6-MariaDB\n\n";
        QTest::newRow("not connected") << "" << "";
    }
    void databaseInformation() {
        QFETCH(QString, info);
        QFETCH(QString, text);
        TFixture f([&](TMainFormContext& c) { c.destDBInfo = [info] { return info.toStdString(); }; });
        QString shown, title, tab;
        QStringList buttons;
        WhenModal(
            [&](QWidget* modal) {
                auto* dialog = static_cast<TDBInfoDlg*>(modal);
                title = dialog->windowTitle();
                shown = dialog->Text();
                for (auto* button : dialog->findChildren<QPushButton*>()) buttons << button->text();
                dialog->findChild<QPushButton*>(QStringLiteral("btnCopy"))->click();
                dialog->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
            },
            "ostrella::ui::TDBInfoDlg");
        f.Act("actDBInfo")->trigger();
        QCOMPARE(title, QStringLiteral("Database Information"));
        QCOMPARE(shown, text);
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"Close", "Copy"}));
        // "Copy" puts exactly the shown text on the clipboard.
        QCOMPARE(QApplication::clipboard()->text(), text);
    }

    void settingsSavesTheDefaultFieldType() {
        TFixture f;
        // With no saved type and no config.ini, "varchar(255)" is preselected.
        AppSettings().DefaultFieldType.clear();
        std::filesystem::remove(ConfigFileName());
        QStringList items;
        QString title, preselected;
        WhenModal(
            [&](QWidget* modal) {
                auto* dialog = static_cast<TLoadOptionDlg*>(modal);
                title = dialog->windowTitle();
                QComboBox* box = dialog->FieldTypeBox();
                preselected = box->currentText();
                for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
                box->setCurrentIndex(box->findText(QStringLiteral("text")));
                dialog->accept();
            },
            "ostrella::ui::TLoadOptionDlg");
        f.Act("actSettings")->trigger();
        QCOMPARE(title, QStringLiteral("Options"));
        QCOMPARE(preselected, QStringLiteral("varchar(255)"));
        QVERIFY(items.contains(QStringLiteral("text")));
        // Accepting stores the choice both in the process-wide settings and in config.ini under
        // [DBImport] DefaultFieldType.
        QCOMPARE(AppSettings().DefaultFieldType, std::string("text"));
        QCOMPARE(TIniFile(ConfigFileName()).ReadString("DBImport", "DefaultFieldType", ""), std::string("text"));
        // Cancel changes nothing; the saved type is preselected next time.
        WhenModal(
            [&](QWidget* modal) {
                auto* dialog = static_cast<TLoadOptionDlg*>(modal);
                preselected = dialog->FieldTypeBox()->currentText();
                dialog->FieldTypeBox()->setCurrentIndex(0);
                dialog->reject();
            },
            "ostrella::ui::TLoadOptionDlg");
        f.Act("actSettings")->trigger();
        QCOMPARE(preselected, QStringLiteral("text"));
        QCOMPARE(AppSettings().DefaultFieldType, std::string("text"));
        // Cleared because AppSettings outlives the test.
        AppSettings().DefaultFieldType.clear();
    }

    void startDialogCheckBoxIsSavedAtOnce_data() {
        QTest::addColumn<bool>("showLaunch");
        QTest::newRow("shown on start") << true;
        QTest::newRow("not shown on start") << false;
    }
    void startDialogCheckBoxIsSavedAtOnce() {
        QFETCH(bool, showLaunch);
        AppSettings().ShowLaunch = showLaunch;
        TStartTaskDlg dialog({"/data/orders.xif", "/data/old.xif"}, {});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Start a task - Ostrella"));
        QCOMPARE(dialog.NotShowBox()->text(), QStringLiteral("Do not show on start"));
        QCOMPARE(dialog.NotShowBox()->isChecked(), !showLaunch);
        QCOMPARE(dialog.Wizard1To1Link()->text(), QStringLiteral("Wizard - 1 File To 1 Table"));
        // The N-to-1 link text ends with a space, and the comparison keeps it.
        QCOMPARE(dialog.WizardNTo1Link()->text(), QStringLiteral("Wizard - N Files To 1 Table "));
        QCOMPARE(dialog.Session1To1Link()->text(), QStringLiteral("Session - 1 File To 1 Table"));
        QCOMPARE(dialog.SessionNTo1Link()->text(), QStringLiteral("Session - N Files To 1 Table"));
        // A recent-session button is enabled only when its list has entries: two 1-to-1 files give
        // a menu of two, and the empty N-to-1 list disables its button.
        QCOMPARE(dialog.Recent1To1Button()->menu()->actions().size(), 2);
        QVERIFY(dialog.Recent1To1Button()->isEnabled());
        QVERIFY(!dialog.RecentNTo1Button()->isEnabled());
        // The click is saved without closing the dialog: starting from ShowLaunch true, checking
        // the box stores "-1", and unchecking it from false stores "0".
        dialog.NotShowBox()->click();
        QCOMPARE(AppSettings().ShowLaunch, !showLaunch);
        QCOMPARE(UserStateStore().ReadString(kOstrellaStateKey, "NotShowLaunch"),
                 std::optional<std::string>(showLaunch ? "-1" : "0"));
    }

    void startDialogRecentEntryOpensThatSession() {
        TStartTaskDlg dialog({"/data/orders.xif"}, {"/data/all.xin"});
        QString file;
        bool nTo1 = false;
        connect(&dialog, &TStartTaskDlg::recentSessionChosen, this, [&](const QString& f, bool n) {
            file = f;
            nTo1 = n;
        });
        // Choosing an entry emits the file with its kind (true for N to 1) and accepts the dialog.
        dialog.RecentNTo1Button()->menu()->actions().first()->trigger();
        QCOMPARE(file, QStringLiteral("/data/all.xin"));
        QVERIFY(nTo1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void layoutIsRememberedForTheNextStart() {
        TFixture f;
        f.form->resize(900, 610);
        f.form->Splitter()->setSizes({333, 567});
        const QList<int> sizes = f.form->Splitter()->sizes();
        // Closing saves the layout that the second window below restores as it is built.
        f.form->close();
        TMainFormContext context;
        context.dbFactory = &f.factory;
        context.store = &f.store;
        TMainForm again(context);
        QCOMPARE(again.size(), QSize(900, 610));
        // The splitter is read once the window has the saved size, so its sizes are compared at
        // the width they were saved at.
        again.resize(900, 610);
        QCOMPARE(again.Splitter()->sizes(), sizes);
    }

    void everyControlHasAName() {
        TFixture f;
        f.form->ApplyLogonState(true);
        // UnnamedControls lists controls without an object name; an empty join means every control
        // has one.
        QCOMPARE(uitest::UnnamedControls(*f.form).join(","), QString());
        TStartTaskDlg start({"/data/a.xif"}, {});
        QCOMPARE(uitest::UnnamedControls(start).join(","), QString());
        TDBInfoDlg info;
        QCOMPARE(uitest::UnnamedControls(info).join(","), QString());
        TLoadOptionDlg options({"text"}, "text");
        QCOMPARE(uitest::UnnamedControls(options).join(","), QString());
        TTabRenameDlg rename(QStringLiteral(" Query"));
        QCOMPARE(uitest::UnnamedControls(rename).join(","), QString());
    }

    // ---- against the test MariaDB ----

    void cancelledStartLogonLeavesTheWindowLoggedOff() {
        TFixture f;
        int dialogs = 0;
        f.factory.GetLogon().OnLogonDialog = [&](TDBLogon&) {
            ++dialogs;
            return false;
        };
        // A refused logon is asked once, with no retry: the window stays logged off, the start
        // dialog is skipped and the tree stays empty.
        f.form->FirstShow();
        QCOMPARE(dialogs, 1);
        QVERIFY(!f.form->LoggedOn());
        QCOMPARE(f.form->windowTitle(), QStringLiteral("Ostrella -- Not Logged On"));
        QVERIFY(f.Act("actLogon")->isEnabled());
        QVERIFY(!f.Act("actSqlQuery")->isEnabled());
        QVERIFY(!f.Act("actSelectTask")->isEnabled());
        QVERIFY(!f.form->DialogFactory().StartDialogShown());
        QCOMPARE(f.form->Tree()->topLevelItemCount(), 0);
    }

    void logonViewTableDataAndLogoff() {
        REQUIRE_MARIADB(server);
        TFixture f;
        TMysqlConnection admin;
        admin.Connect(test::ConnectParamsOf(server));
        // The table name holds a backtick, doubled inside the quotes; the browser must show it
        // single ("main`order"), and the generated SQL must double it again.
        admin.Execute("drop table if exists `main``order`");
        admin.Execute("create table `main``order` (id int primary key, item varchar(20))");
        admin.Execute("insert into `main``order` values (1, 'pen'), (2, 'ink'), (3, 'pad')");
        f.LogOnTo(server);
        // With "Do not show on start" set, the first show opens no start dialog, which no handler
        // here would close.
        AppSettings().ShowLaunch = false;
        f.form->FirstShow();
        QVERIFY(f.form->LoggedOn());
        QCOMPARE(f.form->windowTitle(), QStringLiteral("Ostrella"));
        QVERIFY(!f.form->DialogFactory().StartDialogShown());  // "Do not show on start"
        QTreeWidgetItem* root = f.form->Tree()->topLevelItem(0);
        QVERIFY(root != nullptr);
        QCOMPARE(root->text(0), QString::fromStdString(server.database));
        QTreeWidgetItem* table = nullptr;
        QTreeWidgetItem* tables = root->child(0);
        for (int i = 0; i < tables->childCount(); ++i)
            if (tables->child(i)->text(0) == QStringLiteral("main`order")) table = tables->child(i);
        QVERIFY(table != nullptr);
        f.form->Tree()->setCurrentItem(table);
        f.form->Browser().ViewTableDataAction()->trigger();
        QCOMPARE(f.form->Pager().TabCount(), 1);
        const QString sql = QStringLiteral("select * from `") + QString::fromStdString(server.database) +
                            QStringLiteral("`.`main``order`");
        // The tab caption is the query with a leading space.
        QCOMPARE(f.form->Pager().TabCaption(0), QStringLiteral(" ") + sql);
        auto* sqlForm = qobject_cast<TSqlForm*>(f.form->Pager().ChildOfTab(0));
        QVERIFY(sqlForm != nullptr);
        QCOMPARE(sqlForm->Editor()->toPlainText(), sql);
        // Polls until the grid reports the three inserted rows.
        QTRY_COMPARE(sqlForm->Grid()->model()->rowCount(), 3);
        QVERIFY(f.prompt.Texts(QStringLiteral("error")).isEmpty());
        // Two more windows, then the logoff closes every one and clears the tree.
        f.Act("actSqlQuery")->trigger();
        QCOMPARE(f.form->Pager().TabCaption(1), QStringLiteral(" Query"));
        f.Act("actSqlQuery")->trigger();
        QCOMPARE(f.form->Pager().TabCount(), 3);
        // Logoff closes all three windows, clears the tree, sets the logged-off caption and
        // disconnects.
        f.Act("actLogoff")->trigger();
        QCOMPARE(f.form->Pager().TabCount(), 0);
        QCOMPARE(f.form->Tree()->topLevelItemCount(), 0);
        QCOMPARE(f.form->windowTitle(), QStringLiteral("Ostrella -- Not Logged On"));
        QVERIFY(!f.factory.GetConnection().Connected());
        QVERIFY(f.Act("actLogon")->isEnabled());
        QVERIFY(!f.Act("actLogoff")->isEnabled());
        admin.Execute("drop table `main``order`");
    }

    // The program connects the browser to the create-table dialog and "Show Log" to the Log
    // window: "View Table Struct" shows the table read-only in the dialog, not the fallback text.
    void connectedWindowsShowTheStructAndTheLog() {
        REQUIRE_MARIADB(server);
        TFixture f;
        // Wires the browser to the create-table dialog and "Show Log" to the log window, as the
        // program does.
        ConnectDesktopWindows(*f.form);
        TMysqlConnection admin;
        admin.Connect(test::ConnectParamsOf(server));
        admin.Execute("drop table if exists `main``struct`");
        admin.Execute("create table `main``struct` (id int primary key, item varchar(20))");
        f.LogOnTo(server);
        AppSettings().ShowLaunch = false;
        f.form->FirstShow();
        QVERIFY(f.form->LoggedOn());
        QVERIFY(f.form->Browser().CreateTableAction()->isEnabled());
        QTreeWidgetItem* tables = f.form->Tree()->topLevelItem(0)->child(0);
        for (int i = 0; i < tables->childCount(); ++i)
            if (tables->child(i)->text(0) == QStringLiteral("main`struct")) f.form->Tree()->setCurrentItem(tables->child(i));
        QString shownName;
        bool viewOnly = false;
        int columns = 0;
        // No class name is given, so whichever modal appears is inspected, and it is always
        // rejected so the trigger returns.
        uitest::WhenModal([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<TCreateTableDlg*>(modal)) {
                shownName = dialog->TableNameEdit()->text();
                viewOnly = dialog->IsViewOnly();
                columns = dialog->ColumnsModel()->rowCount();
            }
            static_cast<QDialog*>(modal)->reject();
        });
        f.form->Browser().ViewTableStructAction()->trigger();
        QCOMPARE(shownName, QStringLiteral("main`struct"));
        QVERIFY(viewOnly);
        QCOMPARE(columns, 2);
        bool logWindow = false;
        uitest::WhenModal([&](QWidget* modal) {
            logWindow = qobject_cast<TLogViewerForm*>(modal) != nullptr;
            static_cast<QDialog*>(modal)->reject();
        });
        f.Act("actShowLog")->trigger();
        QVERIFY(logWindow);
        QVERIFY(f.prompt.Texts(QStringLiteral("error")).isEmpty());
        admin.Execute("drop table `main``struct`");
    }

    void startDialogAfterLogonOncePerRun() {
        REQUIRE_MARIADB(server);
        TFixture f;
        f.LogOnTo(server);
        AppSettings().ShowLaunch = true;
        int shown = 0;
        const auto closeStart = [&] {
            WhenModal(
                [&](QWidget* modal) {
                    ++shown;
                    static_cast<QDialog*>(modal)->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
                },
                "ostrella::ui::TStartTaskDlg", 2000);
        };
        closeStart();
        f.form->FirstShow();
        QCOMPARE(shown, 1);
        QVERIFY(f.form->DialogFactory().StartDialogShown());
        // Shown again only through "Select Task", never by a later first-show step.
        f.form->FirstShow();
        QCOMPARE(shown, 1);
        closeStart();
        f.Act("actSelectTask")->trigger();
        QCOMPARE(shown, 2);
    }
};

// Creates the application and runs every private slot in order; the moc include supplies the
// meta-object code of a Q_OBJECT class declared in this file.
QTEST_MAIN(TMainTest)
#include "UMainTest.moc"
