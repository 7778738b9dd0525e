// SSH tunnel over libssh: password logon, host keys kept in a known_hosts file, local port
// forwarding with a poll relay on a background thread.
#include "connection/USshTunnel.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libssh/libssh.h>

#include "connection/UConnectionSettings.h"
#include "connection/UPasswordCrypt.h"
#include "logging/ULog.h"
#include "persistence/UIniFile.h"
#include "persistence/UUserStateStore.h"
#include "util/UErrors.h"
#include "util/UUserFolders.h"

namespace ostrella {
namespace {

// Number of consecutive local ports Open() tries, starting at LocalPort.
constexpr int kPortTries = 20;
// Passed to libssh as SSH_OPTIONS_TIMEOUT for the connect and logon.
constexpr long kTimeoutSeconds = 15;
// Size of the relay buffer: the most read from a client or a channel in one call.
constexpr std::size_t kChunk = 64 * 1024;

// call_once makes ssh_init run a single time per process, however many tunnels are built and from
// whichever threads.
void InitLibssh() {
    static std::once_flag once;
    std::call_once(once, [] { ssh_init(); });
}

// A listening socket on 127.0.0.1:port, or -1 when the port is taken.
int ListenOn(int port) {
    // SOCK_CLOEXEC keeps the listening socket out of processes started later.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    // Lets a port whose last connection lingers in TIME_WAIT be used again; a port on which a
    // process listens still refuses the bind.
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed bind (port taken) or a failed listen both give -1, so the caller moves on to the
    // next port; the backlog is 16 pending connections.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string HostPort(const std::string& host, int port) { return host + ":" + std::to_string(port); }

// One forwarded connection: a local client socket and its SSH channel.
struct TPipe {
    // -1 once the socket is closed.
    int fd = -1;
    // Null when no channel could be made; ClosePipe then only closes the socket.
    ssh_channel channel = nullptr;
    bool clientEof = false;   // the local client closed its side
    bool channelEof = false;  // the far side closed its side
};

// Resets the channel and fd after freeing them, so a second call on the same pipe does nothing.
void ClosePipe(TPipe& pipe) {
    if (pipe.channel) {
        ssh_channel_close(pipe.channel);
        ssh_channel_free(pipe.channel);
        pipe.channel = nullptr;
    }
    if (pipe.fd >= 0) ::close(pipe.fd);
    pipe.fd = -1;
}

// Loops over partial sends until all bytes are taken; MSG_NOSIGNAL turns a closed client into an
// error return instead of SIGPIPE, and EINTR is retried.
bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Length of a public key in bits (the modulus for RSA).
int KeyBits(ssh_key key) {
    // ED25519 and the ECDSA curves have fixed sizes; RSA is measured from its key blob; any other
    // type gives 0.
    switch (ssh_key_type(key)) {
        case SSH_KEYTYPE_ED25519: return 256;
        case SSH_KEYTYPE_ECDSA_P256: return 256;
        case SSH_KEYTYPE_ECDSA_P384: return 384;
        case SSH_KEYTYPE_ECDSA_P521: return 521;
        case SSH_KEYTYPE_RSA: break;
        default: return 0;
    }
    // The key blob is: string "ssh-rsa", mpint e, mpint n (each a 4-byte length + bytes).
    char* base64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK) return 0;
    std::vector<unsigned char> blob;
    unsigned accumulator = 0;
    int held = 0;
    // Base64 decoding: each alphabet character adds 6 bits, and a byte is emitted whenever 8 are
    // held; "AAAB" gives 00 00 01. Decoding stops at '=' padding.
    for (const char* p = base64; *p && *p != '='; ++p) {
        static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const auto value = alphabet.find(*p);
        if (value == std::string_view::npos) continue;
        accumulator = (accumulator << 6) | static_cast<unsigned>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            blob.push_back(static_cast<unsigned char>((accumulator >> held) & 0xFF));
        }
    }
    ssh_string_free_char(base64);
    const unsigned char* data = blob.data();
    const std::size_t size = blob.size();
    std::size_t pos = 0;
    int bits = 0;
    // Walks at most three length-prefixed fields and stops early when the blob is too short.
    for (int field = 0; field < 3 && pos + 4 <= size; ++field) {
        // Big-endian 4-byte length.
        const std::size_t length = (std::size_t{data[pos]} << 24) | (std::size_t{data[pos + 1]} << 16) |
                                   (std::size_t{data[pos + 2]} << 8) | data[pos + 3];
        pos += 4;
        if (pos + length > size) break;
        // Field 2 is the modulus. Leading zero bytes (the mpint sign byte) are skipped, then bits
        // = 8 per remaining byte after the first, plus the bit length of the first. Example: 257
        // bytes starting 00 C3 gives skip 1, top 8, 255*8+8 = 2048.
        if (field == 2) {
            std::size_t skip = 0;
            while (skip < length && data[pos + skip] == 0) ++skip;
            if (skip < length) {
                int top = 0;
                for (unsigned v = data[pos + skip]; v; v >>= 1) ++top;
                bits = static_cast<int>((length - skip - 1) * 8) + top;
            }
        }
        pos += length;
    }
    return bits;
}

// The relay thread must not end by an exception of a log appender.
void RelayLog(const std::string& message) noexcept {
    // An exception leaving the relay thread's function would call std::terminate, so every
    // exception from logging is swallowed here.
    try {
        TLog::Global().Error(message);
    } catch (...) {
    }
}

}  // namespace

