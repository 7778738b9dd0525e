// Number notations, Boolean words, null tokens and small value texts.
#include "values/UNumberFormatParser.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "util/UErrors.h"
#include "util/UUnicode.h"
#include "values/UDateFormatParser.h"

namespace ostrella {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string AsciiLower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string ReplaceChar(std::string_view s, char from, std::string_view to) {
    std::string r;
    r.reserve(s.size());
    for (const char c : s) {
        if (c == from) r += to;
        else r += c;
    }
    return r;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An optional "-" and one or more digits, nothing else (no blanks, quotes or separators).
bool IsPlainInteger(std::string_view s) {
    std::size_t i = !s.empty() && s.front() == '-' ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (!IsDigit(s[i])) return false;
    return true;
}

// An optional "-", digits, "." and digits, nothing else, with other than three digits after the
// "." (so that the "." cannot group thousands: "2.50", "-0.5", "1234.5678").
bool IsPlainDecimal(std::string_view s) {
    std::size_t i = !s.empty() && s.front() == '-' ? 1 : 0;
    const std::size_t wholeStart = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == wholeStart || i == s.size() || s[i] != '.') return false;
    const std::size_t fractionStart = ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    return i == s.size() && i > fractionStart && i - fractionStart != 3;
}

// True when `digits` is a run of digit groups separated by `separator` in thousands positions:
// one to three digits first, then groups of exactly three ("1.234.567"), at least one separator.
bool IsGrouped(std::string_view digits, char separator) {
    std::size_t groups = 0, run = 0;
    for (std::size_t i = 0; i <= digits.size(); ++i) {
        if (i == digits.size() || digits[i] == separator) {
            if (run == 0 || run > 3 || (groups > 0 && run != 3)) return false;
            ++groups;
            run = 0;
        } else if (IsDigit(digits[i])) {
            ++run;
        } else {
            return false;
        }
    }
    return groups > 1;
}

// The two readings of a number's digits and separators ("1,299.00", "12.500,75", "2.5"): with
// "." as decimal mark and "," grouping thousands, or the other way round. Each gives the plain
// number ("1299.00") or nothing when the text does not read that way. A lone "." that cannot
// group thousands ("2.5") is a decimal point in both readings: numbers in program notation are
// common in every column.
struct TReadings {
    std::optional<std::string> point;
    std::optional<std::string> comma;
};

// Digits with optional thousands groups (`group`), then optionally `decimal` and digits, then
// optionally an exponent. The result has no groups and "." as decimal mark.
std::optional<std::string> ReadDigits(std::string_view s, char group, char decimal) {
    std::size_t mantissaEnd = s.size();
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == 'e' || s[i] == 'E') {
            mantissaEnd = i;
            break;
        }
    const std::string_view mantissa = s.substr(0, mantissaEnd);
    const std::string_view exponent = s.substr(mantissaEnd);
    const auto mark = mantissa.find(decimal);
    const std::string_view whole = mantissa.substr(0, mark);
    const std::string_view fraction = mark == std::string_view::npos ? std::string_view() : mantissa.substr(mark + 1);
    if (fraction.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::string r;
    if (whole.find(group) != std::string_view::npos) {
        // A group separator only between thousands groups, never after a leading zero ("0,234").
        if (!IsGrouped(whole, group) || whole.front() == '0') return std::nullopt;
        for (const char c : whole)
            if (c != group) r += c;
    } else {
        if (whole.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        r.assign(whole);
    }
    if (r.empty() && fraction.empty()) return std::nullopt;
    if (mark != std::string_view::npos) {
        // "5." is a number in program notation; "5," is none.
        if (fraction.empty() && decimal == ',') return std::nullopt;
        r += '.';
        r += fraction;
    }
    if (!exponent.empty()) {
        std::size_t i = 1;
        if (i < exponent.size() && (exponent[i] == '-' || exponent[i] == '+')) ++i;
        if (i == exponent.size() || exponent.find_first_not_of("0123456789", i) != std::string_view::npos)
            return std::nullopt;
        r += exponent;
    }
    return r;
}

TReadings ReadingsOf(std::string_view digits) {
    TReadings r;
    r.point = ReadDigits(digits, ',', '.');
    r.comma = ReadDigits(digits, '.', ',');
    // "2.5" in a decimal-comma column: a "." that groups no thousands is the decimal mark.
    if (!r.comma && digits.find(',') == std::string_view::npos) r.comma = r.point;
    return r;
}

// A value without its wrapping: blanks, one pair of apostrophes, then of double quotes, and the
// text between the first "(" and the next ")" ("(12.5)", "NumberInt(42)").
std::string Unwrapped(std::string_view value) {
    std::string v(Trim(value));
    v = DequoteValue(std::move(v), '\'');
    v = DequoteValue(std::move(v), '"');
    std::string_view t = Trim(v);
    if (const auto open = t.find('('); open != std::string_view::npos) {
        const auto close = t.find(')', open + 1);
        t = Trim(t.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
    }
    return std::string(t);
}

// Sign, currency prefix and digits of an unwrapped value: "-$1,299.00" and "1,299.00-" give
// negative = true and "1,299.00".
struct TNumberParts {
    bool negative = false;
    std::string_view digits;
};

TNumberParts PartsOf(std::string_view v) {
    TNumberParts p;
    v = Trim(v);
    if (!v.empty() && v.back() == '-') {
        p.negative = true;
        v = Trim(v.substr(0, v.size() - 1));
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
            p.negative = p.negative != (v.front() == '-');
            v = Trim(v.substr(1));
        }
        if (v.starts_with("US$")) v = Trim(v.substr(3));
        else if (v.starts_with("$")) v = Trim(v.substr(1));
    }
    p.digits = v;
    return p;
}

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Hexadecimal beyond doubt: a "0x" prefix, or upper-case digits "A"-"F" that are no decimal
// number ("1A", "FF"; not "1E3", which is a thousand).
bool IsPlainHex(std::string_view digits) {
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        return std::all_of(digits.begin() + 2, digits.end(), IsHexDigit);
    bool letter = false;
    for (const char c : digits) {
        if (c >= 'A' && c <= 'F') letter = true;
        else if (!IsDigit(c)) return false;
    }
    return letter && !ReadDigits(digits, ',', '.');
}

// A plain number with an exponent written out ("1E3" → "1000", "2.5e-2" → "0.025"), so that an
// integer column takes it and a decimal column keeps it exact; a fraction of zeros is dropped.
// Exponents beyond 40 stay as they are.
std::string WithoutExponent(std::string text) {
    const auto e = text.find_first_of("eE");
    if (e == std::string::npos) return text;
    const int exponent = std::atoi(text.c_str() + e + 1);
    if (exponent > 40 || exponent < -40) return text;
    const std::string mantissa = text.substr(0, e);
    const auto dot = mantissa.find('.');
    std::string digits = mantissa.substr(0, dot);
    if (dot != std::string::npos) digits += mantissa.substr(dot + 1);
    long long point = static_cast<long long>(dot == std::string::npos ? mantissa.size() : dot) + exponent;
    if (point < 0) {
        digits.insert(0, static_cast<std::size_t>(-point), '0');
        point = 0;
    }
    if (static_cast<std::size_t>(point) > digits.size()) digits.append(static_cast<std::size_t>(point) - digits.size(), '0');
    std::string whole = digits.substr(0, static_cast<std::size_t>(point));
    std::string fraction = digits.substr(static_cast<std::size_t>(point));
    while (whole.size() > 1 && whole.front() == '0') whole.erase(whole.begin());
    if (whole.empty()) whole = "0";
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction.empty() ? whole : whole + "." + fraction;
}

std::string Signed(bool negative, std::string text) {
    if (negative && !text.empty()) text.insert(text.begin(), '-');
    return text;
}

std::string HexConversion(std::string_view value) {
    std::string_view v = Trim(value);
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) v.remove_prefix(2);
    if (v.empty()) throw EConvertError("'' is not a valid integer value");
    unsigned long long x = 0;
    for (const char c : v) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0 || x > (0xFFFFFFFFFFFFFFFFull >> 4))
            throw EConvertError("'$" + std::string(v) + "' is not a valid integer value");
        x = x * 16 + static_cast<unsigned>(d);
    }
    // A 64-bit value: digits beyond 7FFFFFFFFFFFFFFF read as negative numbers, as a signed
    // 64-bit integer holds them.
    return std::to_string(static_cast<long long>(x));
}

