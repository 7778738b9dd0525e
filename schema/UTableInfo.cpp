// Table definitions.
#include "schema/UTableInfo.h"

namespace ostrella {

// Records columns and index membership in a table definition. AddField appends the column to
// FieldNames and writes its type, flags and default into the per-column lists. AddIndexColumn
// grows the comma-joined Indexes entry and the IndexColumnLists vector together, and IndexColumns
// returns the vector only while both still agree.
void TTableInfo::AddField(const std::string& name, const std::string& type, bool notNull, bool primaryKey,
                          bool autoIncrement, const std::string& defaultValue) {
    FieldNames.push_back(name);
    FieldTypes.SetValue(name, type);
    NotNulls.SetValue(name, notNull ? kTrueText : kFalseText);
    // A non-key column gets no entry, so IsPrimaryKey finds no "-1" for it.
    if (primaryKey) PrimaryKeys.SetValue(name, kTrueText);
    AutoIncrements.SetValue(name, autoIncrement ? kTrueText : kFalseText);
    Defaults.SetValue(name, defaultValue);
}

void TTableInfo::AddIndexColumn(const std::string& indexName, const std::string& column, bool unique) {
    const std::string columns = Indexes.Value(indexName);
    Indexes.SetValue(indexName, columns.empty() ? column : columns + "," + column);
    IndexTypes.SetValue(indexName, unique ? "UNIQUE" : "NON_UNIQUE");
    auto& list = IndexColumnLists[indexName];
    // An index not yet in Indexes starts a fresh list, dropping any stale one left behind.
    if (columns.empty()) list.clear();
    list.push_back(column);
}

std::vector<std::string> TTableInfo::IndexColumns(const std::string& indexName) const {
    const std::string joined = Indexes.Value(indexName);
    const auto it = IndexColumnLists.find(indexName);
    if (it != IndexColumnLists.end()) {
        std::string rejoined;
        for (std::size_t i = 0; i < it->second.size(); ++i) rejoined += (i > 0 ? "," : "") + it->second[i];
        // A mismatch means Indexes was changed directly, so the joined text wins; a single column
        // "a,b" rejoins to "a,b", matches, and survives intact.
        if (rejoined == joined) return it->second;
    }
    std::vector<std::string> columns;
    std::size_t start = 0;
    // An empty entry yields no columns rather than one empty name.
    while (!joined.empty()) {
        const auto pos = joined.find(',', start);
        columns.push_back(joined.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) break;
        start = pos + 1;
    }
    return columns;
}

}  // namespace ostrella
