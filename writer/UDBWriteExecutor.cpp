// Write strategies over Connector/C.
#include "writer/UDBWriteExecutor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include <mysql.h>

#include "connection/UDBHelper.h"
#include "connection/UMysqlConnection.h"
#include "logging/ULog.h"
#include "util/UErrors.h"
#include "util/UStringUtils.h"
#include "util/UUnicode.h"
#include "writer/UDataWriter.h"
#include "schema/UTableStruct.h"

namespace ostrella {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// The statement comes first, then CRLF, then the server's message; a null message leaves only the
// statement and the line break.
std::string StatementError(std::string_view sql, const char* message) {
    return std::string(sql) + std::string(kCrLf) + (message ? message : "");
}

// Whether the table's engine has no transactions; false when that cannot be told (a view, no
// privilege), which keeps the usual handling.
bool HasNoTransactions(TMysqlConnection& connection, const std::string& qualifiedTable) {
    // An error from either query is read as "has transactions", so a failed lookup never changes
    // how a batch is handled.
    try {
        const TMysqlResult ddl = connection.Query("SHOW CREATE TABLE " + qualifiedTable);
        if (ddl.RowCount() == 0 || ddl.ColumnCount() < 2) return false;
        const std::string& text = ddl.Value(0, 1);
        // rfind finds the last ") ENGINE=" in the DDL, which is the table option after the column
        // list; the 9 skipped below is the length of that text.
        const auto at = text.rfind(") ENGINE=");
        if (at == std::string::npos) return false;
        std::string engine;
        for (std::size_t i = at + 9; i < text.size(); ++i) {
            const char c = text[i];
            // The name runs up to the first byte that is not a letter, digit or underscore, so ")
            // ENGINE=MyISAM DEFAULT" gives "MyISAM", and the name put into the next query can hold
            // no quote.
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) break;
            engine += c;
        }
        if (engine.empty()) return false;
        const TMysqlResult info =
            connection.Query("SELECT TRANSACTIONS FROM information_schema.ENGINES WHERE ENGINE = '" + engine + "'");
        // The engine counts as non-transactional only when information_schema has a row for it and
        // that row's TRANSACTIONS value is NO in any letter case.
        return info.RowCount() > 0 && UpperCase(info.Value(0, 0)) == "NO";
    } catch (const EDatabaseError&) {
        return false;
    }
}

std::string LoadTypeOf(const TSqlCreator& creator) {
    // Empty when the creator has no table structure; callers compare the lowercased value against
    // "update" and "upsert".
    return creator.TableStruct() ? LowerCase(creator.TableStruct()->LoadType) : std::string();
}

// A deadlock or a lock wait is sent again whole, a few times, after a short pause (deadlocks
// resolve at once; a lock wait has already waited the server's innodb_lock_wait_timeout).
constexpr int kTransientRetries = 3;

// Code 1213 starts at 100 ms and other codes at 1000 ms, doubling with each attempt up to 5000 ms:
// attempts 1 to 3 wait 100, 200 and 400 ms, or 1000, 2000 and 4000 ms.
std::chrono::milliseconds RetryPause(unsigned code, int attempt) {
    const int base = code == 1213 ? 100 : 1000;
    return std::chrono::milliseconds(std::min(base << (attempt - 1), 5000));
}

// Only these two codes are retried; Reason gives them as a deadlock and a lock wait timeout.
bool IsTransient(unsigned code) { return code == 1213 || code == 1205; }

std::string Reason(unsigned code) {
    switch (code) {
    case 1213: return "deadlock or conflicting write";
    case 1205: return "lock wait timeout";
    case 1180: return "the commit failed";
    case 1047: return "the cluster node cannot take writes";
    // A code that has no name of its own reads as a lost connection when IsConnectionLostError
    // says so, and otherwise as its bare number.
    default: return IsConnectionLostError(code) ? "the connection to the server was lost" : "error " + std::to_string(code);
    }
}

// "Row 7" or "Rows 1001 to 2000".
std::string RowRange(int64_t first, int64_t count) {
    // The count is taken to be at least 1: RowRange(1001, 1000) gives "Rows 1001 to 2000".
    if (count == 1) return "Row " + std::to_string(first);
    return "Rows " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

// Info lines go to the diagnostics log and to the run log of a command-line run.
void LogInfo(const std::string& text) {
    TLog::Global().Info(text);
    TLog::CommandLine().Info(text);
}

// The bytes a row takes in an array execution: each value with its length and indicator.
uint64_t RowBytes(const std::vector<TSqlValue>& row, const std::vector<int>& fields, uint64_t* valueBytes) {
    // Each row costs 16 bytes plus, for each bound field, its text and 10 bytes. Two values of 5
    // and 3 bytes give 16 + 15 + 13 = 44, with valueBytes 8; a null value has empty text and costs
    // 10.
    uint64_t bytes = 16, values = 0;
    for (const int f : fields) {
        const auto size = row[static_cast<std::size_t>(f)].Text.size();
        bytes += size + 10;
        values += size;
    }
    if (valueBytes) *valueBytes = values;
    return bytes;
}

// Room left for the rows of one statement under the packet limit (its head and framing aside).
uint64_t PacketBudget(uint64_t maxPacket) { return maxPacket > 8192 ? maxPacket - 4096 : maxPacket / 2; }

}  // namespace

// ---------------------------------------------------------------------------------------------
TDBWriteExecutor::TDBWriteExecutor() = default;
TDBWriteExecutor::~TDBWriteExecutor() = default;

std::string TDBWriteExecutor::GetErrorMessage() const {
    std::string r;
    // Messages are joined with CRLF, with no leading or trailing break.
    for (std::size_t i = 0; i < m_ErrorMessages.size(); ++i) {
        if (i > 0) r += kCrLf;
        r += m_ErrorMessages[i];
    }
    return r;
}

std::vector<std::string> TDBWriteExecutor::TakeWarnings() {
    std::vector<std::string> taken;
    // The atomic flag is read without the mutex, so polling with no new warnings never waits on a
    // writer thread; the flag is cleared under the mutex along with the swap.
    if (!m_HasWarnings.load(std::memory_order_acquire)) return taken;
    std::lock_guard lock(m_ErrorMutex);
    taken.swap(m_Warnings);
    m_HasWarnings.store(false, std::memory_order_release);
    return taken;
}

void TDBWriteExecutor::NoteWarnings(st_mysql* handle, int64_t firstRowNo, int64_t lastRowNo) {
    // The warning count is that of the last statement on this handle, so this must run right after
    // that statement and before anything else is sent on the handle.
    if (mysql_warning_count(handle) == 0) return;
    std::string text = "Server warnings for " +
                       (firstRowNo == lastRowNo ? "row " + std::to_string(firstRowNo)
                                                : "rows " + std::to_string(firstRowNo) + ".." + std::to_string(lastRowNo)) +
                       ":";
    // If SHOW WARNINGS fails, the header line is still recorded. Rows are read as level, code and
    // message, and reading stops if the result has fewer than three columns.
    if (mysql_query(handle, "SHOW WARNINGS") == 0) {
        if (MYSQL_RES* result = mysql_store_result(handle)) {
            while (MYSQL_ROW row = mysql_fetch_row(result)) {
                if (mysql_num_fields(result) < 3) break;
                text += std::string(kCrLf) + (row[0] ? row[0] : "") + " " + (row[1] ? row[1] : "") + ": " + (row[2] ? row[2] : "");
            }
            mysql_free_result(result);
        }
    }
    // The mutex guards only the append; the query above runs on the caller's handle without it.
    std::lock_guard lock(m_ErrorMutex);
    m_Warnings.push_back(std::move(text));
    m_HasWarnings.store(true, std::memory_order_release);
}

TMysqlConnection& TDBWriteExecutor::Connection() const {
    // Throws when no connection is set or it is no longer connected, so callers never receive a
    // reference to an unusable connection.
    if (!m_Connection || !m_Connection->Connected()) throw EOstrellaError("No database connection");
    return *m_Connection;
}

TSqlCreator& TDBWriteExecutor::Creator() const {
    if (!m_SqlCreator) throw EOstrellaError(ClassName() + ": no SQL generator");
    return *m_SqlCreator;
}

// With a sink, messages go into a single batch's result and not into m_ErrorMessages; the worker
// thread uses this so that the shared list is filled only by RaisePending.
void TDBWriteExecutor::AddWriteError(int64_t rowNo, const std::string& message, const std::string& statement,
                                     std::vector<std::string>* sink) {
    std::lock_guard lock(m_ErrorMutex);
    std::vector<std::string>& messages = sink ? *sink : m_ErrorMessages;
    // The counter is shared by every sink. After 50 messages the next call adds the "Write Error
    // Count>50" marker, moves the counter to 51 and returns, and every later call returns at once.
    if (m_MessageCounter == 50) {
        messages.push_back("Write Error Count>50");
        ++m_MessageCounter;
    }
    if (m_MessageCounter > 50) return;
    std::string line = "At: " + std::to_string(rowNo) + ", " + message;
    // A message containing "ORA-12899" is stored without its statement; every other message
    // carries the statement on the next line.
    if (message.find("ORA-12899") == std::string::npos) line += std::string(kCrLf) + statement;
    TLog::Global().Error(line);
    messages.push_back(std::move(line));
    ++m_MessageCounter;
}