std::string Two(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%.2d", v);
    return b;
}

}  // namespace

std::string DequoteValue(std::string s, char quote) {
    if (s.empty() || s.front() != quote) return s;
    std::string content;
    std::size_t i = 1;
    bool closed = false;
    while (i < s.size()) {
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                content += quote;
                i += 2;
                continue;
            }
            closed = true;
            ++i;
            break;
        }
        content += s[i++];
    }
    if ((content.empty() || i >= s.size() || !closed) && s.back() != quote) return s;
    return content;
}

std::string NumberFormatName(TNumberFormat format) {
    static constexpr const char* kNames[] = {"nfUndefined", "nfNethedland", "nfBoolean",    "nfHex",
                                             "nfDollar",    "nfNumberInt",  "nfNumberLong", "nfNormal"};
    return format >= nfUndefined && format <= nfNormal ? kNames[format] : "nfUndefined";
}

TNumberFormatParser::TNumberFormatParser() {
    const std::lconv* conv = std::localeconv();
    m_DecimalSeparator = conv != nullptr && conv->decimal_point != nullptr && conv->decimal_point[0] != '\0'
                             ? conv->decimal_point[0]
                             : '.';
}

TNumberFormatParser::TNumberFormatParser(char decimalSeparator) : m_DecimalSeparator(decimalSeparator) {}

