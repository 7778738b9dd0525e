// Names and classes of the field types.
#include "schema/UFieldTypes.h"

#include <array>

#include "util/UUnicode.h"

namespace ostrella {

namespace {

// Indexed by TFieldType, so the entries must stay in enumeration order with exactly ftSingle + 1
// of them; the round-trip test checks every name against its value.
constexpr std::array<std::string_view, ftSingle + 1> kNames = {
    "ftUnknown",     "ftString",     "ftSmallint",      "ftInteger",     "ftWord",
    "ftBoolean",     "ftFloat",      "ftCurrency",      "ftBCD",         "ftDate",
    "ftTime",        "ftDateTime",   "ftBytes",         "ftVarBytes",    "ftAutoInc",
    "ftBlob",        "ftMemo",       "ftGraphic",       "ftFmtMemo",     "ftParadoxOle",
    "ftDBaseOle",    "ftTypedBinary", "ftCursor",       "ftFixedChar",   "ftWideString",
    "ftLargeint",    "ftADT",        "ftArray",         "ftReference",   "ftDataSet",
    "ftOraBlob",     "ftOraClob",    "ftVariant",       "ftInterface",   "ftIDispatch",
    "ftGuid",        "ftTimeStamp",  "ftFMTBcd",        "ftFixedWideChar", "ftWideMemo",
    "ftOraTimeStamp", "ftOraInterval", "ftLongWord",    "ftShortint",    "ftByte",
    "ftExtended",    "ftConnection", "ftParams",        "ftStream",      "ftTimeStampOffset",
    "ftObject",      "ftSingle",
};

// Folds only A-Z, so any other byte, including non-ASCII ones, is left as it is.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Different lengths fail at once; otherwise the texts are compared byte by byte with only ASCII
// letters folded, so non-ASCII bytes must match exactly.
bool SameAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

}  // namespace

std::string FieldTypeName(TFieldType type) {
    const auto index = static_cast<std::size_t>(type);
    // A value past the end of the table falls back to the first entry, ftUnknown, instead of
    // reading outside the array.
    if (index >= kNames.size()) return std::string(kNames[0]);
    return std::string(kNames[index]);
}

// Linear scan over all names, first match wins; the empty text matches none and gives nothing.
std::optional<TFieldType> FieldTypeFromName(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (SameAscii(kNames[i], name)) return static_cast<TFieldType>(i);
    return std::nullopt;
}

std::string FieldTypeWord(std::string_view fieldTypeName) {
    std::string word = LowerCase(fieldTypeName);
    // Lower-cases first so FT and ft both go. After an erase the search resumes at the same
    // position, so FTftMemo becomes ftftmemo, then ftmemo, then memo.
    for (std::size_t pos = word.find("ft"); pos != std::string::npos; pos = word.find("ft", pos))
        word.erase(pos, 2);
    return word;
}

bool IsDateType(TFieldType type) {
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp ||
           type == ftTimeStampOffset;
}

bool IsNumberType(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftFloat ||
           type == ftCurrency || type == ftBCD || type == ftAutoInc || type == ftLargeint ||
           type == ftShortint;
}

bool IsBinaryLobType(TFieldType type) {
    return type == ftVarBytes || type == ftBlob || type == ftGraphic || type == ftOraBlob;
}

bool IsTextLobType(TFieldType type) {
    return type == ftMemo || type == ftFmtMemo || type == ftOraClob || type == ftWideMemo;
}

bool IsLobType(TFieldType type) { return IsBinaryLobType(type) || IsTextLobType(type); }

bool IsBooleanType(TFieldType type) { return type == ftBoolean; }

// A subset of the number class: ftLargeint, ftShortint, ftFloat and the decimal types are numbers
// but not in this set.
bool IsIntegerType(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc;
}

// The five class tests cover disjoint sets, so their order does not change the answer; a type in
// none of them, such as ftFMTBcd, ftBytes or ftLongWord, is Text.
TFieldTypeClass FieldTypeClass(TFieldType type) {
    if (IsDateType(type)) return TFieldTypeClass::Date;
    if (IsNumberType(type)) return TFieldTypeClass::Number;
    if (IsBinaryLobType(type)) return TFieldTypeClass::BinaryLob;
    if (IsTextLobType(type)) return TFieldTypeClass::TextLob;
    if (IsBooleanType(type)) return TFieldTypeClass::Boolean;
    return TFieldTypeClass::Text;
}

TFieldType FieldTypeOfColumnType(std::string_view columnType) {
    const std::string type = LowerCase(columnType);
    // The base name ends at the first '(' or blank: 'int(10) unsigned' gives int, 'datetime(6)'
    // gives datetime.
    std::size_t end = 0;
    while (end < type.size() && type[end] != '(' && type[end] != ' ') ++end;
    const std::string base = type.substr(0, end);
    // Looked for in the lower-cased text, so UNSIGNED in capitals counts as well.
    const bool isUnsigned = type.find(" unsigned") != std::string::npos;
    // bool and boolean join tinyint here, so a MySQL boolean comes back as ftSmallint, not
    // ftBoolean; tinyint and smallint stay ftSmallint even when unsigned.
    if (base == "tinyint" || base == "smallint" || base == "year" || base == "bool" || base == "boolean")
        return ftSmallint;
    // Only mediumint, int and integer switch on the unsigned flag; bigint is ftLargeint either
    // way.
    if (base == "mediumint" || base == "int" || base == "integer") return isUnsigned ? ftLargeint : ftInteger;
    if (base == "bigint" || base == "bit") return ftLargeint;
    if (base == "float" || base == "double" || base == "real") return ftFloat;
    if (base == "decimal" || base == "numeric" || base == "dec" || base == "fixed") {
        // Precision stays 10 when the text has no parentheses or the number in them cannot be
        // read, since stoi's exception is swallowed.
        int precision = 10;
        if (end < type.size() && type[end] == '(') {
            try {
                // stoi reads the leading digits and stops at the comma: 'decimal(10,2)' gives 10
                // and ftBCD, 'decimal(28,9)' gives 28 and ftFMTBcd.
                precision = std::stoi(type.substr(end + 1));
            } catch (const std::exception&) {
            }
        }
        return precision <= 15 ? ftBCD : ftFMTBcd;
    }
    if (base == "date") return ftDate;
    if (base == "time") return ftTime;
    // Fractional seconds do not change the mapping: 'datetime(6)' and 'timestamp' both give
    // ftDateTime.
    if (base == "datetime" || base == "timestamp") return ftDateTime;
    if (base == "char" || base == "varchar" || base == "enum" || base == "set") return ftWideString;
    if (base == "tinytext" || base == "text" || base == "mediumtext" || base == "longtext" || base == "json")
        return ftWideMemo;
    if (base == "binary") return ftBytes;
    if (base == "varbinary") return ftVarBytes;
    if (base == "tinyblob" || base == "blob" || base == "mediumblob" || base == "longblob" || base == "geometry")
        return ftBlob;
    // Types with no branch here, such as point, give ftUnknown.
    return ftUnknown;
}

}  // namespace ostrella
