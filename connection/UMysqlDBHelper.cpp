// The MySQL dialect.
#include "connection/UMysqlDBHelper.h"

#include <charconv>

#include "util/UErrors.h"
#include "util/UUnicode.h"

namespace ostrella {
namespace {

// True when `name` is exactly one backtick-quoted identifier: opening and closing backtick,
// every backtick between them doubled.
bool IsQuotedIdentifier(std::string_view name) {
    // Builds MySQL-dialect SQL text for TDBHelper with no connection involved. QuoteName wraps
    // identifiers in backticks unless the name already is one well-formed quoted identifier.
    // EscapeStringValue escapes literal text by the m_noBackslashEscapes mode given at
    // construction, so the helper must match the session's sql_mode for text to come back
    // unchanged. GetUpsertSql joins quoted columns and value expressions into an INSERT with ON
    // DUPLICATE KEY UPDATE. AdjustFieldTypes rewrites long varchar entries to text once the total
    // length passes 20000.
    if (name.size() < 2 || name.front() != '`' || name.back() != '`') return false;
    const auto inner = name.substr(1, name.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] != '`') continue;
        // A lone backtick inside means the text is not one identifier; for example, "`a`b`" has
        // the inner part "a`b", so QuoteName wraps it again.
        if (i + 1 >= inner.size() || inner[i + 1] != '`') return false;
        // Skips the second backtick of the doubled pair.
        ++i;
    }
    return true;
}

}  // namespace

std::string TMysqlDBHelper::QuoteName(std::string_view name) const {
    // This keeps quoting idempotent: "`order`" stays as it is instead of becoming "```order```".
    if (IsQuotedIdentifier(name)) return std::string(name);
    std::string result;
    result.reserve(name.size() + 2);
    result += '`';
    for (const char c : name) {
        // Doubling turns "a`b" into "`a``b`", so the backtick cannot end the identifier early.
        if (c == '`') result += '`';
        result += c;
    }
    result += '`';
    return result;
}

std::string TMysqlDBHelper::EscapeStringValue(std::string_view text) const {
    std::string result;
    result.reserve(text.size() + 8);
    if (m_noBackslashEscapes) {
        // Inside a literal only the quote itself is special in this mode.
        for (const char c : text) {
            if (c == '\'') result += '\'';
            result += c;
        }
        return result;
    }
    for (const char c : text) {
        // Each byte is looked at once, so the backslashes added here are never escaped again; for
        // example, backslash then quote becomes \\\'.
        switch (c) {
            case '\\': result += "\\\\"; break;
            case '\'': result += "\\'"; break;
            // A raw NUL would cut the statement short wherever it passes through a C string.
            case '\0': result += "\\0"; break;
            default: result += c;
        }
    }
    return result;
}

std::string TMysqlDBHelper::GetUpsertSql(std::string_view schema, std::string_view table, std::string_view keyField,
                                         const std::vector<std::string>& fieldNames,
                                         const std::vector<std::string>& valueExpressions) const {
    // Mismatched lists throw before any SQL is built.
    if (fieldNames.size() != valueExpressions.size())
        throw EOstrellaError("Upsert of " + std::string(table) + ": " + std::to_string(fieldNames.size()) +
                             " fields but " + std::to_string(valueExpressions.size()) + " values");
    std::string columns, values, updates;
    for (std::size_t i = 0; i < fieldNames.size(); ++i) {
        const std::string quoted = QuoteName(fieldNames[i]);
        if (i > 0) {
            columns += ',';
            values += ',';
        }
        columns += quoted;
        values += valueExpressions[i];
        // The key column, compared case-sensitively, is left out of the update list. Every other
        // column is set to the same expression it inserts.
        if (fieldNames[i] != keyField) {
            if (!updates.empty()) updates += ',';
            updates += quoted + "=" + valueExpressions[i];
        }
    }
    // The three parts are joined with CR LF, so the result is three lines.
    return "INSERT INTO " + GetQualifiedTableName(schema, table) + " (" + columns + ")\r\nVALUES (" + values +
           ")\r\nON DUPLICATE KEY UPDATE " + updates;
}

std::string TMysqlDBHelper::AddLimitClause(std::string_view selectSql, long long rowCount) const {
    // rowCount is appended as given, with no range check.
    return std::string(selectSql) + " limit " + std::to_string(rowCount);
}

bool TMysqlDBHelper::IsSimpleSelect(std::string_view sql) const {
    const std::string lower = LowerCase(sql);
    int count = 0;
    // Counts substrings, not words, and each search restarts one character after the last match;
    // so "select selected" counts 2 and is not simple.
    for (auto pos = lower.find("select"); pos != std::string::npos; pos = lower.find("select", pos + 1)) ++count;
    return count < 2;
}

void TMysqlDBHelper::AdjustFieldTypes(std::vector<std::string>& fieldTypeLines) const {
    struct TVarchar {
        std::size_t line;
        long long length;
    };
    std::vector<TVarchar> varchars;
    long long sum = 0;
    for (std::size_t i = 0; i < fieldTypeLines.size(); ++i) {
        const auto& line = fieldTypeLines[i];
        const auto eq = line.find('=');
        // Lines have the form name=type. A line without '=' gives an empty type and is skipped.
        const std::string type = LowerCase(eq == std::string::npos ? std::string_view() : std::string_view(line).substr(eq + 1));
        if (type.find("varchar") == std::string::npos) continue;
        // A type containing "varchar" but not "varchar(" is skipped. "nvarchar(" and "national
        // varchar(" both match, since this is a substring search.
        const auto open = type.find("varchar(");
        if (open == std::string::npos) continue;
        const auto start = open + 8;
        const auto close = type.find(')', start);
        // The digits run up to ')', or to the end of the type when there is no ')'.
        const std::string digits = type.substr(start, close == std::string::npos ? std::string::npos : close - start);
        long long length = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
        // An empty, non-numeric or out-of-range length, or one with trailing characters such as
        // "abc", throws.
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
            throw EConvertError("'" + digits + "' is not a valid integer value");
        varchars.push_back({i, length});
        sum += length;
    }
    // The total must exceed 20000: 19500+250+250 = 20000 leaves the lines alone, while
    // 19500+251+250 = 20001 triggers the rewrite.
    if (sum <= 20000) return;
    for (const auto& v : varchars) {
        if (v.length <= 250) continue;
        auto& line = fieldTypeLines[v.line];
        // Keeps "name=" and replaces the whole type with text.
        line = line.substr(0, line.find('=') + 1) + "text";
    }
}

}  // namespace ostrella
