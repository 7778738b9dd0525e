// Write strategies: they receive each row's values as text, turn them into bound parameter
// values (or SQL literals) through the SQL generator and send them to MySQL.
//
//   batch_operate  TBatchOperateExecutor  array (bulk) execution of one prepared statement per
//                                         batch inside a transaction of its own; a batch the
//                                         server refuses a row of is rolled back and its rows
//                                         run again one by one as literal statements in the same
//                                         kind of transaction, so only the bad rows fail; a
//                                         deadlocked or lock-waited batch is sent again whole
//   one_by_one     TOneByOneExecutor      one prepared statement per row, committed every
//                                         GetCommitCount rows
//   values_array   TValuesArrayExecutor   literal multi-row insert of 100 rows
//   simple_upsert  TSimpleUpsertExecutor  literal update, literal insert when it changed no row
//   loader         TLoaderExecutor        LOAD DATA LOCAL INFILE fed from memory
//
// A strategy lives from the writer's BeforeWork to its AfterWork. The connection and the SQL
// generator are the writer's and must outlive the strategy.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "util/UNameValueList.h"
#include "writer/USqlCreator.h"

struct st_mysql;
struct st_mysql_stmt;

namespace ostrella {

class TMysqlConnection;
class TMysqlStatement;

class TDBWriteExecutor {
public:
    TDBWriteExecutor();
    virtual ~TDBWriteExecutor();
    TDBWriteExecutor(const TDBWriteExecutor&) = delete;
    TDBWriteExecutor& operator=(const TDBWriteExecutor&) = delete;

    virtual std::string ClassName() const { return "TDBWriteExecutor"; }

    // Virtual operations in their fixed order.
    virtual void FlushBatch() {}
    virtual void Start() = 0;
    virtual void Finish() = 0;
    virtual void Write(int64_t rowIndex) = 0;
    virtual void SetValue(int64_t rowIndex, int fieldIndex, std::string_view value) = 0;
    // The field is NULL in this row, on every path (bound, literal, loader): SetValue with the
    // null word "null", which the conversion turns into NULL for a field of any type.
    virtual void SetNull(int64_t rowIndex, int fieldIndex) { SetValue(rowIndex, fieldIndex, "null"); }
    virtual void NewRow() {}
    virtual void SetQuery(TMysqlConnection* connection) { m_Connection = connection; }

    void SetSqlCreator(TSqlCreator* creator) { m_SqlCreator = creator; }
    // The writer holds a transaction open for its whole work (Replace on a transactional
    // table): the strategy then never commits; a batch that must be undone is rolled back to a
    // savepoint instead. Set before Start.
    void SetOuterTransaction(bool value) { m_OuterTransaction = value; }
    bool OuterTransaction() const { return m_OuterTransaction; }
    void SetFieldNames(const TStringList* fieldNames) { m_FieldNames = fieldNames; }
    // Whether the table's engine has transactions (a batch the line broke in is then known not to
    // be kept unless its commit was under way). Set before Start; default true.
    void SetTransactionalTable(bool value) { m_TransactionalTable = value; }
    // How many more rows may fail before the item's error limit is exceeded (-1: no limit). The
    // strategy counts its own failures down from it, so rows run one by one stop at the limit.
    void SetErrorAllowance(int64_t rows) { m_ErrorAllowance = rows; }
    // Rows the server has accepted so far (committed, or kept inside the writer's transaction).
    int64_t RowsWritten() const { return m_RowsWritten; }
    // The server's packet limit read at Start (bytes).

