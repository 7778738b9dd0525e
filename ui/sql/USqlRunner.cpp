#include "ui/sql/USqlRunner.h"

#include "connection/UMysqlConnection.h"
#include "connection/UMysqlDBHelper.h"
#include "connection/UUniSqlExecutor.h"
#include "logging/ULog.h"
#include "util/UErrors.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace ostrella::ui {

// --- cursors ---------------------------------------------------------------------------------

TTextCursor::TTextCursor(const QStringList& columns, std::vector<QStringList> rows) : m_rows(std::move(rows)) {
    // Only the names are filled; every other TSqlColumn field keeps its default.
    for (const QString& name : columns) {
        TSqlColumn column;
        column.name = name;
        m_columns.push_back(column);
    }
}

std::vector<TSqlRow> TTextCursor::Fetch(std::size_t maxRows) {
    std::vector<TSqlRow> rows;
    // m_next survives between calls, so each Fetch continues where the last stopped; with 5 rows,
    // Fetch(2) three times gives 2, 2 and 1 rows, and Fetch(0) gives none.
    for (; m_next < m_rows.size() && rows.size() < maxRows; ++m_next) {
        TSqlRow row;
        for (const QString& value : m_rows[m_next]) {
            // A null string becomes a default-constructed cell, the same as a NULL in
            // TMysqlCursor; an empty non-null string becomes an empty byte array.
            if (value.isNull())
                row.emplace_back();
            else
                row.emplace_back(value.toUtf8());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A streamed result of the session's connection.
class TMysqlCursor : public ISqlCursor {
public:
    // The column list is copied once, at construction, from the stream.
    explicit TMysqlCursor(std::unique_ptr<TMysqlRowStream> stream) : m_stream(std::move(stream)) {
        for (const TMysqlColumnInfo& info : m_stream->Columns())
            m_columns.push_back({FromUtf8(info.name), info.binary, info.longText, FromUtf8(info.database),
                                 FromUtf8(info.table), FromUtf8(info.originName)});
    }
    const std::vector<TSqlColumn>& Columns() const override { return m_columns; }
    std::vector<TSqlRow> Fetch(std::size_t maxRows) override {
        std::vector<TSqlRow> rows;
        // The size is checked before Next, so no row is read beyond maxRows.
        while (rows.size() < maxRows && m_stream->Next()) {
            TSqlRow row;
            row.reserve(m_columns.size());
            for (std::size_t c = 0; c < m_columns.size(); ++c) {
                if (m_stream->IsNull(c)) {
                    row.emplace_back();
                } else {
                    const std::string_view value = m_stream->Value(c);
                    row.emplace_back(QByteArray(value.data(), static_cast<qsizetype>(value.size())));
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }
    // Open keeps the cursor only while this reports rows still unread.
    bool AtEnd() const override { return m_stream->AtEnd(); }

private:
    std::unique_ptr<TMysqlRowStream> m_stream;
    std::vector<TSqlColumn> m_columns;
};

// A statement without its trailing blanks and semicolons (it goes inside a derived table).
std::string WithoutTrailingSemicolons(std::string sql) {
    while (!sql.empty() && (std::isspace(static_cast<unsigned char>(sql.back())) || sql.back() == ';')) sql.pop_back();
    // Example: "select 1 ;; \n" becomes "select 1"; a text of only blanks and semicolons becomes
    // empty.
    return sql;
}

}  // namespace

// --- the MySQL session -----------------------------------------------------------------------

TMysqlSession::TMysqlSession(const TMysqlConnectParams& params)
    : m_params(std::make_unique<TMysqlConnectParams>(params)),
      m_killParams(std::make_unique<TMysqlConnectParams>(params)),
      m_connection(std::make_unique<TMysqlConnection>()) {
    // The connection that sends KILL QUERY gets short timeouts, so a Stop on an unreachable server
    // gives up after 10 seconds.
    m_killParams->connectTimeoutSeconds = 10;
    m_killParams->readTimeoutSeconds = 10;
    m_killParams->writeTimeoutSeconds = 10;
}

TMysqlSession::~TMysqlSession() = default;

// The thread id is taken only when connecting, and Cancel uses it to name the statement to kill.
TMysqlConnection& TMysqlSession::Open() {
    if (!m_connection->Connected()) {
        m_connection->Connect(*m_params);
        m_threadId = m_connection->ThreadId();
    }
    return *m_connection;
}

// Key lookups and edits use this second connection with the same parameters, so they do not go
// through the main connection, which a streamed result may still occupy.
TMysqlConnection& TMysqlSession::OpenEdit() {
    if (!m_editConnection) m_editConnection = std::make_unique<TMysqlConnection>();
    if (!m_editConnection->Connected()) m_editConnection->Connect(*m_params);
    return *m_editConnection;
}

uint64_t TMysqlSession::Execute(const std::string& sql) { return Open().Execute(sql); }

std::unique_ptr<ISqlCursor> TMysqlSession::Query(const std::string& sql) {
    return std::make_unique<TMysqlCursor>(Open().QueryStream(sql));
}

// Example: "select * from t;" is counted as "SELECT COUNT(*) FROM (\nselect * from t\n) AS q". Any
// answer other than exactly one row counts as 0.
uint64_t TMysqlSession::Count(const std::string& sql) {
    const TMysqlResult result = Open().Query("SELECT COUNT(*) FROM (\n" + WithoutTrailingSemicolons(sql) + "\n) AS q");
    return result.RowCount() == 1 ? std::stoull(result.Value(0, 0)) : 0;
}

// The id is cleared before disconnecting, so a Cancel during the reconnect finds 0 and sends
// nothing.
void TMysqlSession::Reconnect() {
    m_threadId = 0;
    m_connection->Disconnect();
    Open();
}

// In the SHOW KEYS result, column 3 is the position within the key and column 4 is the column
// name. Sorting by position gives a composite key in its declared order. A table without a primary
// key gives an empty list.
std::vector<QString> TMysqlSession::PrimaryKey(const QString& database, const QString& table) {
    const TMysqlDBHelper dialect;
    const TMysqlResult keys = OpenEdit().Query("SHOW KEYS FROM " +
                                               dialect.GetQualifiedTableName(database.toStdString(), table.toStdString()) +
                                               " WHERE Key_name = 'PRIMARY'");
    std::vector<std::pair<int, QString>> columns;
    for (std::size_t r = 0; r < keys.RowCount(); ++r)
        columns.emplace_back(std::stoi(keys.Value(r, 3)), FromUtf8(keys.Value(r, 4)));
    std::sort(columns.begin(), columns.end());
    std::vector<QString> names;
    for (auto& column : columns) names.push_back(column.second);
    return names;
}

// An empty optional is passed as a null pointer. The pointers point into values, so values must
// outlive the Execute call.
uint64_t TMysqlSession::ExecuteBound(const std::string& sql, const std::vector<std::optional<std::string>>& values) {
    auto statement = OpenEdit().Prepare(sql);
    std::vector<const std::string*> pointers;
    for (const auto& value : values) pointers.push_back(value ? &*value : nullptr);
    return statement->Execute(pointers);
}

// The new name is written into m_params as well, so later connects, a Reconnect and the first
// OpenEdit all start in this database.
void TMysqlSession::SetDefaultDatabase(const std::string& database) {
    if (database.empty() || database == m_params->database) return;
    m_params->database = database;
    if (m_connection->Connected()) m_connection->SetDatabase(database);
    if (m_editConnection && m_editConnection->Connected()) m_editConnection->SetDatabase(database);
}

// The id is read from an atomic because Cancel is called from another thread while a statement
// runs. Any failure is only logged, and the statement then runs on.
void TMysqlSession::Cancel() {
    const uint64_t id = m_threadId.load();
    if (id == 0) return;
    try {
        TMysqlConnection killer;
        killer.Connect(*m_killParams);
        killer.Execute("KILL QUERY " + std::to_string(id));
    } catch (const std::exception& error) {
        TLog::Global().Error(std::string("TMysqlSession.Cancel, ") + error.what());
    }
}

void TMysqlSession::Abort() { m_connection->Abort(); }

// --- classification and macros -----------------------------------------------------------------

namespace {

// Expects text already trimmed and lowered.
bool StartsAsQuery(const QString& lowered) {
    return lowered.startsWith(QLatin1String("select")) || lowered.startsWith(QLatin1String("pragma"));
}

bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Calls `onMacro(start, length, name)` for each "&name" outside quotes and comments.
template <class F>
void ForEachMacro(const QString& text, F&& onMacro) {
    // A small scanner: each branch skips one quoted text, comment or "&&" run as a whole, so no
    // "&" inside it is taken as a macro.
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"' || c == u'`') {
            // A quoted text or name: to its closing quote (a doubled quote or a backslash keeps it open).
            ++i;
            while (i < n && text[i] != c) i += (text[i] == u'\\' && c != u'`') ? 2 : 1;
            // Steps over the closing quote; an unclosed quote leaves i past n, which ends the
            // loop.
            ++i;
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            while (i < n && text[i] != u'\n') ++i;
        } else if (c == u'#') {
            while (i < n && text[i] != u'\n') ++i;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'&' && i + 1 < n && text[i + 1] == u'&') {
            // "&&" and the name after it are skipped, so "&&x" yields no macro.
            i += 2;
            while (i < n && IsNameChar(text[i])) ++i;
        } else if (c == u'&' && i + 1 < n && (text[i + 1].isLetter() || text[i + 1] == u'_')) {
            qsizetype end = i + 1;
            while (end < n && IsNameChar(text[end])) ++end;
            // Example: "id = &id1" gives the start of "&", length 4 and the name "id1", without
            // the "&".
            onMacro(i, end - i, text.mid(i + 1, end - i - 1));
            i = end;
        } else {
            ++i;
        }
    }
}

}  // namespace

// The whole text is classified by its first word: "  SELECT 1" is a Query, while "with q as (...)
// select ..." or "show tables" is a Script.
TSqlRunKind ClassifySql(const QString& text) {
    return StartsAsQuery(text.trimmed().toLower()) ? TSqlRunKind::Query : TSqlRunKind::Script;
}

QStringList FindMacros(const QString& text) {
    QStringList names;
    // Duplicates are dropped without regard to case, keeping the first spelling: "&A and &a" gives
    // just "A".
    ForEachMacro(text, [&](qsizetype, qsizetype, const QString& name) {
        if (!names.contains(name, Qt::CaseInsensitive)) names << name;
    });
    return names;
}

QString SubstituteMacros(const QString& text, const std::vector<std::pair<QString, QString>>& values) {
    QString out;
    qsizetype copied = 0;
    // Every occurrence is replaced, with names matched without regard to case; an "&name" without
    // a value is kept as written.
    ForEachMacro(text, [&](qsizetype start, qsizetype length, const QString& name) {
        for (const auto& [macro, value] : values) {
            if (macro.compare(name, Qt::CaseInsensitive) != 0) continue;
            // copied marks the end of the last replaced macro, so the text between two macros is
            // copied once.
            out += QStringView(text).mid(copied, start - copied);
            out += value;
            copied = start + length;
            break;
        }
    });
    out += QStringView(text).mid(copied);
    return out;
}

// --- the runner ----------------------------------------------------------------------------------

TSqlRunner::TSqlRunner(ISqlSession& session) : m_session(session) {
    // A replaceable function member; by default the dialect helper decides whether a statement may
    // be counted.
    IsSimpleSelect = [](const std::string& sql) { return TMysqlDBHelper().IsSimpleSelect(sql); };
}

QString TSqlRunner::ElapsedSeconds() const {
    // Milliseconds shown as seconds with three decimals: 1234 ms gives "1.234".
    return QString::number(static_cast<double>(m_timer.elapsed()) / 1000.0, 'f', 3);
}

// Each error is followed by an empty error line, which separates it from the next message.
void TSqlRunner::AddError(const QString& message) {
    m_messages.push_back({message, true});
    m_messages.push_back({QString(), true});
}

QString TSqlRunner::Prepare(const QString& text) {
    const QString defined = m_parser.Parse(text);
    std::vector<std::pair<QString, QString>> values;
    for (const QString& name : FindMacros(defined)) {
        // When AskMacro is unset or returns no value, the macro is replaced by an empty text.
        const std::optional<QString> value = AskMacro ? AskMacro(name) : std::nullopt;
        values.emplace_back(name, value.value_or(QString()));
    }
    // A text without macros is returned as m_parser gave it.
    return values.empty() ? defined : SubstituteMacros(defined, values);
}

void TSqlRunner::Run(const QString& text) { Execute(Prepare(text)); }

void TSqlRunner::Execute(const QString& prepared) {
    m_affected = 0;
    m_timer.start();
    m_status.clear();
    m_result.reset();
    m_count.reset();
    m_stopped = false;
    // The placeholder sits at the front so RunScript can rewrite it with progress; it is erased
    // once the run ends.
    m_messages = {{QStringLiteral("Executing..."), false}};
    m_runText = prepared;
    // Counting is decided once per run; RunQuery may switch it off again.
    m_counting = IsSimpleSelect && IsSimpleSelect(m_runText.toStdString());
    TLog::Global().Debug(m_runText.toStdString());

    if (ClassifySql(m_runText) == TSqlRunKind::Script)
        RunScript(m_runText.toStdString());
    else
        RunQuery(m_runText);

    m_messages.erase(m_messages.begin());
    if (m_result) {
        // Example status: "42 record(s)  0.120 second(s)"; without a count only the time is shown.
        if (m_counting && m_count) m_status = QString::number(*m_count) + QStringLiteral(" record(s)  ");
        m_status += ElapsedSeconds() + QStringLiteral(" second(s)");
    } else {
        // Without a result, the affected count and the time follow any error messages.
        m_messages.push_back({QString::number(m_affected) + QStringLiteral(" Affected"), false});
        m_messages.push_back({ElapsedSeconds() + QStringLiteral(" seconds. "), false});
    }
}

void TSqlRunner::Open(const std::string& sql) {
    // Any earlier result gives up the connection first.
    m_result.reset();
    // A failing Query throws to the caller; m_result is already reset by then.
    auto cursor = m_session.Query(sql);
    auto result = std::make_shared<TSqlResult>();
    result->columns = cursor->Columns();
    result->rows = cursor->Fetch(kFirstRows);
    // A result read to its end holds no cursor.
    if (!cursor->AtEnd()) result->cursor = std::move(cursor);
    // Edits are offered for a result of one table that holds the table's whole primary key.
    const auto& columns = result->columns;
    // Every column must have an origin name and share the first column's table and database; one
    // computed column, whose origin name is empty, rules out editing.
    const bool oneTable =
        !columns.empty() && std::all_of(columns.begin(), columns.end(), [&](const TSqlColumn& column) {
            return !column.originName.isEmpty() && !column.table.isEmpty() && column.table == columns[0].table &&
                   column.database == columns[0].database;
        });
    if (oneTable) {
        try {
            std::vector<int> keyColumns;
            // Example: key (a, b) with result columns b, a, c gives keyColumns [1, 0]. If any key
            // column is missing from the result, the list is left empty while the table is still
            // recorded.
            for (const QString& key : m_session.PrimaryKey(columns[0].database, columns[0].table)) {
                int found = -1;
                for (std::size_t c = 0; c < columns.size() && found < 0; ++c)
                    if (columns[c].originName.compare(key, Qt::CaseInsensitive) == 0) found = static_cast<int>(c);
                if (found < 0) {
                    keyColumns.clear();
                    break;
                }
                keyColumns.push_back(found);
            }
            result->keyColumns = std::move(keyColumns);
            result->editDatabase = columns[0].database;
            result->editTable = columns[0].table;
        } catch (const std::exception& error) {
            // Without the key the result is only shown.
            TLog::Global().Debug(std::string("TSqlRunner.Open, no key: ") + error.what());
        }
    }
    // The result is published only once it is complete, so a failure above leaves m_result empty.
    m_result = std::move(result);
}

namespace {

// The DEFINE lines are the window's own; the server never sees them.
std::string WithoutDefineLines(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + start, end - start);
        const auto first = line.find_first_not_of(" \t");
        // A line whose first text after spaces or tabs begins with "DEFINE" is dropped, newline
        // included; blank lines are kept.
        if (first == std::string_view::npos || line.substr(first, 6) != "DEFINE") out.append(line);
        start = end;
    }
    return out;
}

// Whether a statement of a script returns rows: its first word after any leading comments.
bool ReturnsRows(const std::string& statement) {
    std::string_view rest(statement);
    for (;;) {
        const auto first = rest.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos) return false;
        rest.remove_prefix(first);
        if (rest.starts_with("--") || rest.starts_with("#")) {
            const auto end = rest.find('\n');
            if (end == std::string_view::npos) return false;
            rest.remove_prefix(end + 1);
        } else if (rest.starts_with("/*") && !rest.starts_with("/*!")) {
            const auto end = rest.find("*/");
            if (end == std::string_view::npos) return false;
            rest.remove_prefix(end + 2);
        } else {
            break;
        }
    }
    std::string word;
    for (char c : rest) {
        if (!std::isalpha(static_cast<unsigned char>(c))) break;
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Example: "  -- note\nSELECT 1" gives the word "select" and returns true.
    return word == "select" || word == "show" || word == "describe" || word == "desc" || word == "explain" ||
           word == "with";
}

}  // namespace

void TSqlRunner::RunScript(const std::string& text) {
    // Statements run in order; each one that returns rows replaces the result, and any other
    // clears it, so a result is shown only when the last statement run returns rows.
    for (const std::string& statement : SplitSqlScript(WithoutDefineLines(text))) {
        // Checked before each statement, so a Stop takes effect between statements.
        if (m_stopped) {
            AddError(QStringLiteral("Stopped by the user"));
            return;
        }
        try {
            if (ReturnsRows(statement)) {
                // A statement of a script that returns rows: they become the result shown.
                Open(statement);
                continue;
            }
            m_result.reset();
            const uint64_t rows = m_session.Execute(statement);
            // Counts of 0 or all ones (-1) are not added to the total.
            if (rows == 0 || rows == static_cast<uint64_t>(-1)) continue;
            m_affected += rows;
            // Progress is shown only when the running total is an exact multiple of 1000: 500 and
            // 500 report at 1000, but 999 and 2 report nothing.
            if (m_affected % 1000 == 0) {
                m_messages.front().text = QStringLiteral("Executing... ") + QString::number(m_affected) +
                                          QStringLiteral(" Affected");
                if (OnProgress) OnProgress(m_messages.front().text);
            }
        } catch (const std::exception& error) {
            m_result.reset();
            AddError(QString::fromUtf8(error.what()));
            // The failed statement may have left the session in any state: start afresh.
            try {
                m_session.Reconnect();
            } catch (const std::exception& reconnectError) {
                AddError(QString::fromUtf8(reconnectError.what()));
            }
            // The script ends at its first failing statement.
            return;
        }
    }
}

void TSqlRunner::RunQuery(const QString& text) {
    const QString lowered = text.trimmed().toLower();
    if (lowered.startsWith(QLatin1String("pragma")) || lowered.contains(QLatin1String(" pivot"))) m_counting = false;
    bool openedAgain = false;
    const std::string sql = text.toStdString();
    for (;;) {
        try {
            // The count runs before the statement itself, so a failing count goes to the same
            // handler.
            if (m_counting) m_count = m_session.Count(sql);
            Open(sql);
            return;
        } catch (const std::exception& error) {
            const QString message = QString::fromUtf8(error.what());
            if (m_stopped) {
                m_messages.push_back({message, true});
                return;
            }
            // The statement is tried once more on this error.
            if (!openedAgain && message.trimmed() == QLatin1String("Invalid expression")) {
                openedAgain = true;
                continue;
            }
            // When counting fails, or the error starts with "23" or is the given type error, the
            // statement runs again without the count.
            if (m_counting && (!m_count || message.startsWith(QLatin1String("23")) ||
                               message.startsWith(QLatin1String("Cannot access field 'count(*)' as type Integer")))) {
                // The count could not be made (or the server refused the counted statement):
                // once more without counting.
                m_counting = false;
                m_count.reset();
                continue;
            }
            // Any other error is recorded, and Execute then reports the affected count.
            m_messages.push_back({message, true});
            return;
        }
    }
}

// Builds a parameterised update of one column located by the result's key. The first "?" takes the
// new value and the others take the key values in keyColumns order. Example: column "name" with
// key "id" gives "update <table> set <name> = ? where <id> = ?".
std::string UpdateByKeySql(const TSqlResult& result, int column) {
    const TMysqlDBHelper dialect;
    std::string sql = "update " + dialect.GetQualifiedTableName(result.editDatabase.toStdString(), result.editTable.toStdString()) +
                      " set " + dialect.QuoteName(result.columns.at(static_cast<std::size_t>(column)).originName.toStdString()) +
                      " = ? where ";
    for (std::size_t k = 0; k < result.keyColumns.size(); ++k) {
        if (k > 0) sql += " and ";
        sql += dialect.QuoteName(result.columns.at(static_cast<std::size_t>(result.keyColumns[k])).originName.toStdString()) + " = ?";
    }
    return sql;
}

}  // namespace ostrella::ui
