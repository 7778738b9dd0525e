// Database writer over a connection.
#include "writer/UUniDBWriter.h"

#include "connection/UDBHelper.h"
#include "connection/UMysqlConnection.h"
#include "util/UErrors.h"
#include "util/UUnicode.h"

namespace ostrella {

TUniDBWriter::TUniDBWriter() = default;
TUniDBWriter::~TUniDBWriter() = default;

std::unique_ptr<TDBWriteExecutor> TUniDBWriter::CreateExecutor(std::string_view writeMode) {
    if (writeMode == "loader") return std::make_unique<TLoaderExecutor>();
    if (writeMode == "batch_operate") return std::make_unique<TBatchOperateExecutor>();
    if (writeMode == "values_array") return std::make_unique<TValuesArrayExecutor>();
    if (writeMode == "simple_upsert") return std::make_unique<TSimpleUpsertExecutor>();
    return std::make_unique<TOneByOneExecutor>();
}

bool TUniDBWriter::EmptiesTarget() const { return LowerCase(LoadType()) == "replace"; }

std::vector<std::string> TUniDBWriter::TakeWarnings() {
    return m_Executor ? m_Executor->TakeWarnings() : std::vector<std::string>();
}

void TUniDBWriter::BeforeWork() {
    m_RowCounter = 0;
    m_Skip = false;
    m_OneTransaction = false;
    if (GetFieldNames().Empty()) throw EOstrellaError("FieldNames is not init.");
    DoBeforeWork();
    if (m_Skip) return;
    if (!m_Connection || !m_Connection->Connected()) throw EOstrellaError("No database connection");
    if (LowerCase(LoadType()) == "replace" && !m_Restarting) EmptyTable();
    DoAfterEmpty();
    ChooseWriteMode();
    m_Executor = CreateExecutor(m_WriteMode);
    if (auto* batch = dynamic_cast<TBatchOperateExecutor*>(m_Executor.get())) batch->SetBackgroundSend(m_BackgroundSend);
    m_Executor->SetSqlCreator(m_SqlCreator.get());
    m_Executor->SetFieldNames(&m_TableStruct->FieldNames);
    m_Executor->SetQuery(m_Connection);
    m_Executor->SetOuterTransaction(m_OneTransaction);
    try {
        m_Executor->Start();
    } catch (...) {
        if (m_OneTransaction) AbortWork();
        throw;
    }
}

void TUniDBWriter::RestartWork() {
    m_Restarting = true;
    try {
        BeforeWork();
    } catch (...) {
        m_Restarting = false;
        throw;
    }
    m_Restarting = false;
}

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

void TUniDBWriter::EmptyTable() {
    m_SqlCreator->SetNoBackslashEscapes(m_Connection->NoBackslashEscapes());
    if (IsTransactionalTable()) {
        // Emptying and loading are one transaction: a run that fails half-way leaves the old rows.
        m_Connection->StartTransaction();
        m_OneTransaction = true;
        try {
            m_Connection->Execute(m_SqlCreator->GetDeleteSql());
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
    m_Connection->Execute(m_SqlCreator->GetDeleteSql());
}

void TUniDBWriter::AfterWork() {
    if (m_Executor) {
        auto executor = std::move(m_Executor);
        try {
            executor->Finish();
        } catch (...) {
            if (m_OneTransaction) AbortWork();
            throw;
        }
    }
    if (m_OneTransaction) {
        m_OneTransaction = false;
        m_Connection->Commit();
    }
    DoAfterWork();
}

bool TUniDBWriter::AbortWork() {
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
        if (m_Connection && m_Connection->Connected()) m_Connection->Rollback();
    } catch (const EDatabaseError&) {
        // A lost connection rolls the transaction back on the server as well.
    }
    return true;
}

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
    return "To Table: " + (m_TableStruct ? m_SqlCreator->GetQualifiedTableName() : std::string());
}

}  // namespace ostrella
