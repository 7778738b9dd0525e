// Name rules, DDL text and execution of table creation.
#include "schema/UTableCreator.h"

#include <algorithm>
#include <set>

#include "connection/UDBHelper.h"
#include "connection/UMysqlConnection.h"
#include "connection/UMysqlDBHelper.h"
#include "connection/UUniSqlExecutor.h"
#include "logging/ULog.h"
#include "schema/USampleStats.h"
#include "util/UErrors.h"
#include "util/UUnicode.h"

namespace ostrella {

namespace {

// Turns a table definition into dialect-specific SQL and runs it. Subclasses supply the dialect
// through the virtual hooks and call Initialize from their own constructors. SetTableInfo, and
// SetConnection or SetExecutor, must come before BuildSql or CreateTable. BuildSql fills the
// create statement, the index statements and the final column names in one pass, and exposes each
// column to GetDefaultClause through m_currentField while its line is written. CreateTable runs
// the statements, retries a refused create once with the wide options, and drops the table when an
// index fails. CleanName repairs single names and CheckName judges them, both against the same
// character lists.
const std::string kCrLf = "\r\n";

// Strips only space, tab, CR and LF from both ends; any other whitespace stays.
std::string TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not replaced again; an empty `from` is refused above because it would match everywhere.
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

void ReplaceFirst(std::string& text, std::string_view from, std::string_view to) {
    const auto pos = text.find(from);
    if (pos != std::string::npos) text.replace(pos, from.size(), to);
}

// Keeps empty pieces: "a..b" gives "a", "", "b", and an empty text gives one empty piece.
std::vector<std::string> SplitAt(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto pos = text.find(separator, start);
        parts.emplace_back(text.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
        if (pos == std::string_view::npos) return parts;
        start = pos + 1;
    }
}

}  // namespace

std::string LeftChars(std::string_view text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only bytes that start a UTF-8 character are counted, so a multibyte character is never
        // cut in half; e.g. "héllo" with limit 2 stops at the first 'l' and returns "hé".
        if ((static_cast<unsigned char>(text[i]) & 0xC0U) != 0x80U) {
            if (count == limit) return std::string(text.substr(0, i));
            ++count;
        }
    }
    return std::string(text);
}

TTableCreator::TTableCreator()
    : m_quoteChars{"\"", "[", "]"},
      m_removedChars{"(", ")", "'", "#", "$"},
      m_replacedChars{" ", "\t", "|", "/", ".", ",", ";", ":", "-", "+", "<br/>", "<br>"},
      m_fullWidthChars{"\xEF\xBC\x88", "\xEF\xBC\x89"} {}

TTableCreator::~TTableCreator() = default;

void TTableCreator::Initialize() {
    // The lists are cleared first so the Fill hooks start from empty on every call.
    m_dataTypes.clear();
    m_lobTypes.clear();
    FillDataTypes();
    FillLobTypes();
    m_helper = CreateDBHelper();
    // The modes take the default type as it stands at this call; a later SetDefaultFieldType
    // leaves them unchanged.
    m_fieldTypeModes = {LowerCase(m_defaultDataType), LowerCase(m_helper->GetClobTypeName())};
}

void TTableCreator::SetDefaultFieldType(std::string_view typeText) {
    if (!typeText.empty()) m_defaultDataType = typeText;
}

bool TTableCreator::IsLobType(std::string_view type) const {
    const std::string lower = LowerCase(TrimBlanks(type));
    // The trimmed, lowercased type is compared exactly with m_lobTypes, so only lowercase entries
    // there can match.
    return std::find(m_lobTypes.begin(), m_lobTypes.end(), lower) != m_lobTypes.end();
}

std::string TTableCreator::GetTableName() const {
    if (m_tableInfo == nullptr) throw EOstrellaError("No table definition");
    return m_helper->GetQualifiedTableName(m_tableInfo->Schema, m_tableInfo->TableName);
}

