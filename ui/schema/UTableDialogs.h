// The entry points other windows use for tables: propose and create a table for a source (the
// target page's "Create New Table"), create an empty new table (the browser's "Create Table"),
// and show a table's structure view-only (the browser's "View Table Struct").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "schema/USampleStats.h"

class QWidget;

namespace ostrella {
class TDBDictionary;
}

namespace ostrella::ui {

// The table a dialog created.
struct TCreatedTable {
    std::string Schema;     // as chosen in the dialog (empty when the kind has no schemas)
    std::string TableName;  // as typed, trimmed
};

// "Create New Table" for a source: proposes a table named after `itemName` (cleaned by the
// creator) in `schema` (empty: the current schema) with one column per entry of `columnNames`,
// each typed from `sampleRows` (each row's values in the order of `columnNames`), and shows the
// create-table dialog modally. Returns the created table, or nothing when the user cancelled.
// `dictionary` (not owned) gives the schema names and its connection runs the statements.
// Throws EOstrellaError when a sample row has fewer values than there are columns, and what the
// dictionary throws while reading the schema names.
std::optional<TCreatedTable> ProposeNewTable(TDBDictionary& dictionary, const std::string& schema,
                                             const std::string& itemName,
                                             const std::vector<std::string>& columnNames,
                                             const TSampleRows& sampleRows, QWidget* parent = nullptr);

// "Create Table": the dialog for an empty new table, `schema` preselected (empty: the current
// schema). Returns the created table, or nothing when the user cancelled.
std::optional<TCreatedTable> CreateNewTable(TDBDictionary& dictionary, const std::string& schema,
                                            QWidget* parent = nullptr);

// "View Table Struct": shows the columns, keys, defaults and indexes of `schema`.`table` in the
// dialog, view-only and modally, names as the database has them. Throws what the dictionary
// throws (EDatabaseError for a missing table).
void ShowTableStruct(TDBDictionary& dictionary, const std::string& schema, const std::string& table,
                     QWidget* parent = nullptr);

}  // namespace ostrella::ui
