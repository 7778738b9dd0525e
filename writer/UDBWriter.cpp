// Database writer base.
#include "writer/UDBWriter.h"

#include "util/UErrors.h"
#include "util/UUnicode.h"

namespace ostrella {

TDBWriter::TDBWriter() : m_SqlCreator(std::make_unique<TSqlCreator>()) {}
TDBWriter::~TDBWriter() = default;

TStringList TDBWriter::GetFieldNames() const { return m_TableStruct ? m_TableStruct->FieldNames : TStringList(); }

// The sample also settles how each column writes its numbers, so it is read for every table.
bool TDBWriter::NeedReadSourceSample() const { return m_TableStruct && !m_TableStruct->FieldNames.Empty(); }

void TDBWriter::ReadSourceSample(const TSampleRows& rows) {
    if (m_TableStruct) m_TableStruct->ReadSourceSample(rows);
}

void TDBWriter::SetTableStruct(TTableStruct* tableStruct) {
    m_TableStruct = tableStruct;
    m_SqlCreator->SetTableStruct(tableStruct);
}

const std::string& TDBWriter::LoadType() const {
    if (!m_TableStruct) throw EOstrellaError("TDBWriter: the table description is not set");
    return m_TableStruct->LoadType;
}

}  // namespace ostrella
