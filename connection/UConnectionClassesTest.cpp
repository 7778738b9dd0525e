// The MySQL classes are created by their qualified names, with the registry's type check.
#include "connection/UConnectionClasses.h"

#include <gtest/gtest.h>

#include "connection/UMysqlDBHelper.h"
#include "connection/UMysqlDBLogonOption.h"
#include "util/UClassRegistry.h"

namespace ostrella {
namespace {

TEST(ConnectionClasses, CreatedByQualifiedName) {
    // The registry is a process-wide instance, so it is filled here before any lookup.
    RegisterConnectionClasses();
    auto& registry = TClassRegistry::Instance();
    // The name is built from the kind word the same way a factory would. The check that follows
    // shows it resolves to TMysqlDBHelper.
    const auto helper = registry.CreateTyped<TDBHelper>("U" + GetDBKindWord("MySQL") + "DBHelper.T" +
                                                        GetDBKindWord("MySQL") + "DBHelper");
    EXPECT_EQ(helper->ClassName(), "TMysqlDBHelper");
    EXPECT_EQ(helper->QuoteName("a"), "`a`");
    const auto option = registry.CreateTyped<TDBLogonOption>("UMysqlDBLogonOption.TMysqlDBLogonOption");
    EXPECT_EQ(option->GetKindName(), "Mysql");
    try {
        // A registered class of the wrong base type is rejected. ECastError names the requested
        // type and the real one.
        registry.CreateTyped<TDBHelper>("UMysqlDBLogonOption.TMysqlDBLogonOption");
        FAIL() << "no exception";
    } catch (const ECastError& e) {
        EXPECT_STREQ(e.what(), "Cast Error: TObject to TDBHelper, Real type: TMysqlDBLogonOption");
    }
}

}  // namespace
}  // namespace ostrella
