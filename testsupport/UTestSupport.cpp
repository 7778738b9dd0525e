// Test helpers: environment of the test services, temporary folders, file reading.
#include "testsupport/UTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace ostrella::test {
namespace {

// An unset variable and an empty one read the same.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::optional<TMariaDbAddress> MariaDbFromEnvironment() {
    const std::string port = Env("OSTRELLA_TEST_MYSQL_PORT");
    if (port.empty()) return std::nullopt;
    TMariaDbAddress a;
    a.host = Env("OSTRELLA_TEST_MYSQL_HOST");
    if (a.host.empty()) a.host = "127.0.0.1";
    a.port = static_cast<unsigned>(std::stoul(port));
    a.user = Env("OSTRELLA_TEST_MYSQL_USER");
    a.password = Env("OSTRELLA_TEST_MYSQL_PASSWORD");
    a.database = Env("OSTRELLA_TEST_MYSQL_DATABASE");
    a.rootPassword = Env("OSTRELLA_TEST_MYSQL_ROOT_PASSWORD");
    a.socket = Env("OSTRELLA_TEST_MYSQL_SOCKET");
    a.dataDir = Env("OSTRELLA_TEST_MYSQL_DIR");
    return a;
}

bool UnderCi() { return Env("CI") == "true"; }

std::filesystem::path SourcePath(const std::string& relative) {
    // OSTRELLA_SOURCE_DIR is compiled in, so the result does not depend on the working directory.
    return std::filesystem::path(OSTRELLA_SOURCE_DIR) / relative;
}

TTempDir::TTempDir() {
    // Names come from two random_device values in hex. create_directory returns false for an
    // existing name, which retries with a new one; other errors throw.
    std::random_device device;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        std::ostringstream name;
        name << "ostrella-test-" << std::hex << device() << device();
        m_path = base / name.str();
        if (std::filesystem::create_directory(m_path)) break;
    }
}

TTempDir::~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

// Creates the parent folders, so `name` may contain subfolders. Writes in binary mode, so the
// bytes stay unchanged, and replaces any existing file.
std::filesystem::path TTempDir::Write(const std::string& name, const std::string& content) const {
    const auto path = m_path / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Records are numbered from 0. Each digit takes one 64-bit linear congruential step and uses its
// top four bits, so the same seed always gives the same text. Zero or fewer records gives just the
// root element.
std::string PoorlyPackingRecords(int records, int width, uint64_t seed) {
    std::string xml = "<r>\n";
    uint64_t state = seed;
    static const char* const kHex = "0123456789abcdef";
    for (int i = 0; i < records; ++i) {
        xml += "<o><n>" + std::to_string(i) + "</n><t>";
        for (int k = 0; k < width; ++k) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            xml += kHex[(state >> 60) & 15];
        }
        xml += "</t></o>\n";
    }
    return xml + "</r>\n";
}

}  // namespace ostrella::test
