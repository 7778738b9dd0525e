// The program's own settings: config.ini in the per-user folder and the per-user state flags,
// read once at start-up into process-wide values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace ostrella {

// The process-wide settings. Defaults apply when config.ini or a key is absent.
struct TAppSettings {
    // [DBImport] DefaultFieldType: column type of text columns of new tables; empty = built-in.
    std::string DefaultFieldType;
    // [DBExport] NotCreateEmptyExportFile: an item whose source has no rows is not converted.
    bool NotCreateEmptyExportFile = false;
    // [DBRead] ReadBuffer (or [Unload] ReadBuffer when the first reads as 50): rows fetched per
    // round trip by a database reader; 50 when absent, 0 or less, or above 65535.
    int64_t ReadBuffer = 50;
    // [Text] AnsiCodePage: the code page of text files written without byte-order mark by the
    // Windows program (iconv name, e.g. "WINDOWS-1252", "CP1250"); empty = the built-in one.
    std::string AnsiCodePage;
    // [Xml] StreamAboveMB: an XML source bigger than this many MiB is read as a stream in two
    // passes instead of whole into memory; 0 streams every source. Compressed sources always stream.
    int64_t XmlStreamAboveMB = 1024;
    // [Xml] MaxRecordMB: the largest record (MiB of text) a streamed source may hold.
    int64_t XmlMaxRecordMB = 256;
    // Not the per-user flag "NotShowLaunch": show the launch dialog once after start.
    bool ShowLaunch = true;
};

// The values the settings were last loaded (or set) with.
TAppSettings& AppSettings();

// GetUserDataFolder("Ostrella") + "config.ini"; creates the folder (throws "Cannot create ...").
std::filesystem::path ConfigFileName();

// Each reads its values from config.ini when the file exists; when it does not, nothing is read
// and the values stay as they are.
void LoadImportSettings();
void LoadExportSettings();
void LoadReadSettings();
// Reads [Xml] StreamAboveMB (default 1024; below 0 gives the default) and [Xml] MaxRecordMB
// (default 256; 0 or less gives the default).
void LoadXmlSettings();
// Reads [Text] AnsiCodePage and makes it the ANSI code page of the process. Throws
// EConvertError "Unknown ANSI code page \"<name>\" in [Text] AnsiCodePage of <config.ini path>".
void LoadTextSettings();
// Reads "NotShowLaunch" of the per-user key "Software\Quorlane\Ostrella" (creating the key,
// and the value empty, when missing): ShowLaunch := not the value read as a boolean (false when
// empty or not a boolean).
void LoadAppSettings();

// Writes DefaultFieldType to config.ini (creating it). Throws EOstrellaError
// "Unable to write to <file>..." when it cannot.
void SaveImportSettings();
// Writes "NotShowLaunch": "-1" when ShowLaunch is false, "0" when true. A store that cannot
// be written is skipped silently.
void SaveAppSettings();

// Start-up: the text settings first (the code page decodes every later file), then import,
// export, read, XML and the per-user flags.
void LoadSettings();

}  // namespace ostrella
