// Session object factory: registration tables and creation by type and role.
#include "app/UConvertSessionObjectFactory.h"

#include <filesystem>

#include "persistence/UUserStateStore.h"
#include "source/UFolderChoiceOptions.h"
#include "source/USourceOptions.h"
#include "source/USourceSetChoiceOptions.h"
#include "source/UXmlSourceOptions.h"
#include "util/UErrors.h"
#include "util/UUnicode.h"
#include "writer/UDestOptions.h"
#include "writer/UTableDestOptions.h"

namespace ostrella {

// Defined out of line, next to the other members.
TConvertSessionObjectFactory::~TConvertSessionObjectFactory() = default;

// The order is extensions, settings, form classes, then type classes. It has to be called from the
// most-derived constructor, because virtual calls made from this class's own constructor would not
// reach the subclass's overrides.
void TConvertSessionObjectFactory::Initialize() {
    RegisterSessionFileExts();
    RegisterSessionFileSettings();
    RegisterFormClasses();
    RegisterTypeClasses();
}

// Entries are appended, so a duplicate extension is kept and GetConvertTypeByExt returns the first
// match.
void TConvertSessionObjectFactory::AddSessionFileExt(std::string ext, std::string convertType) {
    m_SessionFileExts.emplace_back(std::move(ext), std::move(convertType));
}

// A second setting for the same convert type replaces the first.
void TConvertSessionObjectFactory::AddSessionFileSetting(std::string convertType, TSessionFileSetting setting) {
    m_SessionFileSettings[std::move(convertType)] = std::move(setting);
}

// operator[] creates the role's list on first use. The list is searched by exact type: a match has
// its name replaced in place, keeping its position, and otherwise a new pair is appended.
void TConvertSessionObjectFactory::Register(std::map<std::string, TTypeList>& classes, std::string_view type,
                                            std::string_view role, std::string_view shortName) {
    TTypeList& list = classes[std::string(role)];
    for (auto& [registeredType, name] : list)
        if (registeredType == type) {
            name = std::string(shortName);
            return;
        }
    list.emplace_back(std::string(type), std::string(shortName));
}

// The message parts are built before the search. A missing role "SourceReader" for "Xml" gives
// "TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error SourceType/ClassType:
// Xml/SourceReader".
std::string TConvertSessionObjectFactory::Lookup(const std::map<std::string, TTypeList>& classes,
                                                 std::string_view side, std::string_view sideWord,
                                                 std::string_view type, std::string_view role) {
    const std::string where = "TConvertSessionObjectFactory.Get" + std::string(side) + "TypeClass ";
    const std::string what = " Error " + std::string(sideWord) + "Type/ClassType: " + std::string(type) + "/" +
                             std::string(role);
    const auto list = classes.find(std::string(role));
    if (list == classes.end()) throw EOstrellaError(where + "TryGetValue False" + what);
    // "Csv" and "Tsv" use the "Txt" registrations, but the error message still shows the type as
    // it was asked for.
    const std::string_view key = (type == "Csv" || type == "Tsv") ? std::string_view("Txt") : type;
    // An entry with an empty name counts as absent and gives the same "Result Empty" message as a
    // type that is not registered.
    for (const auto& [registeredType, name] : list->second)
        if (registeredType == key && !name.empty()) return name;
    throw EOstrellaError(where + "Result Empty" + what);
}

void TConvertSessionObjectFactory::RegisterSourceTypeClass(std::string_view sourceType, std::string_view role,
                                                           std::string_view shortName) {
    Register(m_SourceTypeClasses, sourceType, role, shortName);
}

void TConvertSessionObjectFactory::RegisterDestTypeClass(std::string_view destType, std::string_view role,
                                                         std::string_view shortName) {
    Register(m_DestTypeClasses, destType, role, shortName);
}

std::string TConvertSessionObjectFactory::GetSourceTypeClass(std::string_view sourceType, std::string_view role) const {
    return Lookup(m_SourceTypeClasses, "Source", "Source", sourceType, role);
}

std::string TConvertSessionObjectFactory::GetDestTypeClass(std::string_view destType, std::string_view role) const {
    return Lookup(m_DestTypeClasses, "Dest", "Dest", destType, role);
}

// An unknown convert type, which includes one that differs only in case, yields a
// default-constructed setting with empty fields.
TSessionFileSetting TConvertSessionObjectFactory::GetSessionFileSetting(std::string_view convertType) const {
    const auto it = m_SessionFileSettings.find(std::string(convertType));
    return it == m_SessionFileSettings.end() ? TSessionFileSetting{} : it->second;
}

// The first registered extension that matches without regard to case wins, so ".XIF" finds
// "XmlToTable"; the dot is required, so "xif" finds nothing.
std::string TConvertSessionObjectFactory::GetConvertTypeByExt(std::string_view ext) const {
    for (const auto& [registeredExt, convertType] : m_SessionFileExts)
        if (SameText(registeredExt, ext)) return convertType;
    return "";
}

// extension() keeps the dot and only the last suffix, so "run.xin.bak" gives ".bak". The
// comparison is exact, so "run.XIF" is not a session file even though its extension resolves to a
// convert type.
bool TConvertSessionObjectFactory::IsSessionFile(std::string_view fileName) const {
    const std::string ext = std::filesystem::path(std::string(fileName)).extension().string();
    if (ext.empty()) return false;
    for (const auto& entry : m_SessionFileExts)
        if (entry.first == ext) return true;
    return false;
}

// Falls back to the process-wide store when SetStateStore has not been given one.
IUserStateStore* TConvertSessionObjectFactory::StateStore() const {
    return m_StateStore ? m_StateStore : &UserStateStore();
}

// Exact, case-sensitive comparison: "xml" is not a file type.
bool TConvertSessionObjectFactory::IsFileType(std::string_view typeName) {
    for (const char* type : {"Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf"})
        if (typeName == type) return true;
    return false;
}

// Exact comparison: "tableset" gets "files".
std::string TConvertSessionObjectFactory::GetSetItemsWord(std::string_view typeName) {
    if (typeName == "TableSet") return "tables";
    if (typeName == "MongoCollectionSet") return "collections";
    return "files";
}

// Each creator passes its fixed role to the template, which throws when the look-up or the
// registry's creation or cast fails.
std::unique_ptr<TSourceOptions> TConvertSessionObjectFactory::NewSourceOptions(std::string_view sourceType) {
    return NewSourceTypeObject<TSourceOptions>(sourceType, kRoleSourceOptions);
}

std::unique_ptr<TSourceSetChoiceOptions> TConvertSessionObjectFactory::NewSourceSetChoiceOptions(
    std::string_view sourceType) {
    return NewSourceTypeObject<TSourceSetChoiceOptions>(sourceType, kRoleSourceSetChoiceOptions);
}

std::unique_ptr<TDestOptions> TConvertSessionObjectFactory::NewDestOptions(std::string_view destType) {
    return NewDestTypeObject<TDestOptions>(destType, kRoleDestOptions);
}

// The pointers are stored before Initialize, because RegisterTypeClasses copies them into the
// creator it registers.
TXmlToDBSessionObjectFactory::TXmlToDBSessionObjectFactory(TMysqlConnection* destConnection,
                                                           TDBDictionary* destDictionary)
    : m_DestConnection(destConnection), m_DestDictionary(destDictionary) {
    Initialize();
}

// The class registry is process-wide, so this replaces the creator that holds this factory's
// connection and dictionary with one that builds the options without them.
TXmlToDBSessionObjectFactory::~TXmlToDBSessionObjectFactory() {
    TClassRegistry::Instance().RegisterClass(QualifiedClassName("TableDestOptions"), [] {
        return std::unique_ptr<TObjectBase>(std::make_unique<TTableDestOptions>());
    });
}

// Extensions are lower case with a leading dot; matching case is only ignored by
// GetConvertTypeByExt.
void TXmlToDBSessionObjectFactory::RegisterSessionFileExts() {
    AddSessionFileExt(".xif", "XmlToTable");
    AddSessionFileExt(".xin", "XmlSetToTable");
}

void TXmlToDBSessionObjectFactory::RegisterSessionFileSettings() {
    // The fields are, in order, the recent-list subkey, the file dialog filter, the default
    // extension and the section name.
    AddSessionFileSetting("XmlToTable", {"SessionList", "1 To 1 Xml Import Session (*.xif)|*.xif", "xif", "Load"});
    AddSessionFileSetting("XmlSetToTable",
                          {"NTo1SessionList", "N To 1 Xml Import Session (*.xin)|*.xin", "xin", "Load"});
}

void TXmlToDBSessionObjectFactory::RegisterTypeClasses() {
    // The window's packages and controllers are registered by the window when it is built; the
    // option classes are registered here, each class at the moment its type is registered.
    RegisterSourceTypeClass("Xml", "SourceUIPackage", "XmlSourceUIPackage");
    // The short name goes into the type table, and the class is registered under that same name,
    // so NewSourceOptions("Xml") can create it.
    RegisterSourceTypeClass("Xml", kRoleSourceOptions, "XmlSourceOptions");
    TClassRegistry::Instance().RegisterShortName<TXmlSourceOptions>("XmlSourceOptions");
    RegisterSourceTypeClass("Xml", "SourceController", "XmlSourceController");
    RegisterDestTypeClass("Table", "DestUIPackage", "TableDestUIPackage");
    RegisterDestTypeClass("Table", kRoleDestOptions, "TableDestOptions");
    // The pointers are copied into locals so the lambda captures their values rather than this;
    // the registry may call it after this object is gone, until the destructor replaces it.
    TMysqlConnection* connection = m_DestConnection;
    TDBDictionary* dictionary = m_DestDictionary;
    // Registering again under the same qualified name replaces any earlier creator, so the most
    // recently built factory decides which connection new table options receive.
    TClassRegistry::Instance().RegisterClass(QualifiedClassName("TableDestOptions"), [connection, dictionary] {
        return std::unique_ptr<TObjectBase>(std::make_unique<TTableDestOptions>(connection, dictionary));
    });
    RegisterDestTypeClass("Table", "DestController", "TableDestController");
    RegisterSourceTypeClass("Xml", "SourceSetChoiceUIPackage", "FolderChoiceUIPackage");
    RegisterSourceTypeClass("Xml", kRoleSourceSetChoiceOptions, "FolderChoiceOptions");
    TClassRegistry::Instance().RegisterShortName<TFolderChoiceOptions>("FolderChoiceOptions");
    RegisterSourceTypeClass("Xml", "SourceSetChoiceController", "FolderChoiceController");
}

}  // namespace ostrella
