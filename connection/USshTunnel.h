// The SSH tunnel: logs on to an SSH server with a password and forwards a local port on
// 127.0.0.1 through it to the MySQL port behind that server. The settings record
// TSSHConnectionOption travels inside every logon option.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace ostrella {

class IUserStateStore;
class TIniFile;

// SSH settings of one logon; stored beside the logon's own values when it uses a tunnel.
struct TSSHConnectionOption {
    std::string SSHHost;
    int SSHPort = 22;
    std::string SSHUserName;
    bool SSHSavePassword = false;
    std::string SSHPassword;  // clear text in memory only
    bool SSHPasswordEncrypted = false;

    // Session-file keys of the logon's section; the password is stored enciphered whenever it
    // is not empty (pass phrase of the connection settings).
    void SaveToSessionFile(TIniFile& file, std::string_view section) const;
    // Missing keys give their defaults (port 22). Throws EOstrellaError on a damaged password.
    void LoadFromSessionFile(const TIniFile& file, std::string_view section);
    // Values of a recent-logon entry; the password is stored (enciphered) only when
    // SSHSavePassword is set.
    void SaveToRegistry(IUserStateStore& store, const std::string& key) const;
    void LoadFromRegistry(const IUserStateStore& store, const std::string& key);

    bool operator==(const TSSHConnectionOption&) const = default;
};

// What the tunnel does with a host key it does not know yet.
struct THostKeyQuestion {
    std::string keyName;      // the host as stored: "[host]:port", or host for port 22
    std::string fingerprint;  // SHA-256 of the key as hex pairs joined by ":"
    int bits = 0;
    std::string message;      // the four-line question shown to the user (CR LF between lines)
};

// The tunnel of one logon service. Open() logs on and starts forwarding; a background thread
// owned by this object accepts local connections and relays them through the SSH session until
// Close(). Not for use from several threads at once.
class TSSHConnection {
public:
    // Host keys are kept in `knownHostsFile`; empty: "known_hosts" in the per-user folder
    // ("$XDG_CONFIG_HOME/Ostrella/"), which is created when missing (throws EOstrellaError
    // "Cannot create \"<folder>\"" when it cannot be).
    explicit TSSHConnection(std::filesystem::path knownHostsFile = {});
    ~TSSHConnection();
    TSSHConnection(const TSSHConnection&) = delete;
    TSSHConnection& operator=(const TSSHConnection&) = delete;

    // The SSH logon, copied from a TSSHConnectionOption by the logon option.
    std::string Host;
    int Port = 22;
    std::string UserName;
    std::string Password;
    std::string AuthenticationKind = "Password";
    // First local port tried by the next Open(); keeps the port last chosen.
    int LocalPort = 4217;
    // The MySQL port on the far side, set before each Open().
    int DestPort = 3306;

    // Asked when the server's host key is unknown; answers whether to trust (and store) it.
    // Without a handler (unattended runs) an unknown key is refused unless AcceptNewHostKeys.
    std::function<bool(const THostKeyQuestion&)> OnConfirmHostKey;
    // Trust and store an unknown host key without asking (config.ini setting). A changed key is
    // always refused.
    bool AcceptNewHostKeys = false;

    // Logs on (closing an open tunnel first), chooses a free local port from LocalPort upward
    // (at most 20 tried; all busy: "Can not use SSH tunneling: bind listen port error."),
    // and starts forwarding 127.0.0.1:LocalPort to Host:DestPort as seen from the SSH server.
    // Throws EOstrellaError with the cause on a failed logon, host-key check or forwarding.
    void Open();
    // Stops forwarding (joining the relay thread) and disconnects; nothing when not open.
    void Close();
    // Close() and Open() with the same settings.
    void Reconnect();
    bool IsOpen() const { return m_open; }
    // Open and its SSH session still up (the relay notices a lost session within a moment).
    bool IsAlive() const { return m_open && !m_sessionLost.load(); }
    const std::filesystem::path& KnownHostsFile() const { return m_knownHostsFile; }

    // True when a process listens on 127.0.0.1:port (tested by binding it).
    static bool IsPortBusy(int port);

private:
    struct TSession;
    void RelayLoop();

    std::filesystem::path m_knownHostsFile;
    std::unique_ptr<TSession> m_session;
    std::thread m_relay;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_sessionLost{false};
    bool m_open = false;
};

}  // namespace ostrella