void TDBWriteExecutor::ReadServerLimits() {
    TMysqlConnection& connection = Connection();
    try {
        // If the server limit cannot be read, the client library's default packet size is used
        // instead.
        m_MaxPacket = connection.MaxAllowedPacket();
    } catch (const EDatabaseError&) {
        m_MaxPacket = kMysqlDefaultMaxAllowedPacket;
    }
    try {
        const TMysqlResult result = connection.Query("SELECT @@innodb_rollback_on_timeout");
        // Only a single row holding exactly "1" counts as on; the flag is passed to
        // EndsTransactionError, where it decides whether a lock wait timeout ends the transaction.
        m_RollbackOnTimeout = result.RowCount() == 1 && result.Value(0, 0) == "1";
    } catch (const EDatabaseError&) {
        // Unknown: a savepoint that no longer exists tells the same later.
        m_RollbackOnTimeout = false;
    }
    // These are reset on each Start, so a new run begins unbroken and with zero rows written.
    m_Broken = false;
    m_RowsWritten = 0;
}

std::string TDBWriteExecutor::PacketTooLargeMessage(int64_t rowNo, uint64_t rowBytes) const {
    return "Row " + std::to_string(rowNo) + " is " + std::to_string(rowBytes) +
           " bytes, more than the server's max_allowed_packet of " + std::to_string(m_MaxPacket) +
           " bytes allows in one statement; it was not sent";
}

// Lock-free: a failed compare_exchange_weak reloads `allowance` and the loop tries again. With 2
// left, spending 3 stores -2 and returns true; with 3 left, spending 3 stores 0 and returns false,
// and the next spend of 1 stores -2.
bool TDBWriteExecutor::SpendErrorAllowance(int64_t rows) {
    // -1: no limit; -2: the limit is exceeded.
    int64_t allowance = m_ErrorAllowance.load();
    for (;;) {
        if (allowance == -1) return false;
        if (allowance == -2) return true;
        const int64_t left = allowance - rows;
        if (m_ErrorAllowance.compare_exchange_weak(allowance, left < 0 ? -2 : left)) return left < 0;
    }
}

void TDBWriteExecutor::BeginBatch() {
    // Inside the writer's transaction each batch is marked by a savepoint with a fixed name, so
    // each BeginBatch replaces the mark the previous batch set.
    if (m_OuterTransaction) Connection().Execute("SAVEPOINT ostrella_batch");
    else Connection().StartTransaction();
}

void TDBWriteExecutor::CommitBatch() {
    // Inside the writer's transaction nothing is committed here; the commit belongs to whoever
    // opened that transaction.
    if (!m_OuterTransaction) Connection().Commit();
}

void TDBWriteExecutor::RollbackBatch() {
    if (m_OuterTransaction) Connection().Execute("ROLLBACK TO SAVEPOINT ostrella_batch");
    else Connection().Rollback();
}

// The weight comes from Start (5 per LOB field, 2 per date field, 1 for any other field): for
// example 10 plain fields and 2 LOB fields weigh 20, which gives 800 rows.
int BatchSizeOfWeight(int weight) {
    if (weight < 20) return 1000;
    if (weight < 25) return 800;
    if (weight < 30) return 600;
    if (weight < 35) return 500;
    if (weight < 40) return 400;
    if (weight < 45) return 300;
    if (weight < 50) return 200;
    return 100;
}

// ---------------------------------------------------------------------------------------------
TWriteBatch::TWriteBatch(std::size_t columnCount) : m_Columns(columnCount) {}

void TWriteBatch::Reset(std::size_t columnCount) {
    // Unlike Clear, this replaces every column with an empty one and can change the column count.
    m_Columns.assign(columnCount, TColumn{});
    m_RowCount = 0;
}

// `row` must have at least as many values as there are columns. Each column appends its values to
// one string: "ab", null, "cde" give text "abcde", offsets 0, 2, 2 and lengths 2, 0, 3.
void TWriteBatch::AddRow(const std::vector<TSqlValue>& row) {
    for (std::size_t i = 0; i < m_Columns.size(); ++i) {
        auto& column = m_Columns[i];
        const TSqlValue& value = row[i];
        column.offsets.push_back(column.text.size());
        // The kind is stored per row so that Cell can rebuild the value, null included.
        column.kinds.push_back(static_cast<char>(value.Kind));
        if (value.Kind == TSqlValueKind::Null) {
            column.lengths.push_back(0);
            column.indicators.push_back(STMT_INDICATOR_NULL);
        } else {
            column.text += value.Text;
            column.lengths.push_back(static_cast<unsigned long>(value.Text.size()));
            column.indicators.push_back(STMT_INDICATOR_NONE);
        }
    }
    ++m_RowCount;
}

TSqlValue TWriteBatch::Cell(std::size_t row, std::size_t column) const {
    const auto& c = m_Columns[column];
    TSqlValue value;
    value.Kind = static_cast<TSqlValueKind>(c.kinds[row]);
    // A null cell keeps empty text; any other cell copies its bytes out of the column string.
    if (value.Kind != TSqlValueKind::Null) value.Text.assign(c.text, c.offsets[row], c.lengths[row]);
    return value;
}

// Clear keeps the column count and the buffers' capacity, so reusing a batch after a swap needs no
// new allocation.
void TWriteBatch::Clear() {
    for (auto& column : m_Columns) {
        column.text.clear();
        column.offsets.clear();
        column.lengths.clear();
        column.indicators.clear();
        column.kinds.clear();
    }
    m_RowCount = 0;
}

// ---------------------------------------------------------------------------------------------
TBatchOperateExecutor::TBatchOperateExecutor() = default;

TBatchOperateExecutor::~TBatchOperateExecutor() {
    // The worker is joined before the statement is closed, because a batch still being sent uses
    // m_Stmt.
    StopWorker();
    if (m_Stmt) mysql_stmt_close(m_Stmt);
}

void TBatchOperateExecutor::Start() {
    TSqlCreator& creator = Creator();
    TMysqlConnection& connection = Connection();
    // The creator is told how the session treats backslashes, so the literal statements it builds
    // for row-by-row retries and logs are quoted correctly.
    creator.SetNoBackslashEscapes(connection.NoBackslashEscapes());
    ReadServerLimits();
    const std::string loadType = LoadTypeOf(creator);
    // Every load type other than update and upsert, including an empty one, is written as an
    // insert.
    m_IsInsert = loadType != "update" && loadType != "upsert";
    const std::string sql = m_IsInsert ? creator.GetInsertSqlPrepared() : creator.GetWriteSql();
    m_Template = creator.MakeTemplate(sql);
    std::string valueList;
    for (std::size_t i = 0; i < creator.FieldCount(); ++i) {
        if (i > 0) valueList += ',';
        valueList += creator.GetParamExpression(static_cast<int>(i));
    }
    m_ValueListTemplate = creator.MakeTemplate(valueList);
    // The head is the first line of the SQL followed by "  values"; RowStatement puts a single
    // value list after it to rebuild one row's insert.
    m_StatementHead = sql.substr(0, sql.find(kCrLf)) + "  values";
    // Only the fields that have placeholders are bound in ExecuteArray and counted in RowBytes.
    m_PlaceholderFields = m_Template.PlaceholderFields();

    int weight = 0;
    for (std::size_t i = 0; i < creator.FieldCount(); ++i) {
        const int f = static_cast<int>(i);
        weight += creator.IsLobField(f) ? 5 : creator.IsDateField(f) ? 2 : 1;
    }
    // A positive override takes precedence over the size worked out from the field weights.
    m_BatchSize = m_BatchSizeOverride > 0 ? m_BatchSizeOverride : BatchSizeOfWeight(weight);

    // Only inserts are checked, so for updates the flag stays false and TryBatch does not count
    // table rows.
    m_NonTransactional = m_IsInsert && HasNoTransactions(connection, creator.GetQualifiedTableName());

    // A statement from an earlier Start is closed first, so Start can be called again on the same
    // executor.
    if (m_Stmt) mysql_stmt_close(m_Stmt);
    m_Stmt = mysql_stmt_init(connection.Handle());
    const std::string placeholderSql = m_Template.PlaceholderSql();
    if (!m_Stmt) throw EDatabaseError(StatementError(sql, "Out of memory"));
    // The statement is prepared in its placeholder form, but errors quote the SQL as the creator
    // built it.
    if (mysql_stmt_prepare(m_Stmt, placeholderSql.data(), static_cast<unsigned long>(placeholderSql.size())))
        throw EDatabaseError(StatementError(sql, mysql_stmt_error(m_Stmt)), mysql_stmt_errno(m_Stmt));
    FindKeyFields();

    m_Row.assign(creator.FieldCount(), TSqlValue{});
    // There are two batches: the caller fills one while the other is sent, and SubmitBatch swaps
    // them.
    m_Filling = std::make_unique<TWriteBatch>(creator.FieldCount());
    m_Sending = std::make_unique<TWriteBatch>(creator.FieldCount());
    m_RowsInBatch = 0;
    m_FillingBytes = 0;
    m_CurrentRowIndex = -1;
    m_ExecutionCount = 0;
    m_Pending.clear();
    m_FailedCount = 0;
    m_ErrorRows.clear();
    m_ErrorRowNumbers.clear();
    m_ErrorMessages.clear();
    // Any earlier worker is stopped and both flags are reset before the new thread starts, so it
    // does not act on a stop request left over from the last run.
    if (m_BackgroundSend) {
        StopWorker();
        m_StopWorker = false;
        m_WorkPending = false;
        m_Worker = std::thread([this] { WorkerLoop(); });
    }
}

