// Runs the SQL window's text: DEFINE values substituted, then either a script (statement after
// statement, with a running count of affected rows) or a query whose result the grid shows. The
// messages it leaves (black, or red for errors) are what the message panel displays.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/sql/UDefinedValuesParser.h"

namespace ostrella {
class TMysqlConnection;
class TMysqlResult;
}  // namespace ostrella

namespace ostrella::ui {

// The rows of a result, as display texts.
class ISqlRows {
public:
    virtual ~ISqlRows() = default;
    virtual int RowCount() const = 0;
    virtual int ColumnCount() const = 0;
    virtual QString ColumnName(int column) const = 0;
    // Empty for NULL.
    virtual QString Value(int row, int column) const = 0;
    virtual bool IsNull(int row, int column) const = 0;
};

// A result of the database connection.
class TMysqlRows : public ISqlRows {
public:
    explicit TMysqlRows(std::unique_ptr<TMysqlResult> result);
    ~TMysqlRows() override;
    int RowCount() const override;
    int ColumnCount() const override;
    QString ColumnName(int column) const override;
    QString Value(int row, int column) const override;
    bool IsNull(int row, int column) const override;

private:
    std::unique_ptr<TMysqlResult> m_result;
};

// Rows held as texts (a fixed table; a null cell is a null QString).
class TTextRows : public ISqlRows {
public:
    TTextRows(QStringList columns, std::vector<QStringList> rows) : m_columns(std::move(columns)), m_rows(std::move(rows)) {}
    int RowCount() const override { return static_cast<int>(m_rows.size()); }
    int ColumnCount() const override { return static_cast<int>(m_columns.size()); }
    QString ColumnName(int column) const override { return m_columns.at(column); }
    QString Value(int row, int column) const override { return m_rows.at(static_cast<std::size_t>(row)).at(column); }
    bool IsNull(int row, int column) const override { return m_rows.at(static_cast<std::size_t>(row)).at(column).isNull(); }

private:
    QStringList m_columns;
    std::vector<QStringList> m_rows;
};

// What the window runs statements on. Failures are EDatabaseError with the server's message.
class ISqlSession {
public:
    virtual ~ISqlSession() = default;
    // One statement without a result; the rows affected.
    virtual uint64_t Execute(const std::string& sql) = 0;
    virtual std::unique_ptr<ISqlRows> Query(const std::string& sql) = 0;
    // Closes the connection and opens it again.
    virtual void Reconnect() = 0;
};

// The logon's connection (not owned).
class TMysqlSession : public ISqlSession {
public:
    explicit TMysqlSession(TMysqlConnection& connection) : m_connection(connection) {}
    uint64_t Execute(const std::string& sql) override;
    std::unique_ptr<ISqlRows> Query(const std::string& sql) override;
    void Reconnect() override;

private:
    TMysqlConnection& m_connection;
};

enum class TSqlRunKind { Script, Query };
// A query when the trimmed, lower-cased text starts with "select" or "pragma"; else a script.
TSqlRunKind ClassifySql(const QString& text);

struct TSqlMessage {
    QString text;
    bool error = false;
    bool operator==(const TSqlMessage&) const = default;
};

class TSqlRunner {
public:
    explicit TSqlRunner(ISqlSession& session);

    // Whether a statement is a simple select (record counting is on only for those); the
    // MySQL dialect's rule unless replaced.
    std::function<bool(const std::string& sql)> IsSimpleSelect;
    // Called while a script runs, each time the count of affected rows reaches a multiple of
    // 1000 (Messages() then starts with "Executing... N Affected"); the window repaints there.
    std::function<void()> OnProgress;

    // Runs `text` (the editor's selection or its whole text). Never throws for a statement
    // error: errors become red messages.
    void Run(const QString& text);

    const std::vector<TSqlMessage>& Messages() const { return m_messages; }
    // The result of the last query, or null when none opened.
    std::shared_ptr<ISqlRows> Result() const { return m_result; }
    // With a result: record count + " record(s)  " (when counting) + seconds + " second(s)".
    const QString& StatusText() const { return m_status; }
    uint64_t Affected() const { return m_affected; }
    bool RecordCounting() const { return m_counting; }
    // The text as run, after DEFINE substitution.
    const QString& RunText() const { return m_runText; }

private:
    void RunScript(const std::string& text);
    void RunQuery(const QString& text);
    void AddError(const QString& message);
    QString ElapsedSeconds() const;

    ISqlSession& m_session;
    TDefinedValuesParser m_parser;
    std::vector<TSqlMessage> m_messages;
    std::shared_ptr<ISqlRows> m_result;
    QString m_status;
    QString m_runText;
    uint64_t m_affected = 0;
    bool m_counting = false;
    QElapsedTimer m_timer;
};

}  // namespace ostrella::ui