// Everything one open tunnel owns: the SSH session, the listening socket and the eventfd that
// wakes the relay.
struct TSSHConnection::TSession {
    ssh_session session = nullptr;
    int listenFd = -1;
    int wakeFd = -1;
    std::string destHost;
    int destPort = 0;
    int localPort = 0;

    // Also runs when Open() throws halfway, through its local unique_ptr, so a partly set-up
    // session is released.
    ~TSession() {
        if (listenFd >= 0) ::close(listenFd);
        if (wakeFd >= 0) ::close(wakeFd);
        if (session) {
            ssh_disconnect(session);
            ssh_free(session);
        }
    }
};

// ---------------------------------------------------------------------------------------------
void TSSHConnectionOption::SaveToSessionFile(TIniFile& file, std::string_view section) const {
    // The pass phrase is read from the current connection settings on each save and load, so both
    // must use the same value.
    const auto& passPhrase = ConnectionSettings().PasswordPassPhrase;
    file.WriteString(section, "SSHHost", SSHHost);
    file.WriteInteger(section, "SSHPort", SSHPort);
    file.WriteString(section, "SSHUserName", SSHUserName);
    file.WriteBool(section, "SSHSavePassword", SSHSavePassword);
    // Always true when saving, because the password is written enciphered or empty.
    file.WriteBool(section, "SSHPasswordEncrypted", true);
    // An empty password is stored as an empty string, not enciphered.
    file.WriteString(section, "SSHPassword", SSHPassword.empty() ? std::string() : EncryptPassword(SSHPassword, passPhrase));
}

void TSSHConnectionOption::LoadFromSessionFile(const TIniFile& file, std::string_view section) {
    const auto& passPhrase = ConnectionSettings().PasswordPassPhrase;
    SSHHost = file.ReadString(section, "SSHHost", "");
    SSHPort = static_cast<int>(file.ReadInteger(section, "SSHPort", 22));
    SSHUserName = file.ReadString(section, "SSHUserName", "");
    SSHSavePassword = file.ReadBool(section, "SSHSavePassword", false);
    // Files without this key give false, and the stored value is then taken as clear text.
    SSHPasswordEncrypted = file.ReadBool(section, "SSHPasswordEncrypted", false);
    const std::string stored = file.ReadString(section, "SSHPassword", "");
    // DecryptPassword throws EOstrellaError when the stored text holds a non-hex character.
    SSHPassword = SSHPasswordEncrypted && !stored.empty() ? DecryptPassword(stored, passPhrase) : stored;
}

// Unlike the session file, the password is written only when SSHSavePassword is set; otherwise it
// is stored empty.
void TSSHConnectionOption::SaveToRegistry(IUserStateStore& store, const std::string& key) const {
    store.WriteString(key, "SSHHost", SSHHost);
    store.WriteInteger(key, "SSHPort", SSHPort);
    store.WriteString(key, "SSHUserName", SSHUserName);
    store.WriteBool(key, "SSHSavePassword", SSHSavePassword);
    store.WriteBool(key, "SSHPasswordEncrypted", true);
    store.WriteString(key, "SSHPassword",
                      SSHSavePassword && !SSHPassword.empty()
                          ? EncryptPassword(SSHPassword, ConnectionSettings().PasswordPassPhrase)
                          : std::string());
}

