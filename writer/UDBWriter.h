// The database writer: a writer over a table description with its own SQL generator.
#pragma once

#include <memory>

#include "writer/UDataWriter.h"
#include "writer/USqlCreator.h"
#include "schema/UTableStruct.h"

namespace ostrella {

class TDBWriter : public TDataWriter {
public:
    TDBWriter();
    ~TDBWriter() override;
    std::string ClassName() const override { return "TDBWriter"; }

    // The table description's FieldNames.
    TStringList GetFieldNames() const override;
    bool NeedInitBySourceTableStruct() const override { return false; }
    // True when any date format is "auto detect" (any letter case).
    bool NeedReadSourceSample() const override;
    // Detects the "auto detect" formats from the sample rows (column i is written field i).
    void ReadSourceSample(const TSampleRows& rows) override;

    // The description is borrowed (the destination options own it) and passed to the generator.
    void SetTableStruct(TTableStruct* tableStruct);
    TTableStruct* TableStruct() const { return m_TableStruct; }
    TSqlCreator& SqlCreator() { return *m_SqlCreator; }
    const std::string& LoadType() const;

protected:
    TTableStruct* m_TableStruct = nullptr;
    std::unique_ptr<TSqlCreator> m_SqlCreator;
};

}  // namespace ostrella