bool IsBooleanWord(std::string_view value) {
    const std::string v = AsciiLower(Trim(value));
    return v == "true" || v == "false" || v == "y" || v == "n" || v == "yes" || v == "no" || v == "\xE6\x98\xAF" ||
           v == "\xE5\x90\xA6";
}

bool IsTrueWord(std::string_view value) {
    const std::string v = AsciiLower(Trim(value));
    return v == "true" || v == "y" || v == "yes" || v == "\xE6\x98\xAF";
}

TNumberFormat TNumberFormatParser::Classify(std::string_view value) const {
    if (!value.empty() && value.back() == '-') return nfNethedland;
    if (value.find(',') != std::string_view::npos) {
        // Decimal comma when only that reading fits ("1,5", "0,234", "1.299,00"), or when both fit
        // with different numbers ("1,234") and the locale writes a decimal comma.
        const TReadings r = ReadingsOf(Trim(value));
        if (r.comma && (!r.point || (*r.point != *r.comma && m_DecimalSeparator == ','))) return nfNethedland;
    }
    if (IsBooleanWord(value)) return nfBoolean;
    const std::string_view t = Trim(value);
    if (IsPlainHex(t)) return nfHex;
    if (t.starts_with("$") || t.starts_with("US$")) return nfDollar;
    if (t.starts_with("NumberInt")) return nfNumberInt;
    if (t.starts_with("NumberLong")) return nfNumberLong;
    return nfNormal;
}

TNumberNotation TNumberFormatParser::NotationOf(TNumberFormat format) {
    switch (format) {
    case nfUndefined: return TNumberNotation::Undecided;
    case nfNethedland: return TNumberNotation::DecimalComma;
    case nfHex: return TNumberNotation::Hex;
    case nfNormal: return TNumberNotation::DecimalPoint;
    // A dollar amount is written the US way: "$1,234" is one thousand two hundred and thirty-four
    // whatever the locale's decimal mark.
    case nfDollar: return TNumberNotation::DecimalPoint;
    default: return TNumberNotation::Decimal;
    }
}

std::string TNumberFormatParser::Normalize(std::string_view value, TNumberFormat notation,
                                           std::string_view target) const {
    TNumberNotation column = NotationOf(notation);
    return ReadNumber(value, column, target);
}

TNumberNotation TNumberFormatParser::DecideNotation(const std::vector<std::string_view>& values) const {
    bool any = false, hex = false, allHex = true, point = false, comma = false;
    for (const std::string_view value : values) {
        const std::string v = Unwrapped(value);
        const std::string lower = AsciiLower(v);
        if (IsNullToken(v) || IsNullWord(v) || lower == "null" || lower == "na" || lower == "nan" || IsBooleanWord(v))
            continue;
        const TNumberParts parts = PartsOf(v);
        const TReadings r = ReadingsOf(parts.digits);
        const bool plainHex = IsPlainHex(parts.digits);
        if (!r.point && !r.comma && !plainHex) continue;  // text: the column is no number column here
        any = true;
        hex = hex || plainHex;
        allHex = allHex && (plainHex || std::all_of(parts.digits.begin(), parts.digits.end(), IsHexDigit));
        if (r.point && !r.comma) point = true;
        if (r.comma && !r.point) comma = true;
    }
    if (!any) return TNumberNotation::Undecided;
    if (hex && allHex) return TNumberNotation::Hex;
    if (point && comma) return TNumberNotation::Mixed;
    if (point) return TNumberNotation::DecimalPoint;
    if (comma) return TNumberNotation::DecimalComma;
    return TNumberNotation::Decimal;
}

