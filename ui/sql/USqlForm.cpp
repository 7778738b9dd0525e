/*
 * A SQL window: an editor for statements, a toolbar to open, save, run and stop them, and a panel
 * showing either the result grid with its navigator or the run's messages. Statements run on a
 * TSqlWorker thread through a TSqlRunner over one ISqlSession. Start posts a run, and RunFinished
 * comes back queued to the GUI thread, where m_runId discards runs outdated by a later Start or by
 * ShutDown. Bind wires the grid model's FetchElsewhere and UpdateElsewhere to post row fetches and
 * key updates to the same worker, with AppendRows and EditDone queued back. Fonts, word wrap,
 * splitter position and recent files go to a user state store when one can be had.
 */
#include "ui/sql/USqlForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

#include "connection/UMysqlConnection.h"
#include "persistence/USessionFiles.h"
#include "persistence/UUserStateStore.h"
#include "ui/kit/UExceptionGuard.h"
#include "ui/kit/UPrompt.h"
#include "ui/sql/UPanDBGrid.h"
#include "ui/sql/USqlHighlighter.h"
#include "ui/sql/USqlRunner.h"
#include "ui/sql/USqlWorker.h"
#include "ui/viewers/UTextViewerForm.h"
#include "util/UErrors.h"
#include "util/UFileUtils.h"