void TBatchOperateExecutor::FindKeyFields() {
    m_KeyFields.clear();
    const TSqlCreator& creator = Creator();
    const TTableStruct* table = creator.TableStruct();
    // Key fields are looked up only for inserts into a named table; otherwise m_KeyFields stays
    // empty and CountArrived returns nullopt.
    if (!m_IsInsert || !table || table->TableName.empty()) return;
    const TDBHelper& helper = creator.DBHelper();
    // Without a schema the session's current database is used; a given schema is escaped and
    // quoted as a string.
    const std::string schema =
        table->Schema.empty() ? std::string("DATABASE()") : "'" + helper.EscapeStringValue(table->Schema) + "'";
    TMysqlResult result;
    try {
        // Only unique indexes are listed, PRIMARY first (the false value of INDEX_NAME <>
        // 'PRIMARY' sorts first), then the others by name, each with its columns in index order.
        result = Connection().Query(
            "SELECT INDEX_NAME, COLUMN_NAME FROM information_schema.STATISTICS WHERE NON_UNIQUE = 0 AND "
            "TABLE_SCHEMA = " + schema + " AND TABLE_NAME = '" + helper.EscapeStringValue(table->TableName) +
            "' ORDER BY INDEX_NAME <> 'PRIMARY', INDEX_NAME, SEQ_IN_INDEX");
    } catch (const EDatabaseError&) {
        return;  // rows of a broken commit then stay unknown
    }
    std::vector<int> fields;
    bool usable = true;
    // The loop runs one step past the last row so that the final index is judged the same way as
    // the others. The first index whose columns are all written fields wins; for example, PRIMARY
    // on an unwritten id is skipped for a unique index on a written code field.
    for (std::size_t r = 0; r <= result.RowCount(); ++r) {
        if (r > 0 && (r == result.RowCount() || result.Value(r, 0) != result.Value(r - 1, 0))) {
            if (usable && !fields.empty()) {
                m_KeyFields = fields;
                return;
            }
            fields.clear();
            usable = true;
        }
        if (r == result.RowCount()) break;
        int found = -1;
        for (std::size_t f = 0; f < creator.FieldCount(); ++f)
            if (FoldCase(creator.FieldName(static_cast<int>(f))) == FoldCase(result.Value(r, 1))) found = static_cast<int>(f);
        if (found < 0) usable = false;
        else fields.push_back(found);
    }
}

void TBatchOperateExecutor::NewRow() {
    // The values are cleared in place, so their text buffers keep their capacity from row to row.
    for (auto& value : m_Row) {
        value.Kind = TSqlValueKind::Null;
        value.Text.clear();
    }
}

void TBatchOperateExecutor::SetValue(int64_t, int fieldIndex, std::string_view value) {
    try {
        // at() throws for an index out of range; the handler then names the field by its number.
        Creator().ConvertValue(fieldIndex, value, m_Row.at(static_cast<std::size_t>(fieldIndex)));
    } catch (const std::exception& e) {
        std::string name = fieldIndex >= 0 && static_cast<std::size_t>(fieldIndex) < Creator().FieldCount()
                               ? Creator().FieldName(fieldIndex)
                               : std::to_string(fieldIndex);
        throw EConvertError("TBatchOperateExecutor.SetValue " + name + std::string(kCrLf) + e.what());
    }
}

void TBatchOperateExecutor::Write(int64_t rowIndex) {
    m_CurrentRowIndex = rowIndex;
    uint64_t valueBytes = 0;
    // The size counts only bound fields, in the same way ExecuteArray sends them.
    const uint64_t bytes = RowBytes(m_Row, m_PlaceholderFields, &valueBytes);
    const uint64_t budget = PacketBudget(m_MaxPacket);
    // A row too big for any statement is recorded as failed without being sent; RaisePending then
    // throws for it, because every pending result makes it throw.
    if (bytes > budget) {
        RejectOversizedRow(rowIndex, valueBytes);
        RaisePending();
        return;
    }
    // A batch never grows past the server's packet limit: it goes out before this row would.
    if (m_RowsInBatch > 0 && m_FillingBytes + bytes > budget) {
        SubmitBatch();
        RaisePending();
    }
    // Row numbers are 1-based: row index 0 is row 1.
    if (m_RowsInBatch == 0) m_Filling->SetFirstRowNo(rowIndex + 1);
    m_Filling->AddRow(m_Row);
    ++m_RowsInBatch;
    m_FillingBytes += bytes;
    // After every submit, RaisePending reports the failures of a batch just sent inline, or of an
    // earlier background batch that has finished.
    if (m_RowsInBatch >= m_BatchSize) {
        SubmitBatch();
        RaisePending();
    }
}

void TBatchOperateExecutor::AddFailedRow(TBatchResult& result, const std::vector<TSqlValue>& row, int64_t rowNo) const {
    std::string valueList;
    // Only the value list is used here; the statement that is returned is discarded.
    RowStatement(row, valueList);
    result.ErrorRows += std::string(kCrLf) + valueList;
    result.RowNumbers += " " + std::to_string(rowNo);
    result.RowNos.push_back(rowNo);
}

void TBatchOperateExecutor::RejectOversizedRow(int64_t rowIndex, uint64_t rowBytes) {
    TBatchResult result;
    const int64_t rowNo = rowIndex + 1;
    result.FailedCount = 1;
    AddFailedRow(result, m_Row, rowNo);
    AddWriteError(rowNo, PacketTooLargeMessage(rowNo, rowBytes), "", &result.Messages);
    SpendErrorAllowance(1);
    std::lock_guard lock(m_Mutex);
    m_Pending.push_back(std::move(result));
}

void TBatchOperateExecutor::FlushBatch() {
    // The rows still being filled are sent only while the run is not broken; the worker is then
    // waited for, so that every result is in before it is raised.
    if (m_RowsInBatch > 0 && !m_Broken) SubmitBatch();
    WaitForWorker();
    RaisePending();
}

void TBatchOperateExecutor::Finish() {
    // Pending results are discarded, so errors are reported only if FlushBatch was called before
    // Finish.
    WaitForWorker();
    StopWorker();
    m_Pending.clear();
    if (m_Stmt) {
        mysql_stmt_close(m_Stmt);
        m_Stmt = nullptr;
    }
}

void TBatchOperateExecutor::SubmitBatch() {
    // The worker reads m_Sending, so swapping while it is still running would give it the batch
    // that is being filled.
    WaitForWorker();
    std::swap(m_Filling, m_Sending);
    m_Filling->Clear();
    m_RowsInBatch = 0;
    m_FillingBytes = 0;
    // With a running worker, the batch is handed over by setting the flag under the mutex. Without
    // one, it is sent inline and only results with failures or an abort are kept.
    if (m_BackgroundSend && m_Worker.joinable()) {
        {
            std::lock_guard lock(m_Mutex);
            m_WorkPending = true;
        }
        m_Cond.notify_all();
    } else {
        TBatchResult result;
        RunBatch(*m_Sending, result);
        if (result.FailedCount > 0 || result.Aborted) {
            std::lock_guard lock(m_Mutex);
            m_Pending.push_back(std::move(result));
        }
    }
}

void TBatchOperateExecutor::WaitForWorker() {
    if (!m_Worker.joinable()) return;
    std::unique_lock lock(m_Mutex);
    // Returns once the worker has cleared m_WorkPending; without a worker it returns at once.
    m_Cond.wait(lock, [this] { return !m_WorkPending; });
}

