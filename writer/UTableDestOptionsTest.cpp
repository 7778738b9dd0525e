// Table destination options: session keys and the field mapping.
#include "writer/UTableDestOptions.h"

#include <gtest/gtest.h>

#include "persistence/UIniFile.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"
#include "writer/UUniDBWriter.h"

namespace ostrella {
namespace {

// The saved file holds the load type as its number ("Upsert" is 3). The mapping is saved as
// entries joined by "|" with their parts split by "*". An entry keeps its empty parts, so "id"
// with nothing else set is written as "id***".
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
    // The second entry shows the part order, which is name, an empty type, date format, then
    // NULLIF: "created**%d/%m/%Y*NULL".
    EXPECT_EQ(ini.ReadString("Load", "DestFields", ""), "id***|created**%d/%m/%Y*NULL");

    TTableDestOptions loaded;
    loaded.LoadFromFile(TIniFile(dir.Path() / "s.xif"), "Load");
    // Reading the file back must give options that SameAs judges equal to those saved, date format
    // and NULLIF of each entry included.
    EXPECT_TRUE(loaded.SameAs(saved));
    EXPECT_EQ(loaded.DateFormatOf(1), "%d/%m/%Y");
    EXPECT_EQ(loaded.NullIfOf(1), "NULL");
}

// A file with only the older keys "Schema", "Table" and "Fields" still loads. Every key it lacks
// keeps its default: Append, an empty update key and no SQL script.
TEST(TableDestOptions, OlderKeysAndDefaultsAreRead) {
    test::TTempDir dir;
    // The older "Fields" value uses "," between parts. "id,int,NULL" has three parts (name, type
    // and NULLIF), so item 0 gets NullIfOf "NULL". "name,varchar," has an empty NULLIF.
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

// A mapping the program cannot read makes the session invalid: the message names the file, the
// key, its value and the entry at fault.
TEST(TableDestOptions, AMalformedMappingIsRefused) {
    test::TTempDir dir;
    struct TCase {
        const char* line;
        std::string reason;
    };
    // The first entry has two parts in the "*" form and the second has one part in the older ","
    // form. Each message quotes the section, the key, the whole value and the first entry with
    // fewer than three parts.
    const TCase cases[] = {
        {"DestFields=id*int|name", "[Load] DestFields \"id*int|name\" has the entry \"id*int\" of 2 part(s); an entry is "
                                   "name*type*null-if or name*type*date format*null-if"},
        {"Fields=id,int,|name", "[Load] Fields \"id,int,|name\" has the entry \"name\" of 1 part(s); an entry is "
                                "name,type,null-if or name,type,date format,null-if"},
    };
    for (const auto& c : cases) {
        const auto file = dir.Write("s.xif", std::string("[Load]\r\nDestTable=orders\r\n") + c.line + "\r\n");
        TTableDestOptions options;
        try {
            options.LoadFromFile(TIniFile(file), "Load");
            ADD_FAILURE() << c.line;
        } catch (const EInvalidSessionError& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid session file \"" + file.string() + "\": " + c.reason);
            // A refused mapping leaves no items loaded, not the entries read before the fault.
            EXPECT_EQ(options.ItemCount(), 0u);
        }
    }
}

// "LoadType" takes 0 to 3 and the four words in any letter case; saving writes the number.
TEST(TableDestOptions, LoadTypeIsANumberOrAWord) {
    test::TTempDir dir;
    // An empty value gives Append and surrounding spaces are trimmed. "0x2" reads as the number 2,
    // which is Update.
    const std::pair<const char*, const char*> valid[] = {
        {"", "Append"},          {"0", "Append"},        {"1", "Replace"},   {"2", "Update"},  {"3", "Upsert"},
        {"append", "Append"},    {"REPLACE", "Replace"}, {"Update", "Update"}, {" upsert ", "Upsert"},
        {"0x2", "Update"},
    };
    for (const auto& [value, loadType] : valid) {
        const auto file = dir.Write("s.xif", std::string("[Load]\r\nLoadType=") + value + "\r\n");
        TTableDestOptions options;
        // The preset "Replace" proves that each expected value comes from the file. An empty
        // "LoadType=" resets it to Append and does not keep the preset.
        options.TableOptions().LoadType = "Replace";
        options.LoadFromFile(TIniFile(file), "Load");
        EXPECT_EQ(options.TableOptions().LoadType, loadType) << value;
        TIniFile saved(dir.Path() / "saved.xif");
        options.SaveToFile(saved, "Load");
        // Saving writes LoadTypeNumber of the word that was read; for example " upsert " loads as
        // "Upsert" and saves as "3".
        EXPECT_EQ(saved.ReadString("Load", "LoadType", ""), std::to_string(LoadTypeNumber(loadType))) << value;
    }
    // Refused values are numbers outside 0 to 3, unknown words, a word with trailing text, and
    // "1.0", which is not read as 1.
    for (const char* value : {"7", "-1", "4", "Merge", "Append2", "1.0"}) {
        const auto file = dir.Write("s.xif", std::string("[Load]\r\nLoadType=") + value + "\r\n");
        TTableDestOptions options;
        try {
            options.LoadFromFile(TIniFile(file), "Load");
            ADD_FAILURE() << value;
        } catch (const EInvalidSessionError& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid session file \"" + file.string() + "\": [Load] LoadType \"" +
                                                 value + "\" is not a load type (Append, Replace, Update, Upsert or 0 to 3)");
        }
    }
}

TEST(TableDestOptions, ScriptOnlyWithAFileName) {
    // SaveToSql alone keeps the database writer; the SQL writer is chosen only once SaveToSqlFile
    // is also set.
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
