/*
 * A modal dialog with a word-wrapped, selectable message above a read-only, syntax-highlighted SQL
 * editor and a Close button. SetMessage fills both parts and records the error flag. ShowMessage
 * adds exec(), so callers can fill and inspect the window through the accessors without opening it
 * modally.
 */
#include "ui/schema/USqlMessageForm.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/sql/USqlHighlighter.h"

namespace ostrella::ui {

TSqlMessageForm::TSqlMessageForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SqlMessageForm"));
    setWindowTitle(QStringLiteral("Sql Message"));
    m_lblMessage = new QLabel(this);
    m_lblMessage->setObjectName(QStringLiteral("lblMessage"));
    m_lblMessage->setWordWrap(true);
    m_lblMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_edtSql = new QPlainTextEdit(this);
    m_edtSql->setObjectName(QStringLiteral("edtSql"));
    m_edtSql->setReadOnly(true);
    // Without wrapping, each SQL line stays as written and long lines scroll sideways.
    m_edtSql->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edtSql->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_edtSql->setAccessibleName(QStringLiteral("SQL"));
    // The highlighter's parent is the editor's document, so the document owns it and deletes it;
    // no pointer is kept.
    new TSqlHighlighter(m_edtSql->document());
    m_btnClose = new QPushButton(QStringLiteral("Close"), this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setDefault(true);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblMessage);
    // Stretch factor 1 gives all extra height to the editor, not to the label or the button row.
    layout->addWidget(m_edtSql, 1);
    layout->addLayout(buttons);
    resize(sizeHint());
}

QSize TSqlMessageForm::sizeHint() const {
    // Room for the usual content rather than the controls' minimum.
    const QFontMetrics metrics(font());
    // For example, a 7-pixel average character and 16-pixel lines give 812x384. The result grows
    // to the dialog's own layout hint if that is larger.
    return QSize(metrics.averageCharWidth() * 116, metrics.height() * 24).expandedTo(QDialog::sizeHint());
}

void TSqlMessageForm::SetMessage(const QString& message, const QString& sql, bool isError) {
    m_isError = isError;
    m_lblMessage->setText(message);
    // Red for a failure; otherwise the theme's own text colour.
    QPalette palette;
    if (isError) palette.setColor(QPalette::WindowText, Qt::red);
    m_lblMessage->setPalette(palette);
    m_edtSql->setPlainText(sql);
    m_btnClose->setFocus();
}

void TSqlMessageForm::ShowMessage(const QString& message, const QString& sql, bool isError) {
    SetMessage(message, sql, isError);
    // Blocks until the dialog closes; the result code is ignored.
    exec();
}

}  // namespace ostrella::ui
