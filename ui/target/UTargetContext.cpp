// The target database and the hooks of the target, summary and run pages.
#include "ui/target/UTargetContext.h"

#include "app/UDBObjectFactory.h"
#include "app/UOstrellaApp.h"

namespace ostrella::ui {

namespace {
std::optional<TTargetDatabase>& Installed() {
    static std::optional<TTargetDatabase> installed;
    return installed;
}
}  // namespace

TTargetDatabase CurrentTargetDatabase() {
    if (Installed()) return *Installed();
    try {
        TDBObjectFactory* factory = TDBConvertApp::Instance().DestDBFactory();
        if (factory) return {&factory->GetDictionary(), &factory->GetLogon()};
    } catch (const std::exception&) {
        // No application object (a test without a database): no target database.
    }
    return {};
}

void SetTargetDatabase(std::optional<TTargetDatabase> database) { Installed() = database; }

TTargetHooks& TargetHooks() {
    static TTargetHooks hooks;
    return hooks;
}

}  // namespace ostrella::ui
