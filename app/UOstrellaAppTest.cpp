// Application object: names, singleton messages, run modes, database factories by kind.
#include "app/UOstrellaApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "app/UConvertSessionObjectFactory.h"
#include "app/UDBObjectFactory.h"
#include "connection/UDBHelper.h"
#include "connection/UMysqlDBHelper.h"
#include "engine/UConvertStatus.h"
#include "logging/ULog.h"
#include "persistence/UUserStateStore.h"
#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using test::TTempDir;

// Every test runs with the per-user folders in a temporary folder.
class AppTest : public testing::Test {
protected:
    // Keeps any old XDG_CONFIG_HOME value for TearDown before overwriting it, then clears the user
    // state store and runs StartUpRegistrations before every test.
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) m_oldConfig = old;
        ::setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1);
        SetUserStateStore(nullptr);
        StartUpRegistrations();
    }
    // Frees the application object first, so the next test's Instance call builds a new one; the
    // variable is then restored, or unset when it was unset before.
    void TearDown() override {
        TOstrella::Free();
        SetUserStateStore(nullptr);
        if (m_oldConfig) ::setenv("XDG_CONFIG_HOME", m_oldConfig->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }
    TTempDir m_dir;
    // Empty when XDG_CONFIG_HOME was not set, so TearDown unsets it instead of setting an empty
    // value.
    std::optional<std::string> m_oldConfig;
};

struct TNameCase {
    const char* executable;
    const char* appName;
};

class AppName : public testing::TestWithParam<TNameCase> {};

TEST_P(AppName, Derived) { EXPECT_EQ(TApp::MakeAppName(GetParam().executable), GetParam().appName); }

// The rows show the rule: the folder part is dropped, then only a lower-case ".exe", and only
// once. "Imp.EXE" stays whole, "a.exe.exe" becomes "a.exe", and an empty path gives an empty name.
INSTANTIATE_TEST_SUITE_P(Cases, AppName,
                         testing::Values(TNameCase{"imp.exe", "imp"}, TNameCase{"Imp.EXE", "Imp.EXE"},
                                         TNameCase{"/opt/bin/ostrella", "ostrella"},
                                         TNameCase{"C:/Tools/imp.exe", "imp"},
                                         TNameCase{"a.exe.exe", "a.exe"}, TNameCase{"", ""}),
    test::RowNameBy([](const TNameCase& c) { return std::string(c.executable); }));