void TBatchOperateExecutor::WorkerLoop() {
    for (;;) {
        std::unique_lock lock(m_Mutex);
        m_Cond.wait(lock, [this] { return m_WorkPending || m_StopWorker; });
        // A stop request takes effect only when no work is pending, so a batch submitted before
        // StopWorker is still sent.
        if (!m_WorkPending && m_StopWorker) return;
        // The mutex is released while sending, so the filling thread can keep adding rows and
        // reach RaisePending.
        lock.unlock();
        TBatchResult result;
        try {
            RunBatch(*m_Sending, result);
        } catch (const std::exception& e) {
            // Nothing of the batch is known to be written: every row counts as failed.
            result = TBatchResult{};
            // After an exception the result is rebuilt, counting every row of the batch as failed.
            result.FailedCount = static_cast<int>(m_Sending->RowCount());
            AddWriteError(m_Sending->FirstRowNo(), e.what(), "", &result.Messages);
        }
        lock.lock();
        // A batch written with no failure leaves nothing pending.
        if (result.FailedCount > 0 || result.Aborted) m_Pending.push_back(std::move(result));
        m_WorkPending = false;
        lock.unlock();
        m_Cond.notify_all();
    }
}

void TBatchOperateExecutor::StopWorker() {
    if (!m_Worker.joinable()) return;
    {
        std::lock_guard lock(m_Mutex);
        m_StopWorker = true;
    }
    m_Cond.notify_all();
    // Joining waits for the batch in progress, because the loop exits only when no work is
    // pending.
    m_Worker.join();
}

void TBatchOperateExecutor::RaisePending() {
    bool aborted = false;
    {
        std::lock_guard lock(m_Mutex);
        // This pass only decides whether to wait; the results are taken afterwards, after the
        // wait, so that the batch in flight is included.
        for (const auto& result : m_Pending) aborted = aborted || result.Aborted;
    }
    // The work ends: the batch still on its way is waited for (it is not sent once the
    // connection is gone), and the rows being filled are never sent.
    if (aborted) WaitForWorker();
    std::vector<TBatchResult> pending;
    {
        std::lock_guard lock(m_Mutex);
        pending.swap(m_Pending);
    }
    // Nothing failed, so it returns normally; otherwise the call always ends by throwing.
    if (pending.empty()) return;
    // The error members are replaced by each raise and reflect only the failures that are thrown
    // now.
    m_FailedCount = 0;
    m_ErrorRows.clear();
    m_ErrorRowNumbers.clear();
    m_ErrorMessages.clear();
    std::string numbers, abortMessage;
    int64_t notWritten = 0, unknown = 0;
    bool transactionLost = false;
    unsigned code = 0;
    for (const auto& result : pending) {
        m_ErrorMessages.insert(m_ErrorMessages.end(), result.Messages.begin(), result.Messages.end());
        m_FailedCount += result.FailedCount;
        m_ErrorRows += result.ErrorRows;
        m_ErrorRowNumbers.insert(m_ErrorRowNumbers.end(), result.RowNos.begin(), result.RowNos.end());
        numbers += result.RowNumbers;
        notWritten += result.NotWritten;
        unknown += result.Unknown;
        transactionLost = transactionLost || result.TransactionLost;
        if (!result.AbortMessage.empty()) {
            if (!abortMessage.empty()) abortMessage += kCrLf;
            abortMessage += result.AbortMessage;
            // With several abort messages, the code of the last one is the one reported.
            code = result.Code;
        }
    }
    if (aborted) {
        m_Broken = true;
        // Rows still in the filling batch are counted as not written and dropped: 150 rows from
        // row 2001 read "Rows 2001 to 2150 were not sent".
        if (m_RowsInBatch > 0) {
            notWritten += m_RowsInBatch;
            abortMessage += std::string(kCrLf) + RowRange(m_Filling->FirstRowNo(), m_RowsInBatch) +
                            " were not sent: the work ended before them";
            m_Filling->Clear();
            m_RowsInBatch = 0;
            m_FillingBytes = 0;
        }
        throw EWriteAborted(abortMessage, notWritten, unknown, transactionLost, code);
    }
    // `numbers` joins the failed row numbers of every pending result, for example " 7 12 1003".
    throw EDatabaseError("Write error at index: " + numbers);
}

int64_t TBatchOperateExecutor::CountTableRows(st_mysql* handle) const {
    const std::string sql = "SELECT COUNT(*) FROM " + Creator().GetQualifiedTableName();
    // -1 means the count could not be read; TryBatch then treats the kept rows as unknown and
    // skips none.
    if (mysql_real_query(handle, sql.data(), static_cast<unsigned long>(sql.size())) != 0) return -1;
    MYSQL_RES* result = mysql_store_result(handle);
    if (result == nullptr) return -1;
    int64_t count = -1;
    if (MYSQL_ROW row = mysql_fetch_row(result); row && row[0]) count = std::stoll(row[0]);
    mysql_free_result(result);
    return count;
}

bool TBatchOperateExecutor::ExecuteArray(TWriteBatch& batch, TAttemptError& error) {
    MYSQL* handle = Connection().Handle();
    const std::size_t rows = batch.RowCount();
    std::vector<MYSQL_BIND> binds(m_PlaceholderFields.size());
    // The pointers are rebuilt for each execution because appending rows may have moved each
    // column's text buffer; each pointer marks its row's start inside that buffer.
    for (auto& column : batch.m_Columns) {
        column.pointers.resize(rows);
        for (std::size_t r = 0; r < rows; ++r) column.pointers[r] = column.text.data() + column.offsets[r];
    }
    // Binding is column-wise: each placeholder gets the column's pointer, length and indicator
    // arrays, and STMT_ATTR_ARRAY_SIZE below sets how many rows they hold.
    for (std::size_t p = 0; p < m_PlaceholderFields.size(); ++p) {
        auto& column = batch.m_Columns[static_cast<std::size_t>(m_PlaceholderFields[p])];
        auto& bind = binds[p];
        std::memset(&bind, 0, sizeof bind);
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = column.pointers.data();
        bind.length = column.lengths.data();
        bind.u.indicator = column.indicators.data();
    }
    auto arraySize = static_cast<unsigned int>(rows);
    // A failure in setting the array size, binding or executing is reported with the statement's
    // error number and text.
    if (mysql_stmt_attr_set(m_Stmt, STMT_ATTR_ARRAY_SIZE, &arraySize) ||
        (!binds.empty() && mysql_stmt_bind_param(m_Stmt, binds.data())) || mysql_stmt_execute(m_Stmt)) {
        error.Code = mysql_stmt_errno(m_Stmt);
        error.Message = mysql_stmt_error(m_Stmt);
        return false;
    }
    // Warnings are charged to the whole row range of the array.
    NoteWarnings(handle, batch.FirstRowNo(), batch.FirstRowNo() + static_cast<int64_t>(rows) - 1);
    ++m_ExecutionCount;
    return true;
}

bool TBatchOperateExecutor::TryBatch(TWriteBatch& batch, TBatchResult& result, TAttemptError& error) {
    MYSQL* handle = Connection().Handle();
    // failOn reads the connection's error, not the statement's, and always returns false.
    const auto failOn = [&](bool atCommit) {
        error.Code = mysql_errno(handle);
        error.Message = mysql_error(handle);
        error.AtCommit = atCommit;
        return false;
    };
    // Each batch is a transaction of its own (one commit for the whole array, and a failure
    // the server reports at commit, as a cluster does, is seen); inside the writer's
    // transaction it is a savepoint.
    if (mysql_query(handle, m_OuterTransaction ? "SAVEPOINT ostrella_batch" : "START TRANSACTION")) {
        failOn(false);
        error.SavepointGone = m_OuterTransaction;
        return false;
    }
    // A cluster node may roll the writer's transaction back between two statements without an
    // error on the next one; the server's status then shows no open transaction, and nothing more
    // may be sent as if it were still there.
    const auto transactionGone = [&](bool rowsSent) {
        error.Code = 0;
        error.Message = "The server no longer holds the transaction";
        error.SavepointGone = true;
        error.RowsSentOutside = rowsSent;
        return false;
    };
    // This check runs before anything is sent, so when it trips no row of the batch has reached
    // the server.
    if (m_OuterTransaction && (handle->server_status & SERVER_STATUS_IN_TRANS) == 0) return transactionGone(false);
    // A table without transactions keeps the rows an array wrote before its failing row: the
    // count before and after tells how many, so that they are not written twice.
    const int64_t before = m_NonTransactional ? CountTableRows(handle) : -1;
    // If the count is not -1, comparing it with a second count after the rollback below shows how
    // many rows the table kept.
    if (!ExecuteArray(batch, error)) {
        // Transient and transaction-ending errors go back to RunBatch as they are, without the
        // row-by-row pass.
        if (IsTransient(error.Code) || EndsTransactionError(error.Code, m_RollbackOnTimeout)) return false;
        // The server refused a row: undo the array and find the bad rows one by one.
        auto& log = TLog::Global();
        if (log.IsEnabled(TLogLevel::Debug))
            log.Debug("TBatchOperateExecutor.ExecureBatch " + std::string(kCrLf) + error.Message);
        // If this rollback fails, the attempt ends; inside the writer's transaction that means the
        // savepoint is gone.
        if (mysql_query(handle, m_OuterTransaction ? "ROLLBACK TO SAVEPOINT ostrella_batch" : "ROLLBACK")) {
            failOn(false);
            error.SavepointGone = m_OuterTransaction;
            return false;
        }
        std::size_t kept = 0;
        if (before >= 0) {
            const int64_t after = CountTableRows(handle);
            // The kept count is capped at the batch size: counts of 100 before and 103 after mean
            // that rows 0 to 2 are skipped in the single-row pass.
            if (after > before) kept = std::min(batch.RowCount(), static_cast<std::size_t>(after - before));
        }
        // After a full rollback a new transaction is started for the single rows; inside the
        // writer's transaction the savepoint is still set.
        if (!m_OuterTransaction && mysql_query(handle, "START TRANSACTION")) return failOn(false);
        if (!RunRowsSingly(batch, result, error, kept)) return false;
    }
    // The same check after sending means the rows went to the server with no transaction around
    // them.
    if (m_OuterTransaction && (handle->server_status & SERVER_STATUS_IN_TRANS) == 0) return transactionGone(true);
    if (!m_OuterTransaction && mysql_commit(handle)) return failOn(true);
    // Rows that failed in the single-row pass are not counted as written.
    m_RowsWritten += static_cast<int64_t>(batch.RowCount()) - result.FailedCount;
    return true;
}

