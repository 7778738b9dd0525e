// The MySQL dialect: backtick identifiers, backslash-escaped literals, str_to_date, ON DUPLICATE KEY UPDATE.
#pragma once

#include "connection/UDBHelper.h"

namespace ostrella {

class TMysqlDBHelper : public TDBHelper {
public:
    TMysqlDBHelper() = default;
    // `noBackslashEscapes`: the session runs with sql_mode NO_BACKSLASH_ESCAPES, where a
    // backslash is an ordinary character (TMysqlConnection::NoBackslashEscapes tells).
    explicit TMysqlDBHelper(bool noBackslashEscapes) : m_noBackslashEscapes(noBackslashEscapes) {}

    std::string ClassName() const override { return "TMysqlDBHelper"; }

    // Wraps the name in backticks, doubling any backtick inside it. A name that already is one
    // well-formed backtick-quoted identifier (inner backticks doubled) is returned unchanged.
    std::string QuoteName(std::string_view name) const override;
    // Default mode: "\" becomes "\\", then "'" becomes "\'", and NUL becomes "\0"; other bytes
    // (CR, LF, 4-byte UTF-8) travel unchanged. With NO_BACKSLASH_ESCAPES only "'" becomes "''".
    std::string EscapeStringValue(std::string_view text) const override;
    int GetCommitCount() const override { return 50; }
    std::string GetUpsertSql(std::string_view schema, std::string_view table, std::string_view keyField,
                             const std::vector<std::string>& fieldNames,
                             const std::vector<std::string>& valueExpressions) const override;
    bool NeedStringToDateFunction() const override { return true; }
    std::string GetStringToDateFunction() const override { return "str_to_date"; }
    std::string GetCheckConnectionSql() const override { return "select now()"; }
    std::string AddLimitClause(std::string_view selectSql, long long rowCount) const override;
    std::string GetClobTypeName() const override { return "TEXT"; }
    // True when the lower-cased statement holds "select" fewer than two times.
    bool IsSimpleSelect(std::string_view sql) const override;
    // When the varchar lengths sum to more than 20000, every varchar longer than 250 becomes
    // "text". Throws EConvertError when a length is not an integer.
    void AdjustFieldTypes(std::vector<std::string>& fieldTypeLines) const override;

    bool NoBackslashEscapes() const { return m_noBackslashEscapes; }
    void SetNoBackslashEscapes(bool value) { m_noBackslashEscapes = value; }

private:
    bool m_noBackslashEscapes = false;
};

}  // namespace ostrella
