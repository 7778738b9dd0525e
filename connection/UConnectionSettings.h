// Settings of the connection layer in config.ini (section "Connection"), read once at start-up
// into one process-wide record.
//
//   [Connection]
//   PasswordPassPhrase=31415      ; pass phrase of stored passwords (five digits)
//   AcceptNewSSHHostKeys=0        ; 1: unattended runs trust and store unknown SSH host keys
//   MysqlSSL=off                  ; off | require | verify (require TLS and check the certificate)
//   MysqlSSLCA=                   ; PEM file of trusted authorities for "verify"
//   MysqlTimeout=3600             ; seconds to wait for the server before a statement fails
//   ReconnectSeconds=60           ; between two items of a run: how long a lost connection is
//                                 ; tried again before the run gives up (0: not at all)
//   RaiseMaxAllowedPacket=0       ; 1: after logon, raise the server's global max_allowed_packet
//                                 ;    to 500 MiB when lower (a server-wide change; off by default)
#pragma once

#include <string>
#include <string_view>

#include "connection/UMysqlConnection.h"

namespace ostrella {

class TIniFile;

struct TConnectionSettings {
    std::string PasswordPassPhrase;
    bool AcceptNewSSHHostKeys = false;
    TMysqlTlsMode MysqlTls = TMysqlTlsMode::Off;
    std::string MysqlTlsCaFile;
    unsigned MysqlTimeoutSeconds = 3600;
    unsigned ReconnectSeconds = 60;
    bool RaiseMaxAllowedPacket = false;
};

inline constexpr std::string_view kConnectionSettingsSection = "Connection";

// The process-wide settings; the defaults until LoadConnectionSettings runs.
TConnectionSettings& ConnectionSettings();
// Reads the section from config.ini; absent keys keep the defaults. Throws EConvertError naming
// the file and key when a value is not one of the allowed ones.
void LoadConnectionSettings(const TIniFile& configIni);
// Start-up: the same from config.ini in the per-user folder, when that file exists (the
// application calls it beside LoadSettings).
void LoadConnectionSettings();
// "off", "require", "verify" (any letter case; the empty text is "off"); nothing for other texts.
bool ParseTlsMode(std::string_view text, TMysqlTlsMode& mode);

}  // namespace ostrella
