// Table creation: cleans and checks names, writes the CREATE TABLE and CREATE INDEX statements
// of a table definition and runs them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "schema/UTableInfo.h"

namespace ostrella {

class TDBHelper;
class TMysqlConnection;
class TSqlExecutor;

// Base of the table creators; one subclass per database kind. The table definition and the
// connection are not owned: the definition must live until BuildSql / CreateTable returned, the
// connection as long as the creator runs statements on it.
class TTableCreator {
public:
    TTableCreator();
    virtual ~TTableCreator();
    TTableCreator(const TTableCreator&) = delete;
    TTableCreator& operator=(const TTableCreator&) = delete;

    virtual std::string ClassName() const { return "TTableCreator"; }

    // Virtual operations in their fixed order.
    virtual void BeforeExecute() {}
    virtual void AfterExecute() {}
    virtual std::unique_ptr<TDBHelper> CreateDBHelper() const = 0;
    // The dialect's qualified name of the definition's schema and table.
    virtual std::string GetTableName() const;
    virtual std::string GetTypeText(std::string_view type) const { return std::string(type); }
    // The default clause of the current column (see CurrentField).
    virtual std::string GetDefaultClause() const = 0;
    virtual std::string GetAutoIncrementClause() const = 0;
    virtual std::string GetTableOptions() const { return {}; }
    virtual bool IndexNamesPerTable() const { return true; }
    virtual void FillDataTypes() = 0;
    virtual void FillLobTypes() = 0;
    virtual int GetMaxTableNameLength() const { return 255; }
    // Also the limit of index names and of the primary-key constraint name.
    virtual int GetMaxFieldNameLength() const { return 255; }
    virtual std::string CaseName(std::string_view name) const { return std::string(name); }
    virtual bool ShowAutoIncrement() const { return false; }
    virtual bool ShowDefaultValue() const { return true; }
    virtual bool ShowNotNull() const { return true; }
    virtual bool ShowIndexes() const { return true; }
    // Options appended to the create statement when the server refuses it for its row size or
    // column count; empty: no second try.
    virtual std::string GetWideTableOptions() const { return {}; }

    // The connection the statements run on (not owned; may be null until CreateTable).
    void SetConnection(TMysqlConnection* connection) { m_connection = connection; }
    // The SQL executor (not owned); when set, every statement runs through it instead of the
    // connection (the connection still tells the sql_mode for escaping).
    void SetExecutor(TSqlExecutor* executor) { m_executor = executor; }
    TMysqlConnection* Connection() const { return m_connection; }
    void SetTableInfo(const TTableInfo* tableInfo) { m_tableInfo = tableInfo; }
    const TTableInfo* TableInfo() const { return m_tableInfo; }

    // Fills the create statement and the index statements from the table definition.
    // Throws EOstrellaError "No table definition" when none is set.
    void BuildSql();
    // BuildSql, then runs the create statement and each index statement. True when the table
    // was created. When the server refuses the create statement for the row size or column
    // count, it runs once more with GetWideTableOptions appended (CreateSql then shows them).
    // A failing create statement raises the database's error (nothing was
    // created). A failing index statement drops the table again and raises the database's error
    // followed by CR LF and what became of the table; when the drop fails too, the message says
    // that the table remains without that index and the ones after it.
    bool CreateTable();
    // The create statement, CR LF, then each index statement followed by CR LF.
    std::string GetSqlText() const;
    const std::string& CreateSql() const { return m_createSql; }
    const std::vector<std::string>& IndexSqls() const { return m_indexSqls; }
    // The column names as BuildSql wrote them (cut and made unique).
    const std::vector<std::string>& FinalFieldNames() const { return m_finalNames; }

    std::string CleanTableName(std::string_view name) const;
    std::string CleanFieldName(std::string_view name) const;
    // Messages, empty when the name is acceptable.
    std::string CheckTableName(std::string_view name) const;
    std::string CheckFieldName(std::string_view name) const;
    std::string CheckIndexName(std::string_view name) const;

    // The "DefaultFieldType" setting (section "DBImport"): when not empty it becomes the default
    // data type; the field-type modes keep their first values.
    void SetDefaultFieldType(std::string_view typeText);
    const std::string& DefaultDataType() const { return m_defaultDataType; }
    const std::vector<std::string>& DataTypes() const { return m_dataTypes; }
    const std::vector<std::string>& FieldTypeModes() const { return m_fieldTypeModes; }
    const std::vector<std::string>& LobTypes() const { return m_lobTypes; }
    bool IsLobType(std::string_view type) const;
    const TDBHelper& DBHelper() const { return *m_helper; }

protected:
    // Runs in the constructor of each most-derived class (a base constructor cannot reach the
    // overrides): fills the type lists and the dialect, and the field-type modes.
    void Initialize();
    // The column being written by BuildSql (for GetDefaultClause).
    const TFieldInfo& CurrentField() const { return m_currentField; }

    std::vector<std::string> m_dataTypes;
    std::vector<std::string> m_lobTypes;
    std::string m_defaultDataType;

private:
    std::string CleanName(std::string_view name, bool dotted, int limit) const;
    std::string CheckName(std::string_view name, std::string_view what, int limit) const;
    void Execute(const std::string& sql);

    std::string m_createSql;
    std::vector<std::string> m_indexSqls;
    std::vector<std::string> m_quoteChars;
    std::vector<std::string> m_removedChars;
    std::vector<std::string> m_replacedChars;
    std::vector<std::string> m_fullWidthChars;
    const TTableInfo* m_tableInfo = nullptr;
    TFieldInfo m_currentField;
    TMysqlConnection* m_connection = nullptr;
    TSqlExecutor* m_executor = nullptr;
    std::unique_ptr<TDBHelper> m_helper;
    std::vector<std::string> m_finalNames;
    std::vector<std::string> m_fieldTypeModes;
};

// Cuts UTF-8 text to at most `limit` characters.
std::string LeftChars(std::string_view text, std::size_t limit);

}  // namespace ostrella
