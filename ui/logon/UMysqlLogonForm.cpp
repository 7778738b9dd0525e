// The logon dialog.
#include "ui/logon/UMysqlLogonForm.h"

#include <QPalette>
#include <QUrl>

#include <algorithm>
#include <array>

#include "connection/UDBLogon.h"
#include "connection/UMysqlConnection.h"
#include "connection/UMysqlDBLogonOption.h"
#include "connection/USshTunnel.h"
#include "logging/ULog.h"
#include "persistence/UUserStateStore.h"
#include "schema/UMysqlDBDictionary.h"
#include "ui/kit/UBusyCursor.h"
#include "ui/kit/UExceptionGuard.h"
#include "ui/kit/UHelpFiles.h"
#include "ui/kit/UPrompt.h"
#include "ui/kit/UWindowGeometry.h"
#include "ui_UMysqlLogonForm.h"
#include "util/UErrors.h"

namespace ostrella::ui {

namespace {

// The status label turns green after a successful connect and red after a failed one.
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kRed(0xC0, 0x00, 0x00);

QString Q(const std::string& text) { return QString::fromStdString(text); }
// Every field read through S loses its leading and trailing whitespace before it is stored in the
// option, passwords included.
std::string S(const QString& text) { return text.trimmed().toStdString(); }

// Both overloads throw EOstrellaError, naming the real class, when the option is not a MySQL
// option, so the code below can rely on the MySQL fields.
TMysqlDBLogonOption& MysqlOption(TDBLogonOption& option) {
    auto* mysql = dynamic_cast<TMysqlDBLogonOption*>(&option);
    if (mysql == nullptr) throw EOstrellaError("Cast Error: TDBLogonOption to TMysqlDBLogonOption, Real type: " + option.ClassName());
    return *mysql;
}

const TMysqlDBLogonOption& MysqlOption(const TDBLogonOption& option) {
    return MysqlOption(const_cast<TDBLogonOption&>(option));
}

}  // namespace

// The file name comes from the lower-cased provider name: "MySQL" gives logon/mysql_logon.html,
// and "SQL Server" gives logon/mssql_logon.html.
QUrl LogonHelpUrl(const std::string& providerName) {
    std::string provider;
    for (const char c : providerName) provider += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (provider == "sql server") provider = "mssql";
    return QUrl::fromLocalFile(HelpFile(QStringLiteral("logon/") + Q(provider) + QStringLiteral("_logon.html")));
}

bool ConfirmHostKey(const std::string& message) {
    QString text = Q(message);
    // CRLF pairs become single newlines so the confirm prompt does not show doubled line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return Prompt().Confirm(text, TConfirmButtons::OkCancel);
}

// ---------------------------------------------------------------------------------------------
TDBLogonForm::TDBLogonForm(QWidget* parent) : QDialog(parent) {}

TDBLogonForm::~TDBLogonForm() {
    // The tunnel is not owned by the form, so its host-key handler is cleared here and stays unset
    // once the form is gone.
    if (m_tunnel) m_tunnel->OnConfirmHostKey = nullptr;
}

// While a tunnel is set, each host-key question from it goes to a modal OK/Cancel prompt, and OK
// accepts the key.
void TDBLogonForm::SetTunnel(TSSHConnection* tunnel) {
    m_tunnel = tunnel;
    if (m_tunnel)
        m_tunnel->OnConfirmHostKey = [](const THostKeyQuestion& question) { return ConfirmHostKey(question.message); };
}

void TDBLogonForm::SetConnection(TMysqlConnection* connection) {
    m_connection = connection;
    InitForm();
}

// Finds the buttons and the label by object name, so any form whose UI uses these names works. The
// old connections are dropped first because the constructor and InstallLogonDialog both call this;
// without that, one click would run Connect twice.
void TDBLogonForm::SetFormUseMode(TFormUseMode mode) {
    m_mode = mode;
    m_lblConnect = findChild<QLabel*>(QStringLiteral("lblConnect"));
    m_btnConnect = findChild<QPushButton*>(QStringLiteral("btnConnect"));
    m_btnHelp = findChild<QPushButton*>(QStringLiteral("btnHelp"));
    if (m_btnConnect) {
        m_btnConnect->disconnect(this);
        connect(m_btnConnect, &QPushButton::clicked, this, [this] { Connect(); });
    }
    if (m_btnHelp) {
        m_btnHelp->disconnect(this);
        connect(m_btnHelp, &QPushButton::clicked, this, [this] { Guarded([this] { ShowHelp(); }); });
    }
    if (mode == TFormUseMode::fumSingleLogon) {
        setWindowTitle(QStringLiteral("Logon - Ostrella"));
        SetStatus(QStringLiteral("Not Connected."), palette().color(QPalette::WindowText));
        if (m_btnConnect) m_btnConnect->setText(QStringLiteral("&Connect"));
    }
}

// This is a no-op when the form has no lblConnect label; the colour goes into the label's own
// palette.
void TDBLogonForm::SetStatus(const QString& text, const QColor& color) {
    if (!m_lblConnect) return;
    m_lblConnect->setText(text);
    QPalette palette = m_lblConnect->palette();
    palette.setColor(QPalette::WindowText, color);
    m_lblConnect->setPalette(palette);
}

QString TDBLogonForm::StatusText() const { return m_lblConnect ? m_lblConnect->text() : QString(); }

QColor TDBLogonForm::StatusColor() const {
    return m_lblConnect ? m_lblConnect->palette().color(QPalette::WindowText) : QColor();
}

// All five tunnel settings make up the key, so a change to any one of them, such as the password,
// forces the tunnel to reopen.
TDBLogonForm::TTunnelKey TDBLogonForm::CurrentTunnelKey() const {
    return {m_tunnel->Host, m_tunnel->Port, m_tunnel->UserName, m_tunnel->Password, m_tunnel->DestPort};
}

// Needs m_option, m_tunnel and m_connection set. With SSH off, any open tunnel is closed and the
// connection keeps the host and port it was given.
void TDBLogonForm::PrepareTunnel() {
    if (!m_option->UseSSH) {
        m_tunnel->Close();
        return;
    }
    m_tunnel->DestPort = static_cast<int>(m_connection->Params().port);
    // One tunnel at a time: the open one serves as long as its settings stay the same.
    if (!m_tunnel->IsOpen() || CurrentTunnelKey() != m_openTunnelKey) {
        m_tunnel->Close();
        m_tunnel->Open();
        ++m_tunnelOpenings;
        m_openTunnelKey = CurrentTunnelKey();
    }
    m_connection->Params().host = "127.0.0.1";
    m_connection->Params().port = static_cast<unsigned>(m_tunnel->LocalPort);
}

// One limit is used for the connect, read and write timeouts, but only for this attempt. The saved
// parameters are put back on success and on failure, so later queries keep their own timeouts.
void TDBLogonForm::ConnectWithinLimit() {
    TMysqlConnectParams limited = m_connection->Params();
    limited.connectTimeoutSeconds = m_connectLimitSeconds;
    limited.readTimeoutSeconds = m_connectLimitSeconds;
    limited.writeTimeoutSeconds = m_connectLimitSeconds;
    const TMysqlConnectParams kept = m_connection->Params();
    try {
        m_connection->Connect(limited);
    } catch (...) {
        m_connection->Params() = kept;
        throw;
    }
    m_connection->Params() = kept;
}

void TDBLogonForm::OpenConnection() {
    PrepareTunnel();
    ConnectWithinLimit();
}

// The steps run in this order: validate, show status, read the fields into the option, apply them
// to the connection and tunnel, open, then save. Saving happens only after a successful open, so
// failed logons are never stored.
void TDBLogonForm::Connect() {
    Guarded([this] {
        if (!ValidateInput()) return;
        SetStatus(QStringLiteral("Connecting ..."), palette().color(QPalette::WindowText));
        if (m_lblConnect) m_lblConnect->repaint();  // seen before the connection blocks the window
        try {
            const TBusyCursor busy;
            BeforeConnect();
            ReadOption(*m_option);
            m_option->ApplyTo(*m_connection, *m_tunnel);
            OpenConnection();
            // The logon is saved under its display name and marked as the last one, so InitForm
            // preselects it the next time.
            const std::string name = m_option->GetDisplayName(*m_connection);
            m_option->SaveToRegistry(name);
            m_option->SetLastLogon(name, "");
            TLog::Global().Debug(m_option->GetDescription());
            SetStatus(QStringLiteral("Connected."), kGreen);
        } catch (const std::exception& e) {
            SetStatus(QStringLiteral("Cannot Connect."), kRed);
            // Any std::exception is rethrown as EOstrellaError with ErrorHint appended, after the
            // status has turned red.
            throw EOstrellaError(e.what() + ErrorHint());
        }
        // This is reached only without an exception. In single-logon mode the dialog closes on
        // success; in other modes it stays open.
        if (m_mode == TFormUseMode::fumSingleLogon) accept();
    });
}

void TDBLogonForm::ShowHelp() { Prompt().OpenUrl(LogonHelpUrl(ProviderName())); }

// Geometry is restored on the first show only. It is read from m_store when that is set, otherwise
// from the option's store, and skipped when neither exists.
void TDBLogonForm::showEvent(QShowEvent* event) {
    IUserStateStore* store = m_store ? m_store : (m_option ? &m_option->StateStore() : nullptr);
    if (!m_geometryRestored && store) {
        m_geometryRestored = true;
        RestoreWindowGeometry(*this, *store);
    }
    QDialog::showEvent(event);
}

void TDBLogonForm::done(int result) {
    IUserStateStore* store = m_store ? m_store : (m_option ? &m_option->StateStore() : nullptr);
    // Geometry is saved only while the dialog is visible, so a dialog that was never shown does
    // not overwrite saved geometry.
    if (store && isVisible()) SaveWindowGeometry(*this, *store);
    QDialog::done(result);
}

// ---------------------------------------------------------------------------------------------
TMysqlLogonForm::TMysqlLogonForm(QWidget* parent) : TDBLogonForm(parent), ui(std::make_unique<Ui::MysqlLogonForm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("MysqlLogonForm"));
    // Wide enough for a host name and a database name of some length, from the font.
    setMinimumWidth(fontMetrics().averageCharWidth() * 64);
    // Long logon names must not widen the window beyond the screen (2x scaling on a small one).
    for (QComboBox* combo : {static_cast<QComboBox*>(ui->cbbRecentDatabases), static_cast<QComboBox*>(ui->cbbDatabase)}) {
        // The boxes size to 30 characters instead of their longest item, and the tooltip shows the
        // full current text.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(30);
        connect(combo, &QComboBox::currentTextChanged, combo, [combo](const QString& text) { combo->setToolTip(text); });
    }
    ui->edServer->setText(QStringLiteral("localhost"));
    ui->chkUseUnicode->setChecked(true);
    ui->cbbRecentDatabases->setAccessibleName(QStringLiteral("Recent Databases"));
    ui->cbbDatabase->setAccessibleName(QStringLiteral("Database"));
    ui->pgcLogon->setAccessibleName(QStringLiteral("Logon settings"));
    connect(ui->chkUseSSH, &QCheckBox::toggled, this, [this] { ApplySshEnabling(); });
    // The database list is fetched just before the popup opens. Errors are shown in a prompt here
    // instead of leaving the signal handler.
    connect(ui->cbbDatabase, &TDropDownComboBox::aboutToShowPopup, this, [this] {
        try {
            FillDatabaseList();
        } catch (const std::exception& e) {
            Prompt().Error(Q(e.what()));
        }
    });
    // Brings the SSH fields in line with the checkbox's starting state, since toggled fires only
    // on a change.
    ApplySshEnabling();
    SetFormUseMode(TFormUseMode::fumSingleLogon);
}

