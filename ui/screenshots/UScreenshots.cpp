// Opens each window of the program in a defined state and saves a PNG of it, so a person can
// look at every window (scripts/screenshots runs it under Xvfb at 1x and 2x). With --check it
// verifies instead that every expected PNG exists and is not blank.
//
//   ostrella_screenshots OUTPUT_FOLDER
//   ostrella_screenshots --check FOLDER...
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QLineEdit>
#include <QMessageBox>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "connection/UMysqlConnection.h"
#include "connection/UMysqlDBLogonOption.h"
#include "connection/USshTunnel.h"
#include "persistence/UUserStateStore.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/kit/UFileEdits.h"
#include "ui/logon/UMysqlLogonForm.h"
#include "ui/sql/UPanDBGrid.h"
#include "ui/sql/USqlForm.h"
#include "ui/sql/USqlRunner.h"
#include "util/UErrors.h"
#include "ui_UMysqlLogonForm.h"

using namespace ostrella;
using namespace ostrella::ui;

namespace {

// The names of the shots, in the order they are taken.
const QStringList kShots = {"logon_mysql", "logon_ssh", "hostkey_box", "wizard_fixture_page", "sql_result", "sql_error"};

void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

bool Save(QWidget& window, const QString& folder, const QString& name) {
    // As large as the window asks to be, as far as the screen allows (adjustSize stops at two
    // thirds of it, which at 2x on 1024x768 squeezes every window).
    const QSize room = QGuiApplication::primaryScreen()->availableSize();
    window.resize(window.sizeHint().expandedTo(window.minimumSizeHint()).boundedTo(room));
    window.show();
    Settle();
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool saved = window.grab().save(file);
    std::fprintf(stderr, "%s %s\n", saved ? "saved" : "FAILED", qPrintable(file));
    window.hide();
    return saved;
}

bool ShootLogon(const QString& folder, const QString& stateFolder) {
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
        earlier.SaveToRegistry("loader@db1.example.org:3306:shop");
        earlier.SetLastLogon("loader@db1.example.org:3306:shop", "");
    }
    TMysqlDBLogonOption option;
    option.SetStateStore(store);
    TMysqlConnection connection;
    TSSHConnection tunnel((stateFolder + QStringLiteral("/known_hosts")).toStdString());
    TMysqlLogonForm form;
    form.SetStateStore(nullptr);
    form.SetTunnel(&tunnel);
    form.SetLogonOption(&option);
    form.SetConnection(&connection);
    form.SetFormUseMode(TFormUseMode::fumSingleLogon);
    Ui::MysqlLogonForm& f = form.Form();
    f.edPassword->setText(QStringLiteral("not-a-real-password"));
    f.btnConnect->setFocus();  // filled in, about to connect
    bool ok = Save(form, folder, QStringLiteral("logon_mysql"));
    f.chkUseSSH->setChecked(true);
    f.edSSHHost->setText(QStringLiteral("gateway.example.org"));
    f.edSSHUserName->setText(QStringLiteral("tunnel"));
    f.edSSHPassword->setText(QStringLiteral("not-a-real-password"));
    f.pgcLogon->setCurrentWidget(f.tabSSH);
    ok = Save(form, folder, QStringLiteral("logon_ssh")) && ok;
    return ok;
}

