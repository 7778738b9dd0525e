// The SQL dialect: how one database kind quotes names, escapes literals and spells the
// statements in which kinds differ. Every unit that writes SQL text asks a dialect object;
// nothing else quotes or escapes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/UClassRegistry.h"

namespace ostrella {

// Base dialect with the defaults that suit most database kinds. Stateless apart from the
// literal-escaping mode a subclass may carry; created by the class registry under
// "U" + kind + "DBHelper.T" + kind + "DBHelper".
class TDBHelper : public TObjectBase {
public:
    TDBHelper() = default;

    std::string ClassName() const override { return "TDBHelper"; }

    // Quoted identifier; the base leaves the name unchanged.
    virtual std::string QuoteName(std::string_view name) const;
    // Text safe inside a single-quoted literal; the base doubles every quote.
    virtual std::string EscapeStringValue(std::string_view text) const;
    virtual bool UseTransaction() const { return true; }
    // Rows written between two commits by the row-by-row strategy.
    virtual int GetCommitCount() const { return 1000; }
    // Insert-or-update statement; `fieldNames` and `valueExpressions` have the same length
    // and order. Throws EOstrellaError when the lengths differ.
    virtual std::string GetUpsertSql(std::string_view schema, std::string_view table, std::string_view keyField,
                                     const std::vector<std::string>& fieldNames,
                                     const std::vector<std::string>& valueExpressions) const = 0;
    // ":" + parameter name; the column type is not used.
    virtual std::string GetParamExpression(std::string_view paramName, std::string_view columnType) const;
    virtual std::string GetLobParamExpression(std::string_view paramName, std::string_view columnType) const;
    // A date value equal to this keyword is written unquoted and unconverted; empty: none.
    virtual std::string GetDateKeyword() const { return {}; }
    virtual bool NeedStringToDateFunction() const = 0;
    // Name of the function that turns a text into a date. Throws EOstrellaError
    // "Class: <name> Should implement GetStringToDateFunction" when the dialect needs one
    // but does not name it.
    virtual std::string GetStringToDateFunction() const;
    // Statement that tests an open connection; empty: trust the connected flag.
    virtual std::string GetCheckConnectionSql() const { return {}; }
    virtual std::string AddLimitClause(std::string_view selectSql, long long rowCount) const;
    virtual std::string GetBlobTypeName() const { return "BLOB"; }
    virtual std::string GetClobTypeName() const { return "CLOB"; }
    // Whether the row count of a result may be asked for cheaply.
    virtual bool IsSimpleSelect(std::string_view sql) const;
    // Adjusts the "name=type" lines of a table about to be created (in place).
    virtual void AdjustFieldTypes(std::vector<std::string>& fieldTypeLines) const;

    // Trimmed schema and table, quoted, joined with "." (the table alone when the schema is blank).
    std::string GetQualifiedTableName(std::string_view schema, std::string_view table) const;
    // Each name quoted, joined with "," and no spaces.
    std::string QuoteNameList(const std::vector<std::string>& names) const;
};

}  // namespace ostrella
