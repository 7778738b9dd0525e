// DES-ECB password cipher over nettle.
#include "connection/UPasswordCrypt.h"

#include <array>
#include <cstdint>

#include <nettle/des.h>
#include <nettle/md5.h>

#include "util/UErrors.h"

namespace ostrella {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Key: MD5 over the first n bytes of the pass phrase's UTF-16LE form (n = its number of
// characters), as upper-case hex; the DES key is the first eight characters of that text.
des_ctx MakeCipher(std::string_view passPhrase) {
    std::string utf16;
    for (const char c : passPhrase) {  // the pass phrase is decimal digits, so ASCII
        utf16 += c;
        utf16 += '\0';
    }
    const std::size_t n = std::min(passPhrase.size(), utf16.size());
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, n, reinterpret_cast<const uint8_t*>(utf16.data()));
    std::array<uint8_t, MD5_DIGEST_SIZE> digest{};
    md5_digest(&md5, digest.size(), digest.data());
    std::array<uint8_t, DES_KEY_SIZE> key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        const uint8_t byte = digest[i / 2];
        const int nibble = (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
        key[i] = static_cast<uint8_t>("0123456789ABCDEF"[nibble]);
    }
    des_ctx ctx;
    // The key is eight hex digits, never one of the weak DES keys; parity bits are ignored.
    des_set_key(&ctx, key.data());
    return ctx;
}

// UTF-8 to one byte per character; every character must lie in U+0000..U+00FF.
std::string ToLatin1(std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            bytes += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
            ++i;
        } else if (c >= 0xC2 && c <= 0xF4) {
            throw EOstrellaError(
                "Error: the password holds a character above U+00FF, which stored passwords cannot carry");
        } else {
            throw EOstrellaError("Error: the password is not valid UTF-8 text");
        }
    }
    return bytes;
}

std::string FromLatin1(std::string_view bytes) {
    std::string utf8;
    utf8.reserve(bytes.size() * 2);
    for (const char b : bytes) {
        const auto c = static_cast<unsigned char>(b);
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string EncryptPassword(std::string_view plain, std::string_view passPhrase) {
    if (!plain.empty() && plain.back() == '\0') throw EOstrellaError("Error: the last char is NULL char.");
    std::string bytes = ToLatin1(plain);
    if (bytes.size() % DES_BLOCK_SIZE != 0) bytes.append(DES_BLOCK_SIZE - bytes.size() % DES_BLOCK_SIZE, '\0');
    des_ctx ctx = MakeCipher(passPhrase);
    std::string cipher(bytes.size(), '\0');
    // ECB: each block alone, which nettle's des_encrypt does for any multiple of the block size.
    des_encrypt(&ctx, bytes.size(), reinterpret_cast<uint8_t*>(cipher.data()),
                reinterpret_cast<const uint8_t*>(bytes.data()));
    std::string hex;
    hex.reserve(cipher.size() * 2);
    for (const char b : cipher) {
        const auto c = static_cast<unsigned char>(b);
        hex += kHex[c >> 4];
        hex += kHex[c & 0x0F];
    }
    return hex;
}

std::string DecryptPassword(std::string_view text, std::string_view passPhrase) {
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (HexValue(text[i]) < 0) throw EOstrellaError("Error: not a Hex String");
    }
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(HexValue(text[i]) * 16 + HexValue(text[i + 1]));
    bytes.resize(bytes.size() - bytes.size() % DES_BLOCK_SIZE);
    des_ctx ctx = MakeCipher(passPhrase);
    std::string plain(bytes.size(), '\0');
    des_decrypt(&ctx, bytes.size(), reinterpret_cast<uint8_t*>(plain.data()),
                reinterpret_cast<const uint8_t*>(bytes.data()));
    while (!plain.empty() && plain.back() == '\0') plain.pop_back();
    return FromLatin1(plain);
}

}  // namespace ostrella
