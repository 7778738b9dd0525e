// A TCP relay between the program under test and a server, run inside the test process, that
// breaks the line at a chosen moment: when the client has sent a given text (a value of one
// row, so the moment is exact whatever the protocol framing), or after a number of bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrella::test {

class TTcpProxy {
public:
    // What happens to connections opened after a cut.
    enum class TAfterCut {
        Refuse,  // closed at once: the server looks dead
        Accept   // relayed again: the server looks restarted
    };

    // Listens on 127.0.0.1 at a free port and relays every connection to host:port.
    TTcpProxy(std::string host, unsigned port);
    ~TTcpProxy();
    TTcpProxy(const TTcpProxy&) = delete;
    TTcpProxy& operator=(const TTcpProxy&) = delete;

    unsigned Port() const { return m_port; }

    // Every open connection is closed the moment the client sends `marker`; the bytes before the
    // marker still reach the server, the rest never does.
    void CutWhenClientSends(std::string marker, TAfterCut after);
    // As above, once the client has sent `bytes` bytes over all connections together.
    void CutAfterClientBytes(uint64_t bytes, TAfterCut after);
    // From the moment the client sends `marker` nothing more is relayed either way and no
    // connection is closed: the server looks hung.
    void StallWhenClientSends(std::string marker);
    // Runs `action` on the relay thread the first time the client sends `marker`, before those
    // bytes are passed on (the program waits meanwhile); the line stays up.
    void OnClientSends(std::string marker, std::function<void()> action);
    // The client's bytes up to and including `marker` reach the server, and from then on nothing
    // the server sends on that connection reaches the client (its answer is lost on the way);
    // `action` then runs on the relay thread, if given. Other and new connections are relayed.
    void MuteServerWhenClientSends(std::string marker, std::function<void()> action = {});
    bool HasMuted() const { return m_muted.load(); }

    uint64_t ClientBytes() const { return m_clientBytes.load(); }
    int ConnectionCount() const { return m_connectionCount.load(); }
    bool HasCut() const { return m_cut.load(); }
    bool HasStalled() const { return m_stalled.load(); }

private:
    struct TPair {
        int client = -1;
        int server = -1;
        std::string clientTail;  // last bytes from the client, to find a marker split over reads
        bool muted = false;      // the server's bytes are dropped
    };
    struct TTrigger {
        std::string marker;
        bool cut = false;
        std::function<void()> action;
        bool stall = false;
        bool done = false;
        bool mute = false;
    };
    void Loop();
    void Accept();
    // Relays one read; false when the pair is finished.
    bool Relay(TPair& pair, bool fromClient);
    void CloseAll();

    std::string m_host;
    unsigned m_targetPort;
    unsigned m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;  // guards the triggers and the cut rules
    std::vector<TTrigger> m_triggers;
    uint64_t m_cutAfterBytes = 0;
    TAfterCut m_after = TAfterCut::Accept;
    std::vector<TPair> m_pairs;
    std::atomic<uint64_t> m_clientBytes{0};
    std::atomic<int> m_connectionCount{0};
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_stalled{false};
    std::atomic<bool> m_muted{false};
    std::atomic<bool> m_stop{false};
    bool m_closeAll = false;  // set by a cut, done by the loop
};

}  // namespace ostrella::test
