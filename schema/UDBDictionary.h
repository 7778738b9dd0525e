// The database dictionary: what exists in the target database (schemas, tables, views, columns,
// keys, indexes). One dictionary per connection; the database object factory creates it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/UNameValueList.h"
#include "schema/UTableInfo.h"

namespace ostrella {

class TDBHelper;
class TMysqlConnection;
class TMysqlResult;

// Base of the dictionaries. The connection is not owned and must outlive the dictionary (or be
// replaced through SetConnection first); the dialect object is owned. Every name that reaches a
// statement goes through the dialect: identifiers quoted, literals escaped.
class TDBDictionary {
public:
    TDBDictionary();
    virtual ~TDBDictionary();
    TDBDictionary(const TDBDictionary&) = delete;
    TDBDictionary& operator=(const TDBDictionary&) = delete;

    virtual std::string ClassName() const { return "TDBDictionary"; }

    // Virtual operations in their fixed order.
    // Fills Indexes and IndexTypes (the primary key included, as index "PRIMARY") from
    // INFORMATION_SCHEMA.STATISTICS, columns in index order.
    virtual void GetIndexInfo(std::string_view schema, std::string_view table, TTableInfo& info);
    virtual void GetExtraTableInfo(std::string_view schema, std::string_view table, TTableInfo& info);
    virtual std::string NormalizeName(std::string_view name) const;
    virtual std::string GetConnectionText() const = 0;
    virtual std::vector<std::string> GetSchemaNames() = 0;
    virtual std::string GetCurrentSchema() = 0;
    virtual std::vector<std::string> GetTableNames(std::string_view schema) = 0;
    virtual std::vector<std::string> GetViewNames(std::string_view schema) = 0;
    // Column -> column type, in table order. Throws EDatabaseError naming the table when it
    // does not exist.
    virtual TNameValueList GetDBFieldTypes(std::string_view schema, std::string_view table) = 0;
    // A new table definition (the caller owns it). Throws EDatabaseError naming the table when
    // it does not exist.
    virtual std::unique_ptr<TTableInfo> GetTableInfo(std::string_view schema, std::string_view table) = 0;
    // Columns of every single-column unique index (the primary key included), in index order.
    virtual std::vector<std::string> GetUniqueKeyFields(std::string_view schema, std::string_view table);
    virtual std::string GetDropTableSql(std::string_view schema, std::string_view table);

    // Sets the connection (may be null) and creates the dialect object for its provider.
    void SetConnection(TMysqlConnection* connection, std::string_view providerName = "MySQL");
    TMysqlConnection* Connection() const { return m_connection; }
    const std::string& ProviderName() const { return m_providerName; }
    // The dialect object; throws EOstrellaError when no connection was set.
    const TDBHelper& DBHelper() const;

    // False for the providers "access", "sqlite" and "dbf" (lower-cased), true otherwise.
    bool HasSchemas() const;
    // The connection's database (empty without a connection).
    std::string GetDatabaseName() const;
    std::string GetSelectAllSql(std::string_view schema, std::string_view table) const;
    std::string GetCountSql(std::string_view schema, std::string_view table) const;
    std::string GetQualifiedTableName(std::string_view schema, std::string_view table) const;
    // Column names of the table or view as a select shows them; empty when it fails for any
    // reason (a missing table).
    std::vector<std::string> GetFieldNames(std::string_view schema, std::string_view table);
    bool IsSimpleSelect(std::string_view sql) const;

    // Kept up to date by the window's database browser: the schema it shows (the create-table
    // dialog preselects it) and the table selected in its tree (empty when none).
    const std::string& ChosenSchema() const { return m_chosenSchema; }
    void SetChosenSchema(std::string schema) { m_chosenSchema = std::move(schema); }
    const std::string& SelectedTable() const { return m_selectedTable; }
    void SetSelectedTable(std::string table) { m_selectedTable = std::move(table); }

protected:
    // The connection; throws EOstrellaError "No database connection" when none is set.
    TMysqlConnection& RequireConnection() const;
    // A single-quoted string literal of the text, escaped by the dialect for the connection's
    // current sql_mode.
    std::string Literal(std::string_view text) const;
    TMysqlResult Query(const std::string& sql) const;
    // Throws EDatabaseError: "Schema \"s\" does not exist" when the schema is missing, else
    // "Table \"s.t\" does not exist".
    [[noreturn]] void FailMissingTable(std::string_view schema, std::string_view table) const;

private:
    TMysqlConnection* m_connection = nullptr;
    std::string m_providerName;
    std::unique_ptr<TDBHelper> m_helper;
    std::string m_chosenSchema;
    std::string m_selectedTable;
};

}  // namespace ostrella
