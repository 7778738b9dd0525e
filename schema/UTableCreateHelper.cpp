// Column types of a new table: the field-type map, exact decimals where a double would round,
// then the dialect's adjustment.
#include "schema/UTableCreateHelper.h"

#include <algorithm>

#include "connection/UDBHelper.h"
#include "connection/UMysqlDBHelper.h"
#include "logging/ULog.h"
#include "schema/UFieldTypes.h"
#include "schema/UTableCreator.h"
#include "schema/UTableInfo.h"
#include "schema/UTableStruct.h"
#include "util/UUnicode.h"

#include <set>

namespace ostrella {

namespace {

// Significant digits a double keeps for every decimal text (DBL_DIG).
constexpr std::size_t kDoubleDigits = 15;
constexpr std::size_t kMysqlMaxPrecision = 65;
constexpr std::size_t kMysqlMaxScale = 30;
// Room for integer parts a little longer than the sampled ones.
constexpr std::size_t kIntegerHeadroom = 2;

// A MySQL type that holds every sampled value of a floating-point column exactly, or empty
// when the mapped type already does.
std::string ExactMysqlNumberType(const TSampleStats& stats, const TDelphiFieldTypeMap& map) {
    if (stats.hasExponent || stats.maxSignificant <= kDoubleDigits) return {};
    const std::size_t scale = stats.maxScale;
    const std::size_t needed = stats.maxIntDigits + scale;
    if (scale <= kMysqlMaxScale && needed <= kMysqlMaxPrecision) {
        const std::size_t precision = std::min(kMysqlMaxPrecision, needed + kIntegerHeadroom);
        return "decimal(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
    }
    // No decimal holds these digits: keep them as text.
    return map.GetDBFieldType("ftString");
}

// Tables are created in utf8mb4, four bytes per character, and a MySQL row (not counting large
// objects) holds at most 65535 bytes: the varchar lengths of a table must stay within this sum.
constexpr long long kMysqlVarcharBudget = 16000;

long long VarcharLength(const std::string& type) {
    const auto open = type.find("varchar(");
    if (open == std::string::npos) return -1;
    const auto close = type.find(')', open);
    try {
        return std::stoll(type.substr(open + 8, close == std::string::npos ? std::string::npos : close - open - 8));
    } catch (const std::exception&) {
        return -1;
    }
}

// After the dialect's own rule: the longest varchars become text until the rest fit the row.
void FitMysqlRow(TColumnTypeList& columns) {
    long long sum = 0;
    for (const auto& column : columns) sum += std::max(0LL, VarcharLength(column.second));
    while (sum > kMysqlVarcharBudget) {
        std::size_t longest = columns.size();
        long long longestLength = 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const long long length = VarcharLength(columns[i].second);
            if (length > longestLength) {
                longest = i;
                longestLength = length;
            }
        }
        if (longest == columns.size()) return;
        columns[longest].second = "text";
        sum -= longestLength;
    }
}

}  // namespace

TTableCreateHelper::TTableCreateHelper() = default;
TTableCreateHelper::~TTableCreateHelper() = default;

void TTableCreateHelper::SetDBHelper(std::unique_ptr<TDBHelper> helper) { m_helper = std::move(helper); }

const TColumnTypeList& TTableCreateHelper::SetColumns(
    const std::vector<std::pair<std::string, std::string>>& sourceFieldTypes, std::string_view kind,
    const std::map<std::string, TSampleStats, std::less<>>* stats) {
    m_map.SetMapDBType(kind);
    const bool mysql = NormalizeMapKind(kind) == "mysql";
    m_columns.clear();
    TLogger& log = TLog::Global();
    if (log.IsEnabled(TLogLevel::Debug)) {
        std::string text = "Source DB Type: Query";
        for (const auto& [name, fieldTypeName] : sourceFieldTypes) text += "\r\n" + name + "=" + fieldTypeName;
        log.Debug(text);
    }
    for (const auto& [name, fieldTypeName] : sourceFieldTypes) {
        std::string type = m_map.GetDBFieldType(fieldTypeName);
        const auto fieldType = FieldTypeFromName(fieldTypeName);
        if (mysql && stats != nullptr && fieldType && (*fieldType == ftFloat || *fieldType == ftBCD ||
                                                       *fieldType == ftFMTBcd || *fieldType == ftExtended)) {
            const auto it = stats->find(name);
            if (it != stats->end()) {
                const std::string exact = ExactMysqlNumberType(it->second, m_map);
                if (!exact.empty()) type = exact;
            }
        }
        m_columns.emplace_back(name, std::move(type));
    }

    const TDBHelper* helper = m_helper.get();
    TMysqlDBHelper mysqlHelper;
    if (helper == nullptr && mysql) helper = &mysqlHelper;
    if (helper != nullptr) {
        std::vector<std::string> lines = ToTypeLines(m_columns);
        helper->AdjustFieldTypes(lines);
        // The adjustment changes types only: each line still starts with its name and "=".
        for (std::size_t i = 0; i < m_columns.size() && i < lines.size(); ++i)
            m_columns[i].second = lines[i].substr(std::min(lines[i].size(), m_columns[i].first.size() + 1));
    }
    if (mysql) FitMysqlRow(m_columns);
    if (log.IsEnabled(TLogLevel::Debug)) {
        std::string text = "Dest DB Type: " + std::string(kind);
        for (const auto& [name, type] : m_columns) text += "\r\n" + name + "=" + type;
        log.Debug(text);
    }
    return m_columns;
}

const TColumnTypeList& TTableCreateHelper::SetColumns(const TTableStruct& source, std::string_view kind) {
    std::vector<std::pair<std::string, std::string>> fieldTypes;
    for (const auto& entry : source.GetFieldTypeNames()) fieldTypes.emplace_back(entry.name, entry.value);
    return SetColumns(fieldTypes, kind, &source.SampleStats);
}

std::unique_ptr<TTableInfo> TTableCreateHelper::ProposeTableInfo(const TTableCreator& creator) const {
    auto info = std::make_unique<TTableInfo>();
    info->Schema = m_schema;
    info->TableName = creator.CleanTableName(m_tableName);
    TColumnTypeList columns = m_columns;
    if (columns.empty())
        for (const auto& name : m_fieldNames) columns.emplace_back(name, creator.DefaultDataType());
    std::set<std::string> taken;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::string name = creator.CleanFieldName(columns[i].first);
        if (name.empty()) name = "Field_" + std::to_string(i);
        if (taken.count(FoldCase(name)) != 0) {
            for (int n = 2;; ++n) {
                const std::string candidate = name + "_" + std::to_string(n);
                if (taken.count(FoldCase(candidate)) == 0) {
                    name = candidate;
                    break;
                }
            }
        }
        taken.insert(FoldCase(name));
        info->AddField(name, columns[i].second);
    }
    return info;
}

std::vector<std::string> ToTypeLines(const TColumnTypeList& columns) {
    std::vector<std::string> lines;
    lines.reserve(columns.size());
    for (const auto& [name, type] : columns) lines.push_back(name + "=" + type);
    return lines;
}

}  // namespace ostrella
