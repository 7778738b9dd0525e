// MySQL translation of date formats and the value rewriting for str_to_date.
#include "values/UMysqlDateFormatParser.h"

#include "util/UUnicode.h"

namespace ostrella {

namespace {

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// MySQL reads at most six fraction digits and refuses the rest in strict mode: a run of more
// than six digits after the seconds' "." is cut to six.
void TruncateFraction(std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '.' || i < 2 || !IsDigit(text[i - 1]) || !IsDigit(text[i - 2])) continue;
        std::size_t end = i + 1;
        while (end < text.size() && IsDigit(text[end])) ++end;
        // Only the fraction of a time: the "." follows "ss" of "hh:mi:ss" (or "hh.mi.ss").
        if (end - (i + 1) > 6 && i >= 5 && (text[i - 3] == ':' || text[i - 3] == '.')) {
            text.erase(i + 7, end - (i + 7));
            return;
        }
    }
}

}  // namespace

TMysqlDateFormatParser::TMysqlDateFormatParser() { Initialize(); }

void TMysqlDateFormatParser::InitConvertFormats() {
    for (const auto& entry : DateFormatTable()) {
        std::string upper(entry.Format);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (upper.find("TZR") != std::string::npos) m_ConvertFormats.emplace_back(entry.Format);
    }
    for (const char* f : {"yyyy-mm-dd hh24:mi:ss.fffffff", "yyyy/mm/dd AM hh:mi:ss", "yyyy-mm-dd AM hh:mi:ss",
                          "dy, dd mon yyyy"})
        m_ConvertFormats.emplace_back(f);
}

void TMysqlDateFormatParser::ConvertValue() {
    const std::string& f = m_ResolvedFormat;
    std::string& v = m_ValueText;
    if (f == "yyyy-mm-dd hh24:mi:ss.fffffff") {
        TruncateFraction(v);
    } else if (f == "yyyy-mm-dd hh24:mi:ss.fffffff TZR") {
        StripTimeZone();
        v = std::string(Trim(v));
        TruncateFraction(v);
    } else if (f == "yyyy/mm/dd AM hh:mi:ss" || f == "yyyy-mm-dd AM hh:mi:ss") {
        const std::string trimmed(Trim(v));
        const auto first = trimmed.find(' ');
        if (first == std::string::npos) return;
        const auto second = trimmed.find(' ', first + 1);
        if (second == std::string::npos) return;
        const std::string word = trimmed.substr(first + 1, second - first - 1);
        v = trimmed.substr(0, first) + trimmed.substr(second) + " " + word;
    } else if (f == "dy mon dd hh24:mi:ss TZR yyyy") {
        // The year goes in front of the zone: "Sun Jun 01 10:20:30 +0000 2014" becomes
        // "Sun Jun 01 10:20:30 2014 +0000". The zone is the whole blank-separated word before the
        // year, whatever its length ("+0000", "+00:00", "-5").
        const std::string trimmed(Trim(v));
        const auto yearStart = trimmed.find_last_of(" \t");
        if (yearStart == std::string::npos) return;
        const std::string year = trimmed.substr(yearStart + 1);
        const std::string_view rest = Trim(std::string_view(trimmed).substr(0, yearStart));
        const auto zoneStart = rest.find_last_of(" \t");
        if (zoneStart == std::string_view::npos) return;
        v = std::string(Trim(rest.substr(0, zoneStart))) + " " + year + " " + std::string(rest.substr(zoneStart + 1));
    }
}

void TMysqlDateFormatParser::AdjustValue() {
    // str_to_date refuses %p beside the 24-hour %H: the value is sent as a plain 24-hour time and
    // DbFormatOf leaves %p out.
    if (m_ResolvedFormat.find("hh24") != std::string::npos && m_ResolvedFormat.find("AM") != std::string::npos) {
        m_ValueText = DbDateValue(m_ValueText, m_ResolvedFormat).Text;
        return;
    }
    // A year and month without a day is no date in strict mode: the first of the month is meant,
    // and DbFormatOf reads the added day.
    if (m_ResolvedFormat == "yyyymm") {
        m_ValueText = std::string(Trim(m_ValueText)) + "01";
        return;
    }
    if (m_ResolvedFormat == "yyyy-mm") {
        m_ValueText = std::string(Trim(m_ValueText)) + "-01";
        return;
    }
    TranslateMonthWords();
    TranslateAmPm();
    UnwrapIsoDate();
    StripTimeZone();
    DropDayOfWeek();
    m_ValueText = std::string(Trim(m_ValueText));
    TruncateFraction(m_ValueText);
}

std::string TMysqlDateFormatParser::TranslateFormat(std::string_view native) const {
    std::string f(native);
    static constexpr std::pair<std::string_view, std::string_view> kSteps[] = {
        {"yyyy", "%Y"}, {"yy", "%y"},   {"mm", "%m"}, {"mon", "%M"}, {"dy", "%w"}, {"dd", "%d"},
        {"hh24", "%H"}, {"hh", "%h"},   {"mi", "%i"}, {"ss", "%s"},  {"AM", "%p"}};
    for (const auto& [from, to] : kSteps) ReplaceAll(f, from, to);
    // Every run of "f" becomes "%f"; a "%f" that was already there is kept as it is.
    std::string out;
    out.reserve(f.size() + 4);
    for (std::size_t i = 0; i < f.size();) {
        if (f[i] == 'f') {
            const bool already = i > 0 && f[i - 1] == '%';
            while (i < f.size() && f[i] == 'f') ++i;
            out += already ? "f" : "%f";
        } else {
            out += f[i++];
        }
    }
    ReplaceAll(out, "%%f", "%f");
    return out;
}

std::string TMysqlDateFormatParser::DbFormatOf(std::string_view format, int fieldType) const {
    const std::string lower = LowerCase(Trim(format));
    if (lower == "detect per record" || lower == "auto detect") return TDateFormatParser::DbFormatOf(format, fieldType);
    std::string f = IsoDateFormat(format);
    static constexpr std::pair<std::string_view, std::string_view> kSteps[] = {
        {"Excel DateTime", "%Y-%m-%d %H:%i:%s"},
        {"Excel Date", "%Y-%m-%d"},
        {"Excel Time", "%H:%i:%s"},
        {"%p %h:%i:%s", "%h:%i:%s %p"},
        {" TZR", ""},
        {"TZR", ""},
        {"GMT,", ""},
        {"%w,", ""},
        {"%w ", ""}};
    for (const auto& [from, to] : kSteps) ReplaceAll(f, from, to);
    f = std::string(Trim(f));
    if (f.find("%H") != std::string::npos && f.find("%p") != std::string::npos) {
        ReplaceAll(f, " %p", "");
        ReplaceAll(f, "%p", "");
    }
    if (f == "%Y%m") f = "%Y%m%d";
    if (f == "%Y-%m") f = "%Y-%m-%d";
    return f;
}

}  // namespace ostrella
