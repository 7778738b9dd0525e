// The neutral type tables of every database kind and the conversion rules between them.
#include "schema/UDBFieldTypeMap.h"

#include <array>

#include "connection/UMysqlDBHelper.h"
#include "logging/ULog.h"
#include "schema/UDelphiFieldTypeMap.h"
#include "schema/UTableCreateHelper.h"
#include "util/UUnicode.h"

namespace ostrella {

namespace {

// One row of a source-type list: a lower-case base type name of one kind and the neutral word it
// travels as.
struct TPair {
    const char* key;
    const char* value;
};

// The 23 neutral words, in the order of every from-neutral table below.
constexpr std::array<const char*, 23> kNeutralWords = {
    "char", "nchar", "varchar", "nvarchar", "blob", "clob", "nclob", "raw", "bigint", "int", "bit", "xml",
    "date", "time", "datetime", "timestamp", "real", "double", "decimal", "float", "numeric", "money", "other"};

// One destination kind: types[i] is that kind's column type for kNeutralWords[i], so both arrays
// must keep the same order and length.
struct TFromNeutral {
    const char* kind;
    std::array<const char*, 23> types;
};

// The kind keys match what NormalizeMapKind returns. mysql, mssql, postgres, sqlite and dbf come
// from its substring rules, while oracle, access and db2 match only when the lower-cased kind text
// equals the key. Every row fills its last column, the word "other", which ConvertType uses as the
// fallback destination type.
const std::array<TFromNeutral, 8> kFromNeutral = {{
    {"mysql", {"char", "char", "varchar", "nvarchar", "longblob", "longtext", "longtext", "binary", "bigint", "int",
               "boolean", "longtext", "date", "time", "datetime", "timestamp", "real", "double", "decimal", "float",
               "numeric", "decimal", "varchar"}},
    {"mssql", {"char", "nchar", "varchar", "nvarchar", "varbinary(MAX)", "varchar(MAX)", "nvarchar(MAX)", "varbinary",
               "bigint", "int", "bit", "xml", "date", "time", "datetime", "datetime", "real", "float", "decimal",
               "float", "numeric", "money", "varchar"}},
    {"oracle", {"char", "nchar", "varchar2", "nvarchar2", "blob", "clob", "nclob", "raw", "number", "number",
                "number(1)", "clob", "date", "date", "date", "timestamp", "number", "number", "number", "number",
                "number", "number", "varchar2"}},
    {"access", {"text", "text", "text", "text", "longbinary", "longchar", "longchar", "binary", "number", "integer",
                "yesno", "longchar", "datetime", "datetime", "datetime", "datetime", "real", "double", "numeric",
                "double", "numeric", "currency", "text"}},
    {"db2", {"character", "graphic", "varchar", "vargraphic", "blob", "clob", "dbclob", "blob", "bigint", "integer",
             "smallint", "clob", "date", "time", "timestamp", "timestamp", "real", "double", "decimal", "double",
             "decimal", "decimal", "varchar"}},
    {"postgres", {"char", "char", "varchar", "varchar", "bytea", "text", "text", "bytea", "bigint", "integer",
                  "boolean", "xml", "date", "time", "timestamp", "timestamp", "real", "double precision", "decimal",
                  "double precision", "numeric", "numeric", "varchar"}},
    {"sqlite", {"char", "nchar", "varchar", "nvarchar", "blob", "text", "text", "blob", "integer", "integer",
                "boolean", "text", "date", "time", "datetime", "datetime", "real", "double", "numeric", "float",
                "numeric", "numeric", "varchar"}},
    {"dbf", {"char", "nchar", "varchar", "nvarchar", "blob", "text", "text", "blob", "integer", "integer", "boolean",
             "text", "date", "time", "datetime", "datetime", "real", "double", "numeric", "float", "numeric",
             "numeric", "varchar"}},
}};

// Character types map to the national words (char to nchar, varchar and enum to nvarchar, the text
// family to nclob), so a MySQL varchar reaches Oracle as nvarchar2.
const std::vector<TPair> kMysqlToNeutral = {
    {"bigint", "bigint"}, {"binary", "raw"}, {"bit", "bit"}, {"blob", "blob"}, {"bool", "bit"}, {"boolean", "bit"},
    {"char", "nchar"}, {"date", "date"}, {"datetime", "datetime"}, {"decimal", "decimal"}, {"double", "double"},
    {"enum", "nvarchar"}, {"float", "float"}, {"int", "int"}, {"longblob", "blob"}, {"longtext", "nclob"},
    {"mediumblob", "blob"}, {"mediumint", "int"}, {"mediumtext", "nclob"}, {"numeric", "numeric"}, {"real", "real"},
    {"set", "int"}, {"smallint", "int"}, {"text", "nclob"}, {"time", "time"}, {"timestamp", "timestamp"},
    {"tinyblob", "blob"}, {"tinyint", "int"}, {"tinytext", "nclob"}, {"varbinary", "raw"}, {"varchar", "nvarchar"},
    {"year", "int"}};
// "text", the type Access receives for the character words, has no entry here, so an Access text
// column travels as "other".
const std::vector<TPair> kAccessToNeutral = {
    {"varchar", "nvarchar"}, {"longchar", "nclob"}, {"byte", "int"}, {"integer", "int"}, {"counter", "int"},
    {"real", "real"}, {"double", "double"}, {"numeric", "numeric"}, {"currency", "money"}, {"guid", "nchar"},
    {"datetime", "datetime"}, {"date", "date"}, {"time", "time"}, {"timestamp", "timestamp"}, {"bit", "bit"},
    {"longbinary", "blob"}, {"binary", "raw"}};
// Keys ending in "(max)" are looked up whole, because ConvertType keeps the parenthesis in the
// base name when the type contains "(max)". So nvarchar(MAX) becomes nclob rather than nvarchar.
const std::vector<TPair> kMssqlToNeutral = {
    {"bigint", "bigint"}, {"binary", "raw"}, {"bit", "bit"}, {"char", "char"}, {"date", "date"},
    {"datetime", "datetime"}, {"decimal", "decimal"}, {"float", "double"}, {"image", "blob"}, {"int", "int"},
    {"money", "money"}, {"nchar", "nchar"}, {"ntext", "nclob"}, {"numeric", "numeric"}, {"nvarchar", "nvarchar"},
    {"nvarchar(max)", "nclob"}, {"real", "real"}, {"smalldatetime", "datetime"}, {"smallint", "int"},
    {"smallmoney", "money"}, {"sql_variant", "other"}, {"text", "clob"}, {"timestamp", "raw"}, {"tinyint", "int"},
    {"uniqueidentifier", "nchar"}, {"varbinary", "raw"}, {"varbinary(max)", "blob"}, {"varchar", "varchar"},
    {"varchar(max)", "clob"}, {"xml", "xml"}};
// number maps to decimal here. ConvertType turns a number with a zero scale or with "(,)" into
// bigint instead.
const std::vector<TPair> kOracleToNeutral = {
    {"binary_double", "double"}, {"binary_float", "float"}, {"long", "clob"}, {"long raw", "blob"},
    {"blob", "blob"}, {"clob", "clob"}, {"nclob", "nclob"}, {"char", "char"}, {"nchar", "nchar"},
    {"varchar2", "varchar"}, {"nvarchar2", "nvarchar"}, {"date", "datetime"}, {"timestamp", "timestamp"},
    {"number", "decimal"}, {"raw", "raw"}};
// Multi-word keys such as "long varchar" match because the base name is everything before the
// first parenthesis.
const std::vector<TPair> kDb2ToNeutral = {
    {"smallint", "int"}, {"integer", "int"}, {"bigint", "bigint"}, {"decimal", "decimal"}, {"real", "real"},
    {"double", "double"}, {"character", "char"}, {"varchar", "varchar"}, {"graphic", "nchar"},
    {"vargraphic", "nvarchar"}, {"date", "date"}, {"time", "time"}, {"timestamp", "timestamp"}, {"blob", "blob"},
    {"clob", "clob"}, {"dbclob", "nclob"}, {"long varchar", "clob"}, {"long vargraphic", "nclob"}};
// The long spellings of varchar and timestamp are listed as whole base names. Network and interval
// types travel as "other".
const std::vector<TPair> kPostgresToNeutral = {
    {"smallint", "int"}, {"integer", "int"}, {"bigint", "bigint"}, {"serial", "int"}, {"bigserial", "bigint"},
    {"decimal", "decimal"}, {"numeric", "numeric"}, {"real", "real"}, {"double", "double"}, {"char", "char"},
    {"varchar", "varchar"}, {"character varying", "varchar"}, {"interval", "other"}, {"date", "date"},
    {"time", "time"}, {"timestamp", "timestamp"}, {"timestamp without time zone", "timestamp"},
    {"timestamp with time zone", "timestamp"}, {"boolean", "bit"}, {"bit", "bit"}, {"bit varying", "other"},
    {"xml", "xml"}, {"text", "clob"}, {"bytea", "blob"}, {"cidr", "other"}, {"inet", "other"}, {"macaddr", "other"}};
// Also used for the dbf kind. integer maps to bigint, and a type containing varchar is decided in
// ConvertType by its length.
const std::vector<TPair> kSqliteToNeutral = {
    {"integer", "bigint"}, {"int", "int"}, {"tinyint", "int"}, {"numeric", "numeric"}, {"real", "real"},
    {"float", "float"}, {"decimal", "decimal"}, {"nvarchar", "nvarchar"}, {"nchar", "nchar"}, {"varchar", "varchar"},
    {"char", "char"}, {"date", "date"}, {"datetime", "datetime"}, {"text", "clob"}, {"ntext", "nclob"},
    {"clob", "clob"}, {"blob", "blob"}, {"boolean", "bit"}, {"bit", "bit"}};

// Strips space, tab, CR and LF from both ends and returns a copy; an all-blank text gives an empty
// string.
std::string Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The search restarts after the inserted text, so the replacement itself is not searched again;
// for example "numeric(,)" becomes "numeric".
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// The integer between the first "(" and the next ")", or -1 when there is none.
long long SizeOf(std::string_view type) {
    const auto open = type.find('(');
    // With no "(", open is npos and this search also yields npos, so the single check below covers
    // both cases.
    const auto close = type.find(')', open);
    if (open == std::string_view::npos || close == std::string_view::npos) return -1;
    const std::string digits(type.substr(open + 1, close - open - 1));
    // Only plain digits count: "(10,2)", "(MAX)", "(,)" and "()" all give -1.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    // A digit run too long for long long also gives -1 instead of throwing.
    try {
        return std::stoll(digits);
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

// Builds both lookup tables once. SetSourceDBType and SetDestDBType later keep pointers to the
// inner maps, which nothing changes after this constructor.
TDBFieldTypeMap::TDBFieldTypeMap() {
    // emplace keeps the first value for a key, so a key repeated in a pair list would keep its
    // first neutral word.
    const auto fill = [](TWordMap& map, const std::vector<TPair>& pairs) {
        for (const auto& [key, value] : pairs) map.emplace(key, value);
    };
    fill(m_toNeutral["mysql"], kMysqlToNeutral);
    fill(m_toNeutral["access"], kAccessToNeutral);
    fill(m_toNeutral["mssql"], kMssqlToNeutral);
    fill(m_toNeutral["oracle"], kOracleToNeutral);
    fill(m_toNeutral["db2"], kDb2ToNeutral);
    fill(m_toNeutral["postgres"], kPostgresToNeutral);
    fill(m_toNeutral["sqlite"], kSqliteToNeutral);
    fill(m_toNeutral["dbf"], kSqliteToNeutral);
    // Zips each kind's row with kNeutralWords; for example mysql gets nclob -> longtext and other
    // -> varchar.
    for (const auto& table : kFromNeutral)
        for (std::size_t i = 0; i < kNeutralWords.size(); ++i) m_fromNeutral[table.kind][kNeutralWords[i]] = table.types[i];
}

// Normalises the text (for example "Microsoft SQL Server" -> mssql) and chooses its list. An
// unknown kind stores its lower-cased text and a null list, and ConvertType then returns empty
// strings.
void TDBFieldTypeMap::SetSourceDBType(std::string_view kind) {
    m_sourceKind = NormalizeMapKind(kind);
    const auto it = m_toNeutral.find(m_sourceKind);
    m_sourceList = it == m_toNeutral.end() ? nullptr : &it->second;
}

void TDBFieldTypeMap::SetDestDBType(std::string_view kind) {
    m_destKind = NormalizeMapKind(kind);
    const auto it = m_fromNeutral.find(m_destKind);
    m_destList = it == m_fromNeutral.end() ? nullptr : &it->second;
}

// Kinds are compared after normalisation, so two texts for one kind take the copy path. So do two
// equal unknown kinds, and a map whose kinds were never set (both empty).
TDBFieldTypeMap::TColumnTypes TDBFieldTypeMap::ConvertTypes(const TColumnTypes& columns) const {
    TColumnTypes result;
    if (m_sourceKind != m_destKind) {
        // Order and names are kept; with no chosen list every type comes back empty.
        for (const auto& [name, type] : columns) result.emplace_back(name, ConvertType(type));
        if (m_destKind == "mysql") {
            // The adjustment works on whole column lines. Each type is then cut back out by
            // skipping the column name plus one more character, so each line must start with the
            // name and one separator. std::min yields an empty type for a shorter line.
            std::vector<std::string> lines = ToTypeLines(result);
            TMysqlDBHelper().AdjustFieldTypes(lines);
            for (std::size_t i = 0; i < result.size(); ++i)
                result[i].second = lines[i].substr(std::min(lines[i].size(), result[i].first.size() + 1));
        }
        return result;
    }
    // Same kind: types are only patched as text, without ConvertType or FixTypeSize.
    result = columns;
    for (auto& [name, type] : result) {
        if (m_destKind == "mysql") {
            // A substring replacement, so "enum(5)" becomes "varchar(5)" and whatever sits inside
            // the parentheses is kept.
            ReplaceAll(type, "enum", "varchar");
        } else if (m_destKind == "oracle") {
            ReplaceAll(type, "number(,)", "number");
        } else if (m_destKind == "postgres") {
            ReplaceAll(type, "numeric(,)", "numeric");
            ReplaceAll(type, "character varying()", "character varying(255)");
            // Only the exact word is widened; "character(10)" is left alone.
            if (type == "character") type = "character(255)";
        }
    }
    return result;
}

// Splits the type into a lower-cased base name and a size part, then maps the base to a neutral
// word (kind-specific exceptions may drop the size) and the neutral word to the destination type.
// It then appends the size and applies FixTypeSize. Example: mssql "VARCHAR(40)" gives base
// varchar, size "(40)", neutral varchar, MySQL varchar, result "varchar(40)".
std::string TDBFieldTypeMap::ConvertType(std::string_view type) const {
    if (m_sourceList == nullptr || m_destList == nullptr) return {};
    const std::string t = Trim(type);
    const std::string lower = LowerCase(t);
    std::string base = lower;
    // Otherwise the base ends at the first parenthesis, so "character varying(0)" gives "character
    // varying" with size "(0)".
    if (!Contains(lower, "(max)")) base = lower.substr(0, lower.find('('));
    base = Trim(base);
    // The size part follows the base name (found without regard to case).
    const auto at = lower.find(base);
    std::string size = at == std::string::npos ? std::string() : Trim(t.substr(at + base.size()));

    std::string neutral;
    const auto entry = m_sourceList->find(base);
    // An unknown base keeps its size: MySQL "no_such_type(3)" to PostgreSQL gives "varchar(3)".
    if (entry == m_sourceList->end()) {
        neutral = "other";
    } else if (m_sourceKind == "postgres" && lower == "numeric(,)") {
        neutral = "numeric";
        size.clear();
    } else if (m_sourceKind == "mssql" && lower == "decimal(18,0)") {
        neutral = "bigint";
        size.clear();
    } else if (m_sourceKind == "sqlite" && Contains(lower, "varchar")) {
        if (SizeOf(size) > 255) {
            neutral = "clob";
            size.clear();
        }
    } else if (m_sourceKind == "oracle" && base == "number" && (Contains(size, ",0") || size == "(,)")) {
        neutral = "bigint";
        size.clear();
    } else if (m_sourceKind == "oracle" && base == "timestamp") {
        neutral = entry->second;
        size.clear();
    } else {
        neutral = entry->second;
    }
    std::string dest;
    if (const auto it = m_destList->find(neutral); it != m_destList->end()) dest = it->second;
    // A neutral word missing from the destination, such as the empty one left above, falls back to
    // the "other" column, which every destination row fills.
    if (dest.empty()) dest = m_destList->at("other");
    if (size == "(,)") size.clear();
    // A zero length is widened: PostgreSQL character varying(0) to MySQL gives varchar(255).
    if (size == "(0)") size = "(255)";
    const std::string result = FixTypeSize(Trim(dest + size));
    // Every conversion is logged at info level with both kinds and both types.
    TLog::Global().Info("TDBFieldTypeMap.ConvertType: " + m_sourceKind + " " + t + " => " + m_destKind + " " + result);
    return result;
}

// Rules in order: a bare character type gets (255), and a varchar-family type with an unreadable
// size gets name(255). Then the destination kind's limits apply. n is read only for types
// containing "varchar", so the length limits leave other names untouched.
std::string TDBFieldTypeMap::FixTypeSize(std::string_view type) const {
    const std::string t(type);
    const std::string lower = LowerCase(t);
    // Exact, case-insensitive match on the whole type, keeping the original spelling: "nvarchar2"
    // becomes "nvarchar2(255)".
    for (const char* bare : {"varchar", "varchar2", "nvarchar", "nvarchar2", "char", "nchar"})
        if (lower == bare) return t + "(255)";
    const bool varcharLike = Contains(lower, "varchar") && Contains(lower, "(") && Contains(lower, ")");
    const std::string name = Trim(t.substr(0, t.find('(')));
    long long n = -1;
    if (varcharLike) {
        n = SizeOf(lower);
        // "varchar()" or "varchar(x)" become name(255); a "(max)" size passes through unchanged.
        if (n < 0 && !Contains(lower, "(max)")) return name + "(255)";
    }
    if (m_destKind == "access") {
        // Access drops any numeric precision and turns varchars of 256 or more into longchar.
        if (Contains(lower, "numeric")) return "numeric";
        if (n >= 256) return "longchar";
    } else if (m_destKind == "db2") {
        if (n > 4000) return "clob";
    } else if (m_destKind == "mssql") {
        // Example: nvarchar(5000) becomes nvarchar(MAX).
        if (n > 4000) return name + "(MAX)";
    } else if (m_destKind == "mysql") {
        // MSSQL varchar(30000) gives text here, while varchar(8000) stays.
        if (n > 21845) return "text";
    } else if (m_destKind == "oracle") {
        // Example: nvarchar2(3000) becomes nclob, varchar2(3000) becomes clob.
        if (n > 2000) return Contains(lower, "nvarchar2") ? "nclob" : "clob";
    } else if (m_destKind == "postgres") {
        // Any bytea loses its size: MySQL binary(16) travels as raw and arrives as bytea.
        if (Contains(lower, "bytea")) return "bytea";
    }
    return t;
}

}  // namespace ostrella
