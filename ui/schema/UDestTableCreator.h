// The target page's "Create New Table": proposes a table for the source's columns, with column
// types inferred from its sample rows, and shows the create-table dialog for it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "schema/USampleStats.h"

class QWidget;

namespace ostrella {
class TDBDictionary;
class TSourceOptions;
class TTableCreateHelper;
class TTableCreator;
}  // namespace ostrella

namespace ostrella::ui {

class TCreateTableCommand;

class TDestTableCreator {
public:
    // `dictionary` is not owned and must outlive the object; its connection runs the statements.
    // Creates the table creator of the dictionary's database kind (the registered kind classes)
    // and the "DefaultFieldType" setting applies. Throws when the kind has no table creator.
    explicit TDestTableCreator(TDBDictionary& dictionary, QWidget* parent = nullptr);
    ~TDestTableCreator();
    TDestTableCreator(const TDestTableCreator&) = delete;
    TDestTableCreator& operator=(const TDestTableCreator&) = delete;

    // The target schema chosen on the page (empty: the dictionary's current schema).
    void SetSchema(const std::string& schema) { m_schema = schema; }
    // The source: the proposed table is named after `itemName`; one column per column name, its
    // type inferred from the sample rows (row values in the order of the column names).
    void SetSource(const std::string& itemName, const std::vector<std::string>& columnNames, const TSampleRows& sampleRows);
    // SetSource with every source column and the sample rows the source options read.
    void SetSource(const std::string& itemName, const TSourceOptions& source);

    // Shows the dialog; true when a table was created. Throws EOstrellaError when a sample row is
    // shorter than the column list, and what the dictionary throws while filling the schemas.
    bool Execute();
    // The created (or last typed) table name and its schema.
    std::string GetTableName() const;
    std::string GetSchema() const;

private:
    TDBDictionary& m_dictionary;
    std::unique_ptr<TTableCreator> m_creator;
    std::unique_ptr<TTableCreateHelper> m_helper;
    std::unique_ptr<TCreateTableCommand> m_command;
    std::string m_schema;
    std::string m_itemName;
    std::vector<std::string> m_columnNames;
    TSampleRows m_sampleRows;
};

// The kind's table creator for the dictionary's connection, with the "DefaultFieldType" setting.
std::unique_ptr<TTableCreator> NewTableCreatorFor(TDBDictionary& dictionary);

}  // namespace ostrella::ui
