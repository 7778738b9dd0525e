// Backup copies, recent lists (over a real per-user store file) and the save-dialog name check.
#include "persistence/USessionFiles.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "persistence/UUserStateStore.h"
#include "testsupport/UTestSupport.h"

namespace ostrella {
namespace {

using test::ReadFileBytes;
using test::TTempDir;
using TNames = std::vector<std::string>;

// The older ".bak" content is replaced by an exact copy of the session file, and the session file
// itself is left as it was.
TEST(SessionFiles, BackupCopiesTheFileBeforeASave) {
    TTempDir dir;
    const auto session = dir.Write("job.xif", "[Load]\r\nDestTable=new\r\n");
    dir.Write("job.xif.bak", "older backup");
    EXPECT_TRUE(BackupSessionFile(session));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "job.xif.bak"), "[Load]\r\nDestTable=new\r\n");
    EXPECT_EQ(ReadFileBytes(session), "[Load]\r\nDestTable=new\r\n");
}

// A session file that holds a logon is readable by its owner alone; its backup must be too,
// also when an older, readable backup lies there already.
TEST(SessionFiles, BackupKeepsTheModeOfTheSessionFile) {
    namespace fs = std::filesystem;
    // The session file is narrowed to owner read and write, which the backup is expected to carry
    // over.
    TTempDir dir;
    const auto session = dir.Write("job.xif", "[TargetDB]\r\nPassword=0123456789abcdef\r\n");
    fs::permissions(session, fs::perms::owner_read | fs::perms::owner_write);
    // Two rounds: the first with no backup present, the second over an older backup that is
    // readable by group and others. In both rounds the backup must end up owner-only, so the wider
    // mode of the older file must not survive.
    for (const bool olderBackup : {false, true}) {
        const auto backup = dir.Path() / "job.xif.bak";
        fs::remove(backup);
        if (olderBackup) {
            dir.Write("job.xif.bak", "older backup");
            fs::permissions(backup, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::others_read);
        }
        ASSERT_TRUE(BackupSessionFile(session)) << olderBackup;
        EXPECT_EQ(fs::status(backup).permissions(), fs::perms::owner_read | fs::perms::owner_write) << olderBackup;
        EXPECT_EQ(ReadFileBytes(backup), "[TargetDB]\r\nPassword=0123456789abcdef\r\n");
    }
}

// Both a path that does not exist and a directory named like a session file count as nothing to
// copy. Each returns false and leaves no ".bak" beside it.
TEST(SessionFiles, BackupOfNothingMakesNoFile) {
    TTempDir dir;
    std::filesystem::create_directory(dir.Path() / "folder.xif");
    for (const auto& path : {dir.Path() / "new.xif", dir.Path() / "folder.xif"}) {
        EXPECT_FALSE(BackupSessionFile(path)) << path;
        auto backup = path;
        backup += ".bak";
        EXPECT_FALSE(std::filesystem::exists(backup)) << backup;
    }
}

// Each test gets its own temporary folder and store file, so the lists of one test never show up
// in another.
class SessionMruList : public testing::Test {
protected:
    TTempDir m_dir;
    TIniUserStateStore m_store{m_dir.Path() / "state.ini"};
};

TEST_F(SessionMruList, KeepsTheMostRecentFirstWithoutDuplicates) {
    // A limit of 3 makes the oldest entries drop off quickly.
    TSessionMruList list(m_store, kSessionListSubKey, 3);
    EXPECT_EQ(list.Key(), "Software\\Quorlane\\Ostrella\\SessionList");
    // Traced: a → [a]; b → [b,a]; a again moves up → [a,b]; c → [c,a,b]; d → [d,c,a], where b
    // falls off the end. The empty name is ignored. "/s/A.xif" differs from "/s/a.xif" by case, so
    // it is a new entry → [A,d,c], and a drops as the fourth.
    for (const char* file : {"/s/a.xif", "/s/b.xif", "/s/a.xif", "/s/c.xif", "/s/d.xif", "", "/s/A.xif"}) list.Add(file);
    EXPECT_EQ(list.Items(), (TNames{"/s/A.xif", "/s/d.xif", "/s/c.xif"}));

    // The list lives in the store: another list object, even over a fresh store on the same
    // file, sees the same entries.
    TIniUserStateStore reopened(m_dir.Path() / "state.ini");
    // The list read back through a second store object on the same file shows the entries are on
    // disk, not only in memory.
    EXPECT_EQ(TSessionMruList(reopened, kSessionListSubKey, 3).Items(), (TNames{"/s/A.xif", "/s/d.xif", "/s/c.xif"}));
    // Entries are stored as "Item1", "Item2" and so on, with Item1 the most recent.
    EXPECT_EQ(reopened.ReadString(list.Key(), "Item1"), "/s/A.xif");
}

