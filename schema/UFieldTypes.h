// The neutral field-type vocabulary shared by type inference, the type maps, SQL generation and
// the write strategies, with the classes (date, number, large objects, boolean, text) that
// writing goes by.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrella {

// Field types, in the order of the platform's field-type enumeration that session files and
// logs name them by ("ftString", "ftInteger", ...).
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftConnection,
    ftParams,
    ftStream,
    ftTimeStampOffset,
    ftObject,
    ftSingle,
};

// The enumeration name of a field type ("ftString"); "ftUnknown" for a value outside the list.
std::string FieldTypeName(TFieldType type);

// The field type of an enumeration name, compared without regard to case ("ftinteger" and
// "ftInteger" alike); nothing when the name is none of the list.
std::optional<TFieldType> FieldTypeFromName(std::string_view name);

// The field-type word of a type map: the enumeration name lower-cased with every "ft" removed
// (ftString -> "string", ftLargeint -> "largeint"). Works on any text, so a name read from a
// file maps the same way.
std::string FieldTypeWord(std::string_view fieldTypeName);

// The classes writing goes by. A type in none of the first five is written as text.
// date: ftDate, ftTime, ftDateTime, ftTimeStamp, ftTimeStampOffset
bool IsDateType(TFieldType type);
// number: ftSmallint, ftInteger, ftWord, ftFloat, ftCurrency, ftBCD, ftAutoInc, ftLargeint, ftShortint
bool IsNumberType(TFieldType type);
// binary large object: ftVarBytes, ftBlob, ftGraphic, ftOraBlob
bool IsBinaryLobType(TFieldType type);
// text large object: ftMemo, ftFmtMemo, ftOraClob, ftWideMemo
bool IsTextLobType(TFieldType type);
// either large-object class
bool IsLobType(TFieldType type);
// boolean: ftBoolean
bool IsBooleanType(TFieldType type);
// The integer part of the number class: ftSmallint, ftInteger, ftWord, ftAutoInc
bool IsIntegerType(TFieldType type);

enum class TFieldTypeClass { Date, Number, BinaryLob, TextLob, Boolean, Text };
TFieldTypeClass FieldTypeClass(TFieldType type);

// The field type of a MySQL column type text as the dictionary reports it ("int(11) unsigned",
// "varchar(50)", "decimal(10,2)"), the way a result set describes its fields:
// tinyint, smallint, year -> ftSmallint; mediumint, int -> ftInteger (unsigned int -> ftLargeint);
// bigint -> ftLargeint; float, double, real -> ftFloat; decimal and numeric -> ftBCD up to 15
// digits, ftFMTBcd beyond (written as text, so no digit is rounded away); date -> ftDate;
// time -> ftTime; datetime, timestamp -> ftDateTime; char, varchar, enum, set -> ftWideString;
// text types and json -> ftWideMemo; binary -> ftBytes; varbinary -> ftVarBytes; blob types and
// geometry -> ftBlob; bit -> ftLargeint; anything else -> ftUnknown.
TFieldType FieldTypeOfColumnType(std::string_view columnType);

}  // namespace ostrella
