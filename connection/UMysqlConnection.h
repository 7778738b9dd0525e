// Our thin RAII layer over MariaDB Connector/C: the one database connection of a logon,
// text queries, prepared statements with bound parameters, array (bulk) execution,
// LOAD DATA LOCAL INFILE from memory and transactions.
//
// Every failure is an EDatabaseError. For a statement its message is the statement text,
// CR LF and the server's message; for connecting it is the server's or client library's
// message alone. No message ever carries the password.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct st_mysql;
struct st_mysql_stmt;
struct st_mysql_res;

namespace ostrella {

// How the connection uses TLS.
enum class TMysqlTlsMode {
    Off,      // plain TCP (the default)
    Require,  // TLS required, the server certificate is not checked
    Verify    // TLS required and the server certificate verified (against `tlsCaFile` when given)
};

struct TMysqlConnectParams {
    std::string host;
    unsigned port = 3306;
    std::string user;
    std::string password;
    std::string database;  // may be empty
    TMysqlTlsMode tls = TMysqlTlsMode::Off;
    std::string tlsCaFile;  // PEM file of trusted authorities; empty: the system's
    unsigned connectTimeoutSeconds = 15;
    // Longest wait for the server to answer or take data (a dead line or a stalled server ends
    // with an error instead of a hang); long enough for a large DELETE or a batch under load.
    unsigned readTimeoutSeconds = 3600;
    unsigned writeTimeoutSeconds = 3600;
    // Needed by LoadDataFromMemory; the server can never read a real local file either way.
    bool allowLocalInfile = true;
};

// A whole result set held in memory; values as text with a NULL flag.
class TMysqlResult {
public:
    std::size_t RowCount() const { return m_columns.empty() ? 0 : m_values.size() / m_columns.size(); }
    std::size_t ColumnCount() const { return m_columns.size(); }
    const std::vector<std::string>& ColumnNames() const { return m_columns; }
    // Text of a cell; empty for NULL.
    const std::string& Value(std::size_t row, std::size_t column) const { return m_values[Index(row, column)]; }
    bool IsNull(std::size_t row, std::size_t column) const { return m_nulls[Index(row, column)]; }

private:
    friend class TMysqlConnection;
    std::size_t Index(std::size_t row, std::size_t column) const { return row * m_columns.size() + column; }
    std::vector<std::string> m_columns;
    std::vector<std::string> m_values;
    std::vector<bool> m_nulls;
};

// What a column of a streamed result holds, as far as showing and editing it needs.
struct TMysqlColumnInfo {
    std::string name;        // the label of the column in the result
    std::string database;    // where the column comes from; empty for an expression
    std::string table;       // the table's real name (not its alias); empty for an expression
    std::string originName;  // the column's real name in that table; empty for an expression
    bool binary = false;     // bytes, not text (BINARY, VARBINARY, the BLOB types)
    bool longText = false;   // a TEXT type or JSON: shown in a viewer rather than in a cell
    bool primaryKey = false;  // part of its table's primary key
};

// A result read from the server row by row (the server sends as the client reads), so a table
// of millions of rows costs no more memory than the row at hand. Made by
// TMysqlConnection::QueryStream; while it is open the connection runs no other statement.
// Lives no longer than its connection.
class TMysqlRowStream {
public:
    // Reads and drops the rows not fetched yet, so the connection can run statements again.
    ~TMysqlRowStream();
    TMysqlRowStream(const TMysqlRowStream&) = delete;
    TMysqlRowStream& operator=(const TMysqlRowStream&) = delete;

    const std::vector<TMysqlColumnInfo>& Columns() const { return m_columns; }
    std::size_t ColumnCount() const { return m_columns.size(); }
    // Moves to the next row; false at the end. Throws EDatabaseError when the server fails
    // (a killed query, a lost connection).
    bool Next();
    // The current row's values (after Next returned true); empty for NULL.
    std::string_view Value(std::size_t column) const;
    bool IsNull(std::size_t column) const;
    bool AtEnd() const { return m_atEnd; }
    // Rows fetched so far.
    std::size_t RowsFetched() const { return m_fetched; }
    // Ends the stream at once: the rest is read and dropped (nothing when already at the end).
    void Close();

private:
    friend class TMysqlConnection;
    TMysqlRowStream(st_mysql* handle, st_mysql_res* result, std::string sql);
    st_mysql* m_handle;
    st_mysql_res* m_result;
    std::string m_sql;
    std::vector<TMysqlColumnInfo> m_columns;
    char** m_row = nullptr;
    const unsigned long* m_lengths = nullptr;
    std::size_t m_fetched = 0;
    bool m_atEnd = false;
};

// Rows of parameter values for one array execution, kept column by column. Values are copied.
class TMysqlParamArray {
public:
    explicit TMysqlParamArray(std::size_t columnCount);
    std::size_t ColumnCount() const { return m_columns.size(); }
    std::size_t RowCount() const { return m_rowCount; }
    // Appends one row; a nullptr entry is written as NULL.
    // Throws EOstrellaError when the row has the wrong number of values.
    void AddRow(const std::vector<const std::string*>& values);
    void Clear();

private:
    friend class TMysqlStatement;
    struct TColumn {
        std::string text;                  // all values of the column, back to back
        std::vector<std::size_t> offsets;  // start of each row's value in `text`
        std::vector<unsigned long> lengths;
        std::vector<char> indicators;  // STMT_INDICATOR_NONE / _NULL
    };
    std::vector<TColumn> m_columns;
    std::size_t m_rowCount = 0;
};

// A prepared statement with "?" parameters, all bound as text. Lives no longer than its connection.
class TMysqlStatement {
public:
    ~TMysqlStatement();
    TMysqlStatement(const TMysqlStatement&) = delete;
    TMysqlStatement& operator=(const TMysqlStatement&) = delete;

