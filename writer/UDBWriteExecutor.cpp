// Write strategies over Connector/C.
#include "writer/UDBWriteExecutor.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <mysql.h>

#include "connection/UDBHelper.h"
#include "connection/UMysqlConnection.h"
#include "logging/ULog.h"
#include "util/UErrors.h"
#include "util/UStringUtils.h"
#include "util/UUnicode.h"
#include "schema/UTableStruct.h"

namespace ostrella {

namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string StatementError(std::string_view sql, const char* message) {
    return std::string(sql) + std::string(kCrLf) + (message ? message : "");
}

// Whether the table's engine has no transactions; false when that cannot be told (a view, no
// privilege), which keeps the usual handling.
bool HasNoTransactions(TMysqlConnection& connection, const std::string& qualifiedTable) {
    try {
        const TMysqlResult ddl = connection.Query("SHOW CREATE TABLE " + qualifiedTable);
        if (ddl.RowCount() == 0 || ddl.ColumnCount() < 2) return false;
        const std::string& text = ddl.Value(0, 1);
        const auto at = text.rfind(") ENGINE=");
        if (at == std::string::npos) return false;
        std::string engine;
        for (std::size_t i = at + 9; i < text.size(); ++i) {
            const char c = text[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) break;
            engine += c;
        }
        if (engine.empty()) return false;
        const TMysqlResult info =
            connection.Query("SELECT TRANSACTIONS FROM information_schema.ENGINES WHERE ENGINE = '" + engine + "'");
        return info.RowCount() > 0 && UpperCase(info.Value(0, 0)) == "NO";
    } catch (const EDatabaseError&) {
        return false;
    }
}

std::string LoadTypeOf(const TSqlCreator& creator) {
    return creator.TableStruct() ? LowerCase(creator.TableStruct()->LoadType) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
TDBWriteExecutor::TDBWriteExecutor() = default;
TDBWriteExecutor::~TDBWriteExecutor() = default;

std::string TDBWriteExecutor::GetErrorMessage() const {
    std::string r;
    for (std::size_t i = 0; i < m_ErrorMessages.size(); ++i) {
        if (i > 0) r += kCrLf;
        r += m_ErrorMessages[i];
    }
    return r;
}

std::vector<std::string> TDBWriteExecutor::TakeWarnings() {
    std::vector<std::string> taken;
    if (!m_HasWarnings.load(std::memory_order_acquire)) return taken;
    std::lock_guard lock(m_ErrorMutex);
    taken.swap(m_Warnings);
    m_HasWarnings.store(false, std::memory_order_release);
    return taken;
}

void TDBWriteExecutor::NoteWarnings(st_mysql* handle, int64_t firstRowNo, int64_t lastRowNo) {
    if (mysql_warning_count(handle) == 0) return;
    std::string text = "Server warnings for " +
                       (firstRowNo == lastRowNo ? "row " + std::to_string(firstRowNo)
                                                : "rows " + std::to_string(firstRowNo) + ".." + std::to_string(lastRowNo)) +
                       ":";
    if (mysql_query(handle, "SHOW WARNINGS") == 0) {
        if (MYSQL_RES* result = mysql_store_result(handle)) {
            while (MYSQL_ROW row = mysql_fetch_row(result)) {
                if (mysql_num_fields(result) < 3) break;
                text += std::string(kCrLf) + (row[0] ? row[0] : "") + " " + (row[1] ? row[1] : "") + ": " + (row[2] ? row[2] : "");
            }
            mysql_free_result(result);
        }
    }
    std::lock_guard lock(m_ErrorMutex);
    m_Warnings.push_back(std::move(text));
    m_HasWarnings.store(true, std::memory_order_release);
}

TMysqlConnection& TDBWriteExecutor::Connection() const {
    if (!m_Connection || !m_Connection->Connected()) throw EOstrellaError("No database connection");
    return *m_Connection;
}

TSqlCreator& TDBWriteExecutor::Creator() const {
    if (!m_SqlCreator) throw EOstrellaError(ClassName() + ": no SQL generator");
    return *m_SqlCreator;
}

void TDBWriteExecutor::AddWriteError(int64_t rowNo, const std::string& message, const std::string& statement,
                                     std::vector<std::string>* sink) {
    std::lock_guard lock(m_ErrorMutex);
    std::vector<std::string>& messages = sink ? *sink : m_ErrorMessages;
    if (m_MessageCounter == 50) {
        messages.push_back("Write Error Count>50");
        ++m_MessageCounter;
    }
    if (m_MessageCounter > 50) return;
    std::string line = "At: " + std::to_string(rowNo) + ", " + message;
    if (message.find("ORA-12899") == std::string::npos) line += std::string(kCrLf) + statement;
    TLog::Global().Error(line);
    messages.push_back(std::move(line));
    ++m_MessageCounter;
}

void TDBWriteExecutor::BeginBatch() {
    if (m_OuterTransaction) Connection().Execute("SAVEPOINT ostrella_batch");
    else Connection().StartTransaction();
}

void TDBWriteExecutor::CommitBatch() {
    if (!m_OuterTransaction) Connection().Commit();
}

void TDBWriteExecutor::RollbackBatch() {
    if (m_OuterTransaction) Connection().Execute("ROLLBACK TO SAVEPOINT ostrella_batch");
    else Connection().Rollback();
}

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
    m_Columns.assign(columnCount, TColumn{});
    m_RowCount = 0;
}

void TWriteBatch::AddRow(const std::vector<TSqlValue>& row) {
    for (std::size_t i = 0; i < m_Columns.size(); ++i) {
        auto& column = m_Columns[i];
        const TSqlValue& value = row[i];
        column.offsets.push_back(column.text.size());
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
    if (value.Kind != TSqlValueKind::Null) value.Text.assign(c.text, c.offsets[row], c.lengths[row]);
    return value;
}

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
    StopWorker();
    if (m_Stmt) mysql_stmt_close(m_Stmt);
}

void TBatchOperateExecutor::Start() {
    TSqlCreator& creator = Creator();
    TMysqlConnection& connection = Connection();
    creator.SetNoBackslashEscapes(connection.NoBackslashEscapes());
    const std::string loadType = LoadTypeOf(creator);
    m_IsInsert = loadType != "update" && loadType != "upsert";
    const std::string sql = m_IsInsert ? creator.GetInsertSqlPrepared() : creator.GetWriteSql();
    m_Template = creator.MakeTemplate(sql);
    std::string valueList;
    for (std::size_t i = 0; i < creator.FieldCount(); ++i) {
        if (i > 0) valueList += ',';
        valueList += creator.GetParamExpression(static_cast<int>(i));
    }
    m_ValueListTemplate = creator.MakeTemplate(valueList);
    m_StatementHead = sql.substr(0, sql.find(kCrLf)) + "  values";
    m_PlaceholderFields = m_Template.PlaceholderFields();

    int weight = 0;
    for (std::size_t i = 0; i < creator.FieldCount(); ++i) {
        const int f = static_cast<int>(i);
        weight += creator.IsLobField(f) ? 5 : creator.IsDateField(f) ? 2 : 1;
    }
    m_BatchSize = m_BatchSizeOverride > 0 ? m_BatchSizeOverride : BatchSizeOfWeight(weight);

    m_NonTransactional = m_IsInsert && HasNoTransactions(connection, creator.GetQualifiedTableName());

    if (m_Stmt) mysql_stmt_close(m_Stmt);
    m_Stmt = mysql_stmt_init(connection.Handle());
    const std::string placeholderSql = m_Template.PlaceholderSql();
    if (!m_Stmt) throw EDatabaseError(StatementError(sql, "Out of memory"));
    if (mysql_stmt_prepare(m_Stmt, placeholderSql.data(), static_cast<unsigned long>(placeholderSql.size())))
        throw EDatabaseError(StatementError(sql, mysql_stmt_error(m_Stmt)));

    m_Row.assign(creator.FieldCount(), TSqlValue{});
    m_Filling = std::make_unique<TWriteBatch>(creator.FieldCount());
    m_Sending = std::make_unique<TWriteBatch>(creator.FieldCount());
    m_RowsInBatch = 0;
    m_CurrentRowIndex = -1;
    m_ExecutionCount = 0;
    m_Pending.clear();
    m_FailedCount = 0;
    m_ErrorRows.clear();
    m_ErrorRowNumbers.clear();
    m_ErrorMessages.clear();
    if (m_BackgroundSend) {
        StopWorker();
        m_StopWorker = false;
        m_WorkPending = false;
        m_Worker = std::thread([this] { WorkerLoop(); });
    }
}

void TBatchOperateExecutor::NewRow() {
    for (auto& value : m_Row) {
        value.Kind = TSqlValueKind::Null;
        value.Text.clear();
    }
}

void TBatchOperateExecutor::SetValue(int64_t, int fieldIndex, std::string_view value) {
    try {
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
    if (m_RowsInBatch == 0) m_Filling->SetFirstRowNo(rowIndex + 1);
    m_Filling->AddRow(m_Row);
    ++m_RowsInBatch;
    if (m_RowsInBatch >= m_BatchSize) {
        SubmitBatch();
        RaisePending();
    }
}

void TBatchOperateExecutor::FlushBatch() {
    if (m_RowsInBatch > 0) SubmitBatch();
    WaitForWorker();
    RaisePending();
}

void TBatchOperateExecutor::Finish() {
    WaitForWorker();
    StopWorker();
    m_Pending.clear();
    if (m_Stmt) {
        mysql_stmt_close(m_Stmt);
        m_Stmt = nullptr;
    }
}

void TBatchOperateExecutor::SubmitBatch() {
    WaitForWorker();
    std::swap(m_Filling, m_Sending);
    m_Filling->Clear();
    m_RowsInBatch = 0;
    if (m_BackgroundSend && m_Worker.joinable()) {
        {
            std::lock_guard lock(m_Mutex);
            m_WorkPending = true;
        }
        m_Cond.notify_all();
    } else {
        TBatchResult result;
        RunBatch(*m_Sending, result);
        if (result.FailedCount > 0) m_Pending.push_back(std::move(result));
    }
}

void TBatchOperateExecutor::WaitForWorker() {
    if (!m_Worker.joinable()) return;
    std::unique_lock lock(m_Mutex);
    m_Cond.wait(lock, [this] { return !m_WorkPending; });
}

void TBatchOperateExecutor::WorkerLoop() {
    for (;;) {
        std::unique_lock lock(m_Mutex);
        m_Cond.wait(lock, [this] { return m_WorkPending || m_StopWorker; });
        if (!m_WorkPending && m_StopWorker) return;
        lock.unlock();
        TBatchResult result;
        try {
            RunBatch(*m_Sending, result);
        } catch (const std::exception& e) {
            // Nothing of the batch is known to be written: every row counts as failed.
            result.FailedCount = static_cast<int>(m_Sending->RowCount());
            AddWriteError(m_Sending->FirstRowNo(), e.what(), "", &result.Messages);
        }
        lock.lock();
        if (result.FailedCount > 0) m_Pending.push_back(std::move(result));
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
    m_Worker.join();
}

void TBatchOperateExecutor::RaisePending() {
    std::vector<TBatchResult> pending;
    {
        std::lock_guard lock(m_Mutex);
        pending.swap(m_Pending);
    }
    if (pending.empty()) return;
    m_FailedCount = 0;
    m_ErrorRows.clear();
    m_ErrorRowNumbers.clear();
    m_ErrorMessages.clear();
    std::string numbers;
    for (const auto& result : pending) {
        m_ErrorMessages.insert(m_ErrorMessages.end(), result.Messages.begin(), result.Messages.end());
        m_FailedCount += result.FailedCount;
        m_ErrorRows += result.ErrorRows;
        m_ErrorRowNumbers.insert(m_ErrorRowNumbers.end(), result.RowNos.begin(), result.RowNos.end());
        numbers += result.RowNumbers;
    }
    throw EDatabaseError("Write error at index: " + numbers);
}

int64_t TBatchOperateExecutor::CountTableRows(st_mysql* handle) const {
    const std::string sql = "SELECT COUNT(*) FROM " + Creator().GetQualifiedTableName();
    if (mysql_real_query(handle, sql.data(), static_cast<unsigned long>(sql.size())) != 0) return -1;
    MYSQL_RES* result = mysql_store_result(handle);
    if (result == nullptr) return -1;
    int64_t count = -1;
    if (MYSQL_ROW row = mysql_fetch_row(result); row && row[0]) count = std::stoll(row[0]);
    mysql_free_result(result);
    return count;
}

bool TBatchOperateExecutor::ExecuteArray(TWriteBatch& batch, std::string& message, std::size_t& kept) {
    MYSQL* handle = Connection().Handle();
    const std::size_t rows = batch.RowCount();
    kept = 0;
    // A table without transactions keeps the rows an array wrote before its failing row: the
    // count before and after tells how many, so that they are not written twice.
    const int64_t before = m_NonTransactional ? CountTableRows(handle) : -1;
    std::vector<MYSQL_BIND> binds(m_PlaceholderFields.size());
    for (auto& column : batch.m_Columns) {
        column.pointers.resize(rows);
        for (std::size_t r = 0; r < rows; ++r) column.pointers[r] = column.text.data() + column.offsets[r];
    }
    for (std::size_t p = 0; p < m_PlaceholderFields.size(); ++p) {
        auto& column = batch.m_Columns[static_cast<std::size_t>(m_PlaceholderFields[p])];
        auto& bind = binds[p];
        std::memset(&bind, 0, sizeof bind);
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = column.pointers.data();
        bind.length = column.lengths.data();
        bind.u.indicator = column.indicators.data();
    }
    auto fail = [&](const char* text) {
        message = text;
        if (m_OuterTransaction) mysql_query(handle, "ROLLBACK TO SAVEPOINT ostrella_batch");
        else if ((handle->server_status & SERVER_STATUS_IN_TRANS) != 0) mysql_rollback(handle);
        if (before >= 0) {
            const int64_t after = CountTableRows(handle);
            if (after > before) kept = std::min(rows, static_cast<std::size_t>(after - before));
        }
        return false;
    };
    // A failed array execution must leave none of its rows. The array goes to the server as one
    // statement, so under autocommit the server commits it whole or rolls all of it back, and no
    // extra round trips are needed. Otherwise the batch gets its own transaction, and inside the
    // writer's transaction a savepoint.
    const bool ownCommit = !m_OuterTransaction && (handle->server_status & SERVER_STATUS_AUTOCOMMIT) != 0 &&
                           (handle->server_status & SERVER_STATUS_IN_TRANS) == 0;
    if (!ownCommit && mysql_query(handle, m_OuterTransaction ? "SAVEPOINT ostrella_batch" : "START TRANSACTION")) {
        message = mysql_error(handle);
        return false;
    }
    auto arraySize = static_cast<unsigned int>(rows);
    if (mysql_stmt_attr_set(m_Stmt, STMT_ATTR_ARRAY_SIZE, &arraySize)) return fail(mysql_stmt_error(m_Stmt));
    if (!binds.empty() && mysql_stmt_bind_param(m_Stmt, binds.data())) return fail(mysql_stmt_error(m_Stmt));
    if (mysql_stmt_execute(m_Stmt)) {
        const std::string error = mysql_stmt_error(m_Stmt);
        return fail(error.c_str());
    }
    const bool warned = mysql_warning_count(handle) > 0;
    if (warned) NoteWarnings(handle, batch.FirstRowNo(), batch.FirstRowNo() + static_cast<int64_t>(rows) - 1);
    if (!ownCommit && !m_OuterTransaction && mysql_commit(handle)) return fail(mysql_error(handle));
    ++m_ExecutionCount;
    return true;
}

void TBatchOperateExecutor::RunBatch(TWriteBatch& batch, TBatchResult& result) {
    if (batch.RowCount() == 0) return;
    std::string message;
    std::size_t kept = 0;
    if (ExecuteArray(batch, message, kept)) return;
    auto& log = TLog::Global();
    if (log.IsEnabled(TLogLevel::Debug))
        log.Debug("TBatchOperateExecutor.ExecureBatch " + std::string(kCrLf) + message);
    RunRowsSingly(batch, result, kept);
}

std::string TBatchOperateExecutor::RowStatement(const std::vector<TSqlValue>& row, std::string& valueList) const {
    std::vector<const TSqlValue*> values(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) values[i] = &row[i];
    valueList = Creator().FillTemplate(m_ValueListTemplate, values);
    if (m_IsInsert) return m_StatementHead + std::string(kCrLf) + " (" + valueList + ") ";
    return Creator().FillTemplate(m_Template, values);
}

std::string TBatchOperateExecutor::LoggedStatement(std::vector<TSqlValue> row, const std::string& statement) const {
    bool cut = false;
    for (TSqlValue& value : row) {
        if (value.Kind == TSqlValueKind::Null || value.Text.size() <= kLoggedValueChars) continue;
        std::string shown = CutForLog(value.Text);
        if (shown == value.Text) continue;  // long in bytes, not in characters
        value.Text = std::move(shown);
        value.Kind = TSqlValueKind::Text;
        cut = true;
    }
    if (!cut) return statement;
    std::string valueList;
    return RowStatement(row, valueList);
}

void TBatchOperateExecutor::RunRowsSingly(TWriteBatch& batch, TBatchResult& result, std::size_t from) {
    MYSQL* handle = Connection().Handle();
    std::vector<TSqlValue> row(batch.ColumnCount());
    for (std::size_t r = from; r < batch.RowCount(); ++r) {
        for (std::size_t c = 0; c < batch.ColumnCount(); ++c) row[c] = batch.Cell(r, c);
        std::string valueList;
        const std::string statement = RowStatement(row, valueList);
        const int64_t rowNo = batch.FirstRowNo() + static_cast<int64_t>(r);
        if (mysql_real_query(handle, statement.data(), static_cast<unsigned long>(statement.size())) == 0) {
            if (MYSQL_RES* res = mysql_store_result(handle)) mysql_free_result(res);
            NoteWarnings(handle, rowNo, rowNo);
            continue;
        }
        const std::string error = mysql_error(handle);
        ++result.FailedCount;
        // The log shows long values cut short; the rejected-rows file keeps them whole.
        const std::string logged = LoggedStatement(row, statement);
        AddWriteError(rowNo, StatementError(logged, error.c_str()), logged, &result.Messages);
        result.ErrorRows += std::string(kCrLf) + valueList;
        result.RowNumbers += " " + std::to_string(rowNo);
        result.RowNos.push_back(rowNo);
    }
}

// ---------------------------------------------------------------------------------------------
TOneByOneExecutor::TOneByOneExecutor() = default;
TOneByOneExecutor::~TOneByOneExecutor() = default;

void TOneByOneExecutor::SetQuery(TMysqlConnection* connection) { m_Connection = connection; }

void TOneByOneExecutor::Start() {
    TSqlCreator& creator = Creator();
    TMysqlConnection& connection = Connection();
    creator.SetNoBackslashEscapes(connection.NoBackslashEscapes());
    m_DateValues.clear();
    m_BatchSize = creator.DBHelper().GetCommitCount();
    // Inside the writer's transaction this strategy neither starts nor commits one.
    m_UseTransaction = creator.DBHelper().UseTransaction() && !m_OuterTransaction;
    if (m_UseTransaction && connection.InTransaction()) connection.Rollback();
    m_Statement.reset();
    m_Sql = creator.GetWriteSql();
    const TSqlTemplate tmpl = creator.MakeTemplate(m_Sql);
    m_PlaceholderFields = tmpl.PlaceholderFields();
    m_Statement = connection.Prepare(tmpl.PlaceholderSql());
    if (m_UseTransaction) connection.StartTransaction();
    m_Row.assign(creator.FieldCount(), TSqlValue{});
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
    for (std::size_t p = 0; p < m_PlaceholderFields.size(); ++p) {
        const TSqlValue& value = m_Row[static_cast<std::size_t>(m_PlaceholderFields[p])];
        m_Params[p] = value.Kind == TSqlValueKind::Null ? nullptr : &value.Text;
    }
    std::string dateValues;
    dateValues.swap(m_DateValues);
    try {
        m_Statement->Execute(m_Params);
        NoteWarnings(connection.Handle(), rowIndex + 1, rowIndex + 1);
    } catch (const EDatabaseError& e) {
        if (rowIndex <= 20 && !dateValues.empty())
            TLog::Global().Error("In TUniDBWriter.Write, All Date: " + dateValues);
        // The statement's own text (with its parameter references) leads the message.
        const std::string what = e.what();
        const auto split = what.find(kCrLf);
        throw EDatabaseError(m_Sql + std::string(kCrLf) +
                             (split == std::string::npos ? what : what.substr(split + kCrLf.size())));
    }
    if (m_UseTransaction && (rowIndex + 1) % m_BatchSize == 0) {
        connection.Commit();
        connection.StartTransaction();
    }
}

void TOneByOneExecutor::Finish() {
    if (m_UseTransaction && m_Connection && m_Connection->InTransaction()) m_Connection->Commit();
    m_Statement.reset();
    m_DateValues.clear();
}

// ---------------------------------------------------------------------------------------------
void TValuesArrayExecutor::Start() {
    TSqlCreator& creator = Creator();
    creator.SetNoBackslashEscapes(Connection().NoBackslashEscapes());
    std::string sql = creator.GetWriteSql();
    if (sql.rfind("insert into", 0) == 0) sql = "insert ignore into" + sql.substr(11);
    // The value line starts after the column list's line break.
    const auto values = sql.find("\r\n  values");
    m_Head = sql.substr(0, values == std::string::npos ? sql.size() : values + 10);
    std::string valueList;
    for (std::size_t i = 0; i < creator.FieldCount(); ++i) {
        if (i > 0) valueList += ',';
        valueList += creator.GetParamExpression(static_cast<int>(i));
    }
    m_ValueListTemplate = creator.MakeTemplate(valueList);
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
    for (std::size_t i = 0; i < rows.size(); ++i) sql += std::string(kCrLf) + " (" + rows[i] + ")" + (i + 1 < rows.size() ? "," : "");
    TMysqlConnection& connection = Connection();
    BeginBatch();
    try {
        connection.Execute(sql);
        CommitBatch();
        return;
    } catch (const EDatabaseError& e) {
        RollbackBatch();
        TLog::Global().Debug("TValuesArrayExecutor.RunBatchSql " + std::string(kCrLf) + e.what());
    }
    m_FailedCount = 0;
    m_ErrorRows.clear();
    m_ErrorRowNumbers.clear();
    m_ErrorMessages.clear();
    std::string numbers;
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
    if (connection.Execute(update) > 0) return;
    // No row changed: either none has the key or the row already holds these values.
    const std::string insert = Creator().FillTemplate(m_Insert, values);
    try {
        connection.Execute(insert);
    } catch (const EDatabaseError& e) {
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
        if (expr == ref) {
            columns += helper.QuoteName(creator.FieldName(f));
        } else {
            const std::string var = "@v" + std::to_string(i);
            columns += var;
            std::string e = expr;
            e.replace(e.find(ref), ref.size(), var);
            sets += std::string(sets.empty() ? " SET " : ",") + helper.QuoteName(creator.FieldName(f)) + "=" + e;
        }
    }
    m_LoadSql = "LOAD DATA LOCAL INFILE 'ostrella-rows' INTO TABLE " + creator.GetQualifiedTableName() +
                " CHARACTER SET utf8mb4 FIELDS TERMINATED BY '\\t' ESCAPED BY '\\\\' LINES TERMINATED BY '\\n' (" +
                columns + ")" + sets;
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
            m_Data += "\\N";
            continue;
        }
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
            m_ErrorRows += std::string(kCrLf) + TextBetween(statement, "values (", ") ");
            m_ErrorRowNumbers.push_back(rowNo);
            numbers += " " + std::to_string(rowNo);
        }
    }
    if (m_FailedCount > 0) throw EDatabaseError("Write error at index: " + numbers);
}

}  // namespace ostrella
