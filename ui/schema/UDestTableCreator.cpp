#include "ui/schema/UDestTableCreator.h"

#include <string>

#include "app/UDBObjectFactory.h"
#include "persistence/UAppSettings.h"
#include "schema/UDBDictionary.h"
#include "schema/UTableCreateHelper.h"
#include "schema/UTableCreator.h"
#include "schema/UTableStruct.h"
#include "source/USourceOptions.h"
#include "ui/schema/UCreateTableCommand.h"
#include "util/UClassRegistry.h"

namespace ostrella::ui {

std::unique_ptr<TTableCreator> NewTableCreatorFor(TDBDictionary& dictionary) {
    auto creator = TDBObjectFactory::NewTableCreator(dictionary.ProviderName());
    creator->SetConnection(dictionary.Connection());
    creator->SetDefaultFieldType(AppSettings().DefaultFieldType);
    return creator;
}

TDestTableCreator::TDestTableCreator(TDBDictionary& dictionary, QWidget* parent)
    : m_dictionary(dictionary),
      m_creator(NewTableCreatorFor(dictionary)),
      m_helper(std::make_unique<TTableCreateHelper>()),
      m_command(std::make_unique<TCreateTableCommand>(parent)) {
    m_helper->SetDefaultFieldType(AppSettings().DefaultFieldType);
}

TDestTableCreator::~TDestTableCreator() = default;

void TDestTableCreator::SetSource(const std::string& itemName, const std::vector<std::string>& columnNames,
                                  const TSampleRows& sampleRows) {
    m_itemName = itemName;
    m_columnNames = columnNames;
    m_sampleRows = sampleRows;
}

void TDestTableCreator::SetSource(const std::string& itemName, const TSourceOptions& source) {
    SetSource(itemName, source.OriginColumnNames(), source.SampleRows());
}

bool TDestTableCreator::Execute() {
    // A description of its own, so that the source's selection and field types stay as they are.
    // Its fields are named by position: the description looks names up without regard to case,
    // and <Id> and <id> must stay two columns (the dialog then names them id and id_001).
    TTableStruct source;
    for (std::size_t i = 0; i < m_columnNames.size(); ++i) source.FieldNames.Add("c" + std::to_string(i));
    source.ReadSourceSampleForFieldTypes(m_sampleRows);
    m_helper->SetSchema(m_schema);
    m_helper->SetTableName(m_itemName);
    m_helper->SetColumns(source, GetDBKindWord(m_dictionary.ProviderName()));
    for (auto& column : m_helper->Columns()) column.first = m_columnNames[std::stoul(column.first.substr(1))];
    m_command->SetCreator(m_creator.get());
    m_command->SetDictionary(&m_dictionary, m_schema);
    m_command->SetHelper(m_helper.get());
    return m_command->ShowForHelper();
}

std::string TDestTableCreator::GetTableName() const { return m_command->GetTableName(); }

std::string TDestTableCreator::GetSchema() const { return m_command->GetSchema(); }

}  // namespace ostrella::ui
