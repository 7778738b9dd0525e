// config.ini settings of the connection layer.
#include "connection/UConnectionSettings.h"

#include <charconv>
#include <filesystem>

#include "connection/UPasswordCrypt.h"
#include "persistence/UAppSettings.h"
#include "persistence/UIniFile.h"
#include "util/UErrors.h"
#include "util/UStringUtils.h"
#include "util/UUnicode.h"

namespace ostrella {

TConnectionSettings& ConnectionSettings() {
    // Aggregate initialisation in member order: pass phrase, no SSH key acceptance, TLS off, no CA
    // file, 3600 s timeout, 60 s reconnect, no packet raise. One record serves the whole process.
    static TConnectionSettings settings{std::string(kDefaultPasswordPassPhrase), false, TMysqlTlsMode::Off, {}, 3600, 60, false};
    return settings;
}

bool ParseTlsMode(std::string_view text, TMysqlTlsMode& mode) {
    const std::string word = LowerCase(Trim(text));
    // Trimmed and lowercased first, so " Verify " gives Verify. On false, `mode` is left
    // untouched.
    if (word.empty() || word == "off" || word == "0" || word == "false") mode = TMysqlTlsMode::Off;
    else if (word == "require" || word == "1" || word == "true") mode = TMysqlTlsMode::Require;
    else if (word == "verify") mode = TMysqlTlsMode::Verify;
    else return false;
    return true;
}

namespace {

// A number of seconds from `lowest` to 86400; an absent key keeps `seconds`.
void ReadSeconds(const TIniFile& configIni, std::string_view key, unsigned lowest, unsigned& seconds) {
    const std::string text = configIni.ReadString(kConnectionSettingsSection, key, "");
    const std::string_view value = Trim(text);
    // An absent key and a blank value both keep the current value.
    if (value.empty()) return;
    unsigned read = 0;
    // from_chars on an unsigned rejects a leading sign, so "-1" fails. The end check rejects
    // trailing text, so "30s" fails.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), read);
    if (ec != std::errc() || end != value.data() + value.size() || read < lowest || read > 86400)
        throw EConvertError(configIni.FileName().string() + ": [Connection] " + std::string(key) + " \"" +
                            std::string(value) + "\" is not a number of seconds from " + std::to_string(lowest) +
                            " to 86400");
    seconds = read;
}

}  // namespace

void LoadConnectionSettings(const TIniFile& configIni) {
    // Works on a copy. If any key throws, the process-wide record stays as it was; it is replaced
    // only at the end.
    TConnectionSettings loaded = ConnectionSettings();
    const auto section = kConnectionSettingsSection;
    const std::string phrase = configIni.ReadString(section, "PasswordPassPhrase", loaded.PasswordPassPhrase);
    // A key that is present but empty throws. An absent key keeps the current pass phrase.
    if (phrase.empty())
        throw EConvertError(configIni.FileName().string() + ": [Connection] PasswordPassPhrase must not be empty");
    loaded.PasswordPassPhrase = phrase;
    loaded.AcceptNewSSHHostKeys = configIni.ReadBool(section, "AcceptNewSSHHostKeys", loaded.AcceptNewSSHHostKeys);
    // The default here is "", which ParseTlsMode turns into Off. So an absent MysqlSSL sets Off
    // instead of keeping the earlier mode.
    const std::string tls = configIni.ReadString(section, "MysqlSSL", "");
    if (!ParseTlsMode(tls, loaded.MysqlTls))
        throw EConvertError(configIni.FileName().string() + ": [Connection] MysqlSSL \"" + tls +
                            "\" is not one of off, require, verify");
    loaded.MysqlTlsCaFile = configIni.ReadString(section, "MysqlSSLCA", loaded.MysqlTlsCaFile);
    // A timeout must be at least 1 s, while ReconnectSeconds may be 0.
    ReadSeconds(configIni, "MysqlTimeout", 1, loaded.MysqlTimeoutSeconds);
    ReadSeconds(configIni, "ReconnectSeconds", 0, loaded.ReconnectSeconds);
    loaded.RaiseMaxAllowedPacket = configIni.ReadBool(section, "RaiseMaxAllowedPacket", loaded.RaiseMaxAllowedPacket);
    ConnectionSettings() = loaded;
}

void LoadConnectionSettings() {
    const auto file = ConfigFileName();
    // Without a config.ini the settings stay as they are.
    if (std::filesystem::exists(file)) LoadConnectionSettings(TIniFile(file));
}

}  // namespace ostrella
