// The MySQL table writer. Created by the object factory under "UMysqlWriter.TMysqlWriter".
#pragma once

#include <string>

#include "writer/UUniDBWriter.h"

namespace ostrella {

class TMysqlWriter : public TUniDBWriter {
public:
    TMysqlWriter() = default;
    std::string ClassName() const override { return "TMysqlWriter"; }
    static constexpr const char* kQualifiedName = "UMysqlWriter.TMysqlWriter";

    // A written binary large object: "one_by_one". Otherwise "batch_operate" for every load
    // type: Append and Replace insert, Update and Upsert run their statement in bulk, each batch
    // in one transaction, with the rows of a failed batch retried one by one.
    void ChooseWriteMode() override;

    // Holds the writer to one write mode ("batch_operate", "one_by_one", ...) instead of choosing
    // one; empty lets it choose. For measuring or testing one strategy alone.
    void SetForcedWriteMode(std::string mode) { m_ForcedWriteMode = std::move(mode); }

private:
    std::string m_ForcedWriteMode;
};

}  // namespace ostrella
