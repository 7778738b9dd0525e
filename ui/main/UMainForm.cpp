// The main window.
#include "ui/main/UMainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

#include "app/UDBObjectFactory.h"
#include "connection/UDBLogon.h"
#include "engine/UConvertTypeOptions.h"
#include "logging/UDebugHelper.h"
#include "persistence/UAppSettings.h"
#include "persistence/UIniFile.h"
#include "persistence/USessionFiles.h"
#include "persistence/UUserStateStore.h"
#include "schema/UDBDictionary.h"
#include "schema/UTableCreator.h"
#include "ui/batch/ULogonBatchFileCreator.h"
#include "ui/browser/UDBObjectView.h"
#include "ui/framework/UConvertWizard.h"
#include "ui/kit/UExceptionGuard.h"
#include "ui/kit/UFileEdits.h"
#include "ui/kit/UPrompt.h"
#include "ui/kit/UWindowGeometry.h"
#include "ui/main/UDBInfoDlg.h"
#include "ui/main/UDialogFactory.h"
#include "ui/main/UFormManager.h"
#include "ui/main/ULoadOptionDlg.h"
#include "ui/main/UMDIPager.h"
#include "ui/main/UMainIcons.h"
#include "ui/main/USelectSourceFileTypeDlg.h"
#include "ui/main/UStartTaskDlg.h"
#include "ui/sql/USqlForm.h"
#include "util/UErrors.h"

namespace ostrella::ui {
namespace {

const char* const kLayoutKey = "Software\\Quorlane\\Ostrella\\Windows";
const char* const kSplitterValue = "MainForm.Splitter";

}  // namespace

// The store key and value name under which SaveLayout writes the splitter's state and
// RestoreLayout reads it back; if either changes, a layout saved earlier is no longer found and
// the constructor's sizes stay.
TMainForm::TMainForm(TMainFormContext context, QWidget* parent)
    : QMainWindow(parent), m_context(std::move(context)), m_dialogFactory(std::make_unique<TDialogFactory>()) {
    // The factory is checked before any widget is built, because the facade, the logon state and
    // several handlers read it without checking again.
    if (m_context.dbFactory == nullptr) throw EOstrellaError("The main window needs the target database factory");
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QString::fromLatin1(kMainCaption));
    m_facade = std::make_unique<TDBFacade>(m_context.dbFactory->GetLogon());
    // An empty RunWizard gets the default, which builds and runs a wizard; a RunWizard that is
    // already set is kept, and StartWizard calls whichever one is there.
    if (!RunWizard) RunWizard = [this](const TConvertTypeOptions& options, const QString& file) {
        RunWizardDefault(options, file);
    };

    // Left pane: the schema box above the browser's tree; right: the tab row above the children.
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splMain"));
    auto* left = new QWidget(m_splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 0, 4);
    auto* schemaRow = new QHBoxLayout;
    m_lblSchema = new QLabel(left);
    m_lblSchema->setObjectName(QStringLiteral("lblSchema"));
    m_cbbSchema = new QComboBox(left);
    m_cbbSchema->setObjectName(QStringLiteral("cbbSchema"));
    // The box keeps room for at least 8 characters plus its icon, and its stretch factor of 1 lets
    // it take whatever the label leaves in the row.
    m_cbbSchema->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cbbSchema->setMinimumContentsLength(8);
    schemaRow->addWidget(m_lblSchema);
    schemaRow->addWidget(m_cbbSchema, 1);
    leftLayout->addLayout(schemaRow);
    m_tvDB = new QTreeWidget(left);
    m_tvDB->setObjectName(QStringLiteral("tvDB"));
    m_tvDB->setAccessibleName(QStringLiteral("Database objects"));
    leftLayout->addWidget(m_tvDB, 1);

