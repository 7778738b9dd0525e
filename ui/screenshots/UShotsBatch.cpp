// The "Create Batch File" dialog (logon masked), the schedule dialog and "Scheduled Tasks".
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>

#include <memory>

#include "connection/UMysqlDBLogonOption.h"
#include "persistence/UUserStateStore.h"
#include "ui/batch/UBatchOptions.h"
#include "ui/batch/ULogonBatchFileCreateDlg.h"
#include "ui/batch/UScheduleTaskDlg.h"
#include "ui/batch/UScheduledTasksDlg.h"
#include "ui/screenshots/UShots.h"

using namespace ostrella;
using namespace ostrella::ui;
using namespace ostrella::ui::shots;

namespace {

// A crontab program of the shots' own (on PATH before any real one) that shows two scheduled
// batch files among a line of the user's.
bool InstallSampleCrontab(const QString& stateFolder) {
    const QString bin = stateFolder + QStringLiteral("/bin");
    const QString text = stateFolder + QStringLiteral("/crontab.txt");
    QDir().mkpath(bin);
    QFile sample(text);
    if (!sample.open(QIODevice::WriteOnly)) return false;
    // The sample has two ordinary lines and two batch files, each preceded by a marker comment
    // with its path. The second path contains a space, so its command line quotes it.
    sample.write("MAILTO=anna\n"
                 "0 2 * * * /usr/bin/backup --all\n"
                 "# Ostrella: /home/anna/Documents/Ostrella/orders.sh\n"
                 "30 6 * * * /bin/sh '/home/anna/Documents/Ostrella/orders.sh'\n"
                 "# Ostrella: /home/anna/Documents/Ostrella/stock levels.sh\n"
                 "15 7 * * 1 /bin/sh '/home/anna/Documents/Ostrella/stock levels.sh'\n");
    sample.close();
    QFile program(bin + QStringLiteral("/crontab"));
    if (!program.open(QIODevice::WriteOnly)) return false;
    // The script prints the sample only when called with -l. Any other call, such as an install,
    // exits 0 and changes nothing. The sample's path is embedded in single quotes.
    program.write("#!/bin/sh\n[ \"$1\" = -l ] && exec /bin/cat '" + QFile::encodeName(text) + "'\nexit 0\n");
    program.close();
    // Owner-execute is needed so the shell can run it when it is found through PATH.
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Prepending bin makes this process and its children find this crontab first. The change lasts
    // for the rest of the run, so later groups see it too.
    qputenv("PATH", QFile::encodeName(bin) + ":" + qgetenv("PATH"));
    return true;
}

bool ShootBatch(const TShotContext& context) {
    // An INI file in the scratch folder becomes the user state store for the dialogs that follow.
    SetUserStateStore(
        std::make_unique<TIniUserStateStore>((context.stateFolder + QStringLiteral("/batch-state.ini")).toStdString()));
    // A failed install marks the group failed, but all three shots are still taken.
    bool ok = InstallSampleCrontab(context.stateFolder);

    TMysqlDBLogonOption logon;
    logon.Username = "loader";
    logon.Password = "not-a-real-password";
    logon.Server = "db1.example.org";
    logon.Port = "3306";
    logon.Database = "shop";
    logon.UseUnicode = "True";
    TLogonBatchOptions options;
    options.DestLogonOption = &logon;
    options.PresetFor("/home/anna/Documents/Ostrella/orders.xif");
    {
        // Each dialog lives in its own block, so it is destroyed before the next one is built.
        TLogonBatchFileCreateDlg dialog(options);
        dialog.OkButton()->setFocus();
        // Save is called before the && with ok, so one failed shot never skips the ones after it.
        ok = Save(dialog, context.folder, QStringLiteral("batch_create")) && ok;
    }
    {
        TScheduleTaskDlg dialog(QStringLiteral("/home/anna/Documents/Ostrella/orders.sh"));
        dialog.EveryWeekButton()->setChecked(true);
        dialog.WeekTimeEdit()->setTime(QTime(6, 30));
        dialog.InstallButton()->setFocus();
        ok = Save(dialog, context.folder, QStringLiteral("batch_schedule")) && ok;
    }
    {
        TScheduledTasksDlg dialog;
        dialog.List()->setFocus();
        ok = Save(dialog, context.folder, QStringLiteral("batch_tasks")) && ok;
    }
    return ok;
}

// Runs during static initialisation, so this group is in the registry before main walks it.
[[maybe_unused]] const bool registered =
    RegisterShots({"batch_create", "batch_schedule", "batch_tasks"}, &ShootBatch);

}  // namespace
