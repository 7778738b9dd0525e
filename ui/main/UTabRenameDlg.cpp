// The tab rename dialog.
#include "ui/main/UTabRenameDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrella::ui {

// Both edits start with the current caption: the read-only one keeps it for comparison, and the
// other is edited and read back by NewName.
TTabRenameDlg::TTabRenameDlg(const QString& current, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TabRenameDlg"));
    setWindowTitle(QStringLiteral("Rename Tab Name"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    auto* current_ = new QLineEdit(current, this);
    current_->setObjectName(QStringLiteral("edtCurrentName"));
    current_->setReadOnly(true);
    m_edtNewName = new QLineEdit(current, this);
    m_edtNewName->setObjectName(QStringLiteral("edtNewName"));
    // Selecting all means the first keystroke replaces the whole old caption.
    m_edtNewName->selectAll();
    auto* lblCurrent = new QLabel(QStringLiteral("Current Tab name: "), this);
    lblCurrent->setBuddy(current_);
    // The & makes Alt+N a shortcut that moves focus to the label's buddy, the new-name edit.
    auto* lblNew = new QLabel(QStringLiteral("&New Tab name: "), this);
    lblNew->setBuddy(m_edtNewName);
    form->addRow(lblCurrent, current_);
    form->addRow(lblNew, m_edtNewName);
    layout->addLayout(form);
    layout->addSpacing(12);
    layout->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Focus goes to the new-name edit rather than to the read-only field above it.
    m_edtNewName->setFocus();
    setMinimumWidth(420);
}

QString TTabRenameDlg::NewName() const { return m_edtNewName->text(); }

// Runs a stack-owned dialog modally. Any result but Accepted, Esc and the title bar's close
// included, gives nullopt; OK returns the text untrimmed, which may be empty or equal to the
// current name.
std::optional<QString> TTabRenameDlg::Ask(const QString& current, QWidget* parent) {
    TTabRenameDlg dialog(current, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.NewName();
}

}  // namespace ostrella::ui