    auto* right = new QWidget(m_splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 4, 4, 4);
    rightLayout->setSpacing(0);
    m_tabBar = new QTabBar(right);
    m_tabBar->setObjectName(QStringLiteral("tabChildren"));
    m_tabBar->setAccessibleName(QStringLiteral("Open windows"));
    // Children are switched from the keyboard with Ctrl+Tab (the tab follows); the row itself
    // takes no focus.
    m_tabBar->setFocusPolicy(Qt::NoFocus);
    m_mdiArea = new QMdiArea(right);
    m_mdiArea->setObjectName(QStringLiteral("mdiClient"));
    // The tabs are a separate QTabBar that the pager keeps in step with the area, so the area
    // stays in sub-window view rather than using its own tabbed mode.
    m_mdiArea->setViewMode(QMdiArea::SubWindowView);
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    rightLayout->addWidget(m_tabBar);
    rightLayout->addWidget(m_mdiArea, 1);
    m_splitter->addWidget(left);
    m_splitter->addWidget(right);
    // On resize the left pane keeps its width and the right pane takes all the change. The 210/790
    // split suits the 1000-pixel width set below, and RestoreLayout replaces it when a saved state
    // exists.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({210, 790});
    setCentralWidget(m_splitter);

    // The pager must exist before the form manager, which keeps a reference to it; the workspace
    // in turn keeps a reference to the form manager, so the construction order here matters.
    m_pager = new TMDIPager(m_mdiArea, m_tabBar, this);
    m_pager->SetSupportAddress(m_context.supportEmail);
    // Only a TSqlForm can refuse to close; the cast gives null for every other form, and those are
    // always let go.
    m_pager->CanCloseChild = [](QWidget* form) {
        auto* sql = qobject_cast<TSqlForm*>(form);
        return sql == nullptr || sql->CanClose();
    };
    m_formManager = std::make_unique<TDBConvertFormManager>(*m_pager);
    m_workspace = std::make_unique<TWorkspace>(*m_formManager);

    // The tree's pop-up menu must exist before CreateActions, which adds the import actions to it.
    // The actions must exist before CreateMenus and CreateToolBar, which look them up by object
    // name.
    m_pmTree = new QMenu(m_tvDB);
    m_pmTree->setObjectName(QStringLiteral("pmTree"));
    CreateActions();
    CreateMenus();
    CreateToolBar();
    statusBar()->setObjectName(QStringLiteral("stbMain"));

    // The browser is given the tree, the schema label and box, and the pop-up menu. Its table-data
    // request is routed back here, so the SQL window is opened by the form manager.
    m_browser = new TDBObjectView(m_tvDB, m_lblSchema, m_cbbSchema, m_pmTree, this);
    m_browser->OnViewTableData = [this] { ViewTableData(); };
    m_selectTypeDlg = new TSelectSourceFileTypeDlg(this);

    // No child exists yet, so the window actions start disabled and then follow every change in
    // the pager's tab count.
    connect(m_pager, &TMDIPager::countChanged, this, &TMainForm::UpdateWindowActions);
    UpdateWindowActions(0);
    // The window starts logged off, with only Logon enabled among the actions that ApplyLogonState
    // handles; FirstShow attempts the logon later.
    ApplyLogonState(false);
    setWindowTitle(QString::fromLatin1(kMainCaption));
    resize(1000, 680);
    // This runs last so that a saved geometry and splitter state override the resize and the sizes
    // set above.
    RestoreLayout();
}

TMainForm::~TMainForm() = default;

// The hint is the caption with its mnemonic marks removed; for example "Tile &Horizontally"
// becomes "Tile Horizontally". With a handler, the trigger runs the member through Guarded. With
// nullptr, nothing is connected and the caller wires the action itself. The object name is the key
// that Action uses later.
QAction* TMainForm::NewAction(const QString& caption, const QString& name, void (TMainForm::*handler)()) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    QString hint = caption;
    hint.remove(QLatin1Char('&'));
    action->setStatusTip(hint);
    action->setToolTip(hint);
    if (handler != nullptr)
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    return action;
}

// findChild searches every descendant and returns null for an unknown name, while the callers use
// the result directly. Each name looked up must therefore be created by NewAction first, and it
// must be unique among this window's children.
QAction* TMainForm::Action(const QString& objectName) const { return findChild<QAction*>(objectName); }

