// Table destination options.
#include "writer/UTableDestOptions.h"

#include "connection/UMysqlConnection.h"
#include "persistence/UIniFile.h"
#include "schema/UDBDictionary.h"
#include "util/UErrors.h"
#include "util/UStringUtils.h"
#include "util/UUnicode.h"
#include "values/UNumberFormatParser.h"
#include "writer/UMysqlWriter.h"
#include "writer/UTableStructFill.h"

namespace ostrella {

namespace {

// The index of each word is the number stored in a session file: Append 0, Replace 1, Update 2,
// Upsert 3; LoadTypeNumber keeps this same order.
constexpr const char* kLoadTypeWords[] = {"Append", "Replace", "Update", "Upsert"};

// The "LoadType" of a session: a number 0 to 3 or one of the words in any letter case; empty
// or absent is Append. Anything else makes the session invalid.
std::string ReadLoadType(const TIniFile& file, std::string_view section) {
    // Words are tried before numbers, so "update" and "2" both give Update, while "7" raises
    // EInvalidSessionError naming the file and the key.
    const std::string text(Trim(file.ReadString(section, "LoadType", "")));
    if (text.empty()) return kLoadTypeWords[0];
    for (const char* word : kLoadTypeWords)
        if (SameText(text, word)) return word;
    const int64_t number = file.ReadInteger(section, "LoadType", -1);
    if (number >= 0 && number <= 3) return kLoadTypeWords[number];
    throw EInvalidSessionError(file.FileName().string(),
                               EInvalidSessionError::KeyReason(std::string(section), "LoadType", CutForLog(text),
                                                               "is not a load type (Append, Replace, Update, "
                                                               "Upsert or 0 to 3)"));
}

// Empty parts are kept and at least one part is always returned: "id*int*" gives id, int and an
// empty null-if, and an empty text gives a single empty part.
std::vector<std::string> SplitAll(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

}  // namespace

// Case-insensitive inverse of the word table; Replace and every text not listed, such as "Struct
// Only", become 1.
int LoadTypeNumber(std::string_view loadType) {
    const std::string t = LowerCase(loadType);
    if (t == "append") return 0;
    if (t == "update") return 2;
    if (t == "upsert") return 3;
    return 1;
}

// ---------------------------------------------------------------------------------------------
TDestSchemaOptions::TDestSchemaOptions(TDBDictionary* dictionary) {
    // The default schema is the current one, taken only when a dictionary with a connection is
    // given.
    if (dictionary && dictionary->Connection()) Schema = dictionary->GetCurrentSchema();
}

void TDestSchemaOptions::SaveToFile(TIniFile& file, std::string_view section) {
    file.WriteString(section, "DestSchema", Schema);
}

void TDestSchemaOptions::LoadFromFile(const TIniFile& file, std::string_view section) {
    Schema = file.ReadString(section, "DestSchema", "");
    // Falls back to the older key Schema when DestSchema is empty or absent; saving writes only
    // DestSchema.
    if (Schema.empty()) Schema = file.ReadString(section, "Schema", "");
}

bool TDestSchemaOptions::SameAs(const TDataConvertModel& other) const {
    const auto* o = dynamic_cast<const TDestSchemaOptions*>(&other);
    return o && o->Schema == Schema;
}

// ---------------------------------------------------------------------------------------------
void TDestTableOptions::SaveToFile(TIniFile& file, std::string_view section) {
    file.WriteString(section, "DestTable", TableName);
    // The load type is stored as its number, and the update key is written only for Update and
    // Upsert.
    file.WriteInteger(section, "LoadType", LoadTypeNumber(LoadType));
    const std::string t = LowerCase(LoadType);
    if (t == "update" || t == "upsert") file.WriteString(section, "UpdateKey", UpdateKey);
    file.WriteBool(section, "SaveToSql", SaveToSql);
    file.WriteString(section, "SaveToSqlFile", SaveToSqlFile);
    file.WriteString(section, "SqlToSqlEncoding", SqlToSqlEncoding);
}

void TDestTableOptions::LoadFromFile(const TIniFile& file, std::string_view section) {
    TableName = file.ReadString(section, "DestTable", "");
    // An empty DestTable falls back to the older key Table; the update key is read whatever the
    // load type.
    if (TableName.empty()) TableName = file.ReadString(section, "Table", "");
    LoadType = ReadLoadType(file, section);
    UpdateKey = file.ReadString(section, "UpdateKey", "");
    SaveToSql = file.ReadBool(section, "SaveToSql", false);
    SaveToSqlFile = file.ReadString(section, "SaveToSqlFile", "");
    SqlToSqlEncoding = file.ReadString(section, "SqlToSqlEncoding", "");
}

bool TDestTableOptions::SameAs(const TDataConvertModel& other) const {
    const auto* o = dynamic_cast<const TDestTableOptions*>(&other);
    // Schema is a copy of the schema options', which are compared on their own.
    return o && o->TableName == TableName && o->LoadType == LoadType &&
           o->UpdateKey == UpdateKey && o->SaveToSql == SaveToSql && o->SaveToSqlFile == SaveToSqlFile &&
           o->SqlToSqlEncoding == SqlToSqlEncoding;
}

// ---------------------------------------------------------------------------------------------
TTableDestOptions::TTableDestOptions(TMysqlConnection* connection, TDBDictionary* dictionary)
    : m_Connection(connection),
      m_Dictionary(dictionary),
      m_SchemaOptions(std::make_unique<TDestSchemaOptions>(dictionary)),
      m_TableOptions(std::make_unique<TDestTableOptions>()),
      m_TableStruct(std::make_unique<TDBTableStruct>()) {
    // Both writers exist for the whole life of the options; ChooseWriter only picks between them.
    m_TableStruct->SetDBType("Mysql");
    CreateWriters();
}

TTableDestOptions::~TTableDestOptions() { FreeWriters(); }

void TTableDestOptions::CreateWriters() {
    auto writer = std::make_unique<TMysqlWriter>();
    writer->SetConnection(m_Connection);
    m_DBWriter = std::move(writer);
    m_SqlWriter = std::make_unique<TSqlWriter>();
}

void TTableDestOptions::FreeWriters() {
    // The current writer points into one of the two owned writers, so it is cleared before they
    // are destroyed.
    m_CurrentWriter = nullptr;
    m_DBWriter.reset();
    m_SqlWriter.reset();
}

void TTableDestOptions::SaveToFile(TIniFile& file, std::string_view section) {
    m_SchemaOptions->SaveToFile(file, section);
    m_TableOptions->SaveToFile(file, section);
    std::string fields;
    for (std::size_t i = 0; i < ItemCount(); ++i) {
        if (i > 0) fields += '|';
        // Each field becomes name*DB type*date format*null-if, with fields joined by '|', e.g.
        // id*int**|name*varchar(50)*auto detect*.
        fields += FieldNameOf(i) + "*" + m_TableStruct->FieldDBTypes.Value(FieldNameOf(i)) + "*" + DateFormatOf(i) +
                  "*" + NullIfOf(i);
    }
    file.WriteString(section, "DestFields", fields);
}

void TTableDestOptions::LoadFromFile(const TIniFile& file, std::string_view section) {
    m_SchemaOptions->LoadFromFile(file, section);
    m_TableOptions->LoadFromFile(file, section);
    // The table options carry a copy of the schema, which their SameAs leaves out.
    m_TableOptions->Schema = m_SchemaOptions->Schema;
    std::string key = "DestFields";
    std::string fields = file.ReadString(section, key, "");
    // The older key Fields is read only when DestFields is empty, and the key actually used is the
    // one named in any error.
    if (fields.empty()) {
        key = "Fields";
        fields = file.ReadString(section, key, "");
    }
    ClearItems();
    if (fields.empty()) return;
    // Files with no '*' anywhere use the first ',' or '#' found as the separator, e.g.
    // id,int,|name,varchar,x splits on ','.
    char separator = '*';
    if (fields.find('*') == std::string::npos) {
        const auto at = fields.find_first_of(",#");
        if (at != std::string::npos) separator = fields[at];
    }
    for (const auto& entry : SplitAll(fields, '|')) {
        const auto parts = SplitAll(entry, separator);
        // Fewer than three parts is an error; the items are cleared first so no half-loaded list
        // stays behind.
        if (parts.size() < 3) {
            ClearItems();
            const std::string sep(1, separator);
            throw EInvalidSessionError(
                file.FileName().string(),
                EInvalidSessionError::KeyReason(std::string(section), key, CutForLog(fields),
                                                "has the entry \"" + CutForLog(entry) + "\" of " +
                                                    std::to_string(parts.size()) + " part(s); an entry is name" + sep +
                                                    "type" + sep + "null-if or name" + sep + "type" + sep +
                                                    "date format" + sep + "null-if"));
        }
        TDestItemInfo item;
        item.Name = parts[0];
        // Three parts are name, type, null-if; four or more are name, type, date format, null-if,
        // with parts past the fourth ignored. The type part is not put into the item.
        if (parts.size() == 3) {
            item.NullIf = parts[2];
        } else {
            item.DateFormat = parts[2];
            item.NullIf = parts[3];
        }
        AddLoadedItem(item);
    }
}

bool TTableDestOptions::SameAs(const TDataConvertModel& other) const {
    const auto* o = dynamic_cast<const TTableDestOptions*>(&other);
    // Equal only when the schema options, the table options and the base comparison all match.
    return o && m_SchemaOptions->SameAs(*o->m_SchemaOptions) && m_TableOptions->SameAs(*o->m_TableOptions) &&
           TDestOptions::SameAs(other);
}

void TTableDestOptions::AfterLoad() { PrepareConvert(); }

void TTableDestOptions::PrepareConvert() {
    TDBTableStruct& ts = *m_TableStruct;
    // The struct is cleared first, so an empty table name leaves no columns from a previous table.
    ts.Clear();
    m_TableOptions->Schema = m_SchemaOptions->Schema;
    if (Trim(m_TableOptions->TableName).empty()) return;
    ts.TableName = m_TableOptions->TableName;
    ts.LoadType = m_TableOptions->LoadType;
    ts.UpdateKey = m_TableOptions->UpdateKey;
    // The connection is checked only once a table is named; with no table the method returns
    // before this.
    if (!m_Connection || !m_Dictionary) throw EOstrellaError("No database connection");
    // A session without a schema writes into the logon's default database.
    ts.Schema = Trim(m_SchemaOptions->Schema).empty() ? m_Dictionary->GetCurrentSchema() : m_SchemaOptions->Schema;
    FillStruct(ts, *m_Connection, *m_Dictionary);
    // Columns come from the database through FillStruct; a loaded field map then replaces the
    // field list, date formats and null-if values, otherwise the list FillStruct produced is kept.
    if (!m_FieldNames.Empty()) {
        ts.FieldNames = m_FieldNames;
        ts.DateFormats = m_DateFormats;
        ts.NullIfValues = m_NullIfValues;
    }
}

std::string TTableDestOptions::GetDescription() const {
    // Lists each written field with its type, then the stored DB type lines, separated by CR LF.
    std::string text = TDataConvertModel::GetDescription() + "\r\nFields:";
    for (const auto& name : m_TableStruct->FieldNames)
        text += "\r\n" + name + ": " + FieldTypeName(m_TableStruct->GetFieldType(name));
    text += "\r\nField DB Types:";
    for (const auto& line : m_TableStruct->FieldDBTypes.Lines()) text += "\r\n" + line;
    return text;
}

void TTableDestOptions::ChooseWriter() {
    // The script writer is used only when SaveToSql is on and a file name is given, with an empty
    // encoding meaning UTF-8; otherwise rows go to MySQL through the connection.
    if (m_TableOptions->SaveToSql && !m_TableOptions->SaveToSqlFile.empty()) {
        m_SqlWriter->SetFileName(m_TableOptions->SaveToSqlFile);
        m_SqlWriter->SetEncodingName(m_TableOptions->SqlToSqlEncoding.empty() ? "UTF-8"
                                                                              : m_TableOptions->SqlToSqlEncoding);
        m_SqlWriter->SetTableStruct(m_TableStruct.get());
        m_CurrentWriter = m_SqlWriter.get();
        return;
    }
    m_DBWriter->SetTableStruct(m_TableStruct.get());
    m_CurrentWriter = m_DBWriter.get();
}

void TTableDestOptions::RefreshAfterNTo1First(const TStringList&) {
    throw EOstrellaError("TTableDestOptions.RefreshAfterNTo1First is not supported");
}

// A load type of "Struct Only", in any letter case, writes no rows.
bool TTableDestOptions::NeedWriteData() const { return !SameText(m_TableOptions->LoadType, "Struct Only"); }

std::string TTableDestOptions::GetDestDescription() const {
    std::string logon;
    if (m_Connection) {
        const auto& p = m_Connection->Params();
        logon = ConnectionDisplayText(p.user, p.host, static_cast<int>(p.port), p.database);
    }
    const std::string schema(Trim(m_SchemaOptions->Schema));
    // With schema shop and table orders this gives "DB: <logon>, Table: shop.orders"; without a
    // schema the dot is dropped.
    return "DB: " + logon + ", Table: " + (schema.empty() ? "" : schema + ".") +
           std::string(Trim(m_TableOptions->TableName));
}

std::string TTableDestOptions::GetDestItemName() const { return std::string(Trim(m_TableOptions->TableName)); }

void TTableDestOptions::FillDefaultFieldMap() {
    ClearItems();
    // Maps every column of the table one to one, each with the date format set to auto detect.
    for (const auto& name : m_TableStruct->AllFieldNames) {
        TDestItemInfo item;
        item.Name = name;
        item.DateFormat = "auto detect";
        AddItem(item);
    }
}

bool TTableDestOptions::IsDateColumn(std::string_view fieldName) const {
    // Uses the type from the filled struct, so the answer depends on PrepareConvert having run.
    return IsDateType(m_TableStruct->GetFieldType(fieldName));
}

}  // namespace ostrella
