// The folder page.
#include "ui/source/UOpenFolderDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/UFileEdits.h"
#include "ui/source/UBalloonHint.h"
#include "ui/source/ULastFolders.h"

namespace ostrella::ui {

// Quotes toggle grouping and are not kept; a ";" outside quotes ends an item; items are trimmed
// and blank ones dropped. Example: ` *.xml ; ;"a;b"` gives "*.xml" and "a;b". An unclosed quote
// makes the rest of the string one item.
QStringList TOpenFolderDlg::SplitMaskList(const QString& masks) {
    QStringList items;
    QString current;
    bool quoted = false;
    for (const QChar c : masks) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(';') && !quoted) {
            if (!current.trimmed().isEmpty()) items << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    // The text after the last separator is the final item; an empty string gives an empty list.
    if (!current.trimmed().isEmpty()) items << current.trimmed();
    return items;
}

TOpenFolderDlg::TOpenFolderDlg(const QString& masks, QWidget* parent) : TWizardDlg(parent) {
    setObjectName(QStringLiteral("OpenFolderDlg"));
    // This is the first page, so there is nowhere to go back to.
    BackButton()->hide();
    QWidget* area = ContentArea();
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_dataFolder = new TFolderEdit(area);
    m_dataFolder->setObjectName(QStringLiteral("edtDataFolder"));
    m_dataFolder->setAccessibleName(QStringLiteral("Data Folder"));
    m_dataFolder->SetStartFolder(LastFolder(QStringLiteral("DataFolder")));
    connect(m_dataFolder, &TFolderEdit::folderChosen, this,
            [](const QString& folder) { RememberFolder(QStringLiteral("DataFolder"), folder, true); });
    form->addRow(QStringLiteral("&Data Folder"), m_dataFolder);

    auto* filterRow = new QHBoxLayout;
    m_filter = new QComboBox(area);
    m_filter->setObjectName(QStringLiteral("cbbFilter"));
    m_filter->setEditable(true);
    m_filter->setAccessibleName(QStringLiteral("Filter"));
    // The first mask is selected, so Filter() starts with the source type's main mask; the combo
    // is editable, so any other mask can be typed.
    m_filter->addItems(SplitMaskList(masks));
    m_filter->setCurrentIndex(0);
    // With room for about 14 characters, a long mask list does not widen the form.
    m_filter->setMinimumContentsLength(14);
    m_filter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_recursive = new QCheckBox(QStringLiteral("&Recursive Folders"), area);
    m_recursive->setObjectName(QStringLiteral("chkRecursive"));
    filterRow->addWidget(m_filter);
    filterRow->addSpacing(12);
    filterRow->addWidget(m_recursive);
    filterRow->addStretch(1);
    auto* lblFilter = new QLabel(QStringLiteral("&Filter"), area);
    // The buddy makes Alt+F move focus to the filter combo.
    lblFilter->setBuddy(m_filter);
    form->addRow(lblFilter, filterRow);
    layout->addLayout(form);

    // The scan: "Preview" with its hint, and what it found.
    auto* scanBox = new QGroupBox(QStringLiteral("Files"), area);
    auto* scan = new QVBoxLayout(scanBox);
    auto* previewRow = new QHBoxLayout;
    m_preview = new QPushButton(QStringLiteral("&Preview"), scanBox);
    m_preview->setObjectName(QStringLiteral("btnPreview"));
    // Not auto-default, so Enter in an edit does not run Preview instead of the wizard's default
    // action.
    m_preview->setAutoDefault(false);
    m_fileCount = new QLabel(QStringLiteral("Files :"), scanBox);
    m_fileCount->setObjectName(QStringLiteral("lblFileCount"));
    previewRow->addWidget(m_preview);
    previewRow->addSpacing(12);
    previewRow->addWidget(m_fileCount, 1);
    scan->addLayout(previewRow);
    m_firstFile = new QLabel(QStringLiteral("First File :"), scanBox);
    m_firstFile->setObjectName(QStringLiteral("lblFirstFile"));
    m_firstFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_firstFile->setWordWrap(true);
    scan->addWidget(m_firstFile);
    layout->addWidget(scanBox);
    // The hint is a child of the dialog with the object name "hintPreview", so the package's Bind
    // finds it by name like the widgets.
    m_hint = new TBalloonHint(this);
    m_hint->setObjectName(QStringLiteral("hintPreview"));

    auto* optionsBox = new QGroupBox(QStringLiteral("Options"), area);
    auto* options = new QVBoxLayout(optionsBox);
    auto* nameRow = new QHBoxLayout;
    m_fileNameAsColumn = new QCheckBox(QStringLiteral("File&Name As Column"), optionsBox);
    m_fileNameAsColumn->setObjectName(QStringLiteral("chkFileNameAsColumn"));
    m_withoutExt = new QCheckBox(QStringLiteral("Without File &Ext"), optionsBox);
    m_withoutExt->setObjectName(QStringLiteral("chkWithoutExt"));
    // Starts disabled to match the unticked "File Name As Column"; the view's connections keep the
    // two in step afterwards.
    m_withoutExt->setEnabled(false);
    nameRow->addWidget(m_fileNameAsColumn);
    nameRow->addSpacing(24);
    nameRow->addWidget(m_withoutExt);
    nameRow->addStretch(1);
    options->addLayout(nameRow);
    m_moveFiles = new QCheckBox(QStringLiteral("After Converting, &move successful files to another folder"), optionsBox);
    m_moveFiles->setObjectName(QStringLiteral("chkMoveFiles"));
    options->addWidget(m_moveFiles);
    auto* moveRow = new QHBoxLayout;
    m_moveToLabel = new QLabel(QStringLiteral("Move &To Folder"), optionsBox);
    m_moveToLabel->setObjectName(QStringLiteral("lblMoveToFolder"));
    m_moveTo = new TFolderEdit(optionsBox);
    m_moveTo->setObjectName(QStringLiteral("edtMoveToFolder"));
    m_moveTo->setAccessibleName(QStringLiteral("Move To Folder"));
    m_moveTo->SetStartFolder(LastFolder(QStringLiteral("MoveToFolder")));
    connect(m_moveTo, &TFolderEdit::folderChosen, this,
            [](const QString& folder) { RememberFolder(QStringLiteral("MoveToFolder"), folder, true); });
    // TFolderEdit is a composite, so the buddy is its inner line edit, which Alt+T focuses.
    m_moveToLabel->setBuddy(m_moveTo->LineEdit());
    // The label and the edit start disabled because Move Files starts unticked.
    m_moveToLabel->setEnabled(false);
    m_moveTo->setEnabled(false);
    moveRow->addSpacing(24);
    moveRow->addWidget(m_moveToLabel);
    moveRow->addWidget(m_moveTo, 1);
    options->addLayout(moveRow);
    layout->addWidget(optionsBox);
    layout->addStretch(1);

    // The chain goes through the inner line edit and button of each TFolderEdit and ends at Next
    // and Cancel; Back is left out because it is hidden.
    setTabOrder(m_dataFolder->LineEdit(), m_dataFolder->Button());
    setTabOrder(m_dataFolder->Button(), m_filter);
    setTabOrder(m_filter, m_recursive);
    setTabOrder(m_recursive, m_preview);
    setTabOrder(m_preview, m_fileNameAsColumn);
    setTabOrder(m_fileNameAsColumn, m_withoutExt);
    setTabOrder(m_withoutExt, m_moveFiles);
    setTabOrder(m_moveFiles, m_moveTo->LineEdit());
    setTabOrder(m_moveTo->LineEdit(), m_moveTo->Button());
    setTabOrder(m_moveTo->Button(), NextButton());
    setTabOrder(NextButton(), CancelButton());
}

}  // namespace ostrella::ui
