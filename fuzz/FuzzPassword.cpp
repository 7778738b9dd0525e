// Fuzz target: stored passwords. Session files and the recent-logon store hold cipher text that
// anyone can edit, and the pass phrase comes from config.ini.
//
// Input: the first line is the pass phrase, the rest the stored text. Deciphering either gives a
// text or refuses with a message; whatever can be enciphered deciphers to itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "connection/UPasswordCrypt.h"
#include "fuzz/UFuzzSupport.h"
#include "util/UErrors.h"

namespace {

using namespace ostrella;

void RoundTrip(std::string_view plain, std::string_view passPhrase) {
    std::string cipher;
    try {
        cipher = EncryptPassword(plain, passPhrase);
    } catch (const EOstrellaError&) {
        return;  // not representable (NUL at the end, characters above U+00FF, not UTF-8)
    }
    std::string back;
    try {
        back = DecryptPassword(cipher, passPhrase);
    } catch (const EOstrellaError& e) {
        fuzz::Fail("enciphered text does not decipher", cipher + ": " + e.what());
    }
    // Trailing NUL characters are padding; they do not survive.
    std::string_view expected = plain;
    while (!expected.empty() && expected.back() == '\0') expected.remove_suffix(1);
    if (back != expected) fuzz::Fail("a password comes back changed", "'" + std::string(plain) + "' -> '" + back + "'");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TInputCursor input(data, size);
    const std::string passPhrase(input.Line());
    const std::string_view text = input.Rest();
    std::string plain;
    try {
        plain = DecryptPassword(text, passPhrase);
    } catch (const EOstrellaError&) {
        RoundTrip(text, passPhrase);
        return 0;
    }
    RoundTrip(plain, passPhrase);
    RoundTrip(text, passPhrase);
    return 0;
}
