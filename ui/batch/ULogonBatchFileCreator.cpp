// Entry points of the batch-file dialogs.
#include "ui/batch/ULogonBatchFileCreator.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdlib>

#include "ui/batch/UBatchOptions.h"
#include "ui/batch/ULogonBatchFileCreateDlg.h"
#include "ui/batch/UScheduledTasksDlg.h"

namespace ostrella::ui {

// The logons are copied onto the options each time, replacing whatever the options held.
std::unique_ptr<TLogonBatchFileCreateDlg> TLogonBatchFileCreator::NewDialog(TLogonBatchOptions& options,
                                                                            QWidget* parent) const {
    options.SourceLogonOption = SourceLogonOption;
    options.DestLogonOption = DestLogonOption;
    // The program by the absolute path it runs from: moving it breaks the batch files made so far.
    options.ProgramFile = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath().toStdString();
    // XDG_CONFIG_HOME is taken only when set and not empty; otherwise ConfigHome keeps its earlier
    // value.
    if (const char* configHome = std::getenv("XDG_CONFIG_HOME"); configHome != nullptr && *configHome != '\0')
        options.ConfigHome = std::string(configHome);
    return std::make_unique<TLogonBatchFileCreateDlg>(options, parent);
}

void TLogonBatchFileCreator::Run(QWidget* parent) const {
    TLogonBatchOptions options;
    // The temporary dialog is destroyed at the end of this statement, before options, so the
    // options outlive it as the dialog requires.
    NewDialog(options, parent)->exec();
}

void TLogonBatchFileCreator::RunFor(const QString& sessionFile, QWidget* parent) const {
    TLogonBatchOptions options;
    // PresetFor is given the absolute path, so the files it derives lie beside the session file
    // whatever the working folder.
    options.PresetFor(QFileInfo(sessionFile).absoluteFilePath().toStdString());
    NewDialog(options, parent)->exec();
}

void ShowScheduledTasks(QWidget* parent) {
    TScheduledTasksDlg dialog(parent);
    dialog.exec();
}

}  // namespace ostrella::ui
