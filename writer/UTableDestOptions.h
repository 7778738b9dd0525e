// Table destination options: target schema and table, load type and update key, the field
// mapping, the table description shared with the writer, and the choice between writing into
// the database and writing a SQL script. Session keys: "DestSchema", "DestTable", "LoadType",
// "UpdateKey", "SaveToSql", "SaveToSqlFile", "SqlToSqlEncoding", "DestFields" (read back also
// from the older "Schema", "Table" and "Fields").
#pragma once

#include <memory>
#include <string>

#include "writer/UDBWriter.h"
#include "writer/UDestOptions.h"
#include "writer/USqlWriter.h"
#include "schema/UTableStruct.h"

namespace ostrella {

class TDBDictionary;
class TMysqlConnection;
class TUniDBWriter;

class TDestSchemaOptions : public TDataConvertModel {
public:
    // Takes the dictionary's current schema (the connected database) when a dictionary is given.
    explicit TDestSchemaOptions(TDBDictionary* dictionary = nullptr);
    std::string ClassName() const override { return "TDestSchemaOptions"; }
    void SaveToFile(TIniFile& file, std::string_view section) override;
    void LoadFromFile(const TIniFile& file, std::string_view section) override;
    bool SameAs(const TDataConvertModel& other) const override;

    std::string Schema;
};

class TDestTableOptions : public TDataConvertModel {
public:
    std::string ClassName() const override { return "TDestTableOptions"; }
    void SaveToFile(TIniFile& file, std::string_view section) override;
    void LoadFromFile(const TIniFile& file, std::string_view section) override;
    bool SameAs(const TDataConvertModel& other) const override;

    std::string Schema;
    std::string TableName;
    std::string LoadType = "Append";
    std::string UpdateKey;
    bool SaveToSql = false;
    std::string SaveToSqlFile;
    std::string SqlToSqlEncoding;
};

// 0 Append, 1 Replace, 2 Update, 3 Upsert; an empty or unknown load type counts as Replace.
int LoadTypeNumber(std::string_view loadType);

class TTableDestOptions : public TDestOptions {
public:
    // The connection and dictionary are borrowed (the database object factory owns them) and must
    // outlive the options; either may be null for options that are only saved and loaded.
    TTableDestOptions(TMysqlConnection* connection = nullptr, TDBDictionary* dictionary = nullptr);
    ~TTableDestOptions() override;
    std::string ClassName() const override { return "TTableDestOptions"; }

    void SaveToFile(TIniFile& file, std::string_view section) override;
    // Throws EInvalidSessionError naming the file, the key and its value for a mapping entry with
    // fewer than three parts and for a "LoadType" that is neither 0 to 3 nor Append, Replace,
    // Update or Upsert (any letter case; saved as the number).
    void LoadFromFile(const TIniFile& file, std::string_view section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    // Fills the table description from the database (PrepareConvert).
    void AfterLoad() override;
    std::string GetDescription() const override;

    void CreateWriters() override;
    void FreeWriters() override;
    // The SQL writer when SaveToSql is on and SaveToSqlFile is set, else the database writer.
    void ChooseWriter() override;
    void RefreshAfterNTo1First(const TStringList& columns) override;
    bool NeedWriteData() const override;
    // "DB: " + connection text + ", Table: " + [schema + "."] + table.
    std::string GetDestDescription() const override;
    std::string GetDestItemName() const override;
    // Every column of the table with date format "auto detect", no NULLIF.
    void FillDefaultFieldMap() override;

    void PrepareConvert();

    TDestSchemaOptions& SchemaOptions() { return *m_SchemaOptions; }
    TDestTableOptions& TableOptions() { return *m_TableOptions; }
    TDBTableStruct& TableStruct() { return *m_TableStruct; }
    TUniDBWriter& DBWriter() { return *m_DBWriter; }
    TSqlWriter& SqlWriter() { return *m_SqlWriter; }

protected:
    bool IsDateColumn(std::string_view fieldName) const override;

private:
    TMysqlConnection* m_Connection;
    TDBDictionary* m_Dictionary;
    std::unique_ptr<TDestSchemaOptions> m_SchemaOptions;
    std::unique_ptr<TDestTableOptions> m_TableOptions;
    std::unique_ptr<TDBTableStruct> m_TableStruct;
    std::unique_ptr<TUniDBWriter> m_DBWriter;
    std::unique_ptr<TSqlWriter> m_SqlWriter;
};

}  // namespace ostrella