std::string TNumberFormatParser::ReadNumber(std::string_view value, TNumberNotation& notation,
                                            std::string_view target) const {
    // Most values of a number column are plain integers ("42", "-7") or decimals whose "." cannot
    // group thousands ("12.50"): in every notation but hexadecimal they read as themselves (a
    // decimal for the program's own reading takes the locale's mark), and the only thing they
    // settle is that an undecided column holds decimal numbers. The general reading below gives
    // the same for them.
    const bool localeMark = target == "DB" && m_DecimalSeparator != '.' && m_DecimalSeparator != ' ';
    if (notation != TNumberNotation::Hex && (IsPlainInteger(value) || (!localeMark && IsPlainDecimal(value)))) {
        if (notation == TNumberNotation::Undecided) notation = TNumberNotation::Decimal;
        return std::string(value);
    }
    const std::string v = Unwrapped(value);
    if (v.empty()) return v;
    if (IsBooleanWord(v)) return IsTrueWord(v) ? "1" : "0";
    const TNumberParts parts = PartsOf(v);
    const auto refuse = [&]() -> std::string {
        throw EConvertError("'" + std::string(value) + "' is not a valid floating point value");
    };
    if (notation == TNumberNotation::Undecided && IsPlainHex(parts.digits)) notation = TNumberNotation::Hex;
    if (notation == TNumberNotation::Hex) return Signed(parts.negative, HexConversion(parts.digits));
    const TReadings r = ReadingsOf(parts.digits);
    if (!r.point && !r.comma) refuse();
    if (notation == TNumberNotation::Undecided) notation = TNumberNotation::Decimal;
    std::string plain;
    switch (notation) {
    case TNumberNotation::DecimalPoint:
        if (!r.point)
            throw EConvertError("'" + std::string(value) +
                                "' is written with a decimal comma, but the numbers of this column use a decimal point");
        plain = *r.point;
        break;
    case TNumberNotation::DecimalComma:
        if (!r.comma)
            throw EConvertError("'" + std::string(value) +
                                "' is written with a decimal point, but the numbers of this column use a decimal comma");
        plain = *r.comma;
        break;
    case TNumberNotation::Mixed:
        if (r.point && r.comma && *r.point != *r.comma)
            throw EConvertError("'" + std::string(value) +
                                "' reads as a different number with a decimal point than with a decimal comma, and "
                                "this column uses both");
        plain = r.point ? *r.point : *r.comma;
        break;
    default:
        // The first value that shows its decimal mark decides it for the rest of the column; until
        // then a value that reads either way ("1,234") is read as the locale writes numbers.
        if (r.point && r.comma && *r.point != *r.comma) {
            const bool commaLocale = m_DecimalSeparator == ',';
            notation = commaLocale ? TNumberNotation::DecimalComma : TNumberNotation::DecimalPoint;
            plain = commaLocale ? *r.comma : *r.point;
        } else if (r.point && r.comma) {
            plain = *r.point;
        } else {
            notation = r.point ? TNumberNotation::DecimalPoint : TNumberNotation::DecimalComma;
            plain = r.point ? *r.point : *r.comma;
        }
        break;
    }
    plain = Signed(parts.negative, WithoutExponent(std::move(plain)));
    if (target == "DB" && m_DecimalSeparator != '.' && m_DecimalSeparator != ' ')
        plain = ReplaceChar(plain, '.', std::string(1, m_DecimalSeparator));
    return plain;
}

std::string NumberNotationName(TNumberNotation notation) {
    switch (notation) {
    case TNumberNotation::Undecided: return "nfUndefined";
    case TNumberNotation::Decimal: return "nfNormal";
    case TNumberNotation::DecimalPoint: return "nfNormal (decimal point)";
    case TNumberNotation::DecimalComma: return "nfNethedland";
    case TNumberNotation::Mixed: return "mixed decimal point and decimal comma";
    case TNumberNotation::Hex: return "nfHex";
    }
    return "nfUndefined";
}

bool IsNullToken(std::string_view value) {
    if (value.empty() || value == "-" || value == "--") return true;
    return value.size() == 3 && (value[0] == 'N' || value[0] == 'n') && value[1] == '/' &&
           (value[2] == 'A' || value[2] == 'a');
}

bool IsNullWord(std::string_view value) { return value == "null" || value == "(null)"; }

