// Column tests over sample rows.
#include "schema/USampleStats.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

namespace ostrella {

namespace {

// Only space, tab, CR and LF count as blank.
std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The shape of a decimal number text; nothing when the text is no number.
struct TNumberShape {
    bool negative = false;
    std::string_view intDigits;
    std::string_view fracDigits;
    bool hasPoint = false;
    bool hasExponent = false;
};

// The grammar is an optional sign, digits, an optional point with digits, and an optional
// exponent. The text needs at least one mantissa digit and must be consumed completely. ".5" and
// "5." pass, "." and "1e" fail, and " 1" fails because callers trim first.
std::optional<TNumberShape> ReadNumberShape(std::string_view text) {
    TNumberShape shape;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        shape.negative = text[i] == '-';
        ++i;
    }
    const std::size_t intStart = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    shape.intDigits = text.substr(intStart, i - intStart);
    if (i < text.size() && text[i] == '.') {
        shape.hasPoint = true;
        ++i;
        const std::size_t fracStart = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        shape.fracDigits = text.substr(fracStart, i - fracStart);
    }
    // This check runs before the exponent, so "e5" is rejected.
    if (shape.intDigits.empty() && shape.fracDigits.empty()) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        shape.hasExponent = true;
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t expStart = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        if (i == expStart) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    return shape;
}

bool IsPlainInteger(const TNumberShape& shape) {
    return !shape.hasPoint && !shape.hasExponent && !shape.intDigits.empty();
}

// The shape check comes first, so from_chars never accepts just a prefix. An out-of-range value
// sets ec: "2147483648" fails for int32 but passes for int64.
template <typename TInt>
bool ReadsAsInteger(std::string_view text) {
    const auto shape = ReadNumberShape(text);
    if (!shape || !IsPlainInteger(*shape)) return false;
    // from_chars does not accept a leading '+', so it is stripped after the shape check has
    // allowed it.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    TInt value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// The shape check keeps out "inf" and "nan", which from_chars alone would read. isfinite also
// guards the result.
bool ReadsAsFiniteDouble(std::string_view text) {
    if (!ReadNumberShape(text)) return false;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Applies `reads` to every usable value of the column; false when a value does not read, when
// no value is usable, when there are no rows or the first row lacks the column.
template <typename TPredicate>
bool EveryUsableValue(const TSampleRows& rows, std::size_t column, TPredicate reads) {
    // Later rows that are too short are skipped, but the first row must have the column.
    if (rows.empty() || rows.front().size() <= column) return false;
    bool any = false;
    for (const auto& row : rows) {
        if (row.size() <= column) continue;
        const std::string_view value = row[column];
        if (IsSkippedSampleValue(value)) continue;
        if (!reads(Trim(value))) return false;
        any = true;
    }
    return any;
}

std::size_t WithoutLeadingZeros(std::string_view digits) {
    std::size_t i = 0;
    while (i < digits.size() && digits[i] == '0') ++i;
    return digits.size() - i;
}

}  // namespace

// Counts every byte that is not a UTF-8 continuation byte, 10xxxxxx, so each multibyte character
// counts once.
std::size_t Utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0U) != 0x80U) ++count;
    return count;
}

// "N/A" matches with N and A in either case, but the slash is required.
bool IsSkippedSampleValue(std::string_view value) {
    const std::string_view trimmed = Trim(value);
    if (trimmed.empty()) return true;
    return trimmed.size() == 3 && (trimmed[0] == 'N' || trimmed[0] == 'n') && trimmed[1] == '/' &&
           (trimmed[2] == 'A' || trimmed[2] == 'a');
}

bool IsNumericColumn(const TSampleRows& rows, std::size_t column) {
    return EveryUsableValue(rows, column, [](std::string_view v) { return ReadNumberShape(v).has_value(); });
}

bool IsIntegerColumn(const TSampleRows& rows, std::size_t column) {
    return EveryUsableValue(rows, column, [](std::string_view v) { return ReadsAsInteger<std::int32_t>(v); });
}

bool IsLargeintColumn(const TSampleRows& rows, std::size_t column) {
    return EveryUsableValue(rows, column, [](std::string_view v) { return ReadsAsInteger<std::int64_t>(v); });
}

bool IsFloatColumn(const TSampleRows& rows, std::size_t column) {
    return EveryUsableValue(rows, column, [](std::string_view v) {
        return ReadsAsFiniteDouble(v) || ReadsAsInteger<std::int64_t>(v);
    });
}

// Unlike the other tests, N/A and blank values are not skipped. One value of 256 or more
// characters is enough.
bool IsMemoColumn(const TSampleRows& rows, std::size_t column) {
    if (rows.empty() || rows.front().size() <= column) return false;
    for (const auto& row : rows)
        if (row.size() > column && Utf8Length(row[column]) >= 256) return true;
    return false;
}

TSampleStats ColumnSampleStats(const TSampleRows& rows, std::size_t column) {
    TSampleStats stats;
    if (rows.empty() || rows.front().size() <= column) return stats;
    // maxLength covers every value, including skipped ones, while the numeric figures come only
    // from trimmed values that read as numbers.
    for (const auto& row : rows) {
        if (row.size() <= column) continue;
        const std::string_view value = row[column];
        stats.maxLength = std::max(stats.maxLength, Utf8Length(value));
        if (IsSkippedSampleValue(value)) continue;
        ++stats.usableCount;
        const auto shape = ReadNumberShape(Trim(value));
        if (!shape) continue;
        // For "-007.250", the integer digits "007" count as 1, the scale is 3 and the significant
        // count is 4, and hasLeadingZero is set. For "0.0012", the integer digits count as 0, so
        // the significant count is the 2 digits after the fraction's leading zeros.
        const std::size_t intDigits = WithoutLeadingZeros(shape->intDigits);
        stats.maxIntDigits = std::max(stats.maxIntDigits, intDigits);
        stats.maxScale = std::max(stats.maxScale, shape->fracDigits.size());
        const std::size_t significant =
            intDigits > 0 ? intDigits + shape->fracDigits.size() : WithoutLeadingZeros(shape->fracDigits);
        stats.maxSignificant = std::max(stats.maxSignificant, significant);
        stats.hasExponent = stats.hasExponent || shape->hasExponent;
        // A lone "0" before the point, as in "0.5", does not count as a leading zero.
        if (shape->intDigits.size() > 1 && shape->intDigits.front() == '0') stats.hasLeadingZero = true;
    }
    return stats;
}

}  // namespace ostrella
