// Entry points of batch files for the main window and the save dialog: "Create Batch File"
// (empty fields), the same preset from a saved session file, and "Scheduled Tasks".
#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace ostrella {
class TDBLogonOption;
class TLogonBatchOptions;
}  // namespace ostrella

namespace ostrella::ui {

class TLogonBatchFileCreateDlg;

class TLogonBatchFileCreator {
public:
    // The current logons (not owned; the caller keeps them alive while a dialog runs). This
    // program has no source database: SourceLogonOption stays null.
    ostrella::TDBLogonOption* SourceLogonOption = nullptr;
    ostrella::TDBLogonOption* DestLogonOption = nullptr;

    // A dialog over `options`, which carries the two logons, the running program's absolute
    // path and XDG_CONFIG_HOME of this session. The options must outlive the dialog.
    std::unique_ptr<TLogonBatchFileCreateDlg> NewDialog(ostrella::TLogonBatchOptions& options,
                                                        QWidget* parent) const;
    // The dialog with empty file fields (Tools, "Create Batch File").
    void Run(QWidget* parent = nullptr) const;
    // The dialog preset from a session file: log file and shell script beside it, named after it
    // (after "Save && Make Batch File").
    void RunFor(const QString& sessionFile, QWidget* parent = nullptr) const;
};

// Tools, "Scheduled Tasks": the list of scheduled batch files (modal).
void ShowScheduledTasks(QWidget* parent = nullptr);

}  // namespace ostrella::ui
