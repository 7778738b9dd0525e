// The table description shared by the options, the writer, the SQL generator and the write
// strategies: written fields, their types and date formats, and what sample rows tell about a
// source's columns.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schema/UFieldTypes.h"
#include "schema/USampleStats.h"
#include "util/UNameValueList.h"
#include "values/UNumberFormatParser.h"

namespace ostrella {

class TDateFormatParser;

// What sampling makes of a column whose usable values are all dates.
struct TDateColumn {
    // The one native format that reads every value as a real date (see
    // TDateFormatParser::CommonFormat); empty when no single format reads them all.
    std::string nativeFormat;
    bool hasFraction = false;  // some value has fractions of a second
    bool timeOnly = false;     // no value has a date part
};

// The special format that detects every value's notation on its own.
inline constexpr std::string_view kDetectPerRecord = "detect per record";

class TTableStruct {
public:
    TTableStruct();
    virtual ~TTableStruct();
    TTableStruct(const TTableStruct&) = delete;
    TTableStruct& operator=(const TTableStruct&) = delete;

    // Fields (all lists look names up without regard to case).
    TNameValueList DateFormats;   // field -> date (or number) format; "auto detect" until detected
    TNameValueList NullIfValues;  // field -> NULLIF text
    TStringList NumberFields;     // fields judged numeric from sample rows (script output)
    TStringList AllFieldNames;    // every column of the target table, in table order
    TNameValueList FieldDBTypes;  // column -> database type text
    TStringList FieldNames;       // the fields written, in order
    std::string Schema;
    std::string TableName;
    std::string LoadType = "Replace";
    std::string UpdateKey;
    // What the last ReadSourceSampleForFieldTypes saw per field (lengths and digits), for the
    // column types of a new table.
    std::map<std::string, TSampleStats, std::less<>> SampleStats;
    // field (as in FieldNames) -> how the sample rows write its numbers (ReadSourceSample and
    // ReadSourceSampleForToFile); a field without an entry is undecided.
    std::map<std::string, TNumberNotation, std::less<>> NumberNotations;

    // Database kind word ("Mysql"); setting a different kind replaces the date parser: the
    // MySQL parser for a kind containing "mysql" (any case), else the generic parser.
    const std::string& DBType() const { return m_dbType; }
    void SetDBType(std::string_view kind);
    TDateFormatParser& DateFormatParser() { return *m_dateFormatParser; }
    // Replaces the date parser (a factory's parser for the kind).
    void SetDateFormatParser(std::unique_ptr<TDateFormatParser> parser);

    // Field types: column -> field type.
    void SetFieldType(std::string_view field, TFieldType type);
    // The type, or nothing when the field has none.
    std::optional<TFieldType> FindFieldType(std::string_view field) const;
    // The type; ftUnknown when the field has none.
    TFieldType GetFieldType(std::string_view field) const;
    bool HasFieldTypes() const { return !m_fieldTypes.empty(); }
    void ClearFieldTypes();

    // Empties every list and the field types, Schema, TableName and UpdateKey; LoadType becomes
    // "Replace".
    void Clear();

    // For a database run: each DateFormats entry whose value is "auto detect" (any case) gets the
    // parser's database format of its column (the format that reads every usable value, see
    // TDateFormatParser::CommonFormat, else the last usable value's, or the parser's default); a
    // column of dates that no single format reads gets "detect per record". Nothing happens without formats or rows. Throws EOstrellaError
    // (see CheckPosition) for a field beyond the sample's columns.
    // Also decides NumberNotations for every field within the sample's columns.
    void ReadSourceSample(const TSampleRows& rows);
    // For script output: DateFormats, NumberFields and NumberNotations are refilled from the rows
    // (date fields with their translated formats, number fields). Nothing happens without rows.
    void ReadSourceSampleForToFile(const TSampleRows& rows);
    // Infers a field type per field of FieldNames (field i is source column i): ftMemo for a
    // value of 256 or more characters; a date type when every usable value is a real date
    // (ftTimeStamp with fractions of a second, ftTime without a date part, else ftDateTime);
    // ftInteger within 32 bits, ftLargeint within 64 bits, ftFloat for other numbers; ftString
    // otherwise, also for numbers written with leading zeros ("007"), which a number column would
    // lose. Every field is ftString without rows. Also fills SampleStats.
    void ReadSourceSampleForFieldTypes(const TSampleRows& rows);

    // field=field-type name ("Price=ftFloat") for every field of FieldNames, in order.
    // Throws EOstrellaError "Item not found" for a field without a type.
    TNameValueList GetFieldTypeNames() const;
    // The field's type is of the date class.
    bool IsDateField(std::string_view field) const;
    // Some DateFormats value is "auto detect" (any case).
    bool NeedReadSourceSample() const;

    // The date column a sample shows at `column`: every usable value (not empty, not "N/A") has
    // a date format other than the Excel ones, "yyyymm" and "yymmdd", and is a real date. Nothing
    // when a value is no date or when no value is usable.
    std::optional<TDateColumn> DetectDateColumn(const TSampleRows& rows, std::size_t column);

private:
    // NumberNotations from the rows.
    void ReadNumberNotations(const TSampleRows& rows);
    // Throws EOstrellaError operation + ", FieldName: " + field + " FieldIndex: " + position +
    // " > " + " Source Column Count: " + count + " - 1" when the position is beyond the
    // sample's columns (counted in its first row).
    static void CheckPosition(std::string_view operation, const TSampleRows& rows, std::string_view field,
                              std::size_t position);

    std::string m_dbType;
    std::unique_ptr<TDateFormatParser> m_dateFormatParser;
    TStringList m_fieldTypeNames;            // the typed fields, index-aligned with m_fieldTypes
    std::vector<TFieldType> m_fieldTypes;
};

// A description of a database table: adds nothing yet; the writer's side fills it from the
// dictionary.
class TDBTableStruct : public TTableStruct {};

// True when a native format from detection names a date column for sampling: not
// "Cannot Detect", no Excel format, neither "yyyymm" nor "yymmdd" (compared upper-cased).
bool IsSampleDateFormat(std::string_view nativeFormat);

}  // namespace ostrella
