// The window side of the session object factory: packages, controllers and page windows by
// role and type. The page issues register their classes here (the XML source page under
// "SourceUIPackage"/"Xml", and so on); this layer builds the packages and controllers of whole
// areas from them by the conversion's shape.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UUIPackage.h"

namespace ostrella {
class TConvertTypeOptions;
}

namespace ostrella::ui {

class TWizardDlg;

// Roles of packages and controllers. Source roles are keyed by source type ("Xml", the base
// type of a set), destination roles by destination type ("Table"), the others by no type ("").
inline constexpr std::string_view kRoleSourceUIPackage = "SourceUIPackage";
inline constexpr std::string_view kRoleSourceController = "SourceController";
inline constexpr std::string_view kRoleSourceSetChoiceUIPackage = "SourceSetChoiceUIPackage";
inline constexpr std::string_view kRoleSourceSetChoiceController = "SourceSetChoiceController";
inline constexpr std::string_view kRoleDestUIPackage = "DestUIPackage";
inline constexpr std::string_view kRoleDestController = "DestController";
inline constexpr std::string_view kRoleFieldMapUIPackage = "FieldMapUIPackage";
inline constexpr std::string_view kRoleFieldMapController = "FieldMapController";
inline constexpr std::string_view kRolePreviewUIPackage = "PreviewUIPackage";
inline constexpr std::string_view kRolePreviewController = "PreviewController";
inline constexpr std::string_view kRoleRowsSelectUIPackage = "RowsSelectUIPackage";
inline constexpr std::string_view kRoleRowsSelectController = "RowsSelectController";
inline constexpr std::string_view kRoleExecuteUIPackage = "ExecuteUIPackage";
inline constexpr std::string_view kRoleExecuteController = "ExecuteController";
inline constexpr std::string_view kRoleNItemExecuteUIPackage = "NItemExecuteUIPackage";
inline constexpr std::string_view kRoleNItemExecuteController = "NItemExecuteController";
inline constexpr std::string_view kRoleItemMapUIPackage = "ItemMapUIPackage";
inline constexpr std::string_view kRoleItemMapController = "ItemMapController";
inline constexpr std::string_view kRoleMiscUIPackage = "MiscUIPackage";
inline constexpr std::string_view kRoleMiscController = "MiscController";

// Page roles (dialog types).
inline constexpr std::string_view kDlgUrl = "Url";
inline constexpr std::string_view kDlgSource = "Source";
inline constexpr std::string_view kDlgSourceSet = "SourceSet";
inline constexpr std::string_view kDlgSourceFirst = "SourceFirst";
inline constexpr std::string_view kDlgDest = "Dest";
inline constexpr std::string_view kDlgSummary = "Summary";
inline constexpr std::string_view kDlgConvert = "Convert";

class TUIObjectFactory {
public:
    using TPackageMaker = std::function<std::unique_ptr<TUIPackage>()>;
    using TControllerMaker = std::function<std::unique_ptr<TDataConvertController>()>;
    using TDialogMaker = std::function<std::unique_ptr<TWizardDlg>()>;

    // The process-wide factory.
    static TUIObjectFactory& Instance();

    // A second registration of the same role and type replaces the first. Types compare
    // without regard to case.
    void RegisterPackage(std::string_view role, std::string_view type, TPackageMaker maker);
    void RegisterController(std::string_view role, std::string_view type, TControllerMaker maker);
    // `itemType` "*" serves every item type without its own entry, "*Set" every type that
    // contains "Set".
    void RegisterDialog(std::string_view dlgType, std::string_view itemType, TDialogMaker maker);
    // Forgets every registration (tests).
    void Clear();

    // The role's class for the type. Throws "TConvertSessionObjectFactory.GetSourceTypeClass
    // Result Empty Error SourceType/ClassType: type/role" for source roles (Dest alike) and
    // "Can not find class type: " + role for the others.
    std::unique_ptr<TUIPackage> NewPackage(std::string_view role, std::string_view type) const;
    std::unique_ptr<TDataConvertController> NewController(std::string_view role, std::string_view type) const;
    // Throws "Error ItemType/DlgType: " + item type + "/" + dialog type.
    std::unique_ptr<TWizardDlg> NewDialog(std::string_view itemType, std::string_view dlgType) const;

    // The package set of a 1-to-1 or N-to-1 conversion. Another shape throws
    // "TConvertSessionObjectFactory.NewConvertUIPackage Error ConvertTypeOptions: " + the
    // options' description.
    std::unique_ptr<TConvertUIPackage> NewConvertUIPackage(const TConvertTypeOptions& options) const;
    // The controller of one area (shape errors as above, with the area's operation name).
    std::unique_ptr<TDataConvertController> NewAreaController(TArea area, const TConvertTypeOptions& options) const;

private:
    static std::string Key(std::string_view role, std::string_view type);
    bool HasPackage(std::string_view role, std::string_view type) const;
    bool HasController(std::string_view role, std::string_view type) const;
    [[noreturn]] static void Missing(std::string_view role, std::string_view type);

    std::map<std::string, TPackageMaker> m_packages;
    std::map<std::string, TControllerMaker> m_controllers;
    std::map<std::string, TDialogMaker> m_dialogs;
};

}  // namespace ostrella::ui
