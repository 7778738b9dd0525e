// Class registrations of the connection layer.
#include "connection/UConnectionClasses.h"

#include "connection/UMysqlDBHelper.h"
#include "connection/UMysqlDBLogonOption.h"
#include "util/UClassRegistry.h"

namespace ostrella {

void RegisterConnectionClasses() {
    auto& registry = TClassRegistry::Instance();
    // After these two registrations, the test creates both classes by names of the form
    // "UMysqlDBHelper.TMysqlDBHelper".
    registry.RegisterShortName<TMysqlDBHelper>("MysqlDBHelper");
    registry.RegisterShortName<TMysqlDBLogonOption>("MysqlDBLogonOption");
}

}  // namespace ostrella
