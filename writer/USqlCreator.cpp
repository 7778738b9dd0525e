// SQL generator: parameter names, templates, and value conversion shared by every write path.
#include "writer/USqlCreator.h"

#include <algorithm>
#include <cstdio>

#include "connection/UDBHelper.h"
#include "connection/UMysqlDBHelper.h"
#include "logging/ULog.h"
#include "util/UErrors.h"
#include "util/UStringUtils.h"
#include "util/UUnicode.h"
#include "values/UDateFormatParser.h"
#include "schema/UTableStruct.h"

namespace ostrella {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// Any byte of 0x80 or above means the text is not pure ASCII.
bool IsAsciiText(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiLowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = AsciiLowerChar(c);
    return r;
}

// For pure ASCII on both sides, compares byte by byte with A-Z folded to lower case, and different
// lengths never match. Any non-ASCII text goes to SameText instead.
bool SameTextFast(std::string_view a, std::string_view b) {
    if (IsAsciiText(a) && IsAsciiText(b)) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (AsciiLowerChar(a[i]) != AsciiLowerChar(b[i])) return false;
        return true;
    }
    return SameText(a, b);
}

// Byte length of the first n code points of UTF-8 text (the whole text when shorter).
std::size_t PrefixBytes(std::string_view s, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        // Steps past one lead byte, then past its continuation bytes (top bits 10), so a
        // multi-byte character counts once.
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        ++count;
    }
    return i;
}

// Pads to at least three digits: 7 gives "007", and 1234 stays "1234".
std::string PaddedCounter(long long counter) {
    char b[32];
    std::snprintf(b, sizeof b, "%03lld", counter);
    return b;
}

// A plain decimal number: optional sign, digits, optional fraction, optional exponent.
bool IsNumberText(std::string_view s, bool integerOnly) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (integerOnly) return digits > 0 && i == s.size();
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == s.size();
}

// Unquoted in a statement only when it is an exact decimal literal (no exponent, which would
// make the server read a double).
bool IsPlainDecimal(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::size_t fraction = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++fraction;
        if (fraction == 0) return false;
    }
    return digits > 0 && i == s.size();
}

