// The destination area of the table wizards: packages, views and controllers of the schema and
// the table (load type, update key, SQL script file), and the table creator behind "Create New
// Table".
#pragma once

#include <QStringList>

#include <memory>
#include <optional>
#include <string>

#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UDataConvertView.h"
#include "ui/framework/UUIPackage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;

namespace ostrella {
class TDBDictionary;
class TDestSchemaOptions;
class TDestTableOptions;
class TSourceOptions;
class TTableDestOptions;
}  // namespace ostrella

namespace ostrella::ui {

class TFileNameEdit;
class TKeyListComboBox;

class TDestSchemaUIPackage : public TUIPackage {
public:
    void Bind(QWidget& form) override;
    std::string ClassName() const override { return "TDestSchemaUIPackage"; }
    QLabel* lblDestSchema = nullptr;
    QComboBox* cbbDestSchema = nullptr;
};

class TDestTableUIPackage : public TUIPackage {
public:
    void Bind(QWidget& form) override;
    std::string ClassName() const override { return "TDestTableUIPackage"; }
    QComboBox* cbbDestTable = nullptr;
    QToolButton* btnNewTable = nullptr;
    QToolButton* btnRefreshTables = nullptr;
    QToolButton* btnShowTableData = nullptr;   // optional
    QToolButton* btnShowTableCount = nullptr;  // optional
    QComboBox* cbbLoadType = nullptr;
    QLabel* lblUpdateKey = nullptr;
    TKeyListComboBox* cbbUpdateKey = nullptr;
    QCheckBox* chkSaveToSql = nullptr;
    TFileNameEdit* edtSqlFile = nullptr;
    QComboBox* cbbEncoding = nullptr;
};

class TTableDestUIPackage : public TUIPackage {
public:
    void Bind(QWidget& form) override;
    std::string ClassName() const override { return "TTableDestUIPackage"; }
    TDestSchemaUIPackage Schema;
    TDestTableUIPackage Table;
};

// Creates a table for "Create New Table": the schema and the source to propose it from are set
// by the table view; the create-table dialog is reached through the hook of UTargetContext.
class TDestTableCreator {
public:
    std::string Schema;
    TSourceOptions* Source = nullptr;  // the session's; not owned
    // The created table's name; nothing when none was created (or no dialog is connected).
    std::optional<std::string> Execute() const;
};

class TDestSchemaView : public TDataConvertView {
public:
    // The dictionary may be null (no target database): the list stays empty.
    TDestSchemaView(TDestSchemaUIPackage& package, TDBDictionary* dictionary);
    // Fills the list with the dictionary's schemas (the label and list are hidden for a
    // database kind without schemas) and selects the current schema.
    void FillSchemas();
    // Selects the name; a name not in the list selects the first schema.
    void SelectSchema(const QString& name);
    // The dictionary's current schema (the connected database).
    void SelectCurrentSchema();
    QString SchemaName() const;

private:
    TDestSchemaUIPackage& m_package;
    TDBDictionary* m_dictionary;
};

class TDestTableView : public TDataConvertView {
public:
    TDestTableView(TDestTableUIPackage& package, TDBDictionary* dictionary);
    // Another schema: the table list is reloaded and the selected table name kept when it exists.
    void SetSchema(const QString& schema);
    const QString& Schema() const { return m_schema; }
    // Reloads the table list of the current schema, keeping the selection where it can.
    void RefreshTables();
    // Selects the table and refills the update key list (unique key fields first, then the
    // other fields); the key selection is cleared. A name not in the list selects nothing.
    void SelectTable(const QString& name);
    QString TableName() const;
    // "Update" and "Upsert" show the update key.
    void ShowLoadType(const QString& loadType);
    void EnableSqlFile(bool enabled);
    // The destination checks in order: "select table name", "select load type", "select update
    // key", "enter SQL file name"; the failing control gets the focus.
    bool Validate() override;
    // "Create New Table": the created table is listed, selected, and the change reported.
    void CreateNewTable();
    TDestTableCreator& Creator() { return m_creator; }
    TDestTableUIPackage& Package() const { return m_package; }

private:
    void FillTables(const QString& keep);
    TDestTableUIPackage& m_package;
    TDBDictionary* m_dictionary;
    QString m_schema;
    TDestTableCreator m_creator;
};

class TDestSchemaController : public TDataConvertController {
public:
    void SaveOptions() override;
    void LoadOptions() override;
    void CreateView() override;
    std::string ClassName() const override { return "TDestSchemaController"; }
    TDestSchemaView& SchemaView() const { return static_cast<TDestSchemaView&>(*View()); }

private:
    TDestSchemaOptions* Typed() const;
};

class TDestTableController : public TDataConvertController {
public:
    void SaveOptions() override;
    void LoadOptions() override;
    void CreateView() override;
    std::string ClassName() const override { return "TDestTableController"; }
    void SetSourceOptions(TDataConvertModel* options) override;
    // Selects the table named like the source's records' container and reports the change
    // when a table is selected afterwards.
    void SourceChanged() override;
    void SetSchema(const std::string& schema);
    TDestTableView& TableView() const { return static_cast<TDestTableView&>(*View()); }

private:
    TDestTableOptions* Typed() const;
    TSourceOptions* m_source = nullptr;
};

class TTableDestController : public TDataConvertController {
public:
    TTableDestController();
    ~TTableDestController() override;
    void InitUIForSubControllers() override;
    // Takes a TTableDestOptions ("Cast Error" otherwise).
    void SetOptions(TDataConvertModel* options) override;
    void SetSourceOptions(TDataConvertModel* options) override;
    std::string ClassName() const override { return "TTableDestController"; }
    void SourceChanged() override { m_table.SourceChanged(); }
    // The written data: the SQL script in a viewer, or the table in a modal SQL window.
    void ShowWrittenData() override { ViewResult(); }
    void ViewResult();
    TDestSchemaController& SchemaController() { return m_schema; }
    TDestTableController& TableController() { return m_table; }

private:
    TDestSchemaController m_schema;
    TDestTableController m_table;
};

}  // namespace ostrella::ui
