// The URL page.
#include "ui/source/UOpenUrlDlg.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <filesystem>

#include "source/UFileDownloader.h"
#include "ui/kit/UExceptionGuard.h"
#include "ui/kit/UFileEdits.h"
#include "ui/kit/UGUIProgressMonitor.h"
#include "ui/kit/UPrompt.h"
#include "ui/source/ULastFolders.h"
#include "util/UUserFolders.h"

namespace ostrella::ui {

namespace {

// While a download runs: its buttons swapped and the ways off the page closed; all put back on
// every way out.
class TDownloadState {
public:
    // The constructor points the page's m_downloader at the local downloader and locks the page;
    // the destructor clears the pointer and unlocks the page, also when Download throws.
    TDownloadState(TOpenUrlDlg& page, TFileDownloader& downloader, TFileDownloader*& running) : m_page(page), m_running(running) {
        m_running = &downloader;
        Set(true);
    }
    ~TDownloadState() {
        m_running = nullptr;
        Set(false);
    }
    TDownloadState(const TDownloadState&) = delete;
    TDownloadState& operator=(const TDownloadState&) = delete;

private:
    void Set(bool downloading) {
        m_page.SaveFileButton()->setEnabled(!downloading);
        m_page.StopButton()->setEnabled(downloading);
        m_page.NextButton()->setEnabled(!downloading);
        m_page.BackButton()->setEnabled(!downloading);
        // The URL is made read-only rather than disabled, while the save-to edit is disabled; in
        // both cases the user cannot change the download while it runs.
        m_page.UrlEdit()->setReadOnly(downloading);
        m_page.SaveToEdit()->setEnabled(!downloading);
    }
    TOpenUrlDlg& m_page;
    TFileDownloader*& m_running;
};

}  // namespace

TOpenUrlDlg::TOpenUrlDlg(const QString& sourceType, QWidget* parent) : TWizardDlg(parent), m_sourceType(sourceType) {
    setObjectName(QStringLiteral("OpenUrlDlg"));
    QWidget* area = ContentArea();
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_url = new QLineEdit(area);
    m_url->setObjectName(QStringLiteral("edtUrl"));
    m_url->setPlaceholderText(QStringLiteral("https://"));
    m_url->setAccessibleName(QStringLiteral("Url"));
    form->addRow(QStringLiteral("&Url:"), m_url);
    m_saveTo = new TFileNameEdit(area);
    m_saveTo->setObjectName(QStringLiteral("edtSaveToFileName"));
    m_saveTo->SetForSaving(true);
    m_saveTo->SetFilter(QStringLiteral("XML format files (*.xml)|*.xml|All files (*.*)|*.*"));
    m_saveTo->setAccessibleName(QStringLiteral("Save To"));
    m_saveTo->SetStartFolder(LastFolder(QStringLiteral("SaveTo")));
    connect(m_saveTo, &TFileNameEdit::fileChosen, this,
            [](const QString& file) { RememberFolder(QStringLiteral("SaveTo"), file, false); });
    form->addRow(QStringLiteral("&Save To: "), m_saveTo);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    m_saveFile = new QPushButton(QStringLiteral("Save &File"), area);
    m_saveFile->setObjectName(QStringLiteral("btnSaveFile"));
    m_saveFile->setAutoDefault(false);
    m_stop = new QPushButton(QStringLiteral("S&top"), area);
    m_stop->setObjectName(QStringLiteral("btnStop"));
    m_stop->setToolTip(QStringLiteral("Stop Save"));
    m_stop->setAutoDefault(false);
    m_stop->setEnabled(false);
    buttons->addStretch(1);
    buttons->addWidget(m_saveFile);
    buttons->addWidget(m_stop);
    layout->addLayout(buttons);

    auto* progressBox = new QGroupBox(QStringLiteral("Download"), area);
    auto* progress = new QGridLayout(progressBox);
    m_bar = new QProgressBar(progressBox);
    m_bar->setObjectName(QStringLiteral("prgDownload"));
    m_bar->setTextVisible(false);
    m_bar->setValue(0);
    m_percent = new QLabel(progressBox);
    m_percent->setObjectName(QStringLiteral("lblPercent"));
    // The minimum width fits "100 %" plus 4 pixels, so the label does not change width as the
    // percentage grows.
    m_percent->setMinimumWidth(m_percent->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 4);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_notice = new QLabel(progressBox);
    m_notice->setObjectName(QStringLiteral("lblNotice"));
    m_message = new QLabel(progressBox);
    m_message->setObjectName(QStringLiteral("lblMessage"));
    progress->addWidget(m_bar, 0, 0);
    progress->addWidget(m_percent, 0, 1);
    progress->addWidget(m_notice, 1, 0, 1, 2);
    progress->addWidget(m_message, 2, 0, 1, 2);
    progress->setColumnStretch(0, 1);
    layout->addWidget(progressBox);
    layout->addStretch(1);

    // The monitor drives the bar and the three labels; each downloader is given this one monitor.
    m_monitor = std::make_unique<TGUIProgressMonitor>(m_bar, m_notice, m_percent, m_message);
    m_monitor->SetUnitWord(QStringLiteral("bytes"));

    // textEdited fires only on the user's typing, not on setText, so ShowUrl does not replace a
    // loaded save-to file with a proposed one.
    connect(m_url, &QLineEdit::textEdited, this, [this] { Guarded([this] { ProposeFile(); }); });
    // Another address or file is another download: the bar no longer stands for the file.
    const auto forget = [this] {
        // The bar is reset only when no download is running, so the monitor of a running download
        // is left alone.
        if (m_downloader == nullptr) m_monitor->Reset();
    };
    connect(m_url, &QLineEdit::textChanged, this, forget);
    connect(m_saveTo, &TFileNameEdit::textChanged, this, forget);
    connect(m_saveFile, &QPushButton::clicked, this, [this] { Guarded([this] { SaveFile(); }); });
    connect(m_stop, &QPushButton::clicked, this, [this] { StopDownload(); });
    // Cancel ends the wizard: the download stops first (connected before the wizard's handler).
    connect(this, &TWizardDlg::closeClicked, this, [this] { StopDownload(); });

    setTabOrder(m_url, m_saveTo->LineEdit());
    setTabOrder(m_saveTo->LineEdit(), m_saveTo->Button());
    setTabOrder(m_saveTo->Button(), m_saveFile);
    setTabOrder(m_saveFile, m_stop);
    setTabOrder(m_stop, NextButton());
    setTabOrder(NextButton(), CancelButton());
}

TOpenUrlDlg::~TOpenUrlDlg() = default;

QString TOpenUrlDlg::ProposedFile(const QString& url, const QString& sourceType, const QString& folder) {
    QString address = url.trimmed();
    const qsizetype cut = address.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0) address.truncate(cut);
    QString name = address.mid(address.lastIndexOf(QLatin1Char('/')) + 1);
    // A plain file name inside the folder: nothing that leads elsewhere or hides the file.
    QString safe;
    for (const QChar c : name)
        if (c != QLatin1Char('\\') && c != QLatin1Char('/') && c.category() != QChar::Other_Control) safe += c;
    while (safe.startsWith(QLatin1Char('.'))) safe.remove(0, 1);
    const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
    // Leading dots are already stripped, so a dot found here always follows at least one character
    // and marks an extension.
    if (dot > 0) safe.truncate(dot);
    if (safe.trimmed().isEmpty()) safe = QStringLiteral("a");
    return QDir(folder).filePath(safe + QLatin1Char('.') + sourceType.toLower());
}

