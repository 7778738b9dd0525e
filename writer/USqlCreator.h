// The SQL generator: statement templates for a target table (insert, update, upsert, truncate,
// delete) with one parameter reference per written field, and the conversion of source values
// (always text) into what the database receives: a bound parameter value or a SQL literal.
//
// Both forms come from one conversion (`ConvertValue`), so a row written with bound parameters
// and the same row written as literal text store the same values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schema/UFieldTypes.h"
#include "util/UNameValueList.h"
#include "values/UNumberFormatParser.h"

namespace ostrella {

class TDBHelper;
class TTableStruct;
class TDateFormatParser;

// What a source value becomes.
enum class TSqlValueKind {
    Null,    // SQL null
    Text,    // a quoted string literal; bound as text
    Number,  // a number: unquoted when it is a plain decimal, else quoted; bound as text
};

struct TSqlValue {
    TSqlValueKind Kind = TSqlValueKind::Null;
    std::string Text;  // the value the database receives (empty for Null)
};

// A statement template cut into constant text and the places of the fields' parameter
// references. Filling all fields in one pass keeps a value that looks like a parameter reference
// from being substituted again.
class TSqlTemplate {
public:
    struct TSlot {
        std::size_t Start = 0;   // position of the slot in the template text
        std::size_t Length = 0;  // length of the parameter reference
        int Field = -1;          // field index
        // The whole date expression around the reference ("str_to_date(:p,'%Y')"), start and
        // length; equal to the reference when the field has no such expression.
        std::size_t ExprStart = 0;
        std::size_t ExprLength = 0;
    };
    const std::string& Text() const { return m_text; }
    const std::vector<TSlot>& Slots() const { return m_slots; }
    // The template with every reference replaced by "?", and the field of each "?" in order.
    std::string PlaceholderSql() const;
    std::vector<int> PlaceholderFields() const;

private:
    friend class TSqlCreator;
    std::string m_text;
    std::vector<TSlot> m_slots;
};

class TSqlCreator {
public:
    TSqlCreator();
    virtual ~TSqlCreator();
    TSqlCreator(const TSqlCreator&) = delete;
    TSqlCreator& operator=(const TSqlCreator&) = delete;

    // Remembers the description (not owned; must outlive the generator) and creates the dialect
    // object for its DBType.
    void SetTableStruct(TTableStruct* tableStruct);
    TTableStruct* TableStruct() const { return m_TableStruct; }
    // Literal escaping for a session running with NO_BACKSLASH_ESCAPES (MySQL only).
    void SetNoBackslashEscapes(bool value);
    // Literals for script files: CR and LF as the escapes \r and \n (a client reading the
    // script line by line would drop a CR), and a quote doubled rather than backslash-escaped
    // (the literal ends at the same place whatever sql_mode the script later runs under).
    // Ignored with NO_BACKSLASH_ESCAPES.
    void SetEscapeLineBreaks(bool value) { m_EscapeLineBreaks = value; }
    const TDBHelper& DBHelper() const;

    // Clears the date parser's word caches, builds the parameter names, classifies the fields,
    // sets the number notations to the sampled ones and builds the parameter expressions.
    void Prepare();
    // Prepare, then the template for the load type: update, upsert or insert.
    std::string GetWriteSql();
    // The insert template (without / with Prepare first).
    std::string GetInsertSql() const;
    std::string GetInsertSqlPrepared();
    // "update t set a=:p_a_0,... " + CR LF + "where k=:p_k_0 ". The update key may name several
    // fields, separated by "," or ";" ("where k1=... and k2=... "). Throws EOstrellaError
    // "Please check Update Key: " + key when no written field is a key field.
    std::string GetUpdateSql() const;
    // The update key's field names.
    std::vector<std::string> UpdateKeyFields() const;
    std::string GetTruncateSql() const;
    std::string GetDeleteSql() const;
    std::string GetQualifiedTableName() const;

    // Replaces field i's parameter (or, for a null date, its whole date expression) in the
    // statement by the literal of the value. A reference that is only the beginning of a longer
    // reference is left alone.
    virtual std::string FillParamValue(std::string_view statement, int fieldIndex, std::string_view value);

