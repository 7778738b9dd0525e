// Runs SQL scripts of several statements over a connection: the command line's SQL files,
// table creation and the database browser.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrella {

class TMysqlConnection;

// Splits a script into statements at ";" (or the delimiter a "DELIMITER" line sets), never inside
// quoted texts ('…', "…", `…`) or comments (-- …, # …, /* … */). Statements are trimmed; empty
// ones are dropped; comments stay in the statement they belong to.
std::vector<std::string> SplitSqlScript(std::string_view script);

class TSqlExecutor {
public:
    virtual ~TSqlExecutor() = default;
    virtual bool Execute(const std::string& sqlText) = 0;
};

class TUniSqlExecutor : public TSqlExecutor {
public:
    TUniSqlExecutor() = default;
    // `connection` must outlive the executor; it is not owned.
    explicit TUniSqlExecutor(TMysqlConnection* connection) : m_connection(connection) {}

    void SetConnection(TMysqlConnection* connection) { m_connection = connection; }
    // Logs the text at debug level, then runs its statements in order. The first failing
    // statement stops the script: EDatabaseError with that statement, CR LF and the server's
    // message (the statements before it keep their effect). After a script that ran through the
    // connection is closed and opened again. Throws EOstrellaError without a connection.
    bool Execute(const std::string& sqlText) override;

    // Called after each statement that succeeded: its 0-based number, text and rows affected.
    std::function<void(std::size_t index, const std::string& statement, uint64_t rowsAffected)> OnAfterExecute;

private:
    TMysqlConnection* m_connection = nullptr;
};

}  // namespace ostrella