void TBatchOperateExecutor::FailWholeBatch(TWriteBatch& batch, const std::string& message, TBatchResult& result) {
    std::vector<TSqlValue> row(batch.ColumnCount());
    // Every row is reported as failed, each with its own value list, under one message.
    result.FailedCount = static_cast<int>(batch.RowCount());
    for (std::size_t r = 0; r < batch.RowCount(); ++r) {
        for (std::size_t c = 0; c < batch.ColumnCount(); ++c) row[c] = batch.Cell(r, c);
        AddFailedRow(result, row, batch.FirstRowNo() + static_cast<int64_t>(r));
    }
    AddWriteError(batch.FirstRowNo(), message, "", &result.Messages);
    SpendErrorAllowance(result.FailedCount);
}

void TBatchOperateExecutor::RunBatch(TWriteBatch& batch, TBatchResult& result) {
    const auto rows = static_cast<int64_t>(batch.RowCount());
    // An empty batch does nothing and leaves the result empty.
    if (rows == 0) return;
    const std::string range = RowRange(batch.FirstRowNo(), rows);
    if (m_Broken) {
        // The work already ended: this batch is never sent.
        result.Aborted = true;
        result.NotWritten = rows;
        result.AbortMessage = range + " were not sent: the work ended before them";
        return;
    }
    MYSQL* handle = Connection().Handle();
    for (int attempt = 1;; ++attempt) {
        // The result is reset on each attempt, so a failed attempt's row-by-row outcome is not
        // carried into the next one.
        result = TBatchResult{};
        TAttemptError error;
        if (TryBatch(batch, result, error)) {
            if (attempt > 1) LogInfo(range + " written at attempt " + std::to_string(attempt));
            return;
        }
        const unsigned code = error.Code;
        if (IsConnectionLostError(code)) {
            ConnectionLost(batch, error, result);
            return;
        }
        const bool endsTransaction = EndsTransactionError(code, m_RollbackOnTimeout) || error.AtCommit;
        // Inside the writer's transaction, an error that ends the transaction, or a failure at
        // commit, loses the whole run and not just this batch.
        bool transactionGone = error.SavepointGone || (m_OuterTransaction && endsTransaction);
        // What is left of the attempt is undone; inside the writer's transaction a savepoint
        // that is gone means the server rolled the whole transaction back.
        if (!transactionGone) {
            // Failing to roll back to the savepoint is taken as the transaction being gone;
            // outside it, a plain rollback is made and its result ignored.
            if (m_OuterTransaction) transactionGone = mysql_query(handle, "ROLLBACK TO SAVEPOINT ostrella_batch") != 0;
            else mysql_rollback(handle);
        }
        if (transactionGone) {
            m_Broken = true;
            result = TBatchResult{};
            result.Aborted = true;
            result.TransactionLost = true;
            result.NotWritten = rows;
            result.Code = code;
            result.AbortMessage = "The server rolled back the transaction (" +
                                  (code == 0 ? std::string("without an error") : Reason(code)) + ") at " +
                                  LowerCase(range.substr(0, 1)) + range.substr(1) +
                                  ": none of the rows of this run are kept" + std::string(kCrLf) + error.Message;
            // RowsSentOutside is set only by the second check in TryBatch, after the rows were
            // sent.
            if (error.RowsSentOutside) {
                // This batch went to the server after the transaction was gone: it may stand on
                // its own, so its rows are neither kept with the run nor known to be missing.
                result.NotWritten = 0;
                result.Unknown = rows;
                result.AbortMessage = "The server rolled back the transaction (without an error) before " +
                                      LowerCase(range.substr(0, 1)) + range.substr(1) +
                                      ": none of the rows before them are kept, and unknown whether the table holds "
                                      "these (they may have been written outside the transaction)" +
                                      std::string(kCrLf) + error.Message;
            }
            return;
        }
        // Attempts 1 to 3 are followed by a retry, so a transient error gets at most 4 attempts,
        // matching "of kTransientRetries + 1" in the log line.
        if (IsTransient(code) && attempt <= kTransientRetries) {
            const auto pause = RetryPause(code, attempt);
            LogInfo(range + ": " + Reason(code) + ", sent again in " + std::to_string(pause.count()) +
                    " ms (attempt " + std::to_string(attempt + 1) + " of " + std::to_string(kTransientRetries + 1) +
                    ")");
            std::this_thread::sleep_for(pause);
            continue;
        }
        // A batch still refused after the last retry fails as a whole, but the run goes on with
        // the next batch.
        if (IsTransient(code)) {
            // Still refused after the retries: none of its rows is in the table.
            result = TBatchResult{};
            FailWholeBatch(batch,
                           range + " were not written: " + Reason(code) + " at each of " +
                               std::to_string(kTransientRetries + 1) + " attempts" + std::string(kCrLf) + error.Message,
                           result);
            return;
        }
        // The server refused the batch as a whole (a failed commit, a cluster node that cannot
        // work): nothing of it is kept, and the next batch would fare no better.
        m_Broken = true;
        result = TBatchResult{};
        result.Aborted = true;
        result.NotWritten = rows;
        result.Code = code;
        result.AbortMessage = range + " were not written: " + Reason(code) + std::string(kCrLf) + error.Message;
        return;
    }
}

void TBatchOperateExecutor::ConnectionLost(TWriteBatch& batch, const TAttemptError& error, TBatchResult& result) {
    m_Broken = true;
    const auto rows = static_cast<int64_t>(batch.RowCount());
    const std::string range = RowRange(batch.FirstRowNo(), rows);
    result = TBatchResult{};
    result.Aborted = true;
    result.Code = error.Code;
    const std::string cause = std::string(kCrLf) + error.Message;
    // Inside the writer's transaction, a lost connection means the server discards the whole
    // transaction.
    if (m_OuterTransaction) {
        result.TransactionLost = true;
        result.NotWritten = rows;
        result.AbortMessage = "The connection to the server was lost at " + LowerCase(range.substr(0, 1)) +
                              range.substr(1) + ": the server rolled back the transaction, none of the rows of this "
                              "run are kept" + cause;
        return;
    }
    // On a transactional table with the commit not yet sent, the rows cannot have been kept.
    if (!error.AtCommit && m_TransactionalTable) {
        // The commit was never sent: the server rolls the batch back.
        result.NotWritten = rows;
        result.AbortMessage = range + " were not written: the connection to the server was lost before their commit" + cause;
        return;
    }
    // The line broke while the server may have been committing: ask it again what it holds.
    const std::string when = error.AtCommit ? "during their commit" : "while they were written";
    // Otherwise the table is asked, over a new connection, how many of the batch's keys it holds.
    const std::optional<int64_t> arrived = CountArrived(batch);
    if (!arrived) {
        result.Unknown = rows;
        result.AbortMessage = range + ": unknown whether the table holds them (the connection to the server was lost " +
                              when + "); they are not in the rejected-rows file" + cause;
    } else if (*arrived >= rows) {
        m_RowsWritten += rows;
        result.AbortMessage = range + " were written: the connection to the server was lost " + when +
                              ", and the table holds them" + cause;
    } else if (*arrived == 0) {
        result.NotWritten = rows;
        result.AbortMessage = range + " were not written: the connection to the server was lost " + when +
                              ", and the table does not hold them" + cause;
    } else {
        m_RowsWritten += *arrived;
        result.NotWritten = rows - *arrived;
        result.AbortMessage = std::to_string(*arrived) + " of " + LowerCase(range.substr(0, 1)) + range.substr(1) +
                              " were written: the connection to the server was lost " + when + cause;
    }
}