void TMainForm::CreateActions() {
    // The helper returns its action so it can wrap a NewAction call and still hand back the same
    // action.
    const auto icon = [](QAction* action, TMainIcon picture) {
        action->setIcon(MainIcon(picture));
        return action;
    };
    icon(NewAction(QStringLiteral("Logon"), QStringLiteral("actLogon"), &TMainForm::Logon), TMainIcon::Logon);
    icon(NewAction(QStringLiteral("Logoff"), QStringLiteral("actLogoff"), &TMainForm::Logoff), TMainIcon::Logoff);
    icon(NewAction(QStringLiteral("Import 1 File To 1 Table"), QStringLiteral("actImport1To1"), &TMainForm::Import1To1),
         TMainIcon::Import1To1);
    icon(NewAction(QStringLiteral("Import N Files To 1 Table"), QStringLiteral("actImportNTo1"), &TMainForm::ImportNTo1),
         TMainIcon::ImportNTo1);
    icon(NewAction(QStringLiteral("Sql Query"), QStringLiteral("actSqlQuery"), &TMainForm::SqlQuery), TMainIcon::SqlQuery);
    icon(NewAction(QStringLiteral("Open Sql File"), QStringLiteral("actOpenSqlFile"), &TMainForm::OpenSqlFile),
         TMainIcon::OpenSqlFile);
    icon(NewAction(QStringLiteral("Open 1 To 1 Session"), QStringLiteral("actOpen1To1Session"),
                   &TMainForm::Open1To1Session),
         TMainIcon::Session1To1);
    icon(NewAction(QStringLiteral("Open N To 1 Session"), QStringLiteral("actOpenNTo1Session"),
                   &TMainForm::OpenNTo1Session),
         TMainIcon::SessionNTo1);
    // Exit has no handler of its own. Closing the window goes through closeEvent, where a child
    // may still stop it.
    icon(NewAction(QStringLiteral("Exit"), QStringLiteral("actExit"), nullptr), TMainIcon::Exit);
    connect(Action(QStringLiteral("actExit")), &QAction::triggered, this, &QWidget::close);
    icon(NewAction(QStringLiteral("Database Information"), QStringLiteral("actDBInfo"),
                   &TMainForm::DatabaseInformation),
         TMainIcon::DBInfo);
    NewAction(QStringLiteral("Create Batch File"), QStringLiteral("actCreateBatchFile"), &TMainForm::CreateBatchFile);
    NewAction(QStringLiteral("Scheduled Tasks"), QStringLiteral("actScheduledTasks"), &TMainForm::ScheduledTasks);
    NewAction(QStringLiteral("Settings"), QStringLiteral("actSettings"), &TMainForm::Settings);

    NewAction(QStringLiteral("&Arrange"), QStringLiteral("actArrange"), &TMainForm::ArrangeIcons);
    // Cascade and Close go straight to QMdiArea slots, outside Guarded, because there is no member
    // to wrap.
    connect(NewAction(QStringLiteral("&Cascade"), QStringLiteral("actCascade"), nullptr), &QAction::triggered,
            m_mdiArea, &QMdiArea::cascadeSubWindows);
    connect(NewAction(QStringLiteral("C&lose"), QStringLiteral("actClose"), nullptr), &QAction::triggered, m_mdiArea,
            &QMdiArea::closeActiveSubWindow);
    NewAction(QStringLiteral("&Minimize All"), QStringLiteral("actMinimizeAll"), &TMainForm::MinimizeAll);
    connect(NewAction(QStringLiteral("Tile &Horizontally"), QStringLiteral("actTileHorizontally"), nullptr),
            &QAction::triggered, this, [this] { TileChildren(true); });
    connect(NewAction(QStringLiteral("&Tile Vertically"), QStringLiteral("actTileVertically"), nullptr),
            &QAction::triggered, this, [this] { TileChildren(false); });
    // These six actions are enabled together by UpdateWindowActions, so the list must match the
    // Window menu's entries.
    for (const char* name : {"actArrange", "actCascade", "actClose", "actMinimizeAll", "actTileHorizontally",
                             "actTileVertically"})
        m_windowActions << Action(QString::fromLatin1(name));

    icon(NewAction(QStringLiteral("Content"), QStringLiteral("actContent"), &TMainForm::Content), TMainIcon::Help);
    NewAction(QStringLiteral("Show Log"), QStringLiteral("actShowLog"), &TMainForm::ShowLog);
    NewAction(QStringLiteral("Open Exception File"), QStringLiteral("actOpenExceptionFile"),
              &TMainForm::OpenExceptionFile);
    // Homepage and Support Email are shown only when the context supplies a value; their handlers
    // check again before opening anything.
    NewAction(QStringLiteral("Homepage"), QStringLiteral("actHomepage"), &TMainForm::Homepage)
        ->setVisible(!m_context.homepage.isEmpty());
    NewAction(QStringLiteral("Support Email"), QStringLiteral("actSupportEmail"), &TMainForm::SupportEmail)
        ->setVisible(!m_context.supportEmail.isEmpty());
    // The update check is not part of this program.
    NewAction(QStringLiteral("Check Update"), QStringLiteral("actCheckUpdate"), nullptr)->setVisible(false);
    NewAction(QStringLiteral("About Ostrella"), QStringLiteral("actAbout"), &TMainForm::About);
    connect(NewAction(QStringLiteral("About Qt"), QStringLiteral("actAboutQt"), nullptr), &QAction::triggered, this,
            [this] { QMessageBox::aboutQt(this, QStringLiteral("About Qt")); });
    icon(NewAction(QStringLiteral("Select Task"), QStringLiteral("actSelectTask"), &TMainForm::ShowStartDialog),
         TMainIcon::SelectTask);

    // The tool bar's drop-down buttons show a short text; their hints and the menus the full one.
    Action(QStringLiteral("actImport1To1"))->setIconText(QStringLiteral("Import"));
    Action(QStringLiteral("actOpen1To1Session"))->setIconText(QStringLiteral("Open Session"));

    // The pop-up menu holds the same QAction objects as the File menu and the tool bar, so
    // ApplyLogonState enables and disables them in all three places.
    m_pmTree->addAction(Action(QStringLiteral("actImport1To1")));
    m_pmTree->addAction(Action(QStringLiteral("actImportNTo1")));
}