TMysqlLogonForm::~TMysqlLogonForm() = default;

// The SSH host, port, user and password fields are editable only while Use SSH is checked.
void TMysqlLogonForm::ApplySshEnabling() {
    const bool on = ui->chkUseSSH->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{ui->edSSHHost, ui->seSSHPort, ui->edSSHUserName, ui->edSSHPassword})
        w->setEnabled(on);
}

void TMysqlLogonForm::LoadRecent(const QString& name) {
    m_option->LoadFromRegistry(name.toStdString());
    ShowOption(*m_option);
}

// Needs the logon option set first, because the recent logons are read from it; InstallLogonDialog
// sets the option before the connection.
void TMysqlLogonForm::InitForm() {
    m_cbbRecentDatabases = ui->cbbRecentDatabases;
    std::vector<std::string> recent;
    m_option->GetRecentLogons(recent);
    // Drops the textActivated connection made by an earlier run, so the one below is not added
    // twice.
    ui->cbbRecentDatabases->disconnect(this);
    ui->cbbRecentDatabases->clear();
    for (const auto& name : recent) ui->cbbRecentDatabases->addItem(Q(name));
    if (!recent.empty()) {
        const QString last = Q(m_option->GetLastLogon(""));
        // The match is exact and case-sensitive. If the last logon is not in the list, the first
        // recent entry is loaded instead.
        int index = ui->cbbRecentDatabases->findText(last, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (index < 0) index = 0;
        ui->cbbRecentDatabases->setCurrentIndex(index);
        LoadRecent(ui->cbbRecentDatabases->itemText(index));
    } else {
        // With no recent logons, the fields get defaults: root at localhost:3306, no password or
        // database, Unicode on.
        ui->cbbRecentDatabases->setCurrentIndex(-1);
        ui->edUsername->setText(QStringLiteral("root"));
        ui->edPassword->clear();
        ui->edServer->setText(QStringLiteral("localhost"));
        ui->cbbDatabase->setEditText(QString());
        ui->edPort->setValue(3306);
        ui->chkUseUnicode->setChecked(true);
    }
    connect(ui->cbbRecentDatabases, &QComboBox::textActivated, this,
            [this](const QString& name) { Guarded([this, name] { LoadRecent(name); }); });
    // Focus starts in the first empty field.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->edServer, ui->edUsername, ui->edPassword}) {
        // All three fields are line edits. If none is empty, focus stays where it was.
        if (qobject_cast<QLineEdit*>(w)->text().isEmpty()) {
            w->setFocus();
            break;
        }
    }
}

