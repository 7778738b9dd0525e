// The "Create Batch File" dialog.
#include "ui/batch/ULogonBatchFileCreateDlg.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

#include "connection/ULogonOption.h"
#include "persistence/UUserStateStore.h"
#include "ui/batch/UBatchOptions.h"
#include "ui/batch/UScheduleTaskDlg.h"
#include "ui/kit/UExceptionGuard.h"
#include "ui/kit/UFileEdits.h"
#include "ui/kit/UPrompt.h"
#include "ui/kit/UWindowGeometry.h"

namespace ostrella::ui {

namespace {

// A function-local static, so a viewer set through SetFileViewer stays in force for every later
// dialog until an empty function is set again; an empty std::function tests false, and ViewFile
// then takes the default path.
TLogonBatchFileCreateDlg::TFileViewer& FileViewer() {
    static TLogonBatchFileCreateDlg::TFileViewer viewer;
    return viewer;
}

// Same pattern as FileViewer: the scheduler set through SetScheduler outlives each dialog, and an
// empty one makes OnSchedule fall back to a modal TScheduleTaskDlg.
TLogonBatchFileCreateDlg::TScheduler& Scheduler() {
    static TLogonBatchFileCreateDlg::TScheduler scheduler;
    return scheduler;
}

void ViewFile(const QString& fileName, QWidget* parent) {
    if (FileViewer()) {
        FileViewer()(fileName, parent);
        return;
    }
    // openUrl gives false when no desktop handler takes the file; only then does the program's own
    // read-only viewer open.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(fileName))) ShowTextFile(fileName, parent);
}

// A blank or whitespace-only field becomes an empty string rather than the working folder, so the
// options' check sees the file as missing; " run.sh " becomes run.sh resolved against the current
// working directory.
QString Absolute(const QString& fileName) {
    return fileName.trimmed().isEmpty() ? QString() : QFileInfo(fileName.trimmed()).absoluteFilePath();
}

// QString::toStdString encodes as UTF-8, which is what the options' std::string fields hold.
std::string Utf8(const QString& text) { return text.toStdString(); }

TFileNameEdit* NewFileEdit(QWidget* parent, const char* name, const QString& caption, const QString& filter) {
    auto* edit = new TFileNameEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(caption);
    edit->SetFilter(filter);
    edit->SetForSaving(true);
    // Wide enough for about 64 average characters, so ordinary paths show without scrolling.
    edit->LineEdit()->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 64);
    return edit;
}

}  // namespace