std::string TTableCreator::CleanName(std::string_view name, bool dotted, int limit) const {
    std::string result = TrimBlanks(name);
    // Quote and removed characters vanish outright, so "[Order(s)]" becomes "Orders".
    for (const auto& c : m_quoteChars) ReplaceAll(result, c, "");
    for (const auto& c : m_removedChars) ReplaceAll(result, c, "");
    if (dotted) {
        // The parts are taken once, before the loop edits the text. When a part equals its
        // successor plus "s", everything through that part and its dot goes: "orders.order.id"
        // becomes "order.id", later "order_id". When the text after a part's dash starts its
        // successor, the dash and that text go: "tbl-name.name_x" becomes "tbl.name_x".
        const std::vector<std::string> parts = SplitAt(result, '.');
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            const std::string& part = parts[i];
            const std::string& next = parts[i + 1];
            if (part == next + "s") {
                const auto pos = result.find(part + ".");
                if (pos != std::string::npos) result.erase(0, pos + part.size() + 1);
            } else if (const auto dash = part.find('-'); dash != std::string::npos) {
                const std::string after = part.substr(dash + 1);
                if (next.rfind(after, 0) == 0) ReplaceFirst(result, part, part.substr(0, dash));
            }
        }
    }
    // The line-break texts go first: replacing "/" before them would leave "<br_>".
    for (const auto& c : m_replacedChars)
        if (c.size() > 1) ReplaceAll(result, c, "_");
    // Single characters, the dot among them, become "_" as well.
    for (const auto& c : m_replacedChars)
        if (c.size() == 1) ReplaceAll(result, c, "_");
    for (const auto& c : m_fullWidthChars) ReplaceAll(result, c, "_");
    // The cut to the limit counts characters and comes after every replacement; the dialect's
    // casing is applied last.
    result = LeftChars(result, static_cast<std::size_t>(limit));
    return CaseName(result);
}

std::string TTableCreator::CleanTableName(std::string_view name) const {
    return CleanName(name, false, GetMaxTableNameLength());
}

std::string TTableCreator::CleanFieldName(std::string_view name) const {
    return CleanName(name, true, GetMaxFieldNameLength());
}

std::string TTableCreator::CheckName(std::string_view name, std::string_view what, int limit) const {
    // An overlong name reports only its length; the characters are looked at only when the length
    // is acceptable.
    if (Utf8Length(name) > static_cast<std::size_t>(limit))
        return std::string(what) + " length can not > " + std::to_string(limit) + ".";
    std::string found;
    // Quote characters and full-width parentheses are not looked for here; each entry found is
    // followed by a space, so "a(b.c" lists "( . ".
    for (const auto* list : {&m_removedChars, &m_replacedChars})
        for (const auto& c : *list)
            if (name.find(c) != std::string_view::npos) found += c + " ";
    if (found.empty()) return {};
    return std::string(what) + " can not contain char \" " + found + " \".";
}

std::string TTableCreator::CheckTableName(std::string_view name) const {
    return CheckName(name, "Table Name", GetMaxTableNameLength());
}

std::string TTableCreator::CheckFieldName(std::string_view name) const {
    return CheckName(name, "Field Name", GetMaxFieldNameLength());
}

std::string TTableCreator::CheckIndexName(std::string_view name) const {
    return CheckName(name, "Index Name", GetMaxFieldNameLength());
}

