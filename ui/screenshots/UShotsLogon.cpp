// The logon dialog and the host-key question.
#include <QMessageBox>

#include "connection/UMysqlConnection.h"
#include "connection/UMysqlDBLogonOption.h"
#include "connection/USshTunnel.h"
#include "persistence/UUserStateStore.h"
#include "ui/logon/UMysqlLogonForm.h"
#include "ui/screenshots/UShots.h"
#include "ui_UMysqlLogonForm.h"

using namespace ostrella;
using namespace ostrella::ui;
using namespace ostrella::ui::shots;

namespace {

bool ShootLogon(const TShotContext& context) {
    const QString& folder = context.folder;
    const QString& stateFolder = context.stateFolder;
    // One INI store in the scratch folder is shared by the earlier logon and the form's option, so
    // the form can read the recent entry written just below.
    TIniUserStateStore store((stateFolder + QStringLiteral("/state.ini")).toStdString());
    {
        // One earlier logon in the recent list.
        TMysqlDBLogonOption earlier;
        earlier.SetStateStore(store);
        earlier.Username = "loader";
        earlier.Server = "db1.example.org";
        earlier.Port = "3306";
        earlier.Database = "shop";
        earlier.UseUnicode = "True";
        // The entry is saved and marked as the last logon under the same key, so it is both stored
        // and current.
        earlier.SaveToRegistry("loader@db1.example.org:3306:shop");
        earlier.SetLastLogon("loader@db1.example.org:3306:shop", "");
    }
    TMysqlDBLogonOption option;
    option.SetStateStore(store);
    TMysqlConnection connection;
    // The SSH tunnel's known-hosts file is put in the scratch folder.
    TSSHConnection tunnel((stateFolder + QStringLiteral("/known_hosts")).toStdString());
    TMysqlLogonForm form;
    // The form gets no store of its own; only the option was given the scratch store.
    form.SetStateStore(nullptr);
    form.SetTunnel(&tunnel);
    form.SetLogonOption(&option);
    form.SetConnection(&connection);
    form.SetFormUseMode(TFormUseMode::fumSingleLogon);
    Ui::MysqlLogonForm& f = form.Form();
    // The password is set only on the widget, not on the saved option.
    f.edPassword->setText(QStringLiteral("not-a-real-password"));
    f.btnConnect->setFocus();  // filled in, about to connect
    // The first shot shows the form's starting tab. The same form is then changed and saved a
    // second time.
    bool ok = Save(form, folder, QStringLiteral("logon_mysql"));
    f.chkUseSSH->setChecked(true);
    f.edSSHHost->setText(QStringLiteral("gateway.example.org"));
    f.edSSHUserName->setText(QStringLiteral("tunnel"));
    f.edSSHPassword->setText(QStringLiteral("not-a-real-password"));
    // Switching to the SSH tab makes the second shot show the tunnel fields that were just filled.
    f.pgcLogon->setCurrentWidget(f.tabSSH);
    ok = Save(form, folder, QStringLiteral("logon_ssh")) && ok;
    return ok;
}

bool ShootHostKeyBox(const TShotContext& context) {
    const QString& folder = context.folder;
    // A plain QMessageBox with fixed text, built here directly.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                    QStringLiteral("The authenticity of server can not be verified.\n"
                                   "Fingerprint for the key received from server: "
                                   "3f:a1:09:7c:5e:22:b4:90:11:ce:7d:08:6a:f3:2b:e5:"
                                   "c4:19:80:5d:77:e0:3a:9b:62:04:d1:8f:45:bc:0e:a7.\n"
                                   "Key length: 256 bits.\n"
                                   "Are you sure you want to continue connecting?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    return Save(box, folder, QStringLiteral("hostkey_box"));
}


// RegisterShots always returns true, so && evaluates both calls and registers both groups.
[[maybe_unused]] const bool registered = RegisterShots({"logon_mysql", "logon_ssh"}, &ShootLogon) &&
                        RegisterShots({"hostkey_box"}, &ShootHostKeyBox);

}  // namespace
