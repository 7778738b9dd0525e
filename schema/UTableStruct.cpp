// Table description: field types and date formats, and sampling of source columns.
#include "schema/UTableStruct.h"

#include "util/UErrors.h"
#include "util/UUnicode.h"
#include "values/UDateFormatParser.h"
#include "values/UMysqlDateFormatParser.h"

namespace ostrella {

namespace {

// The whole lower-cased value is compared, so "Auto Detect" and "AUTO DETECT" match, but a value
// with extra spaces does not.
bool IsAutoDetect(std::string_view format) { return LowerCase(format) == "auto detect"; }

// A native format with a date part (year, month or day tokens).
bool HasDatePart(std::string_view nativeFormat) {
    // A plain substring test on the lower-cased format: "yyyy-mm-dd" matches through "yy", and
    // "mon" catches month-name tokens.
    const std::string lower = LowerCase(nativeFormat);
    return lower.find("yy") != std::string::npos || lower.find("mm") != std::string::npos ||
           lower.find("mon") != std::string::npos || lower.find("dd") != std::string::npos;
}

}  // namespace

// Excluding "YYYYMM" and "YYMMDD" keeps six-digit numbers such as 202103 out of date columns, so
// they sample as numbers. Excluding the Excel formats keeps small plain numbers from counting as
// dates.
bool IsSampleDateFormat(std::string_view nativeFormat) {
    const std::string upper = UpperCase(nativeFormat);
    return upper != "CANNOT DETECT" && upper.find("EXCEL") == std::string::npos && upper != "YYYYMM" &&
           upper != "YYMMDD";
}

TTableStruct::TTableStruct() : m_dateFormatParser(std::make_unique<TDateFormatParser>()) {}
TTableStruct::~TTableStruct() = default;

void TTableStruct::SetDBType(std::string_view kind) {
    // Setting the same kind again returns early, so a parser given through SetDateFormatParser is
    // kept. A different kind replaces it.
    if (kind == m_dbType) return;
    m_dbType = kind;
    if (LowerCase(kind).find("mysql") != std::string::npos)
        m_dateFormatParser = std::make_unique<TMysqlDateFormatParser>();
    else
        m_dateFormatParser = std::make_unique<TDateFormatParser>();
}

void TTableStruct::SetDateFormatParser(std::unique_ptr<TDateFormatParser> parser) {
    // A null parser is ignored, so m_dateFormatParser never becomes null.
    if (parser) m_dateFormatParser = std::move(parser);
}

void TTableStruct::SetFieldType(std::string_view field, TFieldType type) {
    // m_fieldTypeNames and m_fieldTypes stay index-aligned. An existing name is updated in place
    // and a new one is appended to both, so setting a field twice keeps one entry.
    const auto index = m_fieldTypeNames.IndexOf(field);
    if (index >= 0) {
        m_fieldTypes[static_cast<std::size_t>(index)] = type;
        return;
    }
    m_fieldTypeNames.Add(field);
    m_fieldTypes.push_back(type);
}

std::optional<TFieldType> TTableStruct::FindFieldType(std::string_view field) const {
    const auto index = m_fieldTypeNames.IndexOf(field);
    if (index < 0) return std::nullopt;
    return m_fieldTypes[static_cast<std::size_t>(index)];
}

TFieldType TTableStruct::GetFieldType(std::string_view field) const { return FindFieldType(field).value_or(ftUnknown); }

void TTableStruct::ClearFieldTypes() {
    m_fieldTypeNames.Clear();
    m_fieldTypes.clear();
}

// The database kind and the date parser are left as they are.
void TTableStruct::Clear() {
    DateFormats.Clear();
    NullIfValues.Clear();
    NumberFields.Clear();
    AllFieldNames.Clear();
    FieldDBTypes.Clear();
    FieldNames.Clear();
    SampleStats.clear();
    NumberNotations.clear();
    ClearFieldTypes();
    Schema.clear();
    TableName.clear();
    UpdateKey.clear();
    LoadType = "Replace";
}

void TTableStruct::CheckPosition(std::string_view operation, const TSampleRows& rows, std::string_view field,
                                 std::size_t position) {
    // The column count comes from the first row only. For a two-column sample and position 2 the
    // message reads "..., FieldIndex: 2 >  Source Column Count: 2 - 1", with two spaces after ">".
    const std::size_t count = rows.empty() ? 0 : rows.front().size();
    if (position < count) return;
    throw EOstrellaError(std::string(operation) + ", FieldName: " + std::string(field) +
                         " FieldIndex: " + std::to_string(position) + " > " + " Source Column Count: " +
                         std::to_string(count) + " - 1");
}

// A single value that has no sample date format or does not parse as a real date rejects the whole
// column. Rows too short for the column are passed over, and so are skipped values such as empty
// cells and "N/A".
std::optional<TDateColumn> TTableStruct::DetectDateColumn(const TSampleRows& rows, std::size_t column) {
    if (rows.empty() || rows.front().size() <= column) return std::nullopt;
    TDateFormatParser& parser = *m_dateFormatParser;
    TDateColumn result;
    std::vector<std::string_view> values;
    bool anyDatePart = false;
    for (const auto& row : rows) {
        if (row.size() <= column || IsSkippedSampleValue(row[column])) continue;
        const std::string& value = row[column];
        const std::string native = parser.Detect(value);
        if (!IsSampleDateFormat(native)) return std::nullopt;
        try {
            // A value in a date notation that is no real date (2021-02-30) makes no date column.
            const TDateTimeValue parsed = parser.ParseDateTime(value, native);
            if (parsed.Microsecond != 0) result.hasFraction = true;
        } catch (const EOstrellaError&) {
            return std::nullopt;
        }
        // A fraction token in the native format sets hasFraction even when the parsed microseconds
        // are zero.
        if (LowerCase(native).find("ff") != std::string::npos) result.hasFraction = true;
        if (HasDatePart(native)) anyDatePart = true;
        values.emplace_back(value);
    }
    // When every value was skipped there is no date column, so a column holding only "N/A" and
    // empty cells stays text.
    if (values.empty()) return std::nullopt;
    // Day-first and month-first values side by side ("25/12/2024", "01/02/2024") share the one
    // format that reads them all; only values that no single format reads are detected one by one.
    result.nativeFormat = parser.CommonFormat(values);
    // timeOnly holds only when no value's format had a date part, as with "10:11:12" and
    // "23:59:59".
    result.timeOnly = !anyDatePart;
    return result;
}

void TTableStruct::ReadNumberNotations(const TSampleRows& rows) {
    NumberNotations.clear();
    if (rows.empty()) return;
    const TNumberFormatParser parser;
    // The loop stops at the narrower of FieldNames and the first row, so a field past the sample
    // gets no entry. Every cell goes to DecideNotation, empty and "N/A" included, and the result
    // is keyed by the field's spelling in FieldNames.
    for (std::size_t position = 0; position < FieldNames.Count() && position < rows.front().size(); ++position) {
        std::vector<std::string_view> values;
        values.reserve(rows.size());
        for (const auto& row : rows)
            if (position < row.size()) values.emplace_back(row[position]);
        NumberNotations[FieldNames[position]] = parser.DecideNotation(values);
    }
}

void TTableStruct::ReadSourceSample(const TSampleRows& rows) {
    ReadNumberNotations(rows);
    if (DateFormats.Empty() || rows.empty()) return;
    // The loop runs over a copy because it rewrites DateFormats through SetValue.
    const std::vector<TNameValueList::TEntry> entries(DateFormats.begin(), DateFormats.end());
    for (const auto& entry : entries) {
        // Only "auto detect" entries change. Fixed formats, and entries for fields not in
        // FieldNames, are left alone without error.
        if (!IsAutoDetect(entry.value)) continue;
        const auto index = FieldNames.IndexOf(entry.name);
        if (index < 0) continue;
        const auto position = static_cast<std::size_t>(index);
        // Only auto-detect fields reach this check, so a field beyond the sample fails here only
        // when it needs detection.
        CheckPosition("TTableStruct.ReadSourceSample", rows, entry.name, position);
        const auto dates = DetectDateColumn(rows, position);
        // Dates with no common format get "detect per record". Otherwise the parser picks the
        // database format, and it does so even for a column that holds no dates. For example,
        // "2021-03-04" beside "04/05/2021" share no format, so that column becomes per-record.
        if (dates && dates->nativeFormat.empty())
            DateFormats.SetValue(entry.name, kDetectPerRecord);
        else
            DateFormats.SetValue(entry.name, m_dateFormatParser->DetectColumnDbFormat(rows, position));
    }
}

void TTableStruct::ReadSourceSampleForToFile(const TSampleRows& rows) {
    // Without rows, the old formats, number fields and notations stay. Otherwise the formats and
    // number fields are refilled, which drops entries for fields no longer written.
    if (rows.empty()) return;
    ReadNumberNotations(rows);
    DateFormats.Clear();
    NumberFields.Clear();
    for (std::size_t position = 0; position < FieldNames.Count(); ++position) {
        const std::string& field = FieldNames[position];
        // Unlike ReadSourceSample, this checks every field, so any field beyond the sample throws.
        CheckPosition("TTableStruct.ReadSourceSampleForToFile", rows, field, position);
        // Date detection runs first, so a date column never lands in NumberFields. Its format goes
        // through TranslateFormat, so its notation depends on the parser that SetDBType chose.
        if (const auto dates = DetectDateColumn(rows, position)) {
            DateFormats.SetValue(field, dates->nativeFormat.empty()
                                            ? std::string(kDetectPerRecord)
                                            : m_dateFormatParser->TranslateFormat(dates->nativeFormat));
        } else if (IsNumericColumn(rows, position)) {
            NumberFields.Add(field);
        }
    }
}

void TTableStruct::ReadSourceSampleForFieldTypes(const TSampleRows& rows) {
    // Every field is typed ftString before sampling, so even without rows each field has a type
    // and GetFieldTypeNames does not throw.
    ClearFieldTypes();
    SampleStats.clear();
    for (const auto& field : FieldNames) SetFieldType(field, ftString);
    if (rows.empty()) return;
    for (std::size_t position = 0; position < FieldNames.Count(); ++position) {
        const std::string& field = FieldNames[position];
        CheckPosition("TTableStruct.ReadSourceSampleForFieldTypes", rows, field, position);
        const TSampleStats stats = ColumnSampleStats(rows, position);
        SampleStats[field] = stats;
        TFieldType type = ftString;
        // The order of tests decides the type. Memo beats dates (a 300-character value beside a
        // date), dates beat numbers (20200115 is a date), and leading zeros beat integers ("007"
        // stays text). Integer, largeint and float are tried from narrowest to widest, so
        // 9876543210 becomes ftLargeint.
        if (IsMemoColumn(rows, position)) {
            type = ftMemo;
        } else if (const auto dates = DetectDateColumn(rows, position)) {
            // Fractions take precedence over timeOnly.
            type = dates->hasFraction ? ftTimeStamp : dates->timeOnly ? ftTime : ftDateTime;
        } else if (stats.hasLeadingZero) {
            type = ftString;
        } else if (IsIntegerColumn(rows, position)) {
            type = ftInteger;
        } else if (IsLargeintColumn(rows, position)) {
            type = ftLargeint;
        } else if (IsFloatColumn(rows, position)) {
            type = ftFloat;
        }
        SetFieldType(field, type);
    }
}

TNameValueList TTableStruct::GetFieldTypeNames() const {
    TNameValueList names;
    for (const auto& field : FieldNames) {
        const auto type = FindFieldType(field);
        // A field added to FieldNames after the last typing has no type and lands here.
        if (!type) throw EOstrellaError("Item not found");
        names.SetValue(field, FieldTypeName(*type));
    }
    return names;
}

bool TTableStruct::IsDateField(std::string_view field) const {
    const auto type = FindFieldType(field);
    return type && IsDateType(*type);
}

bool TTableStruct::NeedReadSourceSample() const {
    // This stays true after ReadSourceSample with no rows, since nothing is replaced then.
    for (const auto& entry : DateFormats)
        if (IsAutoDetect(entry.value)) return true;
    return false;
}

}  // namespace ostrella