bool IsSizedVarchar(std::string_view typeName) {
    return typeName.find("varchar") != std::string_view::npos && typeName.find('(') != std::string_view::npos &&
           typeName.find(')') != std::string_view::npos;
}

std::string DateText(const TDateTimeValue& value) { return DateTextOf(value); }
std::string TimeText(const TDateTimeValue& value) { return TimeTextOf(value); }
std::string DateTimeText(const TDateTimeValue& value) { return DateTimeTextOf(value); }

std::string TimeStampText(const TDateTimeValue& v, std::int64_t fraction) {
    char b[96];
    std::snprintf(b, sizeof b, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%lld", v.Year, v.Month, v.Day, v.Hour, v.Minute,
                  v.Second, static_cast<long long>(fraction));
    return b;
}

std::string TimeStampOffsetText(const TDateTimeValue& v, std::int64_t fraction, int offsetHours, int offsetMinutes) {
    char b[32];
    std::snprintf(b, sizeof b, " %.2d:%.2d", offsetHours, offsetMinutes);
    return TimeStampText(v, fraction) + b;
}

std::string ElapsedText(bool withMilliseconds, std::int64_t milliseconds) {
    std::int64_t rest = milliseconds;
    const std::int64_t hours = rest >= 3600000 ? rest / 3600000 : 0;
    rest -= hours * 3600000;
    const std::int64_t minutes = rest >= 60000 ? rest / 60000 : 0;
    rest -= minutes * 60000;
    char b[64];
    if (withMilliseconds) {
        std::snprintf(b, sizeof b, "%.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(rest / 1000),
                      static_cast<long long>(rest % 1000));
    } else {
        const double seconds = std::nearbyint(static_cast<double>(rest) / 1000.0);  // halves to even
        std::snprintf(b, sizeof b, "%.2lld:%.2lld:%.2lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(seconds));
    }
    return b;
}

double RemainingTime(std::int64_t done, std::int64_t total, double elapsed) {
    if (done == 0 || total == 0) return 0;
    return elapsed * static_cast<double>(total) / static_cast<double>(done) - elapsed;
}

std::string ExpandDatePlaceholders(std::string_view text, const TDateTimeValue& now) {
    std::string r(text);
    if (r.find('#') == std::string::npos) return r;
    char year[8];
    std::snprintf(year, sizeof year, "%.4d", now.Year);
    const std::pair<std::string_view, std::string> parts[] = {{"#yyyy#", year},          {"#mm#", Two(now.Month)},
                                                              {"#dd#", Two(now.Day)},    {"#hh#", Two(now.Hour)},
                                                              {"#mi#", Two(now.Minute)}, {"#ss#", Two(now.Second)}};
    for (const auto& [placeholder, replacement] : parts) {
        std::size_t pos = 0;
        while (pos + placeholder.size() <= r.size()) {
            if (AsciiLower(std::string_view(r).substr(pos, placeholder.size())) == placeholder) {
                r.replace(pos, placeholder.size(), replacement);
                pos += replacement.size();
            } else {
                ++pos;
            }
        }
    }
    return r;
}

std::string ExpandDatePlaceholders(std::string_view text) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    TDateTimeValue now;
    now.Year = local.tm_year + 1900;
    now.Month = local.tm_mon + 1;
    now.Day = local.tm_mday;
    now.Hour = local.tm_hour;
    now.Minute = local.tm_min;
    now.Second = local.tm_sec;
    return ExpandDatePlaceholders(text, now);
}

std::string DatabaseKindDisplayName(std::string_view kind) {
    if (kind == "MsSql") return "SQL Server";
    if (kind == "Mysql") return "MySQL";
    if (kind == "Postgres") return "PostgreSQL";
    if (kind == "Sqlite") return "SQLite";
    return std::string(kind);
}

std::string DatabaseKindOfPrefix(std::string_view prefix) {
    if (prefix == "My") return "Mysql";
    if (prefix == "Ora") return "Oracle";
    if (prefix == "PG") return "Postgres";
    if (prefix == "Sql") return "MsSql";
    if (prefix == "Mdb") return "Access";
    return std::string(prefix);
}

std::string ConnectionDisplayText(std::string_view user, std::string_view server, int port,
                                  std::string_view database) {
    std::string r;
    if (!user.empty()) r += std::string(user) + "@";
    if (!server.empty()) r += std::string(server) + ":";
    if (port > 0) r += std::to_string(port) + ":";
    r += database;
    if (!r.empty() && r.back() == ':') r.pop_back();
    return r;
}

}  // namespace ostrella
