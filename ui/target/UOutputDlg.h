// The run pages of the import wizards ("Convert" / "Convert Data"): TOutputDlg for one file,
// TOutputAllDlg with a second progress display for the files of a folder. While a run goes on
// only "Stop" is enabled.
#pragma once

#include "ui/framework/UWizardDlg.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace ostrella::ui {

class TOutputDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOutputDlg(QWidget* parent = nullptr);

    // Running: only "Stop" enabled. Idle: "Back", "Close", "Save Session" and (after the first
    // run) "View" enabled, "Close" the default button, and the window comes to the front.
    void SetRunning(bool running) override;
    void BeginRun() { SetRunning(true); }
    void EndRun() { SetRunning(false); }
    bool Running() const { return m_running; }

    QLabel* lblNotify;
    QProgressBar* pbConvert;
    QLabel* lblPercent;
    QLabel* lblMessage;
    QPlainTextEdit* memOutput;
    QPushButton* btnBack;
    QPushButton* btnStop;
    QPushButton* btnClose;
    QPushButton* btnSaveConfig;
    QPushButton* btnView;

protected:
    // The layout that holds the progress displays (the N-to-1 page adds its own below).
    QVBoxLayout* m_progressLayout;

private:
    bool m_running = false;
    bool m_ran = false;
};

class TOutputAllDlg : public TOutputDlg {
    Q_OBJECT
public:
    explicit TOutputAllDlg(QWidget* parent = nullptr);

    QProgressBar* pbBatch;
    QLabel* lblBatchPercent;
    QLabel* lblBatchMessage;
    QLabel* lblBatchNotify;
};

// A word-wrapped label whose tooltip follows its text (the status and message lines).
QLabel* NewHintLabel(QWidget* parent, const char* name, const QString& accessible);
// Sets the text and the tooltip together.
void SetHintText(QLabel& label, const QString& text);

}  // namespace ostrella::ui
