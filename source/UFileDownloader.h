// Downloads a source file from an HTTP or HTTPS address into a local path, with progress and stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/UErrors.h"

namespace ostrella {

// What the downloader reports its progress to. Every operation does nothing here, so this class
// is also the silent monitor used when there is no window. The window's progress monitor adapts
// these calls to its bar and labels.
class TDownloadMonitor {
public:
    virtual ~TDownloadMonitor() = default;
    // Position 0, labels empty.
    virtual void Reset() {}
    // The total the position runs up to (the content length, or 100 when the size is unknown).
    virtual void SetTotal(int64_t /*total*/) {}
    // Notes the start time of the transfer (for elapsed and remaining times).
    virtual void Start() {}
    // The current position.
    virtual void Progress(int64_t /*position*/) {}
    // The transfer ended; the position goes to `position`.
    virtual void Finish(int64_t /*position*/) {}
    // A message for the user: "Download Complete.", "Download Stopped.", "Download Failed.".
    virtual void SetMessage(const std::string& /*text*/) {}
    // Lets the window handle pending events (repaint, a press on Stop). Called after every
    // progress step and while the transfer waits for data.
    virtual void ProcessMessages() {}
};

// A download that was stopped by the user (Stop); the target file is left untouched.
class EDownloadStopped : public EOstrellaError {
public:
    using EOstrellaError::EOstrellaError;
};

// A download that failed: HTTP status of 400 or more, redirect loop, connection refused, TLS
// verification failure, a target that cannot be written. The target file is left untouched.
class EDownloadError : public EOstrellaError {
public:
    using EOstrellaError::EOstrellaError;
};

// One download (create, Download, free). Downloads run on the calling thread; Stop may be called
// from a monitor callback or from another thread.
//
// Safety: only http:// and https:// addresses are fetched (also after redirects); HTTPS requires
// TLS 1.2 or newer with certificate and host-name verification against the system's trusted
// certificates, or against the CA file set by SetCaFile / SetDefaultCaFile. The body is written to
// a temporary file beside the target, which replaces the target only when the whole body arrived.
class TFileDownloader {
public:
    // A TAB followed by the browser identification the servers expect.
    static constexpr std::string_view kUserAgent =
        "\tMozilla/5.0 (Windows NT 10.0; Win64; x64; rv:60.0) Gecko/20100101 Firefox/60.0";
    // Redirects followed before a download fails as a redirect loop.
    static constexpr long kMaxRedirects = 15;

    TFileDownloader();
    ~TFileDownloader();
    TFileDownloader(const TFileDownloader&) = delete;
    TFileDownloader& operator=(const TFileDownloader&) = delete;

    // The monitor to report to (not owned; must outlive Download). nullptr gives the silent one.
    void SetMonitor(TDownloadMonitor* monitor);

    // Downloads url into path (replacing an existing file only on success). Follows redirects.
    // Throws EDownloadStopped ("Download stopped: " + url) after Stop, EDownloadError otherwise;
    // messages name the URL, e.g. "Download of http://h/x.xml failed: HTTP 404 Not Found".
    void Download(const std::string& url, const std::filesystem::path& path);
    // Ends the running download at its next step.
    void Stop();

    // A PEM file of certificates trusted for HTTPS instead of the system's store; empty: the
    // process-wide default (SetDefaultCaFile), and when that is empty too, the system store.
    void SetCaFile(std::filesystem::path caFile) { m_CaFile = std::move(caFile); }
    static void SetDefaultCaFile(std::filesystem::path caFile);
    static std::filesystem::path DefaultCaFile();

    int64_t ContentLength() const { return m_ContentLength; }
    int PseudoProgress() const { return m_PseudoProgress; }
    bool Stopped() const { return m_Stopped.load(); }

    // The pseudo position after `current` when the size is unknown: back to 80 above 90, then
    // 5 more (5, 10, ... 95, 85, 90, 95, 85, ...).
    static int NextPseudoProgress(int current);

private:
    struct TTransfer;
    friend struct TTransfer;

    void WorkBegin(int64_t contentLength, bool chunked);
    void Work(int64_t byteCount);
    void WorkEnd();

    TDownloadMonitor m_SilentMonitor;
    TDownloadMonitor* m_Monitor;
    std::filesystem::path m_CaFile;
    int64_t m_ContentLength = 0;
    bool m_SizeKnown = false;
    int m_PseudoProgress = 0;
    std::atomic<bool> m_Stopped{false};
};

}  // namespace ostrella
