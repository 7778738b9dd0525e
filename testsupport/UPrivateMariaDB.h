// A MariaDB server of the test program's own, for tests that kill or restart the server: the
// shared test server must never be touched that way. It lives in a temporary folder on a free
// loopback port, with the database "ostrella_test" and a user of that name; starting takes a
// few seconds, so a test program starts it once (Shared) and every test uses it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "testsupport/UTestSupport.h"

namespace ostrella::test {

class TPrivateMariaDB {
public:
    // The program's server, started at the first call; stopped and removed at exit. Null when
    // mariadbd is not installed; throws std::runtime_error (with the server's error log) when it
    // does not start.
    static TPrivateMariaDB* Shared();

    ~TPrivateMariaDB();
    TPrivateMariaDB(const TPrivateMariaDB&) = delete;
    TPrivateMariaDB& operator=(const TPrivateMariaDB&) = delete;

    const TMariaDbAddress& Address() const { return m_address; }
    bool Running() const { return m_pid > 0; }
    // Kills the server at once (SIGKILL), as a crash would, and waits until it is gone.
    void Kill();
    // Starts the server again on the same data and port; waits (at most 60 s) until it answers.
    void Start();
    // Stops the server's process (SIGSTOP), as a hung machine would, and lets it go on (SIGCONT).
    void Pause();
    void Resume();
    // Runs a statement as root (over the socket), e.g. to set a global variable.
    void RootExecute(const std::string& sql) const;

private:
    TPrivateMariaDB();
    void Launch();
    bool Answers() const;

    std::filesystem::path m_dir;
    TMariaDbAddress m_address;
    pid_t m_pid = -1;
};

}  // namespace ostrella::test