std::optional<int64_t> TBatchOperateExecutor::CountArrived(TWriteBatch& batch) {
    // Without key fields, or with no connection whose parameters can be copied, the count cannot
    // be taken.
    if (m_KeyFields.empty() || !m_Connection) return std::nullopt;
    const TSqlCreator& creator = Creator();
    const TDBHelper& helper = creator.DBHelper();
    std::string columns, expressions;
    for (std::size_t k = 0; k < m_KeyFields.size(); ++k) {
        if (k > 0) {
            columns += ',';
            expressions += ',';
        }
        columns += helper.QuoteName(creator.FieldName(m_KeyFields[k]));
        expressions += creator.GetParamExpression(m_KeyFields[k]);
    }
    const TSqlTemplate keyTemplate = creator.MakeTemplate(expressions);
    TMysqlConnectParams params = m_Connection->Params();
    // The connect timeout is capped at the read timeout, so reaching the server again takes no
    // longer than a single read is allowed to.
    params.connectTimeoutSeconds = std::min(params.connectTimeoutSeconds, params.readTimeoutSeconds);
    try {
        TMysqlConnection probe;
        probe.Connect(params);
        // The packet budget comes from the probe connection's own limit.
        const uint64_t budget = PacketBudget(probe.MaxAllowedPacket());
        const std::string head = "SELECT COUNT(*) FROM " + creator.GetQualifiedTableName() + " WHERE (" + columns + ") IN (";
        int64_t count = 0;
        std::string list;
        std::vector<TSqlValue> row(batch.ColumnCount());
        std::vector<const TSqlValue*> values(batch.ColumnCount());
        // Each chunk is counted with its own query and the counts are added together.
        const auto flush = [&] {
            if (list.empty()) return;
            count += std::stoll(probe.Query(head + list + ")").Value(0, 0));
            list.clear();
        };
        for (std::size_t r = 0; r < batch.RowCount(); ++r) {
            for (std::size_t c = 0; c < batch.ColumnCount(); ++c) {
                row[c] = batch.Cell(r, c);
                values[c] = &row[c];
            }
            // The key is filled from the same parameter expressions the insert used, so the probe
            // compares converted values and not raw input.
            const std::string key = "(" + creator.FillTemplate(keyTemplate, values) + ")";
            // The 2 covers the comma and the closing parenthesis; a chunk goes out before a key
            // would push it over budget, but the first key is always added.
            if (!list.empty() && head.size() + list.size() + key.size() + 2 > budget) flush();
            if (!list.empty()) list += ',';
            list += key;
        }
        flush();
        return count;
    } catch (const std::exception& e) {
        TLog::Global().Debug(std::string("TBatchOperateExecutor.CountArrived ") + e.what());
        return std::nullopt;
    }
}

// `valueList` is always filled. Inserts are rebuilt as a one-row insert after the head; updates
// fill the whole template.
std::string TBatchOperateExecutor::RowStatement(const std::vector<TSqlValue>& row, std::string& valueList) const {
    std::vector<const TSqlValue*> values(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) values[i] = &row[i];
    valueList = Creator().FillTemplate(m_ValueListTemplate, values);
    if (m_IsInsert) return m_StatementHead + std::string(kCrLf) + " (" + valueList + ") ";
    return Creator().FillTemplate(m_Template, values);
}

// The row is taken by value, so cutting values never changes the batch's copy.
std::string TBatchOperateExecutor::LoggedStatement(std::vector<TSqlValue> row, const std::string& statement) const {
    bool cut = false;
    for (TSqlValue& value : row) {
        if (value.Kind == TSqlValueKind::Null || value.Text.size() <= kLoggedValueChars) continue;
        std::string shown = CutForLog(value.Text);
        // CutForLog counts characters, so a value over kLoggedValueChars bytes can still be short
        // enough to stay whole.
        if (shown == value.Text) continue;  // long in bytes, not in characters
        value.Text = std::move(shown);
        value.Kind = TSqlValueKind::Text;
        cut = true;
    }
    // When nothing was cut, the statement that was actually sent is logged.
    if (!cut) return statement;
    std::string valueList;
    return RowStatement(row, valueList);
}

bool TBatchOperateExecutor::RunRowsSingly(TWriteBatch& batch, TBatchResult& result, TAttemptError& error,
                                          std::size_t from) {
    MYSQL* handle = Connection().Handle();
    std::vector<TSqlValue> row(batch.ColumnCount());
    // `from` skips the rows a non-transactional table already kept from the failed array.
    for (std::size_t r = from; r < batch.RowCount(); ++r) {
        for (std::size_t c = 0; c < batch.ColumnCount(); ++c) row[c] = batch.Cell(r, c);
        std::string valueList;
        const std::string statement = RowStatement(row, valueList);
        const int64_t rowNo = batch.FirstRowNo() + static_cast<int64_t>(r);
        std::string message;
        if (statement.size() > PacketBudget(m_MaxPacket)) {
            // As a literal statement the row outgrows the packet limit the array kept to.
            message = PacketTooLargeMessage(rowNo, statement.size());
        } else if (mysql_real_query(handle, statement.data(), static_cast<unsigned long>(statement.size())) == 0) {
            // Any result set is freed, so the handle is ready for the next statement.
            if (MYSQL_RES* res = mysql_store_result(handle)) mysql_free_result(res);
            NoteWarnings(handle, rowNo, rowNo);
            continue;
        } else {
            const unsigned code = mysql_errno(handle);
            if (IsTransient(code) || EndsTransactionError(code, m_RollbackOnTimeout)) {
                // Not this row's fault: the attempt ends and the batch is judged as a whole.
                error.Code = code;
                error.Message = mysql_error(handle);
                return false;
            }
        }
        // The log shows long values cut short; the rejected-rows file keeps them whole.
        const std::string logged = LoggedStatement(row, statement);
        // Server errors quote the logged form of the statement, with long values cut.
        if (message.empty()) message = StatementError(logged, mysql_error(handle));
        ++result.FailedCount;
        AddWriteError(rowNo, message, logged, &result.Messages);
        result.ErrorRows += std::string(kCrLf) + valueList;
        result.RowNumbers += " " + std::to_string(rowNo);
        result.RowNos.push_back(rowNo);
        // Once the allowance runs out, the remaining rows are listed as failed without being sent,
        // under a single message.
        if (SpendErrorAllowance(1) && r + 1 < batch.RowCount()) {
            // The item's error limit is exceeded: the rest of the batch is not tried.
            const auto rest = static_cast<int64_t>(batch.RowCount() - r - 1);
            AddWriteError(rowNo + 1, RowRange(rowNo + 1, rest) + " were not sent: the error limit was exceeded", "",
                          &result.Messages);
            for (std::size_t q = r + 1; q < batch.RowCount(); ++q) {
                for (std::size_t c = 0; c < batch.ColumnCount(); ++c) row[c] = batch.Cell(q, c);
                AddFailedRow(result, row, batch.FirstRowNo() + static_cast<int64_t>(q));
            }
            result.FailedCount += static_cast<int>(rest);
            break;
        }
    }
    // Returns true even when rows failed: failures are in `result`, and false means the attempt
    // itself has to end.
    return true;
}

// ---------------------------------------------------------------------------------------------
TOneByOneExecutor::TOneByOneExecutor() = default;
TOneByOneExecutor::~TOneByOneExecutor() = default;

// Only the pointer is stored; the executor does not take ownership of the connection.
void TOneByOneExecutor::SetQuery(TMysqlConnection* connection) { m_Connection = connection; }

void TOneByOneExecutor::Start() {
    TSqlCreator& creator = Creator();
    TMysqlConnection& connection = Connection();
    creator.SetNoBackslashEscapes(connection.NoBackslashEscapes());
    ReadServerLimits();
    m_RowsInTransaction = 0;
    m_DateValues.clear();
    // The commit count sets how often Write commits: once every m_BatchSize rows.
    m_BatchSize = creator.DBHelper().GetCommitCount();
    // Inside the writer's transaction this strategy neither starts nor commits one.
    m_UseTransaction = creator.DBHelper().UseTransaction() && !m_OuterTransaction;
    // A transaction left open on the connection is rolled back before this run starts its own.
    if (m_UseTransaction && connection.InTransaction()) connection.Rollback();
    m_Statement.reset();
    m_Sql = creator.GetWriteSql();
    const TSqlTemplate tmpl = creator.MakeTemplate(m_Sql);
    m_PlaceholderFields = tmpl.PlaceholderFields();
    m_Statement = connection.Prepare(tmpl.PlaceholderSql());
    if (m_UseTransaction) connection.StartTransaction();
    m_Row.assign(creator.FieldCount(), TSqlValue{});
    // Each parameter points at a field's text in m_Row, or is null for a null value; Write refills
    // them for every row.
    m_Params.assign(m_PlaceholderFields.size(), nullptr);
    m_CurrentRowIndex = -1;
}

void TOneByOneExecutor::NewRow() {
    for (auto& value : m_Row) {
        value.Kind = TSqlValueKind::Null;
        value.Text.clear();
    }
}

