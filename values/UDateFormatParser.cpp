// The date format hub: tables built from the detection table, value rewriting for the
// string-to-date call, parsing into a date-time and the canonical value text.
#include "values/UDateFormatParser.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "util/UErrors.h"
#include "util/UUnicode.h"
#include "values/UNumberFormatParser.h"

namespace ostrella {

namespace {

// These two are lower case because callers compare them with a lower-cased, trimmed format.
constexpr std::string_view kDetectPerRecord = "detect per record";
constexpr std::string_view kAutoDetect = "auto detect";
constexpr std::string_view kExcelDate = "Excel Date";
constexpr std::string_view kExcelTime = "Excel Time";
constexpr std::string_view kExcelDateTime = "Excel DateTime";
constexpr std::string_view kIsoDate = "ISODate";

// The value zero stands for "not Excel". ReadExcel receives the kind as a plain int.
enum TExcelKind { kNotExcel = 0, kExcelDateKind, kExcelTimeKind, kExcelDateTimeKind };

// RolesOf looks up each group's exact text in this table, so a group spelled differently in a
// pattern gets no token and falls through to the literal group checks.
const std::pair<std::string_view, std::string_view> kTokenPatterns[] = {
    {R"((\d{4}))", "YEAR_4_REG"},
    {R"((\d{2}))", "YEAR_2_REG"},
    {R"((1[0-2]|0?[0-9]))", "MONTH_D_REG"},
    {R"((1[0-2]|0[0-9]))", "MONTH_D_2_REG"},
    {R"(([^\d\s\-\\]*))", "MONTH_W_REG"},
    {R"(([1|2][0-9]|3[0-1]|0?[0-9]))", "DAY_REG"},
    {R"(([1|2][0-9]|3[0-1]|0[0-9]))", "DAY_2_REG"},
    {R"((2[0-4]|1[0-9]|0?[0-9]))", "HOUR_REG"},
    {R"(([0-5]?[0-9]))", "MINUTE_REG"},
    {R"((0?[0-9]|[1-5][0-9]))", "SECOND_REG"},
    {R"((\d{3}))", "F3_REG"},
    {R"((\d{6}))", "F6_REG"},
    {R"((\d{7}))", "F7_REG"},
    {R"((\d{9}))", "F9_REG"},
    {R"((\d{1,9}))", "FN_REG"},
};

// Only ASCII blanks are recognised; other bytes are never trimmed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Case folding covers A–Z only; any other byte must match exactly.
bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string AsciiUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

bool ContainsIn(const std::vector<std::string>& list, std::string_view item) {
    for (const auto& s : list)
        if (s == item) return true;
    return false;
}

// Only the first occurrence is replaced. An empty `from` is skipped, since find would match it at
// position 0 and insert `to` at the front.
void ReplaceFirst(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    const auto pos = text.find(from);
    if (pos != std::string::npos) text.replace(pos, from.size(), to);
}

// Reads a whole text of ASCII digits (no sign, at most 9 digits); nothing otherwise.
std::optional<int> Digits(std::string_view s) {
    // The nine-digit limit keeps the result within int, since 999999999 is below 2^31−1.
    if (s.empty() || s.size() > 9) return std::nullopt;
    int v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Microseconds of a fraction's digits (only the first six count: the database keeps six).
int FractionMicroseconds(std::string_view digits) {
    // The digits are padded or cut to six without rounding. For example, "5" gives 500000 and
    // "1234567" gives 123456.
    int v = 0;
    for (std::size_t i = 0; i < 6; ++i) v = v * 10 + (i < digits.size() ? digits[i] - '0' : 0);
    return v;
}

// Two-digit years as the server's %y reads them: 00-69 are 2000-2069, 70-99 are 1970-1999.
int FullYearOf(int yy) { return yy < 70 ? 2000 + yy : 1900 + yy; }

// The month must be 1–12 here. IsValidDate checks that range before calling this.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return kDays[month - 1];
}

// Days since 1970-01-01 of a civil date and back (proleptic Gregorian).
long long DaysFromCivil(long long y, long long m, long long d) {
    // Counting the year from March puts the leap day last, and an era is 400 years, or 146097
    // days. For example, 1970-01-01 gives y=1969, era=4, yoe=369, doy=306, doe=135080, and
    // 4·146097+135080−719468 = 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// This inverts DaysFromCivil. mp counts months from March (0 = March), so months 11 and 12 of that
// count become January and February of the next year.
void CivilFromDays(long long z, int& year, int& month, int& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Only the last two decimal digits are written, so 2014 would come out as "14".
void Put2(std::string& out, int v) {
    out += static_cast<char>('0' + v / 10 % 10);
    out += static_cast<char>('0' + v % 10);
}

// The value is zero-padded to four digits; for example, 987 becomes "0987".
void Put4(std::string& out, int v) {
    Put2(out, v / 100);
    Put2(out, v % 100);
}

void PutDate(std::string& out, const TDateTimeValue& v) {
    Put4(out, v.Year);
    out += '-';
    Put2(out, v.Month);
    out += '-';
    Put2(out, v.Day);
}

void PutTime(std::string& out, const TDateTimeValue& v) {
    Put2(out, v.Hour);
    out += ':';
    Put2(out, v.Minute);
    out += ':';
    Put2(out, v.Second);
}

// The output is always six digits after the point; for example, 500 becomes ".000500".
void PutFraction(std::string& out, int micro) {
    out += '.';
    char buf[6];
    for (int i = 5; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + micro % 10);
        micro /= 10;
    }
    out.append(buf, 6);
}

std::string FormatG(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", x);
    return buf;
}

// A spreadsheet serial: ASCII digits with at most one "." (the process's decimal mark).
std::optional<double> ReadSerial(std::string_view s) {
    // Blanks inside the value, signs and exponents are rejected before from_chars runs. A lone "."
    // is also refused.
    s = Trim(s);
    if (s.empty()) return std::nullopt;
    int dots = 0;
    for (const char c : s) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return std::nullopt;
    }
    if (dots > 1 || s == ".") return std::nullopt;
    double x = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return x;
}

// The comparison is exact and case-sensitive, so "excel date" is not an Excel format here.
TExcelKind ExcelKindOf(std::string_view format) {
    if (format == kExcelDateTime) return kExcelDateTimeKind;
    if (format == kExcelDate) return kExcelDateKind;
    if (format == kExcelTime) return kExcelTimeKind;
    return kNotExcel;
}

// Roles of the groups of a pattern, read the way the pattern was written: the first hour and
// minute groups are the time, later ones the zone offset; two digits after the seconds are a
// fraction; two digits after a century group are the year within that century.
std::vector<TGroupRole> RolesOf(std::string_view pattern,
                                const std::unordered_map<std::string, std::string,
                                                         std::hash<std::string>>& tokens) {
    // One role is pushed per capturing group, including groups with no role, so roles[g] always
    // belongs to capture group g+1 as ReadParts reads it.
    std::vector<TGroupRole> roles;
    bool sawHour = false, sawMinute = false, sawSecond = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // An escaped "\(" is a literal bracket, not a group.
        if (pattern[i] != '(' || (i > 0 && pattern[i - 1] == '\\')) continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '?') continue;  // "(?:": no group of its own
        // The group's text runs from "(" to the first ")" after it. Scanning resumes past that
        // bracket, so a bracket nested inside a group is not counted as a group of its own.
        const auto close = pattern.find(')', i);
        const std::string group(pattern.substr(i, close - i + 1));
        const auto it = tokens.find(group);
        const std::string token = it == tokens.end() ? std::string() : it->second;
        TGroupRole role = TGroupRole::None;
        const TGroupRole previous = roles.empty() ? TGroupRole::None : roles.back();
        // The same "(\d{2})" text serves as a year, a fraction after the seconds, and the year
        // within a century. For example, in "(19|20)(\d{2})" the second group becomes
        // YearInCentury.
        if (token == "YEAR_4_REG") role = TGroupRole::Year4;
        else if (token == "YEAR_2_REG")
            role = sawSecond ? TGroupRole::Fraction
                             : previous == TGroupRole::Century ? TGroupRole::YearInCentury : TGroupRole::Year2;
        else if (token == "MONTH_D_REG" || token == "MONTH_D_2_REG") role = TGroupRole::Month;
        else if (token == "MONTH_W_REG") role = TGroupRole::MonthWord;
        else if (token == "DAY_REG" || token == "DAY_2_REG") role = TGroupRole::Day;
        else if (token == "HOUR_REG") role = sawHour ? TGroupRole::ZoneHour : TGroupRole::Hour;
        else if (token == "MINUTE_REG") role = sawMinute ? TGroupRole::ZoneMinute : TGroupRole::Minute;
        else if (token == "SECOND_REG") role = TGroupRole::Second;
        else if (token.find('F') != std::string::npos) role = TGroupRole::Fraction;
        else if (group == "(19|20)") role = TGroupRole::Century;
        else if (group == R"((\d))" && sawSecond) role = TGroupRole::Fraction;
        else if (group == R"(([^\d\s]*))") role = TGroupRole::AmPm;
        sawHour = sawHour || role == TGroupRole::Hour;
        sawMinute = sawMinute || role == TGroupRole::Minute;
        sawSecond = sawSecond || role == TGroupRole::Second;
        roles.push_back(role);
        i = close;
    }
    return roles;
}

