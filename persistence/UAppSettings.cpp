// The program's settings in config.ini and the per-user state store.
#include "persistence/UAppSettings.h"

#include <optional>
#include <system_error>

#include "persistence/UIniFile.h"
#include "persistence/UUserStateStore.h"
#include "util/UEncoding.h"
#include "util/UErrors.h"
#include "util/UUserFolders.h"

namespace ostrella {
namespace {

// Both the fallback row count and a marker: a [DBRead] value equal to it, whether read or
// defaulted, sends LoadReadSettings on to [Unload].
constexpr int64_t kDefaultReadBuffer = 50;

// config.ini when it exists, else nothing.
std::optional<TIniFile> ExistingConfig() {
    TIniFile config(ConfigFileName());
    // With the error_code overload, a path whose status cannot be read counts as absent instead of
    // throwing, and the Load functions then leave their values unchanged.
    std::error_code ec;
    if (!std::filesystem::exists(config.FileName(), ec)) return std::nullopt;
    return config;
}

}  // namespace

TAppSettings& AppSettings() {
    // A function-local static, created on first call and shared by the whole process; the Load
    // functions only assign into it.
    static TAppSettings settings;
    return settings;
}

std::filesystem::path ConfigFileName() { return GetUserDataFolder("Ostrella") / "config.ini"; }

void LoadImportSettings() {
    if (const auto config = ExistingConfig())
        AppSettings().DefaultFieldType = config->ReadString("DBImport", "DefaultFieldType", "");
}

void LoadExportSettings() {
    if (const auto config = ExistingConfig())
        AppSettings().NotCreateEmptyExportFile = config->ReadBool("DBExport", "NotCreateEmptyExportFile", false);
}

void LoadReadSettings() {
    const auto config = ExistingConfig();
    if (!config) return;
    int64_t rows = config->ReadInteger("DBRead", "ReadBuffer", kDefaultReadBuffer);
    // Worked: [DBRead]=50 with [Unload]=200 gives 200, but [DBRead]=-5 with [Unload]=300 never
    // reads [Unload], and the next check turns -5 into 50.
    if (rows == kDefaultReadBuffer) rows = config->ReadInteger("Unload", "ReadBuffer", kDefaultReadBuffer);
    if (rows <= 0 || rows > 65535) rows = kDefaultReadBuffer;
    AppSettings().ReadBuffer = rows;
}

void LoadXmlSettings() {
    const auto config = ExistingConfig();
    if (!config) return;
    const int64_t above = config->ReadInteger("Xml", "StreamAboveMB", 1024);
    // Zero is kept here and streams every source, while MaxRecordMB below treats zero as invalid.
    AppSettings().XmlStreamAboveMB = above < 0 ? 1024 : above;
    const int64_t record = config->ReadInteger("Xml", "MaxRecordMB", 256);
    AppSettings().XmlMaxRecordMB = record <= 0 ? 256 : record;
}

void LoadTextSettings() {
    const auto config = ExistingConfig();
    if (!config) return;
    const std::string codePage = config->ReadString("Text", "AnsiCodePage", "");
    if (codePage.empty()) return;
    try {
        SetAnsiCodePage(codePage);
    } catch (const EOstrellaError&) {
        throw EConvertError("Unknown ANSI code page \"" + codePage + "\" in [Text] AnsiCodePage of " +
                            config->FileName().string());
    }
    AppSettings().AnsiCodePage = codePage;
}

void LoadAppSettings() {
    IUserStateStore& store = UserStateStore();
    auto value = store.ReadString(kOstrellaStateKey, "NotShowLaunch");
    if (!value) {
        // A missing value is created empty, then read like a stored empty value, which gives
        // ShowLaunch true.
        store.WriteString(kOstrellaStateKey, "NotShowLaunch", "");
        value = std::string();
    }
    AppSettings().ShowLaunch = !ParseStateBool(*value).value_or(false);
}

void SaveImportSettings() {
    TIniFile(ConfigFileName()).WriteString("DBImport", "DefaultFieldType", AppSettings().DefaultFieldType);
}

void SaveAppSettings() {
    // The inverse of LoadAppSettings: "-1" reads back as set and hides the launch dialog, "0" as
    // not set.
    UserStateStore().WriteString(kOstrellaStateKey, "NotShowLaunch", AppSettings().ShowLaunch ? "0" : "-1");
}

void LoadSettings() {
    // Text settings come first so that later reads of config.ini decode with the chosen code page;
    // an unknown code page throws before any other setting loads.
    LoadTextSettings();
    LoadImportSettings();
    LoadExportSettings();
    LoadReadSettings();
    LoadXmlSettings();
    LoadAppSettings();
}

}  // namespace ostrella
