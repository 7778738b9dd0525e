/*
 * Shows the create-table dialog for a new, empty table. Each Execute builds its own table creator
 * and command, gives the command no helper, and copies the typed name and schema out before the
 * command is destroyed at the end of the call.
 */
#include "ui/schema/UNewTableCreator.h"

#include "schema/UTableCreator.h"
#include "ui/schema/UCreateTableCommand.h"
#include "ui/schema/UDestTableCreator.h"

namespace ostrella::ui {

TNewTableCreator::TNewTableCreator(TDBDictionary& dictionary, QWidget* parent)
    : m_dictionary(dictionary), m_parent(parent) {}

TNewTableCreator::~TNewTableCreator() = default;

bool TNewTableCreator::Execute(const std::string& chosenSchema) {
    const auto creator = NewTableCreatorFor(m_dictionary);
    TCreateTableCommand command(m_parent);
    command.SetCreator(creator.get());
    command.SetDictionary(&m_dictionary, chosenSchema);
    const bool created = command.ShowForHelper();
    m_tableName = command.GetTableName();
    m_schema = command.GetSchema();
    return created;
}

}  // namespace ostrella::ui
