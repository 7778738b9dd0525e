#include "ui/sql/USqlForm.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "connection/UMysqlConnection.h"
#include "ui/kit/UBusyCursor.h"
#include "ui/kit/UExceptionGuard.h"
#include "ui/kit/UPrompt.h"
#include "ui/sql/UPanDBGrid.h"
#include "ui/sql/USqlHighlighter.h"
#include "ui/sql/USqlRunner.h"
#include "util/UErrors.h"
#include "util/UFileUtils.h"

namespace ostrella::ui {

namespace {

const QString kSqlFilter = QStringLiteral("Sql file (*.sql)");
constexpr int kWidestColumn = 200;

}  // namespace

TSqlForm::TSqlForm(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Query"));
    setObjectName(QStringLiteral("SqlForm"));

    m_toolBar = new QToolBar(this);
    m_toolBar->setOrientation(Qt::Vertical);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setAccessibleName(QStringLiteral("Query tools"));
    auto addAction = [this](const QString& text, QStyle::StandardPixmap icon, auto slot) {
        QAction* action = m_toolBar->addAction(style()->standardIcon(icon), text);
        connect(action, &QAction::triggered, this, [slot] { Guarded(slot); });
        return action;
    };
    addAction(QStringLiteral("Open Sql File"), QStyle::SP_DialogOpenButton, [this] { OpenSqlFile(); });
    addAction(QStringLiteral("Save Sql"), QStyle::SP_DialogSaveButton, [this] { SaveSql(); });
    addAction(QStringLiteral("Clear"), QStyle::SP_DialogResetButton, [this] { m_edtSql->clear(); });
    m_actRun = addAction(QStringLiteral("Run"), QStyle::SP_MediaPlay, [this] { Run(); });
    m_actRun->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
    m_actRun->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_actRun->setToolTip(QStringLiteral("Run (F8)"));
    m_actWordWrap = m_toolBar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Word Wrap"));
    m_actWordWrap->setCheckable(true);
    connect(m_actWordWrap, &QAction::toggled, this, [this](bool on) {
        m_edtSql->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    });
    QWidget::addAction(m_actRun);

    m_edtSql = new QPlainTextEdit;
    m_edtSql->setObjectName(QStringLiteral("edtSql"));
    m_edtSql->setAccessibleName(QStringLiteral("SQL"));
    m_edtSql->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_edtSql->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edtSql->setTabStopDistance(4 * m_edtSql->fontMetrics().horizontalAdvance(u' '));
    new TSqlHighlighter(m_edtSql->document());

    m_grid = new TPanDBGrid;
    m_grid->setObjectName(QStringLiteral("SqlGrid"));
    m_grid->setAccessibleName(QStringLiteral("Result"));
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Font"), this, [this] {
            bool ok = false;
            const QFont font = QFontDialog::getFont(&ok, m_grid->font(), this);
            if (ok) m_grid->setFont(font);
        });
        menu.addAction(QStringLiteral("Copy"), this, [this] { m_grid->CopySelection(); });
        menu.exec(m_grid->viewport()->mapToGlobal(at));
    });

    m_memInfo = new QTextEdit;
    m_memInfo->setObjectName(QStringLiteral("memInfo"));
    m_memInfo->setAccessibleName(QStringLiteral("Messages"));
    m_memInfo->setReadOnly(true);
    m_memInfo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    m_panels = new QStackedWidget;
    m_panels->addWidget(m_grid);
    m_panels->addWidget(m_memInfo);
    m_panels->setCurrentWidget(m_memInfo);

    m_splitter = new QSplitter(Qt::Vertical);
    m_splitter->addWidget(m_edtSql);
    m_splitter->addWidget(m_panels);
    m_splitter->setStretchFactor(0, 2);
    m_splitter->setStretchFactor(1, 3);
    m_splitter->setChildrenCollapsible(false);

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
}

TSqlForm::~TSqlForm() = default;

void TSqlForm::Bind(TMysqlConnection& connection) { Bind(std::make_unique<TMysqlSession>(connection)); }

void TSqlForm::Bind(std::unique_ptr<ISqlSession> session) {
    m_runner.reset();
    m_session = std::move(session);
    if (!m_session) return;
    m_runner = std::make_unique<TSqlRunner>(*m_session);
    m_runner->OnProgress = [this] {
        ShowMessages();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

void TSqlForm::SetSqlText(const QString& text) { m_edtSql->setPlainText(text); }

void TSqlForm::LoadSqlFile(const QString& fileName) {
    QString text = QString::fromStdString(ReadTextFile(fileName.toStdString()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(u'\n')) text.chop(1);
    SetSqlText(text);
}

void TSqlForm::SaveSqlFile(const QString& fileName) const {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(m_edtSql->toPlainText().toUtf8()) < 0 ||
        !file.flush())
        throw EOstrellaError("Cannot write \"" + fileName.toStdString() + "\": " + file.errorString().toStdString());
}

void TSqlForm::OpenSqlFile() {
    const auto name = Prompt().ChooseFile(QStringLiteral("Open Sql File"), kSqlFilter, {}, false);
    if (name) LoadSqlFile(*name);
}

void TSqlForm::SaveSql() {
    if (m_edtSql->toPlainText().isEmpty()) return;
    const auto name = Prompt().ChooseFile(QStringLiteral("Save Sql"), kSqlFilter, {}, true);
    if (!name) return;
    SaveSqlFile(*name);
    Prompt().Inform(QStringLiteral("Sql File \"") + *name + QStringLiteral("\" Saved"));
}

QString TSqlForm::StatusText() const { return m_status->text(); }

void TSqlForm::ShowMessages() {
    m_memInfo->clear();
    QTextCursor cursor(m_memInfo->document());
    QTextCharFormat black;
    black.setForeground(Qt::black);
    QTextCharFormat red;
    red.setForeground(Qt::red);
    bool first = true;
    for (const TSqlMessage& message : m_runner->Messages()) {
        if (!first) cursor.insertBlock();
        first = false;
        QString text = message.text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        cursor.insertText(text, message.error ? red : black);
    }
    m_panels->setCurrentWidget(m_memInfo);
}

void TSqlForm::ShowResult() {
    m_grid->SetRows(m_runner->Result());
    m_grid->resizeColumnsToContents();
    // Room on both sides of the widest text; no column wider than 200.
    for (int c = 0; c < m_grid->model()->columnCount(); ++c)
        m_grid->setColumnWidth(c, std::min(m_grid->columnWidth(c) + 12, kWidestColumn));
    m_panels->setCurrentWidget(m_grid);
}

void TSqlForm::Run() {
    if (!m_runner) {
        Prompt().Error(QStringLiteral("Not connected."));
        return;
    }
    QTextCursor selection = m_edtSql->textCursor();
    QString text = selection.hasSelection() ? selection.selectedText() : m_edtSql->toPlainText();
    // A selection separates its lines with U+2029.
    text.replace(QChar::ParagraphSeparator, u'\n');

    m_status->clear();
    m_grid->SetRows(nullptr);
    m_memInfo->clear();
    QTextCharFormat black;
    black.setForeground(Qt::black);
    QTextCursor(m_memInfo->document()).insertText(QStringLiteral("Executing..."), black);
    m_panels->setCurrentWidget(m_memInfo);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    {
        TBusyCursor busy;
        m_runner->Run(text);
    }
    if (m_runner->Result()) {
        ShowResult();
        m_status->setText(m_runner->StatusText());
    } else {
        ShowMessages();
    }
}

}  // namespace ostrella::ui