void TMainForm::CreateMenus() {
    // Each name becomes a menu entry, and an empty string becomes a separator; the File menu, for
    // example, gets six actions, a line, then Exit.
    const auto add = [this](const QString& title, const QString& name, const QStringList& actions) {
        QMenu* menu = menuBar()->addMenu(title);
        menu->setObjectName(name);
        for (const QString& action : actions) {
            if (action.isEmpty()) menu->addSeparator();
            else menu->addAction(Action(action));
        }
        return menu;
    };
    add(QStringLiteral("&File"), QStringLiteral("mniFile"),
        {"actImport1To1", "actImportNTo1", "actSqlQuery", "actOpenSqlFile", "actOpen1To1Session",
         "actOpenNTo1Session", "", "actExit"});
    add(QStringLiteral("&Database"), QStringLiteral("mniDatabase"), {"actLogon", "actLogoff", "actDBInfo"});
    add(QStringLiteral("&Tools"), QStringLiteral("mniTools"), {"actCreateBatchFile", "actScheduledTasks"});
    add(QStringLiteral("&Options"), QStringLiteral("mniOptions"), {"actSettings"});
    add(QStringLiteral("&Window"), QStringLiteral("mniWindow"),
        {"actArrange", "actCascade", "actClose", "actMinimizeAll", "actTileHorizontally", "actTileVertically"});
    add(QStringLiteral("&Help"), QStringLiteral("mniHelp"),
        {"actContent", "", "actShowLog", "actOpenExceptionFile", "", "actHomepage", "actSupportEmail", "",
         "actCheckUpdate", "actAbout", "actAboutQt"});
}

