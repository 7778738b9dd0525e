// Runs the SQL window's text: DEFINE values and parameter macros substituted, then either a script
// (statement after statement, with a running count of affected rows) or a query whose result the
// grid shows, read from the server as the grid needs rows. The messages it leaves (black, or red
// for errors) are what the message panel displays.
//
// Threads: the window prepares the text (Prepare: the macro prompts) on its own thread and runs
// it (Execute) on the thread that owns the session, so the window stays live meanwhile. Stop and
// ISqlSession::Cancel are the calls made from the window's thread while a run is under way.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/sql/UDefinedValuesParser.h"

namespace ostrella {
class TMysqlConnection;
struct TMysqlConnectParams;
}  // namespace ostrella

namespace ostrella::ui {

// One column of a result and where it comes from.
struct TSqlColumn {
    QString name;
    bool binary = false;    // bytes: shown as hexadecimal digits
    bool longText = false;  // a memo: its whole text is read in the "Text" viewer
    QString database;       // the origin of the column; empty for an expression
    QString table;
    QString originName;
};

// A row of a result: the values as the server sends them (UTF-8 text, or bytes); nothing for NULL.
using TSqlRow = std::vector<std::optional<QByteArray>>;

// The rows of a result that are still to come. Used only on the session's thread.
class ISqlCursor {
public:
    virtual ~ISqlCursor() = default;
    virtual const std::vector<TSqlColumn>& Columns() const = 0;
    // Up to `maxRows` further rows (fewer at the end). Throws EDatabaseError.
    virtual std::vector<TSqlRow> Fetch(std::size_t maxRows) = 0;
    virtual bool AtEnd() const = 0;
};

// Rows held as texts (a fixed table; a null QString is NULL): for tests and pictures.
class TTextCursor : public ISqlCursor {
public:
    TTextCursor(const QStringList& columns, std::vector<QStringList> rows);
    const std::vector<TSqlColumn>& Columns() const override { return m_columns; }
    std::vector<TSqlRow> Fetch(std::size_t maxRows) override;
    bool AtEnd() const override { return m_next >= m_rows.size(); }
    // Rows handed out so far.
    std::size_t Fetched() const { return m_next; }
    std::vector<TSqlColumn>& MutableColumns() { return m_columns; }

private:
    std::vector<TSqlColumn> m_columns;
    std::vector<QStringList> m_rows;
    std::size_t m_next = 0;
};

// What a run opened: the columns, the first rows, and the cursor for the rest (null when every
// row is in `rows`). Only the session's thread may use or free the cursor.
struct TSqlResult {
    std::vector<TSqlColumn> columns;
    std::vector<TSqlRow> rows;
    std::unique_ptr<ISqlCursor> cursor;
    // Where edits go: set only for a result of one table whose primary key it holds whole.
    QString editDatabase;
    QString editTable;
    std::vector<int> keyColumns;  // the key's columns in the result
    bool Editable() const { return !keyColumns.empty(); }
};

// What the window runs statements on. Failures are EDatabaseError with the server's message.
// Every call but Cancel is made on one thread (the session's).
class ISqlSession {
public:
    virtual ~ISqlSession() = default;
    // One statement without a result; the rows affected.
    virtual uint64_t Execute(const std::string& sql) = 0;
    // Opens a statement's result for reading; it must be gone before the next statement runs.
    virtual std::unique_ptr<ISqlCursor> Query(const std::string& sql) = 0;
    // The number of records the query gives.
    virtual uint64_t Count(const std::string& sql) = 0;
    // Closes the connection and opens it again.
    virtual void Reconnect() = 0;
    // The columns of the primary key of a table, in key order; empty when it has none.
    virtual std::vector<QString> PrimaryKey(const QString& database, const QString& table) = 0;
    // One statement with "?" parameters bound to these values (nothing: NULL); the rows affected.
    virtual uint64_t ExecuteBound(const std::string& sql, const std::vector<std::optional<std::string>>& values) = 0;
    // Makes `database` the default one (nothing when empty).
    virtual void SetDefaultDatabase(const std::string& database) = 0;
    // From the window's thread: stop the statement in flight (the server ends it). Never throws.
    virtual void Cancel() {}
    // From the window's thread, when Cancel did not end the statement (the server does not
    // answer): the statement fails at once and the connection is closed.
    virtual void Abort() {}
};

// A second connection of a logon: its own server session (opened on first use, on the session's
// thread) with the logon's server, user, database and tunnel port, so a long statement holds up
// neither the logon's connection nor the window. Edits of a result go through a third one, as
// the result may still be streaming on the second.
class TMysqlSession : public ISqlSession {
public:
    explicit TMysqlSession(const TMysqlConnectParams& params);
    ~TMysqlSession() override;
    uint64_t Execute(const std::string& sql) override;
    std::unique_ptr<ISqlCursor> Query(const std::string& sql) override;
    uint64_t Count(const std::string& sql) override;
    void Reconnect() override;
    std::vector<QString> PrimaryKey(const QString& database, const QString& table) override;
    uint64_t ExecuteBound(const std::string& sql, const std::vector<std::optional<std::string>>& values) override;
    void SetDefaultDatabase(const std::string& database) override;
    // KILL QUERY for the statement in flight, from a connection of its own.
    void Cancel() override;
    void Abort() override;
    // The server's id of the statement connection (0 before it opened).
    uint64_t ThreadId() const { return m_threadId.load(); }

private:
    TMysqlConnection& Open();
    TMysqlConnection& OpenEdit();

