// Per-user state store: values under registry-style key paths in an INI file.
#include "persistence/UUserStateStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"

namespace ostrella {
namespace {

using test::ReadFileBytes;
using test::TTempDir;

TEST(IniUserStateStore, RoundTripWithoutRegardToCase) {
    const TTempDir dir;
    TIniUserStateStore store(dir.Path() / "state.ini");
    // A subkey path is formed by joining with a backslash.
    const std::string sessions = std::string(kOstrellaStateKey) + "\\SessionList";
    EXPECT_TRUE(store.WriteString(kOstrellaStateKey, "NotShowLaunch", "-1"));
    EXPECT_TRUE(store.WriteString(sessions, "File0", "/home/u/a.xif"));
    EXPECT_TRUE(store.WriteInteger(kOstrellaStateKey, "CheckUpdateDate", 46000));
    EXPECT_TRUE(store.WriteBool(kOstrellaStateKey, "NotNotifyUpdate", true));
    EXPECT_TRUE(store.WriteString(kOstrellaStateKey, "", "default value"));

    // A second store object on the same file reads the values from disk. Its reads use other
    // letter case and stray outer backslashes, which must still find them.
    const TIniUserStateStore again(dir.Path() / "state.ini");
    EXPECT_EQ(again.ReadString("software\\quorlane\\OSTRELLA", "notshowlaunch"), "-1");
    EXPECT_EQ(again.ReadString("\\Software\\Quorlane\\Ostrella\\SessionList\\", "FILE0"), "/home/u/a.xif");
    EXPECT_EQ(again.ReadInteger(kOstrellaStateKey, "CheckUpdateDate", 0), 46000);
    EXPECT_TRUE(again.ReadBool(kOstrellaStateKey, "NotNotifyUpdate", false));
    EXPECT_EQ(again.ReadString(kOstrellaStateKey, ""), "default value");
    EXPECT_EQ(again.ReadString(kOstrellaStateKey, "Missing"), std::nullopt);
    // Names keep the order in which they were first written; the unnamed value is listed as "".
    EXPECT_EQ(again.ValueNames(kOstrellaStateKey),
              (std::vector<std::string>{"NotShowLaunch", "CheckUpdateDate", "NotNotifyUpdate", ""}));
    // The new store file must be owner read and write only.
    EXPECT_EQ(std::filesystem::status(dir.Path() / "state.ini").permissions(), std::filesystem::perms(0600));
}

TEST(IniUserStateStore, SubKeysAndDeletion) {
    const TTempDir dir;
    TIniUserStateStore store(dir.Path() / "state.ini");
    const std::string list(kMysqlListStateKey);
    store.WriteString(list + "\\db1.example:3306", "Server", "db1.example");
    store.WriteString(list + "\\db2.example:3306", "Server", "db2.example");
    // This key folds to the same child as "db1.example:3306", so it must not add a third listed
    // name.
    store.WriteString(list + "\\DB1.example:3306\\Extra", "X", "1");
    EXPECT_TRUE(store.CreateKey(list + "\\empty"));
    EXPECT_TRUE(store.KeyExists(list));
    // A parent path exists as soon as any section lies below it, even with no section of its own.
    EXPECT_TRUE(store.KeyExists("Software\\Quorlane"));
    EXPECT_TRUE(store.KeyExists(list + "\\EMPTY"));
    EXPECT_FALSE(store.KeyExists(list + "\\db3.example:3306"));
    EXPECT_EQ(store.SubKeyNames(list),
              (std::vector<std::string>{"db1.example:3306", "db2.example:3306", "empty"}));
    EXPECT_EQ(store.SubKeyNames("software\\quorlane"), (std::vector<std::string>{"MysqlList"}));

    // The delete matches without regard to case and also takes the "Extra" subkey below it.
    EXPECT_TRUE(store.DeleteKey(list + "\\DB1.EXAMPLE:3306"));
    EXPECT_EQ(store.SubKeyNames(list), (std::vector<std::string>{"db2.example:3306", "empty"}));
    EXPECT_TRUE(store.DeleteValue(list + "\\db2.example:3306", "server"));
    EXPECT_EQ(store.ReadString(list + "\\db2.example:3306", "Server"), std::nullopt);
    // Deleting the last value leaves the key itself in place.
    EXPECT_TRUE(store.KeyExists(list + "\\db2.example:3306"));
}

TEST(IniUserStateStore, FailuresReadAsAbsentAndWritesReportFalse) {
    const TTempDir dir;
    // The folder does not exist, so reads find nothing and every write or key creation returns
    // false.
    TIniUserStateStore store(dir.Path() / "missing" / "state.ini");
    EXPECT_EQ(store.ReadString(kOstrellaStateKey, "NotShowLaunch"), std::nullopt);
    EXPECT_TRUE(store.ValueNames(kOstrellaStateKey).empty());
    EXPECT_FALSE(store.WriteString(kOstrellaStateKey, "NotShowLaunch", "0"));
    EXPECT_FALSE(store.CreateKey(kOstrellaStateKey));

    TIniUserStateStore good(dir.Path() / "state.ini");
    good.WriteString(kOstrellaStateKey, "A", "1");
    // Refused for the line break; the earlier value stays readable.
    EXPECT_FALSE(good.WriteString(kOstrellaStateKey, "A", "two\r\nlines"));
    EXPECT_EQ(good.ReadString(kOstrellaStateKey, "A"), "1");
}

struct TBoolCase {
    const char* text;
    std::optional<bool> expected;
};

class StateBool : public testing::TestWithParam<TBoolCase> {};

TEST_P(StateBool, Parsed) { EXPECT_EQ(ParseStateBool(GetParam().text), GetParam().expected); }

// The rows cover signed integers, leading zeros, text in mixed case, and texts that are empty,
// non-numeric, a digit followed by trailing text, and a bare sign.
INSTANTIATE_TEST_SUITE_P(Cases, StateBool,
                         testing::Values(TBoolCase{"-1", true}, TBoolCase{"1", true}, TBoolCase{"42", true},
                                         TBoolCase{"0", false}, TBoolCase{"00", false}, TBoolCase{"True", true},
                                         TBoolCase{"TRUE", true}, TBoolCase{"false", false},
                                         TBoolCase{"", std::nullopt}, TBoolCase{"yes", std::nullopt},
                                         TBoolCase{"1x", std::nullopt}, TBoolCase{"-", std::nullopt}),
    test::RowNameBy([](const TBoolCase& c) { return std::string(c.text); }));

TEST(DefaultUserStateStore, LivesInTheXdgConfigFolder) {
    const TTempDir dir;
    // The variable is saved first so that it can be restored after the test, or removed again if
    // it was unset.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    // Dropping the process-wide store before the write makes it be built from the changed
    // variable. Dropping it afterwards keeps later tests off the temporary folder.
    SetUserStateStore(nullptr);
    EXPECT_TRUE(UserStateStore().WriteString(kOstrellaStateKey, "NotShowLaunch", "0"));
    SetUserStateStore(nullptr);
    if (saved) ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    // The default file lies in the "Ostrella" folder below XDG_CONFIG_HOME, with the key as one
    // section and CRLF line ends.
    EXPECT_EQ(ReadFileBytes(dir.Path() / "Ostrella" / "state.ini"),
              "[Software\\Quorlane\\Ostrella]\r\nNotShowLaunch=0\r\n");
}

// The window and an unattended run (cron) write the same store at the same time: each write
// re-reads the file, changes one value and renames a new file into place, under a lock, so no
// value of either writer is lost and no reader ever sees half a file.
TEST(IniUserStateStore, ConcurrentWritersLoseNothing) {
    const TTempDir dir;
    const auto file = dir.Path() / "state.ini";
    constexpr int kWrites = 60;
    // A second process writes a different key of the same file at the same time.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TIniUserStateStore cron(file);
        bool ok = true;
        for (int i = 0; i < kWrites; ++i)
            ok = cron.WriteString("Software\\Quorlane\\Ostrella\\SessionList", "Cron" + std::to_string(i), "c") && ok;
        ::_exit(ok ? 0 : 1);
    }
    TIniUserStateStore window(file);
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_TRUE(window.WriteString("Software\\Quorlane\\Ostrella\\Windows", "Window" + std::to_string(i), "w"));
        // Whatever the other writer did so far, the file reads whole.
        EXPECT_EQ(window.ReadString("Software\\Quorlane\\Ostrella\\Windows", "Window0"), std::optional<std::string>("w"));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Each writer wrote 60 distinct names, so a count of 60 under each key shows that no write of
    // either was lost.
    EXPECT_EQ(window.ValueNames("Software\\Quorlane\\Ostrella\\SessionList").size(), std::size_t(kWrites));
    EXPECT_EQ(window.ValueNames("Software\\Quorlane\\Ostrella\\Windows").size(), std::size_t(kWrites));
}

}  // namespace
}  // namespace ostrella
