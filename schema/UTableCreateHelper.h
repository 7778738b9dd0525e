// Proposes the column types of a new table from the field types that sampling inferred.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "schema/UDelphiFieldTypeMap.h"
#include "schema/USampleStats.h"

namespace ostrella {

class TDBHelper;
class TTableCreator;
class TTableInfo;
class TTableStruct;

// Ordered column=type pairs of a table about to be created.
using TColumnTypeList = std::vector<std::pair<std::string, std::string>>;

class TTableCreateHelper {
public:
    TTableCreateHelper();
    ~TTableCreateHelper();

    void SetSchema(std::string_view schema) { m_schema = schema; }
    const std::string& Schema() const { return m_schema; }
    void SetTableName(std::string_view tableName) { m_tableName = tableName; }
    const std::string& TableName() const { return m_tableName; }

    // See TDelphiFieldTypeMap::SetDefaultFieldType.
    void SetDefaultFieldType(std::string_view typeText) { m_map.SetDefaultFieldType(typeText); }

    // The dialect whose AdjustFieldTypes runs on the proposal. When none is set, a MySQL kind
    // uses a TMysqlDBHelper of its own; other kinds skip the adjustment.
    void SetDBHelper(std::unique_ptr<TDBHelper> helper);

    // Fills the column list: every source column in order gets GetDBFieldType of its field
    // type name (for example "Price" -> "ftFloat"), then the dialect adjusts the list.
    // `stats` (optional, by column name) are the sample figures: for MySQL a number column
    // whose sampled values need more than a double keeps exactly gets a decimal(p,s) wide
    // enough for them, or a text type when no decimal holds them. For MySQL, after the dialect's
    // adjustment the longest varchars become text until the varchar lengths sum to at most
    // 16000 characters (utf8mb4 rows hold 65535 bytes). Throws what the dialect's adjustment
    // throws (a varchar length that is no integer).
    const TColumnTypeList& SetColumns(const std::vector<std::pair<std::string, std::string>>& sourceFieldTypes,
                                      std::string_view kind,
                                      const std::map<std::string, TSampleStats, std::less<>>* stats = nullptr);

    // SetColumns for the fields of a source's table description after its sampling
    // (ReadSourceSampleForFieldTypes): its field type names and sample figures.
    const TColumnTypeList& SetColumns(const TTableStruct& source, std::string_view kind);

    // The proposed table (the caller owns it): schema, table name cleaned by the creator, and
    // one column per entry of the column list, or, when that is empty, per bare field name with
    // the creator's default data type. Each name is cleaned by the creator's CleanFieldName; an
    // empty name becomes "Field_" + its 0-based position; a name already proposed (without
    // regard to case) gets "_" + n with the smallest n from 2 that makes it new.
    std::unique_ptr<TTableInfo> ProposeTableInfo(const TTableCreator& creator) const;

    // The column list (name=type) of the last SetColumns, or as set by the caller.
    const TColumnTypeList& Columns() const { return m_columns; }
    TColumnTypeList& Columns() { return m_columns; }
    // Bare column names for a proposal without types (the caller's choice).
    std::vector<std::string>& FieldNames() { return m_fieldNames; }
    const std::vector<std::string>& FieldNames() const { return m_fieldNames; }

private:
    std::string m_schema;
    std::string m_tableName;
    TColumnTypeList m_columns;
    std::vector<std::string> m_fieldNames;
    TDelphiFieldTypeMap m_map;
    std::unique_ptr<TDBHelper> m_helper;
};

// The "name=type" lines of a column list.
std::vector<std::string> ToTypeLines(const TColumnTypeList& columns);

}  // namespace ostrella
