// Date format matchers for table and file destinations.
#include "values/UDateFormatMatcher.h"

namespace ostrella {

// The base matcher detects nothing and returns an empty format whatever the column or rows hold.
std::string TDateFormatMatcher::MatchFormat(std::size_t, const TSampleRows&) { return std::string(); }

// The base matcher applies to no field. Its IsEnabled also returns false, so MatchDateFormat
// returns empty for it before this is consulted.
bool TDateFormatMatcher::AppliesTo(std::string_view) const { return false; }

TTableDateFormatMatcher::TTableDateFormatMatcher(std::function<TDateFormatParser*()> parser,
                                                 std::function<bool(std::string_view)> isDateField)
    : m_ParserOf(std::move(parser)), m_IsDateField(std::move(isDateField)) {}

// The parser is fetched through the callback on every call, so a parser that the destination sets
// after construction is still found. An empty callback yields null.
TDateFormatParser* TTableDateFormatMatcher::Parser() { return m_ParserOf ? m_ParserOf() : nullptr; }

// DetectColumnDbFormat falls back to the parser's default database format when the column cannot
// be detected, so a table matcher with a parser gives a format for every field it applies to.
std::string TTableDateFormatMatcher::MatchFormat(std::size_t column, const TSampleRows& rows) {
    TDateFormatParser* parser = Parser();
    return parser == nullptr ? std::string() : parser->DetectColumnDbFormat(rows, column);
}

bool TTableDateFormatMatcher::AppliesTo(std::string_view fieldName) const {
    // An empty callback makes the matcher apply to no field.
    return m_IsDateField && m_IsDateField(fieldName);
}

// Native detection is used here, and the result is translated only after filtering. The filter
// compares an upper-cased copy so that "Cannot detect" and the Excel names match in any case,
// while "yyyymm" is compared exactly.
std::string TFileDateFormatMatcher::MatchFormat(std::size_t column, const TSampleRows& rows) {
    TDateFormatParser* parser = Parser();
    if (parser == nullptr) return std::string();
    const std::string f = parser->DetectColumnFormat(rows, column);
    std::string upper = f;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper == "CANNOT DETECT" || upper.find("EXCEL") != std::string::npos || f == "yyyymm") return std::string();
    return parser->TranslateFormat(f);
}

std::string MatchDateFormat(TDateFormatMatcher* matcher, std::string_view fieldName, std::size_t column,
                            const TSampleRows& rows) {
    // The checks short-circuit in order. For a table matcher, Parser() calls the parser callback
    // again on each use.
    if (matcher == nullptr || !matcher->IsEnabled() || !matcher->AppliesTo(fieldName) || matcher->Parser() == nullptr)
        return std::string();
    return matcher->MatchFormat(column, rows);
}

std::vector<std::string> DateFormatChoices(TDateFormatMatcher* matcher) {
    // The choices depend only on the parser, not on IsEnabled, so a disabled base matcher with a
    // parser still offers them.
    if (matcher == nullptr || matcher->Parser() == nullptr) return {};
    return matcher->Parser()->FormatChoices();
}

}  // namespace ostrella
