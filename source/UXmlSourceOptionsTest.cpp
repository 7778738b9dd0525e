/*
 * Tests the XML source options against temporary session files and small XML texts, each test
 * building its own options object. They cover how ContainerName cuts a path, the session keys and
 * the legacy RecordTag key, and the parsing and error text of the Sublevel key. They also cover
 * the widened column lookup, the columns and sample rows that PrepareConvert reads, and the
 * fallback to the root's first child element for sets of type SetTypeNToN.
 */
#include "source/UXmlSourceOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "persistence/UIniFile.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using TNames = std::vector<std::string>;

TEST(XmlSourceOptions, ContainerName) {
    const std::pair<std::string, std::string> cases[] = {
        {"<orders>|<order>", "orders"}, {"<shop>|<orders>|<order>", "orders"}, {"<orders>", "orders"}, {"|order", "|order"}};
    for (const auto& [path, name] : cases) EXPECT_EQ(TXmlSourceOptions::ContainerName(path), name) << path;
}

TEST(XmlSourceOptions, SessionKeysAndLegacyRecordTag) {
    test::TTempDir dir;
    TIniFile file(dir.Path() / "s.xif");
    TXmlSourceOptions saved;
    saved.SetDataItem("<orders>|<order>");
    saved.SetSublevel(3);
    saved.SetRecordOn("lines/line");
    saved.SaveToFile(file, "Load");
    // SaveToFile writes each option as plain text under its own key, Sublevel as its decimal
    // digits.
    EXPECT_EQ(file.ReadString("Load", "DataItem", ""), "<orders>|<order>");
    EXPECT_EQ(file.ReadString("Load", "Sublevel", ""), "3");
    EXPECT_EQ(file.ReadString("Load", "RecordOn", ""), "lines/line");
    TXmlSourceOptions loaded;
    loaded.LoadFromFile(file, "Load");
    EXPECT_TRUE(loaded.SameAs(saved));
    EXPECT_EQ(loaded.DisplayName(), "orders");

    // A session holding only the legacy RecordTag loads DataItem "|order" with the defaults
    // Sublevel 1 and empty RecordOn, so it differs from the saved options.
    TIniFile legacy(dir.Path() / "old.xif");
    legacy.WriteString("Load", "RecordTag", "order");
    TXmlSourceOptions old;
    old.LoadFromFile(legacy, "Load");
    EXPECT_EQ(old.DataItem(), "|order");
    EXPECT_EQ(old.Sublevel(), 1);
    EXPECT_EQ(old.RecordOn(), "");
    EXPECT_FALSE(old.SameAs(saved));
}

TEST(XmlSourceOptions, SublevelKey) {
    struct TCase {
        std::string text;
        int level;  // 0: refused
    };
    // Spaces around the number are accepted (" 10 " gives 10), an empty text gives the default 1,
    // and a number beyond the int range is refused like "two".
    const TCase cases[] = {{"1", 1}, {"3", 3}, {" 10 ", 10}, {"", 1}, {"0", 0}, {"-1", 0}, {"two", 0}, {"2x", 0}, {"1.5", 0},
                           {"99999999999", 0}};
    for (const TCase& c : cases) {
        test::TTempDir dir;
        TIniFile file(dir.Path() / "s.xif");
        file.WriteString("Load", "DataItem", "<r>|<o>");
        file.WriteString("Load", "Sublevel", c.text);
        TXmlSourceOptions options;
        if (c.level > 0) {
            options.LoadFromFile(file, "Load");
            EXPECT_EQ(options.Sublevel(), c.level) << "[" << c.text << "]";
            continue;
        }
        // Every refused text must throw EConvertError with exactly this message, naming the key
        // and the value as written.
        try {
            options.LoadFromFile(file, "Load");
            FAIL() << "accepted [" << c.text << "]";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Invalid session value: Sublevel=" + c.text + " (Sublevel must be a whole number of 1 or more)");
        }
    }
}

TEST(XmlSourceOptions, IndexOfColumnWidensTheLookup) {
    test::TTempDir dir;
    // The record element has the two columns price and price__x, so "price" sits at index 0.
    auto path = dir.Write("p.xml", "<r><o><price>1</price><price__x>2</price__x></o></r>");
    TXmlSourceOptions options;
    options.SetSourceFile(path.string());
    options.SetDataItem("<r>|<o>");
    options.ReadSourceSample();
    // Column names as saved by an older version carry "^n".
    EXPECT_EQ(options.IndexOfColumn("price"), 0);
    // "price^2" is not a column name, so the lookup falls back to the part before "^", which is
    // "price" at 0; "nothing" fails both as itself and as "nothing^1".
    EXPECT_EQ(options.IndexOfColumn("price^2"), 0);
    EXPECT_EQ(options.IndexOfColumn("nothing"), -1);
}

TEST(XmlSourceOptions, PrepareConvertReadsColumnsAndSample) {
    TXmlSourceOptions options;
    options.SetSourceFile(test::SourcePath("source/testdata/orders.xml").string());
    options.SetDataItem("<orders>|<order>");
    options.SetSublevel(2);
    options.PrepareConvert();
    // With Sublevel 2 the address element is flattened into "address/city" and "address/zip"
    // columns, and the second sample row holds empty cells for status and zip.
    EXPECT_EQ(options.OriginColumnNames(), (TNames{"id", "status", "customer", "address/city", "address/zip", "note"}));
    ASSERT_EQ(options.SampleRows().size(), 2u);
    EXPECT_EQ(options.SampleRows()[1], (TNames{"2", "", "Bob", "Bergen", "", "second"}));
    EXPECT_EQ(options.DisplayName(), "orders");
    EXPECT_EQ(&options.DataReader(), &options.Reader());
}

TEST(XmlSourceOptions, SetOfOwnStructuresFallsBackToTheRootsFirstChild) {
    test::TTempDir dir;
    auto path = dir.Write("other.xml", "<catalog><book id='1'><t>x</t></book><book id='2'><t>y</t></book></catalog>");
    TXmlSourceOptions options;
    // The file has no <item> under <catalog>, so for this set type ConfigureReader takes the
    // root's first child element <book> as the record, and DisplayName follows that DataItem.
    options.SetSetType(kSetTypeNToN);
    options.SetSourceFile(path.string());
    options.SetDataItem("<catalog>|<item>");
    options.ConfigureReader();
    EXPECT_EQ(options.XmlReader().DataItem(), "<catalog>|<book>");
    EXPECT_EQ(options.DisplayName(), "catalog");
}

}  // namespace
}  // namespace ostrella
