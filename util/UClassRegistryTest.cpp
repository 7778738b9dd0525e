// Class registry: creation by qualified name, type checks and their messages; kind words.
#include "util/UClassRegistry.h"

#include <gtest/gtest.h>

#include <vector>

#include "testsupport/UParamNames.h"

namespace ostrella {
namespace {

// The base type the typed tests ask for; its Value() returns 1, so a test can tell an exact
// TRegTestBase from a TRegTestDerived built under the same requested type.
class TRegTestBase : public TObjectBase {
public:
    std::string ClassName() const override { return "TRegTestBase"; }
    virtual int Value() const { return 1; }
};

// Overrides Value() to return 2, so a row can see through a TRegTestBase pointer that the derived
// class was constructed.
class TRegTestDerived : public TRegTestBase {
public:
    std::string ClassName() const override { return "TRegTestDerived"; }
    int Value() const override { return 2; }
};

// Derives from TObjectBase but not from TRegTestBase, so requesting a TRegTestBase from its name
// fails the cast check after the object was created.
class TRegTestOther : public TObjectBase {
public:
    std::string ClassName() const override { return "TRegTestOther"; }
};

// The only test class derived from TComponentBase, hence the only one that passes the component
// check of CreateComponentTyped.
class TRegTestForm : public TComponentBase {
public:
    std::string ClassName() const override { return "TRegTestForm"; }
};

// Registers the test classes for one test and removes them afterwards.
class ClassRegistryTest : public testing::Test {
protected:
    // Registers each class under QualifiedClassName of its short name, so "RegTestBase" is found
    // as "URegTestBase.TRegTestBase", and collects every text handed to the error log.
    void SetUp() override {
        auto& registry = TClassRegistry::Instance();
        registry.RegisterShortName<TRegTestBase>("RegTestBase");
        registry.RegisterShortName<TRegTestDerived>("RegTestDerived");
        registry.RegisterShortName<TRegTestOther>("RegTestOther");
        registry.RegisterShortName<TRegTestForm>("RegTestForm");
        registry.SetErrorLog([this](std::string_view message) { m_logged.emplace_back(message); });
    }
    // The registry is process-wide and outlives the fixture: the error log goes first because its
    // lambda captures this, and the classes are unregistered so no test sees another test's
    // registrations.
    void TearDown() override {
        auto& registry = TClassRegistry::Instance();
        registry.SetErrorLog(nullptr);
        for (const char* name : {"RegTestBase", "RegTestDerived", "RegTestOther", "RegTestForm"})
            registry.Unregister(QualifiedClassName(name));
    }
    // Texts the registry handed to the error log during the current test, in the order they
    // arrived.
    std::vector<std::string> m_logged;
};

// One row of the typed-creation table; name becomes the suffix of the generated test name.
struct TCreateCase {
    const char* name;
    const char* qualifiedName;
    int value;             // Value() of the created object; 0 when creation fails
    const char* message;   // the failure's text; "" when it succeeds
};

class TypedCreation : public ClassRegistryTest, public testing::WithParamInterface<TCreateCase> {};

// Either creation succeeds, and the row must expect a value and no message, or it throws, and the
// row must expect exactly that text and value 0; catching EOstrellaError covers both
// EClassNotFound and ECastError.
TEST_P(TypedCreation, CreatesOrExplains) {
    const auto& c = GetParam();
    try {
        const auto object = TClassRegistry::Instance().CreateTyped<TRegTestBase>(c.qualifiedName);
        EXPECT_EQ(object->Value(), c.value);
        EXPECT_STREQ("", c.message);
    } catch (const EOstrellaError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
        EXPECT_EQ(c.value, 0);
    }
}

// CaseIgnored finds the class registered as "URegTestDerived.TRegTestDerived" through an all
// lower-case name; WrongBase builds a TRegTestOther, so the message names TObject as held type and
// TRegTestOther as real type.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedCreation,
    testing::Values(
        TCreateCase{"Exact", "URegTestBase.TRegTestBase", 1, ""},
        TCreateCase{"Derived", "URegTestDerived.TRegTestDerived", 2, ""},
        TCreateCase{"CaseIgnored", "uregtestderived.tregtestderived", 2, ""},
        TCreateCase{"Missing", "UOracleDBHelper.TOracleDBHelper", 0,
                    "Can not find class type: UOracleDBHelper.TOracleDBHelper"},
        TCreateCase{"WrongBase", "URegTestOther.TRegTestOther", 0,
                    "Cast Error: TObject to TRegTestBase, Real type: TRegTestOther"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Only a failed look-up reaches the error log: in the cast failure the object is found and
// created, so m_logged still holds one line afterwards.
TEST_F(ClassRegistryTest, MissingClassIsLoggedBeforeRaising) {
    EXPECT_THROW(TClassRegistry::Instance().CreateObject("UNone.TNone"), EClassNotFound);
    EXPECT_EQ(m_logged, (std::vector<std::string>{"Can not find class type: UNone.TNone"}));
    EXPECT_THROW(TClassRegistry::Instance().CreateTyped<TRegTestOther>("URegTestBase.TRegTestBase"), ECastError);
    EXPECT_EQ(m_logged.size(), 1u);
}

// Three outcomes: a form created as itself; a form that is a component but no TRegTestDerived,
// held as TComponent in the message; and a TRegTestBase that fails the component check before the
// requested type is tried, held as TObject.
TEST_F(ClassRegistryTest, ComponentsAreHeldAsComponents) {
    auto& registry = TClassRegistry::Instance();
    EXPECT_EQ(registry.CreateComponentTyped<TRegTestForm>("URegTestForm.TRegTestForm")->ClassName(), "TRegTestForm");
    try {
        registry.CreateComponentTyped<TRegTestDerived>("URegTestForm.TRegTestForm");
        FAIL() << "no exception";
    } catch (const ECastError& e) {
        EXPECT_STREQ(e.what(), "Cast Error: TComponent to TRegTestDerived, Real type: TRegTestForm");
    }
    try {
        registry.CreateComponentTyped<TRegTestBase>("URegTestBase.TRegTestBase");
        FAIL() << "no exception";
    } catch (const ECastError& e) {
        EXPECT_STREQ(e.what(), "Cast Error: TObject to TComponent, Real type: TRegTestBase");
    }
}

// The upper-case name folds to the same key SetUp registered, so it replaces TRegTestBase's
// factory; unregistering under yet another spelling removes that same entry.
TEST_F(ClassRegistryTest, SecondRegistrationReplacesFirst) {
    auto& registry = TClassRegistry::Instance();
    registry.RegisterClass<TRegTestDerived>("UREGTESTBASE.TREGTESTBASE");
    EXPECT_EQ(registry.CreateTyped<TRegTestBase>("URegTestBase.TRegTestBase")->ClassName(), "TRegTestDerived");
    registry.Unregister("URegTestBase.TRegTestBase");
    EXPECT_FALSE(registry.IsRegistered("URegTestBase.TRegTestBase"));
}

struct TTextCase {
    const char* input;
    const char* expected;
};

// The search order beats the position in the text: "mysql over postgres" gives "Postgres". "MsSql"
// contains none of the searched words and comes back as it is, like "Oracle" and the empty text.
class KindWord : public testing::TestWithParam<TTextCase> {};
TEST_P(KindWord, Normalised) { EXPECT_EQ(GetDBKindWord(GetParam().input), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(Cases, KindWord,
                         testing::Values(TTextCase{"PostgreSQL 12", "Postgres"}, TTextCase{"Oracle", "Oracle"},
                                         TTextCase{"MySQL", "Mysql"}, TTextCase{"Mysql", "Mysql"},
                                         TTextCase{"Microsoft SQL Server", "MsSql"}, TTextCase{"SQLite3", "Sqlite"},
                                         TTextCase{"dbf", "DBF"}, TTextCase{"mysql over postgres", "Postgres"},
                                         TTextCase{"MsSql", "MsSql"}, TTextCase{"", ""}),
    test::RowNameBy([](const TTextCase& c) { return std::string(c.input); }));

// The mapping matches kind words exactly: the lower-case "mysql" is not the word "Mysql" and comes
// back unchanged.
class ProviderName : public testing::TestWithParam<TTextCase> {};
TEST_P(ProviderName, Given) { EXPECT_EQ(GetProviderName(GetParam().input), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(Cases, ProviderName,
                         testing::Values(TTextCase{"MsSql", "SQL Server"}, TTextCase{"Mysql", "MySQL"},
                                         TTextCase{"Postgres", "PostgreSQL"}, TTextCase{"Sqlite", "SQLite"},
                                         TTextCase{"Oracle", "Oracle"}, TTextCase{"mysql", "mysql"}),
    test::RowNameBy([](const TTextCase& c) { return std::string(c.input); }));

class QualifiedName : public testing::TestWithParam<TTextCase> {};
TEST_P(QualifiedName, Built) { EXPECT_EQ(QualifiedClassName(GetParam().input), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(Cases, QualifiedName,
                         testing::Values(TTextCase{"XmlSourceOptions", "UXmlSourceOptions.TXmlSourceOptions"},
                                         TTextCase{"MysqlDBHelper", "UMysqlDBHelper.TMysqlDBHelper"}),
    test::RowNameBy([](const TTextCase& c) { return std::string(c.input); }));

}  // namespace
}  // namespace ostrella