void TMysqlLogonForm::ShowOption(const TDBLogonOption& option) {
    const TMysqlDBLogonOption& mysql = MysqlOption(option);
    ui->edUsername->setText(Q(mysql.Username));
    ui->edPassword->setText(Q(mysql.Password));
    ui->chkSavePassword->setChecked(mysql.SavePassword);
    ui->edServer->setText(Q(mysql.Server));
    ui->cbbDatabase->setEditText(Q(mysql.Database));
    bool numeric = false;
    // The port is stored as text, so it is parsed here: " 3306 " shows 3306, while "abc" or
    // "70000" is logged and shows 3306.
    const int port = Q(mysql.Port).trimmed().toInt(&numeric);
    if (numeric && port >= 0 && port <= 65535) {
        ui->edPort->setValue(port);
    } else {
        TLog::Global().Warn("Recent logon with port \"" + mysql.Port + "\" that is not a number; showing 3306");
        ui->edPort->setValue(3306);
    }
    // UseUnicode is the text written by ReadOption; a value that does not parse leaves the box
    // unchecked.
    ui->chkUseUnicode->setChecked(ParseStateBool(mysql.UseUnicode).value_or(false));
    ui->chkUseSSH->setChecked(mysql.UseSSH);
    ui->edSSHHost->setText(Q(mysql.SSHOption.SSHHost));
    ui->seSSHPort->setValue(mysql.SSHOption.SSHPort);
    ui->edSSHUserName->setText(Q(mysql.SSHOption.SSHUserName));
    ui->edSSHPassword->setText(Q(mysql.SSHOption.SSHPassword));
    ui->chkSSHSavePassword->setChecked(mysql.SSHOption.SSHSavePassword);
    // Called directly because setChecked emits toggled only when the state changes.
    ApplySshEnabling();
}

