// Helpers shared by the test programs: the test servers' addresses and temporary folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace ostrella::test {

// Address of the throwaway MariaDB server that scripts/test starts, from the environment:
// OSTRELLA_TEST_MYSQL_HOST, _PORT, _USER, _PASSWORD, _DATABASE, _ROOT_PASSWORD, _SOCKET, _DIR.
struct TMariaDbAddress {
    std::string host;
    unsigned port = 0;
    std::string user;
    std::string password;
    std::string database;
    std::string rootPassword;
    std::string socket;   // the server's Unix socket, for tools that prefer it
    std::string dataDir;  // the folder scripts/services keeps the server in
};

// The server's address, or nothing when the environment names none.
std::optional<TMariaDbAddress> MariaDbFromEnvironment();

// True when running under CI (CI=true): a missing test service is then a failure, not a skip.
bool UnderCi();

// Path of a file in the source tree, e.g. SourcePath("source/testdata/books.xml").
std::filesystem::path SourcePath(const std::string& relative);

// A fresh temporary folder, removed with everything in it when the object goes.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    // Writes a file below the folder and returns its path.
    std::filesystem::path Write(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path m_path;
};

// Reads a whole file as bytes.
std::string ReadFileBytes(const std::filesystem::path& path);

// "<r>" with `records` records "<o><n>i</n><t>...</t></o>", each of `width` pseudo-random hex
// digits from `seed`: text that packs poorly, so that a packed file of it spans many pieces.
std::string PoorlyPackingRecords(int records, int width, uint64_t seed);

}  // namespace ostrella::test

// Puts the test server's address into `var`. Skips the test when no server is configured
// outside CI; fails it under CI.
#define OSTRELLA_REQUIRE_MARIADB(var)                                                       \
    const auto var##_opt = ::ostrella::test::MariaDbFromEnvironment();                     \
    if (!var##_opt) {                                                                       \
        if (::ostrella::test::UnderCi())                                                    \
            FAIL() << "OSTRELLA_TEST_MYSQL_PORT is not set; scripts/test starts the server"; \
        GTEST_SKIP() << "no test MariaDB (run scripts/test)";                               \
    }                                                                                       \
    const ::ostrella::test::TMariaDbAddress& var = *var##_opt
