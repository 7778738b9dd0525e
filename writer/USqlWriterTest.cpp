// SQL script writer: file naming, backups, byte-order marks and the statements written.
#include "writer/USqlWriter.h"

#include <gtest/gtest.h>

#include "schema/UTableStruct.h"
#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"
#include "util/UEncoding.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

// Builds a MySQL description of shop.orders with an integer id and a wide-string name, both in the
// written list and the source list.
std::unique_ptr<TTableStruct> OrdersStruct(const std::string& loadType) {
    auto ts = std::make_unique<TTableStruct>();
    ts->SetDBType("Mysql");
    ts->Schema = "shop";
    ts->TableName = "orders";
    ts->LoadType = loadType;
    for (const char* f : {"id", "name"}) {
        ts->AllFieldNames.Add(f);
        ts->FieldNames.Add(f);
    }
    ts->SetFieldType("id", ftInteger);
    ts->SetFieldType("name", ftWideString);
    return ts;
}

// Runs one whole write cycle with a fresh writer and returns the script's raw bytes; values are
// set by position, so a shorter row leaves its trailing fields without a value.
std::string WriteScript(const std::filesystem::path& file, const std::string& encoding, const std::string& loadType,
                        const std::vector<std::vector<std::string>>& rows) {
    auto ts = OrdersStruct(loadType);
    TSqlWriter writer;
    writer.SetTableStruct(ts.get());
    writer.SetFileName(file.string());
    writer.SetEncodingName(encoding);
    writer.BeforeWork();
    for (const auto& row : rows) {
        writer.NewRow();
        for (std::size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
        writer.Write();
    }
    writer.AfterWork();
    return test::ReadFileBytes(std::filesystem::path(writer.ExpandedFileName()));
}

// The expected statement for the row 1, O'Brien CR LF Jr: the quote is doubled and the line break
// appears as backslash escapes.
const std::string kInsert1 = "insert into `shop`.`orders` (`id`,`name`) \r\n  values (1,'O''Brien\\r\\nJr') ;\r\n";

struct TEncodingCase {
    std::string encoding;
    std::string bom;
    bool utf16;
};

class ScriptEncodings : public testing::TestWithParam<TEncodingCase> {};

TEST_P(ScriptEncodings, StartWithTheirMarkAndHoldTheStatements) {
    test::TTempDir dir;
    const std::string bytes = WriteScript(dir.Path() / "out.sql", GetParam().encoding, "Append", {{"1", "O'Brien\r\nJr"}});
    // For the UTF-16 cases the expected text is re-encoded, big-endian exactly when the mark is FE
    // FF; the ANSI case expects the same bytes as UTF-8 because the statement is plain ASCII.
    const std::string text = GetParam().utf16 ? Utf8ToUtf16(kInsert1, GetParam().bom == "\xFE\xFF") : kInsert1;
    EXPECT_EQ(bytes, GetParam().bom + text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptEncodings,
                         testing::Values(TEncodingCase{"UTF-8", "", false}, TEncodingCase{"UTF-8 + BOM", "\xEF\xBB\xBF", false},
                                         TEncodingCase{"ANSI", "", false}, TEncodingCase{"Unicode", "\xFF\xFE", true},
                                         TEncodingCase{"Unicode Big Endian", "\xFE\xFF", true}),
    test::NameBy([](const TEncodingCase& c) { return c.encoding; }));

TEST(SqlWriter, ReplaceDeletesFirstAndAMissingValueKeepsItsReference) {
    test::TTempDir dir;
    // The two missing folders are created, the delete statement comes first, and the row with only
    // an id leaves the name as :p_name_0.
    const std::string bytes = WriteScript(dir.Path() / "sub" / "dir" / "out.sql", "UTF-8", "Replace", {{"7"}});
    EXPECT_EQ(bytes, "delete from `shop`.`orders`;\r\n"
                     "insert into `shop`.`orders` (`id`,`name`) \r\n  values (7,:p_name_0) ;\r\n");
}

TEST(SqlWriter, KeepsOneBackupOfTheLastScript) {
    test::TTempDir dir;
    const auto file = dir.Path() / "out.sql";
    // After three runs the .bak holds the second run's script, not the first, since each run
    // removes the older backup before renaming.
    WriteScript(file, "UTF-8", "Append", {{"1", "a"}});
    WriteScript(file, "UTF-8", "Append", {{"2", "b"}});
    WriteScript(file, "UTF-8", "Append", {{"3", "c"}});
    EXPECT_NE(test::ReadFileBytes(file).find("(3,'c')"), std::string::npos);
    EXPECT_NE(test::ReadFileBytes(dir.Path() / "out.sql.bak").find("(2,'b')"), std::string::npos);
}

TEST(SqlWriter, FileNamePlaceholdersBecomeTheDate) {
    test::TTempDir dir;
    TSqlWriter writer;
    // No table description is needed; the test expects the upper-case #MM# to be replaced too, and
    // the sample name only fixes the expected length of four, two and two digits.
    writer.SetFileName((dir.Path() / "out_#yyyy##MM##dd#.sql").string());
    const std::string name = std::filesystem::path(writer.ExpandedFileName()).filename().string();
    ASSERT_EQ(name.size(), std::string("out_20240305.sql").size()) << name;
    EXPECT_EQ(name.find('#'), std::string::npos) << name;
    EXPECT_EQ(writer.GetDescription(), "To File: " + writer.ExpandedFileName());
}

TEST(SqlWriter, ABadValueRaisesAndItsRowIsNotWritten) {
    test::TTempDir dir;
    auto ts = OrdersStruct("Append");
    TSqlWriter writer;
    writer.SetTableStruct(ts.get());
    writer.SetFileName((dir.Path() / "out.sql").string());
    writer.BeforeWork();
    writer.NewRow();
    // The word cannot become an integer; the next NewRow drops the half-set row, so only the
    // second row reaches the file.
    EXPECT_THROW(writer.SetValue(0, "one"), EConvertError);
    writer.NewRow();
    writer.SetValue(0, "2");
    writer.SetValue(1, "x");
    writer.Write();
    writer.AfterWork();
    EXPECT_EQ(test::ReadFileBytes(dir.Path() / "out.sql"),
              "insert into `shop`.`orders` (`id`,`name`) \r\n  values (2,'x') ;\r\n");
}

}  // namespace
}  // namespace ostrella
