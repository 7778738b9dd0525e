/*
 * Wraps the create-table dialog for a caller. The setters pass the dictionary and creator to both
 * the command and the dialog. One of the Show methods then fills the dialog, runs it modally and
 * reports whether a table was made. After that, the getters read the table name and schema back
 * from the dialog.
 */
#include "ui/schema/UCreateTableCommand.h"

#include <QComboBox>

#include <string>

#include "schema/UTableCreateHelper.h"
#include "schema/UTableCreator.h"
#include "schema/UTableInfo.h"
#include "ui/schema/UCreateTableDlg.h"
#include "util/UUnicode.h"

namespace ostrella::ui {

TCreateTableCommand::TCreateTableCommand(QWidget* parent) : m_dialog(std::make_unique<TCreateTableDlg>(parent)) {}

TCreateTableCommand::~TCreateTableCommand() = default;

void TCreateTableCommand::SetDictionary(TDBDictionary* dictionary, const std::string& chosenSchema) {
    m_dictionary = dictionary;
    m_dialog->SetDictionary(dictionary, chosenSchema);
}

void TCreateTableCommand::SetCreator(TTableCreator* creator) {
    m_creator = creator;
    m_dialog->SetCreator(creator);
}

bool TCreateTableCommand::ShowForTableInfo(const TTableInfo& info) {
    m_dialog->ShowTableInfo(info);
    m_dialog->exec();
    // exec blocks until the dialog closes; TableCreated is true only when the dialog's accept
    // created the table during this run.
    return m_dialog->TableCreated();
}

bool TCreateTableCommand::ShowForHelper() {
    TColumnTypeList columns;
    if (m_helper != nullptr) {
        if (!m_helper->Schema().empty()) {
            QComboBox* schemas = m_dialog->SchemaBox();
            // MatchFixedString matches the whole text without regard to case, so a helper schema
            // "sales" selects "SALES"; no match leaves the dialog's preselection in place.
            const int found = schemas->findText(QString::fromStdString(m_helper->Schema()), Qt::MatchFixedString);
            if (found >= 0) schemas->setCurrentIndex(found);
        }
        m_dialog->SetTableName(QString::fromStdString(
            m_creator != nullptr ? m_creator->CleanTableName(m_helper->TableName()) : m_helper->TableName()));
        columns = m_helper->Columns();
        // With no typed columns, the bare field names get the creator's default type, or an empty
        // type without a creator; the dialog later cleans each name and fills in an empty type.
        if (columns.empty()) {
            const std::string type = m_creator != nullptr ? m_creator->DefaultDataType() : std::string();
            const auto& names = m_helper->FieldNames();
            for (std::size_t i = 0; i < names.size(); ++i) {
                std::string name = names[i].empty() ? "Field_" + std::to_string(i) : names[i];
                const auto taken = [&](const std::string& candidate) {
                    for (const auto& column : columns)
                        if (SameText(column.first, candidate)) return true;
                    return false;
                };
                // A clash appends the first free suffix counting from 2, so names A, A, A_2 become
                // A, A_2, A_2_2.
                if (taken(name)) {
                    int n = 2;
                    while (taken(name + "_" + std::to_string(n))) ++n;
                    name += "_" + std::to_string(n);
                }
                columns.emplace_back(name, type);
            }
        }
    }
    m_dialog->SetProposedColumns(columns);
    m_dialog->exec();
    return m_dialog->TableCreated();
}

std::string TCreateTableCommand::GetTableName() const { return m_dialog->GetTableName().trimmed().toStdString(); }

std::string TCreateTableCommand::GetSchema() const { return m_dialog->GetSchema().toStdString(); }

}  // namespace ostrella::ui