    // After a failed batch: the failed rows' literal value lists (each after CR LF), the
    // collected messages joined with CR LF, and how many rows failed.
    const std::string& GetErrorRows() const { return m_ErrorRows; }
    std::string GetErrorMessage() const;
    int GetErrorCount() const { return m_FailedCount; }
    // The failed rows' numbers (1-based, counted over the writes since Start), in the order of
    // GetErrorRows.
    const std::vector<int64_t>& GetErrorRowNumbers() const { return m_ErrorRowNumbers; }
    int BatchSize() const { return m_BatchSize; }
    int64_t CurrentRowIndex() const { return m_CurrentRowIndex; }
    // The warnings the server returned for statements since the last call, one text per
    // statement: "Server warnings for row(s) N..M: " + the warnings (SHOW WARNINGS).
    std::vector<std::string> TakeWarnings();

protected:
    // After a statement that succeeded: when the server returned warnings for it, keeps them with
    // the rows the statement wrote (may run on the sending thread).
    void NoteWarnings(st_mysql* handle, int64_t firstRowNo, int64_t lastRowNo);
    // Collects a message: at most 50 per write, then one "Write Error Count>50" line.
    // With a sink the line goes there instead of the error messages (the sending thread keeps
    // each batch's messages apart until the batch is reported).
    void AddWriteError(int64_t rowNo, const std::string& message, const std::string& statement,
                       std::vector<std::string>* sink = nullptr);
    TMysqlConnection& Connection() const;
    TSqlCreator& Creator() const;
    // One batch as a unit: a transaction of its own, or a savepoint inside the writer's.
    void BeginBatch();
    void CommitBatch();
    void RollbackBatch();
    // Reads the session's packet limit and whether a lock wait timeout rolls back the whole
    // transaction (innodb_rollback_on_timeout).
    void ReadServerLimits();
    // The error of a row larger than the packet limit, which is never sent (the server would
    // drop the connection): names max_allowed_packet and the row's size.
    std::string PacketTooLargeMessage(int64_t rowNo, uint64_t rowBytes) const;
    // Takes `rows` failures off the allowance; true when the limit is now exceeded.
    bool SpendErrorAllowance(int64_t rows);
    bool m_OuterTransaction = false;
    bool m_TransactionalTable = true;
    bool m_RollbackOnTimeout = false;
    uint64_t m_MaxPacket = 16777216;
    std::atomic<int64_t> m_ErrorAllowance{-1};
    std::atomic<int64_t> m_RowsWritten{0};
    std::atomic<bool> m_Broken{false};  // the connection or the writer's transaction is gone

    int64_t m_CurrentRowIndex = -1;
    std::string m_ErrorRows;
    std::vector<int64_t> m_ErrorRowNumbers;
    TMysqlConnection* m_Connection = nullptr;
    int m_BatchSize = 1000;
    std::vector<std::string> m_ErrorMessages;
    int m_FailedCount = 0;
    int m_MessageCounter = 0;
    const TStringList* m_FieldNames = nullptr;
    TSqlCreator* m_SqlCreator = nullptr;
    std::mutex m_ErrorMutex;  // AddWriteError may run on the sending thread
    std::vector<std::string> m_Warnings;  // guarded by m_ErrorMutex
    std::atomic<bool> m_HasWarnings{false};
};

// Batch size for a total field weight (dates weigh 2, large objects 5, others 1).
int BatchSizeOfWeight(int weight);

// Rows of one batch, column by column, as the database receives them.
class TWriteBatch {
public:
    explicit TWriteBatch(std::size_t columnCount = 0);
    void Reset(std::size_t columnCount);
    std::size_t RowCount() const { return m_RowCount; }
    std::size_t ColumnCount() const { return m_Columns.size(); }
    int64_t FirstRowNo() const { return m_FirstRowNo; }
    void SetFirstRowNo(int64_t rowNo) { m_FirstRowNo = rowNo; }
    // Appends one row (one value per column).
    void AddRow(const std::vector<TSqlValue>& row);
    // The value of a cell.
    TSqlValue Cell(std::size_t row, std::size_t column) const;
    void Clear();

private:
    friend class TBatchOperateExecutor;
    struct TColumn {
        std::string text;
        std::vector<std::size_t> offsets;
        std::vector<unsigned long> lengths;
        std::vector<char> indicators;   // STMT_INDICATOR_NONE / _NULL
        std::vector<char> kinds;        // TSqlValueKind
        std::vector<char*> pointers;    // filled just before execution
    };
    std::vector<TColumn> m_Columns;
    std::size_t m_RowCount = 0;
    int64_t m_FirstRowNo = 1;
};

class TBatchOperateExecutor : public TDBWriteExecutor {
public:
    TBatchOperateExecutor();
    ~TBatchOperateExecutor() override;
    std::string ClassName() const override { return "TBatchOperateExecutor"; }