    // Cuts a template made by this generator (after Prepare) into text and slots.
    TSqlTemplate MakeTemplate(std::string_view sql) const;
    // The template with each field's slot replaced by its literal; a field whose entry is
    // nothing keeps its parameter reference.
    std::string FillTemplate(const TSqlTemplate& tmpl, const std::vector<const TSqlValue*>& values) const;

    // The value the database receives for field i. Throws EConvertError for a number, Boolean
    // or date that cannot be read.
    TSqlValue ConvertValue(int fieldIndex, std::string_view value);
    void ConvertValue(int fieldIndex, std::string_view value, TSqlValue& out);
    // The literal text of a converted value for field i ("null", 12.5, 'text').
    std::string Literal(const TSqlValue& value) const;
    void AppendLiteral(const TSqlValue& value, std::string& out) const;

    // Number normalisation in the field's notation; target "SQL" or "DB". The notation is the one
    // sampling decided (TTableStruct::NumberNotations); one the sample left open is settled by
    // the first value that shows it and lasts for this write. Throws EConvertError for a value
    // that is no number or does not fit the notation (TNumberFormatParser::ReadNumber).
    std::string ParseNumber(int fieldIndex, std::string_view value, std::string_view target);
    // The value text for the field's date format (the parser's NormalizeValue).
    std::string ConvertDate(std::string_view fieldName, std::string_view value);
    bool IsNullIfValue(std::string_view fieldName, std::string_view value) const;
    // For a lower-cased, trimmed value.
    static bool IsNullDate(std::string_view value);

    bool HasBinaryLob() const { return m_HasBinaryLob; }
    bool HasLobFields() const { return !m_LobFields.Empty(); }
    bool IsDateField(int fieldIndex) const { return m_Fields[Index(fieldIndex)].IsDate; }
    bool IsNumberField(int fieldIndex) const { return m_Fields[Index(fieldIndex)].IsNumber; }
    bool IsLobField(int fieldIndex) const { return m_Fields[Index(fieldIndex)].IsLob; }
    const std::string& GetParamName(int fieldIndex) const { return m_Fields[Index(fieldIndex)].ParamName; }
    const std::string& GetParamExpression(int fieldIndex) const { return m_Fields[Index(fieldIndex)].Expression; }
    TFieldType GetFieldType(int fieldIndex) const;
    std::string GetFieldDBType(int fieldIndex) const;
    const std::string& FieldName(int fieldIndex) const;
    std::size_t FieldCount() const;
    TNumberNotation NumberNotationOf(int fieldIndex) const { return m_Fields[Index(fieldIndex)].Notation; }

    void ClearDateFormats();
    // Extra number fields := the names whose type is in the number class.
    void SetNumberFieldsFromTypes(const std::vector<std::pair<std::string, TFieldType>>& types);

    TDateFormatParser& DateFormatParser() const;

private:
    struct TFieldInfo {
        std::string Name;
        std::string ParamName;
        std::string Expression;
        std::string DateFormat;
        std::optional<std::string> NullIf;
        TFieldType Type = ftUnknown;
        bool IsDate = false;
        bool IsNumber = false;
        bool IsLob = false;
        bool IsInteger = false;  // the number must be a whole number
        TNumberNotation Notation = TNumberNotation::Undecided;
    };
    std::size_t Index(int fieldIndex) const;
    void BuildParamNames();
    void Classify();
    void BuildExpressions();
    std::string DateExpression(const TFieldInfo& field) const;
    std::string NormalizeNumberText(int fieldIndex, std::string_view value, bool& isNull);
    void Require() const;

    bool m_HasBinaryLob = false;
    bool m_EscapeLineBreaks = false;
    TStringList m_DateFields;
    TStringList m_NumberFields;
    TStringList m_LobFields;
    TStringList m_ExtraNumberFields;
    TNumberFormatParser m_NumberParser;
    std::vector<TFieldInfo> m_Fields;
    TTableStruct* m_TableStruct = nullptr;
    std::unique_ptr<TDBHelper> m_DBHelper;
};

}  // namespace ostrella
