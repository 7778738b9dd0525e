// Date format detection: the ordered table of native date formats and their patterns, and the
// detector that names the format of one value by the first pattern that matches it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "values/URegex.h"

namespace ostrella {

// One row of the detection table: a native format and its anchored, upper-case pattern.
struct TDateFormatEntry {
    std::string_view Format;
    std::string_view Pattern;
};

// The detection table in matching order; the date vocabulary of the whole system.
std::span<const TDateFormatEntry> DateFormatTable();

// The table's patterns, compiled (and JIT-compiled) once per process, in table order.
// Compiled patterns are immutable and may be shared.
std::span<const TRegex> DateFormatRegexes();

// Result of Detect for a value that no pattern matches.
inline constexpr std::string_view kCannotDetect = "Cannot Detect";

class TDateFormatDetector {
public:
    TDateFormatDetector();

    // Native format of the value, or "Cannot Detect". The value is trimmed, upper-cased and
    // dequoted (double quotes first, then apostrophes) before the patterns are tried in order.
    std::string Detect(std::string_view value);

    // Index in DateFormatTable() of the first pattern matching an already prepared value
    // (see PrepareValue), or -1. The groups of the match are left in Match().
    int DetectPrepared(std::string_view prepared);

    // Trims, upper-cases and dequotes a value as Detect does; `out` is reused to avoid allocation.
    static void PrepareValue(std::string_view value, std::string& out);

    // Number of patterns tried by the last detection (for measuring detection cost).
    std::size_t PatternsTried() const { return m_tried; }

    // Scratch match of the last detection; owned by the detector.
    TRegexMatch& Match() { return m_match; }

    std::span<const TDateFormatEntry> Patterns() const { return DateFormatTable(); }

private:
    std::span<const TRegex> m_regexes;
    TRegexMatch m_match;
    std::string m_buffer;
    std::size_t m_tried = 0;
};

}  // namespace ostrella
