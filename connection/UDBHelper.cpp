// Default dialect operations shared by every database kind.
#include "connection/UDBHelper.h"

#include "util/UErrors.h"
#include "util/UUnicode.h"

namespace ostrella {
namespace {

std::string_view TrimBlanks(std::string_view text) {
    // Blanks are space, tab, CR and LF. A text made only of blanks gives an empty view.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

// By default a name is not quoted. The MySQL helper's version wraps names in backticks, as the
// test expects.
std::string TDBHelper::QuoteName(std::string_view name) const { return std::string(name); }

std::string TDBHelper::EscapeStringValue(std::string_view text) const {
    std::string result;
    result.reserve(text.size() + 8);
    for (const char c : text) {
        // Single quotes are doubled, so O'Brien becomes O''Brien. No surrounding quotes are added.
        if (c == '\'') result += '\'';
        result += c;
    }
    return result;
}

std::string TDBHelper::GetParamExpression(std::string_view paramName, std::string_view) const {
    // The default ignores the type argument and always gives ":name".
    return ":" + std::string(paramName);
}

std::string TDBHelper::GetLobParamExpression(std::string_view paramName, std::string_view) const {
    return ":" + std::string(paramName);
}

std::string TDBHelper::GetStringToDateFunction() const {
    // A kind that says it needs a date function but has not overridden this one fails here.
    // Otherwise the result is empty.
    if (NeedStringToDateFunction())
        throw EOstrellaError("Class: " + ClassName() + " Should implement GetStringToDateFunction");
    return {};
}

// By default there is no limit, and the SQL comes back unchanged.
std::string TDBHelper::AddLimitClause(std::string_view selectSql, long long) const { return std::string(selectSql); }

bool TDBHelper::IsSimpleSelect(std::string_view) const { return true; }

void TDBHelper::AdjustFieldTypes(std::vector<std::string>&) const {}

std::string TDBHelper::GetQualifiedTableName(std::string_view schema, std::string_view table) const {
    const auto trimmedSchema = TrimBlanks(schema);
    const std::string quotedTable = QuoteName(TrimBlanks(table));
    // A blank schema gives only the quoted table. With the default quoting, " s " and " t " give
    // "s.t".
    if (trimmedSchema.empty()) return quotedTable;
    return QuoteName(trimmedSchema) + "." + quotedTable;
}

std::string TDBHelper::QuoteNameList(const std::vector<std::string>& names) const {
    std::string result;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Names are joined with a bare comma. An empty list gives "".
        if (i > 0) result += ',';
        result += QuoteName(names[i]);
    }
    return result;
}

}  // namespace ostrella
