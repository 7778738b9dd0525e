// The field-type-to-column-type tables of every database kind.
#include "schema/UDelphiFieldTypeMap.h"

#include <array>

#include "schema/UFieldTypes.h"
#include "util/UUnicode.h"

namespace ostrella {

namespace {

// Columns: word, mysql, access, mssql, oracle, db2, postgres, sqlite, dbf ("" = no entry).
struct TRow {
    // The field-type word GetDBFieldType looks up, as FieldTypeWord returns it.
    std::string_view word;
    // Column types in kKinds order; an empty entry means the kind has no type for this word.
    std::array<std::string_view, 8> types;
};

// Keys of the per-kind lists; this order must match the columns of every row.
constexpr std::array<std::string_view, 8> kKinds = {"mysql", "access", "mssql", "oracle",
                                                    "db2",   "postgres", "sqlite", "dbf"};

// Only guid has empty entries, so it is found for mssql alone and falls back to the "unknown" row
// for every other kind.
constexpr std::array<TRow, 15> kRows = {{
    {"integer", {"bigint", "integer", "int", "number", "integer", "integer", "integer", "integer"}},
    {"largeint", {"bigint", "number", "bigint", "number", "bigint", "bigint", "bigint", "numeric"}},
    {"bytes", {"binary", "longbinary", "binary", "blob", "graphic(127)", "bit(127)", "string", "varchar(254)"}},
    {"boolean", {"boolean", "yesno", "bit", "number(1)", "smallint", "boolean", "boolean", "logical"}},
    {"string", {"varchar(255)", "text(255)", "varchar(255)", "varchar2(255)", "varchar(255)", "varchar(255)",
                "varchar(255)", "varchar(254)"}},
    {"datetime", {"datetime", "datetime", "datetime", "date", "date", "timestamp", "datetime", "datetime"}},
    {"date", {"date", "date", "datetime", "date", "date", "date", "date", "date"}},
    {"time", {"time", "time", "datetime", "date", "time", "time", "time", "datetime"}},
    {"float", {"double", "number", "float", "number", "double", "numeric", "double", "float"}},
    {"blob", {"longblob", "longbinary", "varbinary(MAX)", "blob", "blob", "bytea", "blob", "blob"}},
    {"widestring", {"varchar(255)", "text(255)", "nvarchar(255)", "nvarchar2(255)", "vargraphic(255)",
                    "varchar(255)", "vargraphic(255)", "varchar(254)"}},
    {"memo", {"longtext", "memo", "varchar(MAX)", "clob", "blob", "text", "text", "memo"}},
    {"unknown", {"varchar(255)", "text(255)", "varchar(255)", "varchar2(255)", "varchar(255)", "varchar(255)",
                 "varchar(255)", "varchar(254)"}},
    {"timestamp", {"datetime(6)", "timestamp", "datetime", "timestamp", "timestamp", "timestamp", "timestamp",
                   "datetime"}},
    {"guid", {"", "", "uniqueidentifier", "", "", "", "", ""}},
}};

}  // namespace

// Substring rules are tried in this order. Any other text is only lower-cased, so "Oracle" gives
// "oracle" and "Informix" gives "informix", which matches no list.
std::string NormalizeMapKind(std::string_view kindText) {
    const std::string lower = LowerCase(kindText);
    if (lower.find("postgres") != std::string::npos) return "postgres";
    if (lower.find("sql server") != std::string::npos) return "mssql";
    if (lower.find("mysql") != std::string::npos) return "mysql";
    if (lower.find("sqlite") != std::string::npos) return "sqlite";
    if (lower.find("dbf") != std::string::npos) return "dbf";
    return lower;
}

TDelphiFieldTypeMap::TDelphiFieldTypeMap() {
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
        // Empty entries are skipped, so such words fall through to "unknown" at lookup.
        TWordMap& list = m_lists[std::string(kKinds[k])];
        for (const TRow& row : kRows)
            if (!row.types[k].empty()) list.emplace(std::string(row.word), std::string(row.types[k]));
    }
}

// m_kind keeps the text as given. The chosen list changes only on a match, so an unknown kind
// keeps the previous list, or none.
void TDelphiFieldTypeMap::SetMapDBType(std::string_view kind) {
    m_kind = kind;
    const auto it = m_lists.find(NormalizeMapKind(kind));
    if (it != m_lists.end()) m_chosen = &it->second;
}

std::string TDelphiFieldTypeMap::GetDBFieldType(std::string_view fieldTypeName) const {
    if (m_chosen == nullptr) return {};
    const std::string word = FieldTypeWord(fieldTypeName);
    // A non-empty default type replaces the "string" row for every kind.
    if (word == "string" && !m_defaultFieldType.empty()) return m_defaultFieldType;
    auto it = m_chosen->find(word);
    // Every kind has an "unknown" row, so a word without an entry gets that kind's generic
    // character type; for example guid on MySQL gives varchar(255).
    if (it == m_chosen->end()) it = m_chosen->find("unknown");
    return it == m_chosen->end() ? std::string() : it->second;
}

}  // namespace ostrella
