// Table description from the database.
#include "writer/UTableStructFill.h"

#include "connection/UMysqlConnection.h"
#include "logging/ULog.h"
#include "schema/UDBDictionary.h"
#include "util/UUnicode.h"

namespace ostrella {

// FieldDBTypes must be filled before the loop because each column's field type is looked up in it
// by name. Column order follows the select's result, not the dictionary.
void FillStruct(TDBTableStruct& ts, TMysqlConnection& connection, TDBDictionary& dictionary) {
    auto& log = TLog::Global();
    log.Info("TDBTableStruct.FillStruct, DBType: " + ts.DBType());
    ts.FieldDBTypes = dictionary.GetDBFieldTypes(ts.Schema, ts.TableName);
    log.Info("TDBTableStruct.FillStruct, GetFieldDBTypes: " + ts.Schema + "." + ts.TableName);
    // "where 1=0" matches no row, yet the result still carries the table's column list.
    const std::string sql = "select * from " + dictionary.GetQualifiedTableName(ts.Schema, ts.TableName) + " where 1=0";
    const TMysqlResult result = connection.Query(sql);
    for (const auto& name : result.ColumnNames()) {
        ts.AllFieldNames.Add(name);
        ts.FieldNames.Add(name);
        ts.SetFieldType(name, FieldTypeOfColumnType(ts.FieldDBTypes.Value(name)));
    }
    log.Info("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: " + sql);
}

}  // namespace ostrella