// Missing string values come back as empty optionals and become "".
void TSSHConnectionOption::LoadFromRegistry(const IUserStateStore& store, const std::string& key) {
    SSHHost = store.ReadString(key, "SSHHost").value_or("");
    SSHPort = static_cast<int>(store.ReadInteger(key, "SSHPort", 22));
    SSHUserName = store.ReadString(key, "SSHUserName").value_or("");
    SSHSavePassword = store.ReadBool(key, "SSHSavePassword", false);
    SSHPasswordEncrypted = store.ReadBool(key, "SSHPasswordEncrypted", false);
    const std::string stored = store.ReadString(key, "SSHPassword").value_or("");
    SSHPassword = SSHPasswordEncrypted && !stored.empty()
                      ? DecryptPassword(stored, ConnectionSettings().PasswordPassPhrase)
                      : stored;
}

// ---------------------------------------------------------------------------------------------
TSSHConnection::TSSHConnection(std::filesystem::path knownHostsFile) : m_knownHostsFile(std::move(knownHostsFile)) {
    // An empty path selects known_hosts in the per-user data folder.
    if (m_knownHostsFile.empty()) m_knownHostsFile = GetUserDataFolder("Ostrella") / "known_hosts";
    InitLibssh();
}

TSSHConnection::~TSSHConnection() { Close(); }

// Binds the port and releases it at once; the answer holds only for that moment.
bool TSSHConnection::IsPortBusy(int port) {
    const int fd = ListenOn(port);
    if (fd < 0) return true;
    ::close(fd);
    return false;
}

// Open() calls Close() itself too.
void TSSHConnection::Reconnect() {
    Close();
    Open();
}

