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
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("bbxButtons"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memLog, 1);
    layout->addWidget(buttons);
    resize(820, 520);
    SetLogText(QString::fromStdString(TDebugHelper::Instance().GetLogText()));
}

void TLogViewerForm::SetLogText(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (shown.endsWith(u'\n')) shown.chop(1);
    m_memLog->setPlainText(shown);
    m_memLog->verticalScrollBar()->setValue(m_memLog->verticalScrollBar()->maximum());
}

void ShowLogViewer(QWidget* parent) {
    TLogViewerForm form(parent);
    form.exec();
}

}  // namespace ostrella::ui
