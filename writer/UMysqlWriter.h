// The MySQL table writer. Created by the object factory under "UMysqlWriter.TMysqlWriter".
#pragma once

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
};

}  // namespace ostrella
