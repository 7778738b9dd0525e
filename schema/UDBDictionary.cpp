// The dictionary base: dialect, qualified names, index information, field names.
#include "schema/UDBDictionary.h"

#include <algorithm>
#include <map>

#include "connection/UMysqlConnection.h"
#include "connection/UMysqlDBHelper.h"
#include "logging/ULog.h"
#include "util/UErrors.h"
#include "util/UUnicode.h"

namespace ostrella {

TDBDictionary::TDBDictionary() = default;
TDBDictionary::~TDBDictionary() = default;

// Rows come back with the primary key first, then ordered by column position.
void TDBDictionary::GetIndexInfo(std::string_view schema, std::string_view table, TTableInfo& info) {
    const TMysqlResult result = Query(
        "SELECT INDEX_NAME,COLUMN_NAME,NON_UNIQUE,SEQ_IN_INDEX FROM INFORMATION_SCHEMA.STATISTICS WHERE "
        "TABLE_SCHEMA = " +
        Literal(NormalizeName(schema)) + " and TABLE_NAME = " + Literal(NormalizeName(table)) +
        " ORDER BY INDEX_NAME = 'PRIMARY' DESC, SEQ_IN_INDEX");
    // Indexes keep the order in which the server first names them; columns their position.
    struct TIndexColumns {
        bool unique = false;
        std::vector<std::pair<long, std::string>> columns;
    };
    std::vector<std::string> order;
    std::map<std::string, TIndexColumns> indexes;
    for (std::size_t row = 0; row < result.RowCount(); ++row) {
        const std::string& name = result.Value(row, 0);
        auto [it, added] = indexes.try_emplace(name);
        if (added) order.push_back(name);
        // A NON_UNIQUE of "0" marks a unique index. The flag is set again from each row of the
        // index.
        it->second.unique = result.Value(row, 2) == "0";
        // The "0" prefix makes an empty position parse as 0 rather than throw; a position of "3"
        // becomes "03", which is 3.
        it->second.columns.emplace_back(std::stol("0" + result.Value(row, 3)), result.Value(row, 1));
    }
    for (const std::string& name : order) {
        auto& index = indexes[name];
        // The stable sort puts each index's columns in position order again, keeping rows with
        // equal positions in their arrival order.
        std::stable_sort(index.columns.begin(), index.columns.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& column : index.columns) info.AddIndexColumn(name, column.second, index.unique);
    }
}

// Does nothing here; a derived dictionary can add to the table information.
void TDBDictionary::GetExtraTableInfo(std::string_view, std::string_view, TTableInfo&) {}

// Returns the name unchanged, so schema and table names go into the queries as given.
std::string TDBDictionary::NormalizeName(std::string_view name) const { return std::string(name); }

std::vector<std::string> TDBDictionary::GetUniqueKeyFields(std::string_view schema, std::string_view table) {
    TTableInfo info;
    info.Schema = schema;
    info.TableName = table;
    GetIndexInfo(schema, table, info);
    std::vector<std::string> fields;
    // Only single-column indexes whose recorded type is "UNIQUE" yield a field. A unique index on
    // (a) gives "a"; a unique index on (a,b) gives nothing.
    for (const auto& [indexName, type] : info.IndexTypes) {
        if (type != "UNIQUE") continue;
        const std::vector<std::string> columns = info.IndexColumns(indexName);
        if (columns.size() == 1) fields.push_back(columns.front());
    }
    return fields;
}

std::string TDBDictionary::GetDropTableSql(std::string_view schema, std::string_view table) {
    return "drop table " + GetQualifiedTableName(schema, table);
}

// The connection is kept as a raw pointer, so the caller must keep it alive. Each call also
// replaces the helper with a new one.
void TDBDictionary::SetConnection(TMysqlConnection* connection, std::string_view providerName) {
    m_connection = connection;
    m_providerName = providerName;
    m_helper = std::make_unique<TMysqlDBHelper>();
}

// Throws until SetConnection has been called once.
const TDBHelper& TDBDictionary::DBHelper() const {
    if (!m_helper) throw EOstrellaError("No database connection");
    return *m_helper;
}

bool TDBDictionary::HasSchemas() const {
    const std::string provider = LowerCase(m_providerName);
    // Compared in lower case; any other provider, the empty name included, counts as having
    // schemas.
    return provider != "access" && provider != "sqlite" && provider != "dbf";
}

std::string TDBDictionary::GetDatabaseName() const {
    // Empty when no connection is set.
    return m_connection == nullptr ? std::string() : m_connection->Params().database;
}

std::string TDBDictionary::GetSelectAllSql(std::string_view schema, std::string_view table) const {
    return "select * from " + GetQualifiedTableName(schema, table);
}

std::string TDBDictionary::GetCountSql(std::string_view schema, std::string_view table) const {
    return "select count(1) from " + GetQualifiedTableName(schema, table);
}

std::string TDBDictionary::GetQualifiedTableName(std::string_view schema, std::string_view table) const {
    return DBHelper().GetQualifiedTableName(schema, table);
}

std::vector<std::string> TDBDictionary::GetFieldNames(std::string_view schema, std::string_view table) {
    try {
        // "where 1=0" returns no rows, only the column names of the table.
        const std::string sql = GetSelectAllSql(schema, table) + " where 1=0";
        TLog::Global().Info("TDBDictionary.GetFieldNames: " + sql);
        return RequireConnection().Query(sql).ColumnNames();
    } catch (const std::exception&) {
        return {};
    }
}

bool TDBDictionary::IsSimpleSelect(std::string_view sql) const { return DBHelper().IsSimpleSelect(sql); }

TMysqlConnection& TDBDictionary::RequireConnection() const {
    if (m_connection == nullptr) throw EOstrellaError("No database connection");
    return *m_connection;
}

std::string TDBDictionary::Literal(std::string_view text) const {
    // The escaping depends on the session's sql_mode, which a script may have changed.
    const TMysqlDBHelper helper(RequireConnection().NoBackslashEscapes());
    return "'" + helper.EscapeStringValue(text) + "'";
}

TMysqlResult TDBDictionary::Query(const std::string& sql) const { return RequireConnection().Query(sql); }

// Always throws. The query only chooses whether the message blames the schema or the table.
void TDBDictionary::FailMissingTable(std::string_view schema, std::string_view table) const {
    const TMysqlResult schemas =
        Query("SELECT SCHEMA_NAME FROM INFORMATION_SCHEMA.SCHEMATA WHERE SCHEMA_NAME = " + Literal(schema));
    if (schemas.RowCount() == 0) throw EDatabaseError("Schema \"" + std::string(schema) + "\" does not exist");
    throw EDatabaseError("Table \"" + std::string(schema) + "." + std::string(table) + "\" does not exist");
}

}  // namespace ostrella