// The position after the quoted run that starts at `start` (a closing quote written twice
// stays inside; with `backslash`, so does a quote after a backslash). An unclosed run ends
// with the text.
std::size_t SkipQuoted(std::string_view text, std::size_t start, bool backslash) {
    const char quote = text[start];
    std::size_t i = start + 1;
    while (i < text.size()) {
        if (backslash && text[i] == '\\') {
            i += 2;
            continue;
        }
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return text.size();
}

// Callers pass trimmed, lower-cased text of at most six bytes; "(null)" is the longest word here.
bool IsNumberNullWord(std::string_view lowered) {
    return lowered.empty() || lowered == "null" || lowered == "(null)" || lowered == "n/a" || lowered == "na" ||
           lowered == "nan" || lowered == "-" || lowered == "--";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
std::string TSqlTemplate::PlaceholderSql() const {
    std::string r;
    std::size_t pos = 0;
    for (const auto& slot : m_slots) {
        r.append(m_text, pos, slot.Start - pos);
        r += '?';
        pos = slot.Start + slot.Length;
    }
    r.append(m_text, pos);
    return r;
}

// The field order matches the '?' order of PlaceholderSql. A field referenced twice appears twice.
std::vector<int> TSqlTemplate::PlaceholderFields() const {
    std::vector<int> fields;
    for (const auto& slot : m_slots) fields.push_back(slot.Field);
    return fields;
}

// ---------------------------------------------------------------------------------------------
TSqlCreator::TSqlCreator() = default;
TSqlCreator::~TSqlCreator() = default;

// The helper is created anew on every call, so SetNoBackslashEscapes has to be called again after
// this.
void TSqlCreator::SetTableStruct(TTableStruct* tableStruct) {
    m_TableStruct = tableStruct;
    if (tableStruct && SameText(tableStruct->DBType(), "Mysql"))
        m_DBHelper = std::make_unique<TMysqlDBHelper>();
    else
        m_DBHelper = std::make_unique<TMysqlDBHelper>();  // the only dialect of this build
}

// Does nothing when there is no helper or the helper is not a TMysqlDBHelper.
void TSqlCreator::SetNoBackslashEscapes(bool value) {
    if (auto* mysql = dynamic_cast<TMysqlDBHelper*>(m_DBHelper.get())) mysql->SetNoBackslashEscapes(value);
}

const TDBHelper& TSqlCreator::DBHelper() const {
    Require();
    return *m_DBHelper;
}

void TSqlCreator::Require() const {
    if (!m_TableStruct || !m_DBHelper) throw EOstrellaError("TSqlCreator: the table description is not set");
}

TDateFormatParser& TSqlCreator::DateFormatParser() const {
    Require();
    return m_TableStruct->DateFormatParser();
}

// m_Fields is filled by Prepare, so every index throws before the first Prepare.
std::size_t TSqlCreator::Index(int fieldIndex) const {
    if (fieldIndex < 0 || static_cast<std::size_t>(fieldIndex) >= m_Fields.size())
        throw EOstrellaError("List index out of bounds (" + std::to_string(fieldIndex) + ")");
    return static_cast<std::size_t>(fieldIndex);
}

std::size_t TSqlCreator::FieldCount() const { return m_Fields.size(); }

const std::string& TSqlCreator::FieldName(int fieldIndex) const { return m_Fields[Index(fieldIndex)].Name; }

// The index is checked against m_Fields but used on the table's FieldNames. The two lists must
// therefore match, as Prepare makes them.
TFieldType TSqlCreator::GetFieldType(int fieldIndex) const {
    Require();
    return m_TableStruct->GetFieldType(m_TableStruct->FieldNames[Index(fieldIndex)]);
}

std::string TSqlCreator::GetFieldDBType(int fieldIndex) const {
    Require();
    return m_TableStruct->FieldDBTypes.Value(m_TableStruct->FieldNames[Index(fieldIndex)]);
}

// The order matters: BuildExpressions needs the parameter names and the date, LOB and type flags
// set before it. The notation of each field is reset from the table's sampled notations on every
// Prepare, discarding what ParseNumber learned.
void TSqlCreator::Prepare() {
    Require();
    m_TableStruct->DateFormatParser().ClearWordCaches();
    m_Fields.clear();
    for (const auto& name : m_TableStruct->FieldNames) {
        TFieldInfo info;
        info.Name = name;
        m_Fields.push_back(std::move(info));
    }
    BuildParamNames();
    Classify();
    for (auto& field : m_Fields) {
        const auto sampled = m_TableStruct->NumberNotations.find(field.Name);
        field.Notation = sampled == m_TableStruct->NumberNotations.end() ? TNumberNotation::Undecided : sampled->second;
    }
    BuildExpressions();
}

// Example: "Order Date/Time" becomes "Order_Date/Time" and is cut at '/' to give "p_Order_Date_0".
// A second field with the same result is 14 code points, under 26, so the whole name is kept and
// "_001" is appended. Long names are cut to 26 code points plus a counter, and a counter found
// there is raised: "_001", then "_002".
void TSqlCreator::BuildParamNames() {
    static constexpr std::string_view kToUnderscore = " .-:\"\\?|`~!@#$%^&*()[]<>'";
    TStringList taken;
    for (auto& field : m_Fields) {
        std::string name;
        for (const char c : field.Name) {
            if (c == '\r' || c == '\n') continue;
            name += kToUnderscore.find(c) != std::string_view::npos ? '_' : c;
        }
        if (const auto slash = name.find('/'); slash != std::string::npos) name.erase(slash);
        name = "p_" + name;
        // Caps the base at 28 code points, so with "_0" a name has at most 30.
        name.resize(PrefixBytes(name, 28));
        name += "_0";
        while (taken.Contains(name)) {
            long long counter = 1;
            if (CharLength(name) > 26) {
                const std::string rest = name.substr(PrefixBytes(name, 26));
                if (rest.size() > 1 && rest[0] == '_' &&
                    std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                    rest.size() < 18)
                    counter = std::stoll(rest.substr(1)) + 1;
            }
            name = name.substr(0, PrefixBytes(name, 26)) + "_" + PaddedCounter(counter);
        }
        taken.Add(name);
        field.ParamName = name;
    }
}

// With column types known, the flags come from the types, and any binary LOB marks the table.
// Without types, a field with a date format is a date. A number is a field listed in
// m_ExtraNumberFields, or in the table's NumberFields when that list is empty, and a date field is
// never a number.
void TSqlCreator::Classify() {
    m_HasBinaryLob = false;
    m_DateFields.Clear();
    m_NumberFields.Clear();
    m_LobFields.Clear();
    const bool typesKnown = m_TableStruct->HasFieldTypes();
    for (auto& field : m_Fields) {
        field.Type = m_TableStruct->GetFieldType(field.Name);
        field.DateFormat = m_TableStruct->DateFormats.Value(field.Name);
        const std::string* nullIf = m_TableStruct->NullIfValues.Find(field.Name);
        field.NullIf = nullIf ? std::optional<std::string>(*nullIf) : std::nullopt;
        if (typesKnown) {
            field.IsDate = IsDateType(field.Type);
            // A wide DECIMAL (ftFMTBcd) is a number column too: its values get the same
            // normalisation, and stay exact because numbers travel as text.
            field.IsNumber = IsNumberType(field.Type) || field.Type == ftFMTBcd;
            field.IsLob = IsLobType(field.Type);
            if (IsBinaryLobType(field.Type)) m_HasBinaryLob = true;
        } else {
            field.IsDate = m_TableStruct->DateFormats.Contains(field.Name);
            const TStringList& numbers =
                m_ExtraNumberFields.Empty() ? m_TableStruct->NumberFields : m_ExtraNumberFields;
            field.IsNumber = !field.IsDate && numbers.Contains(field.Name);
            field.IsLob = false;
        }
        field.IsInteger = field.IsNumber && (IsIntegerType(field.Type) || field.Type == ftLargeint ||
                                             field.Type == ftShortint);
        if (field.IsDate) m_DateFields.Add(field.Name);
        if (field.IsNumber) m_NumberFields.Add(field.Name);
        if (field.IsLob) m_LobFields.Add(field.Name);
    }
}

// Returns the bare reference when the helper needs no conversion function or the format is empty
// or "auto detect". Otherwise it returns the helper's function applied to the reference and the
// escaped format, for example function(:p_d_0,'%d/%m/%Y').
std::string TSqlCreator::DateExpression(const TFieldInfo& field) const {
    const std::string plain = ":" + field.ParamName;
    if (!m_DBHelper->NeedStringToDateFunction()) return plain;
    const TFieldType type = m_TableStruct->HasFieldTypes() ? field.Type : ftDateTime;
    const std::string format = m_TableStruct->DateFormatParser().DbFormatOf(field.DateFormat, type);
    if (Trim(format).empty() || SameText(Trim(format), "auto detect")) return plain;
    // A format holding the word ParamName is a whole SQL expression around the value.
    if (const auto at = format.find("ParamName"); at != std::string::npos)
        return format.substr(0, at) + plain + format.substr(at + 9);
    return m_DBHelper->GetStringToDateFunction() + "(" + plain + ",'" + m_DBHelper->EscapeStringValue(format) + "')";
}

// LOB is tested before date, so a LOB field never gets a date expression. An empty column type
// gives the bare reference.
void TSqlCreator::BuildExpressions() {
    for (auto& field : m_Fields) {
        const std::string columnType = m_TableStruct->FieldDBTypes.Value(field.Name);
        if (field.IsLob)
            field.Expression = columnType.empty() ? ":" + field.ParamName
                                                  : m_DBHelper->GetLobParamExpression(field.ParamName, columnType);
        else if (field.IsDate)
            field.Expression = DateExpression(field);
        else
            field.Expression = columnType.empty() ? ":" + field.ParamName
                                                  : m_DBHelper->GetParamExpression(field.ParamName, columnType);
    }
}

std::string TSqlCreator::GetQualifiedTableName() const {
    Require();
    return m_DBHelper->GetQualifiedTableName(m_TableStruct->Schema, m_TableStruct->TableName);
}

// Prepares again on every call, and the load type is compared in lower case. Any type other than
// update or upsert, such as Append or Replace, gives an insert.
std::string TSqlCreator::GetWriteSql() {
    Prepare();
    const std::string loadType = LowerCase(m_TableStruct->LoadType);
    if (loadType == "update") return GetUpdateSql();
    if (loadType == "upsert") {
        std::vector<std::string> expressions;
        for (const auto& field : m_Fields) expressions.push_back(field.Expression);
        // The key is matched without regard to case, as the update statement does.
        std::string key = m_TableStruct->UpdateKey;
        // Takes the field's own spelling only when one field name equals the whole UpdateKey text.
        // A composite "a,b" matches no field and is passed on as written.
        for (const auto& field : m_Fields)
            if (SameText(field.Name, key)) key = field.Name;
        return m_DBHelper->GetUpsertSql(m_TableStruct->Schema, m_TableStruct->TableName, key,
                                        m_TableStruct->FieldNames.Items(), expressions);
    }
    return GetInsertSql();
}

// Does not call Prepare; it uses the expressions of the last Prepare. The result is "insert into"
// with the quoted table, the quoted column list, a CRLF, then "  values (" with the expressions.
std::string TSqlCreator::GetInsertSql() const {
    Require();
    std::string columns, values;
    for (std::size_t i = 0; i < m_Fields.size(); ++i) {
        if (i > 0) columns += ',', values += ',';
        columns += m_DBHelper->QuoteName(m_Fields[i].Name);
        values += m_Fields[i].Expression;
    }
    return "insert into " + GetQualifiedTableName() + " (" + columns + ") " + std::string(kCrLf) + "  values (" +
           values + ") ";
}

std::string TSqlCreator::GetInsertSqlPrepared() {
    Prepare();
    return GetInsertSql();
}

// The appended comma ends the last part. Both ',' and ';' separate, and blanks are trimmed, so " a
// ; b,,c" gives a, b and c.
std::vector<std::string> TSqlCreator::UpdateKeyFields() const {
    Require();
    std::vector<std::string> keys;
    std::string part;
    for (const char c : m_TableStruct->UpdateKey + ",") {
        if (c == ',' || c == ';') {
            const std::string key(Trim(part));
            if (!key.empty()) keys.push_back(key);
            part.clear();
        } else {
            part += c;
        }
    }
    return keys;
}

// Key fields, matched without regard to case, go into the where part joined by "and". Example:
// keys a,b and fields a,b,v give set on v only, then a CRLF, then where a=:p_a_0 and b=:p_b_0.
std::string TSqlCreator::GetUpdateSql() const {
    Require();
    const std::vector<std::string> keys = UpdateKeyFields();
    std::string set, where;
    for (const auto& field : m_Fields) {
        const bool isKey = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return SameText(k, field.Name); });
        if (isKey)
            where += (where.empty() ? "where " : "and ") + m_DBHelper->QuoteName(field.Name) + "=" + field.Expression + " ";
        else
            set += m_DBHelper->QuoteName(field.Name) + "=" + field.Expression + ",";
    }
    // Without a key among the written fields the statement would change every row of the table.
    if (where.empty()) throw EOstrellaError("Please check Update Key: " + m_TableStruct->UpdateKey);
    // Drops the trailing comma left after the last set item.
    if (!set.empty()) set.pop_back();
    return "update " + GetQualifiedTableName() + " set " + set + std::string(kCrLf) + where;
}

