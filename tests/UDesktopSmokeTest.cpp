// The desktop program started without arguments: under a display it opens its window and ends
// through "Exit" with code 0; without one it says why and ends with a non-zero code, without
// Qt's abort.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testsupport/UImportRun.h"
#include "testsupport/UTestSupport.h"

namespace fs = std::filesystem;
using ostrella::test::Quote;
using ostrella::test::ReadFileBytes;
using ostrella::test::TTempDir;

namespace {

struct TRun {
    int exitCode = -1;
    std::string err;
};

// Runs `command` in `dir` with HOME and the config folder below it and no display variables.
TRun RunShell(const fs::path& dir, const std::string& command) {
    fs::create_directories(dir / "home" / "config");
    const fs::path err = dir / "err.txt";
    const std::string cmd = "cd " + Quote(dir.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM" +
                            " -u QT_SCALE_FACTOR HOME=" + Quote((dir / "home").string()) +
                            " XDG_CONFIG_HOME=" + Quote((dir / "home" / "config").string()) + " " + command +
                            " </dev/null >/dev/null 2>" + Quote(err.string());
    const int status = std::system(cmd.c_str());
    TRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadFileBytes(err);
    return run;
}

bool HasTool(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

}  // namespace

TEST(DesktopSmoke, WithoutDisplaySaysSoAndFails) {
    const TTempDir dir;
    const TRun run = RunShell(dir.Path(), "timeout 60 " + Quote(OSTRELLA_EXE));
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("no display to open the window on"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("session=FILE"), std::string::npos) << run.err;
    // Nothing of Qt's own abort.
    EXPECT_EQ(run.err.find("qt.qpa"), std::string::npos) << run.err;
}

TEST(DesktopSmoke, UnreachableDisplaySaysSoAndFails) {
    const TTempDir dir;
    const TRun run = RunShell(dir.Path(), "DISPLAY=:987 timeout 60 " + Quote(OSTRELLA_EXE));
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("cannot open the display \":987\""), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("qt.qpa"), std::string::npos) << run.err;
}

TEST(DesktopSmoke, ExitEndsTheWindowWithCodeZero) {
    if (!HasTool("xvfb-run") || !HasTool("xdotool")) {
        if (ostrella::test::UnderCi()) FAIL() << "xvfb-run or xdotool is missing (scripts/install-deps)";
        GTEST_SKIP() << "xvfb-run or xdotool is missing (scripts/install-deps)";
    }
    const TTempDir dir;
    const TRun run = RunShell(dir.Path(), "timeout 120 xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp' " +
                                              Quote(OSTRELLA_SOURCE_DIR "/tests/desktop-smoke.sh") + " " +
                                              Quote(OSTRELLA_EXE));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The window remembered its place for the next start.
    const std::string state = ReadFileBytes(dir.Path() / "home" / "config" / "Ostrella" / "state.ini");
    EXPECT_NE(state.find("MainForm="), std::string::npos) << state;
}
