// The logic of the folder page.
#include "ui/source/UFolderChoiceController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "source/UFolderChoiceOptions.h"
#include "source/UFolderScanner.h"
#include "ui/kit/UExceptionGuard.h"
#include "ui/kit/UFileEdits.h"
#include "ui/kit/UPrompt.h"
#include "ui/source/UBalloonHint.h"

namespace ostrella::ui {

namespace {

// Used to quote paths in messages: C:\in becomes "C:\in".
QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// The folder as the file system resolves it (links followed, no trailing separator); a folder
// that does not exist keeps its cleaned absolute path.
QString CanonicalFolder(const QString& folder) {
    const QFileInfo info(folder);
    // canonicalFilePath returns an empty string for a path that does not exist, and that selects
    // the fallback; for example, a missing "/data/../new/" becomes "/new".
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void TFolderChoiceUIPackage::Bind(QWidget& form) {
    // Each name must match the objectName that the page gives its control; only lblFirstFile is
    // bound through Optional, so every use of it below is checked for null.
    edtDataFolder = Required<TFolderEdit>(form, QStringLiteral("edtDataFolder"));
    cbbFilter = Required<QComboBox>(form, QStringLiteral("cbbFilter"));
    chkRecursive = Required<QCheckBox>(form, QStringLiteral("chkRecursive"));
    btnPreview = Required<QPushButton>(form, QStringLiteral("btnPreview"));
    hintPreview = Required<TBalloonHint>(form, QStringLiteral("hintPreview"));
    lblFileCount = Required<QLabel>(form, QStringLiteral("lblFileCount"));
    lblFirstFile = Optional<QLabel>(form, QStringLiteral("lblFirstFile"));
    chkFileNameAsColumn = Required<QCheckBox>(form, QStringLiteral("chkFileNameAsColumn"));
    chkWithoutExt = Required<QCheckBox>(form, QStringLiteral("chkWithoutExt"));
    chkMoveFiles = Required<QCheckBox>(form, QStringLiteral("chkMoveFiles"));
    lblMoveToFolder = Required<QLabel>(form, QStringLiteral("lblMoveToFolder"));
    edtMoveToFolder = Required<TFolderEdit>(form, QStringLiteral("edtMoveToFolder"));
}

// ---------------------------------------------------------------------------------------------
TFolderChoiceView::TFolderChoiceView(TFolderChoiceUIPackage& package)
    : m_package(package), m_scanner(std::make_unique<TFolderScanner>()) {
    // The enabling rules hold also while the view fills the boxes itself.
    QObject::connect(m_package.chkFileNameAsColumn, &QCheckBox::toggled, m_package.chkWithoutExt,
                     &QCheckBox::setEnabled);
    // The lambda captures this, so the connection uses m_connections as its context; the
    // connection is then dropped with the view, while the checkbox and the edit live on.
    QObject::connect(m_package.chkMoveFiles, &QCheckBox::toggled, &m_connections, [this](bool ticked) {
        m_package.lblMoveToFolder->setEnabled(ticked);
        m_package.edtMoveToFolder->setEnabled(ticked);
    });
    // toggled only fires when a tick changes, so the enabled states are set by hand here to match
    // the ticks the controls already have.
    m_package.chkWithoutExt->setEnabled(m_package.chkFileNameAsColumn->isChecked());
    m_package.lblMoveToFolder->setEnabled(m_package.chkMoveFiles->isChecked());
    m_package.edtMoveToFolder->setEnabled(m_package.chkMoveFiles->isChecked());
    // The scan runs inside Guarded, so an exception from Preview does not leave the slot.
    QObject::connect(m_package.btnPreview, &QPushButton::clicked, &m_connections,
                     [this] { Guarded([this] { Preview(); }); });
    // Editing the folder, changing the filter or clicking Recursive makes the last scan stale; see
    // Changed.
    RegisterEvent(m_package.edtDataFolder, QStringLiteral("OnChange"), &TFolderEdit::textChanged, [this] { Changed(); });
    RegisterEvent(m_package.cbbFilter, QStringLiteral("OnChange"), &QComboBox::currentTextChanged, [this] { Changed(); });
    RegisterEvent(m_package.chkRecursive, QStringLiteral("OnClick"), &QCheckBox::clicked, [this] { Changed(); });
}

TFolderChoiceView::~TFolderChoiceView() = default;

// The values are trimmed, so " /data " and "/data" are the same folder to the scanner, to Validate
// and to the saved options.
QString TFolderChoiceView::DataFolder() const { return m_package.edtDataFolder->text().trimmed(); }
QString TFolderChoiceView::Filter() const { return m_package.cbbFilter->currentText().trimmed(); }
QString TFolderChoiceView::MoveToFolder() const { return m_package.edtMoveToFolder->text().trimmed(); }

void TFolderChoiceView::ShowCounts(int fileCount, const QString& firstFile) {
    // For example, 3 files shows "Files : 3".
    m_package.lblFileCount->setText(QStringLiteral("Files : ") + QString::number(fileCount));
    if (m_package.lblFirstFile) m_package.lblFirstFile->setText(QStringLiteral("First File : ") + firstFile);
}

// Clears the scanner and the labels and sets m_scanned to false, so the next Validate scans again;
// the hint then points the user at Preview for kHintMilliseconds.
void TFolderChoiceView::Changed() {
    m_scanned = false;
    m_scanner->Clear();
    m_package.lblFileCount->setText(QStringLiteral("Files :"));
    if (m_package.lblFirstFile) m_package.lblFirstFile->setText(QStringLiteral("First File :"));
    m_package.hintPreview->Show(m_package.btnPreview, QString::fromLatin1(kHintText), kHintMilliseconds);
}

// Clear comes first, so no result of an earlier folder or filter is mixed into this scan;
// m_scanned is only set after Scan has returned.
void TFolderChoiceView::Scan() {
    m_scanner->Clear();
    m_scanner->SetFolder(DataFolder().toStdString());
    m_scanner->SetFilter(Filter().toStdString());
    m_scanner->SetRecursive(m_package.chkRecursive->isChecked());
    m_scanner->Scan();
    m_scanned = true;
}

void TFolderChoiceView::Preview() {
    // The user has acted on the hint, so it is closed before the scan.
    m_package.hintPreview->Hide();
    Scan();
    ShowCounts(m_scanner->FileCount(), QString::fromStdString(m_scanner->FirstFile()));
    // NotifyChange is called only when files were found; with filter "*.xml" and no match, the
    // message reads "No *.xml file in this folder.".
    if (m_scanner->FileCount() > 0) NotifyChange(m_package.btnPreview);
    else Prompt().Inform(QStringLiteral("No ") + Filter() + QStringLiteral(" file in this folder."));
}

// The checks run in order: the data folder, then the move-to folder (only when Move Files is
// ticked), then a scan; the first failure shows its message, moves focus and returns false.
bool TFolderChoiceView::Validate() {
    if (DataFolder().isEmpty()) {
        Prompt().Inform(QStringLiteral("Please select data folder."));
        m_package.edtDataFolder->setFocus();
        return false;
    }
    if (m_package.chkMoveFiles->isChecked()) {
        const QString moveTo = MoveToFolder();
        QString refusal;
        if (moveTo.isEmpty()) {
            refusal = QStringLiteral("Please select Move To Folder.");
        } else if (!QFileInfo(moveTo).isDir()) {
            refusal = QStringLiteral("The Move To Folder ") + Quoted(moveTo) + QStringLiteral(" not exists.");
        } else {
            // Compared as the file system sees them: "/data", "/data/" and a link to it are one
            // folder; other letter case is another folder here.
            const QString data = CanonicalFolder(DataFolder());
            const QString target = CanonicalFolder(moveTo);
            if (target == data)
                refusal = QStringLiteral("The Move To Folder can not same to Data Folder.");
            else if (m_package.chkRecursive->isChecked() && target.startsWith(data + QLatin1Char('/')))
                // The moved files would be found again by the next recursive scan.
                refusal = QStringLiteral("The Move To Folder can not be inside the Data Folder when "
                                         "\"Recursive Folders\" is ticked.");
        }
        if (!refusal.isEmpty()) {
            Prompt().Inform(refusal);
            m_package.edtMoveToFolder->setFocus();
            return false;
        }
    }
    // The scan runs again when none has been made since the last change, or when the last one
    // found nothing, in case files have appeared since then; on zero files only the count shows
    // and focus returns to the folder, with no message here, unlike Preview.
    if (!m_scanned || m_scanner->FileCount() == 0) {
        Scan();
        ShowCounts(m_scanner->FileCount(), QString::fromStdString(m_scanner->FirstFile()));
        if (m_scanner->FileCount() == 0) {
            m_package.edtDataFolder->setFocus();
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
void TFolderChoiceController::CreateView() {
    // The view binds to the package registered under the name "TFolderChoiceUIPackage".
    SetView(std::make_unique<TFolderChoiceView>(PackageAs<TFolderChoiceUIPackage>("TFolderChoiceUIPackage")));
}

// The static_cast relies on CreateView having set a TFolderChoiceView as the view.
TFolderChoiceView& TFolderChoiceController::FolderView() const { return static_cast<TFolderChoiceView&>(*View()); }

TFolderChoiceOptions* TFolderChoiceController::FolderOptions() const {
    // dynamic_cast gives null when m_options is null or of another type; every caller then returns
    // without doing anything.
    return dynamic_cast<TFolderChoiceOptions*>(m_options);
}

void TFolderChoiceController::SaveOptions() {
    TFolderChoiceOptions* options = FolderOptions();
    if (options == nullptr || View() == nullptr) return;
    const auto& package = PackageAs<TFolderChoiceUIPackage>("TFolderChoiceUIPackage");
    const TFolderChoiceView& view = FolderView();
    options->SetDataFolder(view.DataFolder().toStdString());
    options->SetFilter(view.Filter().toStdString());
    options->SetRecursive(package.chkRecursive->isChecked());
    options->SetAddFileNameColumn(package.chkFileNameAsColumn->isChecked());
    options->SetWithoutFileExt(package.chkWithoutExt->isChecked());
    options->SetMoveFiles(package.chkMoveFiles->isChecked());
    options->SetMoveToFolder(view.MoveToFolder().toStdString());
}

void TFolderChoiceController::LoadOptions() {
    TFolderChoiceOptions* options = FolderOptions();
    if (options == nullptr || View() == nullptr) return;
    const auto& package = PackageAs<TFolderChoiceUIPackage>("TFolderChoiceUIPackage");
    TFolderChoiceView& view = FolderView();
    // While the guard lives the view is muted; the enabling links made with plain connect in the
    // view's constructor still follow the ticks set below.
    const TMuteGuard muted(view);
    const QString folder = QString::fromStdString(options->DataFolder());
    // A blank stored folder leaves the edit as it was.
    if (folder.trimmed().isEmpty()) {
        Prompt().Inform(QStringLiteral("Please select a data folder."));
        package.edtDataFolder->setFocus();
    } else {
        package.edtDataFolder->setText(folder);
    }
    package.cbbFilter->setEditText(QString::fromStdString(options->Filter()));
    package.chkRecursive->setChecked(options->Recursive());
    package.chkFileNameAsColumn->setChecked(options->AddFileNameColumn());
    package.chkWithoutExt->setChecked(options->WithoutFileExt());
    package.chkMoveFiles->setChecked(options->MoveFiles());
    package.edtMoveToFolder->setText(QString::fromStdString(options->MoveToFolder()));
    // ShowCounts does not touch m_scanned, so counts loaded from the options do not spare Validate
    // its own scan.
    view.ShowCounts(options->FileCount(), QString::fromStdString(options->FirstFile()));
}

void TFolderChoiceController::RefreshFileList() {
    TFolderChoiceOptions* options = FolderOptions();
    if (options == nullptr) return;
    // The current choices are copied into the options first, so Refresh scans what the page shows
    // now; SaveOptions copies nothing when there is no view.
    SaveOptions();
    options->Refresh();
}

}  // namespace ostrella::ui
