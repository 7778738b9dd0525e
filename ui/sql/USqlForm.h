// The SQL window ("Query"): a SQL editor above either the result grid or the messages of the
// last run, a tool bar to open, save, clear and run the text and to switch word wrap, and a
// status bar with the record count and time of the last query.
#pragma once

#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QTextEdit;
class QToolBar;

namespace ostrella {
class TMysqlConnection;
}

namespace ostrella::ui {

class ISqlSession;
class TPanDBGrid;
class TSqlRunner;

class TSqlForm : public QWidget {
    Q_OBJECT
public:
    explicit TSqlForm(QWidget* parent = nullptr);
    ~TSqlForm() override;

    // Statements run on the logon's connection (not owned; it must outlive the window).
    void Bind(TMysqlConnection& connection);
    void Bind(std::unique_ptr<ISqlSession> session);

    void SetSqlText(const QString& text);
    // The file decoded by its byte-order mark (UTF-8 when valid without one, else the ANSI code
    // page). Throws EInOutError.
    void LoadSqlFile(const QString& fileName);
    // Saves the editor's text as UTF-8. Throws EInOutError.
    void SaveSqlFile(const QString& fileName) const;
    // The "Run" action: the selection, or the whole text when nothing is selected.
    void Run();
    // Whether the window may close now (a changed SQL text may still need saving).
    bool CanClose() { return true; }

    // The controls, for tests and the screenshot program.
    QPlainTextEdit* Editor() const { return m_edtSql; }
    QTextEdit* Messages() const { return m_memInfo; }
    TPanDBGrid* Grid() const { return m_grid; }
    QStackedWidget* Panels() const { return m_panels; }
    QString StatusText() const;
    QAction* RunAction() const { return m_actRun; }
    QAction* WordWrapAction() const { return m_actWordWrap; }

    QSize sizeHint() const override { return {860, 560}; }

private:
    void OpenSqlFile();
    void SaveSql();
    void ShowMessages();
    void ShowResult();

    std::unique_ptr<ISqlSession> m_session;
    std::unique_ptr<TSqlRunner> m_runner;
    QToolBar* m_toolBar;
    QPlainTextEdit* m_edtSql;
    QSplitter* m_splitter;
    QStackedWidget* m_panels;
    TPanDBGrid* m_grid;
    QTextEdit* m_memInfo;
    QLabel* m_status;
    QAction* m_actRun = nullptr;
    QAction* m_actWordWrap = nullptr;
};

}  // namespace ostrella::ui
