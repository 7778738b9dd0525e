// Logon option base classes: password, Unicode switch and the recent-logon list.
#include "connection/ULogonOption.h"

#include "connection/UConnectionSettings.h"
#include "connection/UPasswordCrypt.h"
#include "persistence/UIniFile.h"
#include "persistence/UUserStateStore.h"
#include "util/UUnicode.h"

namespace ostrella {
namespace {

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. For example, one backslash becomes "//" once.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

// The pass phrase for password encryption comes from the connection settings on every call.
const std::string& PassPhrase() { return ConnectionSettings().PasswordPassPhrase; }

}  // namespace

// The store set on the option is used when there is one; otherwise the global user state store.
IUserStateStore& TLogonOption::StateStore() const { return m_store ? *m_store : UserStateStore(); }

std::string TLogonOption::GetRegistryListKey() const { return "Software\\Quorlane\\" + GetKindName() + "List"; }

// The password is always written encrypted, and PasswordEncrypted is always written as true.
// UseUnicode is text; a value ParseStateBool cannot read is saved as false.
void TLogonOption::SavePasswordAndUnicode(TIniFile& file, std::string_view section) const {
    file.WriteBool(section, "SavePassword", SavePassword);
    file.WriteBool(section, "PasswordEncrypted", true);
    // A session file run unattended needs the password, so it is kept whatever SavePassword says.
    file.WriteString(section, "Password", Password.empty() ? std::string() : EncryptPassword(Password, PassPhrase()));
    file.WriteBool(section, "UseUnicode", ParseStateBool(UseUnicode).value_or(false));
}

// The password is decrypted only when the section says it is encrypted and it is not empty;
// otherwise it is taken as stored. UseUnicode becomes the text "True" or "False".
void TLogonOption::LoadPasswordAndUnicode(const TIniFile& file, std::string_view section) {
    SavePassword = file.ReadBool(section, "SavePassword", false);
    PasswordEncrypted = file.ReadBool(section, "PasswordEncrypted", false);
    const std::string stored = file.ReadString(section, "Password", "");
    Password = PasswordEncrypted && !stored.empty() ? DecryptPassword(stored, PassPhrase()) : stored;
    UseUnicode = file.ReadBool(section, "UseUnicode", false) ? "True" : "False";
}

// Unlike the session file, the user store gets the password only when SavePassword is set;
// otherwise an empty value. The flag's value name here is "Save Password", with a space.
void TLogonOption::SavePasswordAndUnicode(const std::string& key) const {
    StateStore().WriteBool(key, "Save Password", SavePassword);
    StateStore().WriteBool(key, "PasswordEncrypted", true);
    StateStore().WriteString(key, "Password",
                         SavePassword && !Password.empty() ? EncryptPassword(Password, PassPhrase()) : std::string());
    StateStore().WriteBool(key, "UseUnicode", ParseStateBool(UseUnicode).value_or(false));
}

// Reads the same value names that the store-based save writes. A missing password reads as empty.
void TLogonOption::LoadPasswordAndUnicode(const std::string& key) {
    SavePassword = StateStore().ReadBool(key, "Save Password", false);
    PasswordEncrypted = StateStore().ReadBool(key, "PasswordEncrypted", false);
    const std::string stored = StateStore().ReadString(key, "Password").value_or("");
    Password = PasswordEncrypted && !stored.empty() ? DecryptPassword(stored, PassPhrase()) : stored;
    UseUnicode = StateStore().ReadBool(key, "UseUnicode", false) ? "True" : "False";
}

// ---------------------------------------------------------------------------------------------
std::string TDBLogonOption::EscapeLogonName(std::string_view name) { return ReplaceAll(std::string(name), "\\", "//"); }

// Both "//" and the "_$slash$_" form become a backslash, while escaping only ever writes "//".
std::string TDBLogonOption::UnescapeLogonName(std::string_view name) {
    return ReplaceAll(ReplaceAll(std::string(name), "//", "\\"), "_$slash$_", "\\");
}

// The list key is created when it does not exist yet. Every subkey except "LastTime" is a recent
// logon name.
void TDBLogonOption::GetRecentLogons(std::vector<std::string>& list) const {
    list.clear();
    const std::string key = GetRegistryListKey();
    if (!StateStore().KeyExists(key)) StateStore().CreateKey(key);
    for (const auto& name : StateStore().SubKeyNames(key)) {
        if (name == "LastTime") continue;
        list.push_back(UnescapeLogonName(name));
    }
}

// The value name is "Last" + role + "Server"; for example, role "Target" gives "LastTargetServer".
// When the value is absent, the result is empty.
std::string TDBLogonOption::GetLastLogon(std::string_view role) const {
    return StateStore().ReadString(GetRegistryListKey(), "Last" + std::string(role) + "Server").value_or("");
}

void TDBLogonOption::SetLastLogon(std::string_view name, std::string_view role) {
    StateStore().WriteString(GetRegistryListKey(), "Last" + std::string(role) + "Server", name);
}

}  // namespace ostrella
