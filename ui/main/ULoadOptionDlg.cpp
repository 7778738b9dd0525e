// The options dialog.
#include "ui/main/ULoadOptionDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "persistence/UAppSettings.h"
#include "ui/kit/UExceptionGuard.h"

namespace ostrella::ui {

TLoadOptionDlg::TLoadOptionDlg(const std::vector<std::string>& types, const std::string& current, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("LoadOptionDlg"));
    setWindowTitle(QStringLiteral("Options"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_cbbFieldType = new QComboBox(this);
    m_cbbFieldType->setObjectName(QStringLiteral("cbbDefaultFieldType"));
    for (const auto& type : types) m_cbbFieldType->addItem(QString::fromStdString(type));
    const QString currentText = QString::fromStdString(current);
    // MatchFixedString compares case-insensitively, so a current value of "text" selects a listed
    // "TEXT".
    int index = m_cbbFieldType->findText(currentText, Qt::MatchFixedString);
    // An empty current value that is not listed leaves index at -1.
    if (index < 0 && !currentText.isEmpty()) {
        // A setting the creator does not list is still the one in use: show it.
        m_cbbFieldType->addItem(currentText);
        index = m_cbbFieldType->count() - 1;
    }
    // An index of -1 selects nothing, so currentText is empty until the user picks a type.
    m_cbbFieldType->setCurrentIndex(index);
    auto* label = new QLabel(QStringLiteral("Default &Field Type"), this);
    label->setBuddy(m_cbbFieldType);
    form->addRow(label, m_cbbFieldType);
    layout->addLayout(form);
    layout->addSpacing(12);
    layout->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    // Connected to the override below, so OK saves before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &TLoadOptionDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void TLoadOptionDlg::accept() {
    // The setting is changed in memory first because SaveImportSettings writes from it. On failure
    // the previous value is restored and the function returns before QDialog::accept, so memory
    // matches the file and the dialog stays open.
    const std::string previous = AppSettings().DefaultFieldType;
    AppSettings().DefaultFieldType = m_cbbFieldType->currentText().toStdString();
    if (!Guarded([] { SaveImportSettings(); })) {
        AppSettings().DefaultFieldType = previous;
        return;
    }
    QDialog::accept();
}

}  // namespace ostrella::ui
