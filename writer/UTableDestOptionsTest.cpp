// Table destination options: session keys and the field mapping.
#include "writer/UTableDestOptions.h"

#include <gtest/gtest.h>

#include "persistence/UIniFile.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"
#include "writer/UUniDBWriter.h"

namespace ostrella {
namespace {

TEST(TableDestOptions, SaveAndLoadGiveTheSameOptions) {
    test::TTempDir dir;
    TTableDestOptions saved;
    saved.SchemaOptions().Schema = "shop";
    saved.TableOptions().TableName = "orders";
    saved.TableOptions().LoadType = "Upsert";
    saved.TableOptions().UpdateKey = "id";
    saved.TableOptions().SaveToSql = true;
    saved.TableOptions().SaveToSqlFile = "/tmp/x.sql";
    saved.TableOptions().SqlToSqlEncoding = "UTF-8 + BOM";
    saved.AddLoadedItem({"id", "", "", false});
    saved.AddLoadedItem({"created", "%d/%m/%Y", "NULL", false});
    TIniFile ini(dir.Path() / "s.xif");
    saved.SaveToFile(ini, "Load");
    EXPECT_EQ(ini.ReadString("Load", "LoadType", ""), "3");
    EXPECT_EQ(ini.ReadString("Load", "DestFields", ""), "id***|created**%d/%m/%Y*NULL");

    TTableDestOptions loaded;
    loaded.LoadFromFile(TIniFile(dir.Path() / "s.xif"), "Load");
    EXPECT_TRUE(loaded.SameAs(saved));
    EXPECT_EQ(loaded.DateFormatOf(1), "%d/%m/%Y");
    EXPECT_EQ(loaded.NullIfOf(1), "NULL");
}

TEST(TableDestOptions, OlderKeysAndDefaultsAreRead) {
    test::TTempDir dir;
    const auto file = dir.Write("s.xif", "[Load]\r\nSchema=shop\r\nTable=orders\r\nFields=id,int,NULL|name,varchar,\r\n");
    TTableDestOptions options;
    options.LoadFromFile(TIniFile(file), "Load");
    EXPECT_EQ(options.SchemaOptions().Schema, "shop");
    EXPECT_EQ(options.TableOptions().TableName, "orders");
    EXPECT_EQ(options.TableOptions().LoadType, "Append");
    EXPECT_EQ(options.TableOptions().UpdateKey, "");
    EXPECT_FALSE(options.TableOptions().SaveToSql);
    ASSERT_EQ(options.ItemCount(), 2u);
    EXPECT_EQ(options.FieldNameOf(1), "name");
    EXPECT_EQ(options.NullIfOf(0), "NULL");
}

TEST(TableDestOptions, AMalformedMappingIsRefused) {
    test::TTempDir dir;
    const auto file = dir.Write("s.xif", "[Load]\r\nDestTable=orders\r\nDestFields=id*int|name\r\n");
    TTableDestOptions options;
    try {
        options.LoadFromFile(TIniFile(file), "Load");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "TTableDestOptions.LoadFromFile, Parse Fields Error.");
    }
}

TEST(TableDestOptions, ScriptOnlyWithAFileName) {
    TTableDestOptions options;
    options.TableOptions().SaveToSql = true;
    options.ChooseWriter();
    EXPECT_EQ(options.CurrentWriter(), static_cast<TDataWriter*>(&options.DBWriter()));
    options.TableOptions().SaveToSqlFile = "/tmp/out.sql";
    options.ChooseWriter();
    EXPECT_EQ(options.CurrentWriter(), static_cast<TDataWriter*>(&options.SqlWriter()));
}

}  // namespace
}  // namespace ostrella
