// The browser's "Create Table": the create-table dialog for a new, empty table.
#pragma once

#include <memory>
#include <string>

class QWidget;

namespace ostrella {
class TDBDictionary;
class TTableCreator;
}  // namespace ostrella

namespace ostrella::ui {

class TCreateTableCommand;

class TNewTableCreator {
public:
    // `dictionary` is not owned and must outlive the object; its connection runs the statements.
    // Throws when the database kind has no table creator.
    explicit TNewTableCreator(TDBDictionary& dictionary, QWidget* parent = nullptr);
    ~TNewTableCreator();
    TNewTableCreator(const TNewTableCreator&) = delete;
    TNewTableCreator& operator=(const TNewTableCreator&) = delete;

    // Shows the dialog with no columns and no table name, `chosenSchema` preselected (empty: the
    // current schema); true when a table was created. Throws what the dictionary throws.
    bool Execute(const std::string& chosenSchema = {});
    // The table name typed in the dialog (the created table's after success), and its schema.
    const std::string& GetTableName() const { return m_tableName; }
    const std::string& GetSchema() const { return m_schema; }

private:
    TDBDictionary& m_dictionary;
    QWidget* m_parent;
    std::string m_tableName;
    std::string m_schema;
};

}  // namespace ostrella::ui
