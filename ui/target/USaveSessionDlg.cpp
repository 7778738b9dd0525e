// The save dialog of a session.
#include "ui/target/USaveSessionDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "persistence/USessionFiles.h"
#include "ui/kit/UFileEdits.h"
#include "ui/kit/UPrompt.h"

namespace ostrella::ui {

TSaveSessionDlg::TSaveSessionDlg(const QString& title, const QString& fileName, const QString& filter,
                                 const QString& defaultExt, bool offerBatchFile, QWidget* parent)
    : QDialog(parent), m_filter(filter), m_defaultExt(defaultExt.toStdString()) {
    setObjectName(QStringLiteral("SaveSessionDlg"));
    QString caption = title;
    // A two-line title is joined with two spaces, so it fits on one title bar.
    caption.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
    setWindowTitle(QStringLiteral("Save Session (") + caption + QLatin1Char(')'));

    edtFileName = new QLineEdit(fileName, this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    edtFileName->setMinimumWidth(edtFileName->fontMetrics().averageCharWidth() * 60);
    auto* label = new QLabel(QStringLiteral("Session &file"), this);
    label->setBuddy(edtFileName);
    btnBrowse = new QToolButton(this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setText(QStringLiteral("…"));
    btnBrowse->setToolTip(QStringLiteral("Browse"));
    btnBrowse->setAccessibleName(QStringLiteral("Browse"));
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    // "&&" shows a literal ampersand instead of making a mnemonic. The button appears only when a
    // batch file is offered.
    btnSaveBatch = new QPushButton(QStringLiteral("Save && Make Batch File"), this);
    btnSaveBatch->setObjectName(QStringLiteral("btnSaveBatch"));
    btnSaveBatch->setVisible(offerBatchFile);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* row = new QHBoxLayout;
    row->addWidget(edtFileName, 1);
    row->addWidget(btnBrowse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnSaveBatch);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(row);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The fixed size constraint keeps the dialog at its layout's size, so the user cannot resize
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnBrowse, &QToolButton::clicked, this, [this] {
        const auto chosen = Prompt().ChooseFile(windowTitle(), ConvertFileFilter(m_filter), edtFileName->text(), true);
        // A cancelled choice leaves the typed name as it was.
        if (chosen) edtFileName->setText(*chosen);
    });
    connect(btnSave, &QPushButton::clicked, this, [this] { Accept(false); });
    connect(btnSaveBatch, &QPushButton::clicked, this, [this] { Accept(true); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSaveSessionDlg::Accept(bool makeBatchFile) {
    // The name is checked against the default extension and the default session folder.
    const TSessionFileNameCheck check =
        CheckSessionFileName(edtFileName->text().toStdString(), m_defaultExt, DefaultSessionFolder());
    // A rejected name shows the check's message and returns the focus to the name, and the dialog
    // stays open.
    if (!check.accepted) {
        Prompt().Inform(QString::fromStdString(check.message));
        edtFileName->setFocus();
        return;
    }
    // The name from the check result is stored rather than the text as typed. It is stored
    // together with the batch choice, and then the dialog closes as accepted.
    m_fileName = check.fileName;
    m_makeBatchFile = makeBatchFile;
    accept();
}

}  // namespace ostrella::ui