TLogonBatchFileCreateDlg::TLogonBatchFileCreateDlg(TLogonBatchOptions& options, QWidget* parent)
    : QDialog(parent), m_options(options) {
    setObjectName(QStringLiteral("LogonBatchFileCreateDlg"));
    setWindowTitle(QStringLiteral("Create Batch File"));
    auto* layout = new QVBoxLayout(this);

    auto* files = new QFormLayout;
    files->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_sessionFile = NewFileEdit(this, "edtSessionFile", QStringLiteral("Session File"),
                                QStringLiteral("Session files (*.xif;*.xin)|*.xif;*.xin|All files (*.*)|*.*"));
    // NewFileEdit sets every edit to saving; the session file is chosen as an existing file, so
    // this one is switched back.
    m_sessionFile->SetForSaving(false);
    m_logFile = NewFileEdit(this, "edtLogFile", QStringLiteral("Log File"),
                            QStringLiteral("Log files (*.log)|*.log|All files (*.*)|*.*"));
    m_batchFile = NewFileEdit(this, "edtBatchFile", QStringLiteral("Batch File"),
                              QStringLiteral("Shell scripts (*.sh)|*.sh|Batch files (*.bat)|*.bat"));
    files->addRow(QStringLiteral("&Session File"), m_sessionFile);
    files->addRow(QStringLiteral("&Log File"), m_logFile);
    files->addRow(QStringLiteral("&Batch File"), m_batchFile);
    layout->addLayout(files);

    // The target panel is built after the source panel, so it lies below it; a null logon gets no
    // panel.
    for (TDBLogonOption* logon : {m_options.SourceLogonOption, m_options.DestLogonOption}) {
        if (logon == nullptr) continue;
        const bool source = logon == m_options.SourceLogonOption;
        auto* panel = new QGroupBox(QString::fromStdString(logon->GetKindName()) +
                                        (source ? QStringLiteral(" (Source DB)") : QStringLiteral(" (Target DB)")),
                                    this);
        panel->setObjectName(source ? QStringLiteral("pnlSourceDB") : QStringLiteral("pnlTargetDB"));
        auto* panelLayout = new QVBoxLayout(panel);
        auto* text = new QLabel(panel);
        text->setObjectName(source ? QStringLiteral("lblSourceLogon") : QStringLiteral("lblTargetLogon"));
        text->setAccessibleName(panel->title());
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // The logon as the batch file's command line carries it, with the password masked, trimmed
        // of its outer whitespace.
        text->setText(QString::fromStdString(MaskedCommandLineText(*logon)).trimmed());
        panelLayout->addWidget(text);
        // Only the target panel's label is kept; without a target logon m_destLogon stays null.
        if (!source) m_destLogon = text;
        layout->addWidget(panel);
    }
    // The password note is shown only when at least one logon panel exists.
    if (m_options.DestLogonOption != nullptr || m_options.SourceLogonOption != nullptr) {
        auto* note = new QLabel(
            QStringLiteral("The session file keeps the logon and its password (enciphered), readable by you alone."),
            this);
        note->setObjectName(QStringLiteral("lblPasswordNote"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    layout->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_schedule = buttons->addButton(QStringLiteral("Create && Schedule Task"), QDialogButtonBox::ActionRole);
    m_schedule->setObjectName(QStringLiteral("btnSchedule"));
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_ok->setDefault(true);
    layout->addWidget(buttons);
    // Each button's work runs inside Guarded, so an exception from OnOk or OnSchedule is handled
    // there and not thrown through Qt's signal dispatch.
    connect(m_ok, &QPushButton::clicked, this, [this] { Guarded([this] { OnOk(); }); });
    connect(m_schedule, &QPushButton::clicked, this, [this] { Guarded([this] { OnSchedule(); }); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The fields are filled before the fileChosen connection is made.
    m_sessionFile->setText(QString::fromStdString(m_options.SessionFile));
    m_logFile->setText(QString::fromStdString(m_options.LogFile));
    m_batchFile->setText(QString::fromStdString(m_options.BatchFile));
    // A chooser starts in the session's folder.
    connect(m_sessionFile, &TFileNameEdit::fileChosen, this, [this](const QString& chosen) {
        // Only empty fields are filled from the chosen session file's name, so a log or batch name
        // already typed is kept.
        if (m_logFile->text().isEmpty())
            m_logFile->setText(QString::fromStdString(ReplaceFileExtension(Utf8(chosen), ".log")));
        if (m_batchFile->text().isEmpty())
            m_batchFile->setText(QString::fromStdString(ReplaceFileExtension(Utf8(chosen), ".sh")));
    });
    setTabOrder(m_sessionFile, m_logFile);
    setTabOrder(m_logFile, m_batchFile);

    // The natural size is set first; a saved geometry, when the store has one, then replaces it.
    adjustSize();
    Guarded([this] { RestoreWindowGeometry(*this, UserStateStore()); });
}

TLogonBatchFileCreateDlg::~TLogonBatchFileCreateDlg() = default;

void TLogonBatchFileCreateDlg::done(int result) {
    // accept and reject both end in done, so the geometry is saved however the dialog closes; a
    // failing store does not stop the close.
    Guarded([this] { SaveWindowGeometry(*this, UserStateStore()); });
    QDialog::done(result);
}

void TLogonBatchFileCreateDlg::SetFileViewer(TFileViewer viewer) { FileViewer() = std::move(viewer); }

void TLogonBatchFileCreateDlg::SetScheduler(TScheduler scheduler) { Scheduler() = std::move(scheduler); }

bool TLogonBatchFileCreateDlg::CreateFromFields() {
    // The absolute names are written into the options before the check, so they stay there even
    // when the check fails.
    m_options.SessionFile = Utf8(Absolute(m_sessionFile->text()));
    m_options.LogFile = Utf8(Absolute(m_logFile->text()));
    m_options.BatchFile = Utf8(Absolute(m_batchFile->text()));
    // Validate fills ErrorMessage when it fails; nothing is written in that case.
    if (!m_options.Validate()) {
        Prompt().Error(QString::fromStdString(m_options.ErrorMessage));
        return false;
    }
    // The result of the write is what Guarded returns for it.
    return Guarded([this] { m_options.CreateBatchFile(); });
}

void TLogonBatchFileCreateDlg::OnOk() {
    if (!CreateFromFields()) return;
    const QString batchFile = QString::fromStdString(m_options.BatchFile);
    Prompt().Inform(QStringLiteral("File ") + batchFile + QStringLiteral(" Created."));
    // The dialog is accepted first and the file shown after, parented to this dialog's parent,
    // since this dialog is closing.
    accept();
    ViewFile(batchFile, parentWidget());
}

void TLogonBatchFileCreateDlg::OnSchedule() {
    if (!CreateFromFields()) return;
    const QString batchFile = QString::fromStdString(m_options.BatchFile);
    // The batch file is already written at this point; a Windows batch file is only reported, and
    // the dialog closes without scheduling.
    if (BatchFileKindOf(m_options.BatchFile) == TBatchFileKind::WindowsBatch) {
        Prompt().Inform(QStringLiteral("File ") + batchFile +
                        QStringLiteral(" Created.\n\nA Windows batch file (.bat) is not scheduled here; choose a "
                                       "shell script (.sh) to schedule a run on this machine."));
        accept();
        return;
    }
    // The create dialog closes before the schedule dialog opens; both the custom scheduler and the
    // default dialog are parented to its parent.
    accept();
    if (Scheduler()) {
        Scheduler()(batchFile, parentWidget());
        return;
    }
    TScheduleTaskDlg schedule(batchFile, parentWidget());
    schedule.exec();
}

void ShowTextFile(const QString& fileName, QWidget* parent) {
    QDialog viewer(parent);
    viewer.setObjectName(QStringLiteral("TextFileViewer"));
    viewer.setWindowTitle(QDir::toNativeSeparators(fileName));
    auto* layout = new QVBoxLayout(&viewer);
    auto* text = new QPlainTextEdit(&viewer);
    text->setObjectName(QStringLiteral("memText"));
    text->setAccessibleName(QStringLiteral("Text"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QFile file(fileName);
    // The file is read as UTF-8; when it cannot be opened, the viewer still opens, with no text.
    if (file.open(QIODevice::ReadOnly)) text->setPlainText(QString::fromUtf8(file.readAll()));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &viewer);
    // The Close button emits rejected, which ends exec.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &viewer, &QDialog::reject);
    layout->addWidget(buttons);
    viewer.resize(720, 300);
    viewer.exec();
}

}  // namespace ostrella::ui