void TOneByOneExecutor::SetValue(int64_t, int fieldIndex, std::string_view value) {
    TSqlCreator& creator = Creator();
    try {
        auto& slot = m_Row.at(static_cast<std::size_t>(fieldIndex));
        if (creator.IsDateField(fieldIndex))
            m_DateValues += creator.FieldName(fieldIndex) + "=>\"" + std::string(Trim(value)) + "\"    ";
        creator.ConvertValue(fieldIndex, value, slot);
    } catch (const std::exception& e) {
        std::string name = fieldIndex >= 0 && static_cast<std::size_t>(fieldIndex) < creator.FieldCount()
                               ? creator.FieldName(fieldIndex)
                               : std::to_string(fieldIndex);
        throw EConvertError("TOneByOneExecutor.SetValue " + name + std::string(kCrLf) + e.what());
    }
}

void TOneByOneExecutor::Write(int64_t rowIndex) {
    m_CurrentRowIndex = rowIndex;
    TMysqlConnection& connection = Connection();
    // The size estimate is 64 bytes plus each bound value and 10 bytes: values of 100 and 20 bytes
    // give 64 + 110 + 30 = 204.
    uint64_t bytes = 64;
    for (std::size_t p = 0; p < m_PlaceholderFields.size(); ++p) {
        const TSqlValue& value = m_Row[static_cast<std::size_t>(m_PlaceholderFields[p])];
        m_Params[p] = value.Kind == TSqlValueKind::Null ? nullptr : &value.Text;
        bytes += value.Text.size() + 10;
    }
    std::string dateValues;
    // The date text is taken out before anything can throw, so it never carries over into the next
    // row.
    dateValues.swap(m_DateValues);
    // The server drops the connection on a statement over its packet limit: such a row is
    // refused here, unsent.
    if (bytes > PacketBudget(m_MaxPacket)) throw EDatabaseError(PacketTooLargeMessage(rowIndex + 1, bytes));
    try {
        m_Statement->Execute(m_Params);
        NoteWarnings(connection.Handle(), rowIndex + 1, rowIndex + 1);
    } catch (const EDatabaseError& e) {
        const unsigned code = e.ErrorCode();
        if (EndsTransactionError(code, m_RollbackOnTimeout)) {
            // The rows since the last commit went with the transaction (or with the line).
            m_Broken = true;
            // With a transaction, the rows since the last commit are lost as well: at row index
            // 249 with 49 uncommitted rows, 50 are lost, "Rows 201 to 250".
            const int64_t lost = m_UseTransaction ? m_RowsInTransaction + 1 : 1;
            const std::string range = RowRange(rowIndex + 2 - lost, lost);
            if (m_OuterTransaction)
                throw EWriteAborted("The server rolled back the transaction (" + Reason(code) + ") at row " +
                                        std::to_string(rowIndex + 1) + ": none of the rows of this run are kept" +
                                        std::string(kCrLf) + e.what(),
                                    1, 0, true, code);
            throw EWriteAborted(range + " were not written: " + Reason(code) + std::string(kCrLf) + e.what(), lost, 0,
                                false, code);
        }
        // The raw date values are logged only for the first rows, row indexes 0 to 20.
        if (rowIndex <= 20 && !dateValues.empty())
            TLog::Global().Error("In TUniDBWriter.Write, All Date: " + dateValues);
        // The statement's own text (with its parameter references) leads the message.
        const std::string what = e.what();
        // The driver's text is expected to start with the statement; it is replaced by m_Sql,
        // keeping the text after the first CRLF.
        const auto split = what.find(kCrLf);
        throw EDatabaseError(m_Sql + std::string(kCrLf) +
                                 (split == std::string::npos ? what : what.substr(split + kCrLf.size())),
                             code);
    }
    ++m_RowsInTransaction;
    m_RowsWritten += 1;
    // Commits fall on 1-based row numbers that are multiples of the commit count: with 1000, after
    // rows 1000, 2000, and so on.
    if (m_UseTransaction && (rowIndex + 1) % m_BatchSize == 0) {
        try {
            connection.Commit();
        } catch (const EDatabaseError& e) {
            m_Broken = true;
            const int64_t rows = m_RowsInTransaction;
            const std::string range = RowRange(rowIndex + 2 - rows, rows);
            // The uncommitted rows are taken back out of the written count.
            m_RowsWritten -= rows;
            // A connection lost during the commit leaves the outcome unknown, so these rows are
            // counted as unknown and not as not written.
            if (IsConnectionLostError(e.ErrorCode()))
                throw EWriteAborted(range + ": unknown whether the table holds them (the connection to the server was "
                                            "lost during their commit); they are not in the rejected-rows file" +
                                        std::string(kCrLf) + e.what(),
                                    0, rows, false, e.ErrorCode());
            throw EWriteAborted(range + " were not written: " + Reason(e.ErrorCode()) + std::string(kCrLf) + e.what(),
                                rows, 0, false, e.ErrorCode());
        }
        m_RowsInTransaction = 0;
        // A new transaction starts right away, so the next row is covered by one.
        connection.StartTransaction();
    }
}

void TOneByOneExecutor::Finish() {
    // The last partial group is committed only if the run is not broken.
    if (m_UseTransaction && !m_Broken && m_Connection && m_Connection->InTransaction()) m_Connection->Commit();
    m_Statement.reset();
    m_DateValues.clear();
}

// ---------------------------------------------------------------------------------------------
void TValuesArrayExecutor::Start() {
    TSqlCreator& creator = Creator();
    creator.SetNoBackslashEscapes(Connection().NoBackslashEscapes());
    std::string sql = creator.GetWriteSql();
    // Only SQL that begins with exactly "insert into" (11 characters) becomes "insert ignore
    // into".
    if (sql.rfind("insert into", 0) == 0) sql = "insert ignore into" + sql.substr(11);
    // The value line starts after the column list's line break.
    const auto values = sql.find("\r\n  values");
    // The 10 added characters keep "\r\n  values" in the head; without that text the whole SQL
    // becomes the head.
    m_Head = sql.substr(0, values == std::string::npos ? sql.size() : values + 10);
    std::string valueList;
    for (std::size_t i = 0; i < creator.FieldCount(); ++i) {
        if (i > 0) valueList += ',';
        valueList += creator.GetParamExpression(static_cast<int>(i));
    }
    m_ValueListTemplate = creator.MakeTemplate(valueList);
    // This strategy always sends 100 rows per statement.
    m_BatchSize = 100;
    m_Row.assign(creator.FieldCount(), TSqlValue{});
    m_Rows.clear();
}

void TValuesArrayExecutor::NewRow() {
    for (auto& value : m_Row) value = TSqlValue{};
}

void TValuesArrayExecutor::SetValue(int64_t, int fieldIndex, std::string_view value) {
    try {
        Creator().ConvertValue(fieldIndex, value, m_Row.at(static_cast<std::size_t>(fieldIndex)));
    } catch (const std::exception& e) {
        throw EConvertError("TValuesArrayExecutor.SetValue " + Creator().FieldName(fieldIndex) + std::string(kCrLf) +
                            e.what());
    }
}

void TValuesArrayExecutor::Write(int64_t rowIndex) {
    m_CurrentRowIndex = rowIndex;
    std::vector<const TSqlValue*> values(m_Row.size());
    for (std::size_t i = 0; i < m_Row.size(); ++i) values[i] = &m_Row[i];
    // Each row is turned into its literal value list when it is written, so the row buffer can be
    // reused right away.
    m_Rows.push_back(Creator().FillTemplate(m_ValueListTemplate, values));
    if (static_cast<int>(m_Rows.size()) >= m_BatchSize) RunBatchSql();
}

void TValuesArrayExecutor::FlushBatch() {
    if (!m_Rows.empty()) RunBatchSql();
}

void TValuesArrayExecutor::RunBatchSql() {
    std::vector<std::string> rows;
    rows.swap(m_Rows);
    std::string sql = m_Head;
    // Rows are joined as CRLF " (...)" with a comma after each row except the last.
    for (std::size_t i = 0; i < rows.size(); ++i) sql += std::string(kCrLf) + " (" + rows[i] + ")" + (i + 1 < rows.size() ? "," : "");
    TMysqlConnection& connection = Connection();
    BeginBatch();
    try {
        connection.Execute(sql);
        CommitBatch();
        return;
    } catch (const EDatabaseError& e) {
        // After the rollback each row is sent again as its own statement, to find the ones the
        // server refuses.
        RollbackBatch();
        TLog::Global().Debug("TValuesArrayExecutor.RunBatchSql " + std::string(kCrLf) + e.what());
    }
    m_FailedCount = 0;
    m_ErrorRows.clear();
    m_ErrorRowNumbers.clear();
    m_ErrorMessages.clear();
    std::string numbers;
    // m_CurrentRowIndex is the 0-based index of the last row, so with 100 rows ending at index 199
    // the first row number is 101.
    const int64_t first = m_CurrentRowIndex + 2 - static_cast<int64_t>(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string statement = m_Head + std::string(kCrLf) + " (" + rows[i] + ")";
        try {
            connection.Execute(statement);
        } catch (const EDatabaseError& e) {
            ++m_FailedCount;
            AddWriteError(first + static_cast<int64_t>(i), e.what(), statement);
            m_ErrorRows += std::string(kCrLf) + rows[i];
            m_ErrorRowNumbers.push_back(first + static_cast<int64_t>(i));
            numbers += " " + std::to_string(first + static_cast<int64_t>(i));
        }
    }
    // Throws only if some row failed; the other rows of the batch were written one by one.
    if (m_FailedCount > 0) throw EDatabaseError("Write error at index: " + numbers);
}

