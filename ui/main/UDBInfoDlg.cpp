// The database information dialog.
#include "ui/main/UDBInfoDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ostrella::ui {

// Builds one tab holding a read-only text box. "Copy" sends the box's text to the clipboard.
// "Close" is the default button and rejects the dialog.
TDBInfoDlg::TDBInfoDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DBInfoDlg"));
    setWindowTitle(QStringLiteral("Database Information"));
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("pgcInfo"));
    tabs->setAccessibleName(QStringLiteral("Database information"));
    m_memInfo = new QPlainTextEdit(tabs);
    m_memInfo->setObjectName(QStringLiteral("memInfo"));
    m_memInfo->setAccessibleName(QStringLiteral("Info"));
    m_memInfo->setReadOnly(true);
    tabs->addTab(m_memInfo, QStringLiteral(" Info"));
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* copy = buttons->addButton(QStringLiteral("Copy"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("btnCopy"));
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    connect(copy, &QPushButton::clicked, this, [this] { Copy(); });
    // "Close" carries the reject role, so it ends the dialog through the box's rejected signal
    // rather than through its own clicked signal.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(460, 280);
}

void TDBInfoDlg::ShowInfo(const TSides& sides) {
    QString text;
    for (const auto& [heading, info] : sides) {
        // A side with empty information is left out, heading included. For example, with only
        // "[Target DB]" connected, the text is that heading, CR LF, its information, then CR LF CR
        // LF.
        if (info.empty()) continue;
        // Lines are joined with CR LF, so the copied text keeps those line ends.
        text += heading + QStringLiteral("\r\n") + QString::fromStdString(info) + QStringLiteral("\r\n\r\n");
    }
    m_memInfo->setPlainText(text);
}

QString TDBInfoDlg::Text() const { return m_memInfo->toPlainText(); }

void TDBInfoDlg::Copy() const { QApplication::clipboard()->setText(Text()); }

}  // namespace ostrella::ui