    void FlushBatch() override;
    // Prepares the statement for the load type (insert; update and upsert too), sets the batch
    // size and, when enabled, starts the sending thread.
    void Start() override;
    // Waits for the batch in flight and ends the sending thread; rows not flushed are dropped.
    void Finish() override;
    // Buffers the row; a full batch is sent. Throws EDatabaseError "Write error at index: ..."
    // when rows of a batch failed (with the sending thread: the batch sent before).
    void Write(int64_t rowIndex) override;
    // Throws EConvertError "TBatchOperateExecutor.SetValue " + field + CR LF + message.
    void SetValue(int64_t rowIndex, int fieldIndex, std::string_view value) override;
    void NewRow() override;

    // Sends a batch on a second thread while the next one is filled (default on). Set before Start.
    void SetBackgroundSend(bool value) { m_BackgroundSend = value; }
    // Overrides the batch size from the field weights (0: by weight). Set before Start.
    void SetBatchSizeOverride(int value) { m_BatchSizeOverride = value; }
    const std::string& StatementText() const { return m_Template.Text(); }
    // How many array executions were sent (tests, diagnostics).
    int ExecutionCount() const { return m_ExecutionCount; }

    // The key columns (written field indexes) by which rows whose commit the line broke in are
    // looked for again: the primary key, else a unique key, whose columns are all written.

private:
    struct TBatchResult {
        int FailedCount = 0;
        std::string ErrorRows;
        std::string RowNumbers;
        std::vector<int64_t> RowNos;
        std::vector<std::string> Messages;
        // The batch ended the writer's work (EWriteAborted).
        bool Aborted = false;
        bool TransactionLost = false;
        int64_t NotWritten = 0;
        int64_t Unknown = 0;
        unsigned Code = 0;
        std::string AbortMessage;
    };
    // Why one attempt at a batch did not complete.
    struct TAttemptError {
        unsigned Code = 0;
        std::string Message;
        bool AtCommit = false;      // the commit was sent: its outcome is what is unknown
        bool SavepointGone = false;  // inside the writer's transaction: it no longer exists
        bool RowsSentOutside = false;  // the batch ran after the transaction was gone (autocommit)
    };
    void SubmitBatch();
    void RunBatch(TWriteBatch& batch, TBatchResult& result);
    bool TryBatch(TWriteBatch& batch, TBatchResult& result, TAttemptError& error);
    bool ExecuteArray(TWriteBatch& batch, TAttemptError& error);
    // Rows of the batch from `from` on, one statement each (a table that cannot undo its rows
    // keeps those an array wrote before its failing row).
    bool RunRowsSingly(TWriteBatch& batch, TBatchResult& result, TAttemptError& error, std::size_t from);
    // The table's row count (cheap for the engines without transactions), or -1.
    int64_t CountTableRows(st_mysql* handle) const;
    void ConnectionLost(TWriteBatch& batch, const TAttemptError& error, TBatchResult& result);
    void FailWholeBatch(TWriteBatch& batch, const std::string& message, TBatchResult& result);
    // How many of the batch's rows the table holds, asked over a new connection; nothing when
    // the table has no usable key or the server cannot be reached.
    std::optional<int64_t> CountArrived(TWriteBatch& batch);
    void FindKeyFields();
    // Adds one failed row to the result: its values for the log's row list, its number, and the
    // number by which the row loop copies it from the source into the rejected-rows file.
    void AddFailedRow(TBatchResult& result, const std::vector<TSqlValue>& row, int64_t rowNo) const;
    // A row alone larger than the packet limit: failed at once, never sent.
    void RejectOversizedRow(int64_t rowIndex, uint64_t rowBytes);
    std::string RowStatement(const std::vector<TSqlValue>& row, std::string& valueList) const;
    // The row's statement as the run log shows it: every value longer than kLoggedValueChars
    // characters cut short (CutForLog); the statement itself when none is.
    std::string LoggedStatement(std::vector<TSqlValue> row, const std::string& statement) const;
    void WaitForWorker();
    void WorkerLoop();
    void RaisePending();
    void StopWorker();

    TSqlTemplate m_Template;         // the full statement with parameter references
    TSqlTemplate m_ValueListTemplate;  // the parameter expressions joined by ","
    std::string m_StatementHead;     // for the insert statement: first line + "  values"
    bool m_IsInsert = true;
    // Inserts into a table whose engine has no transactions (MyISAM, Aria, ...): a failed array
    // leaves the rows before the failing one in the table.
    bool m_NonTransactional = false;
    std::vector<int> m_PlaceholderFields;
    st_mysql_stmt* m_Stmt = nullptr;
    std::vector<TSqlValue> m_Row;
    std::unique_ptr<TWriteBatch> m_Filling;
    std::unique_ptr<TWriteBatch> m_Sending;
    int64_t m_RowsInBatch = 0;
    int m_ExecutionCount = 0;
    bool m_BackgroundSend = true;
    int m_BatchSizeOverride = 0;