// Removing a name that is not listed changes nothing. After Clear, adding starts a fresh list of
// one.
TEST_F(SessionMruList, RemoveAndClear) {
    TSessionMruList list(m_store, kSessionListSubKey);
    for (const char* file : {"/s/a.xif", "/s/b.xif", "/s/c.xif"}) list.Add(file);
    list.Remove("/s/b.xif");
    list.Remove("/s/missing.xif");
    EXPECT_EQ(list.Items(), (TNames{"/s/c.xif", "/s/a.xif"}));
    list.Clear();
    EXPECT_TRUE(list.Items().empty());
    list.Add("/s/d.xif");
    EXPECT_EQ(list.Items(), TNames{"/s/d.xif"});
}

// Both lists share one store but live under different subkeys, so entries never cross.
TEST_F(SessionMruList, EachConversionTypeHasItsOwnList) {
    TSessionMruList oneToOne(m_store, kSessionListSubKey);
    TSessionMruList setToOne(m_store, kNTo1SessionListSubKey);
    oneToOne.Add("/s/a.xif");
    setToOne.Add("/s/b.xin");
    EXPECT_EQ(oneToOne.Items(), TNames{"/s/a.xif"});
    EXPECT_EQ(setToOne.Items(), TNames{"/s/b.xin"});
    EXPECT_EQ(setToOne.Key(), "Software\\Quorlane\\Ostrella\\NTo1SessionList");
}

// One save-dialog case; a refused case has an empty expected name and a non-empty message.
struct TNameCase {
    const char* name;
    const char* input;        // "{dir}" stands for the temporary folder
    const char* defaultExt;
    const char* expected;     // the accepted file, "{dir}" / "{sessions}" replaced; empty when refused
    const char* message;      // the refusal, "{dir}" replaced
};

// Replaces every occurrence of each mark, "{dir}" first, then "{sessions}".
std::string Expand(std::string text, const std::string& dir, const std::string& sessions) {
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{dir}", dir}, {"{sessions}", sessions}}) {
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) text.replace(at, mark.size(), value);
    }
    return text;
}

class SessionFileName : public testing::TestWithParam<TNameCase> {};

// The sessions folder lies below the temporary folder and does not exist beforehand, so the
// bare-name cases also check that it is created.
TEST_P(SessionFileName, IsCheckedAndCompleted) {
    const auto& c = GetParam();
    TTempDir dir;
    // The one file that exists before the check; its content must stay untouched.
    dir.Write("existing.xin", "[Load]\r\n");
    const auto sessions = dir.Path() / "Documents" / "Ostrella";
    const auto result = CheckSessionFileName(Expand(c.input, dir.Path().string(), sessions.string()), c.defaultExt, sessions);
    const std::string expected = Expand(c.expected, dir.Path().string(), sessions.string());
    EXPECT_EQ(result.accepted, !expected.empty());
    EXPECT_EQ(result.fileName, expected);
    EXPECT_EQ(result.message, Expand(c.message, dir.Path().string(), sessions.string()));
    if (result.accepted) {
        // An accepted file that existed keeps its content. Any other accepted file must have been
        // created holding just one empty line.
        const bool existed = expected == dir.Path() / "existing.xin";
        EXPECT_EQ(ReadFileBytes(expected), existed ? "[Load]\r\n" : "\r\n");
    }
}

// For " Sales 2024 ": trimming gives "Sales 2024", blanks become "Sales_2024", and ".xin" is
// appended. "job.txt" keeps its own extension. A name with a folder keeps its blanks. A missing
// folder other than the sessions folder is not created, so the create fails and the system's text
// appears in the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionFileName,
    testing::Values(
        TNameCase{"Empty", "", "xif", "", "Please choose/enter Session file."},
        TNameCase{"Blank", "   ", "xif", "", "Please choose/enter Session file."},
        TNameCase{"BareName", "Sales", "xif", "{sessions}/Sales.xif", ""},
        TNameCase{"BareNameWithBlanks", " Sales 2024 ", "xin", "{sessions}/Sales_2024.xin", ""},
        TNameCase{"BareNameWithExtension", "job.txt", "xif", "{sessions}/job.txt", ""},
        TNameCase{"FolderKeepsBlanks", "{dir}/My Job", "xif", "{dir}/My Job.xif", ""},
        TNameCase{"ExistingFileUntouched", "{dir}/existing.xin", "xin", "{dir}/existing.xin", ""},
        TNameCase{"FolderMissing", "{dir}/missing/job.xif", "xif", "",
                  "Can not create Session file \"{dir}/missing/job.xif\": No such file or directory, please select "
                  "another file."}),
    [](const testing::TestParamInfo<TNameCase>& param) { return param.param.name; });

}  // namespace
}  // namespace ostrella