namespace ostrella::ui {

namespace {

const QString kSqlFilter = QStringLiteral("Sql file (*.sql)");
// A column sized to its contents is capped at this width in pixels.
constexpr int kWidestColumn = 200;
constexpr std::string_view kSqlFileListSubKey = "SqlFileList";
// Every remembered setting of this window is stored under this key.
constexpr const char* kStateKey = "Software\\Quorlane\\Ostrella\\SqlForm";

QTextCharFormat Colour(Qt::GlobalColor colour) {
    QTextCharFormat format;
    format.setForeground(colour);
    return format;
}

}  // namespace

TSqlForm::TSqlForm(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Query"));
    setObjectName(QStringLiteral("SqlForm"));

    m_toolBar = new QToolBar(this);
    m_toolBar->setOrientation(Qt::Vertical);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setAccessibleName(QStringLiteral("Query tools"));
    // Each toolbar action runs its slot through Guarded.
    auto addAction = [this](const QString& text, QStyle::StandardPixmap icon, auto slot) {
        QAction* action = m_toolBar->addAction(style()->standardIcon(icon), text);
        connect(action, &QAction::triggered, this, [slot] { Guarded(slot); });
        return action;
    };
    QAction* open = addAction(QStringLiteral("Open Sql File"), QStyle::SP_DialogOpenButton, [this] { OpenSqlFile(); });
    // The recent files hang below "Open Sql File".
    m_recentMenu = new QMenu(this);
    connect(m_recentMenu, &QMenu::aboutToShow, this, &TSqlForm::FillRecentMenu);
    open->setMenu(m_recentMenu);
    // A click on the button opens the file dialog; its arrow shows the recent files.
    if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(open)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
    addAction(QStringLiteral("Save Sql"), QStyle::SP_DialogSaveButton, [this] { SaveSql(); });
    addAction(QStringLiteral("Clear"), QStyle::SP_DialogResetButton, [this] { m_edtSql->clear(); });
    m_actRun = addAction(QStringLiteral("Run"), QStyle::SP_MediaPlay, [this] { Run(); });
    m_actRun->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
    // The shortcuts are live only while focus is inside the form that holds them.
    m_actRun->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_actRun->setToolTip(QStringLiteral("Run (F8)"));
    m_actStop = addAction(QStringLiteral("Stop"), QStyle::SP_MediaStop, [this] { Stop(); });
    m_actStop->setShortcut(QKeySequence(Qt::Key_Escape));
    m_actStop->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_actStop->setToolTip(QStringLiteral("Stop (Esc)"));
    m_actWordWrap = m_toolBar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Word Wrap"));
    m_actWordWrap->setCheckable(true);
    // Each toggle is saved; RestoreState blocks this signal, so a value it reads is not written
    // straight back.
    connect(m_actWordWrap, &QAction::toggled, this, [this](bool on) {
        m_edtSql->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        SaveState("WordWrap");
    });
    // Adding the actions to the form itself lets F8, F5 and Esc work from the editor and the grid,
    // not only from the toolbar.
    QWidget::addAction(m_actRun);
    QWidget::addAction(m_actStop);

    m_edtSql = new QPlainTextEdit;
    m_edtSql->setObjectName(QStringLiteral("edtSql"));
    m_edtSql->setAccessibleName(QStringLiteral("SQL"));
    m_edtSql->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_edtSql->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A tab is as wide as four spaces of the editor's font.
    m_edtSql->setTabStopDistance(4 * m_edtSql->fontMetrics().horizontalAdvance(u' '));
    m_edtSql->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_edtSql, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Cut"), QKeySequence::Cut, m_edtSql, &QPlainTextEdit::cut)
            ->setEnabled(m_edtSql->textCursor().hasSelection());
        menu.addAction(QStringLiteral("Copy"), QKeySequence::Copy, m_edtSql, &QPlainTextEdit::copy)
            ->setEnabled(m_edtSql->textCursor().hasSelection());
        menu.addAction(QStringLiteral("Paste"), QKeySequence::Paste, m_edtSql, &QPlainTextEdit::paste)
            ->setEnabled(m_edtSql->canPaste());
        menu.addAction(QStringLiteral("Undo"), QKeySequence::Undo, m_edtSql, &QPlainTextEdit::undo)
            ->setEnabled(m_edtSql->document()->isUndoAvailable());
        menu.addAction(QStringLiteral("Select All"), QKeySequence::SelectAll, m_edtSql, &QPlainTextEdit::selectAll);
        menu.addSeparator();
        menu.addAction(QStringLiteral("Font"), this, [this] {
            bool ok = false;
            const QFont font = QFontDialog::getFont(&ok, m_edtSql->font(), this);
            if (ok) SetEditorFont(font);
        });
        menu.exec(m_edtSql->viewport()->mapToGlobal(at));
    });
    // The highlighter is a child of the document and is deleted with it.
    new TSqlHighlighter(m_edtSql->document());
    // Any change to the text withdraws an earlier agreement to close, so closeEvent asks again.
    connect(m_edtSql, &QPlainTextEdit::textChanged, this, [this] { m_closeAgreed = false; });

    m_grid = new TPanDBGrid;
    m_grid->setObjectName(QStringLiteral("SqlGrid"));
    m_grid->setAccessibleName(QStringLiteral("Result"));
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A separate action so that UpdateActions can disable Paste on read-only results.
    m_actPaste = new QAction(QStringLiteral("Paste"), this);
    connect(m_actPaste, &QAction::triggered, this, [this] { Guarded([this] { Paste(); }); });
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Font"), this, [this] {
            bool ok = false;
            const QFont font = QFontDialog::getFont(&ok, m_grid->font(), this);
            if (ok) SetGridFont(font);
        });
        menu.addAction(QStringLiteral("Copy"), this, [this] { m_grid->CopySelection(); });
        menu.addAction(m_actPaste);
        menu.exec(m_grid->viewport()->mapToGlobal(at));
    });
    connect(m_grid, &TPanDBGrid::ShowValue, this, [this](int row, int column) { Guarded([&] { ShowValue(row, column); }); });
    TSqlResultModel* model = m_grid->ResultModel();
    // Fetch and edit errors appear under the grid and in the messages.
    model->OnError = [this](const QString& message) { ShowEditError(message); };
    connect(model, &QAbstractItemModel::modelReset, this, &TSqlForm::UpdateActions);
    // The actions also follow the current cell, which comes and goes with the rows.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this, &TSqlForm::UpdateActions);

    // The navigator: moves through the records and edits the current one where the result allows.
    m_navigator = new QToolBar;
    m_navigator->setObjectName(QStringLiteral("navSql"));
    m_navigator->setAccessibleName(QStringLiteral("Navigator"));
    m_navigator->setIconSize(QSize(16, 16));
    auto navigate = [this](const QString& text, QStyle::StandardPixmap icon, auto slot) {
        QAction* action = m_navigator->addAction(style()->standardIcon(icon), text);
        // NavigatorAction finds these actions by their text.
        action->setObjectName(QStringLiteral("nav") + text);
        connect(action, &QAction::triggered, this, [slot] { Guarded(slot); });
        return action;
    };
    auto goTo = [this](int row) {
        // The current column is kept; with no current cell the first column is used.
        const int column = std::max(m_grid->currentIndex().column(), 0);
        // A row outside the loaded rows is ignored, so Prior on the first record stays where it
        // is.
        if (row >= 0 && row < m_grid->model()->rowCount()) m_grid->SelectCellMode(row, column);
    };
    navigate(QStringLiteral("First"), QStyle::SP_MediaSkipBackward, [goTo] { goTo(0); });
    navigate(QStringLiteral("Prior"), QStyle::SP_MediaSeekBackward,
             [this, goTo] { goTo(m_grid->currentIndex().row() - 1); });
    navigate(QStringLiteral("Next"), QStyle::SP_MediaSeekForward, [this, goTo] {
        const int row = m_grid->currentIndex().row() + 1;
        // At the last loaded row, Next first asks for another batch. Rows read through the worker
        // arrive later, so this press does not move and the next one does; rows read directly are
        // already there.
        if (row >= m_grid->model()->rowCount() && m_grid->model()->canFetchMore({})) m_grid->model()->fetchMore({});
        goTo(row);
    });
    navigate(QStringLiteral("Last"), QStyle::SP_MediaSkipForward, [this, goTo] {
        // FetchAll waits until every row is loaded, so Last really reaches the final record.
        m_grid->ResultModel()->FetchAll();
        goTo(m_grid->model()->rowCount() - 1);
    });
    m_navigator->addSeparator();
    navigate(QStringLiteral("Edit"), QStyle::SP_FileDialogDetailedView, [this] {
        if (m_grid->currentIndex().isValid()) m_grid->edit(m_grid->currentIndex());
    });
    navigate(QStringLiteral("Post"), QStyle::SP_DialogApplyButton, [this] { m_grid->CommitEdit(); });
    navigate(QStringLiteral("Cancel"), QStyle::SP_DialogCancelButton, [this] { m_grid->CancelEdit(); });
    m_navigator->addSeparator();
    navigate(QStringLiteral("Refresh"), QStyle::SP_BrowserReload, [this] {
        // Refresh reruns the last prepared query text, so macros are not asked for again; a script
        // leaves m_lastQuery empty.
        if (m_lastQuery.isEmpty() || !m_runner || m_running) return;
        ShowExecuting();
        Start(m_lastQuery);
    });
    for (QAction* action : m_navigator->actions())
        if (!action->isSeparator()) action->setToolTip(action->text());

    m_lblEditError = new QLabel;
    m_lblEditError->setObjectName(QStringLiteral("lblEditError"));
    m_lblEditError->setAccessibleName(QStringLiteral("Edit error"));
    m_lblEditError->setWordWrap(true);
    m_lblEditError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lblEditError->setStyleSheet(QStringLiteral("color: red"));
    m_lblEditError->setContentsMargins(4, 2, 4, 2);
    m_lblEditError->hide();

    m_resultPanel = new QWidget;
    m_resultPanel->setObjectName(QStringLiteral("pnlResult"));
    auto* resultLayout = new QVBoxLayout(m_resultPanel);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->setSpacing(0);
    resultLayout->addWidget(m_navigator);
    resultLayout->addWidget(m_grid, 1);
    resultLayout->addWidget(m_lblEditError);

    m_memInfo = new QTextEdit;
    m_memInfo->setObjectName(QStringLiteral("memInfo"));
    m_memInfo->setAccessibleName(QStringLiteral("Messages"));
    m_memInfo->setReadOnly(true);
    m_memInfo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    m_panels = new QStackedWidget;
    m_panels->addWidget(m_resultPanel);
    m_panels->addWidget(m_memInfo);
    // Messages are shown first, until a run produces a result.
    m_panels->setCurrentWidget(m_memInfo);

    m_splitter = new QSplitter(Qt::Vertical);
    m_splitter->setObjectName(QStringLiteral("splSql"));
    m_splitter->addWidget(m_edtSql);
    m_splitter->addWidget(m_panels);
    m_splitter->setStretchFactor(0, 2);
    // The editor gets two fifths of the height and the result or message panel three fifths.
    m_splitter->setStretchFactor(1, 3);
    m_splitter->setChildrenCollapsible(false);
    // The splitter's place is kept a moment after the user lets go of it.
    m_splitterSave = new QTimer(this);
    m_splitterSave->setSingleShot(true);
    m_splitterSave->setInterval(400);
    connect(m_splitterSave, &QTimer::timeout, this, [this] { SaveState("Splitter"); });
    // Each move restarts the timer, so a drag is saved once, after it has paused for the timer's
    // interval.
    connect(m_splitter, &QSplitter::splitterMoved, m_splitterSave, qOverload<>(&QTimer::start));

    auto* statusBar = new QStatusBar;
    statusBar->setSizeGripEnabled(false);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setContentsMargins(4, 0, 4, 0);
    statusBar->addWidget(m_status, 1);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_toolBar);
    body->addWidget(m_splitter, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(body, 1);
    layout->addWidget(statusBar);
    resize(820, 560);
    // Actions start disabled because no session or result exists yet.
    UpdateActions();
    RestoreState();
}