void TSSHConnection::Open() {
    Close();
    // The session stays in the local unique_ptr until every step has succeeded; any throw destroys
    // it, leaving this object closed.
    auto s = std::make_unique<TSession>();
    const std::string where = HostPort(Host, Port);
    s->session = ssh_new();
    if (!s->session) throw EOstrellaError("Can not create an SSH session");
    const std::string knownHosts = m_knownHostsFile.string();
    // ssh_options_set reads these options through pointers, so they are held in locals of the
    // exact types libssh expects (int port, long timeout).
    const int port = Port;
    const long timeout = kTimeoutSeconds;
    const int no = 0;
    ssh_options_set(s->session, SSH_OPTIONS_HOST, Host.c_str());
    ssh_options_set(s->session, SSH_OPTIONS_PORT, &port);
    ssh_options_set(s->session, SSH_OPTIONS_USER, UserName.c_str());
    ssh_options_set(s->session, SSH_OPTIONS_TIMEOUT, &timeout);
    // Zero stops libssh from reading the user's SSH configuration files, so only the options set
    // here apply.
    ssh_options_set(s->session, SSH_OPTIONS_PROCESS_CONFIG, &no);
    // Statements and replies are small packets: without this every round trip waits for Nagle.
    const int yes = 1;
    ssh_options_set(s->session, SSH_OPTIONS_NODELAY, &yes);
    ssh_options_set(s->session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str());
    // Only our own store decides which hosts are known.
    ssh_options_set(s->session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, knownHosts.c_str());

    if (ssh_connect(s->session) != SSH_OK)
        throw EOstrellaError("Can not connect to SSH server " + where + ": " + ssh_get_error(s->session));

    // Only SSH_KNOWN_HOSTS_OK, or an unknown key that is accepted and stored, lets the logon go
    // on; every other result throws.
    switch (ssh_session_is_known_server(s->session)) {
        case SSH_KNOWN_HOSTS_OK: break;
        // A changed key, or a stored key of another type, is refused even when a handler or
        // AcceptNewHostKeys would accept new keys.
        case SSH_KNOWN_HOSTS_CHANGED:
        case SSH_KNOWN_HOSTS_OTHER:
            throw EOstrellaError("The host key of SSH server " + where + " differs from the key kept in \"" + knownHosts +
                                 "\"; the connection was refused. If the server's key was changed on purpose, "
                                 "remove the old key from that file and connect again.");
        case SSH_KNOWN_HOSTS_UNKNOWN:
        case SSH_KNOWN_HOSTS_NOT_FOUND: {
            ssh_key key = nullptr;
            if (ssh_get_server_publickey(s->session, &key) != SSH_OK)
                throw EOstrellaError("Can not read the host key of SSH server " + where + ": " + ssh_get_error(s->session));
            THostKeyQuestion question;
            // Same form as the known_hosts entry: "host" for port 22, "[host]:2222" otherwise.
            question.keyName = Port == 22 ? Host : "[" + Host + "]:" + std::to_string(Port);
            unsigned char* hash = nullptr;
            size_t hashLength = 0;
            // Returns 0 on success; on failure the fingerprint stays empty.
            if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) == 0) {
                static constexpr char hex[] = "0123456789abcdef";
                for (size_t i = 0; i < hashLength; ++i) {
                    if (i > 0) question.fingerprint += ':';
                    question.fingerprint += hex[hash[i] >> 4];
                    question.fingerprint += hex[hash[i] & 0x0F];
                }
                ssh_clean_pubkey_hash(&hash);
            }
            question.bits = KeyBits(key);
            ssh_key_free(key);
            question.message = "The authenticity of server can not be verified.\r\nFingerprint for the key received from server: " +
                               question.fingerprint + ".\r\nKey length: " + std::to_string(question.bits) +
                               " bits.\r\nAre you sure you want to continue connecting?";
            bool accepted = false;
            // The handler takes precedence: a declined key throws even when AcceptNewHostKeys is
            // set.
            if (OnConfirmHostKey) {
                accepted = OnConfirmHostKey(question);
                if (!accepted)
                    throw EOstrellaError("The host key of SSH server " + where + " was not accepted");
            } else if (AcceptNewHostKeys) {
                accepted = true;
            } else {
                throw EOstrellaError("The authenticity of SSH server " + where +
                                     " can not be verified: its host key (SHA-256 " + question.fingerprint +
                                     ") is not among the keys kept in \"" + knownHosts +
                                     "\". Connect once from the window and accept the key, or add the key to that file.");
            }
            // Appends the accepted key to the known_hosts file so the next connect gets
            // SSH_KNOWN_HOSTS_OK.
            if (accepted && ssh_session_update_known_hosts(s->session) != SSH_OK)
                throw EOstrellaError("Can not store the host key of SSH server " + where + " in \"" + knownHosts +
                                     "\": " + ssh_get_error(s->session));
            break;
        }
        default:
            throw EOstrellaError("Can not check the host key of SSH server " + where + ": " + ssh_get_error(s->session));
    }

    // A null user name means the one set with SSH_OPTIONS_USER.
    if (ssh_userauth_password(s->session, nullptr, Password.c_str()) != SSH_AUTH_SUCCESS)
        throw EOstrellaError("SSH logon of user \"" + UserName + "\" at " + where +
                             " failed: wrong user name or password (" + ssh_get_error(s->session) + ")");

    // Example: LocalPort 4217 with 4217 and 4218 busy ends listening on 4219, and LocalPort keeps
    // 4219. After 20 failures (4217 to 4236) LocalPort has moved on to 4237 and Open() throws.
    int tries = 0;
    while ((s->listenFd = ListenOn(LocalPort)) < 0) {
        if (++tries >= kPortTries) {
            ++LocalPort;
            throw EOstrellaError("Can not use SSH tunneling: bind listen port error.");
        }
        ++LocalPort;
    }
    // Non-blocking eventfd: Close() writes to it to wake the relay's poll at once.
    s->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s->wakeFd < 0) throw EOstrellaError(std::string("Can not start the SSH tunnel: ") + std::strerror(errno));
    s->destHost = Host;
    s->destPort = DestPort;
    s->localPort = LocalPort;
    // m_session and the flags are set before the thread starts, because RelayLoop dereferences
    // m_session immediately; m_open is set last.
    m_session = std::move(s);
    m_stop = false;
    m_sessionLost = false;
    m_relay = std::thread([this] { RelayLoop(); });
    m_open = true;
}

// m_stop is set before the wake write so the woken loop sees it; the join must finish before
// reset, since the relay uses the session. Without a relay thread only the session is released.
void TSSHConnection::Close() {
    if (m_relay.joinable()) {
        m_stop = true;
        const uint64_t one = 1;
        [[maybe_unused]] const auto ignored = ::write(m_session->wakeFd, &one, sizeof one);
        m_relay.join();
    }
    m_session.reset();
    m_open = false;
}

