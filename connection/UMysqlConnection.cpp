// Connector/C behind the connection layer.
#include "connection/UMysqlConnection.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <mysql.h>

#include "util/UErrors.h"

namespace ostrella {
namespace {

// Puts the statement before the server's message so the error names what failed; "DROP TABLE t"
// with "Unknown table 't'" becomes "DROP TABLE t\r\nUnknown table 't'".
std::string StatementError(std::string_view sql, const char* serverMessage) {
    return std::string(sql) + "\r\n" + serverMessage;
}

// State of one LOAD DATA LOCAL INFILE served from memory.
struct TInfileSource {
    // Not owned: the caller's bytes must stay alive until the LOAD DATA statement has finished.
    std::string_view data;
    // Bytes already handed to the client library, so each read goes on where the last one stopped.
    std::size_t position = 0;
};

// The file name the statement gives is ignored; the TInfileSource passed as userdata becomes the
// state that InfileRead receives, and returning 0 tells the library the open worked.
int InfileInit(void** ptr, const char*, void* userdata) {
    *ptr = userdata;
    return 0;
}

int InfileRead(void* ptr, char* buffer, unsigned int length) {
    auto* source = static_cast<TInfileSource*>(ptr);
    // Copies no more than what is left; with 10 bytes and a 4-byte buffer the calls return 4, 4, 2
    // and then 0, which the library takes as end of file.
    const std::size_t n = std::min<std::size_t>(length, source->data.size() - source->position);
    std::memcpy(buffer, source->data.data() + source->position, n);
    source->position += n;
    return static_cast<int>(n);
}

void InfileEnd(void*) {}

// snprintf cuts the message to the library's buffer length; the returned 2000 is the error number
// the library reports.
int InfileError(void*, char* message, unsigned int length) {
    std::snprintf(message, length, "%s", "Reading the in-memory data failed");
    return 2000;
}

// Outside LoadDataFromMemory a server's request for a local file is refused, so no server can
// read the user's files through LOAD DATA LOCAL.
int RefuseInit(void** ptr, const char*, void*) {
    *ptr = nullptr;
    // A nonzero return fails the request at once, so RefuseRead is not reached and the library
    // asks RefuseError for the message.
    return 1;
}
int RefuseRead(void*, char*, unsigned int) { return -1; }
void RefuseEnd(void*) {}
int RefuseError(void*, char* message, unsigned int length) {
    std::snprintf(message, length, "%s", "Local files are not sent to the server");
    return 2000;
}

// Installed after each successful Connect and again when LoadDataFromMemory ends, so a server's
// file request is refused at every other time.
void RefuseLocalFiles(MYSQL* handle) {
    mysql_set_local_infile_handler(handle, RefuseInit, RefuseRead, RefuseEnd, RefuseError, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
TMysqlParamArray::TMysqlParamArray(std::size_t columnCount) : m_columns(columnCount) {}

// Each value is appended to its column's text and its start recorded; rows "ab", NULL, "c" give
// text "abc", offsets 0, 2, 2, lengths 2, 0, 1 and indicators NONE, NULL, NONE. A wrong count
// throws before anything is appended, leaving the array unchanged.
void TMysqlParamArray::AddRow(const std::vector<const std::string*>& values) {
    if (values.size() != m_columns.size())
        throw EOstrellaError("A parameter row holds " + std::to_string(values.size()) + " values but the statement has " +
                             std::to_string(m_columns.size()) + " parameters");
    for (std::size_t i = 0; i < values.size(); ++i) {
        auto& column = m_columns[i];
        // An offset is recorded for a NULL too, so every column holds exactly one offset, length
        // and indicator per row, which ExecuteArray indexes by row number.
        column.offsets.push_back(column.text.size());
        if (values[i]) {
            column.text += *values[i];
            column.lengths.push_back(static_cast<unsigned long>(values[i]->size()));
            column.indicators.push_back(STMT_INDICATOR_NONE);
        } else {
            column.lengths.push_back(0);
            column.indicators.push_back(STMT_INDICATOR_NULL);
        }
    }
    ++m_rowCount;
}

// Keeps the column count, so the array can be filled again for the same statement.
void TMysqlParamArray::Clear() {
    for (auto& column : m_columns) {
        column.text.clear();
        column.offsets.clear();
        column.lengths.clear();
        column.indicators.clear();
    }
    m_rowCount = 0;
}

// ---------------------------------------------------------------------------------------------
TMysqlStatement::TMysqlStatement(st_mysql_stmt* stmt, std::string sql)
    : m_stmt(stmt), m_sql(std::move(sql)), m_paramCount(mysql_stmt_param_count(stmt)) {}

TMysqlStatement::~TMysqlStatement() { mysql_stmt_close(m_stmt); }

void TMysqlStatement::Fail() const {
    throw EDatabaseError(StatementError(m_sql, mysql_stmt_error(m_stmt)), mysql_stmt_errno(m_stmt));
}

uint64_t TMysqlStatement::Execute(const std::vector<const std::string*>& values) {
    if (values.size() != m_paramCount)
        throw EDatabaseError(StatementError(m_sql, ("The statement has " + std::to_string(m_paramCount) +
                                                    " parameters but " + std::to_string(values.size()) +
                                                    " values were given").c_str()));
    unsigned int arraySize = 0;
    // Array size 0 turns off the row count a previous ExecuteArray left on this statement, so this
    // call is a single execution.
    mysql_stmt_attr_set(m_stmt, STMT_ATTR_ARRAY_SIZE, &arraySize);
    // The binds point into lengths and nulls, so these vectors must live until mysql_stmt_execute
    // returns.
    std::vector<MYSQL_BIND> binds(m_paramCount);
    std::vector<unsigned long> lengths(m_paramCount);
    std::vector<my_bool> nulls(m_paramCount);
    for (std::size_t i = 0; i < m_paramCount; ++i) {
        auto& bind = binds[i];
        std::memset(&bind, 0, sizeof bind);
        bind.buffer_type = MYSQL_TYPE_STRING;
        // Only a null pointer means NULL; a pointer to an empty string sends an empty value.
        nulls[i] = values[i] == nullptr;
        lengths[i] = values[i] ? static_cast<unsigned long>(values[i]->size()) : 0;
        bind.buffer = values[i] ? const_cast<char*>(values[i]->data()) : nullptr;
        bind.buffer_length = lengths[i];
        bind.length = &lengths[i];
        bind.is_null = &nulls[i];
    }
    // A statement without "?" skips binding altogether.
    if (m_paramCount > 0 && mysql_stmt_bind_param(m_stmt, binds.data())) Fail();
    if (mysql_stmt_execute(m_stmt)) Fail();
    const auto affected = mysql_stmt_affected_rows(m_stmt);
    // A statement that returns rows has its result freed so the statement can be executed again;
    // the affected count is read before that.
    if (mysql_stmt_field_count(m_stmt) > 0) mysql_stmt_free_result(m_stmt);
    // The library's all-ones value, which it gives when there is no count, is reported as 0.
    return affected == static_cast<my_ulonglong>(-1) ? 0 : affected;
}

uint64_t TMysqlStatement::ExecuteArray(const TMysqlParamArray& rows) {
    if (rows.ColumnCount() != m_paramCount)
        throw EDatabaseError(StatementError(m_sql, ("The statement has " + std::to_string(m_paramCount) +
                                                    " parameters but the rows hold " +
                                                    std::to_string(rows.ColumnCount()) + " values").c_str()));
    // No rows: nothing is sent to the server and 0 is returned.
    if (rows.RowCount() == 0) return 0;
    std::vector<MYSQL_BIND> binds(m_paramCount);
    // Column-wise array binding takes, for each column, an array of pointers to each row's value;
    // "abc" with offsets 0, 2, 2 gives text+0, text+2, text+2, and the NULL row's pointer goes
    // with a NULL indicator. These vectors must outlive the execute.
    std::vector<std::vector<char*>> pointers(m_paramCount);
    for (std::size_t i = 0; i < m_paramCount; ++i) {
        const auto& column = rows.m_columns[i];
        auto& ptrs = pointers[i];
        ptrs.resize(rows.RowCount());
        for (std::size_t r = 0; r < rows.RowCount(); ++r)
            ptrs[r] = const_cast<char*>(column.text.data()) + column.offsets[r];
        auto& bind = binds[i];
        std::memset(&bind, 0, sizeof bind);
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = ptrs.data();
        bind.length = const_cast<unsigned long*>(column.lengths.data());
        bind.u.indicator = const_cast<char*>(column.indicators.data());
    }
    auto arraySize = static_cast<unsigned int>(rows.RowCount());
    if (mysql_stmt_attr_set(m_stmt, STMT_ATTR_ARRAY_SIZE, &arraySize)) Fail();
    if (mysql_stmt_bind_param(m_stmt, binds.data())) Fail();
    if (mysql_stmt_execute(m_stmt)) Fail();
    const auto affected = mysql_stmt_affected_rows(m_stmt);
    return affected == static_cast<my_ulonglong>(-1) ? 0 : affected;
}

// ---------------------------------------------------------------------------------------------
namespace {

// Character-set number that the checks below treat as binary data.
constexpr unsigned kBinaryCharset = 63;

TMysqlColumnInfo ColumnInfoOf(const MYSQL_FIELD& field) {
    TMysqlColumnInfo info;
    info.name.assign(field.name, field.name_length);
    // db, org_table and org_name can be null; each then becomes an empty string, as for a computed
    // column.
    info.database.assign(field.db ? field.db : "", field.db ? field.db_length : 0);
    info.table.assign(field.org_table ? field.org_table : "", field.org_table ? field.org_table_length : 0);
    info.originName.assign(field.org_name ? field.org_name : "", field.org_name ? field.org_name_length : 0);
    info.primaryKey = (field.flags & PRI_KEY_FLAG) != 0;
    switch (field.type) {
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        // A BLOB-type field in the binary character set is a real BLOB; in any other character set
        // it is a TEXT type, hence longText is the opposite of binary.
        info.binary = field.charsetnr == kBinaryCharset;
        info.longText = !info.binary;
        break;
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
        // CHAR or VARCHAR in the binary character set is BINARY or VARBINARY; longText stays false
        // for these.
        info.binary = field.charsetnr == kBinaryCharset;
        break;
    case MYSQL_TYPE_JSON:
        info.longText = true;
        break;
    case MYSQL_TYPE_GEOMETRY:
        info.binary = true;
        break;
    default:
        break;
    }
    return info;
}

// A CALL leaves further results behind that must be read before the next statement.
void ReadLeftoverResults(MYSQL* handle, std::string_view sql) {
    // mysql_next_result returns a positive value on error, -1 when no result is left and 0 when
    // another one is ready, which is stored and freed at once.
    while (mysql_more_results(handle)) {
        const int next = mysql_next_result(handle);
        if (next > 0) throw EDatabaseError(StatementError(sql, mysql_error(handle)), mysql_errno(handle));
        if (next < 0) break;
        if (MYSQL_RES* extra = mysql_store_result(handle)) mysql_free_result(extra);
    }
}

}  // namespace

// A null result (a statement without rows) gives a stream with no columns that is already at its
// end, so Next returns false at once and Close frees nothing.
TMysqlRowStream::TMysqlRowStream(st_mysql* handle, MYSQL_RES* result, std::string sql)
    : m_handle(handle), m_result(result), m_sql(std::move(sql)) {
    if (!m_result) {
        m_atEnd = true;
        return;
    }
    const unsigned columns = mysql_num_fields(m_result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(m_result);
    m_columns.reserve(columns);
    for (unsigned i = 0; i < columns; ++i) m_columns.push_back(ColumnInfoOf(fields[i]));
}

// Close can throw while it reads the rest, and a destructor must not let that escape.
TMysqlRowStream::~TMysqlRowStream() {
    try {
        Close();
    } catch (...) {
        // A lost connection while dropping the rest: the next statement says so.
    }
}

bool TMysqlRowStream::Next() {
    if (m_atEnd) return false;
    // A null row means either the end of the rows or a failure; mysql_errno tells the two apart.
    m_row = mysql_fetch_row(m_result);
    if (!m_row) {
        m_atEnd = true;
        const unsigned code = mysql_errno(m_handle);
        // The message is copied before Close, whose further library calls could replace the
        // handle's error text.
        const std::string message = code ? mysql_error(m_handle) : "";
        // Closed before throwing, so after an error the connection can run statements again.
        Close();
        if (code) throw EDatabaseError(StatementError(m_sql, message.c_str()), code);
        return false;
    }
    // The lengths are kept because a value may contain zero bytes, so its end cannot be found with
    // strlen.
    m_lengths = mysql_fetch_lengths(m_result);
    ++m_fetched;
    return true;
}

// The view points into the library's row buffer and stays valid only until the next Next or Close;
// the column index is not range-checked.
std::string_view TMysqlRowStream::Value(std::size_t column) const {
    // Before the first Next, after the end and for NULL the view is empty; IsNull tells NULL from
    // an empty string.
    if (!m_row || !m_row[column]) return {};
    return {m_row[column], m_lengths[column]};
}

bool TMysqlRowStream::IsNull(std::size_t column) const { return !m_row || !m_row[column]; }

void TMysqlRowStream::Close() {
    // The row and end flag are cleared first, so the stream reports its end even when reading the
    // rest throws.
    m_row = nullptr;
    m_atEnd = true;
    if (!m_result) return;
    // Freeing an unfinished result reads the rest from the server.
    mysql_free_result(m_result);
    m_result = nullptr;
    // Runs only after the result has been freed, so the results a CALL leaves behind are read too.
    ReadLeftoverResults(m_handle, m_sql);
}

// ---------------------------------------------------------------------------------------------
TMysqlConnection::TMysqlConnection() = default;

TMysqlConnection::~TMysqlConnection() { Disconnect(); }

namespace {
// TRIM drops the leading comma when the server's mode is empty: "" gives "STRICT_ALL_TABLES",
// "ANSI" gives "ANSI,STRICT_ALL_TABLES".
constexpr const char* kStrictSessionSql =
    "SET SESSION sql_mode = TRIM(BOTH ',' FROM CONCAT(@@SESSION.sql_mode, ',STRICT_ALL_TABLES'))";
}  // namespace

void TMysqlConnection::Connect(const TMysqlConnectParams& params) {
    // Closing first means a failed connect leaves the object closed, not on the old session.
    Disconnect();
    // Stored before connecting, so Reconnect retries with these parameters even after a failed
    // Connect.
    m_params = params;
    MYSQL* handle = mysql_init(nullptr);
    if (!handle) throw EDatabaseError("Out of memory while connecting to MySQL");
    // Text inside the system is UTF-8, so the connection always speaks utf8mb4.
    mysql_options(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // mysql_options takes a pointer to each value, hence one local for each option.
    const unsigned timeout = params.connectTimeoutSeconds;
    mysql_options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    const unsigned readTimeout = params.readTimeoutSeconds;
    mysql_options(handle, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    const unsigned writeTimeout = params.writeTimeoutSeconds;
    mysql_options(handle, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    // TCP is forced, so a host of "localhost" is reached over the network and not through a local
    // socket.
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(handle, MYSQL_OPT_PROTOCOL, &protocol);
    const my_bool localInfile = params.allowLocalInfile ? 1 : 0;
    mysql_options(handle, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    // A value the server would cut or change to fit its column is an error on every engine (for
    // MyISAM too, and on a server whose sql_mode is not strict), never a silent change: the
    // session adds STRICT_ALL_TABLES to the server's modes and keeps the rest. Run again by the
    // client library on every connect.
    mysql_options(handle, MYSQL_INIT_COMMAND, kStrictSessionSql);
    // Require sets enforcement with verification off; Verify turns verification on; an empty
    // tlsCaFile leaves the CA option unset.
    if (params.tls != TMysqlTlsMode::Off) {
        const my_bool on = 1;
        mysql_options(handle, MYSQL_OPT_SSL_ENFORCE, &on);
        const my_bool verify = params.tls == TMysqlTlsMode::Verify ? 1 : 0;
        mysql_options(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
        if (!params.tlsCaFile.empty()) mysql_options(handle, MYSQL_OPT_SSL_CA, params.tlsCaFile.c_str());
    }
    // An empty database is passed as null, so the session starts with no default database.
    // CLIENT_FOUND_ROWS makes the affected count be the rows matched rather than the rows changed;
    // CLIENT_MULTI_RESULTS lets a CALL return its results.
    if (!mysql_real_connect(handle, params.host.c_str(), params.user.c_str(), params.password.c_str(),
                            params.database.empty() ? nullptr : params.database.c_str(), params.port, nullptr,
                            CLIENT_MULTI_RESULTS | CLIENT_FOUND_ROWS)) {
        // The message and code are copied before mysql_close frees the handle that holds them.
        const std::string message = mysql_error(handle);
        const unsigned code = mysql_errno(handle);
        mysql_close(handle);
        throw EDatabaseError(message, code);
    }
    RefuseLocalFiles(handle);
    m_handle = handle;
    // Reset so MaxAllowedPacket reads the value again for the new session.
    m_maxAllowedPacket = 0;
}

void TMysqlConnection::Reconnect() {
    // A copy, so the argument does not refer to m_params, which Connect overwrites.
    const TMysqlConnectParams params = m_params;
    Connect(params);
}

void TMysqlConnection::Disconnect() {
    if (m_handle) mysql_close(m_handle);
    m_handle = nullptr;
    // Closing the connection ends any open transaction on the server, so the flag is cleared with
    // it.
    m_inTransaction = false;
}

MYSQL* TMysqlConnection::Require() const {
    if (!m_handle) throw EDatabaseError("Not connected to a database");
    return m_handle;
}

void TMysqlConnection::FailStatement(std::string_view sql) const {
    throw EDatabaseError(StatementError(sql, mysql_error(m_handle)), mysql_errno(m_handle));
}

// Walks every result of the statement; a null result while the field count is nonzero means
// reading that result failed.
void TMysqlConnection::DiscardResults(std::string_view sql) {
    for (;;) {
        if (MYSQL_RES* result = mysql_store_result(m_handle)) {
            mysql_free_result(result);
        } else if (mysql_field_count(m_handle) != 0) {
            FailStatement(sql);
        }
        const int next = mysql_next_result(m_handle);
        if (next > 0) FailStatement(sql);
        if (next < 0) break;
    }
}

uint64_t TMysqlConnection::Execute(std::string_view sql) {
    MYSQL* handle = Require();
    if (mysql_real_query(handle, sql.data(), sql.size())) FailStatement(sql);
    // Read before DiscardResults, because moving to the later results of the statement would
    // change the count.
    const auto affected = mysql_affected_rows(handle);
    DiscardResults(sql);
    return affected == static_cast<my_ulonglong>(-1) ? 0 : affected;
}

TMysqlResult TMysqlConnection::Query(std::string_view sql) {
    MYSQL* handle = Require();
    if (mysql_real_query(handle, sql.data(), sql.size())) FailStatement(sql);
    TMysqlResult result;
    MYSQL_RES* res = mysql_store_result(handle);
    // No result set (an UPDATE, say): an empty result with no columns and RowCount 0 is returned.
    if (!res) {
        if (mysql_field_count(handle) != 0) FailStatement(sql);
        DiscardResults(sql);
        return result;
    }
    const unsigned columns = mysql_num_fields(res);
    const MYSQL_FIELD* fields = mysql_fetch_fields(res);
    // Values are stored row after row, so Index(row, column) is row times the column count plus
    // column.
    for (unsigned i = 0; i < columns; ++i) result.m_columns.emplace_back(fields[i].name, fields[i].name_length);
    const auto rows = mysql_num_rows(res);
    result.m_values.reserve(static_cast<std::size_t>(rows) * columns);
    result.m_nulls.reserve(static_cast<std::size_t>(rows) * columns);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* lengths = mysql_fetch_lengths(res);
        for (unsigned i = 0; i < columns; ++i) {
            result.m_nulls.push_back(row[i] == nullptr);
            // A NULL is stored as an empty string, with its flag set in m_nulls.
            result.m_values.emplace_back(row[i] ? std::string(row[i], lengths[i]) : std::string());
        }
    }
    mysql_free_result(res);
    ReadLeftoverResults(handle, sql);
    return result;
}

std::unique_ptr<TMysqlRowStream> TMysqlConnection::QueryStream(std::string_view sql) {
    MYSQL* handle = Require();
    if (mysql_real_query(handle, sql.data(), sql.size())) FailStatement(sql);
    // mysql_use_result leaves the rows on the server until they are fetched, which is why the
    // connection stays busy while the stream is open.
    MYSQL_RES* res = mysql_use_result(handle);
    if (!res) {
        if (mysql_field_count(handle) != 0) FailStatement(sql);
        DiscardResults(sql);
    }
    return std::unique_ptr<TMysqlRowStream>(new TMysqlRowStream(handle, res, std::string(sql)));
}

std::unique_ptr<TMysqlStatement> TMysqlConnection::Prepare(std::string_view sql) {
    MYSQL* handle = Require();
    MYSQL_STMT* stmt = mysql_stmt_init(handle);
    // The handle's error is reported, since the statement object could not be made.
    if (!stmt) FailStatement(sql);
    if (mysql_stmt_prepare(stmt, sql.data(), static_cast<unsigned long>(sql.size()))) {
        // Copied before mysql_stmt_close frees the statement that holds the error.
        const std::string message = mysql_stmt_error(stmt);
        const unsigned code = mysql_stmt_errno(stmt);
        mysql_stmt_close(stmt);
        throw EDatabaseError(StatementError(sql, message.c_str()), code);
    }
    return std::unique_ptr<TMysqlStatement>(new TMysqlStatement(stmt, std::string(sql)));
}

uint64_t TMysqlConnection::LoadDataFromMemory(std::string_view sql, std::string_view data) {
    MYSQL* handle = Require();
    // The source lives on this frame; TRestore puts the refusing handlers back on every way out, a
    // throw included, so no handler is left pointing at it afterwards.
    TInfileSource source{data, 0};
    mysql_set_local_infile_handler(handle, InfileInit, InfileRead, InfileEnd, InfileError, &source);
    struct TRestore {
        MYSQL* h;
        ~TRestore() { RefuseLocalFiles(h); }
    } restore{handle};
    return Execute(sql);
}

void TMysqlConnection::StartTransaction() {
    Execute("START TRANSACTION");
    // Set only after START TRANSACTION succeeded.
    m_inTransaction = true;
}

void TMysqlConnection::Commit() {
    if (mysql_commit(Require())) FailStatement("COMMIT");
    m_inTransaction = false;
}

void TMysqlConnection::Rollback() {
    if (mysql_rollback(Require())) FailStatement("ROLLBACK");
    m_inTransaction = false;
}

void TMysqlConnection::SetDatabase(std::string_view name) {
    const std::string text(name);
    if (mysql_select_db(Require(), text.c_str())) FailStatement("USE " + text);
    // Updated only on success, so Reconnect opens the session in this database again.
    m_params.database = text;
}

std::string TMysqlConnection::ServerVersion() const { return mysql_get_server_info(Require()); }

// Unlike most members this does not throw when closed; it returns 0.
uint64_t TMysqlConnection::ThreadId() const { return m_handle ? mysql_thread_id(m_handle) : 0; }

void TMysqlConnection::Abort() {
    if (m_handle) mariadb_cancel(m_handle);
}

uint64_t TMysqlConnection::MaxAllowedPacket() {
    // 0 means not read yet for this connection; Connect resets it.
    if (m_maxAllowedPacket == 0) {
        const TMysqlResult result = Query("SELECT @@SESSION.max_allowed_packet");
        uint64_t value = 0;
        if (result.RowCount() == 1) {
            const std::string& text = result.Value(0, 0);
            // When the text is not a number from_chars leaves value at 0, so the default is used.
            std::from_chars(text.data(), text.data() + text.size(), value);
        }
        // The server's own floor is 1 KiB; anything below is a reading we cannot trust.
        m_maxAllowedPacket = value >= 1024 ? value : kMysqlDefaultMaxAllowedPacket;
    }
    return m_maxAllowedPacket;
}

// Any code not listed, 0 included, counts as a connection that is still alive.
bool IsConnectionLostError(unsigned code) {
    switch (code) {
    case 2006:  // CR_SERVER_GONE_ERROR
    case 2013:  // CR_SERVER_LOST
    case 2055:  // CR_SERVER_LOST_EXTENDED
    case 1053:  // ER_SERVER_SHUTDOWN
    case 1927:  // ER_CONNECTION_KILLED
    case 1153:  // ER_NET_PACKET_TOO_LARGE: the server closes the connection after it
    case 1158: case 1159: case 1160: case 1161:  // ER_NET_READ_ERROR ... ER_NET_WRITE_INTERRUPTED
        return true;
    default:
        return false;
    }
}

// 1205 ends the transaction only when the caller says the server rolls back on timeout; codes not
// listed fall through to the lost-connection check.
bool EndsTransactionError(unsigned code, bool rollbackOnTimeout) {
    switch (code) {
    case 1213:  // ER_LOCK_DEADLOCK, also a cluster's certification failure
    case 1180:  // ER_ERROR_DURING_COMMIT (a cluster node that lost its quorum)
    case 1047:  // ER_UNKNOWN_COM_ERROR: a cluster node not ready for work
        return true;
    case 1205:  // ER_LOCK_WAIT_TIMEOUT: only the statement, unless the server rolls back all
        return rollbackOnTimeout;
    default:
        return IsConnectionLostError(code);
    }
}

bool TMysqlConnection::NoBackslashEscapes() const {
    unsigned int status = 0;
    // A nonzero return means the status could not be read, and false is reported; otherwise the
    // answer is the flag in the status the server sent with its last reply.
    if (mariadb_get_infov(Require(), MARIADB_CONNECTION_SERVER_STATUS, &status)) return false;
    return (status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) != 0;
}

}  // namespace ostrella
