// Copying table definitions between database kinds.
#include "schema/UTableInfoMapper.h"

#include "logging/ULog.h"
#include "schema/UDBDictionary.h"
#include "schema/UDelphiFieldTypeMap.h"
#include "schema/UTableInfo.h"
#include "util/UUnicode.h"

namespace ostrella {

namespace {

// Converts a table definition read for one database kind into one fit for another. Map reads the
// source definition, renames it to the destination schema and table, and simplifies every default.
// When the kinds differ, it also adapts those defaults to the source's conventions. It then
// converts each column type through the field-type map, adjusts defaults for a MySQL destination,
// drops indexes over the destination's large-object columns, and marks auto-increment columns as
// key columns. The helpers test types by substring on lowercased text.
bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool IsIntType(std::string_view type) { return Contains(LowerCase(type), "int"); }

bool IsLobType(std::string_view kind, std::string_view type) {
    const std::string t = LowerCase(type);
    // Large-object types are recognised per destination kind by substring; a kind not listed here
    // has none.
    if (kind == "mysql") return Contains(t, "blob") || Contains(t, "text");
    if (kind == "mssql") return Contains(t, "(max)");
    if (kind == "oracle") return Contains(t, "blob") || Contains(t, "clob");
    if (kind == "db2") {
        if (Contains(t, "blob") || Contains(t, "clob") || Contains(t, "long varchar") || Contains(t, "long vargraphic"))
            return true;
        // A DB2 varchar or vargraphic counts from a length of 1023 up: "varchar(2000)" parses 2000
        // from "2000)"; a length that does not parse does not count.
        if (Contains(t, "varchar") || Contains(t, "vargraphic")) {
            const auto open = t.find('(');
            if (open != std::string::npos) {
                try {
                    return std::stoll(t.substr(open + 1)) >= 1023;
                } catch (const std::exception&) {
                }
            }
        }
    }
    return false;
}

void ChangeDefault(TTableInfo& info, const std::string& field, const std::string& value, const char* step) {
    const std::string old = info.Defaults.Value(field);
    // An unchanged value is neither logged nor written; writing the empty text removes the
    // default.
    if (old == value) return;
    TLog::Global().Info(std::string("TTableInfoMapper.") + step + ": " + old + " => " + value);
    info.Defaults.SetValue(field, value);
}

}  // namespace

std::string SimplifyDefaultValue(std::string_view value) {
    std::string v(value);
    if (Contains(v, "()")) {
        // A function call ("now()", SQL Server's "(getdate())") keeps its parentheses; only the
        // wrapping ones go.
        while (v.size() > 2 && v.front() == '(' && v.back() == ')') v = v.substr(1, v.size() - 2);
    } else if (Contains(v, "(") && Contains(v, ")")) {
        // Otherwise the text inside the first pair is kept, then anything after an inner "(":
        // "((0))" becomes "(0" and then "0".
        const auto open = v.find('(');
        const auto close = v.find(')', open);
        if (close != std::string::npos) v = v.substr(open + 1, close - open - 1);
        if (const auto inner = v.find('('); inner != std::string::npos) v = v.substr(inner + 1);
    }
    // A cast suffix is cut off, and a sequence default vanishes: "'abc'::text" becomes "'abc'",
    // and "nextval('t_seq'::regclass)" becomes empty.
    if (const auto cast = v.find("::"); cast != std::string::npos)
        v = Contains(v, "seq") ? std::string() : v.substr(0, cast);
    // The N prefix of a national string literal is dropped, from the first "N" on.
    if (Contains(v, "N'")) v = v.substr(v.find('N') + 1);
    // Surrounding single quotes go and doubled quotes inside collapse: "'it''s'" gives "it's".
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
        const std::string inner = v.substr(1, v.size() - 2);
        v.clear();
        for (std::size_t i = 0; i < inner.size(); ++i) {
            v += inner[i];
            if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
        }
    }
    if (v != value) TLog::Global().Debug("TTableInfoMapper.SimplifyDefaultValue: " + std::string(value) + " => " + v);
    return v;
}

