// Class registry, kind words and provider names.
#include "util/UClassRegistry.h"

#include <cstdlib>
#include <typeinfo>

#include <cxxabi.h>

#include "util/UUnicode.h"

namespace ostrella {

// "Foo" gives "UFoo.TFoo".
std::string QualifiedClassName(std::string_view shortName) {
    return "U" + std::string(shortName) + ".T" + std::string(shortName);
}

// Matching is by lower-cased substring, and the first entry in array order wins, so "My SQLite
// file" gives "Sqlite"; text with no match comes back unchanged.
std::string GetDBKindWord(std::string_view kindText) {
    const std::string lower = LowerCase(kindText);
    static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
        {"postgres", "Postgres"}, {"sql server", "MsSql"}, {"mysql", "Mysql"}, {"sqlite", "Sqlite"}, {"dbf", "DBF"}};
    for (const auto& [part, word] : kWords)
        if (lower.find(part) != std::string::npos) return std::string(word);
    return std::string(kindText);
}

// "DBF" and unknown words pass through unchanged.
std::string GetProviderName(std::string_view kindWord) {
    if (kindWord == "MsSql") return "SQL Server";
    if (kindWord == "Mysql") return "MySQL";
    if (kindWord == "Postgres") return "PostgreSQL";
    if (kindWord == "Sqlite") return "SQLite";
    return std::string(kindWord);
}

std::string TypeDisplayName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence std::free; on failure, status is nonzero and
    // the mangled name is used.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : type.name();
    std::free(demangled);
    // Namespaces are not part of the name users see; template arguments do not occur here.
    if (const auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return name;
}

// A function-local static is initialised once, even when first called from several threads.
TClassRegistry& TClassRegistry::Instance() {
    static TClassRegistry registry;
    return registry;
}

void TClassRegistry::RegisterClass(std::string_view qualifiedName, TFactory factory) {
    const std::lock_guard lock(m_mutex);
    // Keys are folded with FoldCase, the same folding every lookup uses; registering a name again
    // replaces its factory.
    m_factories[FoldCase(qualifiedName)] = std::move(factory);
}

void TClassRegistry::Unregister(std::string_view qualifiedName) {
    const std::lock_guard lock(m_mutex);
    m_factories.erase(FoldCase(qualifiedName));
}

bool TClassRegistry::IsRegistered(std::string_view qualifiedName) const {
    const std::lock_guard lock(m_mutex);
    return m_factories.count(FoldCase(qualifiedName)) != 0;
}

void TClassRegistry::SetErrorLog(TErrorLog log) {
    const std::lock_guard lock(m_mutex);
    m_errorLog = std::move(log);
}

// The log is copied under the lock and called without it; the function always ends by throwing
// EClassNotFound.
void TClassRegistry::ReportNotFound(std::string_view qualifiedName) const {
    TErrorLog errorLog;
    {
        const std::lock_guard lock(m_mutex);
        errorLog = m_errorLog;
    }
    const std::string message = "Can not find class type: " + std::string(qualifiedName);
    if (errorLog) errorLog(message);
    throw EClassNotFound(message);
}

std::unique_ptr<TObjectBase> TClassRegistry::CreateObject(std::string_view qualifiedName) const {
    TFactory factory;
    {
        const std::lock_guard lock(m_mutex);
        // Only the factory is copied under the lock.
        const auto it = m_factories.find(FoldCase(qualifiedName));
        if (it != m_factories.end()) factory = it->second;
    }
    // ReportNotFound always throws, so an empty factory is never called.
    if (!factory) ReportNotFound(qualifiedName);
    // Constructed outside the lock: a constructor may itself create objects by name.
    return factory();
}

}  // namespace ostrella