std::string TSqlCreator::GetTruncateSql() const { return "truncate table " + GetQualifiedTableName(); }

std::string TSqlCreator::GetDeleteSql() const { return "delete from " + GetQualifiedTableName(); }

// ---------------------------------------------------------------------------------------------
TSqlTemplate TSqlCreator::MakeTemplate(std::string_view sql) const {
    TSqlTemplate tmpl;
    tmpl.m_text = sql;
    const std::string& text = tmpl.m_text;
    const auto* mysql = dynamic_cast<const TMysqlDBHelper*>(m_DBHelper.get());
    // Backslash escapes are honoured unless the helper reports NO_BACKSLASH_ESCAPES. Backquoted
    // names never use them.
    const bool backslashEscapes = !mysql || !mysql->NoBackslashEscapes();
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A quoted name or a literal is never a parameter reference, whatever it holds: a column
        // named ":p_a_0" or a value inserted for an earlier field stays as it is.
        const char c = text[pos];
        if (c == '`' || c == '\'' || c == '"') {
            pos = SkipQuoted(text, pos, c != '`' && backslashEscapes);
            continue;
        }
        if (c != ':') {
            ++pos;
            continue;
        }
        int best = -1;
        std::size_t bestLength = 0;
        for (std::size_t f = 0; f < m_Fields.size(); ++f) {
            const std::string& name = m_Fields[f].ParamName;
            if (name.size() + 1 > bestLength && text.compare(pos + 1, name.size(), name) == 0) {
                best = static_cast<int>(f);
                bestLength = name.size() + 1;
            }
        }
        if (best < 0) {
            ++pos;
            continue;
        }
        TSqlTemplate::TSlot slot;
        slot.Start = pos;
        slot.Length = bestLength;
        slot.Field = best;
        slot.ExprStart = pos;
        slot.ExprLength = bestLength;
        // The field's whole date expression, when the reference sits inside it here.
        const auto& field = m_Fields[static_cast<std::size_t>(best)];
        // For a date field the slot also records the span of the whole conversion expression, when
        // the text around the reference equals it. Example: in "F(:p_d_0,'%Y')" the reference is
        // at offset 2, so the comparison starts two bytes before pos.
        if (field.IsDate) {
            const std::string& expr = field.Expression;
            const std::string ref = ":" + field.ParamName;
            const auto inner = expr.find(ref);
            if (inner != std::string::npos && pos >= inner && text.compare(pos - inner, expr.size(), expr) == 0) {
                slot.ExprStart = pos - inner;
                slot.ExprLength = expr.size();
            }
        }
        tmpl.m_slots.push_back(slot);
        pos += bestLength;
    }
    return tmpl;
}