// ---------------------------------------------------------------------------------------------
void TSimpleUpsertExecutor::Start() {
    TSqlCreator& creator = Creator();
    creator.SetNoBackslashEscapes(Connection().NoBackslashEscapes());
    creator.Prepare();
    m_Update = creator.MakeTemplate(creator.GetUpdateSql());
    m_Insert = creator.MakeTemplate(creator.GetInsertSql());
    m_Row.assign(creator.FieldCount(), TSqlValue{});
    // m_Set records which fields this row set; fields that were not set reach the templates as
    // null pointers.
    m_Set.assign(creator.FieldCount(), false);
}

void TSimpleUpsertExecutor::NewRow() {
    for (auto& value : m_Row) value = TSqlValue{};
    m_Set.assign(m_Set.size(), false);
}

void TSimpleUpsertExecutor::SetValue(int64_t, int fieldIndex, std::string_view value) {
    try {
        Creator().ConvertValue(fieldIndex, value, m_Row.at(static_cast<std::size_t>(fieldIndex)));
        m_Set[static_cast<std::size_t>(fieldIndex)] = true;
    } catch (const std::exception& e) {
        throw EConvertError("TSimpleUpsertExecutor.SetValue " + Creator().FieldName(fieldIndex) + std::string(kCrLf) +
                            e.what());
    }
}

void TSimpleUpsertExecutor::Write(int64_t rowIndex) {
    m_CurrentRowIndex = rowIndex;
    std::vector<const TSqlValue*> values(m_Row.size(), nullptr);
    for (std::size_t i = 0; i < m_Row.size(); ++i)
        if (m_Set[i]) values[i] = &m_Row[i];
    TMysqlConnection& connection = Connection();
    const std::string update = Creator().FillTemplate(m_Update, values);
    // A positive affected count means the update hit a row, and no insert is tried.
    if (connection.Execute(update) > 0) return;
    // No row changed: either none has the key or the row already holds these values.
    const std::string insert = Creator().FillTemplate(m_Insert, values);
    try {
        connection.Execute(insert);
    } catch (const EDatabaseError& e) {
        // Only an error whose text contains "Duplicate entry" is swallowed; any other error is
        // rethrown.
        if (std::string(e.what()).find("Duplicate entry") == std::string::npos) throw;
    }
}

// ---------------------------------------------------------------------------------------------
void TLoaderExecutor::Start() {
    TSqlCreator& creator = Creator();
    creator.SetNoBackslashEscapes(Connection().NoBackslashEscapes());
    const std::string sql = creator.GetInsertSqlPrepared();
    m_Template = creator.MakeTemplate(sql);
    const TDBHelper& helper = creator.DBHelper();
    std::string columns, sets;
    for (std::size_t i = 0; i < creator.FieldCount(); ++i) {
        const int f = static_cast<int>(i);
        if (i > 0) columns += ',';
        const std::string& expr = creator.GetParamExpression(f);
        const std::string ref = ":" + creator.GetParamName(f);
        // A field whose expression is just its parameter loads straight into its column. Otherwise
        // it loads into @v<i>, and a SET clause applies the expression, with @v<i> in place of the
        // parameter.
        if (expr == ref) {
            columns += helper.QuoteName(creator.FieldName(f));
        } else {
            const std::string var = "@v" + std::to_string(i);
            columns += var;
            std::string e = expr;
            // Only the first occurrence of the parameter in the expression is replaced.
            e.replace(e.find(ref), ref.size(), var);
            sets += std::string(sets.empty() ? " SET " : ",") + helper.QuoteName(creator.FieldName(f)) + "=" + e;
        }
    }
    // The file name is only a label in the statement, since the rows come from memory through
    // LoadDataFromMemory; the tab, newline and backslash settings match the escaping done in
    // Write.
    m_LoadSql = "LOAD DATA LOCAL INFILE 'ostrella-rows' INTO TABLE " + creator.GetQualifiedTableName() +
                " CHARACTER SET utf8mb4 FIELDS TERMINATED BY '\\t' ESCAPED BY '\\\\' LINES TERMINATED BY '\\n' (" +
                columns + ")" + sets;
    // This strategy always loads 2000 rows per statement.
    m_BatchSize = 2000;
    m_Row.assign(creator.FieldCount(), TSqlValue{});
    m_Rows.clear();
    m_Data.clear();
}

void TLoaderExecutor::NewRow() {
    for (auto& value : m_Row) value = TSqlValue{};
}

void TLoaderExecutor::SetValue(int64_t, int fieldIndex, std::string_view value) {
    try {
        Creator().ConvertValue(fieldIndex, value, m_Row.at(static_cast<std::size_t>(fieldIndex)));
    } catch (const std::exception& e) {
        throw EConvertError("TLoaderExecutor.SetValue " + Creator().FieldName(fieldIndex) + std::string(kCrLf) +
                            e.what());
    }
}

void TLoaderExecutor::Write(int64_t rowIndex) {
    m_CurrentRowIndex = rowIndex;
    for (std::size_t i = 0; i < m_Row.size(); ++i) {
        if (i > 0) m_Data += '\t';
        const TSqlValue& value = m_Row[i];
        if (value.Kind == TSqlValueKind::Null) {
            // \N is the null marker in this LOAD DATA format.
            m_Data += "\\N";
            continue;
        }
        // Backslash, tab, newline and NUL are escaped, so a value can never end its field or line
        // early.
        for (const char c : value.Text) {
            switch (c) {
            case '\\': m_Data += "\\\\"; break;
            case '\t': m_Data += "\\t"; break;
            case '\n': m_Data += "\\n"; break;
            case '\0': m_Data += "\\0"; break;
            default: m_Data += c;
            }
        }
    }
    m_Data += '\n';
    // The converted row is kept so the batch can be retried row by row.
    m_Rows.push_back(m_Row);
    if (static_cast<int>(m_Rows.size()) >= m_BatchSize) LoadRows();
}

void TLoaderExecutor::FlushBatch() {
    if (!m_Rows.empty()) LoadRows();
}

void TLoaderExecutor::LoadRows() {
    std::vector<std::vector<TSqlValue>> rows;
    rows.swap(m_Rows);
    std::string data;
    data.swap(m_Data);
    TMysqlConnection& connection = Connection();
    MYSQL* handle = connection.Handle();
    BeginBatch();
    bool loaded = false;
    try {
        // The load counts as clean only if the affected rows equal the rows sent and no warning
        // was raised.
        const uint64_t affected = connection.LoadDataFromMemory(m_LoadSql, data);
        // LOCAL turns bad values into warnings: any warning means a row is not as given.
        loaded = affected == rows.size() && mysql_warning_count(handle) == 0;
    } catch (const EDatabaseError& e) {
        TLog::Global().Debug("TLoaderExecutor.LoadRows " + std::string(kCrLf) + e.what());
    }
    if (loaded) {
        CommitBatch();
        return;
    }
    RollbackBatch();
    m_FailedCount = 0;
    m_ErrorRows.clear();
    m_ErrorRowNumbers.clear();
    m_ErrorMessages.clear();
    std::string numbers;
    // The first row number is worked out from the last row index: 2000 rows ending at index 3999
    // start at row 2001.
    const int64_t first = m_CurrentRowIndex + 2 - static_cast<int64_t>(rows.size());
    std::vector<const TSqlValue*> values;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        values.assign(rows[r].size(), nullptr);
        for (std::size_t i = 0; i < rows[r].size(); ++i) values[i] = &rows[r][i];
        const std::string statement = Creator().FillTemplate(m_Template, values);
        try {
            connection.Execute(statement);
        } catch (const EDatabaseError& e) {
            const int64_t rowNo = first + static_cast<int64_t>(r);
            ++m_FailedCount;
            AddWriteError(rowNo, e.what(), statement);
            // The rejected-rows text is the part of the statement between "values (" and ") ".
            m_ErrorRows += std::string(kCrLf) + TextBetween(statement, "values (", ") ");
            m_ErrorRowNumbers.push_back(rowNo);
            numbers += " " + std::to_string(rowNo);
        }
    }
    if (m_FailedCount > 0) throw EDatabaseError("Write error at index: " + numbers);
}

}  // namespace ostrella
