// Session object factory: registration tables, look-ups and their messages, creation by type.
#include "app/UConvertSessionObjectFactory.h"

#include <gtest/gtest.h>

#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertTypeOptions.h"
#include "persistence/UIniFile.h"
#include "engine/USetOptions.h"
#include "writer/UTableDestOptions.h"
#include "source/USourceOptions.h"
#include "source/USourceSetChoiceOptions.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"
#include "writer/UDestOptions.h"

namespace ostrella {
namespace {

// A class known to the registry but not derived from TDestOptions, used to make creation fail its
// cast check.
class TFactoryTestNotDest : public TObjectBase {
public:
    std::string ClassName() const override { return "TFactoryTestNotDest"; }
};

// Extension look-up ignores case but needs the dot; IsSessionFile compares exactly and looks only
// at the last suffix, so "run.XIF", "run.Xin" and "run.xin.bak" are not session files.
TEST(SessionFactoryLookups, ExtensionsAndSettings) {
    const TXmlToDBSessionObjectFactory factory;
    struct TExtCase { const char* ext; const char* convertType; };
    for (const auto& c : {TExtCase{".xif", "XmlToTable"}, TExtCase{".XIF", "XmlToTable"},
                          TExtCase{".xin", "XmlSetToTable"}, TExtCase{".Xin", "XmlSetToTable"},
                          TExtCase{".xml", ""}, TExtCase{"xif", ""}, TExtCase{"", ""}})
        EXPECT_EQ(factory.GetConvertTypeByExt(c.ext), c.convertType) << c.ext;

    struct TFileCase { const char* file; bool session; };
    for (const auto& c : {TFileCase{"run.xif", true}, TFileCase{"run.XIF", false}, TFileCase{"/a/b c.xin", true},
                          TFileCase{"run.xin.bak", false}, TFileCase{"xif", false}, TFileCase{"run.Xin", false}})
        EXPECT_EQ(factory.IsSessionFile(c.file), c.session) << c.file;

    const TSessionFileSetting oneToOne = factory.GetSessionFileSetting("XmlToTable");
    EXPECT_EQ(oneToOne.MruSubKey, "SessionList");
    EXPECT_EQ(oneToOne.FileFilter, "1 To 1 Xml Import Session (*.xif)|*.xif");
    EXPECT_EQ(oneToOne.DefaultExt, "xif");
    EXPECT_EQ(oneToOne.SectionName, "Load");
    const TSessionFileSetting nToOne = factory.GetSessionFileSetting("XmlSetToTable");
    EXPECT_EQ(nToOne.MruSubKey, "NTo1SessionList");
    EXPECT_EQ(nToOne.FileFilter, "N To 1 Xml Import Session (*.xin)|*.xin");
    EXPECT_EQ(nToOne.DefaultExt, "xin");
    EXPECT_EQ(nToOne.SectionName, "Load");
    // Settings are keyed by exact name, so the lower-case convert type finds nothing and all four
    // fields are empty.
    const TSessionFileSetting unknown = factory.GetSessionFileSetting("xmltotable");
    EXPECT_TRUE(unknown.MruSubKey.empty() && unknown.FileFilter.empty() && unknown.DefaultExt.empty() &&
                unknown.SectionName.empty());
}

// expected holds either the short name or the full exception text, so one comparison covers both
// outcomes.
struct TTypeClassCase {
    const char* name;
    bool source;
    const char* type;
    const char* role;
    const char* expected;  // short name, or the message
};

class TypeClass : public testing::TestWithParam<TTypeClassCase> {};

// Before each case, Txt/DestOptions is registered twice (the second name replaces the first) and
// Json/SourceOptions is given an empty name, which is then treated as missing. A case that returns
// compares the name; one that throws compares the message.
TEST_P(TypeClass, FoundOrExplained) {
    TXmlToDBSessionObjectFactory factory;
    factory.RegisterDestTypeClass("Txt", "DestOptions", "TxtDestFirst");
    factory.RegisterDestTypeClass("Txt", "DestOptions", "TxtDestOptions");
    factory.RegisterSourceTypeClass("Json", "SourceOptions", "");
    const auto& c = GetParam();
    try {
        EXPECT_EQ(c.source ? factory.GetSourceTypeClass(c.type, c.role) : factory.GetDestTypeClass(c.type, c.role),
                  c.expected);
    } catch (const EOstrellaError& e) {
        EXPECT_EQ(std::string(e.what()), c.expected);
    }
}

// Cases cover found roles on both sides, replacement, Csv and Tsv read as Txt, a missing role, a
// missing type, an empty name, and "table" failing to match "Table".
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeClass,
    testing::Values(
        TTypeClassCase{"XmlOptions", true, "Xml", "SourceOptions", "XmlSourceOptions"},
        TTypeClassCase{"XmlController", true, "Xml", "SourceController", "XmlSourceController"},
        TTypeClassCase{"FolderChoice", true, "Xml", "SourceSetChoiceOptions", "FolderChoiceOptions"},
        TTypeClassCase{"TableOptions", false, "Table", "DestOptions", "TableDestOptions"},
        TTypeClassCase{"TablePackage", false, "Table", "DestUIPackage", "TableDestUIPackage"},
        TTypeClassCase{"SecondRegistrationWins", false, "Txt", "DestOptions", "TxtDestOptions"},
        TTypeClassCase{"CsvAsTxt", false, "Csv", "DestOptions", "TxtDestOptions"},
        TTypeClassCase{"TsvAsTxt", false, "Tsv", "DestOptions", "TxtDestOptions"},
        TTypeClassCase{"SourceRoleMissing", true, "Xml", "SourceReader",
                       "TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error "
                       "SourceType/ClassType: Xml/SourceReader"},
        TTypeClassCase{"SourceTypeMissing", true, "XmlSet", "SourceOptions",
                       "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error "
                       "SourceType/ClassType: XmlSet/SourceOptions"},
        TTypeClassCase{"SourceNameEmpty", true, "Json", "SourceOptions",
                       "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error "
                       "SourceType/ClassType: Json/SourceOptions"},
        TTypeClassCase{"DestRoleMissing", false, "Table", "DestWriter",
                       "TConvertSessionObjectFactory.GetDestTypeClass TryGetValue False Error "
                       "DestType/ClassType: Table/DestWriter"},
        TTypeClassCase{"DestTypeMissing", false, "table", "DestOptions",
                       "TConvertSessionObjectFactory.GetDestTypeClass Result Empty Error "
                       "DestType/ClassType: table/DestOptions"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The class names show that each role's short name leads to the registered class for Xml and
// Table.
TEST(SessionFactoryCreation, OptionObjectsByType) {
    TXmlToDBSessionObjectFactory factory;
    EXPECT_EQ(factory.NewSourceOptions("Xml")->ClassName(), "TXmlSourceOptions");
    EXPECT_EQ(factory.NewSourceSetChoiceOptions("Xml")->ClassName(), "TFolderChoiceOptions");
    EXPECT_EQ(factory.NewDestOptions("Table")->ClassName(), "TTableDestOptions");
}

// "Odd" names an existing class of the wrong base, which gives ECastError; "Gone" names a class
// never registered, which gives EClassNotFound. The extra class is unregistered at the end,
// because the registry outlives the test.
TEST(SessionFactoryCreation, WrongOrMissingClassExplained) {
    TXmlToDBSessionObjectFactory factory;
    TClassRegistry::Instance().RegisterShortName<TFactoryTestNotDest>("FactoryTestNotDest");
    factory.RegisterDestTypeClass("Odd", kRoleDestOptions, "FactoryTestNotDest");
    factory.RegisterDestTypeClass("Gone", kRoleDestOptions, "FactoryTestGone");
    try {
        factory.NewDestOptions("Odd");
        ADD_FAILURE() << "no exception";
    } catch (const ECastError& e) {
        EXPECT_STREQ(e.what(), "Cast Error: TObject to TDestOptions, Real type: TFactoryTestNotDest");
    }
    try {
        factory.NewDestOptions("Gone");
        ADD_FAILURE() << "no exception";
    } catch (const EClassNotFound& e) {
        // The expected text shows the qualified form that QualifiedClassName gives the short name
        // "FactoryTestGone".
        EXPECT_STREQ(e.what(), "Can not find class type: UFactoryTestGone.TFactoryTestGone");
    }
    TClassRegistry::Instance().Unregister(QualifiedClassName("FactoryTestNotDest"));
}

// Exact-case matching: "xml" and "Table" are not file types, and an empty name is not one either.
TEST(SessionFactoryWords, FileTypesAndSetWords) {
    for (const char* type : {"Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf"})
        EXPECT_TRUE(TConvertSessionObjectFactory::IsFileType(type)) << type;
    for (const char* type : {"xml", "Table", "XmlSet", ""})
        EXPECT_FALSE(TConvertSessionObjectFactory::IsFileType(type)) << type;
    EXPECT_EQ(TConvertSessionObjectFactory::GetSetItemsWord("TableSet"), "tables");
    EXPECT_EQ(TConvertSessionObjectFactory::GetSetItemsWord("MongoCollectionSet"), "collections");
    EXPECT_EQ(TConvertSessionObjectFactory::GetSetItemsWord("XmlSet"), "files");
    EXPECT_EQ(TConvertSessionObjectFactory::GetSetItemsWord("tableset"), "files");
}

}  // namespace
}  // namespace ostrella

namespace ostrella {

// A session file whose ConvertType stands without SourceType and DestType (a fuzzer find: the
// saved copy named one type and the loaded session another) is refused, or its saved copy loads
// as the same session.
TEST(SessionFactoryCreation, AConvertTypeAloneSavesAndLoadsAlike) {
    // "XmlToTable" must load, since EXPECT_STRNE fails if it throws. A load failure is accepted
    // only for the other type; if it does load, its saved copy must load as an equal session.
    for (const char* type : {"XmlToTable", "CsvToMonogad]"}) {
        test::TTempDir dir;
        const auto source = dir.Write("a.xml", "<r><o>1</o></r>");
        // The file is written with CRLF line ends and holds only ConvertType and SourceFile in its
        // [Load] section.
        const auto file = dir.Write("s.xif", std::string("[Load]\r\nConvertType=") + type + "\r\nSourceFile=" +
                                                 source.string() + "\r\n");
        TXmlToDBSessionObjectFactory factory;
        std::unique_ptr<TConvertSession> session;
        try {
            session = LoadSession(factory, file);
        } catch (const EOstrellaError& e) {
            EXPECT_STRNE(type, "XmlToTable") << e.what();
            continue;
        }
        const auto copy = dir.Path() / "copy.xif";
        // The loaded session is saved to a second file and loaded back, and SameAs compares the
        // two sessions.
        session->SaveToFile(copy);
        const auto again = LoadSession(factory, copy);
        EXPECT_TRUE(again->SameAs(*session)) << type;
    }
}

// Whether a session differs from its file is decided from the saved values alone: no source is
// parsed and no database asked (a saved target table without a connection, a source file that
// is gone), and the recent list gets no entry.
TEST(SessionChanged, ComparesSavedValuesWithoutLoadingSideEffects) {
    test::TTempDir dir;
    const auto xml = dir.Write("orders.xml", "<orders><order><id>1</id></order></orders>");
    TXmlToDBSessionObjectFactory factory;
    TConvertSession session(factory, TConvertTypeOptions::FromConvertType("XmlToTable"));
    session.SourceSet().SourceOptions().SetSource(xml.string());
    // The destination options must be the table kind; ASSERT stops the test at this point, because
    // the next line dereferences the pointer.
    auto* table = dynamic_cast<TTableDestOptions*>(&session.DestSet().DestOptions());
    ASSERT_NE(table, nullptr);
    table->TableOptions().TableName = "orders";
    const auto file = dir.Path() / "orders.xif";
    session.SaveAs(file);
    // The source file is deleted before the check, so the comparison cannot depend on reading it.
    std::filesystem::remove(xml);
    EXPECT_FALSE(session.IsChanged());
    // Changing one saved value is enough for IsChanged to report a difference.
    session.Misc().ErrorsToAllow = 7;
    EXPECT_TRUE(session.IsChanged());
    // With the session file removed, there is nothing to match, and the session counts as changed.
    std::filesystem::remove(file);
    EXPECT_TRUE(session.IsChanged());
}

}  // namespace ostrella

namespace ostrella {

// Sessions written by the command line leave "SourceStoreType" empty: one with a URL is still a
// source fetched from the web; a set, or a store type given, keeps what it says.
TEST(ConvertTypeOptionsLoad, AUrlWithoutStoreTypeIsAUrlSource) {
    struct TCase {
        const char* convertType;
        const char* storeType;
        const char* url;
        const char* expected;
    };
    // A 1 to 1 session with a URL and no store type becomes "Url"; without a URL it stays empty;
    // an explicit "File" is kept; a set session stays empty even when it has a URL.
    for (const TCase& c : {TCase{"XmlToTable", "", "http://127.0.0.1/a.xml", "Url"}, TCase{"XmlToTable", "", "", ""},
                           TCase{"XmlToTable", "File", "http://127.0.0.1/a.xml", "File"},
                           TCase{"XmlSetToTable", "", "http://127.0.0.1/a.xml", ""}}) {
        // Each case has its own temporary folder, so a file from one case cannot affect the next.
        test::TTempDir dir;
        const auto file = dir.Write("s.xif", std::string("[Load]\r\nConvertType=") + c.convertType +
                                                 "\r\nSourceStoreType=" + c.storeType + "\r\nSourceUrl=" + c.url + "\r\n");
        TIniFile ini(file);
        auto options = TConvertTypeOptions::FromConvertType(c.convertType);
        options->LoadFromFile(ini, "Load");
        EXPECT_EQ(options->SourceStoreType, c.expected) << c.convertType << " / " << c.storeType << " / " << c.url;
    }
}

}  // namespace ostrella
