// Table definitions: the columns, types, flags, defaults, keys and indexes of an existing or
// proposed table, as the dictionary reads them and the table creator writes them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "util/UNameValueList.h"

namespace ostrella {

// The two Boolean texts of the flag lists.
inline constexpr const char* kTrueText = "-1";
inline constexpr const char* kFalseText = "0";

// One table definition. Flag lists hold "-1" (true) or "0" (false) per column; PrimaryKeys
// holds "-1" for the key columns only. Assigning the empty text removes an entry.
class TTableInfo {
public:
    std::string Schema;                  // MySQL: the database
    std::string TableName;
    std::vector<std::string> FieldNames;  // table order
    TNameValueList FieldTypes;             // column -> column type text
    TNameValueList NotNulls;               // column -> "-1" / "0"
    TNameValueList PrimaryKeys;            // column -> "-1" for every key column
    TNameValueList AutoIncrements;         // column -> "-1" / "0"
    TNameValueList Defaults;               // column -> default value text (absent: no default)
    TNameValueList Indexes;                // index name -> its columns joined by ","
    TNameValueList IndexTypes;             // index name -> "UNIQUE" / "NON_UNIQUE"
    // The columns of each index as a list, kept beside Indexes by AddIndexColumn, so that a column
    // name holding "," survives; an index set only through Indexes is split at ",".
    std::map<std::string, std::vector<std::string>> IndexColumnLists;

    // Adds a column at the end with its type and flags.
    void AddField(const std::string& name, const std::string& type, bool notNull = false,
                  bool primaryKey = false, bool autoIncrement = false, const std::string& defaultValue = {});
    // Appends a column to an index (creating it with the given type).
    void AddIndexColumn(const std::string& indexName, const std::string& column, bool unique);

    // The columns of an index: IndexColumnLists when it has the index and agrees with Indexes,
    // otherwise Indexes split at ",".
    std::vector<std::string> IndexColumns(const std::string& indexName) const;

    bool IsNotNull(const std::string& field) const { return NotNulls.Value(field) == kTrueText; }
    bool IsPrimaryKey(const std::string& field) const { return PrimaryKeys.Value(field) == kTrueText; }
    bool IsAutoIncrement(const std::string& field) const { return AutoIncrements.Value(field) == kTrueText; }
};

// One column as the table creator handles it; empty or false when created.
struct TFieldInfo {
    std::string Name;
    std::string DataType;
    bool NotNull = false;
    bool PrimaryKey = false;
    bool AutoIncrement = false;
    std::string DefaultValue;
};

}  // namespace ostrella
