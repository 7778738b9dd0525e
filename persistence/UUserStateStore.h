// Per-user state (recent logons, recent sessions, dialog flags) under registry-style key paths.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrella {

// The program's two keys; subkeys are joined with a backslash ("Software\Quorlane\Ostrella\SessionList").
inline constexpr std::string_view kOstrellaStateKey = "Software\\Quorlane\\Ostrella";
inline constexpr std::string_view kMysqlListStateKey = "Software\\Quorlane\\MysqlList";

// Named values under key paths, as the per-user part of the Windows registry holds them. Key
// paths and value names compare without regard to case. The store never throws: a key that
// cannot be read reads as absent, and a write that cannot be done returns false and changes
// nothing (callers that do not care may ignore the result).
class IUserStateStore {
public:
    virtual ~IUserStateStore() = default;

    virtual std::optional<std::string> ReadString(std::string_view key, std::string_view name) const = 0;
    // Creates the key (and its parents) when missing.
    virtual bool WriteString(std::string_view key, std::string_view name, std::string_view value) = 0;
    virtual bool KeyExists(std::string_view key) const = 0;
    virtual bool CreateKey(std::string_view key) = 0;
    // Value names of a key, in stored order; empty when the key is absent.
    virtual std::vector<std::string> ValueNames(std::string_view key) const = 0;
    // Names of the direct subkeys of a key (the last path component), in stored order.
    virtual std::vector<std::string> SubKeyNames(std::string_view key) const = 0;
    virtual bool DeleteValue(std::string_view key, std::string_view name) = 0;
    // Deletes a key with all its values and subkeys.
    virtual bool DeleteKey(std::string_view key) = 0;

    // Integers are stored as decimal text; a value that is not an integer reads as the default.
    int64_t ReadInteger(std::string_view key, std::string_view name, int64_t defaultValue) const;
    bool WriteInteger(std::string_view key, std::string_view name, int64_t value);
    // Booleans: any integer (false only for 0) or "True"/"False" without regard to case;
    // anything else, the empty text included, reads as the default. Written as "1"/"0".
    bool ReadBool(std::string_view key, std::string_view name, bool defaultValue) const;
    bool WriteBool(std::string_view key, std::string_view name, bool value);
};

// Reads a text as a boolean the way the registry flags are read: an integer (false only for
// 0) or "True"/"False" without regard to case; nothing for any other text.
std::optional<bool> ParseStateBool(std::string_view text);

// The store as one INI file: one section per key path ("[Software\Quorlane\Ostrella]"), one
// entry per value. The key's unnamed (default) value is stored under the name "@". A value
// holding a line break cannot be stored (WriteString returns false). A new file is created
// readable by the user only, as it may hold logons.
class TIniUserStateStore : public IUserStateStore {
public:
    explicit TIniUserStateStore(std::filesystem::path fileName);
    const std::filesystem::path& FileName() const { return m_fileName; }

    std::optional<std::string> ReadString(std::string_view key, std::string_view name) const override;
    bool WriteString(std::string_view key, std::string_view name, std::string_view value) override;
    bool KeyExists(std::string_view key) const override;
    bool CreateKey(std::string_view key) override;
    std::vector<std::string> ValueNames(std::string_view key) const override;
    std::vector<std::string> SubKeyNames(std::string_view key) const override;
    bool DeleteValue(std::string_view key, std::string_view name) override;
    bool DeleteKey(std::string_view key) override;

private:
    bool PrepareFile();
    std::filesystem::path m_fileName;
};

// The file of the per-user store: GetUserDataFolder("Ostrella") + "state.ini".
std::filesystem::path DefaultUserStateFile();

// The process-wide store; on first use a TIniUserStateStore on DefaultUserStateFile (which
// throws "Cannot create ..." when the per-user folder cannot be created).
IUserStateStore& UserStateStore();
// Replaces the process-wide store (a native one, or a test's); nothing restores the default,
// which is made again from the environment on next use.
void SetUserStateStore(std::unique_ptr<IUserStateStore> store);

}  // namespace ostrella
