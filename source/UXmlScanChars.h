// Byte-level helpers shared by the XML record scanners.
#pragma once

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrella::xmlscan {

constexpr std::array<bool, 256> MakeNameTable(bool start) {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80 || c == '_' || c == ':';
        table[static_cast<size_t>(c)] = start ? letter : (letter || (c >= '0' && c <= '9') || c == '-' || c == '.');
    }
    return table;
}

// The bytes that may start a name and the bytes that may continue one (every byte of a UTF-8
// sequence counts as a letter).
inline constexpr std::array<bool, 256> kNameStart = MakeNameTable(true);
inline constexpr std::array<bool, 256> kNameChar = MakeNameTable(false);

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next '<' in [p, end), or null. Tags lie a few bytes apart, where a library call costs more
// than the search: sixteen bytes are compared at a time inline.
inline const char* FindLt(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<');
    while (end - p >= 16) {
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lt));
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    return static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
}

}  // namespace ostrella::xmlscan