void TMainForm::CreateToolBar() {
    QToolBar* bar = addToolBar(QStringLiteral("Main"));
    bar->setObjectName(QStringLiteral("tlbMain"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addAction(Action(QStringLiteral("actLogon")));
    bar->addAction(Action(QStringLiteral("actLogoff")));
    // In MenuButtonPopup mode, the button's main part triggers the first action and its arrow
    // opens a menu with both actions. setDefaultAction also copies the action's tool tip, so the
    // hint has to be set after it to win.
    const auto dropDown = [this, bar](const QString& name, const QString& hint, QAction* first, QAction* second) {
        auto* button = new QToolButton(bar);
        button->setObjectName(name);
        button->setPopupMode(QToolButton::MenuButtonPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        auto* menu = new QMenu(button);
        menu->addAction(first);
        menu->addAction(second);
        button->setMenu(menu);
        button->setDefaultAction(first);
        button->setToolTip(hint);
        button->setAccessibleName(hint);
        bar->addWidget(button);
        return button;
    };
    m_btnImport = dropDown(QStringLiteral("btnImport"), QStringLiteral("Import 1 File To 1 Table"),
                           Action(QStringLiteral("actImport1To1")), Action(QStringLiteral("actImportNTo1")));
    bar->addAction(Action(QStringLiteral("actSqlQuery")));
    m_btnSession = dropDown(QStringLiteral("btnSession"), QStringLiteral("Open 1 To 1 Session"),
                            Action(QStringLiteral("actOpen1To1Session")), Action(QStringLiteral("actOpenNTo1Session")));
    bar->addAction(Action(QStringLiteral("actSelectTask")));
}

// There are nine actions that work only when logged on, and Logon works only when logged off.
// m_loggedOn is also what ShowStartDialog and FirstShow check.
void TMainForm::ApplyLogonState(bool loggedOn) {
    m_loggedOn = loggedOn;
    for (const char* name : {"actSqlQuery", "actOpen1To1Session", "actOpenNTo1Session", "actOpenSqlFile",
                             "actImport1To1", "actImportNTo1", "actCreateBatchFile", "actLogoff", "actSelectTask"})
        Action(QString::fromLatin1(name))->setEnabled(loggedOn);
    Action(QStringLiteral("actLogon"))->setEnabled(!loggedOn);
}

// The window actions are enabled while at least one child is open; a count of 0 disables all six.
void TMainForm::UpdateWindowActions(int childCount) {
    for (QAction* action : m_windowActions) action->setEnabled(childCount > 0);
}

// ---- logon ----

void TMainForm::Logon() {
    TDBObjectFactory& factory = *m_context.dbFactory;
    // On a failed relogon, the window goes to the logged-off state with the not-logged-on caption,
    // and the browser and dictionary are left unchanged.
    if (!m_facade->Relogon()) {
        ApplyLogonState(false);
        setWindowTitle(QString::fromLatin1(kNotLoggedOnCaption));
        return;
    }
    ApplyLogonState(true);
    // The dictionary pointer is set only on a successful logon and cleared by Logoff;
    // ViewTableData refuses to run while it is null.
    m_dictionary = &factory.GetDictionary();
    m_formManager->SetConnection(&factory.GetConnection());
    m_browser->Load(factory);
    setWindowTitle(QString::fromLatin1(kMainCaption));
}

void TMainForm::Logoff() {
    // A SQL window whose changed text the user wants to keep stops the logoff.
    if (!m_formManager->CloseAll()) return;
    // The children are already closed when the facade is asked to log off; if that call fails, the
    // window keeps its logged-on state.
    if (!m_facade->Logoff()) return;
    ApplyLogonState(false);
    m_browser->Clear();
    m_dictionary = nullptr;
    m_formManager->SetConnection(nullptr);
    setWindowTitle(QString::fromLatin1(kNotLoggedOnCaption));
}

// ---- imports and sessions ----

void TMainForm::RunWizardDefault(const TConvertTypeOptions& options, const QString& sessionFile) {
    std::unique_ptr<TConvertWizard> wizard;
    // The wizard type follows the options' N-to-1 flag. An empty session file starts a fresh run;
    // otherwise the wizard is driven from that file.
    if (options.IsNToOne())
        wizard = std::make_unique<TNTo1Wizard>(options, *m_context.sessionFactory, *m_context.uiFactory,
                                               m_context.store);
    else
        wizard = std::make_unique<T1To1Wizard>(options, *m_context.sessionFactory, *m_context.uiFactory,
                                               m_context.store);
    if (sessionFile.isEmpty()) wizard->Run();
    else wizard->RunFromFile(sessionFile.toStdString());
}

void TMainForm::StartWizard(std::unique_ptr<TConvertTypeOptions> options, const QString& sessionFile) {
    // The options are owned here, so they stay alive for the whole RunWizard call. The main window
    // is raised and activated whether the wizard ends normally or throws, and a thrown exception
    // is passed on unchanged to the caller.
    try {
        RunWizard(*options, sessionFile);
    } catch (...) {
        raise();
        activateWindow();
        throw;
    }
    raise();
    activateWindow();
}

void TMainForm::Import1To1() {
    // The options start as XmlToTable. The dialog is reset before each showing so an earlier
    // choice does not carry over; a cancel leaves without a wizard, and a confirm replaces only
    // the source store type.
    auto options = TConvertTypeOptions::FromConvertType("XmlToTable");
    m_selectTypeDlg->Reset();
    m_selectTypeDlg->exec();
    if (!m_selectTypeDlg->Confirmed()) return;
    options->SourceStoreType = m_selectTypeDlg->SelectedFrom().toStdString();
    StartWizard(std::move(options), {});
}

// The N-to-1 import goes straight to the wizard, without the source-type dialog.
void TMainForm::ImportNTo1() { StartWizard(TConvertTypeOptions::FromConvertType("XmlSetToTable"), {}); }

void TMainForm::OpenSession(bool nTo1) {
    // The filter is written as "description|pattern" and passed through ConvertFileFilter before
    // the chooser uses it.
    const QString filter = nTo1 ? QStringLiteral("N To 1 Xml Import Session (*.xin)|*.xin")
                                : QStringLiteral("1 To 1 Xml Import Session (*.xif)|*.xif");
    QString start;
    try {
        // DefaultSessionFolder may throw a std::exception; start then stays empty, and the failure
        // is not reported.
        start = QString::fromStdString(DefaultSessionFolder().string());
    } catch (const std::exception&) {
        // No Documents folder: the chooser starts where it likes.
    }
    const auto file = Prompt().ChooseFile(nTo1 ? QStringLiteral("Open N To 1 Session")
                                               : QStringLiteral("Open 1 To 1 Session"),
                                          ConvertFileFilter(filter), start, false);
    // An empty optional means the chooser was cancelled.
    if (!file) return;
    QString name = *file;
    // The chooser gives the name as typed: the default extension when it has none.
    if (QFileInfo(name).suffix().isEmpty()) name += nTo1 ? QStringLiteral(".xin") : QStringLiteral(".xif");
    OpenSessionFile(name, nTo1);
}

void TMainForm::Open1To1Session() { OpenSession(false); }
void TMainForm::OpenNTo1Session() { OpenSession(true); }

void TMainForm::OpenSessionFile(const QString& fileName, bool nTo1) {
    auto options = TConvertTypeOptions::FromConvertType(nTo1 ? "XmlSetToTable" : "XmlToTable");
    // The options come from the convert type. A session file that yields stored options
    // contributes only its source store type, and the wizard reads the rest from the file itself.
    if (const auto stored = TConvertTypeOptions::FromSessionFile(TIniFile(fileName.toStdString())))
        options->SourceStoreType = stored->SourceStoreType;
    StartWizard(std::move(options), fileName);
}

// ---- SQL windows ----

void TMainForm::SqlQuery() { m_formManager->OpenSqlWindow(); }

void TMainForm::OpenSqlFile() {
    const auto file = Prompt().ChooseFile(QStringLiteral("Open Sql File"),
                                          ConvertFileFilter(QStringLiteral("Sql File (*.sql)|*.sql")), QString(), false);
    if (!file) return;
    QString name = *file;
    // Unlike sessions, ".sql" is added only when the name has no suffix and no such file exists,
    // so an existing file named "query" opens as it is.
    if (QFileInfo(name).suffix().isEmpty() && !QFileInfo::exists(name)) name += QStringLiteral(".sql");
    m_formManager->OpenSqlFile(name);
}

void TMainForm::ViewTableData() {
    const QString object = m_browser->GetSelectedObject();
    // Both a selected object and a dictionary are required; without a logon the dictionary is
    // null, so the user gets the same prompt as with no selection.
    if (object.isEmpty() || m_dictionary == nullptr) {
        Prompt().Inform(QStringLiteral("Please select a table or view."));
        return;
    }
    // The dictionary builds the select-all statement from the browser's current schema and object
    // name, and the text opens in a new SQL window.
    const std::string sql = m_dictionary->GetSelectAllSql(m_browser->GetSchema().toStdString(), object.toStdString());
    m_formManager->OpenSqlText(QString::fromStdString(sql));
}

// ---- dialogs ----

void TMainForm::DatabaseInformation() {
    TDBInfoDlg dialog(this);
    // The dialog gets a single row labelled "[Target DB]"; when the context has no describing
    // callback, that row's text is empty.
    dialog.ShowInfo({{QStringLiteral("[Target DB]"), m_context.destDBInfo ? m_context.destDBInfo() : std::string()}});
    dialog.exec();
}

void TMainForm::CreateBatchFile() {
    TLogonBatchFileCreator creator;
    // The creator is given a pointer to the logon option held by the factory's logon. The creator
    // is local, so the pointer is only used during Run.
    creator.DestLogonOption = &m_context.dbFactory->GetLogon().GetLogonOption();
    creator.Run(this);
}

void TMainForm::ScheduledTasks() {
    ShowScheduledTasks(this);
}

void TMainForm::Settings() {
    // The table creator for the target database kind supplies the list of data types, and the
    // default field type comes from the application settings, so the dialog offers that kind's
    // types with the current default selected.
    const auto creator = TDBObjectFactory::NewTableCreator(m_context.dbFactory->GetKind());
    creator->SetDefaultFieldType(AppSettings().DefaultFieldType);
    TLoadOptionDlg dialog(creator->DataTypes(), creator->DefaultDataType(), this);
    dialog.exec();
}

void TMainForm::ShowLog() {
    // When something is connected to ShowLogRequested, showing the log is left to it. Otherwise a
    // log window opens with the debug helper's log text as it stands at this moment.
    if (isSignalConnected(QMetaMethod::fromSignal(&TMainForm::ShowLogRequested))) {
        emit ShowLogRequested();
        return;
    }
    m_formManager->OpenLogWindow(this, QString::fromStdString(TDebugHelper::Instance().GetLogText()));
}

void TMainForm::OpenExceptionFile() {
    // The existence check turns a missing file into a message naming the path, instead of handing
    // a URL that goes nowhere to the desktop.
    if (!QFileInfo::exists(m_context.exceptionLogFile)) {
        Prompt().Inform(QStringLiteral("The file \"") + m_context.exceptionLogFile +
                        QStringLiteral("\" does not exist: no error has been logged."));
        return;
    }
    Prompt().OpenUrl(QUrl::fromLocalFile(m_context.exceptionLogFile));
}

void TMainForm::Content() {
    // The help index is always index.html directly inside the help folder.
    const QString index = m_context.helpFolder + QStringLiteral("/index.html");
    if (!QFileInfo::exists(index)) {
        Prompt().Inform(QStringLiteral("The help folder \"") + m_context.helpFolder +
                        QStringLiteral("\" is missing or holds no index.html."));
        return;
    }
    Prompt().OpenUrl(QUrl::fromLocalFile(index));
}

void TMainForm::Homepage() {
    if (!m_context.homepage.isEmpty()) Prompt().OpenUrl(QUrl(m_context.homepage));
}

void TMainForm::SupportEmail() {
    // The address is turned into a mailto URL, so the desktop's mail program opens a message to
    // it.
    if (!m_context.supportEmail.isEmpty()) Prompt().OpenUrl(QUrl(QStringLiteral("mailto:") + m_context.supportEmail));
}

void TMainForm::About() { m_dialogFactory->ShowAbout(this); }

void TMainForm::ShowStartDialog() {
    // The start dialog is offered only while logged on, since every task it offers needs a
    // connection.
    if (!m_loggedOn) return;
    // When the context has no store, the shared user state store supplies the recent-session
    // lists.
    IUserStateStore& store = m_context.store != nullptr ? *m_context.store : UserStateStore();
    const auto recent1To1 = TSessionMruList(store, kSessionListSubKey).Items();
    const auto recentNTo1 = TSessionMruList(store, kNTo1SessionListSubKey).Items();
    std::unique_ptr<TStartTaskDlg> dialog(m_dialogFactory->NewStartTaskDlg(this, recent1To1, recentNTo1));
    // The chosen task runs after the dialog has closed.
    std::function<void()> task;
    connect(dialog.get(), &TStartTaskDlg::wizard1To1Chosen, this, [&] { task = [this] { Import1To1(); }; });
    connect(dialog.get(), &TStartTaskDlg::wizardNTo1Chosen, this, [&] { task = [this] { ImportNTo1(); }; });
    connect(dialog.get(), &TStartTaskDlg::session1To1Chosen, this, [&] { task = [this] { Open1To1Session(); }; });
    connect(dialog.get(), &TStartTaskDlg::sessionNTo1Chosen, this, [&] { task = [this] { OpenNTo1Session(); }; });
    connect(dialog.get(), &TStartTaskDlg::recentSessionChosen, this, [&](const QString& file, bool nTo1) {
        task = [this, file, nTo1] { OpenSessionFile(file, nTo1); };
    });
    dialog->exec();
    // Destroying the dialog here drops its connections and removes it from the screen before the
    // chosen wizard or file chooser opens.
    dialog.reset();
    if (task) task();
}

void TMainForm::FirstShow() {
    // Logon is tried only when the facade is not already connected. The start dialog follows only
    // after a successful logon, when the settings ask for it, and when the factory reports it has
    // not been shown yet.
    if (!m_facade->IsConnected()) Guarded([this] { Logon(); });
    if (m_loggedOn && AppSettings().ShowLaunch && !m_dialogFactory->StartDialogShown())
        Guarded([this] { ShowStartDialog(); });
}

// ---- window menu ----

void TMainForm::TileChildren(bool horizontally) {
    // Minimised children are left where they are. For example, three windows in a 900×600 area
    // tiled horizontally get y = 0, 200 and 400, each 200 high; tiled vertically, they get x = 0,
    // 300 and 600, each 300 wide. Multiplying before dividing keeps each position exact instead of
    // adding up rounded heights.
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : m_mdiArea->subWindowList())
        if (!window->isMinimized()) windows << window;
    if (windows.isEmpty()) return;
    const QRect area = m_mdiArea->viewport()->rect();
    const int count = static_cast<int>(windows.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* window = windows[i];
        // Each window is brought out of its maximised or other state first, so the geometry set
        // next applies to a normal window.
        window->showNormal();
        // Horizontally: one above the other, each as wide as the area; vertically: side by side.
        const QRect place = horizontally
                                ? QRect(0, area.height() * i / count, area.width(), area.height() / count)
                                : QRect(area.width() * i / count, 0, area.width() / count, area.height());
        window->setGeometry(place);
    }
}

void TMainForm::ArrangeIcons() {
    // Minimised children in a row along the bottom, from the left.
    const QRect area = m_mdiArea->viewport()->rect();
    // y starts on the last pixel row, area.bottom(), which is the height minus 1. Moving to y
    // minus the height plus 1 puts each icon's bottom edge on that row.
    int x = 0;
    int y = area.bottom();
    for (QMdiSubWindow* window : m_mdiArea->subWindowList()) {
        if (!window->isMinimized()) continue;
        const QSize size = window->size();
        // A row wraps upward when the next icon would pass the right edge, but never for the first
        // icon in a row. For example, 160×30 icons in an 800×600 area: five fit at y 570, and the
        // sixth wraps to x 0 with y 569, so it lands at (0, 540).
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        window->move(x, y - size.height() + 1);
        x += size.width();
    }
}

void TMainForm::MinimizeAll() {
    // Every child is minimised first so that ArrangeIcons, which places only minimised children,
    // lays out all of them.
    for (QMdiSubWindow* window : m_mdiArea->subWindowList()) window->showMinimized();
    ArrangeIcons();
}

// ---- showing and closing ----

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // m_firstShown keeps later show events from repeating the start-up. The zero-delay timer runs
    // FirstShow from the event loop after this show event returns, so the logon happens with the
    // main window already on screen.
    if (m_firstShown) return;
    m_firstShown = true;
    QTimer::singleShot(0, this, [this] { FirstShow(); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A child may refuse to close, for example a SQL window whose changed text the user keeps;
    // ignoring the event keeps the main window open. The layout is saved only when closing goes
    // ahead.
    if (!m_formManager->CloseAll()) {
        event->ignore();
        return;
    }
    SaveLayout();
    event->accept();
}

void TMainForm::SaveLayout() {
    // Without a store, nothing is saved. The splitter state is written as base64 text because the
    // store holds strings.
    if (m_context.store == nullptr) return;
    SaveWindowGeometry(*this, *m_context.store);
    m_context.store->WriteString(kLayoutKey, kSplitterValue, m_splitter->saveState().toBase64().toStdString());
}

void TMainForm::RestoreLayout() {
    if (m_context.store == nullptr) return;
    RestoreWindowGeometry(*this, *m_context.store);
    // An absent value leaves the constructor's sizes in place; the saved bytes are decoded from
    // base64 before the splitter reads them.
    if (const auto state = m_context.store->ReadString(kLayoutKey, kSplitterValue))
        m_splitter->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(*state)));
}

}  // namespace ostrella::ui
