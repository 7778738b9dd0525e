// The run summary as JSON, written atomically.
#include "app/UCmdLineSummary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/UOstrellaApp.h"

namespace ostrella {
namespace {

using nlohmann::ordered_json;

// A text or null when it is empty.
ordered_json TextOrNull(const std::string& text) { return text.empty() ? ordered_json(nullptr) : ordered_json(text); }

// Keys keep the order in which they are assigned because ordered_json is used; an empty
// rejected-rows file or error becomes null.
ordered_json ItemJson(const TItemResult& item) {
    ordered_json j;
    j["source"] = item.Source;
    j["target"] = item.Target;
    j["status"] = item.Status;
    j["rows_read"] = item.RowsRead;
    j["rows_written"] = item.RowsWritten;
    j["rows_rejected"] = item.RowsRejected;
    j["rejected_file"] = TextOrNull(item.RejectedFile);
    j["error"] = TextOrNull(item.Error);
    return j;
}

// Builds one message from the file name, the failed step and the system text for the saved error
// code; it never returns.
[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& what, int error) {
    throw std::runtime_error("cannot write the summary \"" + file.string() + "\": " + what + ": " +
                             std::strerror(error));
}

// Loops because write may store fewer bytes than asked; a call interrupted by a signal (EINTR) is
// retried, and any other failure throws.
void WriteAll(int fd, const std::string& text, const std::filesystem::path& file) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(file, "write", errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

// localtime_r fills a caller-owned struct, and strftime's %z yields "+0100". A colon is then
// inserted two characters before the end, so "2026-03-04T05:06:07+0100" becomes
// "2026-03-04T05:06:07+01:00".
std::string IsoLocalTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string result(text);
    // "+0100" becomes "+01:00".
    if (result.size() >= 5) result.insert(result.size() - 2, ":");
    return result;
}

// Top-level keys come first, then one object per session in report order, each with an items array
// that is empty when the session has no items.
std::string SummaryJson(const TCmdLineReport& report) {
    ordered_json j;
    j["program"] = "ostrella";
    j["version"] = OstrellaVersion();
    j["exit_code"] = report.ExitCode;
    j["check"] = report.Check;
    j["started"] = IsoLocalTime(report.Started);
    j["ended"] = IsoLocalTime(report.Ended);
    j["error"] = TextOrNull(report.Error);
    ordered_json sessions = ordered_json::array();
    for (const auto& session : report.Sessions) {
        ordered_json s;
        s["kind"] = session.Kind;
        s["file"] = session.File;
        s["error"] = TextOrNull(session.Error);
        ordered_json items = ordered_json::array();
        for (const auto& item : session.Summary.Items) items.push_back(ItemJson(item));
        s["items"] = items;
        sessions.push_back(s);
    }
    j["sessions"] = sessions;
    // Invalid UTF-8 in a path or message is replaced, never a reason to lose the summary.
    return j.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// "-" bypasses the temporary file and checks both the write and the flush. Otherwise the temporary
// file is made in the target's own folder, for example "out/.run.json.XXXXXX" for "out/run.json",
// so the final rename stays on one file system.
void WriteSummary(const std::filesystem::path& file, const std::string& text) {
    if (file == "-") {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
            Fail("-", "standard output", errno);
        return;
    }
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::string temp = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) Fail(file, "create a temporary file in \"" + folder.string() + "\"", errno);
    try {
        WriteAll(fd, text, file);
        // mkstemp makes the file private; the summary gets the permissions of a new file.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd, 0666 & ~mask) != 0) Fail(file, "chmod", errno);
        // The data is flushed to disk before the rename, so the name never points at a file whose
        // contents are still unwritten.
        if (::fsync(fd) != 0) Fail(file, "fsync", errno);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    // close can report a delayed write error, so on failure the temporary file is removed and
    // nothing is renamed.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        Fail(file, "close", error);
    }
    // rename replaces an existing summary in one step; if it fails, the temporary file is removed
    // and the old summary stays.
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        Fail(file, "rename", error);
    }
}

}  // namespace ostrella
