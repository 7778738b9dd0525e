// Downloads over libcurl into a temporary file that replaces the target only on success.
#include "source/UFileDownloader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

namespace ostrella {

namespace {

// Guards the process-wide default CA file, so that setting it and reading it from different
// threads do not race.
std::mutex g_defaultCaMutex;
std::filesystem::path g_defaultCaFile;

// curl_global_init runs once per process, however many downloaders are constructed.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lets TCurlHandle free the easy handle on every exit, including the exceptions thrown by fail.
struct TCurlCloser {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using TCurlHandle = std::unique_ptr<CURL, TCurlCloser>;

// Only A to Z are changed and other bytes are kept, so header names compare without any locale
// effects.
std::string LowerAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

// Strips only trailing CR, LF and blanks: "HTTP/1.1 404 Not Found\r\n" becomes "HTTP/1.1 404 Not
// Found".
std::string TrimLine(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == ' ')) --end;
    return std::string(text.substr(0, end));
}

// A temporary file beside the target, created exclusively so that no other file is touched.
// The name starts with the target's name so that a leftover (after a crash) is recognisable.
struct TTempFile {
    std::filesystem::path path;
    int fd = -1;

    // Unless MoveTo succeeded, the partial file is closed and deleted here, so every failure and
    // every stop leave the target as it was.
    ~TTempFile() {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }

    // Returns an error text, or the empty text on success.
    std::string Create(const std::filesystem::path& target) {
        std::random_device device;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[32];
            // For a target "data.csv" the candidate is "data.csv." plus eight hex digits of a
            // random value plus ".download".
            std::snprintf(suffix, sizeof suffix, ".%08x.download", static_cast<unsigned>(device()));
            std::filesystem::path candidate = target;
            candidate += suffix;
            // O_EXCL makes the call fail with EEXIST when the name exists, so an existing file or
            // link is never opened; the umask reduces the 0666 mode.
            fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                path = candidate;
                return {};
            }
            // Any error other than a name clash ends the attempt at once; a clash tries a new
            // random name, up to 100 times.
            if (errno != EEXIST) return std::strerror(errno);
        }
        return std::strerror(EEXIST);
    }

    // Closes the file; returns an error text, or the empty text.
    std::string Close() {
        // fd is cleared before close, so the destructor never closes the descriptor a second time,
        // even when close fails.
        const int handle = fd;
        fd = -1;
        if (handle >= 0 && ::close(handle) != 0) return std::strerror(errno);
        return {};
    }

    // Moves the file onto the target; returns an error text, or the empty text.
    std::string MoveTo(const std::filesystem::path& target) {
        std::error_code error;
        std::filesystem::rename(path, target, error);
        if (error) return error.message();
        // Clearing the path keeps the destructor from deleting the file that now sits at the
        // target.
        path.clear();
        return {};
    }
};

}  // namespace

// State of one transfer, shared with libcurl's callbacks.
struct TFileDownloader::TTransfer {
    // Download's stack holds the transfer, and libcurl gets its address as callback data, so it
    // must outlive curl_easy_perform.
    TTransfer(TFileDownloader& o, CURL* c, TTempFile& f) : owner(o), curl(c), file(f) {}

    TFileDownloader& owner;
    CURL* curl;
    TTempFile& file;
    // Of the response being received (reset at every status line, so redirects don't count).
    std::string statusLine;
    bool chunked = false;
    // Set once WorkBegin has been called, so WorkBegin runs exactly once per download.
    bool begun = false;
    int64_t received = 0;
    // Non-zero when a status of 400 or more ended the transfer.
    long failedStatus = 0;
    std::string writeError;

    static size_t OnHeader(char* buffer, size_t size, size_t count, void* user) {
        auto& self = *static_cast<TTransfer*>(user);
        const std::string_view line(buffer, size * count);
        // Every response in a redirect chain starts with its own status line, so resetting chunked
        // here makes only the final response's headers count.
        if (line.starts_with("HTTP/")) {
            self.statusLine = TrimLine(line);
            self.chunked = false;
        } else {
            const std::string lower = LowerAscii(line);
            // Lower-cased so that "Transfer-Encoding: Chunked" matches as well.
            if (lower.starts_with("transfer-encoding:") && lower.find("chunked") != std::string::npos) {
                self.chunked = true;
            }
        }
        // Returning less than the full size would make libcurl abort the transfer.
        return size * count;
    }

