// Registration of the connection layer's MySQL classes in the class registry, so the factories
// create them by qualified name ("UMysqlDBHelper.TMysqlDBHelper",
// "UMysqlDBLogonOption.TMysqlDBLogonOption"). Called once at start-up, before the application
// object exists.
#pragma once

namespace ostrella {

void RegisterConnectionClasses();

}  // namespace ostrella
