// Registrations of the destination, summary and run pages.
#include "ui/target/UTargetClasses.h"

#include "ui/framework/UUIObjectFactory.h"
#include "ui/target/UConvertExecuteController.h"
#include "ui/target/UOutputDlg.h"
#include "ui/target/UPreviewSummaryDlg.h"
#include "ui/target/USetTableDlg.h"
#include "ui/target/USummaryControllers.h"
#include "ui/target/UTableDestController.h"
#include "ui/target/UTableFieldMapController.h"

namespace ostrella::ui {

// Fills the factory with the makers of the target, summary and run pages and of the UI packages
// and controllers behind their areas. Each registration pairs a role with a key string and a
// lambda that builds a fresh object on every call, so the factory owns no page or controller
// itself. The page dialogs are keyed by patterns: the run page role is registered twice, under "*"
// for TOutputDlg and under "*Set" for TOutputAllDlg. The destination, column map and preview areas
// are registered under "Table". The rows, misc and both execute areas use the empty key. Each
// area's package and controller are registered as a pair under the same key.
void RegisterTargetClasses(TUIObjectFactory& f) {
    f.RegisterDialog(kDlgDest, "*", [] { return std::make_unique<TSetTableDlg>(); });
    f.RegisterDialog(kDlgSummary, "*", [] { return std::make_unique<TPreviewSummaryDlg>(); });
    f.RegisterDialog(kDlgConvert, "*", [] { return std::make_unique<TOutputDlg>(); });
    f.RegisterDialog(kDlgConvert, "*Set", [] { return std::make_unique<TOutputAllDlg>(); });

    f.RegisterPackage(kRoleDestUIPackage, "Table", [] { return std::make_unique<TTableDestUIPackage>(); });
    f.RegisterController(kRoleDestController, "Table", [] { return std::make_unique<TTableDestController>(); });
    f.RegisterPackage(kRoleFieldMapUIPackage, "Table", [] { return std::make_unique<TFieldMapUIPackage>(); });
    f.RegisterController(kRoleFieldMapController, "Table", [] { return std::make_unique<TTableFieldMapController>(); });
    f.RegisterPackage(kRolePreviewUIPackage, "Table", [] { return std::make_unique<TGridPreviewUIPackage>(); });
    f.RegisterController(kRolePreviewController, "Table", [] { return std::make_unique<TGridPreviewController>(); });
    f.RegisterPackage(kRoleRowsSelectUIPackage, "", [] { return std::make_unique<TConvertRowsSelectUIPackage>(); });
    f.RegisterController(kRoleRowsSelectController, "", [] { return std::make_unique<TConvertRowsSelectController>(); });
    f.RegisterPackage(kRoleMiscUIPackage, "", [] { return std::make_unique<TConvertMiscUIPackage>(); });
    f.RegisterController(kRoleMiscController, "", [] { return std::make_unique<TConvertMiscController>(); });
    f.RegisterPackage(kRoleExecuteUIPackage, "", [] { return std::make_unique<TConvertExecuteUIPackage>(); });
    f.RegisterController(kRoleExecuteController, "", [] { return std::make_unique<TConvertSessionExecuteController>(); });
    f.RegisterPackage(kRoleNItemExecuteUIPackage, "", [] { return std::make_unique<TNItemConvertExecuteUIPackage>(); });
    f.RegisterController(kRoleNItemExecuteController, "",
                         [] { return std::make_unique<TNItemConvertSessionExecuteController>(); });
}

}  // namespace ostrella::ui