void TTableCreator::BuildSql() {
    if (m_tableInfo == nullptr) throw EOstrellaError("No table definition");
    const TTableInfo& info = *m_tableInfo;
    const auto limit = static_cast<std::size_t>(GetMaxFieldNameLength());
    // All three outputs are reset, so a repeated call rebuilds them instead of appending.
    m_createSql.clear();
    m_indexSqls.clear();
    m_finalNames.clear();

    // NOT NULL: marked so, in the primary key, or the only column of a unique index.
    std::set<std::string> notNull;
    for (const auto& name : info.FieldNames)
        if (info.IsNotNull(name) || info.IsPrimaryKey(name)) notNull.insert(FoldCase(name));
    for (const auto& [indexName, type] : info.IndexTypes) {
        const auto columns = info.IndexColumns(indexName);
        if (type == "UNIQUE" && columns.size() == 1) notNull.insert(FoldCase(columns.front()));
    }

    // Final names: cut to the limit and made unique (the server compares them without case).
    std::set<std::string> taken;
    std::vector<std::pair<std::string, std::string>> renamed;  // folded original -> final
    for (const auto& original : info.FieldNames) {
        std::string name = LeftChars(original, limit);
        // A cut name that collides, ignoring case, with an earlier one gets "_2", "_3" and so on,
        // its stem shortened so the whole stays within the limit; e.g. with limit 5, "abcdef" and
        // "abcdeg" both cut to "abcde", and the second becomes "abc_2".
        if (taken.count(FoldCase(name)) != 0) {
            for (int n = 2;; ++n) {
                const std::string suffix = "_" + std::to_string(n);
                const std::string candidate = LeftChars(name, limit - suffix.size()) + suffix;
                if (taken.count(FoldCase(candidate)) == 0) {
                    name = candidate;
                    break;
                }
            }
        }
        taken.insert(FoldCase(name));
        m_finalNames.push_back(name);
        // Index columns use original names; finalOf maps them through this list, the first match
        // winning, and passes names not found unchanged.
        renamed.emplace_back(FoldCase(original), name);
    }
    const auto finalOf = [&](const std::string& column) {
        const std::string folded = FoldCase(column);
        for (const auto& [from, to] : renamed)
            if (from == folded) return to;
        return column;
    };

    m_createSql = "create table " + GetTableName() + " (" + kCrLf;
    std::vector<std::string> keyColumns;
    std::string typeTexts;
    for (std::size_t i = 0; i < info.FieldNames.size(); ++i) {
        const std::string& original = info.FieldNames[i];
        // The field is reset for each column because GetDefaultClause reads it through
        // CurrentField while the line is built.
        m_currentField = TFieldInfo{};
        m_currentField.Name = m_finalNames[i];
        m_currentField.DataType = TrimBlanks(info.FieldTypes.Value(original));
        // A column whose type text is missing or blank gets the default data type.
        if (m_currentField.DataType.empty()) m_currentField.DataType = m_defaultDataType;
        m_currentField.NotNull = notNull.count(FoldCase(original)) != 0;
        m_currentField.PrimaryKey = info.IsPrimaryKey(original);
        m_currentField.AutoIncrement = info.IsAutoIncrement(original);
        m_currentField.DefaultValue = info.Defaults.Value(original);

        const std::string typeText = GetTypeText(m_currentField.DataType);
        // The type texts are gathered only for the PRIMARY KEY check after the loop.
        typeTexts += typeText + kCrLf;
        std::string line = m_helper->QuoteName(m_currentField.Name) + " " + typeText;
        // A default consisting only of blanks writes no default clause.
        if (!TrimBlanks(m_currentField.DefaultValue).empty()) line += GetDefaultClause();
        if (m_currentField.NotNull) line += " not null ";
        if (m_currentField.AutoIncrement) line += GetAutoIncrementClause();
        // Every column line ends in a comma, which either precedes the key constraint or is
        // removed below.
        m_createSql += line + "," + kCrLf;
        if (m_currentField.PrimaryKey) keyColumns.push_back(m_helper->QuoteName(m_currentField.Name));
    }
    // A type text that declares a key itself suppresses the constraint. Only the types are
    // looked at: a column named "primary key" must not.
    if (!keyColumns.empty() && UpperCase(typeTexts).find("PRIMARY KEY") == std::string::npos) {
        // e.g. table "my order-list" gives "pk_myorder_list", which is then cut to the field-name
        // limit.
        std::string pkName = "pk_" + info.TableName;
        ReplaceAll(pkName, " ", "");
        ReplaceAll(pkName, "-", "_");
        pkName = LeftChars(pkName, limit);
        std::string joined;
        for (std::size_t i = 0; i < keyColumns.size(); ++i) joined += (i > 0 ? "," : "") + keyColumns[i];
        m_createSql += "CONSTRAINT " + m_helper->QuoteName(pkName) + " PRIMARY KEY(" + joined + ")";
    } else {
        // Trimming drops the final CR LF so that the trailing comma is the last character and can
        // be removed.
        m_createSql = TrimBlanks(m_createSql);
        if (!m_createSql.empty() && m_createSql.back() == ',') m_createSql.pop_back();
    }
    m_createSql += kCrLf + ")" + GetTableOptions();

    std::set<std::string> indexNames;
    for (const auto& [indexName, type] : info.IndexTypes) {
        const auto columns = info.IndexColumns(indexName);
        // An index that uses any primary-key column is not written at all.
        if (std::any_of(columns.begin(), columns.end(), [&](const auto& c) { return info.IsPrimaryKey(c); }))
            continue;
        std::string name = indexName;
        ReplaceAll(name, " ", "");
        name = LeftChars(name, limit);
        ReplaceAll(name, ".", "_");
        // Where index names are not per table, the table name is appended unless the name already
        // ends with it, compared without case; e.g. "idx_a" on table "orders" becomes
        // "idx_a_orders".
        if (!IndexNamesPerTable()) {
            const std::string suffix = "_" + info.TableName;
            const std::string folded = FoldCase(name);
            const std::string foldedTable = FoldCase(info.TableName);
            if (folded.size() < foldedTable.size() ||
                folded.compare(folded.size() - foldedTable.size(), foldedTable.size(), foldedTable) != 0)
                name += suffix;
        }
        // A duplicate, compared without case, loses its last three characters to "_0", "_1" and so
        // on until one is free; e.g. a second "idx_a" becomes "id_0". Names of three characters or
        // fewer are kept as they are.
        if (indexNames.count(FoldCase(name)) != 0 && Utf8Length(name) > 3) {
            // Deterministic instead of random: the first free "_" + n replaces the last three characters.
            const std::string stem = LeftChars(name, Utf8Length(name) - 3);
            for (int n = 0;; ++n) {
                const std::string candidate = stem + "_" + std::to_string(n);
                if (indexNames.count(FoldCase(candidate)) == 0) {
                    name = candidate;
                    break;
                }
            }
        }
        indexNames.insert(FoldCase(name));
        std::string quotedColumns;
        for (std::size_t i = 0; i < columns.size(); ++i)
            quotedColumns += (i > 0 ? "," : "") + m_helper->QuoteName(finalOf(columns[i]));
        m_indexSqls.push_back("create " + std::string(type == "UNIQUE" ? "unique " : "") + "index " +
                              m_helper->QuoteName(name) + " on " + GetTableName() + " (" + quotedColumns + ")");
    }
}

