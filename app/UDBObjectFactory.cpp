// Database factories and the registration of the MySQL kind classes.
#include "app/UDBObjectFactory.h"

#include "connection/UDBHelper.h"
#include "connection/UDBLogon.h"
#include "connection/ULogonOption.h"
#include "connection/UMysqlDBHelper.h"
#include "connection/UMysqlDBLogonOption.h"
#include "schema/UDBDictionary.h"
#include "schema/UMysqlDBDictionary.h"
#include "schema/UMysqlTableCreator.h"
#include "schema/UTableCreator.h"
#include "values/UDateFormatParser.h"
#include "values/UMysqlDateFormatParser.h"
#include "writer/UMysqlWriter.h"
#include "writer/UUniDBWriter.h"

namespace ostrella {

// Each name must have the form that CreateForKind builds from the kind word and the role ("Mysql"
// + "DBHelper" gives "UMysqlDBHelper.TMysqlDBHelper"). Otherwise the lookup reports the class as
// not found. Registering a name a second time replaces the earlier factory.
void RegisterMysqlClasses() {
    TKindClasses<TDBHelper>::Register<TMysqlDBHelper>("UMysqlDBHelper.TMysqlDBHelper");
    TKindClasses<TDBLogonOption>::Register<TMysqlDBLogonOption>("UMysqlDBLogonOption.TMysqlDBLogonOption");
    TKindClasses<TTableCreator>::Register<TMysqlTableCreator>("UMysqlTableCreator.TMysqlTableCreator");
    TKindClasses<TDBDictionary>::Register<TMysqlDBDictionary>("UMysqlDBDictionary.TMysqlDBDictionary");
    TKindClasses<TUniDBWriter>::Register<TMysqlWriter>("UMysqlWriter.TMysqlWriter");
    TKindClasses<TDateFormatParser>::Register<TMysqlDateFormatParser>("UMysqlDateFormatParser.TMysqlDateFormatParser");
}

// The logon must exist before the dictionary is wired, because the dictionary keeps the address of
// the logon's connection. A kind with no registered logon option or dictionary throws from here.
TDBObjectFactory::TDBObjectFactory(std::string kind) : m_Kind(std::move(kind)) {
    m_Logon = NewLogon(m_Kind);
    m_Dictionary = NewDictionary(m_Kind);
    // The dictionary answers over the logon's connection, whenever that is open.
    m_Dictionary->SetConnection(&m_Logon->GetConnection(), GetProviderName(GetDBKindWord(m_Kind)));
}

// The dictionary goes first because it points into the logon's connection. This is the same order
// that reverse declaration order gives, made explicit.
TDBObjectFactory::~TDBObjectFactory() {
    m_Dictionary.reset();
    m_Logon.reset();
}

// Valid for the factory's whole life, since the constructor always sets m_Logon or throws.
TMysqlConnection& TDBObjectFactory::GetConnection() { return m_Logon->GetConnection(); }

// The logon gets the kind word together with a fresh logon option created for the same kind.
std::unique_ptr<TDBLogon> TDBObjectFactory::NewLogon(std::string_view kind) {
    return std::make_unique<TDBLogon>(GetDBKindWord(kind), NewDBLogonOption(kind));
}

// The kind may be any kind or provider text; CreateForKind reduces it to the kind word first.
std::unique_ptr<TDBDictionary> TDBObjectFactory::NewDictionary(std::string_view kind) {
    return TKindClasses<TDBDictionary>::CreateForKind(kind, kRoleDBDictionary);
}

std::unique_ptr<TDBHelper> TDBObjectFactory::NewDBHelper(std::string_view kind) {
    return TKindClasses<TDBHelper>::CreateForKind(kind, kRoleDBHelper);
}

std::unique_ptr<TDBLogonOption> TDBObjectFactory::NewDBLogonOption(std::string_view kind) {
    return TKindClasses<TDBLogonOption>::CreateForKind(kind, kRoleDBLogonOption);
}

std::unique_ptr<TTableCreator> TDBObjectFactory::NewTableCreator(std::string_view kind) {
    return TKindClasses<TTableCreator>::CreateForKind(kind, kRoleTableCreator);
}

// Empty when no connection was given, as for a side without a database.
std::string TDBConvertObjectFactory::GetKind() const {
    // The only provider this system connects through is MySQL.
    return m_Connection ? GetDBKindWord("MySQL") : std::string();
}

// The writer is created without the connection; it receives the connection only when it is
// prepared.
std::unique_ptr<TUniDBWriter> TDBConvertObjectFactory::NewWriter() const {
    return TKindClasses<TUniDBWriter>::CreateForKind(GetKind(), kRoleWriter);
}

// Static, because the parser depends only on the kind, not on a connection.
std::unique_ptr<TDateFormatParser> TDBConvertObjectFactory::NewDateFormatParser(std::string_view kind) {
    return TKindClasses<TDateFormatParser>::CreateForKind(kind, kRoleDateFormatParser);
}

}  // namespace ostrella
