// Signals and a failing run log, turned into a stop request.
#include "app/URunStop.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace ostrella {
namespace {

std::atomic<int> g_signal{0};
std::atomic<bool> g_logFailed{false};
std::atomic<bool> g_installed{false};
std::mutex g_logMutex;

void SayOnStandardError(const char* text) {
    [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, text, std::strlen(text));
}

}  // namespace

void TRunStop::InstallSignalHandling() {
    static std::once_flag once;
    std::call_once(once, [] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        g_installed = true;
        // Only this thread takes the signals; the run itself is never interrupted in a system
        // call, so a statement in flight finishes and the row loop sees the request afterwards.
        std::thread([set] {
            for (;;) {
                int sig = 0;
                if (sigwait(&set, &sig) != 0) continue;
                int none = 0;
                if (g_signal.compare_exchange_strong(none, sig)) {
                    SayOnStandardError(sig == SIGINT
                                           ? "ostrella: SIGINT received: the run stops after the batch in flight "
                                             "(a second signal ends it at once)\n"
                                           : "ostrella: SIGTERM received: the run stops after the batch in flight "
                                             "(a second signal ends it at once)\n");
                } else {
                    SayOnStandardError("ostrella: second signal: ending at once\n");
                    ::_exit(128 + sig);
                }
            }
        }).detach();
    });
}

bool TRunStop::Requested() { return g_signal.load() != 0 || g_logFailed.load(); }

int TRunStop::Signal() { return g_signal.load(); }

int TRunStop::SignalExitCode() {
    // A signal sent before the run ended may still wait for the signal thread to take it (a
    // busy machine schedules that thread late): it counts, so the exit code and the log's last
    // line say what the sender was told. Nothing waits when no signal is pending.
    if (g_signal.load() == 0 && g_installed.load()) {
        sigset_t pending;
        sigemptyset(&pending);
        for (int i = 0; i < 2000 && g_signal.load() == 0 && sigpending(&pending) == 0 &&
                        (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1);
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int sig = g_signal.load();
    return sig == 0 ? 0 : 128 + sig;
}

bool TRunStop::LogFailed() { return g_logFailed.load(); }

void TRunStop::Reset() {
    g_signal = 0;
    g_logFailed = false;
}

void WriteRunLogLine(const std::filesystem::path& fileName, std::string_view text) {
    if (fileName.empty()) return;
    const std::lock_guard lock(g_logMutex);
    if (!g_logFailed) {
        try {
            AppendLine(fileName, text);
            return;
        } catch (const std::exception& e) {
            g_logFailed = true;
            std::fprintf(stderr,
                         "error: cannot write the run log \"%s\": %s\n"
                         "error: the run stops; the lines the log could not take follow here\n",
                         fileName.c_str(), e.what());
        }
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

TRunLogAppender::~TRunLogAppender() = default;

void TRunLogAppender::Append(std::string_view text) { WriteRunLogLine(m_fileName, text); }

}  // namespace ostrella