// Mirrors ShowOption: the port is written as decimal text and UseUnicode as "True" or "False",
// which ShowOption parses back.
void TMysqlLogonForm::ReadOption(TDBLogonOption& option) {
    TMysqlDBLogonOption& mysql = MysqlOption(option);
    mysql.Username = S(ui->edUsername->text());
    mysql.Password = S(ui->edPassword->text());
    mysql.Server = S(ui->edServer->text());
    mysql.Database = S(ui->cbbDatabase->currentText());
    mysql.Port = std::to_string(ui->edPort->value());
    mysql.UseUnicode = ui->chkUseUnicode->isChecked() ? "True" : "False";
    mysql.SavePassword = ui->chkSavePassword->isChecked();
    mysql.UseSSH = ui->chkUseSSH->isChecked();
    mysql.SSHOption.SSHHost = S(ui->edSSHHost->text());
    mysql.SSHOption.SSHPort = ui->seSSHPort->value();
    mysql.SSHOption.SSHUserName = S(ui->edSSHUserName->text());
    mysql.SSHOption.SSHPassword = S(ui->edSSHPassword->text());
    mysql.SSHOption.SSHSavePassword = ui->chkSSHSavePassword->isChecked();
}

// Without SSH there is nothing to check. With SSH, the first blank or whitespace-only field among
// host, user and password gets a message, and its tab and focus are shown. The SSH port is not
// checked.
bool TMysqlLogonForm::ValidateInput() {
    if (!ui->chkUseSSH->isChecked()) return true;
    const std::array<std::pair<QLineEdit*, const char*>, 3> checks{{
        {ui->edSSHHost, "Please input SSH Host Address."},
        {ui->edSSHUserName, "Please input SSH Username."},
        {ui->edSSHPassword, "Please input SSH Password."},
    }};
    for (const auto& [edit, message] : checks) {
        if (!edit->text().trimmed().isEmpty()) continue;
        Prompt().Inform(QString::fromLatin1(message));
        ui->pgcLogon->setCurrentWidget(ui->tabSSH);
        edit->setFocus();
        return false;
    }
    return true;
}