TSqlForm::~TSqlForm() {
    // Stopped first so that a pending save cannot fire while the form is being torn down.
    m_splitterSave->stop();
    ShutDown();
}

QAction* TSqlForm::NavigatorAction(const QString& text) const {
    for (QAction* action : m_navigator->actions())
        if (action->text() == text) return action;
    return nullptr;
}

// --- connection and thread ---------------------------------------------------------------------

void TSqlForm::ShutDown() {
    // With no worker nothing is bound, and there is nothing to shut down.
    if (!m_worker) return;
    if (m_running) {
        m_runner->Stop();
        // Cancel asks the server to stop the statement; the worker then has five seconds to become
        // idle before the session is aborted.
        m_session->Cancel();
        // A server that does not answer the KILL: the statement's socket is shut instead.
        if (!m_worker->WaitIdle(std::chrono::seconds(5))) m_session->Abort();
    }
    // The shown result gives its rows back on the statement thread, which then ends.
    m_grid->SetResult(nullptr);
    // Both callbacks hold the worker's raw pointer, so they are cleared before the worker is
    // destroyed.
    m_grid->ResultModel()->FetchElsewhere = nullptr;
    m_grid->ResultModel()->UpdateElsewhere = nullptr;
    // The worker is released before the runner and the session that its posted tasks point to.
    m_worker.reset();
    m_runner.reset();
    m_session.reset();
    m_running = false;
    // A RunFinished that is already queued no longer matches m_runId and is ignored.
    ++m_runId;
}