std::unique_ptr<TTableInfo> TTableInfoMapper::Map(std::string_view sourceKind, std::string_view sourceSchema,
                                                  std::string_view sourceTable, std::string_view destKind,
                                                  std::string_view destSchema, std::string_view destTable) {
    const std::string source = NormalizeMapKind(sourceKind);
    const std::string dest = NormalizeMapKind(destKind);
    TLog::Global().Debug("TTableInfoMapper.Map: " + source + " " + std::string(sourceSchema) + "." +
                         std::string(sourceTable) + " to " + dest + " " + std::string(destSchema) + "." +
                         std::string(destTable));
    auto info = m_source.GetTableInfo(sourceSchema, sourceTable);
    info->Schema = destSchema;
    info->TableName = destTable;
    // The kind-specific conversions apply only between different kinds; the simplification of
    // defaults always applies.
    const bool differ = source != dest;

    for (const auto& field : info->FieldNames) {
        const std::string type = LowerCase(info->FieldTypes.Value(field));
        std::string value = SimplifyDefaultValue(info->Defaults.Value(field));
        if (differ && !value.empty()) {
            if (source == "mysql" && Contains(type, "bit")) {
                // e.g. a MySQL bit default "b'1'" becomes "1"; one without a "1" becomes "0".
                value = Contains(value, "1") ? "1" : "0";
            } else if (source == "mysql" && IsIntType(type) && value.size() >= 2 && value.front() == '"' &&
                       value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            } else if (source == "postgres" && IsIntType(type) && Contains(value, "seq")) {
                value.clear();
            } else if (source == "sqlite" && Contains(type, "bool")) {
                // Any "t" counts as true: "true" and "t" give "1", "false" gives "0".
                value = Contains(LowerCase(value), "t") ? "1" : "0";
            }
        }
        // Written for every column, so simplified defaults are stored even when both kinds are the
        // same.
        ChangeDefault(*info, field, value, "ConvertDefaultValuesBySourceDBType");
    }

    m_map.SetSourceDBType(source);
    m_map.SetDestDBType(dest);
    TDBFieldTypeMap::TColumnTypes columns;
    for (const auto& field : info->FieldNames) columns.emplace_back(field, info->FieldTypes.Value(field));
    for (const auto& [field, type] : m_map.ConvertTypes(columns)) {
        std::string converted = type;
        if (differ && dest == "db2" && Contains(LowerCase(converted), "decimal")) {
            const auto open = converted.find('(');
            try {
                // A DB2 decimal of precision 32 or more becomes double: "decimal(38,10)" reads 38.
                if (open != std::string::npos && std::stoi(converted.substr(open + 1)) >= 32) converted = "double";
            } catch (const std::exception&) {
            }
        }
        if (differ && info->IsAutoIncrement(field) && LowerCase(converted) == "numeric(18,0)") converted = "bigint";
        info->FieldTypes.SetValue(field, converted);
    }

    if (differ && dest == "mysql") {
        // Counted first because, when more than one timestamp column exists, every timestamp
        // default is cleared.
        int timestamps = 0;
        for (const auto& field : info->FieldNames)
            if (LowerCase(info->FieldTypes.Value(field)) == "timestamp") ++timestamps;
        for (const auto& field : info->FieldNames) {
            const std::string type = LowerCase(info->FieldTypes.Value(field));
            std::string value = info->Defaults.Value(field);
            if (Contains(type, "text") || Contains(type, "datetime") || (timestamps > 1 && type == "timestamp"))
                value.clear();
            else if (LowerCase(value) == "null")
                value = IsIntType(type) ? "0" : "";
            ChangeDefault(*info, field, value, "ConvertDefaultValuesByDestDBType");
        }
    }

    // Indexes over large objects cannot be created in the destination.
    std::vector<std::string> dropped;
    // Names are gathered first and removed afterwards, so IndexTypes is not changed while it is
    // being walked.
    for (const auto& [name, type] : info->IndexTypes)
        for (const auto& column : info->IndexColumns(name))
            if (IsLobType(dest, info->FieldTypes.Value(column))) {
                dropped.push_back(name);
                break;
            }
    for (const auto& name : dropped) {
        info->Indexes.Remove(name);
        info->IndexTypes.Remove(name);
        info->IndexColumnLists.erase(name);
    }
    for (const auto& field : info->FieldNames)
        if (info->IsAutoIncrement(field)) info->PrimaryKeys.SetValue(field, kTrueText);
    return info;
}

}  // namespace ostrella
