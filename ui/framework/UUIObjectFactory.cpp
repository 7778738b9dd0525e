// The window side of the session object factory.
#include "ui/framework/UUIObjectFactory.h"

#include "engine/UConvertTypeOptions.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/source/USourceClasses.h"
#include "ui/target/UTargetClasses.h"
#include "util/UErrors.h"
#include "util/UUnicode.h"

namespace ostrella::ui {

namespace {

// Compares only the first head.size() characters, and substr clamps when text is shorter, so a
// short role such as "Sou" tested against "Source" gives false instead of throwing.
bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// Throws the shape error of an operation unless the conversion is 1-to-1 or N-to-1.
void RequireShape(const TConvertTypeOptions& options, std::string_view operation) {
    // Only the 1-to-1 and N-to-1 shapes pass. Callers run this before building anything, so any
    // other shape fails with the caller's operation name and the options' shape text.
    if (!options.IsOneToOne() && !options.IsNToOne())
        throw EOstrellaError("TConvertSessionObjectFactory." + std::string(operation) +
                             " Error ConvertTypeOptions: " + options.GetShapeText());
}

}  // namespace

TUIObjectFactory& TUIObjectFactory::Instance() {
    // A function-local static, so it is built once, on the first call. The lambda fills a local
    // factory with the source and target page registrations, and the static keeps that filled
    // factory for every later caller.
    static TUIObjectFactory factory = [] {
        TUIObjectFactory made;
        RegisterSourceClasses(made);
        RegisterTargetClasses(made);
        return made;
    }();
    return factory;
}

std::string TUIObjectFactory::Key(std::string_view role, std::string_view type) {
    // Both parts are case-folded, so "Xml" and "xml" reach the same entry. The "/" keeps role and
    // type apart, and an empty type leaves a key ending in "/".
    return FoldCase(role) + "/" + FoldCase(type);
}

void TUIObjectFactory::RegisterPackage(std::string_view role, std::string_view type, TPackageMaker maker) {
    // operator[] overwrites any earlier maker under the same folded key, so the last registration
    // wins.
    m_packages[Key(role, type)] = std::move(maker);
}

void TUIObjectFactory::RegisterController(std::string_view role, std::string_view type, TControllerMaker maker) {
    m_controllers[Key(role, type)] = std::move(maker);
}

void TUIObjectFactory::RegisterDialog(std::string_view dlgType, std::string_view itemType, TDialogMaker maker) {
    m_dialogs[Key(dlgType, itemType)] = std::move(maker);
}

void TUIObjectFactory::Clear() {
    m_packages.clear();
    m_controllers.clear();
    m_dialogs.clear();
}

bool TUIObjectFactory::HasPackage(std::string_view role, std::string_view type) const {
    // Lets callers treat an area as optional and fall back, instead of letting NewPackage throw.
    return m_packages.count(Key(role, type)) != 0;
}

bool TUIObjectFactory::HasController(std::string_view role, std::string_view type) const {
    return m_controllers.count(Key(role, type)) != 0;
}

void TUIObjectFactory::Missing(std::string_view role, std::string_view type) {
    // The type comes first in the message: role "SourceController" with type "Xml" gives
    // "...SourceType/ClassType: Xml/SourceController". Roles not starting with "Source" or "Dest",
    // such as "FieldMapUIPackage", get the generic message naming only the role.
    const std::string where = std::string(type) + "/" + std::string(role);
    if (StartsWith(role, "Source"))
        throw EOstrellaError("TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error SourceType/ClassType: " + where);
    if (StartsWith(role, "Dest"))
        throw EOstrellaError("TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error DestType/ClassType: " + where);
    throw EOstrellaError("Can not find class type: " + std::string(role));
}

std::unique_ptr<TUIPackage> TUIObjectFactory::NewPackage(std::string_view role, std::string_view type) const {
    const auto it = m_packages.find(Key(role, type));
    if (it == m_packages.end()) Missing(role, type);
    // Missing never returns, so this dereference is reached only when the key was found.
    return it->second();
}

std::unique_ptr<TDataConvertController> TUIObjectFactory::NewController(std::string_view role,
                                                                        std::string_view type) const {
    const auto it = m_controllers.find(Key(role, type));
    if (it == m_controllers.end()) Missing(role, type);
    return it->second();
}

std::unique_ptr<TWizardDlg> TUIObjectFactory::NewDialog(std::string_view itemType, std::string_view dlgType) const {
    // The key is built dialog type first, matching RegisterDialog, even though this method takes
    // the item type first.
    auto it = m_dialogs.find(Key(dlgType, itemType));
    // Falls back from the exact item type to "*Set", then to "*". The "Set" test is case-sensitive
    // on the raw name: "XmlSet" without its own entry gets the "*Set" dialog, while "Xml" goes
    // straight to "*".
    if (it == m_dialogs.end() && itemType.find("Set") != std::string_view::npos) it = m_dialogs.find(Key(dlgType, "*Set"));
    if (it == m_dialogs.end()) it = m_dialogs.find(Key(dlgType, "*"));
    if (it == m_dialogs.end())
        throw EOstrellaError("Error ItemType/DlgType: " + std::string(itemType) + "/" + std::string(dlgType));
    return it->second();
}

std::unique_ptr<TConvertUIPackage> TUIObjectFactory::NewConvertUIPackage(const TConvertTypeOptions& options) const {
    RequireShape(options, "NewConvertUIPackage");
    const bool nTo1 = options.IsNToOne();
    const std::string sourceType = TConvertTypeOptions::BaseType(options.SourceType);
    const std::string& destType = options.DestType;
    // One slot per area, indexed by the TArea value. The filled array is handed to
    // TConvertUIPackage at the end.
    std::unique_ptr<TUIPackage> areas[kAreaCount];
    const auto at = [&areas](TArea area) -> std::unique_ptr<TUIPackage>& { return areas[static_cast<int>(area)]; };
    // For N-to-1, a set-choice package and a per-item source package, both keyed by the base
    // source type, are wrapped in one N-item set package.
    if (nTo1)
        at(TArea::Source) = std::make_unique<TNItemSourceSetUIPackage>(
            sourceType, "SetTypeNTo1", NewPackage(kRoleSourceSetChoiceUIPackage, sourceType),
            NewPackage(kRoleSourceUIPackage, sourceType));
    else
        at(TArea::Source) = NewPackage(kRoleSourceUIPackage, sourceType);
    // Dest and FieldMap have no fallback, so a missing registration throws through Missing.
    at(TArea::Dest) = NewPackage(kRoleDestUIPackage, destType);
    // 1-to-1 and N-to-1 map their one target without a page of their own.
    at(TArea::ItemMap) = HasPackage(kRoleItemMapUIPackage, "") ? NewPackage(kRoleItemMapUIPackage, "")
                                                               : std::make_unique<TPartUIPackage>();
    at(TArea::FieldMap) = NewPackage(kRoleFieldMapUIPackage, destType);
    // Preview is optional. An empty TPartUIPackage fills the slot when no preview is registered
    // for the destination type.
    at(TArea::Preview) = HasPackage(kRolePreviewUIPackage, destType) ? NewPackage(kRolePreviewUIPackage, destType)
                                                                     : std::make_unique<TPartUIPackage>();
    at(TArea::RowsSelect) = NewPackage(kRoleRowsSelectUIPackage, "");
    // The execute page depends on the shape: N-to-1 uses the N-item role, 1-to-1 the plain one.
    at(TArea::Execute) = NewPackage(nTo1 ? kRoleNItemExecuteUIPackage : kRoleExecuteUIPackage, "");
    at(TArea::Misc) = NewPackage(kRoleMiscUIPackage, "");
    return std::make_unique<TConvertUIPackage>(areas);
}

std::unique_ptr<TDataConvertController> TUIObjectFactory::NewAreaController(TArea area,
                                                                            const TConvertTypeOptions& options) const {
    // Only Source, Dest and Execute check the shape. The other areas build their controllers for
    // any options.
    const bool nTo1 = options.IsNToOne();
    const std::string sourceType = TConvertTypeOptions::BaseType(options.SourceType);
    const std::string& destType = options.DestType;
    switch (area) {
        case TArea::Source:
            RequireShape(options, "NewSourceSetController");
            if (nTo1)
                return std::make_unique<TNItemSourceSetController>(NewController(kRoleSourceSetChoiceController, sourceType),
                                                                   NewController(kRoleSourceController, sourceType));
            // Even 1-to-1 wraps its single source controller in a set controller, so the Source
            // area always yields a set controller.
            return std::make_unique<T1ItemSourceSetController>(NewController(kRoleSourceController, sourceType));
        case TArea::Dest:
            RequireShape(options, "NewDestSetController");
            return std::make_unique<T1ItemDestSetController>(NewController(kRoleDestController, destType));
        case TArea::ItemMap:
            if (HasController(kRoleItemMapController, "")) return NewController(kRoleItemMapController, "");
            // A null controller stands in when no item map controller is registered.
            return std::make_unique<TNullController>("TNullItemMapController");
        case TArea::FieldMap:
            // FieldMap checks for the controller itself, so a missing one reports the options'
            // shape text rather than Missing's generic role message.
            if (!HasController(kRoleFieldMapController, destType))
                throw EOstrellaError("TConvertSessionObjectFactory.NewFieldMapController Error ConvertTypeOptions: " +
                                     options.GetShapeText());
            return NewController(kRoleFieldMapController, destType);
        case TArea::Preview:
            if (HasController(kRolePreviewController, destType)) return NewController(kRolePreviewController, destType);
            return std::make_unique<TNullController>("TNullPreviewController");
        case TArea::RowsSelect:
            return NewController(kRoleRowsSelectController, "");
        case TArea::Execute:
            RequireShape(options, "NewExecuteController");
            return NewController(nTo1 ? kRoleNItemExecuteController : kRoleExecuteController, "");
        case TArea::Misc:
            return NewController(kRoleMiscController, "");
    }
    // Reached only for a TArea value that matches no case, for example one cast from an
    // out-of-range integer. It keeps the function from ending without a return.
    throw EOstrellaError("Unknown area");
}

}  // namespace ostrella::ui
