// The main window of the desktop program: tool bar and menus, the database browser on the left,
// the SQL windows as tabbed children on the right. Every action that needs the database is
// enabled only while logged on; the caption tells the state.
#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMenu;
class QSplitter;
class QTabBar;
class QToolButton;
class QTreeWidget;

namespace ostrella {
class IUserStateStore;
class TConvertTypeOptions;
class TDBDictionary;
class TDBFacade;
class TDBObjectFactory;
class TSessionObjectFactory;
}  // namespace ostrella

namespace ostrella::ui {

class TDBConvertFormManager;
class TDBObjectView;
class TDialogFactory;
class TMDIPager;
class TSelectSourceFileTypeDlg;
class TUIObjectFactory;
class TWorkspace;

// What the main window works with; none of it owned, all of it must outlive the window.
struct TMainFormContext {
    TDBObjectFactory* dbFactory = nullptr;            // the target database side
    TSessionObjectFactory* sessionFactory = nullptr;  // sessions of the wizards
    const TUIObjectFactory* uiFactory = nullptr;      // the wizards' pages
    IUserStateStore* store = nullptr;                 // geometry and recent sessions
    // "DB Type: " ... CR LF "Version: " ... of the target database; empty when not connected.
    std::function<std::string()> destDBInfo;
    QString helpFolder;        // holds index.html
    QString exceptionLogFile;  // "exception.log" of window mode
    QString homepage;          // config.ini [About] Homepage; the item is hidden when empty
    QString supportEmail;      // config.ini [About] SupportEmail; likewise
};

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(TMainFormContext context, QWidget* parent = nullptr);
    ~TMainForm() override;

    // -- the actions (captions as the menus show them) --
    void Logon();
    void Logoff();
    void Import1To1();
    void ImportNTo1();
    void Open1To1Session();
    void OpenNTo1Session();
    // Runs the wizard of the session file's kind, loaded from the file.
    void OpenSessionFile(const QString& fileName, bool nTo1);
    void SqlQuery();
    void OpenSqlFile();
    void ViewTableData();
    void DatabaseInformation();
    void Settings();
    // Tools: the batch-file dialog for the current logon, and the user's scheduled runs.
    void CreateBatchFile();
    void ScheduledTasks();
    void ShowLog();
    void OpenExceptionFile();
    void Content();
    void Homepage();
    void SupportEmail();
    void About();
    // The start dialog, when logged on (the "Select Task" button; the first showing once).
    void ShowStartDialog();
    // First showing: the logon when not logged on, then the start dialog once per run unless
    // "Do not show on start" is set. Runs once, on the first show.
    void FirstShow();

    // Enables the actions of the logged-on state and disables "Logon", or the reverse.
    void ApplyLogonState(bool loggedOn);
    bool LoggedOn() const { return m_loggedOn; }

    QAction* Action(const QString& objectName) const;
    QMenu* TreePopup() const { return m_pmTree; }
    TDBObjectView& Browser() const { return *m_browser; }
    TMDIPager& Pager() const { return *m_pager; }
    TDBConvertFormManager& FormManager() const { return *m_formManager; }
    TSelectSourceFileTypeDlg& SelectConvertTypeDialog() const { return *m_selectTypeDlg; }
    TDialogFactory& DialogFactory() const { return *m_dialogFactory; }
    QTreeWidget* Tree() const { return m_tvDB; }
    QComboBox* SchemaBox() const { return m_cbbSchema; }
    QToolButton* ImportButton() const { return m_btnImport; }
    QToolButton* SessionButton() const { return m_btnSession; }
    QSplitter* Splitter() const { return m_splitter; }

    // How a wizard runs (tests replace it): the conversion type options and the session file
    // (empty for a new session).
    std::function<void(const TConvertTypeOptions& options, const QString& sessionFile)> RunWizard;

signals:
    // "Show Log": the log window with the text of the in-memory log. Without a receiver the
    // text is shown in a plain read-only window.
    void ShowLogRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    QAction* NewAction(const QString& caption, const QString& name, void (TMainForm::*handler)());
    void UpdateWindowActions(int childCount);
    void RunWizardDefault(const TConvertTypeOptions& options, const QString& sessionFile);
    void StartWizard(std::unique_ptr<TConvertTypeOptions> options, const QString& sessionFile);
    void OpenSession(bool nTo1);
    void TileChildren(bool horizontally);
    void ArrangeIcons();
    void MinimizeAll();
    void SaveLayout();
    void RestoreLayout();

    TMainFormContext m_context;
    std::unique_ptr<TDialogFactory> m_dialogFactory;
    std::unique_ptr<TDBFacade> m_facade;
    TDBDictionary* m_dictionary = nullptr;
    bool m_loggedOn = false;
    bool m_firstShown = false;

    QSplitter* m_splitter = nullptr;
    QTreeWidget* m_tvDB = nullptr;
    QLabel* m_lblSchema = nullptr;
    QComboBox* m_cbbSchema = nullptr;
    QMenu* m_pmTree = nullptr;
    QMdiArea* m_mdiArea = nullptr;
    QTabBar* m_tabBar = nullptr;
    QToolButton* m_btnImport = nullptr;
    QToolButton* m_btnSession = nullptr;
    TMDIPager* m_pager = nullptr;
    std::unique_ptr<TDBConvertFormManager> m_formManager;
    std::unique_ptr<TWorkspace> m_workspace;
    TDBObjectView* m_browser = nullptr;
    TSelectSourceFileTypeDlg* m_selectTypeDlg = nullptr;
    QList<QAction*> m_windowActions;
};

// The application title and the main window's caption when logged off.
inline constexpr const char* kMainCaption = "Ostrella";
inline constexpr const char* kNotLoggedOnCaption = "Ostrella -- Not Logged On";

}  // namespace ostrella::ui
