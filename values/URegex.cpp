// PCRE2 wrapper for the value-parsing patterns.
#include "values/URegex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "util/UErrors.h"

namespace ostrella {

namespace {
// Enough for every pattern of the date vocabulary (the widest has 10 groups).
constexpr uint32_t kMaxPairs = 32;
}  // namespace

// The match data holds kMaxPairs offset pairs whatever the pattern, so one TRegexMatch can be
// reused with any pattern that has fewer capturing groups than that.
TRegexMatch::TRegexMatch() : m_data(pcre2_match_data_create(kMaxPairs, nullptr)) {
    if (m_data == nullptr) throw EOstrellaError("Out of memory for a regular expression match");
}

TRegexMatch::~TRegexMatch() { pcre2_match_data_free(m_data); }

bool TRegexMatch::Matched(int i) const {
    // m_count is the pair count of the last successful Search and is 0 after a failed one, so
    // after a failure, or for a group past the last one set, this returns false without reading
    // the ovector.
    if (i < 0 || i >= m_count) return false;
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(m_data);
    // The ovector keeps group i's start at 2i and its end at 2i+1; a group that took no part has
    // PCRE2_UNSET as its start.
    return v[2 * i] != PCRE2_UNSET;
}

std::string_view TRegexMatch::Group(std::string_view subject, int i) const {
    if (!Matched(i)) return {};
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(m_data);
    // The offsets are byte positions in the text the search ran on, so `subject` must be that same
    // text: the pair (3, 7) gives substr(3, 4).
    return subject.substr(v[2 * i], v[2 * i + 1] - v[2 * i]);
}

// Only meaningful after a successful Search; it reads the start of pair 0.
std::size_t TRegexMatch::Start() const { return pcre2_get_ovector_pointer(m_data)[0]; }

TRegex::TRegex(std::string pattern) : m_pattern(std::move(pattern)) {
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    // The explicit length lets a pattern contain NUL bytes, and the options argument of 0 leaves
    // UTF mode off.
    m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(m_pattern.data()), m_pattern.size(), 0, &error,
                           &errorOffset, nullptr);
    if (m_code == nullptr) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(error, buffer, sizeof buffer);
        throw EOstrellaError("Invalid regular expression \"" + m_pattern + "\" at offset " +
                             std::to_string(errorOffset) + ": " + reinterpret_cast<const char*>(buffer));
    }
    // Without JIT support the interpreter is used; the results are the same.
    m_jit = pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE) == 0;
    uint32_t groups = 0;
    pcre2_pattern_info(m_code, PCRE2_INFO_CAPTURECOUNT, &groups);
    // The capture count does not include group 0, the whole match.
    m_groups = static_cast<int>(groups);
}

TRegex::~TRegex() { pcre2_code_free(m_code); }

TRegex::TRegex(TRegex&& other) noexcept
    : m_pattern(std::move(other.m_pattern)), m_code(other.m_code), m_groups(other.m_groups), m_jit(other.m_jit) {
    // Clearing the source's pointer leaves the compiled code with exactly one owner.
    other.m_code = nullptr;
}

TRegex& TRegex::operator=(TRegex&& other) noexcept {
    // The self-check keeps self-assignment from freeing code that it would then go on holding.
    if (this != &other) {
        // The code held so far is released before the other object's code is taken over.
        pcre2_code_free(m_code);
        m_pattern = std::move(other.m_pattern);
        m_code = other.m_code;
        m_groups = other.m_groups;
        m_jit = other.m_jit;
        other.m_code = nullptr;
    }
    return *this;
}

bool TRegex::Search(std::string_view subject, TRegexMatch& match, std::size_t offset) const {
    // An empty match is never accepted: PCRE2_NOTEMPTY makes the engine look for a longer one.
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    // The JIT path is taken only when JIT compilation succeeded in the constructor; `offset` is a
    // byte position in `subject`.
    const int rc = m_jit ? pcre2_jit_match(m_code, text, subject.size(), offset, PCRE2_NOTEMPTY, match.m_data, nullptr)
                         : pcre2_match(m_code, text, subject.size(), offset, PCRE2_NOTEMPTY, match.m_data, nullptr);
    // A positive rc is the number of pairs set (the highest matched group plus one). No match, an
    // error, or rc 0 (ovector too small) all leave m_count at 0.
    match.m_count = rc > 0 ? rc : 0;
    return rc > 0;
}

}  // namespace ostrella
