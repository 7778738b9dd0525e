// Settings from config.ini and the per-user flags, read at start-up.
#include "persistence/UAppSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "persistence/UUserStateStore.h"
#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"
#include "util/UEncoding.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using test::ReadFileBytes;
using test::TTempDir;

// Points XDG_CONFIG_HOME at a temporary folder and starts from default settings.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        // Kept in an optional so TearDown can tell a variable that was unset, and must be unset
        // again, from one that was merely empty.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) m_oldConfig = old;
        ::setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1);
        // AppSettings is a process-wide static, so values left by earlier tests would otherwise
        // leak into this one.
        AppSettings() = TAppSettings{};
        SetUserStateStore(nullptr);
    }
    void TearDown() override {
        SetUserStateStore(nullptr);
        AppSettings() = TAppSettings{};
        if (m_oldConfig) ::setenv("XDG_CONFIG_HOME", m_oldConfig->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }
    // Written where ConfigFileName is expected to resolve while XDG_CONFIG_HOME points at the
    // temporary folder.
    void WriteConfig(const std::string& content) const { m_dir.Write("Ostrella/config.ini", content); }
    std::filesystem::path ConfigPath() const { return m_dir.Path() / "Ostrella" / "config.ini"; }

    TTempDir m_dir;
    std::optional<std::string> m_oldConfig;
};

TEST_F(SettingsTest, NoConfigFileKeepsDefaults) {
    LoadSettings();
    EXPECT_EQ(AppSettings().DefaultFieldType, "");
    EXPECT_FALSE(AppSettings().NotCreateEmptyExportFile);
    EXPECT_EQ(AppSettings().ReadBuffer, 50);
    EXPECT_TRUE(AppSettings().ShowLaunch);
    // Loading only reads; config.ini is created by the Save functions, not here.
    EXPECT_FALSE(std::filesystem::exists(ConfigPath()));
    // The flag's key and an empty value are created on first start.
    EXPECT_EQ(UserStateStore().ReadString(kOstrellaStateKey, "NotShowLaunch"), "");
}

TEST_F(SettingsTest, ConfigValuesRead) {
    // The lower-case [dbexport] header checks that section names match without regard to case.
    WriteConfig("[DBImport]\r\nDefaultFieldType=varchar(255)\r\n[dbexport]\r\nNotCreateEmptyExportFile=1\r\n");
    LoadSettings();
    EXPECT_EQ(AppSettings().DefaultFieldType, "varchar(255)");
    EXPECT_TRUE(AppSettings().NotCreateEmptyExportFile);
}

TEST_F(SettingsTest, XmlStreamingSettings) {
    struct TCase {
        const char* config;
        int64_t streamAbove;
        int64_t maxRecord;
    };
    // The loop does not reset AppSettings, so the defaults in the third row come from
    // LoadXmlSettings itself: a config.ini without [Xml] still overwrites both values.
    for (const TCase& c : {TCase{"[Xml]\r\nStreamAboveMB=0\r\nMaxRecordMB=16\r\n", 0, 16},
                           TCase{"[xml]\r\nStreamAboveMB=-3\r\nMaxRecordMB=0\r\n", 1024, 256},
                           TCase{"[DBImport]\r\nDefaultFieldType=text\r\n", 1024, 256}}) {
        WriteConfig(c.config);
        LoadXmlSettings();
        EXPECT_EQ(AppSettings().XmlStreamAboveMB, c.streamAbove) << c.config;
        EXPECT_EQ(AppSettings().XmlMaxRecordMB, c.maxRecord) << c.config;
    }
}

struct TReadBufferCase {
    const char* config;
    int64_t expected;
};

class ReadBuffer : public SettingsTest, public testing::WithParamInterface<TReadBufferCase> {};

// Each row pairs a config.ini with the ReadBuffer value LoadReadSettings must settle on.
TEST_P(ReadBuffer, Chosen) {
    WriteConfig(GetParam().config);
    LoadReadSettings();
    EXPECT_EQ(AppSettings().ReadBuffer, GetParam().expected);
}

