// Per-user folders: XDG locations, creation and its failure.
#include "util/UUserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using test::TTempDir;

// Sets (or, with nothing, unsets) an environment variable for the life of the object.
class TEnvironmentVariable {
public:
    // The old value is saved before the change. A nullopt value unsets the variable.
    TEnvironmentVariable(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    // Restores the saved value, or unsets the variable if it had none, so one test's environment
    // does not reach the next.
    ~TEnvironmentVariable() {
        if (m_old) ::setenv(m_name, m_old->c_str(), 1);
        else ::unsetenv(m_name);
    }
    // Copying is refused so that each saved value is restored exactly once.
    TEnvironmentVariable(const TEnvironmentVariable&) = delete;
    TEnvironmentVariable& operator=(const TEnvironmentVariable&) = delete;

private:
    // Points to the caller's string, which must outlive the object; the tests pass literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// A second call finds the existing folder and returns the same path.
TEST(UserDataFolder, CreatedBelowXdgConfigHome) {
    const TTempDir dir;
    const TEnvironmentVariable config("XDG_CONFIG_HOME", (dir.Path() / "config").string());
    const auto folder = GetUserDataFolder("Ostrella");
    EXPECT_EQ(folder, dir.Path() / "config" / "Ostrella" / "");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(GetUserDataFolder("Ostrella"), folder);
}

// A relative XDG_CONFIG_HOME is ignored, so the folders fall back to HOME/.config.
TEST(UserDataFolder, RelativeXdgConfigHomeIgnored) {
    const TTempDir dir;
    const TEnvironmentVariable config("XDG_CONFIG_HOME", "relative/config");
    const TEnvironmentVariable home("HOME", dir.Path().string());
    EXPECT_EQ(RoamingAppDataFolder(), dir.Path() / ".config");
    EXPECT_EQ(GetUserDataFolder("imp"), dir.Path() / ".config" / "imp" / "");
}

// A regular file at the configuration path makes creation fail. The message names the wanted
// folder, including its closing separator.
TEST(UserDataFolder, FailureNamesTheFolder) {
    const TTempDir dir;
    const auto blocker = dir.Write("config", "a file where the folder should be");
    const TEnvironmentVariable config("XDG_CONFIG_HOME", blocker.string());
    try {
        GetUserDataFolder("Ostrella");
        FAIL() << "no exception";
    } catch (const EOstrellaError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create \"" + (blocker / "Ostrella" / "").string() + "\"");
    }
}

// environment and userDirs leave the variable unset or the file absent when they are nullopt.
struct TDocumentsCase {
    const char* name;
    std::optional<std::string> environment;  // XDG_DOCUMENTS_DIR, "<tmp>" replaced
    std::optional<std::string> userDirs;     // content of user-dirs.dirs
    std::string expected;                    // below the temporary home
};

class Documents : public testing::TestWithParam<TDocumentsCase> {};

// HOME and XDG_CONFIG_HOME both point into a fresh temporary folder, so user-dirs.dirs is read
// from its cfg folder. The environment value is appended to the temporary path, and the first
// "<tmp>" in the file content is replaced by that path.
TEST_P(Documents, Found) {
    const TTempDir dir;
    const TEnvironmentVariable home("HOME", dir.Path().string());
    const TEnvironmentVariable config("XDG_CONFIG_HOME", (dir.Path() / "cfg").string());
    std::optional<std::string> environment = GetParam().environment;
    if (environment) environment = dir.Path().string() + *environment;
    const TEnvironmentVariable documents("XDG_DOCUMENTS_DIR", environment);
    if (GetParam().userDirs) {
        std::string content = *GetParam().userDirs;
        if (const auto at = content.find("<tmp>"); at != std::string::npos) content.replace(at, 5, dir.Path().string());
        dir.Write("cfg/user-dirs.dirs", content);
    }
    // An empty expected value stands for the temporary home itself.
    const auto expected = GetParam().expected.empty() ? dir.Path() : dir.Path() / GetParam().expected;
    EXPECT_EQ(DocumentsFolder(), expected);
}

// The environment variable wins over the file entry. Comment lines and other entries in the file
// are skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, Documents,
    testing::Values(
        TDocumentsCase{"Default", std::nullopt, std::nullopt, "Documents"},
        TDocumentsCase{"Environment", "/Docs", "XDG_DOCUMENTS_DIR=\"$HOME/Other\"\n", "Docs"},
        TDocumentsCase{"UserDirsHome", std::nullopt,
                       "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
                       "Dokumente"},
        TDocumentsCase{"UserDirsAbsolute", std::nullopt, "XDG_DOCUMENTS_DIR=\"<tmp>/abs\"\n", "abs"},
        TDocumentsCase{"UserDirsHomeItself", std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", ""},
        TDocumentsCase{"UserDirsRelativeIgnored", std::nullopt, "XDG_DOCUMENTS_DIR=\"rel\"\n", "Documents"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace ostrella