    std::thread m_Worker;
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    bool m_WorkPending = false;
    bool m_StopWorker = false;
    std::vector<TBatchResult> m_Pending;  // failures not yet reported
    uint64_t m_FillingBytes = 0;          // bytes of the batch being filled, as sent
    std::vector<int> m_KeyFields;
};

class TOneByOneExecutor : public TDBWriteExecutor {
public:
    TOneByOneExecutor();
    ~TOneByOneExecutor() override;
    std::string ClassName() const override { return "TOneByOneExecutor"; }

    // Prepares the statement for the load type and starts a transaction.
    void Start() override;
    // Commits.
    void Finish() override;
    // Executes the row; commits every GetCommitCount rows. Throws EDatabaseError with the
    // statement text + CR LF + the server's message; the transaction goes on.
    void Write(int64_t rowIndex) override;
    // Throws EConvertError "TOneByOneExecutor.SetValue " + field + CR LF + message.
    void SetValue(int64_t rowIndex, int fieldIndex, std::string_view value) override;
    void NewRow() override;
    void SetQuery(TMysqlConnection* connection) override;
    int CommitCount() const { return m_BatchSize; }

private:
    std::string m_DateValues;
    std::unique_ptr<TMysqlStatement> m_Statement;
    std::vector<int> m_PlaceholderFields;
    std::vector<TSqlValue> m_Row;
    std::vector<const std::string*> m_Params;
    std::string m_Sql;
    bool m_UseTransaction = true;
    int64_t m_RowsInTransaction = 0;  // rows executed since the last commit
};

// Literal multi-row insert ("insert ignore" for MySQL, as the values-array mode is defined).
class TValuesArrayExecutor : public TDBWriteExecutor {
public:
    std::string ClassName() const override { return "TValuesArrayExecutor"; }
    void FlushBatch() override;
    void Start() override;
    void Finish() override {}
    void Write(int64_t rowIndex) override;
    void SetValue(int64_t rowIndex, int fieldIndex, std::string_view value) override;
    void NewRow() override;

private:
    void RunBatchSql();
    TSqlTemplate m_ValueListTemplate;
    std::string m_Head;
    std::vector<TSqlValue> m_Row;
    std::vector<std::string> m_Rows;  // literal value lists
    std::string m_InsertHead;
};

// Literal update; when it changed no row, literal insert.
class TSimpleUpsertExecutor : public TDBWriteExecutor {
public:
    std::string ClassName() const override { return "TSimpleUpsertExecutor"; }
    void Start() override;
    void Finish() override {}
    void Write(int64_t rowIndex) override;
    void SetValue(int64_t rowIndex, int fieldIndex, std::string_view value) override;
    void NewRow() override;

private:
    TSqlTemplate m_Update;
    TSqlTemplate m_Insert;
    std::vector<TSqlValue> m_Row;
    std::vector<bool> m_Set;
};

// LOAD DATA LOCAL INFILE fed from memory, 2000 rows at a time. The server turns bad values into
// warnings under LOCAL instead of refusing the row, so each load runs inside a transaction and
// is rolled back when the server reports any warning; its rows then go one by one as literal
// inserts, exactly as a failed batch of TBatchOperateExecutor, so bad rows are still found.
class TLoaderExecutor : public TDBWriteExecutor {
public:
    std::string ClassName() const override { return "TLoaderExecutor"; }
    void FlushBatch() override;
    void Start() override;
    void Finish() override {}
    void Write(int64_t rowIndex) override;
    void SetValue(int64_t rowIndex, int fieldIndex, std::string_view value) override;
    void NewRow() override;

private:
    void LoadRows();
    std::string m_LoadSql;
    std::string m_Data;
    TSqlTemplate m_Template;
    std::vector<TSqlValue> m_Row;
    std::vector<std::vector<TSqlValue>> m_Rows;
};

}  // namespace ostrella
