#include "ui/sql/USqlRunner.h"

#include "connection/UMysqlConnection.h"
#include "connection/UMysqlDBHelper.h"
#include "connection/UUniSqlExecutor.h"
#include "logging/ULog.h"
#include "util/UErrors.h"

#include <cctype>
#include <string_view>

namespace ostrella::ui {

TMysqlRows::TMysqlRows(std::unique_ptr<TMysqlResult> result) : m_result(std::move(result)) {}
TMysqlRows::~TMysqlRows() = default;
int TMysqlRows::RowCount() const { return static_cast<int>(m_result->RowCount()); }
int TMysqlRows::ColumnCount() const { return static_cast<int>(m_result->ColumnCount()); }
QString TMysqlRows::ColumnName(int column) const {
    return QString::fromStdString(m_result->ColumnNames().at(static_cast<std::size_t>(column)));
}
QString TMysqlRows::Value(int row, int column) const {
    return QString::fromStdString(m_result->Value(static_cast<std::size_t>(row), static_cast<std::size_t>(column)));
}
bool TMysqlRows::IsNull(int row, int column) const {
    return m_result->IsNull(static_cast<std::size_t>(row), static_cast<std::size_t>(column));
}

uint64_t TMysqlSession::Execute(const std::string& sql) { return m_connection.Execute(sql); }
std::unique_ptr<ISqlRows> TMysqlSession::Query(const std::string& sql) {
    return std::make_unique<TMysqlRows>(std::make_unique<TMysqlResult>(m_connection.Query(sql)));
}
void TMysqlSession::Reconnect() { m_connection.Reconnect(); }

namespace {

bool StartsAsQuery(const QString& lowered) {
    return lowered.startsWith(QLatin1String("select")) || lowered.startsWith(QLatin1String("pragma"));
}

}  // namespace

TSqlRunKind ClassifySql(const QString& text) {
    return StartsAsQuery(text.trimmed().toLower()) ? TSqlRunKind::Query : TSqlRunKind::Script;
}

TSqlRunner::TSqlRunner(ISqlSession& session) : m_session(session) {
    IsSimpleSelect = [](const std::string& sql) { return TMysqlDBHelper().IsSimpleSelect(sql); };
}

QString TSqlRunner::ElapsedSeconds() const {
    return QString::number(static_cast<double>(m_timer.elapsed()) / 1000.0, 'f', 3);
}

void TSqlRunner::AddError(const QString& message) {
    m_messages.push_back({message, true});
    m_messages.push_back({QString(), true});
}

void TSqlRunner::Run(const QString& text) {
    m_affected = 0;
    m_timer.start();
    m_status.clear();
    m_result.reset();
    m_messages = {{QStringLiteral("Executing..."), false}};
    m_runText = m_parser.Parse(text);
    m_counting = IsSimpleSelect && IsSimpleSelect(m_runText.toStdString());
    TLog::Global().Debug(m_runText.toStdString());

    if (ClassifySql(m_runText) == TSqlRunKind::Script)
        RunScript(m_runText.toStdString());
    else
        RunQuery(m_runText);

    m_messages.erase(m_messages.begin());
    if (m_result) {
        if (m_counting) m_status = QString::number(m_result->RowCount()) + QStringLiteral(" record(s)  ");
        m_status += ElapsedSeconds() + QStringLiteral(" second(s)");
    } else {
        m_messages.push_back({QString::number(m_affected) + QStringLiteral(" Affected"), false});
        m_messages.push_back({ElapsedSeconds() + QStringLiteral(" seconds. "), false});
    }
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
    return word == "select" || word == "show" || word == "describe" || word == "desc" || word == "explain" ||
           word == "with";
}

}  // namespace

void TSqlRunner::RunScript(const std::string& text) {
    for (const std::string& statement : SplitSqlScript(WithoutDefineLines(text))) {
        try {
            if (ReturnsRows(statement)) {
                // A statement of a script that returns rows: they become the result shown.
                m_result = m_session.Query(statement);
                continue;
            }
            const uint64_t rows = m_session.Execute(statement);
            if (rows == 0 || rows == static_cast<uint64_t>(-1)) continue;
            m_affected += rows;
            if (m_affected % 1000 == 0) {
                m_messages.front().text = QStringLiteral("Executing... ") + QString::number(m_affected) +
                                          QStringLiteral(" Affected");
                if (OnProgress) OnProgress();
            }
        } catch (const std::exception& error) {
            AddError(QString::fromStdString(error.what()));
            // The failed statement may have left the session in any state: start afresh.
            try {
                m_session.Reconnect();
            } catch (const std::exception& reconnectError) {
                AddError(QString::fromStdString(reconnectError.what()));
            }
            return;
        }
    }
}

void TSqlRunner::RunQuery(const QString& text) {
    const QString lowered = text.trimmed().toLower();
    if (lowered.startsWith(QLatin1String("pragma")) || lowered.contains(QLatin1String(" pivot"))) m_counting = false;
    bool openedAgain = false;
    for (;;) {
        try {
            m_result = m_session.Query(text.toStdString());
            return;
        } catch (const std::exception& error) {
            const QString message = QString::fromStdString(error.what());
            if (!openedAgain && message.trimmed() == QLatin1String("Invalid expression")) {
                openedAgain = true;
                continue;
            }
            if (m_counting && (message.startsWith(QLatin1String("23")) ||
                               message.startsWith(QLatin1String("Cannot access field 'count(*)' as type Integer")))) {
                m_counting = false;
                continue;
            }
            m_messages.push_back({message, true});
            return;
        }
    }
}

}  // namespace ostrella::ui
