// Tests of the logon dialog: the form's fields, recent logons, validation, the host-key box, and
// logons against the test MariaDB, directly and through the test sshd.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "connection/UConnectionTestHelper.h"
#include "connection/UDBLogon.h"
#include "connection/UMysqlConnection.h"
#include "connection/UMysqlDBLogonOption.h"
#include "connection/USshTunnel.h"
#include "persistence/UUserStateStore.h"
#include "testsupport/UTestSupport.h"
#include "ui/testing/URequireServers.h"
#include "ui/kit/UDropDownComboBox.h"
#include "ui/kit/UPrompt.h"
#include "ui/logon/UMysqlLogonForm.h"
#include "ui/testing/UAccessibility.h"
#include "ui/testing/ULogCapture.h"
#include "ui/testing/UModalDriver.h"
#include "ui_UMysqlLogonForm.h"

using namespace ostrella;
using namespace ostrella::ui;

namespace {

// One logon service's worth of objects around a form, with its own state store and known_hosts.
struct TFixture {
    // Declared first so it is destroyed last; the store, the known_hosts file and the tunnel all
    // point into this folder.
    test::TTempDir dir;
    // The state file lies inside the fresh temporary folder, so every fixture starts with no
    // recent logons.
    TIniUserStateStore store{dir.Path() / "state.ini"};
    TMysqlDBLogonOption option;
    TMysqlConnection connection;
    // This known_hosts starts empty, so any SSH host key is unknown unless a test copies one in.
    TSSHConnection tunnel{dir.Path() / "known_hosts"};
    TScriptedPrompt prompt;
    // Declared after prompt, so it is destroyed first and reinstalls the previous prompt while
    // prompt still exists.
    TPromptOverride usePrompt{prompt};

    TFixture() {
        option.SetStateStore(store);
        // The local port is 31217 plus an even offset of 0 to 798 taken from the process id. For
        // example, pid 1234 gives 1234 % 400 = 34, so the port is 31217 + 68 = 31285.
        tunnel.LocalPort = 31217 + static_cast<int>(::getpid() % 400) * 2;
    }
    // Disconnects before closing the tunnel that the connection may run through.
    ~TFixture() {
        connection.Disconnect();
        tunnel.Close();
    }
    // Every form of one fixture shares its tunnel, option and connection. Single-logon mode is the
    // mode in which a connected form closes as accepted.
    std::unique_ptr<TMysqlLogonForm> NewForm() {
        auto form = std::make_unique<TMysqlLogonForm>();
        form->SetTunnel(&tunnel);
        form->SetLogonOption(&option);
        form->SetConnection(&connection);
        form->SetFormUseMode(TFormUseMode::fumSingleLogon);
        return form;
    }
    // Saves a recent logon as the dialog would after connecting.
    void AddRecent(const std::string& name, const std::string& user, const std::string& port, bool ssh = false) {
        // A separate option on the same store writes the recent entry under name, as a finished
        // logon would, without touching fx.option.
        TMysqlDBLogonOption saved;
        saved.SetStateStore(store);
        saved.Username = user;
        saved.Server = "db.example.org";
        saved.Port = "3306";
        saved.Database = "shop";
        saved.UseUnicode = "False";
        saved.UseSSH = ssh;
        saved.SSHOption.SSHHost = ssh ? "gw.example.org" : "";
        saved.SSHOption.SSHUserName = ssh ? "tunnel" : "";
        saved.SaveToRegistry(name);
        // A port other than 3306 is written straight into the entry's key afterwards, so even
        // non-numeric text such as "abc" reaches the form.
        if (port != "3306") store.WriteString(std::string(kMysqlListStateKey) + "\\" + name, "Port", port);
    }
};

// The database goes into the combo's edit text, not its item list.
void FillMysql(Ui::MysqlLogonForm& f, const test::TMariaDbAddress& server, const std::string& password,
               const std::string& database) {
    f.edServer->setText(QString::fromStdString(server.host));
    f.edPort->setValue(static_cast<int>(server.port));
    f.edUsername->setText(QString::fromStdString(server.user));
    f.edPassword->setText(QString::fromStdString(password));
    f.cbbDatabase->setEditText(QString::fromStdString(database));
}

// Use SSH is checked first so the SSH fields are enabled when they are filled.
void FillSsh(Ui::MysqlLogonForm& f, const test::TSshdAddress& sshd) {
    f.chkUseSSH->setChecked(true);
    f.edSSHHost->setText(QString::fromStdString(sshd.host));
    f.seSSHPort->setValue(static_cast<int>(sshd.port));
    f.edSSHUserName->setText(QString::fromStdString(sshd.user));
    f.edSSHPassword->setText(QString::fromStdString(sshd.password));
}

}  // namespace

