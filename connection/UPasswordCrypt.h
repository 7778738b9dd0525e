// Protection of stored passwords: session files and the recent-logon store never hold a
// password in clear text, but as hexadecimal DES (ECB) cipher text under a key derived from a
// five-digit pass phrase. The format is fixed: texts written by any build must decipher in
// every other build.
#pragma once

#include <string>
#include <string_view>

namespace ostrella {

// The pass phrase used when config.ini names none (setting "PasswordPassPhrase" of section
// "Connection", see UConnectionSettings); changing it makes every stored password unreadable.
inline constexpr std::string_view kDefaultPasswordPassPhrase = "31415";

// Lower-case hexadecimal cipher text, 16 digits per started block of 8 characters.
// `plain` is UTF-8 whose characters all lie in U+0000..U+00FF (one byte each in the cipher).
// Throws EOstrellaError "Error: the last char is NULL char." when the last character is NUL,
// and a message naming the problem when a character lies above U+00FF or the text is not UTF-8.
std::string EncryptPassword(std::string_view plain, std::string_view passPhrase = kDefaultPasswordPassPhrase);

// The inverse: hexadecimal text (either case) to UTF-8. A final odd digit and a trailing
// incomplete block are ignored; trailing NUL characters are removed.
// Throws EOstrellaError "Error: not a Hex String" on any other character.
std::string DecryptPassword(std::string_view text, std::string_view passPhrase = kDefaultPasswordPassPhrase);

}  // namespace ostrella
