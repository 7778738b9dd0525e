// The "Select Convert Type" dialog.
#include "ui/main/USelectSourceFileTypeDlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ostrella::ui {

// Builds the form top to bottom: a bold title, the From and Format groups side by side, then a
// button box holding only OK. Nothing here reads a setting, so every instance starts with File
// checked.
TSelectSourceFileTypeDlg::TSelectSourceFileTypeDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SelectSourceFileTypeDlg"));
    setWindowTitle(QStringLiteral("Select Convert Type"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Source Type"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    auto* grpFrom = new QGroupBox(QStringLiteral("From"), this);
    grpFrom->setObjectName(QStringLiteral("rgFrom"));
    auto* fromLayout = new QVBoxLayout(grpFrom);
    m_rbFile = new QRadioButton(QStringLiteral("File"), grpFrom);
    m_rbFile->setObjectName(QStringLiteral("rbFile"));
    m_rbUrl = new QRadioButton(QStringLiteral("Url"), grpFrom);
    m_rbUrl->setObjectName(QStringLiteral("rbUrl"));
    fromLayout->addWidget(m_rbFile);
    fromLayout->addWidget(m_rbUrl);
    // The button group makes File and Url exclusive, so once File is checked exactly one of the
    // two stays checked and SelectedFrom always has an answer.
    auto* group = new QButtonGroup(this);
    group->addButton(m_rbFile);
    group->addButton(m_rbUrl);
    m_rbFile->setChecked(true);

    m_grpFormat = new QGroupBox(QStringLiteral("Format"), this);
    m_grpFormat->setObjectName(QStringLiteral("rgFormat"));
    auto* formatLayout = new QVBoxLayout(m_grpFormat);
    // The six format buttons are kept in no member; outside code reaches them only through
    // FormatGroup, and none of them starts checked.
    for (const char* format : {"TXT", "CSV", "TSV", "Excel", "XML", "JSON"})
        formatLayout->addWidget(new QRadioButton(QString::fromLatin1(format), m_grpFormat));
    m_grpFormat->setVisible(false);

    auto* groups = new QHBoxLayout;
    groups->addWidget(grpFrom);
    groups->addWidget(m_grpFormat);
    layout->addLayout(groups);
    layout->addStretch();

    auto* buttons = new QDialogButtonBox(this);
    // OK is the only button; Esc or the title bar's close rejects the dialog and leaves
    // m_confirmed as it was.
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        m_confirmed = true;
        accept();
    });
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

void TSelectSourceFileTypeDlg::Reset() {
    m_rbFile->setChecked(true);
    m_confirmed = false;
}

int TSelectSourceFileTypeDlg::exec() {
    // Clearing the flag here means an OK from an earlier showing of the reused dialog cannot make
    // Confirmed true for this one.
    m_confirmed = false;
    return QDialog::exec();
}

// Returns the label text, so Url checked gives "Url" and any other state gives "File"; renaming a
// label changes the value callers compare against.
QString TSelectSourceFileTypeDlg::SelectedFrom() const { return m_rbUrl->isChecked() ? m_rbUrl->text() : m_rbFile->text(); }

}  // namespace ostrella::ui
