// Database writer over a connection.
#include "writer/UUniDBWriter.h"

#include <algorithm>
#include <string>

#include "connection/UDBHelper.h"
#include "connection/UMysqlConnection.h"
#include "logging/ULog.h"
#include "util/UErrors.h"
#include "util/UUnicode.h"

namespace ostrella {
namespace {

// Empty, non-numeric or out-of-range text counts as 0. std::stoll reads a leading number and
// ignores what follows, so "12abc" gives 12.
long long ToNumber(const std::string& text) {
    try {
        return text.empty() ? 0 : std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

TUniDBWriter::TUniDBWriter() = default;
TUniDBWriter::~TUniDBWriter() = default;

// The match is exact and case-sensitive. "one_by_one", an empty mode and any unknown text all get
// the row-by-row strategy.
std::unique_ptr<TDBWriteExecutor> TUniDBWriter::CreateExecutor(std::string_view writeMode) {
    if (writeMode == "loader") return std::make_unique<TLoaderExecutor>();
    if (writeMode == "batch_operate") return std::make_unique<TBatchOperateExecutor>();
    if (writeMode == "values_array") return std::make_unique<TValuesArrayExecutor>();
    if (writeMode == "simple_upsert") return std::make_unique<TSimpleUpsertExecutor>();
    return std::make_unique<TOneByOneExecutor>();
}

// The load type's letter case is ignored, so "REPLACE" also empties the target.
bool TUniDBWriter::EmptiesTarget() const { return LowerCase(LoadType()) == "replace"; }

std::vector<std::string> TUniDBWriter::TakeWarnings() {
    return m_Executor ? m_Executor->TakeWarnings() : std::vector<std::string>();
}

void TUniDBWriter::BeforeWork() {
    // Per-run state is reset so that a reused writer starts at row 0, with no Replace transaction
    // and no deleted-row count.
    m_RowCounter = 0;
    m_Skip = false;
    m_OneTransaction = false;
    m_OldRowCount = -1;
    if (GetFieldNames().Empty()) throw EOstrellaError("FieldNames is not init.");
    // The hook may set m_Skip. That ends BeforeWork before the connection check with no strategy
    // created, so later row calls throw from RequireExecutor.
    DoBeforeWork();
    if (m_Skip) return;
    if (!m_Connection || !m_Connection->Connected()) throw EOstrellaError("No database connection");
    // The engine is checked before emptying because it decides between a delete inside a
    // transaction and an immediate truncate; the strategy is told the same answer.
    const bool transactional = IsTransactionalTable();
    // RestartWork sets m_Restarting, so a restart keeps the rows the earlier work wrote.
    if (LowerCase(LoadType()) == "replace" && !m_Restarting) EmptyTable(transactional);
    DoAfterEmpty();
    ChooseWriteMode();
    m_Executor = CreateExecutor(m_WriteMode);
    // Only the batch strategy takes the background-send setting; every other strategy ignores it.
    if (auto* batch = dynamic_cast<TBatchOperateExecutor*>(m_Executor.get())) batch->SetBackgroundSend(m_BackgroundSend);
    m_Executor->SetSqlCreator(m_SqlCreator.get());
    m_Executor->SetFieldNames(&m_TableStruct->FieldNames);
    m_Executor->SetQuery(m_Connection);
    // m_OneTransaction is set by EmptyTable and tells the strategy that a transaction is already
    // open around its work.
    m_Executor->SetOuterTransaction(m_OneTransaction);
    m_Executor->SetTransactionalTable(transactional);
    // If Start fails during a Replace transaction, AbortWork rolls back the delete so the table
    // keeps its old rows; the error is then rethrown.
    try {
        m_Executor->Start();
    } catch (...) {
        if (m_OneTransaction) AbortWork();
        throw;
    }
}

void TUniDBWriter::RestartWork() {
    // The flag is cleared on both paths, so a later BeforeWork empties the table again.
    m_Restarting = true;
    try {
        BeforeWork();
    } catch (...) {
        m_Restarting = false;
        throw;
    }
    m_Restarting = false;
}

// An empty schema means the connection's current database. The answer is true only when exactly
// one table row is found and its engine's TRANSACTIONS is "YES" in any case; a missing table gives
// false.
bool TUniDBWriter::IsTransactionalTable() {
    const TDBHelper& helper = m_SqlCreator->DBHelper();
    const std::string schema = m_TableStruct->Schema.empty()
                                   ? std::string("DATABASE()")
                                   : "'" + helper.EscapeStringValue(m_TableStruct->Schema) + "'";
    const TMysqlResult result = m_Connection->Query(
        "SELECT e.TRANSACTIONS FROM information_schema.TABLES t JOIN information_schema.ENGINES e ON e.ENGINE = "
        "t.ENGINE WHERE t.TABLE_SCHEMA = " +
        schema + " AND t.TABLE_NAME = '" + helper.EscapeStringValue(m_TableStruct->TableName) + "'");
    return result.RowCount() == 1 && UpperCase(result.Value(0, 0)) == "YES";
}

// The check runs only when @@wsrep_on is "1". A server that rejects these variables throws
// EDatabaseError, which skips the check. A zero or unreadable limit is not enforced.
void TUniDBWriter::CheckClusterWriteSetLimits() {
    TMysqlResult limits;
    try {
        limits = m_Connection->Query("SELECT @@wsrep_on, @@wsrep_max_ws_rows, @@wsrep_max_ws_size");
    } catch (const EDatabaseError&) {
        return;  // a server without cluster replication
    }
    if (limits.RowCount() != 1 || limits.Value(0, 0) != "1") return;
    const long long maxRows = ToNumber(limits.Value(0, 1));
    const long long maxSize = ToNumber(limits.Value(0, 2));
    const TDBHelper& helper = m_SqlCreator->DBHelper();
    const std::string schema = m_TableStruct->Schema.empty()
                                   ? std::string("DATABASE()")
                                   : "'" + helper.EscapeStringValue(m_TableStruct->Schema) + "'";
    const TMysqlResult stats = m_Connection->Query(
        "SELECT TABLE_ROWS, DATA_LENGTH, AVG_ROW_LENGTH FROM information_schema.TABLES WHERE TABLE_SCHEMA = " + schema +
        " AND TABLE_NAME = '" + helper.EscapeStringValue(m_TableStruct->TableName) + "'");
    long long oldRows = 0, oldBytes = 0, rowBytes = 0;
    if (stats.RowCount() == 1) {
        oldRows = ToNumber(stats.Value(0, 0));
        oldBytes = ToNumber(stats.Value(0, 1));
        rowBytes = ToNumber(stats.Value(0, 2));
    }
    // An empty table gives no row length: a modest guess per written field.
    if (rowBytes <= 0) rowBytes = 16 + 16 * static_cast<long long>(GetFieldNames().Count());
    // An unknown expected count (-1) counts as 0 new rows, so only the old rows are weighed.
    const long long newRows = std::max<long long>(m_ExpectedRows, 0);
    // The write set holds the deleted old rows as well as the new ones.
    const long long rows = oldRows + newRows;
    // For example, 1000 old rows taking 80000 bytes plus 500 new rows of 64 bytes give 1500 rows
    // and 112000 bytes to compare with the limits.
    const long long bytes = oldBytes + newRows * rowBytes;
    if ((maxRows > 0 && rows > maxRows) || (maxSize > 0 && bytes > maxSize))
        throw EOstrellaError("The Replace of " + m_SqlCreator->GetQualifiedTableName() +
                             " cannot run as one transaction on this Galera cluster node: about " +
                             std::to_string(rows) + " rows and " + std::to_string(bytes) +
                             " bytes (the old rows deleted and the new ones written), more than wsrep_max_ws_rows (" +
                             std::to_string(maxRows) + ") and wsrep_max_ws_size (" + std::to_string(maxSize) +
                             ") allow; the table was not changed");
}

void TUniDBWriter::EmptyTable(bool transactional) {
    // The SQL creator follows the connection's backslash-escape mode in the statements it builds.
    m_SqlCreator->SetNoBackslashEscapes(m_Connection->NoBackslashEscapes());
    if (transactional) {
        // The limits are checked before the transaction starts, so a refused Replace leaves the
        // table untouched.
        CheckClusterWriteSetLimits();
        // Emptying and loading are one transaction: a run that fails half-way leaves the old rows.
        m_Connection->StartTransaction();
        m_OneTransaction = true;
        try {
            // The deleted-row count is kept so that CommitArrived can tell old rows from new after
            // a lost commit. A failed delete is rolled back and rethrown.
            m_OldRowCount = static_cast<int64_t>(m_Connection->Execute(m_SqlCreator->GetDeleteSql()));
        } catch (...) {
            AbortWork();
            throw;
        }
        return;
    }
    try {
        m_Connection->Execute(m_SqlCreator->GetTruncateSql());
        return;
    } catch (const EDatabaseError&) {
        // Foreign keys or a missing privilege refuse truncate; delete empties the table as well.
    }
    // A failure of this delete is not caught and reaches the caller.
    m_Connection->Execute(m_SqlCreator->GetDeleteSql());
}

void TUniDBWriter::SetErrorAllowance(int64_t rows) {
    if (m_Executor) m_Executor->SetErrorAllowance(rows);
}

std::optional<bool> TUniDBWriter::CommitArrived(int64_t rowsWritten) {
    // There is no answer without a Replace delete (-1), without a connection, or when the run
    // wrote exactly as many rows as were deleted, since a count then cannot tell them apart.
    if (m_OldRowCount < 0 || m_OldRowCount == rowsWritten || !m_Connection) return std::nullopt;
    TMysqlConnectParams params = m_Connection->Params();
    // The probe's connect timeout is capped by the read timeout; for example, 30 and 10 give 10.
    params.connectTimeoutSeconds = std::min(params.connectTimeoutSeconds, params.readTimeoutSeconds);
    try {
        TMysqlConnection probe;
        probe.Connect(params);
        const long long count = ToNumber(
            probe.Query("SELECT COUNT(*) FROM " + m_SqlCreator->GetQualifiedTableName()).Value(0, 0));
        // A count matching neither row count, or any failure (logged at debug level), falls
        // through to no answer.
        if (count == rowsWritten) return true;
        if (count == m_OldRowCount) return false;
    } catch (const std::exception& e) {
        TLog::Global().Debug(std::string("TUniDBWriter.CommitArrived ") + e.what());
    }
    return std::nullopt;
}

void TUniDBWriter::AfterWork() {
    // The row count is taken before the strategy is moved out and finished.
    const int64_t rowsWritten = m_Executor ? m_Executor->RowsWritten() : 0;
    if (m_Executor) {
        // Moving the strategy out frees it when this block ends, whether Finish returns or throws,
        // so Executor() is null afterwards.
        auto executor = std::move(m_Executor);
        try {
            executor->Finish();
        } catch (...) {
            // AbortWork finds no strategy here and only rolls back.
            if (m_OneTransaction) AbortWork();
            throw;
        }
    }
    if (m_OneTransaction) {
        // The flag is cleared before the commit, so a later AbortWork after a failed commit only
        // runs AfterWork and does not roll back again.
        m_OneTransaction = false;
        try {
            m_Connection->Commit();
        } catch (const EDatabaseError& e) {
            // Only a lost connection leads to the recount; any other commit error is rethrown as
            // it is.
            if (!IsConnectionLostError(e.ErrorCode())) throw;
            // The commit went out but its answer never came: the table itself tells, when the
            // run's row count differs from the old one.
            const std::optional<bool> arrived = CommitArrived(rowsWritten);
            if (!arrived)
                throw EWriteAborted("The " + std::to_string(rowsWritten) +
                                        " rows of this run: unknown whether the table holds them (the connection to "
                                        "the server was lost during the commit); they are not in the rejected-rows "
                                        "file\r\n" + e.what(),
                                    0, rowsWritten, false, e.ErrorCode());
            if (!*arrived)
                throw EDatabaseError(std::string(e.what()) + "\r\nThe table was counted again over a new connection: "
                                                             "it holds its " + std::to_string(m_OldRowCount) + " old rows",
                                     e.ErrorCode());
            const std::string text = "The connection to the server was lost during the commit; the table was counted "
                                     "again over a new connection and holds the " + std::to_string(rowsWritten) +
                                     " rows of this run";
            TLog::Global().Info(text);
            TLog::CommandLine().Info(text);
        }
    }
    DoAfterWork();
}

bool TUniDBWriter::AbortWork() {
    // Without a Replace transaction nothing can be undone: rows already sent stay, the work is
    // finished through AfterWork, and the result is false.
    if (!m_OneTransaction) {
        AfterWork();
        return false;
    }
    m_OneTransaction = false;
    if (m_Executor) {
        auto executor = std::move(m_Executor);
        try {
            executor->Finish();
        } catch (const std::exception&) {
            // The work is being undone; the strategy's last failure changes nothing.
        }
    }
    try {
        // A rollback is attempted only while the connection is still up.
        if (m_Connection && m_Connection->Connected()) m_Connection->Rollback();
    } catch (const EDatabaseError&) {
        // A lost connection rolls the transaction back on the server as well.
    }
    return true;
}

// The strategy exists only from BeforeWork until AfterWork or AbortWork; row calls outside that
// span throw with the class name.
TDBWriteExecutor& TUniDBWriter::RequireExecutor() const {
    if (!m_Executor) throw EOstrellaError(ClassName() + ": BeforeWork was not called");
    return *m_Executor;
}

void TUniDBWriter::NewRow() { RequireExecutor().NewRow(); }

void TUniDBWriter::SetValue(int fieldIndex, std::string_view value) {
    RequireExecutor().SetValue(m_RowCounter, fieldIndex, value);
}

void TUniDBWriter::SetNull(int fieldIndex) { RequireExecutor().SetNull(m_RowCounter, fieldIndex); }

void TUniDBWriter::Write() {
    TDBWriteExecutor& executor = RequireExecutor();
    // The row number is taken and advanced before Write, so the first row is 0 and a throwing
    // Write still moves the counter on.
    const int64_t row = m_RowCounter++;
    executor.Write(row);
}

bool TUniDBWriter::IsBatchWrite() const { return m_WriteMode != "one_by_one" && m_WriteMode != "simple_upsert"; }

std::string TUniDBWriter::GetErrorRows() const { return m_Executor ? m_Executor->GetErrorRows() : std::string(); }

std::string TUniDBWriter::GetErrorMessage() const {
    return m_Executor ? m_Executor->GetErrorMessage() : std::string();
}

int TUniDBWriter::GetErrorCount() const { return m_Executor ? m_Executor->GetErrorCount() : 0; }

std::vector<int64_t> TUniDBWriter::GetErrorRowNumbers() const {
    return m_Executor ? m_Executor->GetErrorRowNumbers() : std::vector<int64_t>();
}

void TUniDBWriter::FlushBatch() {
    if (m_Executor) m_Executor->FlushBatch();
}

std::string TUniDBWriter::GetDescription() const {
    // Without a table description the name part is empty.
    return "To Table: " + (m_TableStruct ? m_SqlCreator->GetQualifiedTableName() : std::string());
}

}  // namespace ostrella
