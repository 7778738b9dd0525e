// The MySQL dictionary over INFORMATION_SCHEMA.
#include "schema/UMysqlDBDictionary.h"

#include "connection/UMysqlConnection.h"
#include "logging/ULog.h"
#include "util/UErrors.h"
#include "util/UUnicode.h"

namespace ostrella {

namespace {

// Data types whose unsigned attribute GetTableInfo carries over into the type text; bit and the
// text types are not among them.
bool IsIntegerOrFloatType(std::string_view t) {
    return t == "tinyint" || t == "smallint" || t == "mediumint" || t == "int" || t == "integer" ||
           t == "bigint" || t == "float" || t == "double" || t == "decimal" || t == "numeric";
}

// Default text as the server reports it, made the same for MySQL and MariaDB: MariaDB quotes
// string literals ('abc', quotes inside doubled, backslashes escaped) and reports a NULL
// default as the word NULL.
std::string DefaultText(const TMysqlResult& result, std::size_t row, std::size_t column) {
    // A SQL NULL and the word NULL both give an empty text, and the tests show such a column gets
    // no Defaults entry.
    if (result.IsNull(row, column)) return {};
    const std::string& value = result.Value(row, column);
    if (value == "NULL") return {};
    // Only a value that both starts and ends with a quote is unquoted; b'101' starts with b and is
    // kept whole, and so is 0.00.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        const std::string_view inner = std::string_view(value).substr(1, value.size() - 2);
        std::string text;
        for (std::size_t i = 0; i < inner.size(); ++i) {
            const char c = inner[i];
            // A doubled quote inside the literal stands for one quote, so the pair yields one
            // character and the index skips the second.
            if (c == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') {
                text += '\'';
                ++i;
            } else if (c == '\\' && i + 1 < inner.size()) {
                // The character after a backslash is read as an escape; a backslash that is the
                // last character falls to the plain branch and is kept.
                const char e = inner[++i];
                switch (e) {
                    case 'n': text += '\n'; break;
                    case 'r': text += '\r'; break;
                    case 't': text += '\t'; break;
                    case '0': text += '\0'; break;
                    case 'Z': text += '\x1A'; break;
                    default: text += e; break;
                }
            } else {
                text += c;
            }
        }
        return text;
    }
    // Unquoted values pass through unchanged.
    return value;
}

}  // namespace

// Every schema the server lists in INFORMATION_SCHEMA.SCHEMATA, in name order.
std::vector<std::string> TMysqlDBDictionary::GetSchemaNames() {
    const TMysqlResult result =
        Query("select SCHEMA_NAME from INFORMATION_SCHEMA.SCHEMATA order by SCHEMA_NAME");
    std::vector<std::string> names;
    for (std::size_t row = 0; row < result.RowCount(); ++row) names.push_back(result.Value(row, 0));
    return names;
}

std::string TMysqlDBDictionary::GetCurrentSchema() { return GetDatabaseName(); }

std::vector<std::string> TMysqlDBDictionary::GetTableNames(std::string_view schema) {
    return TableNamesOfType(schema, "BASE TABLE");
}

std::vector<std::string> TMysqlDBDictionary::GetViewNames(std::string_view schema) {
    return TableNamesOfType(schema, "VIEW");
}

// Shared by GetTableNames and GetViewNames, which differ only in the TABLE_TYPE value; both the
// schema and the type reach the SQL through Literal.
std::vector<std::string> TMysqlDBDictionary::TableNamesOfType(std::string_view schema, std::string_view type) {
    const TMysqlResult result =
        Query("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = " +
              Literal(NormalizeName(schema)) + " and TABLE_TYPE = " + Literal(type) + " ORDER BY TABLE_NAME");
    std::vector<std::string> names;
    for (std::size_t row = 0; row < result.RowCount(); ++row) names.push_back(result.Value(row, 0));
    // An empty list is ambiguous, so a second query tells an existing schema without such objects,
    // which returns the empty list, from a missing one, which throws.
    if (names.empty()) {
        const TMysqlResult schemas = Query(
            "SELECT SCHEMA_NAME FROM INFORMATION_SCHEMA.SCHEMATA WHERE SCHEMA_NAME = " + Literal(NormalizeName(schema)));
        if (schemas.RowCount() == 0) throw EDatabaseError("Schema \"" + std::string(schema) + "\" does not exist");
    }
    return names;
}

