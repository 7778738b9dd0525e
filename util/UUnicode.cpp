// Unicode case mapping over ICU's UTF-8 case maps.
#include "util/UUnicode.h"

#include <memory>

#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

namespace ostrella {
namespace {

// Deleter that lets unique_ptr close the ICU case map.
struct TCaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// Each thread opens its own root map on its first call; the map is closed when the thread ends.
UCaseMap* RootCaseMap() {
    // Locale-neutral ("root") mapping: the outcome must not depend on the user's locale.
    thread_local std::unique_ptr<UCaseMap, TCaseMapCloser> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<UCaseMap, TCaseMapCloser>(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
    }();
    return map.get();
}

using TCaseFunction = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// asciiMode below zero lower-cases, above zero upper-cases. For pure ASCII text, folding is the
// same as lower-casing, so such text is mapped here without ICU.
std::string MapCase(std::string_view text, TCaseFunction function, int asciiMode) {
    if (IsAscii(text)) {
        std::string result(text);
        for (char& c : result) {
            if (asciiMode < 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (asciiMode > 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return result;
    }
    // The first try guesses that the result is at most 16 bytes longer than the input.
    std::string result(text.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = function(RootCaseMap(), result.data(), static_cast<int32_t>(result.size()),
                                        text.data(), static_cast<int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU returns the length it needs, so the second try gets that length plus
            // one byte.
            result.assign(static_cast<size_t>(length) + 1, '\0');
            continue;
        }
        // Any other failure, or a second overflow, returns the input unchanged.
        if (U_FAILURE(status)) return std::string(text);
        result.resize(static_cast<size_t>(length));
        return result;
    }
    return std::string(text);
}

}  // namespace

std::string FoldCase(std::string_view text) { return MapCase(text, ucasemap_utf8FoldCase, -1); }
std::string UpperCase(std::string_view text) { return MapCase(text, ucasemap_utf8ToUpper, 1); }
std::string LowerCase(std::string_view text) { return MapCase(text, ucasemap_utf8ToLower, -1); }

bool SameText(std::string_view a, std::string_view b) {
    // Fast path: equal-length ASCII texts are compared byte by byte with A to Z lowered.
    // Everything else compares full case folds, whose byte lengths may differ from the inputs.
    if (a.size() == b.size() && IsAscii(a) && IsAscii(b)) {
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
            if (x != y) return false;
        }
        return true;
    }
    return FoldCase(a) == FoldCase(b);
}

// U8_NEXT moves i past one sequence and sets c negative for an ill-formed one. An empty text is
// valid.
bool IsValidUtf8(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace ostrella