void TMysqlLogonForm::OpenConnection() {
    TDBLogonForm::OpenConnection();
    // A database is chosen only after a successful connect with no database named.
    if (!m_connection->Connected() || !m_connection->Params().database.empty()) return;
    TMysqlDBDictionary dictionary;
    dictionary.SetConnection(m_connection);
    const std::vector<std::string> names = dictionary.GetSchemaNames();
    if (names.empty()) return;
    // The first name that is not a system schema wins: ["information_schema", "mysql", "shop"]
    // gives "shop", and a list of only system schemas gives its first entry.
    const auto user = std::find_if(names.begin(), names.end(), [](const std::string& name) {
        return name != "information_schema" && name != "performance_schema" && name != "mysql";
    });
    const std::string chosen = user != names.end() ? *user : names.front();
    m_connection->SetDatabase(chosen);
    m_connection->Params().database = chosen;
    // The choice is written to the connection, its parameters, the option and the combo box.
    // Connect saves the option after this, so the stored logon keeps the chosen database.
    MysqlOption(*m_option).Database = chosen;
    ui->cbbDatabase->setEditText(Q(chosen));
}

void TMysqlLogonForm::FillDatabaseList() {
    const QString text = ui->cbbDatabase->currentText();
    // Skips the server round trip when the list is already filled and the typed text matches the
    // last fill.
    if (m_listFilled && text == m_listText) return;
    {
        const TBusyCursor busy;
        ReadOption(*m_option);
        m_option->ApplyTo(*m_connection, *m_tunnel);
        // The database is cleared so the listing connection does not select the typed name. The
        // base OpenConnection is used so no database is picked automatically.
        m_connection->Params().database.clear();
        ++m_listQueries;
        TDBLogonForm::OpenConnection();
        TMysqlDBDictionary dictionary;
        dictionary.SetConnection(m_connection);
        const std::vector<std::string> names = dictionary.GetSchemaNames();
        m_connection->Disconnect();  // the tunnel stays open for "Connect"
        ui->cbbDatabase->clear();
        for (const auto& name : names) ui->cbbDatabase->addItem(Q(name));
        int index = ui->cbbDatabase->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        // The typed name stays selected if the server lists it; otherwise the first entry is
        // selected, or none for an empty list.
        if (index < 0) index = names.empty() ? -1 : 0;
        ui->cbbDatabase->setCurrentIndex(index);
    }
    // Recorded only after the fetch succeeds, so an exception leaves the cache unset and the next
    // popup tries again.
    m_listText = text;
    m_listFilled = true;
}

// ---------------------------------------------------------------------------------------------
void InstallLogonDialog(TDBLogon& logon) {
    // Each call builds a fresh modal form. The option is set before the connection because
    // SetConnection runs InitForm, which reads the option. The result is whether the service ended
    // up connected, however the dialog was closed.
    logon.OnLogonDialog = [](TDBLogon& service) {
        TMysqlLogonForm form;
        form.SetTunnel(&service.GetTunnel());
        form.SetLogonOption(&service.GetLogonOption());
        form.SetConnection(&service.GetConnection());
        form.SetFormUseMode(TFormUseMode::fumSingleLogon);
        form.exec();
        return service.IsConnected();
    };
}

}  // namespace ostrella::ui
