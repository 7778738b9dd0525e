// The MySQL dictionary: answers from INFORMATION_SCHEMA. Registered and created by the name
// "UMysqlDBDictionary.TMysqlDBDictionary".
#pragma once

#include "schema/UUniDBDictionary.h"

namespace ostrella {

class TMysqlDBDictionary : public TUniDBDictionary {
public:
    TMysqlDBDictionary() = default;
    std::string ClassName() const override { return "TMysqlDBDictionary"; }

    std::vector<std::string> GetSchemaNames() override;
    // The connection's database.
    std::string GetCurrentSchema() override;
    // Base tables of the schema, by name. Throws EDatabaseError when the schema does not exist.
    std::vector<std::string> GetTableNames(std::string_view schema) override;
    // Views of the schema, by name. Throws EDatabaseError when the schema does not exist.
    std::vector<std::string> GetViewNames(std::string_view schema) override;
    // Column -> COLUMN_TYPE lower-cased (int(11), varchar(50), decimal(10,2), int(10) unsigned).
    TNameValueList GetDBFieldTypes(std::string_view schema, std::string_view table) override;
    // Columns in table order with type texts (see the .cpp), NOT NULL and auto-increment flags,
    // defaults as the server reports them (a quoted literal unquoted; no entry for NULL),
    // primary key and the other indexes.
    std::unique_ptr<TTableInfo> GetTableInfo(std::string_view schema, std::string_view table) override;

private:
    std::vector<std::string> TableNamesOfType(std::string_view schema, std::string_view type);
};

}  // namespace ostrella
