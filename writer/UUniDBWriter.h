// The database writer over a connection: empties the table for Replace, creates the write
// strategy for the write mode and forwards every row to it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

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
    // empties the table and creates and starts the strategy. A table of a transactional engine
    // (InnoDB) is emptied by delete inside a transaction that stays open until AfterWork, so
    // the old rows are gone only when the new ones are committed with them; any other table is
    // emptied at once (truncate, else delete; a failed delete throws EDatabaseError with the
    // statement + CR LF + the server's message).
    void BeforeWork() override;
    // Finishes and frees the strategy; commits the Replace transaction. A failed commit throws
    // EDatabaseError when none of the rows was kept. When the connection broke during the
    // commit, the table is counted again over a new connection: a count that tells the new rows
    // from the old ones decides (the lost commit is then logged and, when it went through, no
    // error is thrown); otherwise EWriteAborted reports every row of the run as unknown.
    // On a Galera cluster node (@@wsrep_on) a Replace whose old and new rows together are
    // expected to exceed wsrep_max_ws_rows or wsrep_max_ws_size is refused by BeforeWork before
    // the table is touched (EOstrellaError).
    void AfterWork() override;
    // Rolls the Replace transaction back (the table keeps its old rows) and returns true;
    // without one, AfterWork.
    bool AbortWork() override;
    bool WritesInOneTransaction() const override { return m_OneTransaction; }
    // BeforeWork without emptying the table of a Replace.
    void RestartWork() override;
    bool EmptiesTarget() const override;
    std::vector<std::string> TakeWarnings() override;
    void SetErrorAllowance(int64_t rows) override;
    void SetExpectedRowCount(int64_t rows) override { m_ExpectedRows = rows; }
    void NewRow() override;
    void SetValue(int fieldIndex, std::string_view value) override;
    void SetNull(int fieldIndex) override;
    // The row counter advances also when the strategy's Write fails.
    void Write() override;
    bool IsBatchWrite() const override;
    std::string GetErrorRows() const override;
    std::string GetErrorMessage() const override;
    int GetErrorCount() const override;
    std::vector<int64_t> GetErrorRowNumbers() const override;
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
    bool m_OneTransaction = false;  // Replace on a transactional table: one transaction until AfterWork
    bool m_Restarting = false;      // RestartWork: the table keeps what the earlier work wrote
    int64_t m_ExpectedRows = -1;
    int64_t m_OldRowCount = -1;     // rows the Replace deleted

private:
    void EmptyTable(bool transactional);
    void CheckClusterWriteSetLimits();
    // After a commit whose answer the broken line never brought: whether the table holds the
    // run's rows (true), the old ones (false), or cannot tell (nothing).
    std::optional<bool> CommitArrived(int64_t rowsWritten);
    bool IsTransactionalTable();
    TDBWriteExecutor& RequireExecutor() const;
};

}  // namespace ostrella