std::string TTableCreator::GetSqlText() const {
    std::string text = m_createSql + kCrLf;
    for (const auto& sql : m_indexSqls) text += sql + kCrLf;
    return text;
}

void TTableCreator::Execute(const std::string& sql) {
    // When an executor is set it takes every statement, and no connection is needed.
    if (m_executor != nullptr) {
        m_executor->Execute(sql);
        return;
    }
    if (m_connection == nullptr) throw EOstrellaError("No database connection");
    m_connection->Execute(sql);
}

bool TTableCreator::CreateTable() {
    // Literals in default clauses are escaped for the session's sql_mode.
    if (auto* mysql = dynamic_cast<TMysqlDBHelper*>(m_helper.get()); mysql != nullptr && m_connection != nullptr &&
                                                                     m_connection->Connected())
        mysql->SetNoBackslashEscapes(m_connection->NoBackslashEscapes());
    BuildSql();
    BeforeExecute();
    try {
        Execute(m_createSql);
    } catch (const EDatabaseError& error) {
        // A very wide table can exceed what the default engine keeps in one row; an engine with
        // larger rows takes it.
        const std::string message = error.what();
        const std::string wideOptions = GetWideTableOptions();
        // Any other error, or a dialect without wide options, propagates unchanged; a failure of
        // the retried statement propagates too.
        if (wideOptions.empty() || (message.find("Row size too large") == std::string::npos &&
                                    message.find("Too many columns") == std::string::npos))
            throw;
        // Only the message's last line is logged; with no newline, rfind gives npos, npos + 1 is
        // 0, and the whole message is used.
        TLog::Global().Warn("TTableCreator.CreateTable: " + message.substr(message.rfind('\n') + 1) +
                            ", created with" + wideOptions);
        // The options stay in m_createSql, so CreateSql and GetSqlText show the statement that
        // actually ran.
        m_createSql += wideOptions;
        Execute(m_createSql);
    }
    for (std::size_t i = 0; i < m_indexSqls.size(); ++i) {
        try {
            Execute(m_indexSqls[i]);
        } catch (const EOstrellaError& error) {
            // The table would be left without the indexes the definition asked for: take it away
            // again, or say exactly what remains.
            const std::string table = GetTableName();
            std::string outcome;
            try {
                // The index statements before this one have already run; dropping the table takes
                // their indexes with it.
                Execute("drop table " + table);
                outcome = "The table " + table + " was dropped again.";
            } catch (const EOstrellaError&) {
                // e.g. with three index statements and the second failing (i = 1), the message
                // reads "the 1 after it".
                outcome = "The table " + table + " remains, without this index and the " +
                          std::to_string(m_indexSqls.size() - i - 1) + " after it.";
            }
            TLog::Global().Error(std::string(error.what()) + kCrLf + outcome);
            // The log entry and the raised error carry the same text.
            throw EDatabaseError(std::string(error.what()) + kCrLf + outcome);
        }
    }
    // AfterExecute runs only when every statement has succeeded.
    AfterExecute();
    return true;
}

}  // namespace ostrella
