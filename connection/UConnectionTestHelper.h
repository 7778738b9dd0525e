// Helpers of the connection tests: connection parameters of the test MariaDB and the test
// SSH server's address (started by scripts/lib/service-sshd.sh).
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "connection/UMysqlConnection.h"
#include "testsupport/UTestSupport.h"

namespace ostrella::test {

inline TMysqlConnectParams ConnectParamsOf(const TMariaDbAddress& server) {
    TMysqlConnectParams params;
    params.host = server.host;
    params.port = server.port;
    params.user = server.user;
    params.password = server.password;
    params.database = server.database;
    return params;
}

// OSTRELLA_TEST_SSH_HOST, _PORT, _USER, _PASSWORD, _KNOWN_HOSTS.
struct TSshdAddress {
    std::string host;
    unsigned port = 0;
    std::string user;
    std::string password;
    std::string knownHosts;  // a known_hosts file that holds the server's host key
};

inline std::optional<TSshdAddress> SshdFromEnvironment() {
    const auto env = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value ? value : "";
    };
    if (env("OSTRELLA_TEST_SSH_PORT").empty()) return std::nullopt;
    TSshdAddress a;
    a.host = env("OSTRELLA_TEST_SSH_HOST");
    if (a.host.empty()) a.host = "127.0.0.1";
    a.port = static_cast<unsigned>(std::stoul(env("OSTRELLA_TEST_SSH_PORT")));
    a.user = env("OSTRELLA_TEST_SSH_USER");
    a.password = env("OSTRELLA_TEST_SSH_PASSWORD");
    a.knownHosts = env("OSTRELLA_TEST_SSH_KNOWN_HOSTS");
    return a;
}

}  // namespace ostrella::test

// Puts the test SSH server's address into `var`; skips without one outside CI, fails under CI.
#define OSTRELLA_REQUIRE_SSHD(var)                                                           \
    const auto var##_opt = ::ostrella::test::SshdFromEnvironment();                         \
    if (!var##_opt) {                                                                        \
        if (::ostrella::test::UnderCi())                                                     \
            FAIL() << "OSTRELLA_TEST_SSH_PORT is not set; scripts/test starts the SSH server"; \
        GTEST_SKIP() << "no test SSH server (run scripts/test)";                             \
    }                                                                                        \
    const ::ostrella::test::TSshdAddress& var = *var##_opt
