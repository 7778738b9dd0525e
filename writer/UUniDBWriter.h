// The database writer over a connection: empties the table for Replace, creates the write
// strategy for the write mode and forwards every row to it.
#pragma once

#include <cstdint>
#include <memory>

#include "writer/UDBWriteExecutor.h"
#include "writer/UDBWriter.h"

namespace ostrella {

class TMysqlConnection;

class TUniDBWriter : public TDBWriter {
public:
    TUniDBWriter();
    ~TUniDBWriter() override;
    std::string ClassName() const override { return "TUniDBWriter"; }

    // Throws EOstrellaError "FieldNames is not init." without written fields; for Replace
    // empties the table (truncate, else delete; a failed delete throws EDatabaseError with the
    // statement + CR LF + the server's message); creates and starts the strategy.
    void BeforeWork() override;
    // Finishes and frees the strategy.
    void AfterWork() override;
    void NewRow() override;
    void SetValue(int fieldIndex, std::string_view value) override;
    // The row counter advances also when the strategy's Write fails.
    void Write() override;
    bool IsBatchWrite() const override;
    std::string GetErrorRows() const override;
    std::string GetErrorMessage() const override;
    int GetErrorCount() const override;
    void FlushBatch() override;
    // "To Table: " + qualified table name.
    std::string GetDescription() const override;

    // Hooks, in their fixed order.
    virtual void ChooseWriteMode() { m_WriteMode = "one_by_one"; }
    virtual void DoBeforeWork() {}
    virtual void DoAfterEmpty() {}
    virtual void DoAfterWork() {}

    // The connection is borrowed and must outlive the writer.
    void SetConnection(TMysqlConnection* connection) { m_Connection = connection; }
    TMysqlConnection* Connection() const { return m_Connection; }
    const std::string& WriteMode() const { return m_WriteMode; }
    // The strategy between BeforeWork and AfterWork, else null.
    TDBWriteExecutor* Executor() const { return m_Executor.get(); }
    // Sending batches on a second thread (batch strategy; default on).
    void SetBackgroundSend(bool value) { m_BackgroundSend = value; }
    // The strategy for a write mode ("loader", "batch_operate", "values_array",
    // "simple_upsert"; any other text: row by row).
    static std::unique_ptr<TDBWriteExecutor> CreateExecutor(std::string_view writeMode);

protected:
    std::unique_ptr<TDBWriteExecutor> m_Executor;
    TMysqlConnection* m_Connection = nullptr;
    int64_t m_RowCounter = 0;
    bool m_Skip = false;
    std::string m_WriteMode;
    bool m_BackgroundSend = true;

private:
    void EmptyTable();
    TDBWriteExecutor& RequireExecutor() const;
};

}  // namespace ostrella
