// Table description from the database.
#include "writer/UTableStructFill.h"

#include "connection/UMysqlConnection.h"
#include "logging/ULog.h"
#include "schema/UDBDictionary.h"
#include "util/UUnicode.h"

namespace ostrella {

TFieldType FieldTypeOfColumnType(std::string_view columnType) {
    const std::string t = LowerCase(columnType);
    const bool isUnsigned = t.find("unsigned") != std::string::npos;
    const std::string base = t.substr(0, t.find_first_of("( "));
    const std::string args = t.find('(') != std::string::npos ? t.substr(t.find('(')) : std::string();
    if (base == "tinyint") return args.rfind("(1)", 0) == 0 ? ftBoolean : (isUnsigned ? ftWord : ftSmallint);
    if (base == "bool" || base == "boolean") return ftBoolean;
    if (base == "smallint") return isUnsigned ? ftWord : ftSmallint;
    if (base == "mediumint") return ftInteger;
    if (base == "int" || base == "integer") return isUnsigned ? ftLargeint : ftInteger;
    if (base == "bigint" || base == "bit") return ftLargeint;
    if (base == "year") return ftSmallint;
    if (base == "float" || base == "double" || base == "real") return ftFloat;
    if (base == "decimal" || base == "numeric" || base == "dec" || base == "fixed") return ftBCD;
    if (base == "date") return ftDate;
    if (base == "time") return ftTime;
    if (base == "datetime") return ftDateTime;
    if (base == "timestamp") return ftTimeStamp;
    if (base == "tinytext" || base == "text" || base == "mediumtext" || base == "longtext" || base == "json")
        return ftWideMemo;
    if (base == "tinyblob" || base == "blob" || base == "mediumblob" || base == "longblob") return ftBlob;
    if (base == "binary" || base == "varbinary") return ftVarBytes;
    if (base == "char" || base == "varchar" || base == "enum" || base == "set") return ftWideString;
    return ftString;
}

void FillStruct(TDBTableStruct& ts, TMysqlConnection& connection, TDBDictionary& dictionary) {
    auto& log = TLog::Global();
    log.Info("TDBTableStruct.FillStruct, DBType: " + ts.DBType());
    ts.FieldDBTypes = dictionary.GetDBFieldTypes(ts.Schema, ts.TableName);
    log.Info("TDBTableStruct.FillStruct, GetFieldDBTypes: " + ts.Schema + "." + ts.TableName);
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