    std::size_t ParamCount() const { return m_paramCount; }
    // Executes once with these values (nullptr = NULL); returns the rows affected.
    uint64_t Execute(const std::vector<const std::string*>& values);
    // Executes once per row of `rows` in one round trip (array binding); returns the rows affected.
    uint64_t ExecuteArray(const TMysqlParamArray& rows);
    const std::string& Sql() const { return m_sql; }

private:
    friend class TMysqlConnection;
    TMysqlStatement(st_mysql_stmt* stmt, std::string sql);
    [[noreturn]] void Fail() const;
    st_mysql_stmt* m_stmt;
    std::string m_sql;
    std::size_t m_paramCount = 0;
};

class TMysqlConnection {
public:
    TMysqlConnection();
    ~TMysqlConnection();
    TMysqlConnection(const TMysqlConnection&) = delete;
    TMysqlConnection& operator=(const TMysqlConnection&) = delete;

    // Opens the connection (closing an open one first); text travels as utf8mb4.
    void Connect(const TMysqlConnectParams& params);
    // Closes and opens again with the last parameters.
    void Reconnect();
    void Disconnect();
    bool Connected() const { return m_handle != nullptr; }
    // The parameters of the last Connect (the logon reads server, port, user and database).
    const TMysqlConnectParams& Params() const { return m_params; }
    TMysqlConnectParams& Params() { return m_params; }

    // Runs one statement and discards any result; returns the rows affected.
    uint64_t Execute(std::string_view sql);
    // Runs one statement and returns its (first) result set.
    TMysqlResult Query(std::string_view sql);
    // Runs one statement and streams its result (see TMysqlRowStream); a statement without a
    // result gives a stream of no columns that is at its end. The stream must be gone (or
    // closed) before the next statement.
    std::unique_ptr<TMysqlRowStream> QueryStream(std::string_view sql);
    std::unique_ptr<TMysqlStatement> Prepare(std::string_view sql);
    // Runs a LOAD DATA LOCAL INFILE statement whose file is served from `data` (whatever file
    // name the statement gives). Returns the rows affected.
    uint64_t LoadDataFromMemory(std::string_view sql, std::string_view data);

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }

    // Makes `name` the default database.
    void SetDatabase(std::string_view name);
    std::string ServerVersion() const;
    // The server's id of this connection (what KILL QUERY names); 0 when closed.
    uint64_t ThreadId() const;
    // Makes the statement in flight on this connection fail at once by shutting its socket;
    // the one operation that may be called from another thread while a statement runs. The
    // connection must be opened again afterwards.
    void Abort();
    // The session's max_allowed_packet in bytes (the largest statement or row the server takes),
    // read once per connection. Throws EDatabaseError when the query fails.
    uint64_t MaxAllowedPacket();
    // True when the session's sql_mode holds NO_BACKSLASH_ESCAPES (as the server last reported).
    bool NoBackslashEscapes() const;
    // The Connector/C handle, for the few callers that need more; null when closed.
    st_mysql* Handle() const { return m_handle; }

private:
    st_mysql* Require() const;
    [[noreturn]] void FailStatement(std::string_view sql) const;
    void DiscardResults(std::string_view sql);

    st_mysql* m_handle = nullptr;
    TMysqlConnectParams m_params;
    bool m_inTransaction = false;
    uint64_t m_maxAllowedPacket = 0;
};

// MariaDB's and MySQL's default max_allowed_packet (16 MiB), used when the server's value cannot
// be read.
inline constexpr uint64_t kMysqlDefaultMaxAllowedPacket = 16777216;

// True for the errors after which the connection is gone (the server went away, the line broke,
// the session was killed): whatever was in flight has an outcome the client did not see.
bool IsConnectionLostError(unsigned code);
// True for the errors after which the server has rolled back the whole transaction, not only
// the statement: a deadlock (or a cluster's certification failure), a failed commit, a cluster
// node that cannot work, a lost connection, and a lock wait timeout when the server runs with
// innodb_rollback_on_timeout.
bool EndsTransactionError(unsigned code, bool rollbackOnTimeout);

}  // namespace ostrella