    static size_t OnWrite(char* buffer, size_t size, size_t count, void* user) {
        auto& self = *static_cast<TTransfer*>(user);
        const size_t bytes = size * count;
        // Returning 0 makes libcurl end with a write error; Download tests Stopped first, so a
        // stop is not reported as a failed write.
        if (self.owner.Stopped()) return 0;
        if (!self.begun) {
            long status = 0;
            // Read at the first body bytes, after the final headers, so a redirect's 3xx status is
            // never seen here.
            curl_easy_getinfo(self.curl, CURLINFO_RESPONSE_CODE, &status);
            if (status >= 400) {
                // The body of an error page is not the file; stop reading it.
                self.failedStatus = status;
                return 0;
            }
            curl_off_t length = -1;
            // Stays -1 when the server sent no length; WorkBegin then treats the size as unknown.
            curl_easy_getinfo(self.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            self.begun = true;
            self.owner.WorkBegin(length, self.chunked);
        }
        size_t done = 0;
        while (done < bytes) {
            // write may accept fewer bytes than asked, so this loops until every byte is written,
            // retrying after EINTR.
            const ssize_t written = ::write(self.file.fd, buffer + done, bytes - done);
            if (written < 0) {
                if (errno == EINTR) continue;
                self.writeError = std::strerror(errno);
                return 0;
            }
            done += static_cast<size_t>(written);
        }
        self.received += static_cast<int64_t>(bytes);
        self.owner.Work(self.received);
        // A stop pressed while Work processed messages ends the transfer right after this chunk.
        return self.owner.Stopped() ? 0 : bytes;
    }

    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto& self = *static_cast<TTransfer*>(user);
        // Keeps the window live while the server is silent; a Stop pressed meanwhile ends the
        // transfer here.
        self.owner.m_Monitor->ProcessMessages();
        // A non-zero return aborts libcurl's transfer.
        return self.owner.Stopped() ? 1 : 0;
    }
};

// Without a monitor set, m_SilentMonitor receives the calls, so m_Monitor is never null.
TFileDownloader::TFileDownloader() : m_Monitor(&m_SilentMonitor) { GlobalInit(); }

TFileDownloader::~TFileDownloader() = default;

void TFileDownloader::SetMonitor(TDownloadMonitor* monitor) {
    m_Monitor = monitor ? monitor : &m_SilentMonitor;
}

void TFileDownloader::SetDefaultCaFile(std::filesystem::path caFile) {
    const std::lock_guard lock(g_defaultCaMutex);
    g_defaultCaFile = std::move(caFile);
}

std::filesystem::path TFileDownloader::DefaultCaFile() {
    const std::lock_guard lock(g_defaultCaMutex);
    return g_defaultCaFile;
}

void TFileDownloader::Stop() { m_Stopped = true; }

// Traced from 0: 5, 10, ..., 90, 95, then 95 > 90 drops to 80 + 5 = 85, and the cycle 85, 90, 95
// repeats without reaching 100.
int TFileDownloader::NextPseudoProgress(int current) {
    if (current > 90) current = 80;
    return current + 5;
}

void TFileDownloader::WorkBegin(int64_t contentLength, bool chunked) {
    m_ContentLength = contentLength;
    // A length of -1 or 0, or a chunked body, makes the size unknown, so the bar runs on pseudo
    // progress over a total of 100.
    m_SizeKnown = !chunked && contentLength > 0;
    m_Monitor->SetTotal(m_SizeKnown ? m_ContentLength : 100);
    m_Monitor->Start();
}

void TFileDownloader::Work(int64_t byteCount) {
    if (m_SizeKnown) {
        m_Monitor->Progress(byteCount);
    } else {
        m_PseudoProgress = NextPseudoProgress(m_PseudoProgress);
        m_Monitor->Progress(m_PseudoProgress);
    }
    m_Monitor->ProcessMessages();
}

void TFileDownloader::WorkEnd() {
    if (Stopped()) {
        m_Monitor->Progress(0);
        m_Monitor->SetMessage("Download Stopped.");
    } else {
        // Finishing at the total shows a full bar, even when pseudo progress last stood at 95.
        m_Monitor->Finish(m_SizeKnown ? m_ContentLength : 100);
        m_Monitor->SetMessage("Download Complete.");
    }
}