// values is indexed by field. A null pointer leaves that reference in the text, so later calls can
// fill it.
std::string TSqlCreator::FillTemplate(const TSqlTemplate& tmpl, const std::vector<const TSqlValue*>& values) const {
    std::string r;
    r.reserve(tmpl.m_text.size() + 16 * tmpl.m_slots.size());
    std::size_t pos = 0;
    for (const auto& slot : tmpl.m_slots) {
        const std::size_t field = static_cast<std::size_t>(slot.Field);
        const TSqlValue* value = field < values.size() ? values[field] : nullptr;
        if (!value) continue;
        // A NULL date replaces its whole conversion call with null, instead of passing null
        // through the conversion function.
        const bool wholeExpression = value->Kind == TSqlValueKind::Null && m_Fields[field].IsDate;
        const std::size_t start = wholeExpression ? slot.ExprStart : slot.Start;
        const std::size_t end = wholeExpression ? slot.ExprStart + slot.ExprLength : slot.Start + slot.Length;
        // Skips a slot that starts inside text already replaced by an earlier whole expression.
        if (start < pos) continue;
        r.append(tmpl.m_text, pos, start - pos);
        AppendLiteral(*value, r);
        pos = end;
    }
    r.append(tmpl.m_text, pos);
    return r;
}

// Fills only this field; every other reference stays, so statements can be filled one field at a
// time. The template is parsed anew on each call.
std::string TSqlCreator::FillParamValue(std::string_view statement, int fieldIndex, std::string_view value) {
    const std::size_t index = Index(fieldIndex);
    const TSqlValue converted = ConvertValue(fieldIndex, value);
    const TSqlTemplate tmpl = MakeTemplate(statement);
    std::vector<const TSqlValue*> values(m_Fields.size(), nullptr);
    values[index] = &converted;
    return FillTemplate(tmpl, values);
}

