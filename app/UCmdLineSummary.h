// The machine-readable summary of an unattended run ("summary" argument): a JSON document with
// the exit code, the start and end times and, per session, every item's source, target, row
// counts, rejected-rows file and error. The schema is described in README.md.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/UConvertSessionExecutor.h"

namespace ostrella {

// One session of the run (the "session" argument or a line of the workspace), or a SQL file.
struct TSessionReport {
    std::string Kind = "session";  // "session" or "sql"
    std::string File;
    std::string Error;  // why it could not run or failed as a whole; empty otherwise
    TRunSummary Summary;
};

struct TCmdLineReport {
    std::chrono::system_clock::time_point Started = std::chrono::system_clock::now();
    std::chrono::system_clock::time_point Ended = Started;
    int ExitCode = 0;
    bool Check = false;
    std::string Error;  // why the run could not start, or the first error of a run that did not run
    std::vector<TSessionReport> Sessions;
};

// "2026-03-04T05:06:07+01:00": local time with its offset from UTC.
std::string IsoLocalTime(std::chrono::system_clock::time_point time);

// The JSON document, indented by two, ending in a line break.
std::string SummaryJson(const TCmdLineReport& report);

// Writes the text to a temporary file beside `file` and renames it over `file`, so that a reader
// sees the old document or the whole new one. "-" writes to standard output. Throws
// std::runtime_error with the file name and the system's reason.
void WriteSummary(const std::filesystem::path& file, const std::string& text);

}  // namespace ostrella
