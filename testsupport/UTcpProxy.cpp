// The breaking TCP relay of the fault tests: one thread, poll over every socket.
#include "testsupport/UTcpProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace ostrella::test {
namespace {

// Loops because send may take fewer bytes than offered, and retries on EINTR. MSG_NOSIGNAL turns a
// write to a closed peer into an error instead of SIGPIPE, which would end the test process.
// Returns false on any error or zero-byte write.
bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int ConnectTo(const std::string& host, unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &address.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Port 0 lets the kernel choose, and getsockname reads the choice back. The pipe exists so the
// destructor can wake the poll. The thread starts last, once every member it reads is set.
TTcpProxy::TTcpProxy(std::string host, unsigned port) : m_host(std::move(host)), m_targetPort(port) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("The test relay cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Loop(); });
}

TTcpProxy::~TTcpProxy() {
    // m_stop is set before the wake byte, so the woken loop sees it at its next check. The join
    // comes before any socket is closed because the loop still uses them.
    m_stop = true;
    const char byte = 0;
    if (::write(m_wake[1], &byte, 1) < 0) {
        // The loop also ends by its poll timeout.
    }
    m_thread.join();
    CloseAll();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void TTcpProxy::CutWhenClientSends(std::string marker, TAfterCut after) {
    const std::lock_guard lock(m_mutex);
    m_triggers.push_back({std::move(marker), true, {}, false, false, false});
    // m_after is one value shared by both kinds of cut; the last call sets it for all.
    m_after = after;
}

void TTcpProxy::CutAfterClientBytes(uint64_t bytes, TAfterCut after) {
    const std::lock_guard lock(m_mutex);
    // Counts all client bytes already relayed, not only those after this call. Relay resets the
    // limit to 0 when it fires, so it fires once.
    m_cutAfterBytes = bytes;
    m_after = after;
}

void TTcpProxy::StallWhenClientSends(std::string marker) {
    const std::lock_guard lock(m_mutex);
    m_triggers.push_back({std::move(marker), false, {}, true, false, false});
}

void TTcpProxy::OnClientSends(std::string marker, std::function<void()> action) {
    const std::lock_guard lock(m_mutex);
    m_triggers.push_back({std::move(marker), false, std::move(action), false, false, false});
}

void TTcpProxy::MuteServerWhenClientSends(std::string marker, std::function<void()> action) {
    const std::lock_guard lock(m_mutex);
    m_triggers.push_back({std::move(marker), false, std::move(action), false, false, true});
}

void TTcpProxy::CloseAll() {
    for (auto& pair : m_pairs) {
        if (pair.client >= 0) ::close(pair.client);
        if (pair.server >= 0) ::close(pair.server);
    }
    m_pairs.clear();
}

// The poll set is rebuilt each pass: the wake pipe at 0, the listener at 1, then each pair's
// client at 2+2i and its server at 3+2i. The 1 s timeout rechecks m_stop. While stalled, no pair
// is polled, so their bytes wait in kernel buffers.
void TTcpProxy::Loop() {
    while (!m_stop) {
        std::vector<pollfd> fds;
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listen, POLLIN, 0});
        // A stalled relay reads nothing more: both ends wait on a silent line.
        if (!m_stalled) {
            for (const auto& pair : m_pairs) {
                fds.push_back({pair.client, POLLIN, 0});
                fds.push_back({pair.server, POLLIN, 0});
            }
        }
        if (::poll(fds.data(), fds.size(), 1000) <= 0) continue;
        // A pair accepted here lands beyond pairCount and beyond `finished`, so it is neither
        // relayed nor removed in this pass.
        if (fds[1].revents & POLLIN) Accept();
        // Relays in the order polled; a finished pair is removed after the pass.
        std::vector<bool> finished(m_pairs.size(), false);
        // pairCount is 0 while stalled, since no pair sockets were polled.
        const std::size_t pairCount = (fds.size() - 2) / 2;
        for (std::size_t i = 0; i < pairCount && i < m_pairs.size(); ++i) {
            const short fromClient = fds[2 + 2 * i].revents;
            const short fromServer = fds[3 + 2 * i].revents;
            // Hang-ups and errors go to Relay too; its recv then returns 0 or -1 and ends the
            // pair.
            if (fromClient & (POLLIN | POLLHUP | POLLERR)) finished[i] = !Relay(m_pairs[i], true);
            // A cut closes every pair, so relaying the rest of this pass is pointless.
            if (m_closeAll) break;
            if (!finished[i] && (fromServer & (POLLIN | POLLHUP | POLLERR)))
                finished[i] = !Relay(m_pairs[i], false);
        }
        // The pairs are cleared here rather than inside Relay, so the vector is not emptied while
        // the loop above indexes it.
        if (m_closeAll) {
            CloseAll();
            m_closeAll = false;
            continue;
        }
        // Erases back to front so that the indices not yet visited stay valid.
        for (std::size_t i = m_pairs.size(); i-- > 0;) {
            if (i < finished.size() && finished[i]) {
                ::close(m_pairs[i].client);
                ::close(m_pairs[i].server);
                m_pairs.erase(m_pairs.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
}

// After a cut with Refuse, new clients are closed at once. Otherwise each client gets its own new
// server connection. A server that cannot be reached closes the client, which looks like a refused
// connection. Only relayed pairs are counted.
void TTcpProxy::Accept() {
    // Close-on-exec: a process the test starts meanwhile must not keep a relayed line open.
    const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    bool refuse = false;
    {
        const std::lock_guard lock(m_mutex);
        refuse = m_cut && m_after == TAfterCut::Refuse;
    }
    if (refuse) {
        ::close(client);
        return;
    }
    const int server = ConnectTo(m_host, m_targetPort);
    if (server < 0) {
        ::close(client);
        return;
    }
    ++m_connectionCount;
    m_pairs.push_back({client, server, {}});
}

// One recv of at most 16 KiB. Markers are searched in the previous tail plus the new bytes, so a
// marker split across reads is still found; each trigger fires once.
bool TTcpProxy::Relay(TPair& pair, bool fromClient) {
    char buffer[16384];
    const ssize_t n = ::recv(fromClient ? pair.client : pair.server, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    std::size_t forward = static_cast<std::size_t>(n);
    if (fromClient) {
        bool cut = false;
        bool stall = false;
        bool mute = false;
        std::vector<std::function<void()>> actions;
        std::vector<std::function<void()>> afterActions;
        {
            const std::lock_guard lock(m_mutex);
            const std::string window = pair.clientTail + std::string(buffer, forward);
            for (auto& trigger : m_triggers) {
                if (trigger.done) continue;
                const auto at = window.find(trigger.marker);
                if (at == std::string::npos) continue;
                trigger.done = true;
                if (trigger.mute) {
                    mute = true;
                    if (trigger.action) afterActions.push_back(trigger.action);
                } else if (trigger.cut || trigger.stall) {
                    (trigger.cut ? cut : stall) = true;
                    // Only bytes of this read before the marker go on. Example: tail "AB", read
                    // "CDEF". Marker "BCD" is found at 1, which is not past the tail's 2, so 0
                    // bytes go on; marker "DE" is found at 3, so 1 byte ("C") goes on. A mute
                    // trigger does not shorten, so its marker reaches the server.
                    const std::size_t before = at > pair.clientTail.size() ? at - pair.clientTail.size() : 0;
                    forward = std::min(forward, before);
                } else {
                    actions.push_back(trigger.action);
                }
            }
            const uint64_t sent = m_clientBytes.load();
            // Applied after the markers, so it can shorten `forward` further. Example: limit 100,
            // 60 sent, 50 read: 40 go on, then the cut.
            if (m_cutAfterBytes > 0 && sent + forward >= m_cutAfterBytes) {
                cut = true;
                forward = static_cast<std::size_t>(std::min<uint64_t>(forward, m_cutAfterBytes - sent));
                m_cutAfterBytes = 0;
            }
            // The tail is as long as the longest trigger, done or not: enough to hold the start of
            // a marker that runs into the next read.
            std::size_t keep = 0;
            for (const auto& trigger : m_triggers) keep = std::max(keep, trigger.marker.size());
            pair.clientTail = window.size() > keep ? window.substr(window.size() - keep) : window;
        }
        // Actions run after the lock is released, so they may call the setters. They run before
        // the bytes go on, so the server has not seen them yet.
        for (const auto& action : actions) action();
        // Counts bytes forwarded, not bytes received.
        m_clientBytes += forward;
        if (forward > 0 && !SendAll(pair.server, buffer, forward)) return false;
        // The flags are set only after the send, so the bytes up to the marker have reached the
        // server first. Only this pair's server bytes are dropped.
        if (mute) {
            pair.muted = true;
            m_muted = true;
            for (const auto& action : afterActions) action();
        }
        // The loop acts on a stall at its next pass and on a cut right after this pass, closing
        // every pair.
        if (stall) m_stalled = true;
        if (cut) {
            m_cut = true;
            m_closeAll = true;
        }
        return true;
    }
    // A muted pair still reads the server's bytes, then drops them.
    if (pair.muted) return true;
    return SendAll(pair.client, buffer, forward);
}

}  // namespace ostrella::test
