// Creation of objects by qualified class name ("UMysqlDBHelper.TMysqlDBHelper"), with a check
// against the base type the caller expects; database kind words and provider names.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

#include "util/UErrors.h"

namespace ostrella {

// Root of every class that is created by name.
class TObjectBase {
public:
    virtual ~TObjectBase() = default;
    // The class name as users and diagnostics see it ("TMysqlDBHelper").
    virtual std::string ClassName() const = 0;
};

// Root of the window components created by name (the logon dialog); created without owner.
class TComponentBase : public TObjectBase {};

// "Can not find class type: " + name.
class EClassNotFound : public EOstrellaError {
public:
    using EOstrellaError::EOstrellaError;
};

// "Cast Error: " + held type + " to " + expected type + ", Real type: " + actual class.
class ECastError : public EOstrellaError {
public:
    using EOstrellaError::EOstrellaError;
};

// "U" + shortName + "." + "T" + shortName: "XmlSourceOptions" gives "UXmlSourceOptions.TXmlSourceOptions".
std::string QualifiedClassName(std::string_view shortName);

// The database kind word of a kind or provider text: lower-cased, it is searched in this order
// for "postgres" ("Postgres"), "sql server" ("MsSql"), "mysql" ("Mysql"), "sqlite" ("Sqlite"),
// "dbf" ("DBF"); the first hit decides; a text without hit is returned unchanged.
std::string GetDBKindWord(std::string_view kindText);

// The provider name of a kind word: "MsSql" → "SQL Server", "Mysql" → "MySQL",
// "Postgres" → "PostgreSQL", "Sqlite" → "SQLite"; any other word unchanged.
std::string GetProviderName(std::string_view kindWord);

// The unqualified C++ name of a type ("TDBHelper" for ostrella::TDBHelper), for messages.
std::string TypeDisplayName(const std::type_info& type);

// The process-wide registry: qualified name (compared without regard to case) → constructor.
//
//   TClassRegistry::Instance().RegisterClass<TMysqlDBHelper>("UMysqlDBHelper.TMysqlDBHelper");
//   auto helper = TClassRegistry::Instance().CreateTyped<TDBHelper>("UMysqlDBHelper.TMysqlDBHelper");
class TClassRegistry {
public:
    using TFactory = std::function<std::unique_ptr<TObjectBase>()>;
    // Receives the text of a failed look-up before it is raised; the application sends it to
    // the "Global" logger at error level.
    using TErrorLog = std::function<void(std::string_view message)>;

    static TClassRegistry& Instance();

    // Makes a class findable under the name; a second registration replaces the first.
    void RegisterClass(std::string_view qualifiedName, TFactory factory);
    template <class T>
    void RegisterClass(std::string_view qualifiedName) {
        static_assert(std::is_base_of_v<TObjectBase, T>, "classes created by name derive from TObjectBase");
        RegisterClass(qualifiedName, [] { return std::unique_ptr<TObjectBase>(std::make_unique<T>()); });
    }
    // Registers under QualifiedClassName(shortName).
    template <class T>
    void RegisterShortName(std::string_view shortName) {
        RegisterClass<T>(QualifiedClassName(shortName));
    }
    void Unregister(std::string_view qualifiedName);
    bool IsRegistered(std::string_view qualifiedName) const;

    void SetErrorLog(TErrorLog log);

    // Constructs the class registered under the name. Throws EClassNotFound
    // "Can not find class type: " + name (after handing the text to the error log).
    std::unique_ptr<TObjectBase> CreateObject(std::string_view qualifiedName) const;

    // Hands "Can not find class type: " + name to the error log and throws it as EClassNotFound
    // (for typed tables of classes outside this registry).
    [[noreturn]] void ReportNotFound(std::string_view qualifiedName) const;

    // CreateObject, then the check against TBase: throws ECastError
    // "Cast Error: TObject to " + TBase's name + ", Real type: " + the object's ClassName().
    template <class TBase>
    std::unique_ptr<TBase> CreateTyped(std::string_view qualifiedName) const {
        return Cast<TBase>(CreateObject(qualifiedName), "TObject");
    }

    // The same for window components: the object must be a TComponentBase, and the message
    // names "TComponent" as the held type.
    template <class TBase>
    std::unique_ptr<TBase> CreateComponentTyped(std::string_view qualifiedName) const {
        std::unique_ptr<TObjectBase> object = CreateObject(qualifiedName);
        if (dynamic_cast<TComponentBase*>(object.get()) == nullptr)
            throw ECastError("Cast Error: TObject to TComponent, Real type: " + object->ClassName());
        return Cast<TBase>(std::move(object), "TComponent");
    }

private:
    template <class TBase>
    static std::unique_ptr<TBase> Cast(std::unique_ptr<TObjectBase> object, const char* heldAs) {
        if (auto* typed = dynamic_cast<TBase*>(object.get())) {
            object.release();
            return std::unique_ptr<TBase>(typed);
        }
        throw ECastError(std::string("Cast Error: ") + heldAs + " to " + TypeDisplayName(typeid(TBase)) +
                         ", Real type: " + object->ClassName());
    }

    mutable std::mutex m_mutex;
    std::unordered_map<std::string, TFactory> m_factories;  // by folded name
    TErrorLog m_errorLog;
};

}  // namespace ostrella