// Date fields of a native format's name in order (yyyy, yy, mm, mon, dd).
std::vector<TGroupRole> DateRolesOfName(std::string_view native) {
    // "yyyy" is tried before "yy" so that a four-digit year is not read as two two-digit years.
    // For example, "dd-mon-yyyy" gives Day, MonthWord, Year4, and time fields such as "hh24:mi"
    // add nothing.
    std::vector<TGroupRole> roles;
    for (std::size_t i = 0; i < native.size();) {
        const std::string_view rest = native.substr(i);
        if (rest.starts_with("yyyy")) roles.push_back(TGroupRole::Year4), i += 4;
        else if (rest.starts_with("yy")) roles.push_back(TGroupRole::Year2), i += 2;
        else if (rest.starts_with("mon")) roles.push_back(TGroupRole::MonthWord), i += 3;
        else if (rest.starts_with("mm")) roles.push_back(TGroupRole::Month), i += 2;
        else if (rest.starts_with("dd")) roles.push_back(TGroupRole::Day), i += 2;
        else ++i;
    }
    return roles;
}

// Century is not counted here, so reordering by the name in Initialize never moves a century
// group.
bool IsDateRole(TGroupRole r) {
    return r == TGroupRole::Year4 || r == TGroupRole::Year2 || r == TGroupRole::Month ||
           r == TGroupRole::MonthWord || r == TGroupRole::Day;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Date helpers

bool IsValidDate(int year, int month, int day) {
    // The && order makes sure DaysInMonth only sees months 1–12. Year 0 and negative years are
    // rejected.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

std::string DateTextOf(const TDateTimeValue& value) {
    std::string s;
    PutDate(s, value);
    return s;
}

std::string TimeTextOf(const TDateTimeValue& value) {
    std::string s;
    PutTime(s, value);
    return s;
}

// With a fraction the text always has six digits, for example "2014-06-01 12:00:00.000000".
std::string DateTimeTextOf(const TDateTimeValue& value, bool withFraction) {
    std::string s;
    PutDate(s, value);
    s += ' ';
    PutTime(s, value);
    if (withFraction) PutFraction(s, value.Microsecond);
    return s;
}

std::optional<TDateTimeValue> DateTimeFromSerial(double serial) {
    // Serial 0 is 1899-12-30, and 2958466 is the day after 9999-12-31. Values outside that range
    // give nothing.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466.0) return std::nullopt;
    long long days = static_cast<long long>(std::floor(serial));
    // Time is rounded to the millisecond. A value that rounds up to a full day moves to 00:00 of
    // the next day.
    long long ms = std::llround((serial - static_cast<double>(days)) * 86400000.0);
    if (ms >= 86400000) {
        ++days;
        ms -= 86400000;
    }
    TDateTimeValue v;
    // For example, 41791.5 is 41791 days after 1899-12-30, which is 2014-06-01, with 43200000 ms,
    // giving 12:00:00. Microsecond keeps only millisecond precision.
    CivilFromDays(DaysFromCivil(1899, 12, 30) + days, v.Year, v.Month, v.Day);
    if (v.Year > 9999) return std::nullopt;
    v.Hour = static_cast<int>(ms / 3600000);
    v.Minute = static_cast<int>(ms / 60000 % 60);
    v.Second = static_cast<int>(ms / 1000 % 60);
    v.Microsecond = static_cast<int>(ms % 1000) * 1000;
    return v;
}

// ---------------------------------------------------------------------------------------------
// TDateLocaleTranslator

TDateLocaleTranslator::TDateLocaleTranslator()
    : TDateLocaleTranslator({"AM", "PM"},
                            {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}) {}

TDateLocaleTranslator::TDateLocaleTranslator(std::array<std::string, 2> amPmWords,
                                             std::array<std::string, 12> localMonthNames)
    : m_AmPmWords(std::move(amPmWords)), m_LocalMonthNames(std::move(localMonthNames)) {}

const std::array<std::string_view, 12>& TDateLocaleTranslator::EnglishMonthNames() {
    static constexpr std::array<std::string_view, 12> kNames = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                "jul", "aug", "sep", "oct", "nov", "dec"};
    return kNames;
}

// Empty words are skipped because Contains would find an empty text in any value.
bool TDateLocaleTranslator::ContainsAmPmWord(std::string_view text) const {
    return (!m_AmPmWords[0].empty() && Contains(text, m_AmPmWords[0])) ||
           (!m_AmPmWords[1].empty() && Contains(text, m_AmPmWords[1]));
}

// Only the first occurrence of each local word is replaced, with "AM" and "PM".
std::string TDateLocaleTranslator::ReplaceAmPmWords(std::string_view text) const {
    std::string r(text);
    ReplaceFirst(r, m_AmPmWords[0], "AM");
    ReplaceFirst(r, m_AmPmWords[1], "PM");
    return r;
}

bool TDateLocaleTranslator::ContainsMonthWord(std::string_view text) const {
    for (const auto& name : m_LocalMonthNames)
        if (!name.empty() && Contains(text, name)) return true;
    return false;
}

std::string TDateLocaleTranslator::ReplaceMonthWords(std::string_view text) const {
    std::string r(text);
    // Each local month name is replaced by its lower-case English abbreviation at its first
    // occurrence.
    for (std::size_t m = 0; m < 12; ++m) ReplaceFirst(r, m_LocalMonthNames[m], EnglishMonthNames()[m]);
    return r;
}

// The text is lower-cased each time before an abbreviation becomes its month number. For example,
// "Jun 5" becomes "jun 5" and then "6 5".
std::string TDateLocaleTranslator::MonthWordToNumber(std::string_view text) const {
    std::string r = ReplaceMonthWords(text);
    for (std::size_t m = 0; m < 12; ++m) {
        r = LowerCase(r);
        ReplaceFirst(r, EnglishMonthNames()[m], std::to_string(m + 1));
    }
    return r;
}

// Local names are tried first. After that come English abbreviations, full English names and
// "sept", all ASCII case-insensitive; for example, "SEPTEMBER" gives 9.
std::optional<int> TDateLocaleTranslator::MonthOfWord(std::string_view word) const {
    static constexpr std::string_view kFull[] = {"january", "february", "march",     "april",   "may",      "june",
                                                 "july",    "august",   "september", "october", "november", "december"};
    word = Trim(word);
    if (word.empty()) return std::nullopt;
    for (int m = 0; m < 12; ++m)
        if (!m_LocalMonthNames[m].empty() && SameText(word, m_LocalMonthNames[m])) return m + 1;
    for (int m = 0; m < 12; ++m)
        if (AsciiEqualNoCase(word, EnglishMonthNames()[m]) || AsciiEqualNoCase(word, kFull[m])) return m + 1;
    if (AsciiEqualNoCase(word, "sept")) return 9;
    return std::nullopt;
}

// The result is 0 for AM and 1 for PM. Local words take precedence over the English "am", "a.m.",
// "pm" and "p.m.".
std::optional<int> TDateLocaleTranslator::AmPmOfWord(std::string_view word) const {
    word = Trim(word);
    if (word.empty()) return std::nullopt;
    for (int i = 0; i < 2; ++i)
        if (!m_AmPmWords[i].empty() && SameText(word, m_AmPmWords[i])) return i;
    if (AsciiEqualNoCase(word, "am") || AsciiEqualNoCase(word, "a.m.")) return 0;
    if (AsciiEqualNoCase(word, "pm") || AsciiEqualNoCase(word, "p.m.")) return 1;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// TDateFormatParser

TDateFormatParser::TDateFormatParser() : m_Translator(std::make_unique<TDateLocaleTranslator>()) { Initialize(); }

// The word caches record which formats were seen with this translator's words, so they are emptied
// when the translator changes.
void TDateFormatParser::SetTranslator(std::unique_ptr<TDateLocaleTranslator> translator) {
    m_Translator = std::move(translator);
    ClearWordCaches();
}

// Every table and index is rebuilt from the detection table. The infos, the native index and the
// database maps all use the table position as their index.
void TDateFormatParser::Initialize() {
    m_TokenPatterns.clear();
    for (const auto& [fragment, name] : kTokenPatterns) m_TokenPatterns.emplace(fragment, name);
    std::unordered_map<std::string, std::string, std::hash<std::string>> tokens(m_TokenPatterns.begin(),
                                                                                m_TokenPatterns.end());

    m_Infos.clear();
    m_FormatIndex.clear();
    m_DbToNative.clear();
    m_DbToNatives.clear();
    // "Auto Detect" is always the first choice. Each distinct database format then follows once,
    // in table order.
    m_FormatChoices.assign(1, "Auto Detect");
    const auto table = DateFormatTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        TDateFormatInfo info;
        info.Native = std::string(table[i].Format);
        info.TableIndex = static_cast<int>(i);
        info.Roles = RolesOf(table[i].Pattern, tokens);
        // Where the pattern's groups stand in another order than the fields of the format's name
        // (the name is what users see and what the database format reads), the name decides.
        const auto named = DateRolesOfName(info.Native);
        std::vector<std::size_t> positions;
        for (std::size_t g = 0; g < info.Roles.size(); ++g)
            if (IsDateRole(info.Roles[g])) positions.push_back(g);
        // The name's field order is applied only when the pattern has exactly as many date groups
        // as the name has date fields. For example, groups Day, Month, Year4 under the name
        // "mm/dd/yyyy" become Month, Day, Year4.
        if (positions.size() == named.size())
            for (std::size_t k = 0; k < positions.size(); ++k) info.Roles[positions[k]] = named[k];
        for (const TGroupRole r : info.Roles) {
            // A century group alone is enough to make the format a date.
            info.HasDate = info.HasDate || IsDateRole(r) || r == TGroupRole::Century;
            info.HasTime = info.HasTime || r == TGroupRole::Hour;
            info.HasFraction = info.HasFraction || r == TGroupRole::Fraction;
        }
        m_FormatIndex.emplace(info.Native, static_cast<int>(i));
        const std::string db = TranslateFormat(info.Native);
        if (m_DbToNatives.find(db) == m_DbToNatives.end()) m_FormatChoices.push_back(db);
        // m_DbToNatives keeps every native format of a database format in table order.
        // m_DbToNative keeps only the last one, since each later entry overwrites it.
        m_DbToNatives[db].push_back(static_cast<int>(i));
        m_DbToNative[db] = static_cast<int>(i);
        m_Infos.push_back(std::move(info));
    }
    m_ConvertFormats.clear();
    InitConvertFormats();
    // Emit picks from these by position: 0 date, 1 time, 2 date-time, 3 date-time with fraction, 4
    // time with fraction.
    m_CanonicalDbFormats = {TranslateFormat("yyyy-mm-dd"), TranslateFormat("hh24:mi:ss"),
                            TranslateFormat("yyyy-mm-dd hh24:mi:ss"), TranslateFormat("yyyy-mm-dd hh24:mi:ss.ffffff"), TranslateFormat("hh24:mi:ss.ffffff")};
    ClearWordCaches();
}

// By default the database format is the native name unchanged.
std::string TDateFormatParser::TranslateFormat(std::string_view native) const { return std::string(native); }

// The "CANNOT DETECT" check ignores case, and an undetectable value gets the default database
// format.
std::string TDateFormatParser::DetectDbFormat(std::string_view value) {
    const std::string f = TranslateFormat(Detect(value));
    if (AsciiUpper(f) == "CANNOT DETECT") return DefaultDbFormat();
    return f;
}

// An empty result for the two detect modes means no format is sent; the value is then normalised
// per record instead.
std::string TDateFormatParser::DbFormatOf(std::string_view format, int) const {
    const std::string lower = LowerCase(Trim(format));
    if (lower == kDetectPerRecord || lower == kAutoDetect) return std::string();
    return std::string(format);
}

// Each detection starts with empty word caches, so month and AM/PM word handling is decided afresh
// for the detected format.
std::string TDateFormatParser::Detect(std::string_view value) {
    m_MonthWordFormats.clear();
    m_AmPmWordFormats.clear();
    return m_Detector.Detect(value);
}

std::string TDateFormatParser::DetectColumnFormat(const TSampleRows& rows, std::size_t column) {
    std::string result = "CANNOT DETECT";
    // Whether the column exists is judged by the first row. The result is "CANNOT DETECT" when
    // there are no rows or no non-empty value.
    if (rows.empty() || rows.front().size() <= column) return result;
    std::vector<std::string_view> values;
    for (const auto& row : rows)
        if (column < row.size() && !row[column].empty()) {
            // Without a common format, the last non-empty value's detection stands. For example,
            // "06/01/2014" and then "25/06/2014" leave the latter's format.
            result = Detect(row[column]);
            values.emplace_back(row[column]);
        }
    if (std::string common = CommonFormat(values); !common.empty()) return common;
    return result;
}

std::string TDateFormatParser::DetectColumnDbFormat(const TSampleRows& rows, std::size_t column) {
    std::string result = DefaultDbFormat();
    if (rows.empty() || rows.front().size() <= column) return result;
    std::vector<std::string_view> values;
    for (const auto& row : rows) {
        // "N/A" is skipped in any case, as are empty cells.
        if (column >= row.size() || row[column].empty() || AsciiUpper(row[column]) == "N/A") continue;
        result = Detect(row[column]);
        values.emplace_back(row[column]);
    }
    if (std::string common = CommonFormat(values); !common.empty()) result = std::move(common);
    if (AsciiUpper(result) == "CANNOT DETECT") result = DefaultDbFormat();
    // The default is already a database format, so only a detected native name is translated.
    if (result != DefaultDbFormat()) result = TranslateFormat(result);
    return result;
}

// ISODate is judged on the raw value, and Excel formats never count as reading a value. An
// exception means the format's shape fits but the date or time does not exist.
bool TDateFormatParser::ReadsPrepared(const TDateFormatInfo& info, std::string_view prepared, std::string_view value) {
    try {
        if (info.Native == kIsoDate) {
            TDbDateValue out;
            ReadIsoDate(value, info.Native, out);
            return true;
        }
        if (ExcelKindOf(info.Native) != kNotExcel) return false;
        TDateTimeValue v;
        return ReadParts(info, prepared, v, value, info.Native);
    } catch (const EConvertError&) {
        return false;  // the value has the format's shape but is no real date or time
    }
}

std::string TDateFormatParser::CommonFormat(const std::vector<std::string_view>& given) {
    // Null tokens ("-", "null") are written as null dates: they say nothing about the format.
    std::vector<std::string_view> values;
    for (const std::string_view value : given) {
        const std::string_view t = Trim(value);
        if (!IsNullToken(t) && !IsNullWord(t) && !AsciiEqualNoCase(t, "null")) values.push_back(value);
    }
    if (values.empty()) return {};
    std::vector<std::string> prepared(values.size());
    int last = -1;
    // Every remaining value must be detectable; one undetectable value makes the whole column have
    // no common format.
    for (std::size_t i = 0; i < values.size(); ++i) {
        TDateFormatDetector::PrepareValue(values[i], prepared[i]);
        last = m_Detector.DetectPrepared(prepared[i]);
        if (last < 0) return {};
    }
    const auto readsAll = [&](const TDateFormatInfo& info) {
        for (std::size_t i = 0; i < values.size(); ++i)
            if (!ReadsPrepared(info, prepared[i], values[i])) return false;
        return true;
    };
    // The last value's detected format is tried first. After it, the other formats are tried in
    // table order, skipping ISODate and Excel, and the first that reads every value wins.
    const TDateFormatInfo& lastInfo = m_Infos[static_cast<std::size_t>(last)];
    if (readsAll(lastInfo)) return lastInfo.Native;
    for (const TDateFormatInfo& info : m_Infos) {
        if (&info == &lastInfo || info.Native == kIsoDate || ExcelKindOf(info.Native) != kNotExcel) continue;
        if (readsAll(info)) return info.Native;
    }
    return {};
}

// Only the first "ISODate", in any case, is replaced by its native spelling before translation.
std::string TDateFormatParser::IsoDateFormat(std::string_view format) const {
    std::string f(format);
    const std::string upper = AsciiUpper(f);
    const auto pos = upper.find("ISODATE");
    if (pos != std::string::npos) f.replace(pos, 7, "yyyy-mm-ddThh24:mi:ss.fffTZR");
    return TranslateFormat(f);
}

void TDateFormatParser::ClearWordCaches() {
    m_MonthWordFormats.clear();
    m_AmPmWordFormats.clear();
}

// When several native formats share a database format, the last one in table order is returned.
std::optional<std::string> TDateFormatParser::NativeOfDbFormat(std::string_view dbFormat) const {
    const auto it = m_DbToNative.find(dbFormat);
    if (it == m_DbToNative.end()) return std::nullopt;
    return m_Infos[static_cast<std::size_t>(it->second)].Native;
}

// An unknown native name gives an empty pattern.
std::string_view TDateFormatParser::PatternOf(std::string_view nativeFormat) const {
    const auto it = m_FormatIndex.find(nativeFormat);
    if (it == m_FormatIndex.end()) return {};
    return DateFormatTable()[static_cast<std::size_t>(it->second)].Pattern;
}

const TDateFormatInfo* TDateFormatParser::InfoOfNative(std::string_view native) const {
    const auto it = m_FormatIndex.find(native);
    return it == m_FormatIndex.end() ? nullptr : &m_Infos[static_cast<std::size_t>(it->second)];
}

// ---------------------------------------------------------------------------------------------
// Rewriting for the string-to-date call

std::string TDateFormatParser::NormalizeValue(std::string_view value, std::string_view format) {
    // m_ValueText is the working text that the private steps below rewrite in place, and they read
    // m_ResolvedFormat. An empty value returns at once and leaves both formats as set by the
    // previous call.
    m_ValueText.assign(value);
    if (value.empty()) return m_ValueText;
    m_RequestedFormat.assign(format);
    if (AsciiEqualNoCase(Trim(format), kDetectPerRecord) || AsciiEqualNoCase(Trim(format), kAutoDetect)) {
        // No string-to-date call is written for these (DbFormatOf is empty): a detected value is
        // sent in its canonical form, which the server reads for every date and time column.
        m_ResolvedFormat = Detect(value);
        TDbDateValue canonical;
        // When the value cannot be detected, m_ResolvedFormat stays kCannotDetect and the value
        // goes through the general steps below. Otherwise DbDateValue may throw EConvertError for
        // a value of the right shape but an impossible date.
        if (m_ResolvedFormat != kCannotDetect) {
            DbDateValue(value, m_ResolvedFormat, canonical);
            m_ValueText = canonical.Text;
            return m_ValueText;
        }
    } else if (const auto it = m_DbToNative.find(format); it != m_DbToNative.end()) {
        // A database format is resolved to its last native format in table order.
        m_ResolvedFormat = m_Infos[static_cast<std::size_t>(it->second)].Native;
    } else {
        m_ResolvedFormat.assign(format);
    }
    if (m_ResolvedFormat.find(kIsoDate) != std::string::npos) {
        // The string-to-date format of ISODate reads "yyyy-mm-ddThh:mi:ss.ffffff"; any ISO 8601
        // shape (date only, no fraction, "Z" or an offset) is brought into exactly that form.
        TDbDateValue canonical;
        ReadIsoDate(value, format, canonical);
        // ReadIsoDate always emits a date, time and six-digit fraction, so index 10 is the blank
        // between date and time. For example, ISODate("2014-06-01T12:00:00Z") becomes
        // "2014-06-01T12:00:00.000000".
        canonical.Text[10] = 'T';  // always "yyyy-mm-dd hh:mi:ss.ffffff" for ISODate
        m_ValueText = canonical.Text;
        return m_ValueText;
    }
    // Formats listed by InitConvertFormats take ConvertValue, and Excel formats take
    // ExcelConversion. AdjustValue runs in every case that reaches this point.
    if (ContainsIn(m_ConvertFormats, m_ResolvedFormat)) ConvertValue();
    else if (ExcelKindOf(m_ResolvedFormat) != kNotExcel) ExcelConversion();
    AdjustValue();
    return m_ValueText;
}

void TDateFormatParser::ExcelConversion() {
    // The texts follow the database formats of the Excel names exactly: a date for "Excel Date",
    // a date and time for "Excel DateTime", a time of day for "Excel Time".
    TDbDateValue canonical;
    // A text that is not a serial throws EConvertError. For example, "41791" under "Excel Date"
    // becomes "2014-06-01".
    ReadExcel(ExcelKindOf(m_ResolvedFormat), m_ValueText, canonical);
    m_ValueText = canonical.Text;
}

void TDateFormatParser::TranslateMonthWords() {
    // Once a format has been seen with a local month word, later values of that format are
    // translated without checking again. The "MON" test on the format ignores case.
    bool applies = ContainsIn(m_MonthWordFormats, m_ResolvedFormat);
    if (!applies && AsciiUpper(m_ResolvedFormat).find("MON") != std::string::npos &&
        m_Translator->ContainsMonthWord(m_ValueText)) {
        m_MonthWordFormats.push_back(m_ResolvedFormat);
        applies = true;
    }
    if (applies) m_ValueText = m_Translator->ReplaceMonthWords(m_ValueText);
}

void TDateFormatParser::TranslateAmPm() {
    bool applies = ContainsIn(m_AmPmWordFormats, m_ResolvedFormat);
    // Unlike the month check, "AM" must appear in the format in upper case.
    if (!applies && m_ResolvedFormat.find("AM") != std::string::npos && m_Translator->ContainsAmPmWord(m_ValueText)) {
        m_AmPmWordFormats.push_back(m_ResolvedFormat);
        applies = true;
    }
    if (applies) m_ValueText = m_Translator->ReplaceAmPmWords(m_ValueText);
}

void TDateFormatParser::UnwrapIsoDate() {
    if (m_ResolvedFormat.find(kIsoDate) == std::string::npos) return;
    const auto start = m_ValueText.find("ISODate(\"");
    if (start == std::string::npos) return;
    // The 9 is the length of the prefix `ISODate("`. Without a closing `")`, the rest of the text
    // is kept.
    const auto from = start + 9;
    const auto end = m_ValueText.find("\")", from);
    m_ValueText = m_ValueText.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

void TDateFormatParser::StripTimeZone() {
    if (m_ResolvedFormat.find("TZR") == std::string::npos && m_ResolvedFormat.find(kIsoDate) == std::string::npos)
        return;
    // The pattern is an optional sign, an hour of 0–24, an optional colon and optional minutes,
    // anchored at the end of the text. For example, in "12:00:00 +0200" the signed "+0200" is
    // erased.
    static const TRegex zone(R"([+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)");
    TRegexMatch& match = m_Scratch;
    if (zone.Search(m_ValueText, match)) {
        const std::size_t start = match.Start();
        const std::string_view found = match.Group(m_ValueText, 0);
        // Only a signed offset, or one that stands apart after a blank or GMT/UTC, is a zone;
        // unsigned digits glued to the time are its seconds or fraction and stay.
        const bool signedZone = found.front() == '+' || found.front() == '-';
        const bool apart = start > 0 && (IsBlank(m_ValueText[start - 1]) ||
                                         (start >= 3 && (m_ValueText.compare(start - 3, 3, "GMT") == 0 ||
                                                         m_ValueText.compare(start - 3, 3, "UTC") == 0)));
        if (signedZone || apart) m_ValueText.erase(start, found.size());
    }
    for (const std::string_view word : {std::string_view("GMT"), std::string_view("UTC")}) {
        // A trailing GMT or UTC is cut from the word's first occurrence onwards.
        if (m_ValueText.size() >= 3 && m_ValueText.ends_with(word))
            m_ValueText.erase(m_ValueText.find(word));
    }
    // The zone names of RFC 822 after a blank ("... 12:00:00 EST"); the time stays as written,
    // as with an offset.
    const std::string_view text = Trim(m_ValueText);
    const auto blank = text.find_last_of(" \t");
    if (blank != std::string_view::npos) {
        static constexpr std::string_view kZones[] = {"GMT", "UTC", "UT", "Z", "EST", "EDT", "CST", "CDT", "MST", "MDT", "PST", "PDT"};
        const std::string_view word = text.substr(blank + 1);
        for (const std::string_view name : kZones)
            if (AsciiEqualNoCase(word, name)) {
                // The zone word and the blank before it are dropped. The time itself is not
                // shifted.
                m_ValueText = std::string(Trim(text.substr(0, blank)));
                break;
            }
    }
}

void TDateFormatParser::DropDayOfWeek() {
    if (m_ResolvedFormat.find("dy") == std::string::npos) return;
    // The separator is the comma when the format has "dy,", otherwise a blank. For example, "Sun,
    // 01 Jun 2014" becomes "01 Jun 2014".
    const char separator = m_ResolvedFormat.find("dy,") != std::string::npos ? ',' : ' ';
    const auto pos = m_ValueText.find(separator);
    if (pos == std::string::npos) return;
    m_ValueText = std::string(Trim(std::string_view(m_ValueText).substr(pos + 1)));
}

// ---------------------------------------------------------------------------------------------
// Reading values

bool TDateFormatParser::ReadParts(const TDateFormatInfo& info, std::string_view prepared, TDateTimeValue& out,
                                  std::string_view value, std::string_view format) {
    const TRegex& regex = DateFormatRegexes()[static_cast<std::size_t>(info.TableIndex)];
    // The match object belongs to the detector and is reused, so an earlier match's groups are
    // overwritten here.
    TRegexMatch& match = m_Detector.Match();
    // The result is false only when the pattern does not match. A match whose values are
    // impossible throws EConvertError instead, which callers use to tell the two cases apart.
    if (!regex.Search(prepared, match)) return false;
    auto fail = [&]() -> bool {
        throw EConvertError("Date value \"" + std::string(value) + "\" is not a valid date or time for the format \"" +
                            std::string(format) + "\"");
    };
    TDateTimeValue v;
    int century = -1;
    int ampm = -1;
    bool sawAmPmGroup = false;
    for (std::size_t g = 0; g < info.Roles.size(); ++g) {
        const int index = static_cast<int>(g + 1);
        // An unmatched optional group leaves its field at the TDateTimeValue default.
        if (!match.Matched(index)) continue;
        const std::string_view text = Trim(match.Group(prepared, index));
        switch (info.Roles[g]) {
        // Text that is not digits becomes −1, which the range checks below reject. A two-digit
        // year that fails becomes 0, which FullYearOf reads as 2000.
        case TGroupRole::Year4: v.Year = Digits(text).value_or(-1); break;
        case TGroupRole::Year2: v.Year = FullYearOf(Digits(text).value_or(0)); break;
        case TGroupRole::Century: century = Digits(text).value_or(0); break;
        // Without a century group, century stays −1 and the year becomes invalid.
        case TGroupRole::YearInCentury: v.Year = century * 100 + Digits(text).value_or(0); break;
        case TGroupRole::Month: v.Month = Digits(text).value_or(-1); break;
        case TGroupRole::MonthWord: v.Month = m_Translator->MonthOfWord(text).value_or(-1); break;
        case TGroupRole::Day: v.Day = Digits(text).value_or(-1); break;
        case TGroupRole::Hour: v.Hour = Digits(text).value_or(-1); break;
        case TGroupRole::Minute: v.Minute = Digits(text).value_or(-1); break;
        case TGroupRole::Second: v.Second = Digits(text).value_or(-1); break;
        case TGroupRole::Fraction: v.Microsecond = FractionMicroseconds(text); break;
        case TGroupRole::AmPm:
            sawAmPmGroup = true;
            // An empty AM/PM group is allowed and leaves the hour as written. A non-empty word
            // that is neither AM nor PM throws.
            if (!text.empty()) {
                const auto w = m_Translator->AmPmOfWord(text);
                if (!w) fail();
                ampm = *w;
            }
            break;
        default: break;
        }
    }
    (void)sawAmPmGroup;
    // For example, "12:30 AM" gives 0:30, "1 PM" gives 13, and "13 PM" and "0 AM" stay as written.
    // "13 AM" and "0 PM" throw.
    if (ampm >= 0) {
        // Twelve o'clock: 12 AM is midnight, 12 PM is noon; hours past 12 only go with PM.
        if (v.Hour == 12) v.Hour = ampm == 0 ? 0 : 12;
        else if (v.Hour >= 1 && v.Hour < 12) v.Hour += ampm == 1 ? 12 : 0;
        else if (!(v.Hour > 12 && ampm == 1) && !(v.Hour == 0 && ampm == 0)) fail();
    }
    // The date is checked only when the format has date fields, but the time ranges are checked
    // for every format.
    if (info.HasDate && !IsValidDate(v.Year, v.Month, v.Day)) fail();
    if (v.Hour < 0 || v.Hour > 23 || v.Minute < 0 || v.Minute > 59 || v.Second < 0 || v.Second > 59) fail();
    out = v;
    return true;
}

void TDateFormatParser::Emit(const TDateFormatInfo& info, const TDateTimeValue& v, TDbDateValue& out) const {
    out.Text.clear();
    // A format with neither date nor time groups falls to the last branch and is emitted as a
    // time.
    if (info.HasDate && info.HasTime) {
        out.Kind = TDateValueKind::DateTime;
        PutDate(out.Text, v);
        out.Text += ' ';
        PutTime(out.Text, v);
        if (info.HasFraction) PutFraction(out.Text, v.Microsecond);
        out.DbFormat = m_CanonicalDbFormats[info.HasFraction ? 3 : 2];
    } else if (info.HasDate) {
        out.Kind = TDateValueKind::Date;
        PutDate(out.Text, v);
        out.DbFormat = m_CanonicalDbFormats[0];
    } else {
        out.Kind = TDateValueKind::Time;
        PutTime(out.Text, v);
        if (info.HasFraction) PutFraction(out.Text, v.Microsecond);
        out.DbFormat = m_CanonicalDbFormats[info.HasFraction ? 4 : 1];
    }
}

// Excel Time accepts only serials below 1, a time of day. For example, "0.5" gives "12:00:00". The
// shape has no fraction, so milliseconds are dropped from the text.
void TDateFormatParser::ReadExcel(int kind, std::string_view value, TDbDateValue& out) {
    const auto serial = ReadSerial(value);
    if (!serial) throw EConvertError("'" + std::string(Trim(value)) + "' is not a valid date and time");
    const auto v = DateTimeFromSerial(*serial);
    if (!v || (kind == kExcelTimeKind && *serial >= 1))
        throw EConvertError("'" + FormatG(*serial) + "' is not a valid date and time");
    TDateFormatInfo shape;
    shape.HasDate = kind != kExcelTimeKind;
    shape.HasTime = kind != kExcelDateKind;
    Emit(shape, *v, out);
}

void TDateFormatParser::ReadIsoDate(std::string_view value, std::string_view format, TDbDateValue& out) {
    // ISODate("...") holds an ISO 8601 text; a bare ISO text is taken as well.
    std::string_view inner = Trim(value);
    const auto open = inner.find('(');
    // The wrapper name is matched in any case. Single or double quotes around the inner text are
    // removed.
    if (open != std::string_view::npos && AsciiEqualNoCase(Trim(inner.substr(0, open)), kIsoDate)) {
        inner = Trim(inner.substr(open + 1));
        if (!inner.ends_with(')'))
            throw EConvertError("Date value \"" + std::string(value) + "\" does not match the date format \"" +
                                std::string(format) + "\"");
        inner = Trim(inner.substr(0, inner.size() - 1));
        if (inner.size() >= 2 && (inner.front() == '"' || inner.front() == '\'') && inner.back() == inner.front())
            inner = inner.substr(1, inner.size() - 2);
    }
    // yyyy-mm-dd, then optionally T (or a blank) and hh:mi[:ss[.f...]], then optionally Z or an
    // offset [+-]hh[[:]mi]. The offset is dropped: the time stays as written.
    auto fail = [&]() {
        throw EConvertError("Date value \"" + std::string(value) + "\" does not match the date format \"" +
                            std::string(format) + "\"");
    };
    std::size_t i = 0;
    auto number = [&](std::size_t width) -> int {
        // A field that runs past the end, or holds anything but digits, throws.
        if (i + width > inner.size()) fail();
        const auto n = Digits(inner.substr(i, width));
        if (!n) fail();
        i += width;
        return *n;
    };
    auto expect = [&](char c) {
        if (i >= inner.size() || inner[i] != c) fail();
        ++i;
    };
    TDateTimeValue v;
    v.Year = number(4);
    expect('-');
    v.Month = number(2);
    expect('-');
    v.Day = number(2);
    // Year 0000 is made −1 so that IsValidDate rejects it.
    v.Year = v.Year == 0 ? -1 : v.Year;
    if (i < inner.size() && (inner[i] == 'T' || inner[i] == 't' || inner[i] == ' ')) {
        ++i;
        v.Hour = number(2);
        expect(':');
        v.Minute = number(2);
        if (i < inner.size() && inner[i] == ':') {
            ++i;
            v.Second = number(2);
            // Either '.' or ',' may start the fraction. It must have 1 to 9 digits, and only the
            // first six are kept.
            if (i < inner.size() && (inner[i] == '.' || inner[i] == ',')) {
                ++i;
                const std::size_t from = i;
                while (i < inner.size() && inner[i] >= '0' && inner[i] <= '9') ++i;
                if (i == from || i - from > 9) fail();
                v.Microsecond = FractionMicroseconds(inner.substr(from, i - from));
            }
        }
        if (i < inner.size() && (inner[i] == 'Z' || inner[i] == 'z')) {
            ++i;
        } else if (i < inner.size() && (inner[i] == '+' || inner[i] == '-')) {
            ++i;
            if (number(2) > 23) fail();
            if (i < inner.size() && inner[i] == ':') ++i;
            // Offset minutes are read only when text remains after the hour. A two-digit field is
            // still required there.
            if (i < inner.size() && number(2) > 59) fail();
        }
    }
    // Any trailing text after the recognised parts makes the value fail.
    if (i != inner.size()) fail();
    if (!IsValidDate(v.Year, v.Month, v.Day) || v.Hour > 23 || v.Minute > 59 || v.Second > 59)
        throw EConvertError("Date value \"" + std::string(value) + "\" is not a valid date or time for the format \"" +
                            std::string(format) + "\"");
    TDateFormatInfo shape;
    // Every ISO value is emitted as a date-time with fraction, even when only a date was given.
    shape.HasDate = shape.HasTime = shape.HasFraction = true;
    Emit(shape, v, out);
}

bool TDateFormatParser::ReadDetected(std::string_view value, std::string_view format, TDbDateValue& out) {
    // The value is detected from its prepared form, but Excel and ISODate values are read from the
    // raw text. The result is false when nothing is detected or the pattern does not match, and
    // impossible values throw.
    TDateFormatDetector::PrepareValue(value, m_Prepared);
    const int index = m_Detector.DetectPrepared(m_Prepared);
    if (index < 0) return false;
    const TDateFormatInfo& info = m_Infos[static_cast<std::size_t>(index)];
    if (const int excel = ExcelKindOf(info.Native); excel != kNotExcel) {
        ReadExcel(excel, value, out);
        return true;
    }
    if (info.Native == kIsoDate) {
        ReadIsoDate(value, format, out);
        return true;
    }
    TDateTimeValue v;
    if (!ReadParts(info, m_Prepared, v, value, format)) return false;
    Emit(info, v, out);
    return true;
}

bool TDateFormatParser::IsCanonicalFormat(std::string_view format) const {
    const std::string lower = LowerCase(Trim(format));
    if (lower == kDetectPerRecord || lower == kAutoDetect) return true;
    // The detect modes ignore case, while the Excel names and ISODate must match exactly. Any
    // native name or database format of the table also counts.
    if (ExcelKindOf(format) != kNotExcel || format == kIsoDate) return true;
    return m_FormatIndex.find(format) != m_FormatIndex.end() || m_DbToNatives.find(format) != m_DbToNatives.end();
}

TDbDateValue TDateFormatParser::DbDateValue(std::string_view value, std::string_view format) {
    TDbDateValue out;
    DbDateValue(value, format, out);
    return out;
}

void TDateFormatParser::DbDateValue(std::string_view value, std::string_view format, TDbDateValue& out) {
    const std::string_view trimmed = Trim(value);
    // Null tokens become a Null value with empty text instead of an error.
    if (IsNullToken(trimmed) || IsNullWord(trimmed)) {
        out.Kind = TDateValueKind::Null;
        out.Text.clear();
        out.DbFormat = {};
        return;
    }
    auto noMatch = [&]() {
        throw EConvertError("Date value \"" + std::string(value) + "\" does not match the date format \"" +
                            std::string(format) + "\"");
    };
    if (AsciiEqualNoCase(Trim(format), kDetectPerRecord) || AsciiEqualNoCase(Trim(format), kAutoDetect)) {
        if (!ReadDetected(value, format, out))
            throw EConvertError("Cannot detect the date format of \"" + std::string(value) + "\"");
        return;
    }
    if (const int excel = ExcelKindOf(format); excel != kNotExcel) {
        ReadExcel(excel, value, out);
        return;
    }
    if (format == kIsoDate) {
        ReadIsoDate(value, format, out);
        return;
    }
    // A native format, or a database format that stands for one or more native formats (all
    // fraction lengths share one); the first whose pattern fits the value reads it.
    const int* single = nullptr;
    const std::vector<int>* several = nullptr;
    int nativeIndex = -1;
    // A native name is looked up before a database format, so a text that is both is read only as
    // the native format.
    if (const auto it = m_FormatIndex.find(format); it != m_FormatIndex.end()) {
        nativeIndex = it->second;
        single = &nativeIndex;
    } else if (const auto db = m_DbToNatives.find(format); db != m_DbToNatives.end()) {
        several = &db->second;
    } else {
        throw EConvertError("Unknown date format \"" + std::string(format) + "\"");
    }
    TDateFormatDetector::PrepareValue(value, m_Prepared);
    const std::span<const int> candidates =
        single != nullptr ? std::span<const int>(single, 1) : std::span<const int>(*several);
    // Candidates are tried in table order. A candidate whose pattern fits but whose values are
    // impossible throws from ReadParts, and later candidates are not tried.
    for (const int index : candidates) {
        const TDateFormatInfo& info = m_Infos[static_cast<std::size_t>(index)];
        if (const int excel = ExcelKindOf(info.Native); excel != kNotExcel) {
            ReadExcel(excel, value, out);
            return;
        }
        if (info.Native == kIsoDate) {
            ReadIsoDate(value, format, out);
            return;
        }
        TDateTimeValue v;
        if (ReadParts(info, m_Prepared, v, value, format)) {
            Emit(info, v, out);
            return;
        }
    }
    noMatch();
}

TDateTimeValue TDateFormatParser::ParseDateTime(std::string_view value, std::string_view nativeFormat) {
    const TDateTimeValue fallback;
    TDbDateValue canonical;
    const std::string lower = LowerCase(Trim(nativeFormat));
    const bool special = lower == kDetectPerRecord || lower == kAutoDetect ||
                         ExcelKindOf(nativeFormat) != kNotExcel || nativeFormat == kIsoDate;
    // Through DbDateValue, conversion errors are turned into the default value for the detect
    // modes only. Excel and ISODate errors propagate.
    if (special) {
        try {
            DbDateValue(value, nativeFormat, canonical);
        } catch (const EConvertError&) {
            if (lower == kDetectPerRecord || lower == kAutoDetect) return fallback;
            throw;
        }
    } else {
        std::vector<int> candidates;
        // An unknown format has no candidates and gives the default value. An impossible value
        // throws from ReadParts.
        if (const auto it = m_FormatIndex.find(nativeFormat); it != m_FormatIndex.end()) candidates.push_back(it->second);
        else if (const auto db = m_DbToNatives.find(nativeFormat); db != m_DbToNatives.end()) candidates = db->second;
        TDateFormatDetector::PrepareValue(value, m_Prepared);
        for (const int index : candidates) {
            TDateTimeValue v;
            if (ReadParts(m_Infos[static_cast<std::size_t>(index)], m_Prepared, v, value, nativeFormat)) return v;
        }
        return fallback;
    }
    if (canonical.Kind == TDateValueKind::Null) return fallback;
    TDateTimeValue v;
    const std::string& t = canonical.Text;
    // The fields are read back from the canonical text by fixed positions. For example,
    // "2014-06-01 12:30:45.123000" gives the date at 0, 5 and 8, the time at 11, 14 and 17, and
    // 123000 µs at 20.
    auto num = [&](std::size_t pos, std::size_t len) { return Digits(std::string_view(t).substr(pos, len)).value_or(0); };
    // A time-only text starts its time at 0, as in "12:30:45".
    std::size_t timeAt = 0;
    if (canonical.Kind != TDateValueKind::Time) {
        v.Year = num(0, 4);
        v.Month = num(5, 2);
        v.Day = num(8, 2);
        timeAt = 11;
    }
    if (canonical.Kind != TDateValueKind::Date) {
        v.Hour = num(timeAt, 2);
        v.Minute = num(timeAt + 3, 2);
        v.Second = num(timeAt + 6, 2);
        if (t.size() > timeAt + 9) v.Microsecond = num(timeAt + 9, 6);
    }
    return v;
}

}  // namespace ostrella
