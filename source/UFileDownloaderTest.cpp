// Downloads against the local test web servers that scripts/test starts (scripts/lib/service-http.sh).
#include "source/UFileDownloader.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"

namespace ostrella {
namespace {

using test::ReadFileBytes;
using test::TTempDir;

// Where the test web server can be reached: its plain and TLS base addresses, the PEM file that
// holds the certificate its TLS side presents, and the folder it serves files from, so tests can
// put files there and compare against them.
struct THttpService {
    std::string httpUrl;
    std::string httpsUrl;
    std::string caFile;
    std::filesystem::path root;
};

// Reads the four settings from the environment and gives nullopt if any one of them is unset, so a
// partly configured environment counts as no server at all.
std::optional<THttpService> HttpFromEnvironment() {
    const char* http = std::getenv("OSTRELLA_TEST_HTTP_URL");
    const char* https = std::getenv("OSTRELLA_TEST_HTTPS_URL");
    const char* ca = std::getenv("OSTRELLA_TEST_HTTPS_CA");
    const char* root = std::getenv("OSTRELLA_TEST_HTTP_ROOT");
    if (!http || !https || !ca || !root) return std::nullopt;
    return THttpService{http, https, ca, root};
}

// Declares `var` as a reference to the service found in the environment. Under CI a missing server
// fails the test; elsewhere it only skips it. The optional `var_opt` is declared in the same
// scope, so the reference stays valid for the whole test body.
#define REQUIRE_HTTP(var)                                                                     \
    const auto var##_opt = HttpFromEnvironment();                                             \
    if (!var##_opt) {                                                                         \
        if (test::UnderCi()) FAIL() << "OSTRELLA_TEST_HTTP_URL is not set; scripts/test starts the server"; \
        GTEST_SKIP() << "no test web server (run scripts/test)";                              \
    }                                                                                         \
    const THttpService& var = *var##_opt

// Records every call, and can stop the download at a chosen progress step.
class TRecordingMonitor : public TDownloadMonitor {
public:
    // Only Reset and Start go into `calls`, so that list shows their order alone; the other
    // callbacks each keep their own list. ProcessMessages is not overridden and still does
    // nothing.
    void Reset() override { calls.push_back("Reset"); }
    void SetTotal(int64_t total) override { totals.push_back(total); }
    void Start() override { calls.push_back("Start"); }
    // Passes the number of positions recorded so far, with the first step being 1, so a test can
    // act at an exact step.
    void Progress(int64_t position) override {
        positions.push_back(position);
        if (onProgress) onProgress(positions.size());
    }
    void Finish(int64_t position) override { finished.push_back(position); }
    void SetMessage(const std::string& text) override { messages.push_back(text); }

    std::vector<std::string> calls;
    std::vector<int64_t> totals;
    std::vector<int64_t> positions;
    std::vector<int64_t> finished;
    std::vector<std::string> messages;
    std::function<void(size_t)> onProgress;
};

// Files in a folder, by name: to see that a failed download leaves no temporary file behind.
std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // Sorted so the comparison does not depend on the order in which the directory is listed.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A loopback port nobody listens on (bound once, then released).
int RefusedPort() {
    // The zeroed address has port 0, so bind lets the system choose a free loopback port.
    // getsockname reads that port back, and close releases it, so nothing is listening there when
    // the test connects.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(FileDownloader, DownloadsAFileWithItsSizeAsProgressTotal) {
    REQUIRE_HTTP(web);
    TTempDir dir;
    const std::string body(20000, 'a');
    // The process id makes the name unique, so runs that share the served folder do not overwrite
    // each other's file.
    const auto name = "plain-" + std::to_string(::getpid()) + ".xml";
    const auto source = web.root / name;
    { std::ofstream(source, std::ios::binary) << body; }
    const auto target = dir.Path() / "orders.xml";

    TRecordingMonitor monitor;
    TFileDownloader downloader;
    downloader.SetMonitor(&monitor);
    downloader.Download(web.httpUrl + "/" + name, target);
    std::filesystem::remove(source);

    EXPECT_EQ(ReadFileBytes(target), body);
    // 20000 bytes with a known length give exactly one SetTotal of 20000, and the last position
    // equals it. A folder that holds only the target shows that the temporary file was renamed,
    // not left beside it.
    EXPECT_EQ(downloader.ContentLength(), 20000);
    EXPECT_EQ(monitor.totals, std::vector<int64_t>{20000});
    ASSERT_FALSE(monitor.positions.empty());
    EXPECT_TRUE(std::is_sorted(monitor.positions.begin(), monitor.positions.end()));
    EXPECT_EQ(monitor.positions.back(), 20000);
    EXPECT_EQ(monitor.finished, std::vector<int64_t>{20000});
    EXPECT_EQ(monitor.messages, std::vector<std::string>{"Download Complete."});
    EXPECT_EQ(monitor.calls, (std::vector<std::string>{"Reset", "Start"}));
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"orders.xml"});
}

