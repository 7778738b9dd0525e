// Stored-password cipher: fixed vectors (computed with an independent DES implementation),
// round trips and the error texts.
#include "connection/UPasswordCrypt.h"

#include <string>

#include <gtest/gtest.h>

#include "testsupport/UParamNames.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

// Each row pairs a plain password with the lower-case hex text that EncryptPassword must produce
// for it under the default pass phrase.
struct TVector {
    const char* plain;
    const char* cipher;
};

// Enciphered with the default pass phrase; a stored password must keep deciphering to the same text.
class PasswordVector : public testing::TestWithParam<TVector> {};
// Checks both directions: enciphering must give exactly the stored text, and deciphering that text
// must give the plain password back.
TEST_P(PasswordVector, EnciphersAndDeciphers) {
    EXPECT_EQ(EncryptPassword(GetParam().plain), GetParam().cipher);
    EXPECT_EQ(DecryptPassword(GetParam().cipher), GetParam().plain);
}
// Sizes follow the 8-byte blocks: "secret" (6 characters) fills one block, so 16 digits;
// "Passwort9" (9 characters) needs two, so 32. "pässwörd" is 10 UTF-8 bytes but 8 Latin-1
// characters, so it still fits one block. Rows are named by their plain text.
INSTANTIATE_TEST_SUITE_P(DefaultPassPhrase, PasswordVector,
                         testing::Values(TVector{"secret", "5d45542860f19970"},
                                         TVector{"12345678", "b53b316459c4db30"},
                                         TVector{"Passwort9", "82590a72a326d50bc5eda4a45a25fed2"},
                                         // Latin-1 characters are one byte each in the cipher
                                         TVector{"p\xC3\xA4ssw\xC3\xB6rd", "bb9eb4f85a0e2e9b"}),
    test::RowNameBy([](const TVector& c) { return std::string(c.plain); }));

// HexValue accepts A to F as well as a to f, so upper-case text deciphers to the same password.
TEST(PasswordCrypt, UpperCaseDigitsDecipherToo) { EXPECT_EQ(DecryptPassword("5DCA67929DDC82F9"), "secret"); }

TEST(PasswordCrypt, LengthIsSixteenDigitsPerStartedBlock) {
    for (std::size_t n = 1; n <= 17; ++n) {
        const std::string plain(n, 'x');
        // Worked sizes: n = 8 gives (8+7)/8 = 1 block and 16 digits; n = 9 gives 2 blocks and 32;
        // n = 17 gives 3 blocks and 48.
        EXPECT_EQ(EncryptPassword(plain).size(), 16 * ((n + 7) / 8)) << n;
    }
}

// Builds codes 1 to 0xFF as UTF-8, one byte below 0x80 and two bytes above (0xE9 becomes C3 A9),
// the same way FromLatin1 writes them, so the round trip must give back identical bytes.
TEST(PasswordCrypt, EveryLatin1CharacterRoundTrips) {
    std::string plain;
    for (int code = 1; code <= 0xFF; ++code) {
        if (code < 0x80) {
            plain += static_cast<char>(code);
        } else {
            plain += static_cast<char>(0xC0 | (code >> 6));
            plain += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    EXPECT_EQ(DecryptPassword(EncryptPassword(plain)), plain);
}

// A different pass phrase must give text unlike the default vector for "secret", yet decipher with
// that same phrase.
TEST(PasswordCrypt, PassPhraseChangesTheCipher) {
    const auto other = EncryptPassword("secret", "54321");
    EXPECT_NE(other, "5d45542860f19970");
    EXPECT_EQ(DecryptPassword(other, "54321"), "secret");
}

TEST(PasswordCrypt, ShortOrOddTextsIgnoreTheRest) {
    // 14 digits make 7 bytes, and cutting to whole blocks leaves none, so the result is empty.
    EXPECT_EQ(DecryptPassword("5dfccb31af817a"), "");             // fewer than 16 digits
    // 17 digits: the pairing loop stops before the lone last digit.
    EXPECT_EQ(DecryptPassword("5d34f53ecd67e279e"), "secret");    // final odd digit ignored
    // 20 digits make 10 bytes; the 2 bytes past the first block are dropped.
    EXPECT_EQ(DecryptPassword("5d0c3a799c35e5f077de"), "secret"); // incomplete block ignored
    EXPECT_EQ(DecryptPassword(""), "");
}

// The input is a std::string so that an embedded NUL character survives.
struct TErrorCase {
    std::string input;
    bool encrypt;
    const char* message;
};
class PasswordCryptError : public testing::TestWithParam<TErrorCase> {};
// Calls whichever function the row names; reaching FAIL means nothing was thrown. The message must
// match exactly.
TEST_P(PasswordCryptError, FailsWithMessage) {
    const auto& c = GetParam();
    try {
        c.encrypt ? EncryptPassword(c.input) : DecryptPassword(c.input);
        FAIL() << "no exception";
    } catch (const EOstrellaError& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
}
// The 'g' and the space fail the hex check. "abc\0" ends in NUL. E2 starts a three-byte sequence
// (above U+00FF). FF is no UTF-8 lead byte at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordCryptError,
    testing::Values(TErrorCase{"5dfccb31af817a9g", false, "Error: not a Hex String"},
                    TErrorCase{"5dfccb31 af817a95", false, "Error: not a Hex String"},
                    TErrorCase{std::string("abc\0", 4), true, "Error: the last char is NULL char."},
                    TErrorCase{"\xE2\x82\xAC", true,
                               "Error: the password holds a character above U+00FF, which stored passwords cannot carry"},
                    TErrorCase{"\xFF", true, "Error: the password is not valid UTF-8 text"}),
    test::RowNameBy([](const TErrorCase& c) { return (c.encrypt ? "encrypt " : "decrypt ") + c.input; }));

}  // namespace
}  // namespace ostrella
