// Filling a table description from the target database: column types from the dictionary,
// column names and field types from an empty select.
#pragma once

#include <string_view>

#include "schema/UFieldTypes.h"
#include "schema/UTableStruct.h"

namespace ostrella {

class TDBDictionary;
class TMysqlConnection;

// Field types come from FieldTypeOfColumnType (schema/UFieldTypes.h).
// FieldDBTypes := the dictionary's column types; every column of an empty select on the table is
// added, in order, to AllFieldNames and FieldNames with its field type. Logs the three steps at
// the info level. Throws EDatabaseError when the table does not exist.
void FillStruct(TDBTableStruct& tableStruct, TMysqlConnection& connection, TDBDictionary& dictionary);

}  // namespace ostrella