// Rows trace the fallback: a [DBRead] value of 50, the default marker, defers to [Unload]; any
// other [DBRead] value wins even when invalid, as with -5, which then becomes 50 instead of taking
// the 300 of [Unload]; 65535 is the largest value kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBuffer,
    testing::Values(TReadBufferCase{"[Other]\r\nA=1\r\n", 50}, TReadBufferCase{"[DBRead]\r\nReadBuffer=100\r\n", 100},
                    TReadBufferCase{"[DBRead]\r\nReadBuffer=50\r\n[Unload]\r\nReadBuffer=200\r\n", 200},
                    TReadBufferCase{"[Unload]\r\nReadBuffer=300\r\n", 300},
                    TReadBufferCase{"[DBRead]\r\nReadBuffer=100\r\n[Unload]\r\nReadBuffer=300\r\n", 100},
                    TReadBufferCase{"[DBRead]\r\nReadBuffer=0\r\n", 50},
                    TReadBufferCase{"[DBRead]\r\nReadBuffer=65535\r\n", 65535},
                    TReadBufferCase{"[DBRead]\r\nReadBuffer=65536\r\n", 50},
                    TReadBufferCase{"[DBRead]\r\nReadBuffer=-5\r\n[Unload]\r\nReadBuffer=300\r\n", 50}),
    test::RowNameBy([](const TReadBufferCase& c) { return std::to_string(c.expected); }));

struct TLaunchCase {
    std::optional<std::string> stored;
    bool showLaunch;
};

class ShowLaunch : public SettingsTest, public testing::WithParamInterface<TLaunchCase> {};

TEST_P(ShowLaunch, FollowsTheFlag) {
    if (GetParam().stored) UserStateStore().WriteString(kOstrellaStateKey, "NotShowLaunch", *GetParam().stored);
    LoadAppSettings();
    EXPECT_EQ(AppSettings().ShowLaunch, GetParam().showLaunch);
}

// Only "-1", "True" and "true" hide the launch dialog; "0", "False", unrecognised text and an
// empty value leave it shown, since a flag that does not parse counts as false.
INSTANTIATE_TEST_SUITE_P(Cases, ShowLaunch,
                         testing::Values(TLaunchCase{std::nullopt, true}, TLaunchCase{"", true},
                                         TLaunchCase{"-1", false}, TLaunchCase{"True", false},
                                         TLaunchCase{"true", false}, TLaunchCase{"0", true},
                                         TLaunchCase{"False", true}, TLaunchCase{"maybe", true}),
    test::RowNameBy([](const TLaunchCase& c) { return c.stored ? "stored " + *c.stored : std::string("not stored"); }));

TEST_F(SettingsTest, SavedFlagsAndFieldTypeReadBack) {
    AppSettings().ShowLaunch = false;
    // Saving and loading round-trip: ShowLaunch false is stored as "-1", which LoadAppSettings
    // turns back into false.
    SaveAppSettings();
    EXPECT_EQ(UserStateStore().ReadString(kOstrellaStateKey, "NotShowLaunch"), "-1");
    AppSettings().ShowLaunch = true;
    LoadAppSettings();
    EXPECT_FALSE(AppSettings().ShowLaunch);
    AppSettings().ShowLaunch = true;
    SaveAppSettings();
    EXPECT_EQ(UserStateStore().ReadString(kOstrellaStateKey, "NotShowLaunch"), "0");

    AppSettings().DefaultFieldType = "text";
    SaveImportSettings();
    // A new file gets a header and key ended by CRLF, the line end an INI text without lines
    // defaults to.
    EXPECT_EQ(ReadFileBytes(ConfigPath()), "[DBImport]\r\nDefaultFieldType=text\r\n");
    AppSettings().DefaultFieldType.clear();
    LoadImportSettings();
    EXPECT_EQ(AppSettings().DefaultFieldType, "text");
}

TEST_F(SettingsTest, AnsiCodePageSetting) {
    // The code page is process-wide, so the test saves it and restores it before asserting, so
    // that a failed check cannot affect later tests.
    const std::string previous = AnsiCodePage();
    WriteConfig("[Text]\r\nAnsiCodePage=WINDOWS-1250\r\n");
    LoadTextSettings();
    const std::string chosen = AnsiCodePage();
    SetAnsiCodePage(previous);
    EXPECT_EQ(chosen, "WINDOWS-1250");

    WriteConfig("[Text]\r\nAnsiCodePage=Klingon-1\r\n");
    try {
        LoadTextSettings();
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unknown ANSI code page \"Klingon-1\" in [Text] AnsiCodePage of " + ConfigPath().string());
    }
    // A rejected name leaves the code page as it was.
    EXPECT_EQ(AnsiCodePage(), previous);
}

TEST_F(SettingsTest, UncreatableFolderStopsStartUp) {
    // A plain file where the folder should be makes creating Ostrella beneath it fail.
    const auto blocker = m_dir.Write("blocker", "x");
    ::setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    try {
        // LoadTextSettings runs first and reaches ConfigFileName, whose failure ends start-up with
        // the folder path, trailing separator included.
        LoadSettings();
        FAIL() << "no exception";
    } catch (const EOstrellaError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create \"" + (blocker / "Ostrella" / "").string() + "\"");
    }
}

}  // namespace
}  // namespace ostrella
