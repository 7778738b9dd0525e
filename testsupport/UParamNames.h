// Readable names for the cases of parameterised suites, so that a failure names the case
// ("Classify/1_5_nfNethedland") instead of its index or the bytes of its parameter.
#pragma once

#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace ostrella::test {

// A valid case name made from a text: ASCII letters and digits stay, every other byte above
// 127 becomes two hexadecimal digits, and each run of anything else becomes one "_" (none at
// either end). "empty" when nothing is left. Texts that differ only in punctuation give the same
// name; a suite with such cases names them with more of the case (gtest refuses duplicates).
inline std::string CaseName(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    bool gap = false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || u >= 0x80;
        if (!keep) {
            gap = true;
            continue;
        }
        if (gap && !name.empty()) name += '_';
        gap = false;
        if (u >= 0x80) {
            name += kHex[u >> 4];
            name += kHex[u & 15];
        } else {
            name += c;
        }
    }
    return name.empty() ? "empty" : name;
}

// The parts (anything a stream can print) made names and joined by "_".
template <class... TParts>
std::string CaseName(const TParts&... parts) {
    std::string name;
    const auto add = [&name](const auto& part) {
        std::ostringstream text;
        text << std::boolalpha << part;
        if (!name.empty()) name += '_';
        name += CaseName(std::string_view(text.str()));
    };
    (add(parts), ...);
    return name;
}

// A name generator for INSTANTIATE_TEST_SUITE_P from a function of the case:
//   INSTANTIATE_TEST_SUITE_P(Cases, Classify, testing::Values(...),
//                            NameBy([](const TClassifyCase& c) { return CaseName(c.value, c.expected); }));
template <class F>
auto NameBy(F f) {
    return [f](const auto& info) { return CaseName(std::string_view(f(info.param))); };
}

// The same with the case's place in its table in front ("Row07_dd_mm_yyyy"), for tables whose
// order means something or whose texts differ only in punctuation.
template <class F>
auto RowNameBy(F f) {
    return [f](const auto& info) {
        const std::string row = std::to_string(info.index + 1);
        return "Row" + std::string(row.size() < 2 ? 1 : 0, '0') + row + "_" + CaseName(std::string_view(f(info.param)));
    };
}

}  // namespace ostrella::test