// ---------------------------------------------------------------------------------------------
bool TSqlCreator::IsNullIfValue(std::string_view fieldName, std::string_view value) const {
    if (!m_TableStruct) return false;
    const std::string* nullIf = m_TableStruct->NullIfValues.Find(fieldName);
    return nullIf && SameTextFast(value, *nullIf);
}

// Entries are compared exactly, and callers pass trimmed, lower-cased text; "n/a" is also checked
// after lowering here.
bool TSqlCreator::IsNullDate(std::string_view value) {
    static constexpr std::string_view kNullDates[] = {
        "",           "-",          "--", "null", "1899-12-31", "1899-12-31 00:00:00", "1900-01-01",
        "1900-01-01 00:00:00", "0000-00-00 00:00:00.0", "00-00-0000", "0/0/0 0:0:0.0"};
    if (std::find(std::begin(kNullDates), std::end(kNullDates), value) != std::end(kNullDates)) return true;
    return value.size() == 3 && AsciiLower(value) == "n/a";
}

// ReadNumber may settle the field's notation from this value. The notation is then kept for later
// values, and the change is logged at debug level only.
std::string TSqlCreator::ParseNumber(int fieldIndex, std::string_view value, std::string_view target) {
    auto& field = m_Fields[Index(fieldIndex)];
    const TNumberNotation before = field.Notation;
    std::string r = m_NumberParser.ReadNumber(value, field.Notation, target);
    if (field.Notation != before) {
        auto& log = TLog::Global();
        if (log.IsEnabled(TLogLevel::Debug))
            log.Debug("In TSqlCreator.ParseNumber, " + field.Name + " => " + NumberNotationName(field.Notation));
    }
    return r;
}

