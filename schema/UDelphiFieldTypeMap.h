// Turns a field type (as inferred from sample rows) into a column type of a database kind.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace ostrella {

// The normalised, lower-cased database kind word of a provider or kind text: "postgres",
// "mssql", "mysql", "sqlite", "dbf" by the first hit of "postgres", "sql server", "mysql",
// "sqlite", "dbf" in the lower-cased text; otherwise the text lower-cased ("Oracle" -> "oracle").
std::string NormalizeMapKind(std::string_view kindText);

// One table of field-type words per database kind (access, mssql, oracle, mysql, db2,
// postgres, sqlite, dbf), filled at construction. No list is chosen until SetMapDBType.
//
// For MySQL two rows differ from a plain reading of the classic table, because that reading
// loses data: "float" becomes "double" (a single-precision float keeps only about seven
// significant digits) and "timestamp" becomes "datetime(6)" (a plain timestamp drops the
// fractions of a second that made sampling choose it, and refuses dates outside 1970-2038).
class TDelphiFieldTypeMap {
public:
    TDelphiFieldTypeMap();
    virtual ~TDelphiFieldTypeMap() = default;

    // Chooses the list of the kind (normalised as NormalizeMapKind); a kind outside the eight
    // leaves the choice unchanged.
    void SetMapDBType(std::string_view kind);
    // The kind as last passed to SetMapDBType (also when it chose nothing).
    const std::string& MapDBType() const { return m_kind; }
    bool HasChosenList() const { return m_chosen != nullptr; }

    // The "DefaultFieldType" setting of the application (section "DBImport"); the caller reads
    // it from config.ini. When not empty it is returned unchanged for the word "string".
    void SetDefaultFieldType(std::string_view typeText) { m_defaultFieldType = typeText; }
    const std::string& DefaultFieldType() const { return m_defaultFieldType; }

    // The column type of a field type name ("ftString", "ftinteger", "string"): empty when no
    // list is chosen; the name's word (lower-cased, every "ft" removed); for "string" the
    // default field type when set; else the list's value, or the value of "unknown" for a word
    // without an entry.
    std::string GetDBFieldType(std::string_view fieldTypeName) const;

private:
    using TWordMap = std::map<std::string, std::string, std::less<>>;
    std::map<std::string, TWordMap, std::less<>> m_lists;
    const TWordMap* m_chosen = nullptr;
    std::string m_kind;
    std::string m_defaultFieldType;
};

}  // namespace ostrella