// Runs on the relay thread: from Open() to Close() only this thread touches the SSH session.
void TSSHConnection::RelayLoop() {
    TSession& s = *m_session;
    std::vector<TPipe> pipes;
    std::vector<char> buffer(kChunk);
    // Polling the SSH socket wakes the loop when the server sends data.
    const int sshFd = ssh_get_fd(s.session);
    bool sessionLost = false;

    while (!m_stop) {
        // Rebuilt every round with fixed positions: 0 the eventfd, 1 the listener, 2 the SSH
        // socket, 3+i pipe i.
        std::vector<pollfd> fds;
        fds.push_back({s.wakeFd, POLLIN, 0});
        fds.push_back({s.listenFd, POLLIN, 0});
        // After the session is lost the socket stays in the array with no events, so pipe indices
        // stay at 3+i.
        fds.push_back({sshFd, static_cast<short>(sessionLost ? 0 : POLLIN), 0});
        // A pipe whose client has closed keeps its slot, with no events.
        for (const auto& pipe : pipes) fds.push_back({pipe.fd, static_cast<short>(pipe.clientEof ? 0 : POLLIN), 0});
        // The 200 ms timeout bounds how long the loop waits before it reads the channels again,
        // even with no fd event.
        const int ready = ::poll(fds.data(), fds.size(), 200);
        // A poll error other than EINTR ends the relay; the remaining pipes are closed after the
        // loop.
        if (ready < 0 && errno != EINTR) break;
        if (m_stop) break;

        // New local connections: one forwarding channel each (polled from the next round on).
        const std::size_t polledPipes = pipes.size();
        // A new pipe goes after polledPipes, so it has no pollfd this round and the client loop
        // below skips it.
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                const int on = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                TPipe pipe;
                pipe.fd = client;
                // Once the session is lost no channel is made; the else branch logs and closes the
                // client.
                pipe.channel = sessionLost ? nullptr : ssh_channel_new(s.session);
                if (pipe.channel && ssh_channel_open_forward(pipe.channel, s.destHost.c_str(), s.destPort, "127.0.0.1",
                                                             s.localPort) == SSH_OK) {
                    pipes.push_back(pipe);
                } else {
                    RelayLog("TSSHConnection.Relay, can not forward to " + HostPort(s.destHost, s.destPort) +
                                         ": " + ssh_get_error(s.session));
                    ClosePipe(pipe);
                }
            }
        }

        // Local client → channel.
        for (std::size_t i = 0; i < polledPipes; ++i) {
            auto& pipe = pipes[i];
            const short revents = fds[3 + i].revents;
            // POLLHUP and POLLERR are read too, so recv reports the closed or failed socket and
            // the pipe is marked.
            if (pipe.clientEof || !(revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::recv(pipe.fd, buffer.data(), buffer.size(), 0);
            if (n > 0) {
                // A short channel write marks both sides closed, so the pipe is dropped at the end
                // of this round.
                if (ssh_channel_write(pipe.channel, buffer.data(), static_cast<uint32_t>(n)) != n) pipe.channelEof = pipe.clientEof = true;
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                // Half-close: the far side gets EOF, while its data is still read from the channel
                // and passed on.
                pipe.clientEof = true;
                ssh_channel_send_eof(pipe.channel);
            }
        }

        // Channel → local client, for everything libssh has received.
        for (auto& pipe : pipes) {
            if (pipe.channelEof) continue;
            // Reads until libssh has nothing buffered for this channel; the final 0 argument
            // selects the normal stream, not stderr.
            for (;;) {
                const int n = ssh_channel_read_nonblocking(pipe.channel, buffer.data(), static_cast<uint32_t>(buffer.size()), 0);
                if (n > 0) {
                    if (!SendAll(pipe.fd, buffer.data(), static_cast<std::size_t>(n))) {
                        pipe.channelEof = pipe.clientEof = true;
                        break;
                    }
                    continue;
                }
                // A read of 0 alone means no data yet; only an error, EOF or a closed channel ends
                // this direction, and shutting the write side lets the client see the end.
                if (n < 0 || ssh_channel_is_eof(pipe.channel) || !ssh_channel_is_open(pipe.channel)) {
                    pipe.channelEof = true;
                    ::shutdown(pipe.fd, SHUT_WR);
                }
                break;
            }
        }
        // Reported once: m_sessionLost makes IsAlive() false, and every pipe is marked for closing
        // below.
        if (!sessionLost && !ssh_is_connected(s.session)) {
            sessionLost = true;
            m_sessionLost = true;
            RelayLog("TSSHConnection.Relay, the SSH session to " + HostPort(s.destHost, s.destPort) +
                                 " was lost");
            for (auto& pipe : pipes) pipe.clientEof = pipe.channelEof = true;
        }

        // Erased from the back, so the indices still to be visited stay valid.
        for (std::size_t i = pipes.size(); i-- > 0;) {
            if (pipes[i].clientEof && pipes[i].channelEof) {
                ClosePipe(pipes[i]);
                pipes.erase(pipes.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    // Frees the pipes left when the loop ends; the session itself is released by Close().
    for (auto& pipe : pipes) ClosePipe(pipe);
}

}  // namespace ostrella
