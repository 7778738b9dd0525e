// The logon dialog: recent logons, the MySQL fields on one tab and the SSH tunnel fields on
// another, the database list fetched on demand, "Connect", and the recording of a successful
// logon in the recent-logon list. TDBLogonForm holds what does not depend on the database kind.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

#include <memory>
#include <string>
#include <tuple>

class QComboBox;
class QLabel;
class QPushButton;

namespace Ui {
class MysqlLogonForm;
}

namespace ostrella {
class IUserStateStore;
class TDBLogon;
class TDBLogonOption;
class TMysqlConnection;
class TMysqlDBLogonOption;
class TSSHConnection;
}  // namespace ostrella

namespace ostrella::ui {

enum class TFormUseMode { fumConfig, fumSingleLogon, fumMultiLogon, fumSwitchLogon };

// Help pages ship in "help" beside the program; this one opens the logon page.
QUrl LogonHelpUrl(const std::string& providerName);

class TDBLogonForm : public QDialog {
    Q_OBJECT
public:
    explicit TDBLogonForm(QWidget* parent = nullptr);
    ~TDBLogonForm() override;

    // The tunnel and the logon option belong to the logon service and must outlive the form.
    void SetTunnel(TSSHConnection* tunnel);
    void SetLogonOption(TDBLogonOption* option) { m_option = option; }
    // Remembers the connection and runs InitForm.
    void SetConnection(TMysqlConnection* connection);
    // Finds the controls, wires "Connect" and "Help", applies the mode (single logon: caption
    // "Logon - Ostrella", status "Not Connected.", button "Connect").
    void SetFormUseMode(TFormUseMode mode);

    // -- virtual operations, in this order --
    virtual void InitForm() = 0;
    // Opens (or keeps) the tunnel when the option asks for one, then connects.
    virtual void OpenConnection();
    virtual bool ValidateInput() { return true; }
    virtual void BeforeConnect() {}
    // Appended to connection errors; empty here.
    virtual std::string ErrorHint() const { return {}; }
    virtual void ShowOption(const TDBLogonOption& option) = 0;
    virtual void ReadOption(TDBLogonOption& option) = 0;
    // The provider name of the help topic ("MySQL").
    virtual std::string ProviderName() const = 0;

    // "Connect": validate, connect (tunnel included), record the logon; in single-logon mode
    // the connected dialog closes itself. Failures show "Cannot Connect." and the message.
    void Connect();
    void ShowHelp();
    QString StatusText() const;
    QColor StatusColor() const;
    // How often this dialog opened the tunnel (tests: one tunnel for list and connect).
    int TunnelOpenings() const { return m_tunnelOpenings; }
    // Longest wait of one attempt for the server (connecting, and its first answers): 15 s.
    void SetConnectLimitSeconds(unsigned seconds) { m_connectLimitSeconds = seconds; }
    // The per-user store of the window geometry (the logon option's store by default).
    void SetStateStore(IUserStateStore* store) { m_store = store; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void SetStatus(const QString& text, const QColor& color);
    // Opens the tunnel unless one is open with the same settings; closes it when the option
    // uses none. Points the connection at the tunnel.
    void PrepareTunnel();
    // Connects with the connect limit as connect, read and write timeout (a host that takes the
    // connection but never answers must not freeze the window); the connection's parameters
    // keep their own timeouts for every later reconnection.
    void ConnectWithinLimit();

    TMysqlConnection* m_connection = nullptr;
    TSSHConnection* m_tunnel = nullptr;
    TDBLogonOption* m_option = nullptr;
    TFormUseMode m_mode = TFormUseMode::fumSingleLogon;
    QLabel* m_lblConnect = nullptr;
    QPushButton* m_btnConnect = nullptr;
    QPushButton* m_btnHelp = nullptr;
    QComboBox* m_cbbRecentDatabases = nullptr;

private:
    // The settings the open tunnel was opened with.
    using TTunnelKey = std::tuple<std::string, int, std::string, std::string, int>;
    TTunnelKey CurrentTunnelKey() const;
    TTunnelKey m_openTunnelKey;
    int m_tunnelOpenings = 0;
    unsigned m_connectLimitSeconds = 15;
    IUserStateStore* m_store = nullptr;
    bool m_geometryRestored = false;
};

class TMysqlLogonForm : public TDBLogonForm {
    Q_OBJECT
public:
    explicit TMysqlLogonForm(QWidget* parent = nullptr);
    ~TMysqlLogonForm() override;

    // Recent logons into the list (the last one selected and shown); root@localhost:3306 when
    // there are none.
    void InitForm() override;
    // Connects; when no database was given, the first user database of the server becomes the
    // connection's (and is shown).
    void OpenConnection() override;
    // With "Use SSH Tunneling" ticked: SSH host, user name and password must be given; a
    // failure shows its message, switches to "SSH" and focuses the field.
    bool ValidateInput() override;
    void ShowOption(const TDBLogonOption& option) override;
    void ReadOption(TDBLogonOption& option) override;
    std::string ProviderName() const override { return "MySQL"; }

    // Fills the database list from the server unless it was filled for the same text.
    void FillDatabaseList();
    // How often the list was asked of the server (tests).
    int DatabaseListQueries() const { return m_listQueries; }
    Ui::MysqlLogonForm& Form() const { return *ui; }

private:
    void ApplySshEnabling();
    void LoadRecent(const QString& name);
    std::unique_ptr<Ui::MysqlLogonForm> ui;
    bool m_listFilled = false;
    QString m_listText;
    int m_listQueries = 0;
};

// Makes the logon service's dialog logon (TDBLogon::LogonWithDialog) show a TMysqlLogonForm.
void InstallLogonDialog(TDBLogon& logon);

// The confirmation of an unknown SSH host key (OK stores it, Cancel refuses it).
bool ConfirmHostKey(const std::string& message);

}  // namespace ostrella::ui
