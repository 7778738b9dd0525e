// SQL script execution.
#include "connection/UUniSqlExecutor.h"

#include "connection/UMysqlConnection.h"
#include "logging/ULog.h"
#include "util/UErrors.h"
#include "util/UStringUtils.h"
#include "util/UUnicode.h"

namespace ostrella {
namespace {

// The comparison ignores case, and the word must end the text or be followed by a space or tab.
// "delimiter $$" matches; "delimiters" does not.
bool StartsWithWord(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    if (!SameText(text.substr(0, word.size()), word)) return false;
    return text.size() == word.size() || text[word.size()] == ' ' || text[word.size()] == '\t';
}

}  // namespace

// Makes a single pass that appends each character or quoted or comment span to `current`.
// `current` is flushed at every delimiter found outside quotes and comments, and once more at the
// end.
std::vector<std::string> SplitSqlScript(std::string_view script) {
    std::vector<std::string> statements;
    std::string delimiter = ";";
    std::string current;
    bool hasCode = false;  // the current statement holds more than comments and blanks
    // A statement that holds only comments and blanks is dropped, so a trailing "-- the end" adds
    // no statement.
    const auto flush = [&] {
        const std::string_view trimmed = Trim(current);
        if (hasCode && !trimmed.empty()) statements.emplace_back(trimmed);
        current.clear();
        hasCode = false;
    };
    std::size_t i = 0;
    bool lineStart = true;
    while (i < script.size()) {
        // A DELIMITER command is a line of its own, outside any statement text.
        if (lineStart && Trim(current).empty()) {
            std::size_t j = i;
            while (j < script.size() && (script[j] == ' ' || script[j] == '\t')) ++j;
            if (StartsWithWord(script.substr(j), "delimiter")) {
                auto end = script.find('\n', j);
                if (end == std::string_view::npos) end = script.size();
                // j + 9 skips the nine letters of "delimiter": "DELIMITER $$" gives "$$". An empty
                // word keeps the current delimiter.
                const std::string word(Trim(script.substr(j + 9, end - j - 9)));
                if (!word.empty()) delimiter = word;
                current.clear();
                // The newline is consumed, and lineStart stays true, so a DELIMITER line may
                // follow directly.
                i = end < script.size() ? end + 1 : end;
                continue;
            }
        }
        const char c = script[i];
        lineStart = false;
        if (c == '\'' || c == '"' || c == '`') {
            // Quoted text: backslash escapes (not in `…`) and doubled quotes stay inside.
            std::size_t j = i + 1;
            while (j < script.size()) {
                // A backslash takes the next character with it, as in 'x\';y', except inside
                // backquotes. A backslash as the last character only advances by one.
                if (script[j] == '\\' && c != '`' && j + 1 < script.size()) {
                    j += 2;
                    continue;
                }
                if (script[j] == c) {
                    // A doubled quote such as 'it''s;' stays inside the text.
                    if (j + 1 < script.size() && script[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated quote runs to the end of the script.
            const std::size_t end = std::min(j + 1, script.size());
            current.append(script.substr(i, end - i));
            hasCode = true;
            i = end;
            continue;
        }
        // "--" starts a comment only before a blank, a control character or the end of the script,
        // so "select 1--1" stays arithmetic.
        const bool dashComment = c == '-' && i + 1 < script.size() && script[i + 1] == '-' &&
                                 (i + 2 == script.size() || static_cast<unsigned char>(script[i + 2]) <= ' ');
        // The comment stops before the newline, so the newline goes through the main path and sets
        // lineStart. Comments leave hasCode unchanged.
        if (dashComment || c == '#') {
            auto end = script.find('\n', i);
            if (end == std::string_view::npos) end = script.size();
            current.append(script.substr(i, end - i));
            i = end;
            continue;
        }
        if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
            auto end = script.find("*/", i + 2);
            // An unterminated block comment runs to the end of the script.
            end = end == std::string_view::npos ? script.size() : end + 2;
            // "/*!…*/" is executed by the server, so it counts as code.
            if (i + 2 < script.size() && script[i + 2] == '!') hasCode = true;
            current.append(script.substr(i, end - i));
            i = end;
            continue;
        }
        // This check runs after quotes and comments are consumed, so a delimiter inside them never
        // splits. A delimiter of several characters, such as "$$", must match whole.
        if (script.substr(i, delimiter.size()) == delimiter) {
            flush();
            i += delimiter.size();
            continue;
        }
        if (c == '\n') lineStart = true;
        // Any byte above a space marks code, including bytes of UTF-8 sequences.
        if (static_cast<unsigned char>(c) > ' ') hasCode = true;
        current += c;
        ++i;
    }
    // Keeps a last statement that has no delimiter after it.
    flush();
    return statements;
}

bool TUniSqlExecutor::Execute(const std::string& sqlText) {
    if (!m_connection) throw EOstrellaError("TUniSqlExecutor.Execute: no connection");
    TLog::Global().Debug(sqlText);
    const auto statements = SplitSqlScript(sqlText);
    for (std::size_t i = 0; i < statements.size(); ++i) {
        // A failing statement throws out of the loop, so the callback only ever sees statements
        // that succeeded.
        const uint64_t rows = m_connection->Execute(statements[i]);
        if (OnAfterExecute) OnAfterExecute(i, statements[i], rows);
    }
    // This is reached only when every statement succeeded, and it starts a new session: session
    // state such as user variables is gone afterwards.
    m_connection->Reconnect();
    return true;
}

}  // namespace ostrella