void TFileDownloader::Download(const std::string& url, const std::filesystem::path& path) {
    // All per-download state is reset, so one downloader can run several downloads in turn.
    m_Stopped = false;
    m_PseudoProgress = 0;
    m_ContentLength = 0;
    m_SizeKnown = false;
    m_Monitor->Reset();

    // fail always throws, so the breaks after it in the switch never run; unwinding deletes the
    // temporary file.
    const auto fail = [&](const std::string& reason) {
        m_Monitor->Progress(0);
        m_Monitor->SetMessage("Download Failed.");
        throw EDownloadError("Download of " + url + " failed: " + reason);
    };

    if (path.empty()) fail("no local file name is set");
    TTempFile file;
    if (const std::string error = file.Create(path); !error.empty()) {
        fail("can not write " + path.string() + ": " + error);
    }

    TCurlHandle handle(curl_easy_init());
    if (!handle) fail("the HTTP client could not be created");
    CURL* curl = handle.get();
    TTransfer transfer(*this, curl, file);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const std::string userAgent(kUserAgent);
    // The downloader's own CA file wins over the process default; when both are empty, no CAINFO
    // is set.
    const std::filesystem::path caFile = m_CaFile.empty() ? DefaultCaFile() : m_CaFile;

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Both lists include redirects, so a redirect to any other scheme fails as an unsupported
    // protocol.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Connections go straight to the server, as they always have; no proxy from the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the server's certificate to match the host name.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A server that sends nothing for two minutes ends the download instead of hanging a run.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 120L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TTransfer::OnWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Without 0 here, libcurl would not call the transfer-info callback that keeps the window
    // live.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TTransfer::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);

    // Stopped is checked before the result code, because a stop makes libcurl return an error code
    // of its own.
    if (Stopped()) {
        WorkEnd();
        throw EDownloadStopped("Download stopped: " + url);
    }
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // An error response without a body never reaches OnWrite, so its status is checked again
        // here.
        if (status >= 400) transfer.failedStatus = status;
    }
    if (transfer.failedStatus != 0) {
        // The status line, such as "HTTP/1.1 404 Not Found", is preferred over the bare number.
        fail(transfer.statusLine.empty() ? "HTTP status " + std::to_string(transfer.failedStatus)
                                         : transfer.statusLine);
    }
    if (code != CURLE_OK) {
        // libcurl's error buffer holds the more specific message when it was filled; otherwise the
        // generic text for the code is used.
        std::string detail = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
        switch (code) {
            case CURLE_WRITE_ERROR:
                fail("can not write " + path.string() + ": " + transfer.writeError);
                break;
            case CURLE_COULDNT_CONNECT:
                fail("could not connect to the server");
                break;
            case CURLE_COULDNT_RESOLVE_HOST:
                fail("could not resolve the host name");
                break;
            case CURLE_TOO_MANY_REDIRECTS:
                fail("too many redirects (more than " + std::to_string(kMaxRedirects) + ")");
                break;
            case CURLE_UNSUPPORTED_PROTOCOL:
                fail("only http:// and https:// addresses can be downloaded");
                break;
            case CURLE_URL_MALFORMAT:
                fail("not a valid address");
                break;
            case CURLE_PEER_FAILED_VERIFICATION:
                fail("the server's certificate was not accepted (" + detail + ")");
                break;
            case CURLE_OPERATION_TIMEDOUT:
                fail("the server did not answer in time");
                break;
            default:
                fail(detail);
        }
    }
    // A successful empty body never calls OnWrite, so WorkBegin runs here with length 0, which
    // leaves the size unknown.
    if (!transfer.begun) {
        // An empty body: the file is empty, but the download is complete.
        transfer.begun = true;
        WorkBegin(0, transfer.chunked);
    }
    // The file is closed before the move, so an error reported by close fails the download.
    if (const std::string error = file.Close(); !error.empty()) {
        fail("can not write " + path.string() + ": " + error);
    }
    // The target is replaced only at this point; every earlier failure leaves it untouched.
    if (const std::string error = file.MoveTo(path); !error.empty()) {
        fail("can not write " + path.string() + ": " + error);
    }
    WorkEnd();
}

}  // namespace ostrella
