// Compiled PCRE2 patterns for value parsing: compiled and JIT-compiled once, matched without
// allocation, and never accepting an empty match.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

namespace ostrella {

// Scratch space for the captured groups of one match; one per caller, reused for every value.
class TRegexMatch {
public:
    TRegexMatch();
    ~TRegexMatch();
    TRegexMatch(const TRegexMatch&) = delete;
    TRegexMatch& operator=(const TRegexMatch&) = delete;

    // Number of groups (0 = whole match) of the last successful match.
    int Count() const { return m_count; }
    // Text of group i of the last match within `subject`; empty for a group that took no part.
    std::string_view Group(std::string_view subject, int i) const;
    // True when group i took part in the last match.
    bool Matched(int i) const;
    // Offset of the start of the whole match of the last match.
    std::size_t Start() const;

private:
    friend class TRegex;
    pcre2_real_match_data_8* m_data;
    int m_count = 0;
};

// An immutable compiled pattern. Matching is byte-wise (no UTF mode): \d and \s stand for ASCII
// digits and ASCII white space only. Throws EOstrellaError when the pattern does not compile.
class TRegex {
public:
    explicit TRegex(std::string pattern);
    ~TRegex();
    TRegex(TRegex&&) noexcept;
    TRegex& operator=(TRegex&&) noexcept;
    TRegex(const TRegex&) = delete;
    TRegex& operator=(const TRegex&) = delete;

    // True when the pattern matches `subject` at or after `offset` with a non-empty match;
    // the groups are left in `match`.
    bool Search(std::string_view subject, TRegexMatch& match, std::size_t offset = 0) const;

    const std::string& Pattern() const { return m_pattern; }
    // Number of capturing groups of the pattern.
    int GroupCount() const { return m_groups; }

private:
    std::string m_pattern;
    pcre2_real_code_8* m_code = nullptr;
    int m_groups = 0;
    bool m_jit = false;
};

}  // namespace ostrella
