/*
 * Free functions that other windows call to reach the table dialogs. The two creating functions
 * run a creator object on the stack and turn its boolean result into an optional schema and name.
 * The viewing function reads the table's info first and then opens the dialog view-only. Every
 * dialog is modal and is destroyed on return.
 */
#include "ui/schema/UTableDialogs.h"

#include "schema/UDBDictionary.h"
#include "schema/UTableCreator.h"
#include "schema/UTableInfo.h"
#include "ui/schema/UCreateTableDlg.h"
#include "ui/schema/UDestTableCreator.h"
#include "ui/schema/UNewTableCreator.h"

namespace ostrella::ui {

std::optional<TCreatedTable> ProposeNewTable(TDBDictionary& dictionary, const std::string& schema,
                                             const std::string& itemName,
                                             const std::vector<std::string>& columnNames,
                                             const TSampleRows& sampleRows, QWidget* parent) {
    TDestTableCreator creator(dictionary, parent);
    creator.SetSchema(schema);
    creator.SetSource(itemName, columnNames, sampleRows);
    // On cancel, nothing is read from the creator; on success, the schema and name come from the
    // dialog.
    if (!creator.Execute()) return std::nullopt;
    return TCreatedTable{creator.GetSchema(), creator.GetTableName()};
}

std::optional<TCreatedTable> CreateNewTable(TDBDictionary& dictionary, const std::string& schema, QWidget* parent) {
    TNewTableCreator creator(dictionary, parent);
    // The schema passed in only preselects; the returned schema is whatever the dialog ended on.
    if (!creator.Execute(schema)) return std::nullopt;
    return TCreatedTable{creator.GetSchema(), creator.GetTableName()};
}

void ShowTableStruct(TDBDictionary& dictionary, const std::string& schema, const std::string& table,
                     QWidget* parent) {
    // Read before any dialog is built, so a dictionary error leaves nothing on screen.
    const auto info = dictionary.GetTableInfo(schema, table);
    const auto creator = NewTableCreatorFor(dictionary);
    TCreateTableDlg dialog(parent);
    dialog.SetViewOnly();
    dialog.SetCreator(creator.get());
    dialog.SetDictionary(&dictionary, schema);
    dialog.ShowTableInfo(*info);
    dialog.exec();
}

}  // namespace ostrella::ui
