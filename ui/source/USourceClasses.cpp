// Registration of the source pages.
#include "ui/source/USourceClasses.h"

#include "ui/framework/UUIObjectFactory.h"
#include "ui/source/UFolderChoiceController.h"
#include "ui/source/UOpenFolderDlg.h"
#include "ui/source/UOpenUrlDlg.h"
#include "ui/source/UOpenXmlDlg.h"
#include "ui/source/UXmlSourceController.h"

namespace ostrella::ui {

// Each call maps a role and a source type key to a lambda that makes a new object on each call.
// The "XmlSet" key gets the folder page and the same XML page as its first-file page.
void RegisterSourceClasses(TUIObjectFactory& factory) {
    factory.RegisterDialog(kDlgSource, "Xml", [] { return std::make_unique<TOpenXmlDlg>(); });
    // Given "Xml", the URL page proposes file names ending in ".xml".
    factory.RegisterDialog(kDlgUrl, "Xml", [] { return std::make_unique<TOpenUrlDlg>("Xml"); });
    // The mask list offers "*.xml" first, which becomes the folder page's default filter, then
    // "*.*".
    factory.RegisterDialog(kDlgSourceSet, "XmlSet", [] { return std::make_unique<TOpenFolderDlg>("*.xml;*.*"); });
    factory.RegisterDialog(kDlgSourceFirst, "XmlSet", [] { return std::make_unique<TOpenXmlDlg>(); });
    factory.RegisterPackage(kRoleSourceUIPackage, "Xml", [] { return std::make_unique<TXmlSourceUIPackage>(); });
    factory.RegisterController(kRoleSourceController, "Xml", [] { return std::make_unique<TXmlSourceController>(); });
    factory.RegisterPackage(kRoleSourceSetChoiceUIPackage, "Xml",
                            [] { return std::make_unique<TFolderChoiceUIPackage>(); });
    factory.RegisterController(kRoleSourceSetChoiceController, "Xml",
                               [] { return std::make_unique<TFolderChoiceController>(); });
}

}  // namespace ostrella::ui
