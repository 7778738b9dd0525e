// The "Create Batch File" dialog: the session, log and batch file, the target logon as the
// command line would carry it (password masked), and the buttons that write the files.
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace ostrella {
class TLogonBatchOptions;
}

namespace ostrella::ui {

class TFileNameEdit;

class TLogonBatchFileCreateDlg : public QDialog {
    Q_OBJECT
public:
    // The options are borrowed and must outlive the dialog; their file names fill the fields.
    explicit TLogonBatchFileCreateDlg(TLogonBatchOptions& options, QWidget* parent = nullptr);
    ~TLogonBatchFileCreateDlg() override;

    TFileNameEdit* SessionFileEdit() const { return m_sessionFile; }
    TFileNameEdit* LogFileEdit() const { return m_logFile; }
    TFileNameEdit* BatchFileEdit() const { return m_batchFile; }
    // The target logon's command-line text, password masked; empty without a logon.
    QLabel* DestLogonText() const { return m_destLogon; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* ScheduleButton() const { return m_schedule; }
    QPushButton* CancelButton() const { return m_cancel; }

    // Copies the fields into the options (as absolute paths); when the options' check passes,
    // writes the session file's logon and the batch file. Otherwise, or when writing fails, the
    // message is shown and false returned; nothing is written after a failed check.
    bool CreateFromFields();

    // How a created batch file is shown. By default the desktop's text editor
    // (QDesktopServices); when none answers, a read-only viewer of the program's own. Tests set
    // their own; an empty function restores the default.
    using TFileViewer = std::function<void(const QString& fileName, QWidget* parent)>;
    static void SetFileViewer(TFileViewer viewer);

    // The dialog that schedules a written batch file. Tests set their own; an empty function
    // restores the default (the schedule dialog, modal).
    using TScheduler = std::function<void(const QString& batchFile, QWidget* parent)>;
    static void SetScheduler(TScheduler scheduler);

protected:
    void done(int result) override;

private:
    void OnOk();
    void OnSchedule();

    TLogonBatchOptions& m_options;
    TFileNameEdit* m_sessionFile;
    TFileNameEdit* m_logFile;
    TFileNameEdit* m_batchFile;
    QLabel* m_destLogon = nullptr;
    QPushButton* m_ok;
    QPushButton* m_schedule;
    QPushButton* m_cancel;
};

// Shows a text file read-only in a window of its own (modal).
void ShowTextFile(const QString& fileName, QWidget* parent);

}  // namespace ostrella::ui