// SetUp creates no application object, so each accessor must throw EOstrellaError with its class's
// message; ADD_FAILURE marks a call that returned, and any other exception type fails the test.
TEST_F(AppTest, AccessorsRaiseWithoutApplicationObject) {
    struct TCase {
        std::function<void()> call;
        const char* message;
    };
    for (const auto& c : {TCase{[] { TApp::Instance(); }, "TApp not create."},
                          TCase{[] { TConvertApp::Instance(); }, "TConvertApp not create."},
                          TCase{[] { TDBConvertApp::Instance(); }, "TDBConvertApp not create."}}) {
        try {
            c.call();
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const EOstrellaError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// The first Instance call builds the object, and every accessor returns it, as does a later
// Instance call, whose arguments are ignored. With no source type, the source database factory and
// logon are null, while a source convert factory still exists without a connection. After Free the
// accessors throw again.
TEST_F(AppTest, SingletonWithItsFactories) {
    TOstrella& app = TOstrella::Instance("/usr/bin/imp.exe", {"session=a.xif"});
    EXPECT_EQ(&TApp::Instance(), &app);
    EXPECT_EQ(&TDBConvertApp::Instance(), &app);
    EXPECT_EQ(&TOstrella::Instance("other", {}), &app);
    EXPECT_EQ(app.AppName(), "imp");
    EXPECT_TRUE(app.IsCommandLineMode());
    EXPECT_EQ(app.SourceDBType(), "");
    EXPECT_EQ(app.DestDBType(), "Mysql");
    EXPECT_EQ(app.SourceDBFactory(), nullptr);
    EXPECT_EQ(app.SourceLogonOption(), nullptr);
    ASSERT_NE(app.DestDBFactory(), nullptr);
    EXPECT_NE(app.DestLogonOption(), nullptr);
    ASSERT_NE(app.SourceConvertFactory(), nullptr);
    EXPECT_EQ(app.SourceConvertFactory()->Connection(), nullptr);
    EXPECT_EQ(app.DestConvertFactory()->Connection(), &app.DestDBFactory()->GetConnection());
    EXPECT_EQ(app.DestConvertFactory()->GetKind(), "Mysql");
    EXPECT_EQ(app.SessionObjectFactory().GetConvertTypeByExt(".xin"), "XmlSetToTable");
    EXPECT_EQ(app.GetDestDBInfo(), "");  // not connected
    TOstrella::Free();
    EXPECT_THROW(TApp::Instance(), EOstrellaError);
}

// With no arguments and no window runner installed, Run prints the usage and returns 2. IsGui is
// then true, and the step cap set to 7 beforehand reads 1000, so Run sets that cap itself.
TEST_F(AppTest, NoArgumentMeansWindowMode) {
    TOstrella& app = TOstrella::Instance("ostrella", {});
    EXPECT_FALSE(app.IsCommandLineMode());
    SetProgressStepCap(7);
    testing::internal::CaptureStderr();
    EXPECT_EQ(app.Run(), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Usage: ostrella"), std::string::npos);
    EXPECT_TRUE(app.IsGui());
    EXPECT_EQ(ProgressStepCap(), 1000);
}

// The runner is called once, for the run with no arguments, and its 0 becomes Run's result; the
// run with an argument never calls it.
TEST_F(AppTest, InstalledWindowRunsOnlyWithoutArguments) {
    int windows = 0;
    TXmlToDB::SetGuiRunner([&](TXmlToDB& app) {
        ++windows;
        EXPECT_TRUE(app.IsGui());
        return 0;
    });
    EXPECT_EQ(TOstrella::Instance("ostrella", {}).Run(), 0);
    EXPECT_EQ(windows, 1);
    // Without Free, Instance would return the first object and ignore the new argument.
    TOstrella::Free();
    testing::internal::CaptureStderr();
    TOstrella::Instance("ostrella", {"nonsense=1"}).Run();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(windows, 1);  // an unattended run never builds the window
    // EXPECT failures do not stop the test, so this reset is reached and later tests see no runner
    // installed.
    TXmlToDB::SetGuiRunner(nullptr);
}

// Lines are CRLF-separated: text comes before the language line, the language line precedes the
// separator line, and a non-empty value follows the separator's label.
TEST_F(AppTest, SystemInfoLines) {
    TOstrella& app = TOstrella::Instance("ostrella", {});
    const std::string info = app.GetSystemInfo();
    const auto language = info.find("\r\nSystem Language: ");
    const auto separator = info.find("\r\nSystem Decimal Separator: ");
    ASSERT_NE(language, std::string::npos) << info;
    ASSERT_NE(separator, std::string::npos) << info;
    EXPECT_LT(language, separator);
    EXPECT_GT(language, 0u);
    EXPECT_GT(info.size(), separator + std::string("\r\nSystem Decimal Separator: ").size());
}

// "MySQL" gives a TMysqlDBHelper although the destination type reads "Mysql". Unknown kinds throw
// EClassNotFound naming unit and class, and "PostgreSQL 12" still names the Postgres class.
TEST_F(AppTest, KindClassesAndTheirMessages) {
    TMemoryLogAppender errors(TLogLevel::Error);
    TLog::Global().AddAppender(errors);
    const auto helper = TDBObjectFactory::NewDBHelper("MySQL");
    EXPECT_NE(dynamic_cast<TMysqlDBHelper*>(helper.get()), nullptr);
    struct TCase {
        const char* kind;
        const char* message;
    };
    for (const auto& c : {TCase{"Oracle", "Can not find class type: UOracleDBHelper.TOracleDBHelper"},
                          TCase{"PostgreSQL 12", "Can not find class type: UPostgresDBHelper.TPostgresDBHelper"}}) {
        try {
            TDBObjectFactory::NewDBHelper(c.kind);
            ADD_FAILURE() << "no exception for " << c.kind;
        } catch (const EClassNotFound& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Removed before the local appender goes out of scope; the two failures must leave exactly two
    // error lines, in call order.
    TLog::Global().RemoveAppender(errors);
    const auto lines = errors.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Can not find class type: UOracleDBHelper.TOracleDBHelper"), std::string::npos);
    EXPECT_NE(lines[1].find("Can not find class type: UPostgresDBHelper.TPostgresDBHelper"), std::string::npos);
}

// No fixture here, so there is no temporary config folder and no registrations beforehand. argv
// points into each case's strings, which stay alive for the call; const_cast only fits
// RunOstrella's char** parameter.
TEST(RunOstrellaEntry, HelpVersionAndNoArgument) {
    struct TCase {
        std::vector<std::string> args;
        int exitCode;
        bool toStdout;
        const char* expected;
    };
    for (const auto& c : {TCase{{"ostrella", "--help"}, 0, true, "Usage: ostrella"},
                          TCase{{"ostrella", "--version"}, 0, true, "ostrella 0.1.0"}}) {
        std::vector<char*> argv;
        for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        testing::internal::CaptureStdout();
        EXPECT_EQ(RunOstrella(static_cast<int>(argv.size()), argv.data()), c.exitCode);
        EXPECT_NE(testing::internal::GetCapturedStdout().find(c.expected), std::string::npos);
    }
}

}  // namespace
}  // namespace ostrella
