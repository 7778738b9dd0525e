// MySQL table writer.
#include "writer/UMysqlWriter.h"

#include "util/UUnicode.h"

namespace ostrella {

void TMysqlWriter::ChooseWriteMode() {
    // A mode set through SetForcedWriteMode overrides the choice made from the column types.
    if (!m_ForcedWriteMode.empty()) {
        m_WriteMode = m_ForcedWriteMode;
        return;
    }
    // Without a table description no column can be a binary LOB, so batch mode is chosen.
    if (m_TableStruct) {
        for (const auto& name : m_TableStruct->FieldNames)
            if (IsBinaryLobType(m_TableStruct->GetFieldType(name))) {
                m_WriteMode = "one_by_one";
                return;
            }
    }
    m_WriteMode = "batch_operate";
}

}  // namespace ostrella