TEST(FileDownloader, FollowsRedirectsAndReplacesTheTarget) {
    REQUIRE_HTTP(web);
    TTempDir dir;
    const auto target = dir.Write("orders.xml", "old content");
    TFileDownloader downloader;
    // No monitor is set, so the silent one is used. The content that finally arrives after the
    // redirect replaces the existing "old content".
    downloader.Download(web.httpUrl + "/redirect", target);
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(web.root / "data.xml"));
}

TEST(FileDownloader, SendsTheBrowserUserAgent) {
    REQUIRE_HTTP(web);
    TTempDir dir;
    const auto target = dir.Path() / "agent.txt";
    TFileDownloader downloader;
    downloader.Download(web.httpUrl + "/agent", target);
    // The leading TAB is white space before the header value, which the server drops.
    EXPECT_EQ(ReadFileBytes(target), "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:60.0) Gecko/20100101 Firefox/60.0");
}

TEST(FileDownloader, TrustsAServerWhoseCertificateIsInTheCaFile) {
    REQUIRE_HTTP(web);
    TTempDir dir;
    const auto target = dir.Path() / "secure.xml";
    TFileDownloader downloader;
    downloader.SetCaFile(web.caFile);
    // With the server's CA file trusted, the TLS connection and the redirect behind it succeed.
    downloader.Download(web.httpsUrl + "/redirect", target);
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(web.root / "data.xml"));
}

TEST(FileDownloader, UsesTheProcessWideCaFileWhenItHasNoneOfItsOwn) {
    REQUIRE_HTTP(web);
    TTempDir dir;
    const auto target = dir.Path() / "secure.xml";
    TFileDownloader::SetDefaultCaFile(web.caFile);
    TFileDownloader downloader;
    // EXPECT_NO_THROW keeps the test running after a failure, so the process-wide CA file is
    // always cleared again. Otherwise later tests, such as the untrusted-certificate case, would
    // trust the server too.
    EXPECT_NO_THROW(downloader.Download(web.httpsUrl + "/data.xml", target));
    TFileDownloader::SetDefaultCaFile({});
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(web.root / "data.xml"));
}

TEST(FileDownloader, ShowsPseudoProgressWhenTheSizeIsUnknown) {
    REQUIRE_HTTP(web);
    TTempDir dir;
    TRecordingMonitor monitor;
    TFileDownloader downloader;
    downloader.SetMonitor(&monitor);
    // 24 pieces of 50 bytes, sent with delays and no known size, so the downloader has to show
    // pseudo progress instead of a real total.
    downloader.Download(web.httpUrl + "/slow?chunks=24&delay=0.04&size=50", dir.Path() / "chunked.xml");

    EXPECT_EQ(ReadFileBytes(dir.Path() / "chunked.xml"), std::string(24 * 50, 'x'));
    EXPECT_EQ(monitor.totals, std::vector<int64_t>{100});
    // One step of 5 per received piece, from 5 up to 95, then round 85, 90, 95.
    ASSERT_GE(monitor.positions.size(), 2u);
    int expected = 0;
    for (const int64_t position : monitor.positions) {
        // Mirrors NextPseudoProgress: 5, 10, … 90, 95, then 85 because 95 is above 90, then 90,
        // 95, 85 and so on, one step per received piece.
        expected = expected > 90 ? 85 : expected + 5;
        EXPECT_EQ(position, expected);
    }
    // At the end, the position jumps to the pseudo total of 100.
    EXPECT_EQ(monitor.finished, std::vector<int64_t>{100});
    EXPECT_EQ(monitor.messages, std::vector<std::string>{"Download Complete."});
}

