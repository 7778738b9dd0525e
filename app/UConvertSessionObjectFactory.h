// The session object factory: session-file extensions and settings, the classes of each source
// and destination type by role, and the option objects created from them by name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/USessionObjectFactory.h"
#include "util/UClassRegistry.h"

namespace ostrella {

class TDBDictionary;
class TMysqlConnection;

// Role names of the type-class tables.
inline constexpr std::string_view kRoleSourceOptions = "SourceOptions";
inline constexpr std::string_view kRoleSourceSetChoiceOptions = "SourceSetChoiceOptions";
inline constexpr std::string_view kRoleDestOptions = "DestOptions";

// The generic session object factory. Construction fills its tables through the Register...
// operations of the subclass (call Initialize() from the most-derived constructor).
class TConvertSessionObjectFactory : public TSessionObjectFactory {
public:
    ~TConvertSessionObjectFactory() override;

    // Stores type → short class name in the role's list (created on first use); a second
    // registration of the same type and role replaces the first.
    void RegisterSourceTypeClass(std::string_view sourceType, std::string_view role, std::string_view shortName);
    void RegisterDestTypeClass(std::string_view destType, std::string_view role, std::string_view shortName);

    // The short class name of a type and role; "Csv" and "Tsv" are looked up as "Txt". Throws
    // "TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error SourceType/ClassType: "
    // + type + "/" + role when the role has no list, and "... Result Empty Error ..." when the
    // type has no class (destination side alike with GetDestTypeClass and DestType).
    std::string GetSourceTypeClass(std::string_view sourceType, std::string_view role) const;
    std::string GetDestTypeClass(std::string_view destType, std::string_view role) const;

    TSessionFileSetting GetSessionFileSetting(std::string_view convertType) const override;
    // Compared without regard to case; empty when the extension is not registered.
    std::string GetConvertTypeByExt(std::string_view ext) const override;
    // The file name's extension (with dot) equals a registered one exactly, case included.
    bool IsSessionFile(std::string_view fileName) const override;
    IUserStateStore* StateStore() const override;

    // True for "Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf".
    static bool IsFileType(std::string_view typeName);
    // "tables" for "TableSet", "collections" for "MongoCollectionSet", "files" otherwise.
    static std::string GetSetItemsWord(std::string_view typeName);

    // Option objects of a type: the role's short name, created by qualified name with a check
    // of the base class (messages of TClassRegistry).
    std::unique_ptr<TSourceOptions> NewSourceOptions(std::string_view sourceType) override;
    std::unique_ptr<TSourceSetChoiceOptions> NewSourceSetChoiceOptions(std::string_view sourceType) override;
    std::unique_ptr<TDestOptions> NewDestOptions(std::string_view destType) override;

    // Any object of a type and role, checked against TBase.
    template <class TBase>
    std::unique_ptr<TBase> NewSourceTypeObject(std::string_view sourceType, std::string_view role) const {
        return TClassRegistry::Instance().CreateTyped<TBase>(QualifiedClassName(GetSourceTypeClass(sourceType, role)));
    }
    template <class TBase>
    std::unique_ptr<TBase> NewDestTypeObject(std::string_view destType, std::string_view role) const {
        return TClassRegistry::Instance().CreateTyped<TBase>(QualifiedClassName(GetDestTypeClass(destType, role)));
    }

    // Uses a store other than the process-wide one (tests); not owned, must outlive the factory.
    void SetStateStore(IUserStateStore* store) { m_StateStore = store; }

protected:
    TConvertSessionObjectFactory() = default;
    // Fills the tables in the order of the generic factory.
    void Initialize();

    virtual void RegisterSessionFileExts() = 0;
    virtual void RegisterSessionFileSettings() = 0;
    virtual void RegisterFormClasses() {}
    virtual void RegisterTypeClasses() = 0;

    void AddSessionFileExt(std::string ext, std::string convertType);
    void AddSessionFileSetting(std::string convertType, TSessionFileSetting setting);

private:
    using TTypeList = std::vector<std::pair<std::string, std::string>>;  // type → short name
    static void Register(std::map<std::string, TTypeList>& classes, std::string_view type, std::string_view role,
                         std::string_view shortName);
    static std::string Lookup(const std::map<std::string, TTypeList>& classes, std::string_view side,
                              std::string_view sideWord, std::string_view type, std::string_view role);

    std::vector<std::pair<std::string, std::string>> m_SessionFileExts;
    std::map<std::string, TSessionFileSetting> m_SessionFileSettings;
    std::map<std::string, TTypeList> m_SourceTypeClasses;  // by role
    std::map<std::string, TTypeList> m_DestTypeClasses;
    IUserStateStore* m_StateStore = nullptr;
};

// This product's factory: ".xif" 1 To 1 and ".xin" N To 1 XML import sessions into tables.
// The table destination options are created with the destination's connection and dictionary
// (either may be null when there is no database; both must outlive the factory).
class TXmlToDBSessionObjectFactory : public TConvertSessionObjectFactory {
public:
    explicit TXmlToDBSessionObjectFactory(TMysqlConnection* destConnection = nullptr,
                                          TDBDictionary* destDictionary = nullptr);
    // Registers the table destination options again without connection, so no later creation
    // by name reaches a connection that is gone.
    ~TXmlToDBSessionObjectFactory() override;

protected:
    void RegisterSessionFileExts() override;
    void RegisterSessionFileSettings() override;
    void RegisterTypeClasses() override;

private:
    TMysqlConnection* m_DestConnection;
    TDBDictionary* m_DestDictionary;
};

}  // namespace ostrella
