// The diagnostic sink of util.
#include "util/UDiagnostics.h"

namespace ostrella {
namespace {

TDiagnosticSink& Sink() {
    static TDiagnosticSink sink;
    return sink;
}

}  // namespace

void SetDiagnosticSink(TDiagnosticSink sink) { Sink() = std::move(sink); }

bool HasDiagnosticSink() { return static_cast<bool>(Sink()); }

void ReportDiagnostic(std::string_view line) {
    const TDiagnosticSink& sink = Sink();
    if (sink) sink(line);
}

}  // namespace ostrella