struct TPseudoCase {
    int current;
    int next;
};
class PseudoProgress : public testing::TestWithParam<TPseudoCase> {};
TEST_P(PseudoProgress, StepsByFiveAndFallsBackAboveNinety) {
    EXPECT_EQ(TFileDownloader::NextPseudoProgress(GetParam().current), GetParam().next);
}
// Covers plain steps of 5 as well as 95, the only value above 90 that the sequence reaches, which
// falls back to 85.
INSTANTIATE_TEST_SUITE_P(Cases, PseudoProgress,
                         testing::Values(TPseudoCase{0, 5}, TPseudoCase{5, 10}, TPseudoCase{85, 90},
                                         TPseudoCase{90, 95}, TPseudoCase{95, 85}),
    test::NameBy([](const TPseudoCase& c) { return std::to_string(c.current) + " to " + std::to_string(c.next); }));

TEST(FileDownloader, StopEndsTheDownloadAndKeepsTheOldFile) {
    REQUIRE_HTTP(web);
    TTempDir dir;
    const auto target = dir.Write("orders.xml", "old content");
    TRecordingMonitor monitor;
    TFileDownloader downloader;
    downloader.SetMonitor(&monitor);
    // Stop is called from inside the monitor callback on the downloading thread, at the third
    // progress step, so the download ends in the middle of the transfer.
    monitor.onProgress = [&](size_t steps) {
        if (steps == 3) downloader.Stop();
    };
    // 200 pieces with a 0.05 s delay keep the transfer running long enough that it cannot finish
    // before the third step.
    const std::string url = web.httpUrl + "/slow?chunks=200&delay=0.05&size=10";
    try {
        downloader.Download(url, target);
        FAIL() << "no exception";
    } catch (const EDownloadStopped& e) {
        EXPECT_STREQ(e.what(), ("Download stopped: " + url).c_str());
    }
    EXPECT_TRUE(downloader.Stopped());
    EXPECT_EQ(ReadFileBytes(target), "old content");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"orders.xml"});
    // After a stop, the monitor's position is set back to 0, and the only message shown is the
    // stopped one.
    EXPECT_EQ(monitor.positions.back(), 0);
    EXPECT_EQ(monitor.messages, std::vector<std::string>{"Download Stopped."});
}

// Each failure leaves an existing target as it was and no temporary file beside it.
struct TFailureCase {
    const char* name;
    // A function of the service rather than a fixed address, because the server's address is only
    // known when the test runs.
    std::function<std::string(const THttpService&)> url;
    // The text expected after "failed: ". For HTTP errors this is the status line the server
    // sends, so the 404 for a missing file carries the server's own reason phrase.
    const char* reason;
    // Whether the server's CA file is trusted, so that a host-name mismatch can be told apart from
    // an untrusted certificate.
    bool trustCa;
};

class FileDownloaderFailure : public testing::TestWithParam<TFailureCase> {};

