// The way util reports diagnostic lines: util sits below the logging layer, so the logging layer
// installs a sink that forwards to the "Global" logger at debug level. Without a sink the lines
// are dropped.
#pragma once

#include <functional>
#include <string_view>

namespace ostrella {

using TDiagnosticSink = std::function<void(std::string_view line)>;

// Installs the sink (empty to remove it). Safe while other threads report; a sink must not
// install another sink.
void SetDiagnosticSink(TDiagnosticSink sink);
// True when a sink is installed: test it before building a costly line.
bool HasDiagnosticSink();
void ReportDiagnostic(std::string_view line);

}  // namespace ostrella
