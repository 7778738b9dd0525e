// Logon options: everything needed to open one database connection, filled from the logon
// dialog, the recent-logon list of the per-user state store, a session-file section or the
// command line, and written back to the first three and as command-line text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "connection/USshTunnel.h"
#include "util/UClassRegistry.h"

namespace ostrella {

class IUserStateStore;
class TMysqlConnection;
class TNameValueList;

// Any logon: the password and the Unicode switch.
class TLogonOption : public TObjectBase {
public:
    TLogonOption() = default;

    std::string Password;  // clear text in memory only; never logged
    bool SavePassword = false;
    bool PasswordEncrypted = false;
    std::string ErrorMessage;  // of the last failed Validate
    // "True"/"False" from the dialog, the state store or a session file; the command line's
    // lower-cased text. Empty counts as false.
    std::string UseUnicode;

    std::string ClassName() const override { return "TLogonOption"; }

    // Key of the recent-logon list: "Software\Quorlane\" + kind name + "List".
    virtual std::string GetRegistryListKey() const;
    // True when the logon can be tried; otherwise false with ErrorMessage set.
    virtual bool Validate() = 0;
    // One recent-logon entry (a subkey of the list key named after the escaped display name).
    // An absent entry leaves the fields untouched. Throws on a damaged stored password.
    virtual void LoadFromRegistry(std::string_view name) = 0;
    // Throws EConvertError when Port is not an integer.
    virtual void SaveToRegistry(std::string_view name) = 0;
    // A section of a session file ("TargetDB"). An absent section leaves the fields untouched.
    virtual void LoadFromSessionFile(const std::string& fileName, std::string_view sectionName) = 0;
    virtual void SaveToSessionFile(const std::string& fileName, std::string_view sectionName) = 0;
    virtual std::string GetKindName() const = 0;
    virtual void LoadFromCommandLine(const TNameValueList& params) = 0;
    virtual std::string GetCommandLineText() const = 0;
    // One line for the log; empty here.
    virtual std::string GetDescription() const { return {}; }
    virtual void ApplyToConnection(TMysqlConnection& connection) const = 0;
    virtual std::string GetDBType() const { return GetKindName(); }
    virtual void ApplyTo(TMysqlConnection& connection, TSSHConnection& tunnel) const = 0;
    virtual void PrepareConnection(TMysqlConnection&) {}
    virtual void AfterConnect(TMysqlConnection&) {}
    virtual std::string GetDisplayName(const TMysqlConnection& connection) const = 0;

    // The state store the recent-logon list lives in (not owned; the process-wide store unless
    // set). It must outlive the option.
    IUserStateStore& StateStore() const;
    void SetStateStore(IUserStateStore& store) { m_store = &store; }

protected:
    // The values this class holds, in their places of a session-file section / state-store entry.
    void SavePasswordAndUnicode(TIniFile& file, std::string_view section) const;
    void LoadPasswordAndUnicode(const TIniFile& file, std::string_view section);
    void SavePasswordAndUnicode(const std::string& key) const;
    void LoadPasswordAndUnicode(const std::string& key);

private:
    IUserStateStore* m_store = nullptr;  // null: the process-wide store, reached on first use
};

// A database logon, optionally through an SSH tunnel.
class TDBLogonOption : public TLogonOption {
public:
    bool UseSSH = false;
    TSSHConnectionOption SSHOption;

    std::string ClassName() const override { return "TDBLogonOption"; }

    // Names of the recent logons (subkeys of the list key except "LastTime"), unescaped, in
    // stored order. Creates the list key when missing.
    void GetRecentLogons(std::vector<std::string>& list) const;
    // The value "Last" + role + "Server" of the list key; empty when absent.
    std::string GetLastLogon(std::string_view role) const;
    void SetLastLogon(std::string_view name, std::string_view role);

    // A display name as a subkey name: every backslash becomes "//". The inverse turns "//" and
    // then "_$slash$_" back into backslashes.
    static std::string EscapeLogonName(std::string_view name);
    static std::string UnescapeLogonName(std::string_view name);
};

}  // namespace ostrella
