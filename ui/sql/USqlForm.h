// The SQL window ("Query"): a SQL editor above either the result grid (with its navigator) or the
// messages of the last run, a tool bar to open, save, clear, run and stop the text and to switch
// word wrap, and a status bar with the record count and time of the last query.
//
// Statements run on a connection of the window's own, on a thread of their own: the window
// repaints meanwhile, and Esc or "Stop" ends the statement (KILL QUERY). A result is read from
// the server as the grid scrolls.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QTextEdit;
class QTimer;
class QToolBar;

namespace ostrella {
class IUserStateStore;
class TMysqlConnection;
}  // namespace ostrella

namespace ostrella::ui {

class ISqlSession;
class TPanDBGrid;
class TSqlRunner;
class TSqlWorker;
struct TSqlResult;

class TSqlForm : public QWidget {
    Q_OBJECT
public:
    explicit TSqlForm(QWidget* parent = nullptr);
    // Ends a running statement and waits for its thread.
    ~TSqlForm() override;

    // Statements run on a second connection of the logon (same server, user and tunnel port),
    // which follows the logon's default database as it was at each run. The logon's connection
    // is not owned; it must outlive the window.
    void Bind(TMysqlConnection& connection);
    // Statements run on this session (owned), on the window's statement thread.
    void Bind(std::unique_ptr<ISqlSession> session);
    // Where the window keeps its fonts, word wrap, splitter and recent files (the process-wide
    // store by default). Not owned; it must outlive the window.
    void SetStateStore(IUserStateStore* store);

    // Replaces the editor's text (not a change to be saved).
    void SetSqlText(const QString& text);
    // The file decoded by its byte-order mark (UTF-8 when valid without one, else the ANSI code
    // page). Throws EInOutError.
    void LoadSqlFile(const QString& fileName);
    // Saves the editor's text as UTF-8. Throws EOstrellaError.
    void SaveSqlFile(const QString& fileName);
    // The "Run" action: the selection, or the whole text when nothing is selected. Returns at
    // once; the run ends later (Running() false again, Finished emitted).
    void Run();
    // A window of its own (not maximised, centred on the screen, modal) that runs its text and
    // returns when the user closes it. The caller still owns the window.
    void RunModal();
    // Ends the running statement (KILL QUERY); its error shows as any other.
    void Stop();
    bool Running() const { return m_running; }

    // Whether the window may close: a changed, unsaved text asks "Save changes to <title>?"
    // (Yes saves, No drops it, Cancel keeps the window: false). Closing the window asks the
    // same, unless CanClose agreed and the text has not changed since.
    bool CanClose();

    // The controls, for tests and the screenshot program.
    QPlainTextEdit* Editor() const { return m_edtSql; }
    QTextEdit* Messages() const { return m_memInfo; }
    TPanDBGrid* Grid() const { return m_grid; }
    QStackedWidget* Panels() const { return m_panels; }
    QWidget* ResultPanel() const { return m_resultPanel; }
    QToolBar* Navigator() const { return m_navigator; }
    QLabel* EditError() const { return m_lblEditError; }
    QSplitter* Splitter() const { return m_splitter; }
    QString StatusText() const;
    QAction* RunAction() const { return m_actRun; }
    QAction* StopAction() const { return m_actStop; }
    QAction* WordWrapAction() const { return m_actWordWrap; }
    QAction* PasteAction() const { return m_actPaste; }
    // A navigator button by its text ("First", "Prior", "Next", "Last", "Edit", "Post", "Cancel",
    // "Refresh").
    QAction* NavigatorAction(const QString& text) const;
    // Sets the grid's or the editor's font as the "Font" items do (and remembers it).
    void SetGridFont(const QFont& font);
    void SetEditorFont(const QFont& font);
    // The recent SQL files, most recent first.
    QStringList RecentFiles() const;

    QSize sizeHint() const override { return {860, 560}; }

signals:
    // A run has ended and its result or messages are shown.
    void Finished();
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OpenSqlFile();
    bool SaveSql();
    void Paste();
    void ShowMessages();
    void ShowResult(std::shared_ptr<TSqlResult> result);
    // Clears the last outcome and shows "Executing..." (before a macro prompt, so the old result
    // is gone while it is asked).
    void ShowExecuting();
    // Runs a prepared text on the statement thread.
    void Start(const QString& prepared);
    void RunFinished(int runId);
    void ShowEditError(const QString& message);
    void ShowValue(int row, int column);
    void UpdateActions();
    void ShutDown();
    void StartWorker();
    void FillRecentMenu();
    void AddRecentFile(const QString& fileName);
    void RestoreState();
    void SaveState(const char* what);
    IUserStateStore* Store() const;

    std::unique_ptr<ISqlSession> m_session;
    std::unique_ptr<TSqlRunner> m_runner;
    std::unique_ptr<TSqlWorker> m_worker;
    TMysqlConnection* m_logon = nullptr;
    std::string m_syncedDatabase;
    IUserStateStore* m_store = nullptr;
    QString m_fileName;
    QString m_lastQuery;
    bool m_running = false;
    bool m_closeAgreed = false;  // CanClose said yes and the text has not changed since
    int m_runId = 0;

    QToolBar* m_toolBar;
    QPlainTextEdit* m_edtSql;
    QSplitter* m_splitter;
    QStackedWidget* m_panels;
    QWidget* m_resultPanel;
    QToolBar* m_navigator;
    TPanDBGrid* m_grid;
    QLabel* m_lblEditError;
    QTextEdit* m_memInfo;
    QLabel* m_status;
    QMenu* m_recentMenu;
    QTimer* m_splitterSave;
    QAction* m_actRun = nullptr;
    QAction* m_actStop = nullptr;
    QAction* m_actWordWrap = nullptr;
    QAction* m_actPaste = nullptr;
};

}  // namespace ostrella::ui