TNameValueList TMysqlDBDictionary::GetDBFieldTypes(std::string_view schema, std::string_view table) {
    TLog::Global().Info("TMysqlDBDictionary.GetDBFieldTypes: " + std::string(schema) + "." + std::string(table));
    const TMysqlResult result = Query(
        "SELECT COLUMN_NAME, COLUMN_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA=" + Literal(schema) +
        " and TABLE_NAME =" + Literal(table) + " ORDER BY ORDINAL_POSITION");
    // No column rows means the table or its schema is missing; the tests show FailMissingTable
    // then throws EDatabaseError naming whichever is absent.
    if (result.RowCount() == 0) FailMissingTable(schema, table);
    TNameValueList types;
    for (std::size_t row = 0; row < result.RowCount(); ++row)
        types.SetValue(result.Value(row, 0), LowerCase(result.Value(row, 1)));
    return types;
}

std::unique_ptr<TTableInfo> TMysqlDBDictionary::GetTableInfo(std::string_view schema, std::string_view table) {
    TLog::Global().Info("TMysqlDBDictionary.GetTableInfo: " + std::string(schema) + "." + std::string(table));
    auto info = std::make_unique<TTableInfo>();
    info->Schema = schema;
    info->TableName = table;

    // Indices into the select list below; they must stay in the same order as its columns.
    enum { kName, kDataType, kDefault, kNullable, kCharLength, kPrecision, kScale, kExtra, kColumnType, kTimePrecision };
    const TMysqlResult columns = Query(
        "SELECT COLUMN_NAME, DATA_TYPE, COLUMN_DEFAULT, IS_NULLABLE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, "
        "NUMERIC_SCALE, EXTRA, COLUMN_TYPE, DATETIME_PRECISION FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA=" +
        Literal(schema) + " and TABLE_NAME =" + Literal(table) + " ORDER BY ORDINAL_POSITION");
    if (columns.RowCount() == 0) FailMissingTable(schema, table);
    for (std::size_t row = 0; row < columns.RowCount(); ++row) {
        const std::string t = LowerCase(columns.Value(row, kDataType));
        std::string type = t;
        // The type text is rebuilt from DATA_TYPE plus the size columns rather than taken from
        // COLUMN_TYPE, so integer display widths drop out and int(11) reads back as int.
        if (t.find("decimal") != std::string::npos || t.find("numeric") != std::string::npos) {
            type += "(" + columns.Value(row, kPrecision) + "," + columns.Value(row, kScale) + ")";
        } else if (t == "char" || t == "varchar" || t == "enum" || t == "varbinary" || t == "binary") {
            // CHARACTER_MAXIMUM_LENGTH of an enum is its longest member, so enum('a','bc') becomes
            // enum(2).
            type += "(" + columns.Value(row, kCharLength) + ")";
        } else if (t == "bit") {
            type += "(" + columns.Value(row, kPrecision) + ")";
        } else if ((t == "datetime" || t == "timestamp" || t == "time") && !columns.IsNull(row, kTimePrecision) &&
                   columns.Value(row, kTimePrecision) != "0") {
            // Only a nonzero fractional precision is written, so a plain datetime stays plain and
            // datetime(6) keeps its (6).
            type += "(" + columns.Value(row, kTimePrecision) + ")";
        }
        // The unsigned flag comes from COLUMN_TYPE because DATA_TYPE lacks it: bigint(20) unsigned
        // gives bigint unsigned.
        if (IsIntegerOrFloatType(t) && LowerCase(columns.Value(row, kColumnType)).find(" unsigned") != std::string::npos)
            type += " unsigned";
        // The fourth argument is always false here; key membership is filled in from the PRIMARY
        // index further down.
        info->AddField(columns.Value(row, kName), type, columns.Value(row, kNullable) == "NO", false,
                       columns.Value(row, kExtra) == "auto_increment", DefaultText(columns, row, kDefault));
    }

    // GetIndexInfo fills a separate TTableInfo, which is then split. Columns of PRIMARY become
    // PrimaryKeys in key order, and the rest are added as indexes with their unique flag, so
    // PRIMARY never appears among Indexes.
    TTableInfo indexes;
    GetIndexInfo(schema, table, indexes);
    for (const auto& [indexName, type] : indexes.IndexTypes) {
        const std::vector<std::string> indexColumns = indexes.IndexColumns(indexName);
        for (const std::string& column : indexColumns) {
            if (indexName == "PRIMARY")
                info->PrimaryKeys.SetValue(column, kTrueText);
            else
                info->AddIndexColumn(indexName, column, type == "UNIQUE");
        }
    }
    return info;
}

}  // namespace ostrella