// Each slot builds its own TFixture, so no state store, known_hosts file or prompt carries over
// from one slot to the next.
class TLogonTest : public QObject {
    Q_OBJECT
private slots:
    // With an empty store the form shows its defaults. Focus lands on the password, and every
    // control must carry an object name.
    void FirstStart() {
        TFixture fx;
        auto form = fx.NewForm();
        Ui::MysqlLogonForm& f = form->Form();
        // The '&' mnemonic is removed before Connect's label is compared.
        QCOMPARE(form->windowTitle(), QStringLiteral("Logon - Ostrella"));
        QCOMPARE(form->StatusText(), QStringLiteral("Not Connected."));
        QCOMPARE(f.btnConnect->text().remove('&'), QStringLiteral("Connect"));
        QCOMPARE(f.pgcLogon->tabText(0), QStringLiteral("MySQL"));
        QCOMPARE(f.pgcLogon->tabText(1), QStringLiteral("SSH"));
        QCOMPARE(f.edUsername->text(), QStringLiteral("root"));
        QCOMPARE(f.edServer->text(), QStringLiteral("localhost"));
        QCOMPARE(f.edPort->value(), 3306);
        QVERIFY(f.edPassword->text().isEmpty());
        QCOMPARE(f.edPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(f.edSSHPassword->echoMode(), QLineEdit::Password);
        // Use Unicode starts checked and Use SSH unchecked with its fields disabled. The recent
        // list is empty, with no current item.
        QVERIFY(f.chkUseUnicode->isChecked());
        QVERIFY(!f.chkUseSSH->isChecked());
        QVERIFY(!f.edSSHHost->isEnabled());
        QCOMPARE(f.seSSHPort->value(), 22);
        QCOMPARE(f.cbbRecentDatabases->count(), 0);
        QCOMPARE(f.cbbRecentDatabases->currentIndex(), -1);
        // Connect is the dialog's default button; LogonWithDialog's Enter key relies on this.
        QVERIFY(f.btnConnect->isDefault());
        QCOMPARE(form->focusWidget(), f.edPassword);  // the first empty field
        // UnnamedControls lists the controls without an objectName, and the join puts them into
        // the failure text.
        const QStringList unnamed = uitest::UnnamedControls(*form);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    }

    // With three entries and a last logon, the form must preselect the last logon and copy all its
    // fields, SSH and the unicode flag saved as "False" included.
    void RecentLogons() {
        TFixture fx;
        fx.AddRecent("anna@db.example.org:3306:shop", "anna", "3306");
        fx.AddRecent("SSH bob@gw.example.org:3306:shop", "bob", "3306", true);
        fx.AddRecent("carl@db.example.org:abc:shop", "carl", "abc");
        fx.option.SetLastLogon("SSH bob@gw.example.org:3306:shop", "");
        // Capture starts before the form is built, so warnings logged while the list loads are
        // seen.
        const uitest::TLogCapture log;
        auto form = fx.NewForm();
        Ui::MysqlLogonForm& f = form->Form();
        // All three saved entries are listed, the one with a non-numeric port included.
        QCOMPARE(f.cbbRecentDatabases->count(), 3);
        QCOMPARE(f.cbbRecentDatabases->currentText(), QStringLiteral("SSH bob@gw.example.org:3306:shop"));
        QCOMPARE(f.edUsername->text(), QStringLiteral("bob"));
        QVERIFY(f.chkUseSSH->isChecked());
        QVERIFY(f.edSSHHost->isEnabled());
        QCOMPARE(f.edSSHHost->text(), QStringLiteral("gw.example.org"));
        QVERIFY(!f.chkUseUnicode->isChecked());

        // Choosing another entry replaces every field, the SSH tab included.
        f.cbbRecentDatabases->setCurrentIndex(0);
        // setCurrentIndex does not emit textActivated, which only a user's choice sends, so the
        // test emits it to run the form's handler.
        emit f.cbbRecentDatabases->textActivated(f.cbbRecentDatabases->currentText());
        QCOMPARE(f.edUsername->text(), QStringLiteral("anna"));
        QVERIFY(!f.chkUseSSH->isChecked());
        QVERIFY(!f.edSSHHost->isEnabled());

        // A non-numeric port shows 3306 and is logged, instead of making the dialog unusable.
        f.cbbRecentDatabases->setCurrentIndex(2);
        // Entry 2 holds port "abc": the port box falls back to 3306 and no prompt is shown.
        emit f.cbbRecentDatabases->textActivated(f.cbbRecentDatabases->currentText());
        QCOMPARE(f.edUsername->text(), QStringLiteral("carl"));
        QCOMPARE(f.edPort->value(), 3306);
        QVERIFY(fx.prompt.Entries.empty());
        // An option from elsewhere (a session file) may carry any text as port.
        TMysqlDBLogonOption odd;
        // A letter o stands where a zero would be. ShowOption must replace the 1234 with 3306 and
        // log the bad text in quotes.
        odd.Port = "33o6";
        f.edPort->setValue(1234);
        form->ShowOption(odd);
        QCOMPARE(f.edPort->value(), 3306);
        QVERIFY(log.HasLine("[warn]", "Recent logon with port \"33o6\" that is not a number; showing 3306"));
    }

    void ReadOptionTrimsAndConverts_data() {
        QTest::addColumn<bool>("unicode");
        QTest::addColumn<bool>("ssh");
        QTest::newRow("unicode, no ssh") << true << false;
        QTest::newRow("no unicode, ssh") << false << true;
    }
    // ReadOption must trim every text field while keeping inner spaces ("p w"). It must give the
    // port as text and the unicode flag as "True" or "False".
    void ReadOptionTrimsAndConverts() {
        QFETCH(bool, unicode);
        QFETCH(bool, ssh);
        TFixture fx;
        auto form = fx.NewForm();
        Ui::MysqlLogonForm& f = form->Form();
        f.edUsername->setText(QStringLiteral("  anna "));
        f.edPassword->setText(QStringLiteral(" p w "));
        f.edServer->setText(QStringLiteral(" db1 "));
        f.cbbDatabase->setEditText(QStringLiteral(" shop "));
        f.edPort->setValue(3307);
        f.chkUseUnicode->setChecked(unicode);
        f.chkSavePassword->setChecked(true);
        f.chkUseSSH->setChecked(ssh);
        // All four SSH fields follow the check box's state.
        QCOMPARE(f.edSSHHost->isEnabled(), ssh);
        QCOMPARE(f.seSSHPort->isEnabled(), ssh);
        QCOMPARE(f.edSSHUserName->isEnabled(), ssh);
        QCOMPARE(f.edSSHPassword->isEnabled(), ssh);
        // The SSH fields are filled even while disabled, and ReadOption still copies them,
        // trimmed.
        f.edSSHHost->setText(QStringLiteral(" gw "));
        f.seSSHPort->setValue(2222);
        f.edSSHUserName->setText(QStringLiteral(" t "));
        f.edSSHPassword->setText(QStringLiteral(" s "));
        TMysqlDBLogonOption read;
        form->ReadOption(read);
        QCOMPARE(read.Username, std::string("anna"));
        QCOMPARE(read.Password, std::string("p w"));
        QCOMPARE(read.Server, std::string("db1"));
        QCOMPARE(read.Database, std::string("shop"));
        QCOMPARE(read.Port, std::string("3307"));
        QCOMPARE(read.UseUnicode, std::string(unicode ? "True" : "False"));
        QVERIFY(read.SavePassword);
        QCOMPARE(read.UseSSH, ssh);
        QCOMPARE(read.SSHOption.SSHHost, std::string("gw"));
        QCOMPARE(read.SSHOption.SSHPort, 2222);
        QCOMPARE(read.SSHOption.SSHUserName, std::string("t"));
        QCOMPARE(read.SSHOption.SSHPassword, std::string("s"));

        // ShowOption puts it back field by field.
        auto other = fx.NewForm();
        // A second form of the same fixture round-trips the option. ShowOption, then ReadOption,
        // gives equal fields and the same SSH enabled state.
        other->ShowOption(read);
        TMysqlDBLogonOption again;
        other->ReadOption(again);
        QCOMPARE(again.Username, read.Username);
        QCOMPARE(again.Port, read.Port);
        QCOMPARE(again.UseUnicode, read.UseUnicode);
        QCOMPARE(again.UseSSH, read.UseSSH);
        QCOMPARE(again.SSHOption, read.SSHOption);
        QCOMPARE(other->Form().edSSHHost->isEnabled(), ssh);
    }

    // Host, user and password are required only with Use SSH checked, and are checked in that
    // order. A host of one space counts as empty, and the first missing field is the one named.
    void ValidateInput_data() {
        QTest::addColumn<bool>("ssh");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no ssh, nothing checked") << false << "" << "" << "" << "" << "";
        QTest::newRow("no host") << true << " " << "" << "" << "Please input SSH Host Address." << "edSSHHost";
        QTest::newRow("no user") << true << "gw" << "" << "x" << "Please input SSH Username." << "edSSHUserName";
        QTest::newRow("no password") << true << "gw" << "t" << "" << "Please input SSH Password." << "edSSHPassword";
        QTest::newRow("complete") << true << "gw" << "t" << "x" << "" << "";
    }
    void ValidateInput() {
        QFETCH(bool, ssh);
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TFixture fx;
        auto form = fx.NewForm();
        Ui::MysqlLogonForm& f = form->Form();
        f.chkUseSSH->setChecked(ssh);
        f.edSSHHost->setText(host);
        f.edSSHUserName->setText(user);
        f.edSSHPassword->setText(password);
        // ValidateInput returns true exactly in the rows that expect no message.
        QCOMPARE(form->ValidateInput(), message.isEmpty());
        if (message.isEmpty()) {
            QVERIFY(fx.prompt.Entries.empty());
            return;
        }
        // A failure informs once, switches to the SSH tab and focuses the missing field.
        QCOMPARE(fx.prompt.Texts("inform"), QStringList{message});
        QCOMPARE(f.pgcLogon->currentWidget(), f.tabSSH);
        QCOMPARE(form->focusWidget()->objectName(), focus);
        // "Connect" stops there: nothing is tried.
        f.btnConnect->click();
        // Connect runs the same check, so the status keeps its initial text.
        QCOMPARE(form->StatusText(), QStringLiteral("Not Connected."));
    }

    // Help must open a URL ending in the MySQL logon page whose file exists. LogonHelpUrl maps
    // "sql server" to the mssql page.
    void HelpOpensTheShippedPage() {
        TFixture fx;
        auto form = fx.NewForm();
        form->Form().btnHelp->click();
        const QStringList urls = fx.prompt.Texts("url");
        QCOMPARE(urls.size(), 1);
        QVERIFY2(urls[0].endsWith("/help/logon/mysql_logon.html"), qPrintable(urls[0]));
        QVERIFY(QFileInfo::exists(QUrl(urls[0]).toLocalFile()));
        QVERIFY(LogonHelpUrl("sql server").toString().endsWith("/help/logon/mssql_logon.html"));
    }

    void HostKeyBox_data() {
        QTest::addColumn<int>("press");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("OK") << int(QMessageBox::Ok) << true;
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << false;
    }
    // ConfirmHostKey must show an OK/Cancel box titled Confirm. The message's \r\n pairs must
    // arrive as plain \n, so the text splits into exactly four lines.
    void HostKeyBox() {
        QFETCH(int, press);
        QFETCH(bool, accepted);
        QString text;
        QString title;
        uitest::WhenModal(
            [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                text = box->text();
                title = box->windowTitle();
                QVERIFY(box->button(QMessageBox::Ok) && box->button(QMessageBox::Cancel));
                box->button(static_cast<QMessageBox::StandardButton>(press))->click();
            },
            "QMessageBox");
        const std::string message =
            "The authenticity of server can not be verified.\r\nFingerprint for the key received from server: "
            "ab:cd.\r\nKey length: 256 bits.\r\nAre you sure you want to continue connecting?";
        // True only when OK was pressed.
        QCOMPARE(ConfirmHostKey(message), accepted);
        QCOMPARE(title, QStringLiteral("Confirm"));
        QCOMPARE(text.split('\n'), (QStringList{"The authenticity of server can not be verified.",
                                                "Fingerprint for the key received from server: ab:cd.",
                                                "Key length: 256 bits.",
                                                "Are you sure you want to continue connecting?"}));
    }

    // Nothing listens on port 1: the attempt fails at once, in red, with the reason shown.
    void UnreachableServer() {
        // Loopback port 1 refuses at once. The test expects "Cannot Connect." in red C0,00,00, one
        // error prompt without the password, no busy cursor left, a Rejected result and no
        // connection.
        TFixture fx;
        auto form = fx.NewForm();
        Ui::MysqlLogonForm& f = form->Form();
        f.edServer->setText(QStringLiteral("127.0.0.1"));
        f.edPort->setValue(1);
        f.edPassword->setText(QStringLiteral("Secret-4711"));
        f.btnConnect->click();
        QCOMPARE(form->StatusText(), QStringLiteral("Cannot Connect."));
        QCOMPARE(form->StatusColor(), QColor(0xC0, 0x00, 0x00));
        const QStringList errors = fx.prompt.Texts("error");
        QCOMPARE(errors.size(), 1);
        QVERIFY(!errors[0].contains("Secret-4711"));
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QVERIFY(!fx.connection.Connected());
    }

    // A host that takes the connection but never answers: the attempt ends at the limit with
    // "Cannot Connect." instead of freezing the window for the read timeout of an hour.
    void SilentServerEndsAtTheLimit() {
        // A loopback listener that never accepts: the kernel completes the TCP connect, but no
        // server greeting ever comes.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
        QCOMPARE(::listen(listener, 4), 0);  // the kernel completes the handshake; nobody answers
        // bind with port 0 took a free port, and getsockname reads the chosen port back into
        // address.
        QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        TFixture fx;
        auto form = fx.NewForm();
        // With a one-second limit, the click returns after about a second with a failure.
        form->SetConnectLimitSeconds(1);
        form->Form().edServer->setText(QStringLiteral("127.0.0.1"));
        form->Form().edPort->setValue(ntohs(address.sin_port));
        form->Form().btnConnect->click();
        ::close(listener);
        QCOMPARE(form->StatusText(), QStringLiteral("Cannot Connect."));
        QCOMPARE(fx.prompt.Texts("error").size(), 1);
        QCOMPARE(fx.connection.Params().readTimeoutSeconds, 3600u);  // later work keeps its own
    }

    // ---- against the test MariaDB ----
    void RightAndWrongPassword_data() {
        QTest::addColumn<bool>("right");
        QTest::newRow("right password") << true;
        QTest::newRow("wrong password") << false;
    }
    // Runs once with the real password and once with a changed one. Neither run may let the
    // entered password reach the prompt or the log.
    void RightAndWrongPassword() {
        QFETCH(bool, right);
        REQUIRE_MARIADB(server);
        TFixture fx;
        auto form = fx.NewForm();
        const std::string password = right ? server.password : "Wrong-" + server.password + "-9";
        FillMysql(form->Form(), server, password, server.database);
        form->show();
        // Capture starts after the fields are filled, just before Connect.
        const uitest::TLogCapture log;
        form->Form().btnConnect->click();
        if (!right) {
            QCOMPARE(form->StatusText(), QStringLiteral("Cannot Connect."));
            const QStringList errors = fx.prompt.Texts("error");
            QCOMPARE(errors.size(), 1);
            QVERIFY(!errors[0].contains(QString::fromStdString(password)));
            // A failed logon keeps the dialog open for another try.
            QVERIFY(form->isVisible());
            QVERIFY(log.Text().find(password) == std::string::npos);
            return;
        }
        QCOMPARE(form->StatusText(), QStringLiteral("Connected."));
        QCOMPARE(form->StatusColor(), QColor(0x00, 0x80, 0x00));
        QCOMPARE(form->result(), int(QDialog::Accepted));  // a connected single-logon dialog closes
        QVERIFY(fx.connection.Connected());
        QVERIFY(fx.prompt.Entries.empty());
        QVERIFY(log.Text().find(server.password) == std::string::npos);
        // The debug line logs type and flags only.
        QVERIFY(log.HasLine("[debug]", "DBType: Mysql, UseSSH: 0, UseUnicode: True"));
        // The recent logon's name is user@host:port:database, for example
        // root@localhost:3306:shop.
        const std::string name = server.user + "@" + server.host + ":" + std::to_string(server.port) + ":" + server.database;
        // GetLastLogon names the logon just made.
        QCOMPARE(fx.option.GetLastLogon(""), name);
        // The state store may hold logons: readable by the user only.
        struct stat info {};
        QCOMPARE(::stat((fx.dir.Path() / "state.ini").c_str(), &info), 0);
        // Only the owner's read and write bits may be set; the 0777 mask drops the file type bits.
        QCOMPARE(info.st_mode & 0777, 0600u);
        // value_or("x") makes a missing key fail too. The Password value must exist and be empty
        // because Save Password was off.
        QVERIFY(fx.store.ReadString(std::string(kMysqlListStateKey) + "\\" + name, "Password").value_or("x").empty());

        // The next dialog lists that logon and preselects it.
        fx.connection.Disconnect();
        // A new form on the same store preselects the saved logon and fills its user.
        auto next = fx.NewForm();
        QCOMPARE(next->Form().cbbRecentDatabases->currentText(), QString::fromStdString(name));
        QCOMPARE(next->Form().edUsername->text(), QString::fromStdString(server.user));
        QVERIFY(next->Form().edPassword->text().isEmpty());  // "Save Password" was off
    }

    // Connects with an empty database name. The connection's current database and the combo's text
    // must both equal the server's configured database.
    void NoDatabaseGivenPicksTheFirstUserDatabase() {
        REQUIRE_MARIADB(server);
        TFixture fx;
        auto form = fx.NewForm();
        FillMysql(form->Form(), server, server.password, "");
        form->Form().btnConnect->click();
        QCOMPARE(form->StatusText(), QStringLiteral("Connected."));
        const TMysqlResult result = fx.connection.Query("select database()");
        // select database() reads the current database on the live connection.
        QCOMPARE(result.Value(0, 0), server.database);
        QCOMPARE(form->Form().cbbDatabase->currentText(), QString::fromStdString(server.database));
    }

    // Opening the popup queries the database list. The count rises only when the edit text differs
    // from the text of the last query.
    void DatabaseListIsQueriedOncePerText() {
        REQUIRE_MARIADB(server);
        TFixture fx;
        auto form = fx.NewForm();
        Ui::MysqlLogonForm& f = form->Form();
        FillMysql(f, server, server.password, server.database);
        form->show();
        f.cbbDatabase->showPopup();
        f.cbbDatabase->hidePopup();
        // DatabaseListQueries counts the queries made for the combo's list.
        QCOMPARE(form->DatabaseListQueries(), 1);
        QVERIFY(f.cbbDatabase->findText(QString::fromStdString(server.database)) >= 0);
        QCOMPARE(f.cbbDatabase->currentText(), QString::fromStdString(server.database));
        QVERIFY(!fx.connection.Connected());  // the list's connection is closed again
        f.cbbDatabase->showPopup();
        f.cbbDatabase->hidePopup();
        QCOMPARE(form->DatabaseListQueries(), 1);
        f.cbbDatabase->setEditText(QStringLiteral("information_schema"));
        f.cbbDatabase->showPopup();
        f.cbbDatabase->hidePopup();
        // New text causes a second query, and the typed text survives the list refresh.
        QCOMPARE(form->DatabaseListQueries(), 2);
        QCOMPARE(f.cbbDatabase->currentText(), QStringLiteral("information_schema"));

        // A failing list shows its error and keeps the items.
        const int items = f.cbbDatabase->count();
        f.edPassword->setText(QStringLiteral("Wrong-Pass-1"));
        f.cbbDatabase->setEditText(QStringLiteral("other"));
        f.cbbDatabase->showPopup();
        f.cbbDatabase->hidePopup();
        QCOMPARE(fx.prompt.Texts("error").size(), 1);
        QCOMPARE(f.cbbDatabase->count(), items);
    }

    void SshUnknownHostKey_data() {
        QTest::addColumn<bool>("trust");
        QTest::newRow("OK stores the key") << true;
        QTest::newRow("Cancel fails") << false;
    }
    // The fixture's empty known_hosts makes sshd's key unknown. The host-key question is asked
    // once and answered from ConfirmAnswers.
    void SshUnknownHostKey() {
        QFETCH(bool, trust);
        REQUIRE_MARIADB(server);
        REQUIRE_SSHD(sshd);
        TFixture fx;  // its known_hosts is empty: the key is unknown
        auto form = fx.NewForm();
        FillMysql(form->Form(), server, server.password, server.database);
        form->Form().edServer->setText(QStringLiteral("unused.invalid"));  // the tunnel reaches MySQL as the SSH host
        FillSsh(form->Form(), sshd);
        fx.prompt.ConfirmAnswers.push_back(trust);
        form->Form().btnConnect->click();
        const QStringList asked = fx.prompt.Texts("confirm");
        QCOMPARE(asked.size(), 1);
        // The form's question separates its lines with \n.
        QVERIFY(asked[0].startsWith("The authenticity of server can not be verified.\nFingerprint for the key received from server: "));
        if (!trust) {
            QCOMPARE(form->StatusText(), QStringLiteral("Cannot Connect."));
            QCOMPARE(fx.prompt.Texts("error").size(), 1);
            QVERIFY(!fx.connection.Connected());
            return;
        }
        QCOMPARE(form->StatusText(), QStringLiteral("Connected."));
        // The tunnel stays open after a successful Connect.
        QVERIFY(fx.tunnel.IsOpen());
        // Through the tunnel, MySQL is reached at the tunnel's local port.
        QCOMPARE(fx.connection.Params().port, static_cast<unsigned>(fx.tunnel.LocalPort));
        // An SSH logon's name starts with "SSH " and uses the SSH host in place of the server.
        QCOMPARE(fx.option.GetLastLogon(""), "SSH " + server.user + "@" + sshd.host + ":" + std::to_string(server.port) +
                                                 ":" + server.database);
        // Known now: a new tunnel on the same key store does not ask again.
        fx.connection.Disconnect();
        // Closing the tunnel forces the next Connect to open a new one and check the key again.
        fx.tunnel.Close();
        auto again = fx.NewForm();
        FillMysql(again->Form(), server, server.password, server.database);
        FillSsh(again->Form(), sshd);
        // Clears the first round's record so only the second logon's questions count.
        fx.prompt.Entries.clear();
        again->Form().btnConnect->click();
        QCOMPARE(again->StatusText(), QStringLiteral("Connected."));
        QVERIFY(fx.prompt.Texts("confirm").isEmpty());
    }

    // The logon service's dialog logon shows this form; closing it without connecting is the cancel.
    void LogonWithDialog_data() {
        QTest::addColumn<bool>("connect");
        QTest::newRow("closed") << false;
        QTest::newRow("connected") << true;
    }
    // Installs the dialog into a fresh TDBLogon, and LogonWithDialog shows it modally. The hook
    // either presses Escape to close it or fills the form and presses Enter.
    void LogonWithDialog() {
        QFETCH(bool, connect);
        // Set only in the connected row, so the closed row runs without a database server.
        std::optional<test::TMariaDbAddress> server;
        if (connect) {
            REQUIRE_MARIADB(address);
            server = address;
        }
        const test::TTempDir dir;
        TIniUserStateStore store(dir.Path() / "state.ini");
        TDBLogon logon("Mysql", nullptr, dir.Path() / "known_hosts");
        logon.GetLogonOption().SetStateStore(store);
        InstallLogonDialog(logon);
        QString caption;
        // The modal is matched by the form's namespaced class name.
        uitest::WhenModal(
            [&](QWidget* modal) {
                auto* form = qobject_cast<TMysqlLogonForm*>(modal);
                caption = form->windowTitle();
                if (!server) {
                    QTest::keyClick(form, Qt::Key_Escape);
                    return;
                }
                FillMysql(form->Form(), *server, server->password, server->database);
                QTest::keyClick(form->Form().edPassword, Qt::Key_Return);  // Enter presses "Connect"
            },
            "ostrella::ui::TMysqlLogonForm");
        // LogonWithDialog's result and IsConnected must both equal the row's connect flag.
        QCOMPARE(logon.LogonWithDialog(), connect);
        QCOMPARE(caption, QStringLiteral("Logon - Ostrella"));
        QCOMPARE(logon.IsConnected(), connect);
    }

    // Listing databases over SSH opens the tunnel and leaves it open. Connect must then reuse it,
    // keeping one opening and the same local port.
    void OneTunnelForListAndConnect() {
        REQUIRE_MARIADB(server);
        REQUIRE_SSHD(sshd);
        TFixture fx;
        // The test sshd's key is copied into the fixture's known_hosts, so no host-key question is
        // asked.
        std::filesystem::copy_file(sshd.knownHosts, fx.dir.Path() / "known_hosts",
                                   std::filesystem::copy_options::overwrite_existing);
        auto form = fx.NewForm();
        Ui::MysqlLogonForm& f = form->Form();
        FillMysql(f, server, server.password, server.database);
        FillSsh(f, sshd);
        form->show();
        f.cbbDatabase->showPopup();
        f.cbbDatabase->hidePopup();
        QVERIFY(fx.prompt.Texts("error").isEmpty());
        QVERIFY(fx.tunnel.IsOpen());  // the list leaves the tunnel open for "Connect"
        const int port = fx.tunnel.LocalPort;
        f.btnConnect->click();
        QCOMPARE(form->StatusText(), QStringLiteral("Connected."));
        // TunnelOpenings counts how often the form opened the tunnel.
        QCOMPARE(form->TunnelOpenings(), 1);
        QCOMPARE(fx.tunnel.LocalPort, port);
        QVERIFY(!TSSHConnection::IsPortBusy(port + 1));  // no second listener on the next port
    }
};

// Runs the slots under a QApplication. The moc include supplies the Q_OBJECT code of the test
// class.
QTEST_MAIN(TLogonTest)
#include "ULogonTest.moc"
