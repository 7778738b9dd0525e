// The diagnostic sink of util. Lines are rare (one per opened file), so a lock per line is cheap
// and keeps installing the sink safe while a reader thread reports.
#include "util/UDiagnostics.h"

#include <atomic>
#include <mutex>

namespace ostrella {
namespace {

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

TDiagnosticSink& Sink() {
    static TDiagnosticSink sink;
    return sink;
}

std::atomic<bool> g_hasSink{false};

}  // namespace

void SetDiagnosticSink(TDiagnosticSink sink) {
    const std::lock_guard lock(SinkMutex());
    g_hasSink.store(static_cast<bool>(sink), std::memory_order_release);
    Sink() = std::move(sink);
}

bool HasDiagnosticSink() { return g_hasSink.load(std::memory_order_acquire); }

void ReportDiagnostic(std::string_view line) {
    const std::lock_guard lock(SinkMutex());
    const TDiagnosticSink& sink = Sink();
    if (sink) sink(line);
}

}  // namespace ostrella