bool ShootHostKeyBox(const QString& folder) {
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

// A page of the kind the wizard shows, with a few controls of the kit, as the second of four steps.
bool ShootWizardPage(const QString& folder) {
    TWizardHost host;
    auto* page = new TWizardDlg;
    page->setObjectName(QStringLiteral("FixturePage"));
    auto* form = new QFormLayout(page->ContentArea());
    auto* file = new TFileNameEdit;
    file->setText(QStringLiteral("/home/anna/imports/orders-2026-11.xml"));
    file->setAccessibleName(QStringLiteral("XML File"));
    form->addRow(QStringLiteral("&XML File"), file);
    auto* record = new QComboBox;
    record->addItems({QStringLiteral("order"), QStringLiteral("line")});
    form->addRow(QStringLiteral("&Record On"), record);
    auto* levels = new QSpinBox;
    levels->setValue(1);
    form->addRow(QStringLiteral("&Sublevel"), levels);
    auto* folderEdit = new TFolderEdit;
    folderEdit->setText(QStringLiteral("/home/anna/imports/done"));
    form->addRow(QStringLiteral("Move &done files to"), folderEdit);
    page->SetSteps({{QStringLiteral("Source"), QStringLiteral("Open Source")},
                    {QStringLiteral("Target"), QStringLiteral("Set Target")},
                    {QStringLiteral("Summary"), QStringLiteral("Summary")},
                    {QStringLiteral("Convert"), QStringLiteral("Convert Data")}},
                   1);
    host.AddPage(page);
    host.ShowPage(page);
    return Save(host, folder, QStringLiteral("wizard_fixture_page"));
}

// A session that answers like a small shop database: queries give a few orders, the second
// statement of a script fails as the server would word it.
class TShopSession : public ISqlSession {
public:
    uint64_t Execute(const std::string& sql) override {
        if (sql.find("order_lines") != std::string::npos)
            throw EDatabaseError(sql + "\r\nTable 'shop.order_lines' doesn't exist");
        return 1;
    }
    std::unique_ptr<ISqlRows> Query(const std::string&) override {
        return std::make_unique<TTextRows>(
            QStringList{"id", "customer", "ordered", "total", "note"},
            std::vector<QStringList>{{"1001", "Anna Berg", "2026-11-02 09:14:00", "129.90", "gift wrap"},
                                     {"1002", "Bo Lind", "2026-11-02 11:40:12", "18.50", QString()},
                                     {"1003", "Carla Nunes", "2026-11-03 08:02:47", "1045.00", "deliver after 5 pm"},
                                     {"1004", "Dmitri Sokolov", "2026-11-03 16:21:05", "72.35", QString()},
                                     {"1005", "Eva Holm", "2026-11-04 10:55:31", "310.00", "second delivery"},
                                     {"1006", "Farid Haddad", "2026-11-05 13:08:19", "9.99", QString()}});
    }
    void Reconnect() override {}
};

bool ShootSqlWindow(const QString& folder) {
    TSqlForm form;
    form.Bind(std::make_unique<TShopSession>());
    form.resize(860, 560);
    form.SetSqlText(QStringLiteral("-- orders of the first week\nselect id, customer, ordered, total, note\n"
                                   "from orders\nwhere ordered >= '2026-11-01'\norder by id"));
    form.Run();
    form.Grid()->SelectCellMode(2, 1);
    bool ok = Save(form, folder, QStringLiteral("sql_result"));
    form.SetSqlText(QStringLiteral("update orders set note = 'checked' where id = 1002;\n"
                                   "delete from order_lines where order_id = 1002;\n"
                                   "update orders set total = 0 where id = 1002;"));
    form.Run();
    ok = Save(form, folder, QStringLiteral("sql_error")) && ok;
    return ok;
}

// Not blank: more than a handful of colours (a page of one colour, or one colour with a
// frame, is what an empty or broken window looks like).
bool Check(const QString& folder) {
    bool ok = true;
    for (const QString& name : kShots) {
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        const QImage image(file);
        if (image.isNull()) {
            std::fprintf(stderr, "missing or unreadable: %s\n", qPrintable(file));
            ok = false;
            continue;
        }
        QSet<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() <= 8; y += 2)
            for (int x = 0; x < image.width() && colours.size() <= 8; x += 2) colours.insert(image.pixel(x, y));
        if (colours.size() <= 8) {
            std::fprintf(stderr, "blank: %s (%lld colours)\n", qPrintable(file), static_cast<long long>(colours.size()));
            ok = false;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: ostrella_screenshots OUTPUT_FOLDER | --check FOLDER...\n");
        return 2;
    }
    if (args.front() == QLatin1String("--check")) {
        bool ok = args.size() > 1;
        for (const QString& folder : args.mid(1)) ok = Check(folder) && ok;
        return ok ? 0 : 1;
    }
    const QString folder = args.front();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "Cannot create \"%s\"\n", qPrintable(folder));
        return 1;
    }
    QTemporaryDir state;
    bool ok = ShootLogon(folder, state.path());
    ok = ShootHostKeyBox(folder) && ok;
    ok = ShootWizardPage(folder) && ok;
    ok = ShootSqlWindow(folder) && ok;
    return ok ? 0 : 1;
}