void TSqlForm::Bind(TMysqlConnection& connection) {
    Bind(std::make_unique<TMysqlSession>(connection.Params()));
    // Set after the inner Bind, because its ShutDown step clears m_logon.
    m_logon = &connection;
    // The new session opened on this database, so Start sends another only after the logon's
    // database changes.
    m_syncedDatabase = connection.Params().database;
}

void TSqlForm::Bind(std::unique_ptr<ISqlSession> session) {
    ShutDown();
    m_logon = nullptr;
    m_session = std::move(session);
    if (!m_session) {
        UpdateActions();
        return;
    }
    m_worker = std::make_unique<TSqlWorker>();
    m_runner = std::make_unique<TSqlRunner>(*m_session);
    m_runner->OnProgress = [this](const QString& progress) {
        // Delivered before the end of its own run.
        QMetaObject::invokeMethod(
            this,
            [this, progress] {
                // Progress that arrives after RunFinished is dropped, so it cannot cover the final
                // result or messages.
                if (!m_running) return;
                m_memInfo->clear();
                QTextCursor(m_memInfo->document()).insertText(progress, Colour(Qt::black));
                m_panels->setCurrentWidget(m_memInfo);
            },
            Qt::QueuedConnection);
    };
    m_runner->AskMacro = [](const QString& name) {
        // Each undefined macro's value is asked for with an empty default; the answer's meaning is
        // left to the runner.
        return Prompt().AskText(QStringLiteral("Set Value"), QStringLiteral("Enter value for \"") + name + u'"', QString());
    };
    TSqlResultModel* model = m_grid->ResultModel();
    TSqlWorker* worker = m_worker.get();
    // Raw pointer captured for the worker's tasks; ShutDown clears this callback before it drops
    // the session.
    ISqlSession* sessionOnThread = m_session.get();
    model->FetchElsewhere = [this, worker](std::shared_ptr<TSqlResult> result, std::size_t count) {
        // The task holds its own copy of the shared_ptr, so the result and its cursor outlive any
        // reset of the grid while the task waits.
        worker->Post([this, result, count] {
            std::vector<TSqlRow> rows;
            QString error;
            bool atEnd = true;
            try {
                rows = result->cursor->Fetch(count);
                // If Fetch throws, atEnd stays true and the error ends further fetching.
                atEnd = result->cursor->AtEnd();
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            // The pointer is sent back only for identity; the task's copy of the shared_ptr is
            // released here, on the worker thread.
            const TSqlResult* from = result.get();
            QMetaObject::invokeMethod(
                this,
                [this, from, rows = std::move(rows), atEnd, error]() mutable {
                    m_grid->ResultModel()->AppendRows(from, std::move(rows), atEnd, error);
                },
                Qt::QueuedConnection);
        });
    };
    model->UpdateElsewhere = [this, worker, sessionOnThread](std::shared_ptr<TSqlResult> result, std::string sql,
                                                            std::vector<std::optional<std::string>> values, int row,
                                                            int column) {
        worker->Post([this, sessionOnThread, result, sql, values, row, column] {
            QString error;
            try {
                // No row found (CLIENT_FOUND_ROWS counts matched rows, changed or not).
                if (sessionOnThread->ExecuteBound(sql, values) == 0)
                    error = QString::fromStdString(sql) + QStringLiteral("\r\nThe record was not found: it was changed or deleted meanwhile");
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            const TSqlResult* from = result.get();
            QMetaObject::invokeMethod(
                this, [this, from, row, column, error] { m_grid->ResultModel()->EditDone(from, row, column, error); },
                Qt::QueuedConnection);
        });
    };
    UpdateActions();
}

// --- state ---------------------------------------------------------------------------------------

void TSqlForm::SetStateStore(IUserStateStore* store) {
    m_store = store;
    // A new store is read at once, so fonts and layout follow it.
    RestoreState();
}

IUserStateStore* TSqlForm::Store() const {
    if (m_store) return m_store;
    try {
        // Getting the user store may throw; then nothing is read or written.
        return &UserStateStore();
    } catch (const std::exception&) {
        // Without a per-user folder nothing is remembered.
        return nullptr;
    }
}

void TSqlForm::RestoreState() {
    IUserStateStore* store = Store();
    if (!store) return;
    QFont font;
    // A missing or unreadable font text leaves the current font as it is.
    if (const auto text = store->ReadString(kStateKey, "EditorFont"); text && font.fromString(QString::fromStdString(*text)))
        m_edtSql->setFont(font);
    if (const auto text = store->ReadString(kStateKey, "GridFont"); text && font.fromString(QString::fromStdString(*text)))
        m_grid->setFont(font);
    {
        // The signal is blocked, so the wrap mode is set here directly.
        const QSignalBlocker quiet(m_actWordWrap);
        m_actWordWrap->setChecked(store->ReadBool(kStateKey, "WordWrap", false));
        m_edtSql->setLineWrapMode(m_actWordWrap->isChecked() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    }
    if (const auto text = store->ReadString(kStateKey, "Splitter"))
        m_splitter->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(*text)));
}

void TSqlForm::SaveState(const char* what) {
    IUserStateStore* store = Store();
    if (!store) return;
    // The names are the same as the stored value names.
    const std::string_view name(what);
    if (name == "EditorFont") store->WriteString(kStateKey, name, m_edtSql->font().toString().toStdString());
    if (name == "GridFont") store->WriteString(kStateKey, name, m_grid->font().toString().toStdString());
    if (name == "WordWrap") store->WriteBool(kStateKey, name, m_actWordWrap->isChecked());
    if (name == "Splitter") store->WriteString(kStateKey, name, m_splitter->saveState().toBase64().toStdString());
}

void TSqlForm::SetGridFont(const QFont& font) {
    m_grid->setFont(font);
    // Row height follows the new font, as the grid's constructor does for its first font.
    m_grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
    SaveState("GridFont");
}

void TSqlForm::SetEditorFont(const QFont& font) {
    m_edtSql->setFont(font);
    // Tab width follows the new font: four spaces.
    m_edtSql->setTabStopDistance(4 * QFontMetrics(font).horizontalAdvance(u' '));
    SaveState("EditorFont");
}

QStringList TSqlForm::RecentFiles() const {
    QStringList files;
    if (IUserStateStore* store = Store())
        for (const std::string& file : TSessionMruList(*store, kSqlFileListSubKey).Items()) files << QString::fromStdString(file);
    return files;
}

void TSqlForm::AddRecentFile(const QString& fileName) {
    if (IUserStateStore* store = Store()) TSessionMruList(*store, kSqlFileListSubKey).Add(fileName.toStdString());
}

void TSqlForm::FillRecentMenu() {
    m_recentMenu->clear();
    const QStringList files = RecentFiles();
    for (const QString& file : files)
        m_recentMenu->addAction(file, this, [this, file] {
            Guarded([&] {
                // Unsaved text is offered for saving before it is replaced; Cancel keeps it.
                if (!CanClose()) return;
                LoadSqlFile(file);
                AddRecentFile(file);
            });
        });
    // An empty list shows one disabled entry instead of an empty menu.
    if (files.isEmpty()) m_recentMenu->addAction(QStringLiteral("(none)"))->setEnabled(false);
}

// --- files ---------------------------------------------------------------------------------------

void TSqlForm::SetSqlText(const QString& text) {
    m_edtSql->setPlainText(text);
    // A freshly loaded text counts as unchanged, so closing it asks nothing.
    m_edtSql->document()->setModified(false);
}

void TSqlForm::LoadSqlFile(const QString& fileName) {
    QString text = QString::fromStdString(ReadTextFile(fileName.toStdString()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Example: a file "a\r\nb\r\n" gives "a\nb"; only one final line break is dropped.
    if (text.endsWith(u'\n')) text.chop(1);
    SetSqlText(text);
    m_fileName = fileName;
}

void TSqlForm::SaveSqlFile(const QString& fileName) {
    QFile file(fileName);
    // Opening, writing and flushing can each fail; all three report through the file's error text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(m_edtSql->toPlainText().toUtf8()) < 0 ||
        !file.flush())
        throw EOstrellaError("Cannot write \"" + fileName.toStdString() + "\": " + file.errorString().toStdString());
    m_fileName = fileName;
    m_edtSql->document()->setModified(false);
}

void TSqlForm::OpenSqlFile() {
    const auto name = Prompt().ChooseFile(QStringLiteral("Open Sql File"), kSqlFilter, m_fileName, false);
    if (!name) return;
    LoadSqlFile(*name);
    AddRecentFile(*name);
}

bool TSqlForm::SaveSql() {
    // An empty editor has nothing to save and counts as saved.
    if (m_edtSql->toPlainText().isEmpty()) return true;
    const auto name = Prompt().ChooseFile(QStringLiteral("Save Sql"), kSqlFilter, m_fileName, true);
    if (!name) return false;
    SaveSqlFile(*name);
    AddRecentFile(*name);
    Prompt().Inform(QStringLiteral("Sql File \"") + *name + QStringLiteral("\" Saved"));
    return true;
}

bool TSqlForm::CanClose() {
    // The assignment's value is returned: unmodified or empty text may always close.
    if (!m_edtSql->document()->isModified() || m_edtSql->toPlainText().isEmpty()) return m_closeAgreed = true;
    switch (Prompt().AskYesNoCancel(QStringLiteral("Save changes to ") + windowTitle() + u'?')) {
    case TYesNoCancel::Yes: {
        bool saved = false;
        // An error inside SaveSql leaves saved false, so the close is refused.
        Guarded([&] { saved = SaveSql(); });
        return m_closeAgreed = saved;
    }
    case TYesNoCancel::No:
        return m_closeAgreed = true;
    case TYesNoCancel::Cancel:
        // Cancel leaves m_closeAgreed as it was.
        return false;
    }
    return false;
}

void TSqlForm::closeEvent(QCloseEvent* event) {
    // Asked already (the main window asks before it closes a tab) unless the text changed since.
    if (!m_closeAgreed && !CanClose()) {
        event->ignore();
        return;
    }
    // A running statement is stopped; its RunFinished may still arrive before the form goes.
    if (m_running) Stop();
    event->accept();
    emit Closed();
}

// --- running -------------------------------------------------------------------------------------

QString TSqlForm::StatusText() const { return m_status->text(); }

void TSqlForm::UpdateActions() {
    m_actRun->setEnabled(!m_running);
    m_actStop->setEnabled(m_running);
    const bool result = m_grid->ResultModel()->Result() != nullptr;
    const bool editable = result && m_grid->ResultModel()->Editable();
    for (const char* text : {"First", "Prior", "Next", "Last"})
        if (QAction* action = NavigatorAction(QLatin1String(text))) action->setEnabled(result);
    // Only a query runs again: a script's statements might change data a second time.
    NavigatorAction(QStringLiteral("Refresh"))->setEnabled(result && !m_lastQuery.isEmpty() && !m_running);
    for (const char* text : {"Edit", "Post", "Cancel"})
        if (QAction* action = NavigatorAction(QLatin1String(text))) action->setEnabled(editable);
    m_actPaste->setEnabled(editable);
}

void TSqlForm::ShowMessages() {
    m_memInfo->clear();
    QTextCursor cursor(m_memInfo->document());
    bool first = true;
    for (const TSqlMessage& message : m_runner->Messages()) {
        // Messages after the first start in a new paragraph.
        if (!first) cursor.insertBlock();
        first = false;
        QString text = message.text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        cursor.insertText(text, Colour(message.error ? Qt::red : Qt::black));
    }
    m_panels->setCurrentWidget(m_memInfo);
}

void TSqlForm::ShowResult(std::shared_ptr<TSqlResult> result) {
    m_grid->SetResult(std::move(result));
    // Sizes by the rows loaded so far only.
    m_grid->resizeColumnsToContents();
    // Room on both sides of the widest text; no column wider than 200.
    for (int c = 0; c < m_grid->model()->columnCount(); ++c)
        m_grid->setColumnWidth(c, std::min(m_grid->columnWidth(c) + 12, kWidestColumn));
    m_panels->setCurrentWidget(m_resultPanel);
}

void TSqlForm::ShowEditError(const QString& message) {
    if (message.isEmpty()) {
        // An empty message hides the label; ShowExecuting uses this before each run.
        m_lblEditError->clear();
        m_lblEditError->hide();
        return;
    }
    QString shown = message;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_lblEditError->setText(shown);
    m_lblEditError->show();
    // The message panel keeps it too, with an empty line, in red.
    QTextCursor cursor(m_memInfo->document());
    cursor.movePosition(QTextCursor::End);
    // A blank line separates the error from earlier messages.
    if (!m_memInfo->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(shown, Colour(Qt::red));
    cursor.insertBlock();
}

void TSqlForm::Run() {
    if (!m_runner) {
        Prompt().Error(QStringLiteral("Not connected."));
        return;
    }
    if (m_running) return;
    QTextCursor selection = m_edtSql->textCursor();
    // A selection runs on its own; otherwise the whole text runs.
    QString text = selection.hasSelection() ? selection.selectedText() : m_edtSql->toPlainText();
    // A selection separates its lines with U+2029.
    text.replace(QChar::ParagraphSeparator, u'\n');

    ShowExecuting();

    // Prepare comes before the run starts, so macro prompts are answered first; Refresh reuses the
    // prepared text.
    const QString prepared = m_runner->Prepare(text);
    // Only a single query is remembered for Refresh.
    m_lastQuery = ClassifySql(prepared) == TSqlRunKind::Query ? prepared : QString();
    Start(prepared);
}

void TSqlForm::ShowExecuting() {
    m_status->clear();
    m_grid->SetResult(nullptr);
    ShowEditError({});
    m_memInfo->clear();
    QTextCursor(m_memInfo->document()).insertText(QStringLiteral("Executing..."), Colour(Qt::black));
    m_panels->setCurrentWidget(m_memInfo);
}

void TSqlForm::Start(const QString& prepared) {
    // The logon's default database as it is now (the browser may have chosen another).
    std::string database;
    // Sent only when the logon's database differs from the one last sent.
    if (m_logon && m_logon->Params().database != m_syncedDatabase) {
        database = m_logon->Params().database;
        m_syncedDatabase = database;
    }
    m_running = true;
    UpdateActions();
    m_edtSql->viewport()->setCursor(Qt::BusyCursor);
    // Each run gets a new id, so only the newest run's RunFinished is acted on.
    const int runId = ++m_runId;
    TSqlRunner* runner = m_runner.get();
    ISqlSession* session = m_session.get();
    // Runner and session are used by raw pointer; ShutDown releases the worker before either of
    // them.
    m_worker->Post([this, runner, session, prepared, database, runId] {
        if (!database.empty()) {
            try {
                // A failure here is ignored, since the statement itself will report a broken
                // connection.
                session->SetDefaultDatabase(database);
            } catch (const std::exception&) {
                // The statement itself will say what is wrong with the connection.
            }
        }
        runner->Execute(prepared);
        // Queued back to the GUI thread, where the runner's result and messages are read.
        QMetaObject::invokeMethod(this, [this, runId] { RunFinished(runId); }, Qt::QueuedConnection);
    });
}

void TSqlForm::RunFinished(int runId) {
    // Runs outdated by a later Start, or by ShutDown, are ignored.
    if (runId != m_runId || !m_running) return;
    m_running = false;
    m_edtSql->viewport()->setCursor(Qt::IBeamCursor);
    if (std::shared_ptr<TSqlResult> taken = m_runner->TakeResult()) {
        // The cursor belongs to the statement thread: it is freed there.
        TSqlWorker* worker = m_worker.get();
        TSqlResult* raw = taken.get();
        // The grid gets a pointer that does not own the result; its deleter holds the real owner.
        // When the grid drops it on the GUI thread, the owner is moved into a task posted to the
        // worker and freed there; when the last holder goes on the worker, it is freed at once.
        std::shared_ptr<TSqlResult> shown(raw, [worker, owner = std::move(taken)](TSqlResult*) mutable {
            if (worker->OnWorkerThread())
                owner.reset();
            else
                worker->Post([owner = std::move(owner)]() mutable { owner.reset(); });
        });
        ShowResult(std::move(shown));
        // Each run sets the status text, except when it ends in messages instead of a result.
        m_status->setText(m_runner->StatusText());
    } else {
        // Without a result the run's messages are shown, errors in red.
        ShowMessages();
    }
    UpdateActions();
    emit Finished();
}

void TSqlForm::Stop() {
    if (!m_running) return;
    m_runner->Stop();
    // The run still ends through RunFinished once Execute returns on the worker.
    m_session->Cancel();
}

void TSqlForm::RunModal() {
    // The form becomes a top-level window, not maximized, centred on the primary screen.
    setParent(parentWidget(), Qt::Window);
    setWindowState(windowState() & ~Qt::WindowMaximized);
    setWindowModality(Qt::ApplicationModal);
    resize(sizeHint());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    QEventLoop loop;
    connect(this, &TSqlForm::Closed, &loop, &QEventLoop::quit);
    // The loop ends when the form closes or is destroyed, whichever comes first.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Run comes after show, so a missing connection is reported over a visible form.
    Run();
    // Blocks here, with events running, until the loop ends.
    loop.exec();
}

// --- grid ----------------------------------------------------------------------------------------

void TSqlForm::Paste() {
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid() || !m_grid->ResultModel()->Editable()) return;
    // SetValue refuses byte columns; a memo is set from the whole clipboard text.
    m_grid->ResultModel()->SetValue(current.row(), current.column(), QApplication::clipboard()->text());
}

void TSqlForm::ShowValue(int row, int column) {
    const TSqlResultModel* model = m_grid->ResultModel();
    // The whole value as sent, not the shortened text the grid shows.
    const std::optional<QByteArray>& value = model->RawValue(row, column);
    if (model->Column(column).binary)
        TTextViewerForm::ShowBytes(this, value.value_or(QByteArray()));
    else
        TTextViewerForm::ShowText(this, value ? QString::fromUtf8(*value) : QString());
}

}  // namespace ostrella::ui
