/*
 * The "Log" dialog: a read-only, fixed-width, never-wrapped editor with an always-visible vertical
 * scroll bar, filled with the debug helper's log text while the constructor runs. SetLogText
 * normalises line ends and scrolls to the bottom, so the newest entries are visible when the
 * dialog opens. ShowLogViewer builds it on the stack and runs it modally.
 */
#include "ui/viewers/ULogViewerForm.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "logging/UDebugHelper.h"

namespace ostrella::ui {

TLogViewerForm::TLogViewerForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LogViewerForm"));
    setWindowTitle(QStringLiteral("Log"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    m_memLog = new QPlainTextEdit(this);
    m_memLog->setObjectName(QStringLiteral("memLog"));
    m_memLog->setAccessibleName(QStringLiteral("Log"));
    m_memLog->setReadOnly(true);
    m_memLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Lines are time, level and message separated by TABs: eight characters per stop line
    // them up.
    m_memLog->setTabStopDistance(QFontMetricsF(m_memLog->font()).horizontalAdvance(QLatin1Char(' ')) * 8);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("bbxButtons"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memLog, 1);
    layout->addWidget(buttons);
    resize(sizeHint());
    // The log is read once at construction; entries logged while the dialog is open do not appear.
    SetLogText(QString::fromStdString(TDebugHelper::Instance().GetLogText()));
}

QSize TLogViewerForm::sizeHint() const {
    // Room for the usual content rather than the controls' minimum.
    const QFontMetrics metrics(m_memLog->font());
    // With a 7-pixel average character and 16-pixel lines this asks for 840 by 480, grown to the
    // dialog's own hint if larger.
    return QSize(metrics.averageCharWidth() * 120, metrics.height() * 30).expandedTo(QDialog::sizeHint());
}

void TLogViewerForm::SetLogText(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Without the chop, a log ending in a newline would show an empty last line.
    if (shown.endsWith(u'\n')) shown.chop(1);
    m_memLog->setPlainText(shown);
    // Scrolling to the maximum puts the newest lines, at the end of the text, in view.
    m_memLog->verticalScrollBar()->setValue(m_memLog->verticalScrollBar()->maximum());
}

void ShowLogViewer(QWidget* parent) {
    TLogViewerForm form(parent);
    form.exec();
}

}  // namespace ostrella::ui
