// Number notations, Boolean words, null tokens and small value texts.
#include "values/UNumberFormatParser.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <ctime>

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

// Text after the first occurrence of `marker`; empty when it does not occur.
std::string_view After(std::string_view s, std::string_view marker) {
    const auto pos = s.find(marker);
    return pos == std::string_view::npos ? std::string_view() : s.substr(pos + marker.size());
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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

// Strips a sign and surrounding blanks: the digits and separators of a number.
std::string_view Magnitude(std::string_view s) {
    s = Trim(s);
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    return s;
}

// Decimal comma: a trailing minus moves to the front ("12,5-" → "-12,5"); "." in thousands
// positions are removed and the "," becomes ".". A "." that cannot be a thousands separator
// ("2.5" in a decimal-comma column) is the decimal mark itself and stays.
std::string DecimalCommaConversion(std::string_view value) {
    std::string v(Trim(value));
    if (!v.empty() && v.back() == '-') {
        v.pop_back();
        v.insert(v.begin(), '-');
    }
    const auto comma = v.find(',');
    const std::string_view whole = comma == std::string::npos ? std::string_view(v) : std::string_view(v).substr(0, comma);
    const bool dotsAreThousands = comma != std::string::npos || IsGrouped(Magnitude(whole), '.');
    std::string r;
    r.reserve(v.size());
    for (const char c : v) {
        if (c == '.' && dotsAreThousands) continue;
        r += c == ',' ? '.' : c;
    }
    return r;
}

// Thousands commas are removed only where they stand in thousands positions; any other comma
// stays, and the number check refuses the value instead of reading "1,5" as 15.
std::string RemoveThousandsCommas(std::string_view value) {
    const std::string_view t = Trim(value);
    const auto dot = t.find('.');
    const std::string_view whole = Magnitude(dot == std::string_view::npos ? t : t.substr(0, dot));
    if (t.find(',') == std::string_view::npos || !IsGrouped(whole, ',')) return std::string(value);
    std::string r;
    for (const char c : value)
        if (c != ',') r += c;
    return r;
}

// A plain number: optional sign, digits with at most one decimal mark, optional exponent.
bool IsPlainNumber(std::string_view s, char decimal) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == decimal) {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        std::size_t exponent = 0;
        while (i < s.size() && IsDigit(s[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == s.size();
}

std::string HexConversion(std::string_view value) {
    const std::string_view v = Trim(value);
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

std::string WrappedConversion(std::string_view value, std::string_view opener) {
    std::string r(After(value, opener));
    if (!r.empty() && r.back() == ')') r.pop_back();
    return r;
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
    if (const auto comma = value.find(','); comma != std::string_view::npos && comma + 1 < value.size()) {
        const std::string_view t = value.substr(comma + 1);
        if (t.size() == 3) {
            if (value.substr(0, comma) == "0" || m_DecimalSeparator == ',') return nfNethedland;
        } else if (t.find(',') == std::string_view::npos) {
            return nfNethedland;
        }
    }
    if (IsBooleanWord(value)) return nfBoolean;
    bool hex = !value.empty(), letter = false;
    for (const char c : value) {
        if (c >= 'A' && c <= 'F') letter = true;
        else if (c < '0' || c > '9') hex = false;
    }
    if (hex && letter) return nfHex;
    const std::string_view t = Trim(value);
    if (t.starts_with("$") || t.starts_with("US$")) return nfDollar;
    if (t.starts_with("NumberInt")) return nfNumberInt;
    if (t.starts_with("NumberLong")) return nfNumberLong;
    return nfNormal;
}

std::string TNumberFormatParser::Normalize(std::string_view value, TNumberFormat notation,
                                           std::string_view target) const {
    const bool db = target == "DB";
    std::string r;
    switch (notation) {
    case nfNethedland:
        r = db && m_DecimalSeparator == ',' ? std::string(value) : DecimalCommaConversion(value);
        break;
    case nfBoolean: r.assign(1, IsTrueWord(value) ? '1' : '0'); break;
    case nfHex: r = HexConversion(value); break;
    case nfDollar: r = std::string(After(value, "$")); break;
    case nfNumberInt: r = WrappedConversion(value, "NumberInt("); break;
    case nfNumberLong: r = WrappedConversion(value, "NumberLong("); break;
    default:
        if (db && m_DecimalSeparator == ',') r = ReplaceChar(value, '.', ",");
        else r = RemoveThousandsCommas(value);
        break;
    }
    if (db && m_DecimalSeparator != ',' && m_DecimalSeparator != ' ' && m_DecimalSeparator != '.')
        r = ReplaceChar(r, '.', std::string(1, m_DecimalSeparator));
    r = DequoteValue(std::move(r), '\'');
    r = DequoteValue(std::move(r), '"');
    r = std::string(Trim(r));
    // The text goes unquoted into SQL or into the number conversion: anything but a plain number
    // (or an empty value, which callers write as null) is refused here.
    const char decimal = db && m_DecimalSeparator != ' ' ? m_DecimalSeparator : '.';
    if (!r.empty() && !IsPlainNumber(r, decimal))
        throw EConvertError("'" + std::string(value) + "' is not a valid floating point value");
    return r;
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