// With no format the value comes back unchanged and untrimmed, unlike the date branch of
// ConvertValue, which trims.
std::string TSqlCreator::ConvertDate(std::string_view fieldName, std::string_view value) {
    Require();
    const std::string& format = m_TableStruct->DateFormats.Value(fieldName);
    if (format.empty()) return std::string(value);
    return m_TableStruct->DateFormatParser().NormalizeValue(value, format);
}

// Examples: "(12.5)" gives 12.5, "NumberInt(42)" gives 42 and "(-3)" gives -3. A missing ')' takes
// the rest of the text. "(null)" is caught as a null word before the parentheses are stripped.
std::string TSqlCreator::NormalizeNumberText(int fieldIndex, std::string_view value, bool& isNull) {
    std::string_view v = Trim(value);
    isNull = false;
    if (v.size() <= 6 && IsNumberNullWord(AsciiLower(v))) {
        isNull = true;
        return {};
    }
    // A value in parentheses ("(12.5)", "NumberInt(42)") is read from between them.
    if (const auto open = v.find('('); open != std::string_view::npos) {
        const auto close = v.find(')', open + 1);
        v = Trim(v.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
        if (v.size() <= 6 && IsNumberNullWord(AsciiLower(v))) {
            isNull = true;
            return {};
        }
    }
    return ParseNumber(fieldIndex, v, "SQL");
}

TSqlValue TSqlCreator::ConvertValue(int fieldIndex, std::string_view value) {
    TSqlValue out;
    ConvertValue(fieldIndex, value, out);
    return out;
}

// The checks run in a fixed order: null word or NULLIF on the raw value, then date, boolean,
// number, and finally text. Text keeps the value exactly as given, untrimmed.
void TSqlCreator::ConvertValue(int fieldIndex, std::string_view value, TSqlValue& out) {
    auto& field = m_Fields[Index(fieldIndex)];
    out.Text.clear();
    if (IsNullWord(value) || (field.NullIf && SameTextFast(value, *field.NullIf))) {
        out.Kind = TSqlValueKind::Null;
        return;
    }
    if (field.IsDate) {
        const std::string_view trimmed = Trim(value);
        // 21 is the length of the longest entry, "0000-00-00 00:00:00.0", so longer text is never
        // lowered.
        if (trimmed.size() <= 21 && IsNullDate(AsciiLower(trimmed))) {
            out.Kind = TSqlValueKind::Null;
            return;
        }
        out.Kind = TSqlValueKind::Text;
        out.Text = field.DateFormat.empty() ? std::string(trimmed)
                                            : m_TableStruct->DateFormatParser().NormalizeValue(trimmed, field.DateFormat);
        return;
    }
    if (field.Type == ftBoolean) {
        const std::string_view trimmed = Trim(value);
        if (trimmed.empty() || IsNullToken(trimmed)) {
            out.Kind = TSqlValueKind::Null;
            return;
        }
        out.Kind = TSqlValueKind::Number;
        // True and false words become 1 and 0. Anything else must parse to an integer, so "2.5"
        // throws.
        if (IsBooleanWord(trimmed)) {
            out.Text = IsTrueWord(trimmed) ? "1" : "0";
            return;
        }
        out.Text = ParseNumber(fieldIndex, trimmed, "SQL");
        if (!IsNumberText(out.Text, true))
            throw EConvertError("'" + std::string(value) + "' is not a valid integer value");
        return;
    }
    if (field.IsNumber) {
        bool isNull = false;
        out.Text = NormalizeNumberText(fieldIndex, value, isNull);
        if (isNull) {
            out.Kind = TSqlValueKind::Null;
            return;
        }
        // A non-integer field accepts an exponent. "1e3" stays a Number here and is quoted later
        // by AppendLiteral, and the server stores it as 1000.
        if (!IsNumberText(out.Text, field.IsInteger))
            throw EConvertError("'" + std::string(value) + "' is not a valid " +
                                (field.IsInteger ? "integer value" : "floating point value"));
        out.Kind = TSqlValueKind::Number;
        return;
    }
    out.Kind = TSqlValueKind::Text;
    out.Text.assign(value);
}

// A number is written bare only when it is a plain decimal. "1e3" and "+8" become quoted literals,
// and every text is quoted too.
void TSqlCreator::AppendLiteral(const TSqlValue& value, std::string& out) const {
    switch (value.Kind) {
    case TSqlValueKind::Null: out += "null"; return;
    case TSqlValueKind::Number:
        if (IsPlainDecimal(value.Text)) {
            out += value.Text;
            return;
        }
        break;
    case TSqlValueKind::Text: break;
    }
    out += '\'';
    const auto* mysql = dynamic_cast<const TMysqlDBHelper*>(m_DBHelper.get());
    // Backslash, NUL, CR and LF are escaped with backslashes. Without m_EscapeLineBreaks, or when
    // the helper reports NO_BACKSLASH_ESCAPES, the helper's own escaping is used instead.
    if (m_EscapeLineBreaks && mysql && !mysql->NoBackslashEscapes()) {
        // A script may be run later on a server whose sql_mode holds NO_BACKSLASH_ESCAPES. A
        // quote is therefore doubled, not escaped with a backslash: the literal then ends at the
        // same place in either mode, so no value can end it early and run as SQL there.
        for (const char c : value.Text) {
            switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "''"; break;
            case '\0': out += "\\0"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
            }
        }
    } else {
        out += m_DBHelper->EscapeStringValue(value.Text);
    }
    out += '\'';
}

std::string TSqlCreator::Literal(const TSqlValue& value) const {
    std::string r;
    AppendLiteral(value, r);
    return r;
}

// Clears the formats on the shared table description, so the next Prepare and ConvertDate see no
// date formats.
void TSqlCreator::ClearDateFormats() {
    Require();
    m_TableStruct->DateFormats.Clear();
}

// Classify uses this list only when column types are unknown. If it ends up empty, the table's
// NumberFields are used instead.
void TSqlCreator::SetNumberFieldsFromTypes(const std::vector<std::pair<std::string, TFieldType>>& types) {
    m_ExtraNumberFields.Clear();
    for (const auto& [name, type] : types)
        if (IsNumberType(type)) m_ExtraNumberFields.Add(name);
}

}  // namespace ostrella
