// Fills and shows the create-table dialog for a proposed table or a table definition.
#pragma once

#include <memory>
#include <string>

class QWidget;

namespace ostrella {
class TDBDictionary;
class TTableCreateHelper;
class TTableCreator;
class TTableInfo;
}  // namespace ostrella

namespace ostrella::ui {

class TCreateTableDlg;

class TCreateTableCommand {
public:
    explicit TCreateTableCommand(QWidget* parent = nullptr);
    ~TCreateTableCommand();
    TCreateTableCommand(const TCreateTableCommand&) = delete;
    TCreateTableCommand& operator=(const TCreateTableCommand&) = delete;

    // None of the three is owned; each must outlive the command's use. The dictionary fills the
    // schema choice (`chosenSchema` preselected, else the current schema); throws what it throws.
    void SetDictionary(TDBDictionary* dictionary, const std::string& chosenSchema = {});
    void SetCreator(TTableCreator* creator);
    void SetHelper(TTableCreateHelper* helper) { m_helper = helper; }

    // Shows the dialog for a definition; true when a table was created.
    bool ShowForTableInfo(const TTableInfo& info);
    // Shows the dialog for the helper's proposal: its schema (when set) and table name, and its
    // column list, or, when that is empty, its bare field names with the default data type (an
    // empty name becomes "Field_" + its 0-based position, a repeated one gets "_" + n from 2).
    // True when a table was created.
    bool ShowForHelper();
    // The table name and schema in the dialog.
    std::string GetTableName() const;
    std::string GetSchema() const;

    TCreateTableDlg& Dialog() { return *m_dialog; }

private:
    std::unique_ptr<TCreateTableDlg> m_dialog;
    TDBDictionary* m_dictionary = nullptr;
    TTableCreator* m_creator = nullptr;
    TTableCreateHelper* m_helper = nullptr;
};

}  // namespace ostrella::ui
