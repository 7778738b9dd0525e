// Database factories: by-kind creation of dialect, logon option, table creator, dictionary,
// writer and date parser, and the logon service and dictionary of one database side.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "util/UClassRegistry.h"
#include "util/UUnicode.h"

namespace ostrella {

class TDBDictionary;
class TDBHelper;
class TDBLogon;
class TDBLogonOption;
class TDateFormatParser;
class TMysqlConnection;
class TTableCreator;
class TUniDBWriter;

// Role suffixes of the kind classes ("Mysql" + "DBHelper" → "UMysqlDBHelper.TMysqlDBHelper").
inline constexpr std::string_view kRoleDBDictionary = "DBDictionary";
inline constexpr std::string_view kRoleDBHelper = "DBHelper";
inline constexpr std::string_view kRoleLogonForm = "LogonForm";
inline constexpr std::string_view kRoleDBLogonOption = "DBLogonOption";
inline constexpr std::string_view kRoleTableCreator = "TableCreator";
inline constexpr std::string_view kRoleWriter = "Writer";
inline constexpr std::string_view kRoleDateFormatParser = "DateFormatParser";

// The classes of one base type, by qualified name (compared without regard to case). Kind
// classes whose bases are not TObjectBase are registered here, typed by their base, so that a
// wrong class cannot be registered and no cast can fail at run time; a missing name fails with
// the registry's "Can not find class type: " message (logged the same way).
template <class TBase>
class TKindClasses {
public:
    using TFactory = std::function<std::unique_ptr<TBase>()>;
    static void Register(std::string_view qualifiedName, TFactory factory) {
        Table()[FoldCase(qualifiedName)] = std::move(factory);
    }
    template <class T>
    static void Register(std::string_view qualifiedName) {
        Register(qualifiedName, [] { return std::unique_ptr<TBase>(std::make_unique<T>()); });
    }
    static void Unregister(std::string_view qualifiedName) { Table().erase(FoldCase(qualifiedName)); }
    static std::unique_ptr<TBase> Create(std::string_view qualifiedName) {
        const auto it = Table().find(FoldCase(qualifiedName));
        if (it == Table().end()) TClassRegistry::Instance().ReportNotFound(qualifiedName);
        return it->second();
    }
    // The class of a kind (any kind or provider text) and role.
    static std::unique_ptr<TBase> CreateForKind(std::string_view kind, std::string_view role) {
        return Create(QualifiedClassName(GetDBKindWord(kind) + std::string(role)));
    }

private:
    static std::map<std::string, TFactory>& Table() {
        static std::map<std::string, TFactory> table;
        return table;
    }
};

// Registers this product's MySQL kind classes (start-up, before the application object).
void RegisterMysqlClasses();

// The database objects of one side, for one kind ("Mysql"). Owns the logon service (with the
// connection and the logon option) and the dictionary; destruction frees the dictionary, then
// the logon service.
class TDBObjectFactory {
public:
    explicit TDBObjectFactory(std::string kind);
    virtual ~TDBObjectFactory();
    TDBObjectFactory(const TDBObjectFactory&) = delete;
    TDBObjectFactory& operator=(const TDBObjectFactory&) = delete;

    virtual std::string GetKind() const { return m_Kind; }
    virtual TDBDictionary& GetDictionary() { return *m_Dictionary; }
    virtual TDBLogon& GetLogon() { return *m_Logon; }
    TMysqlConnection& GetConnection();

    static std::unique_ptr<TDBLogon> NewLogon(std::string_view kind);
    static std::unique_ptr<TDBDictionary> NewDictionary(std::string_view kind);
    static std::unique_ptr<TDBHelper> NewDBHelper(std::string_view kind);
    static std::unique_ptr<TDBLogonOption> NewDBLogonOption(std::string_view kind);
    static std::unique_ptr<TTableCreator> NewTableCreator(std::string_view kind);

private:
    std::string m_Kind;
    std::unique_ptr<TDBLogon> m_Logon;
    std::unique_ptr<TDBDictionary> m_Dictionary;
};

// By-kind creation bound to one side's connection (none when the side has no database).
class TDBConvertObjectFactory {
public:
    explicit TDBConvertObjectFactory(TMysqlConnection* connection = nullptr) : m_Connection(connection) {}
    void SetConnection(TMysqlConnection* connection) { m_Connection = connection; }
    TMysqlConnection* Connection() const { return m_Connection; }
    // The kind word of the connection's provider: "Mysql" for a MySQL connection, empty without.
    std::string GetKind() const;

    // The "Writer" class of the kind (not yet given the connection: the table writer takes it
    // when it is prepared).
    std::unique_ptr<TUniDBWriter> NewWriter() const;
    static std::unique_ptr<TDateFormatParser> NewDateFormatParser(std::string_view kind);

private:
    TMysqlConnection* m_Connection;  // not owned
};

}  // namespace ostrella