TEST_P(FileDownloaderFailure, ReportsTheUrlAndTheReason) {
    REQUIRE_HTTP(web);
    const TFailureCase& c = GetParam();
    TTempDir dir;
    const auto target = dir.Write("orders.xml", "old content");
    TRecordingMonitor monitor;
    TFileDownloader downloader;
    downloader.SetMonitor(&monitor);
    if (c.trustCa) downloader.SetCaFile(web.caFile);
    const std::string url = c.url(web);
    try {
        downloader.Download(url, target);
        FAIL() << "no exception";
    } catch (const EDownloadError& e) {
        EXPECT_EQ(std::string(e.what()), "Download of " + url + " failed: " + c.reason);
    }
    EXPECT_EQ(ReadFileBytes(target), "old content");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"orders.xml"});
    EXPECT_EQ(monitor.messages, std::vector<std::string>{"Download Failed."});
    ASSERT_FALSE(monitor.positions.empty());
    // Even a failure reports at least one progress position, and the last one is 0.
    EXPECT_EQ(monitor.positions.back(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileDownloaderFailure,
    testing::Values(
        TFailureCase{"Status404", [](const THttpService& w) { return w.httpUrl + "/status/404"; },
                     "HTTP/1.1 404 Not Found", false},
        TFailureCase{"Status500", [](const THttpService& w) { return w.httpUrl + "/status/500"; },
                     "HTTP/1.1 500 Internal Server Error", false},
        TFailureCase{"MissingFile", [](const THttpService& w) { return w.httpUrl + "/no-such-file.xml"; },
                     "HTTP/1.1 404 File not found", false},
        TFailureCase{"RedirectLoop", [](const THttpService& w) { return w.httpUrl + "/redirect-loop"; },
                     "too many redirects (more than 15)", false},
        TFailureCase{"ConnectionRefused",
                     [](const THttpService&) { return "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/data.xml"; },
                     "could not connect to the server", false},
        TFailureCase{"UntrustedCertificate", [](const THttpService& w) { return w.httpsUrl + "/data.xml"; },
                     "the server's certificate was not accepted (SSL certificate problem: self-signed certificate)",
                     false},
        TFailureCase{"HostNameNotInCertificate",
                     [](const THttpService& w) {
                         // The certificate names localhost only.
                         std::string url = w.httpsUrl;
                         // 9 is the length of "localhost". Using the numeric address reaches the
                         // same server, but the name no longer matches the certificate, while the
                         // certificate itself is trusted through trustCa.
                         url.replace(url.find("localhost"), 9, "127.0.0.1");
                         return url + "/data.xml";
                     },
                     "the server's certificate was not accepted (SSL: no alternative certificate subject name "
                     "matches target host name '127.0.0.1')",
                     true},
        TFailureCase{"LocalFileAddress", [](const THttpService&) { return std::string("file:///etc/passwd"); },
                     "only http:// and https:// addresses can be downloaded", false}),
    [](const testing::TestParamInfo<TFailureCase>& param) { return param.param.name; });

TEST(FileDownloader, FailsWhenTheTargetFolderDoesNotExist) {
    REQUIRE_HTTP(web);
    TTempDir dir;
    const auto target = dir.Path() / "missing" / "orders.xml";
    // The parent folder of the target does not exist, so the temporary file beside it cannot be
    // created, and the error carries the system's reason.
    const std::string url = web.httpUrl + "/data.xml";
    TFileDownloader downloader;
    try {
        downloader.Download(url, target);
        FAIL() << "no exception";
    } catch (const EDownloadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Download of " + url + " failed: can not write " + target.string() + ": No such file or directory");
    }
    // A failed download does not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
}

TEST(FileDownloader, AnEmptyBodyGivesAnEmptyFile) {
    REQUIRE_HTTP(web);
    TTempDir dir;
    const auto name = "empty-" + std::to_string(::getpid()) + ".xml";
    { std::ofstream(web.root / name, std::ios::binary); }
    const auto target = dir.Write("orders.xml", "old content");
    TRecordingMonitor monitor;
    TFileDownloader downloader;
    downloader.SetMonitor(&monitor);
    downloader.Download(web.httpUrl + "/" + name, target);
    std::filesystem::remove(web.root / name);
    EXPECT_EQ(ReadFileBytes(target), "");
    // An empty body gets the total 100, the one used for an unknown size, and still completes
    // normally, replacing the old content with an empty file.
    EXPECT_EQ(monitor.totals, std::vector<int64_t>{100});
    EXPECT_EQ(monitor.messages, std::vector<std::string>{"Download Complete."});
}

// No server is required: the empty local path is rejected with its own message before any download
// result matters.
TEST(FileDownloader, NeedsALocalFileName) {
    TFileDownloader downloader;
    try {
        downloader.Download("http://127.0.0.1:1/data.xml", "");
        FAIL() << "no exception";
    } catch (const EDownloadError& e) {
        EXPECT_STREQ(e.what(), "Download of http://127.0.0.1:1/data.xml failed: no local file name is set");
    }
}

}  // namespace
}  // namespace ostrella