void TOpenUrlDlg::ProposeFile() {
    // The proposed file is placed in the per-user data folder for "Ostrella", whatever the URL
    // says.
    const QString folder = QString::fromStdString(GetUserDataFolder("Ostrella").string());
    m_saveTo->setText(ProposedFile(m_url->text(), m_sourceType, folder));
}

// A bar with a maximum of 0 never counts as full.
bool TOpenUrlDlg::ProgressFull() const { return m_bar->maximum() > 0 && m_bar->value() >= m_bar->maximum(); }

bool TOpenUrlDlg::CheckInput() {
    if (m_url->text().trimmed().isEmpty()) {
        Prompt().Inform(QStringLiteral("Please enter URL."));
        m_url->setFocus();
        return false;
    }
    if (m_saveTo->text().trimmed().isEmpty()) {
        Prompt().Inform(QStringLiteral("Please enter \"Save To\" filename."));
        m_saveTo->setFocus();
        return false;
    }
    return true;
}

void TOpenUrlDlg::Download() {
    TFileDownloader downloader;
    downloader.SetMonitor(m_monitor.get());
    // m_downloader points at the local downloader only while state lives, so StopDownload and
    // eventFilter act only during this call.
    const TDownloadState state(*this, downloader, m_downloader);
    // Esc is ignored and closing the window stops the download first (see eventFilter).
    QWidget* host = window();
    host->installEventFilter(this);
    try {
        downloader.Download(m_url->text().trimmed().toStdString(),
                            std::filesystem::path(m_saveTo->text().trimmed().toStdString()));
    } catch (const EDownloadStopped&) {
        // The monitor says so; the file is left as it was.
    } catch (...) {
        host->removeEventFilter(this);
        throw;
    }
    host->removeEventFilter(this);
}

bool TOpenUrlDlg::SaveFile() {
    if (!CheckInput()) return false;
    Download();
    // The result is true only when the bar reached its maximum; a stopped download returns false
    // without a message.
    return ProgressFull();
}

void TOpenUrlDlg::StopDownload() {
    // Does nothing when no download is running.
    if (m_downloader) m_downloader->Stop();
}

bool TOpenUrlDlg::eventFilter(QObject* watched, QEvent* event) {
    if (m_downloader != nullptr) {
        // Esc is swallowed so it cannot close the wizard in the middle of a download; a Close
        // event stops the download and is then passed on.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return true;
        if (event->type() == QEvent::Close) StopDownload();
    }
    return TWizardDlg::eventFilter(watched, event);
}

// The file must already exist (saved earlier or loaded); an incomplete one is downloaded again.
// The out parameters are set only when true is returned.
bool TOpenUrlDlg::FetchUrl(std::string& fileName, std::string& url) {
    if (!CheckInput()) return false;
    const QString file = m_saveTo->text().trimmed();
    if (!QFileInfo(file).isFile()) {
        Prompt().Inform(QStringLiteral("File ") + file + QStringLiteral(" not exists."));
        m_saveTo->setFocus();
        return false;
    }
    // A file from before (a loaded session, a stopped download) is fetched again.
    if (!ProgressFull()) Download();
    // This is still not full after the retry, for example because it was stopped or the server
    // sent less; the out parameters are left untouched.
    if (!ProgressFull()) {
        Prompt().Inform(QStringLiteral("Download not complete, please try again."));
        return false;
    }
    fileName = file.toStdString();
    url = m_url->text().trimmed().toStdString();
    return true;
}

// setText does not fire textEdited, so no file is proposed; textChanged does fire, so the forget
// handler runs for both edits.
void TOpenUrlDlg::ShowUrl(const std::string& url, const std::string& dataFile) {
    m_url->setText(QString::fromStdString(url));
    m_saveTo->setText(QString::fromStdString(dataFile));
}

}  // namespace ostrella::ui