    std::unique_ptr<TMysqlConnectParams> m_params;      // the session's thread only
    std::unique_ptr<TMysqlConnectParams> m_killParams;  // the window's thread only
    const std::unique_ptr<TMysqlConnection> m_connection;  // made here, opened on first use
    std::unique_ptr<TMysqlConnection> m_editConnection;
    std::atomic<uint64_t> m_threadId{0};
};

enum class TSqlRunKind { Script, Query };
// A query when the trimmed, lower-cased text starts with "select" or "pragma"; else a script.
TSqlRunKind ClassifySql(const QString& text);

// The parameter macros of a text: "&name" outside quotes and comments ("&&" is not one), each
// name once (first spelling, compared without regard to case), in order of appearance.
QStringList FindMacros(const QString& text);
// Every "&name" of those names (outside quotes and comments) replaced by its value.
QString SubstituteMacros(const QString& text, const std::vector<std::pair<QString, QString>>& values);

struct TSqlMessage {
    QString text;
    bool error = false;
    bool operator==(const TSqlMessage&) const = default;
};

class TSqlRunner {
public:
    static constexpr std::size_t kFirstRows = 256;

    explicit TSqlRunner(ISqlSession& session);

    // Whether a statement is a simple select (record counting is on only for those); the
    // MySQL dialect's rule unless replaced.
    std::function<bool(const std::string& sql)> IsSimpleSelect;
    // Called on the running thread each time the count of affected rows reaches a multiple of
    // 1000, with the first message ("Executing... N Affected").
    std::function<void(const QString& progress)> OnProgress;
    // Asks for the value of a parameter macro; nothing when cancelled (the empty value is used).
    std::function<std::optional<QString>(const QString& name)> AskMacro;

    // The window's thread: DEFINE values and macro values substituted into `text` (the editor's
    // selection or its whole text); the result is what Execute runs.
    QString Prepare(const QString& text);
    // The session's thread: runs a prepared text. Never throws for a statement error: errors
    // become red messages.
    void Execute(const QString& prepared);
    // Prepare and Execute on one thread.
    void Run(const QString& text);
    // From the window's thread: a running script stops before its next statement.
    void Stop() { m_stopped = true; }

    const std::vector<TSqlMessage>& Messages() const { return m_messages; }
    // The result of the last query, or null when none opened. Its cursor belongs to the
    // session's thread.
    std::shared_ptr<TSqlResult> Result() const { return m_result; }
    std::shared_ptr<TSqlResult> TakeResult() { return std::move(m_result); }
    // With a result: record count + " record(s)  " (when counting) + seconds + " second(s)".
    const QString& StatusText() const { return m_status; }
    uint64_t Affected() const { return m_affected; }
    bool RecordCounting() const { return m_counting; }
    // The text as run, after DEFINE and macro substitution.
    const QString& RunText() const { return m_runText; }

private:
    void RunScript(const std::string& text);
    void RunQuery(const QString& text);
    void Open(const std::string& sql);
    void AddError(const QString& message);
    QString ElapsedSeconds() const;

    ISqlSession& m_session;
    TDefinedValuesParser m_parser;
    std::vector<TSqlMessage> m_messages;
    std::shared_ptr<TSqlResult> m_result;
    std::optional<uint64_t> m_count;
    QString m_status;
    QString m_runText;
    uint64_t m_affected = 0;
    bool m_counting = false;
    std::atomic<bool> m_stopped{false};
    QElapsedTimer m_timer;
};

// The UPDATE of one edited value of a result by its table's primary key: "update <qualified
// table> set <column> = ? where <key1> = ? and ...", names quoted by the dialect.
std::string UpdateByKeySql(const TSqlResult& result, int column);

}  // namespace ostrella::ui
