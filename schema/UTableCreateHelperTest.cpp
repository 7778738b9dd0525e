/*
 * Tests the column types TTableCreateHelper proposes for MySQL from field types and sample
 * figures. Further tests cover the row budget that turns varchars into text and the names
 * ProposeTableInfo cleans and makes unique. The final test runs the whole path on a MariaDB
 * server: sampling, proposal, creation, insertion through bound parameters, and reading each value
 * back.
 */
#include "schema/UTableCreateHelper.h"

#include <gtest/gtest.h>

#include "connection/UConnectionTestHelper.h"
#include "connection/UMysqlConnection.h"
#include "schema/UMysqlDBDictionary.h"
#include "schema/UMysqlTableCreator.h"
#include "schema/UTableInfo.h"
#include "schema/UTableStruct.h"
#include "util/UErrors.h"
#include "values/UDateFormatParser.h"

namespace ostrella {
namespace {

// One column type case: the field type name, the sampled values (empty means no figures are
// passed) and the type expected after SetColumns.
struct TTypeCase {
    const char* label;
    const char* fieldType;
    std::vector<std::string> sample;  // empty: no sample figures
    const char* expected;
};
class MysqlColumnType : public testing::TestWithParam<TTypeCase> {};
TEST_P(MysqlColumnType, HoldsTheSampledValues) {
    const auto& c = GetParam();
    std::map<std::string, TSampleStats, std::less<>> stats;
    if (!c.sample.empty()) {
        TSampleRows rows;
        for (const auto& v : c.sample) rows.push_back({v});
        // The figures are keyed by "c", the same name as the source column, because SetColumns
        // looks them up by column name.
        stats["c"] = ColumnSampleStats(rows, 0);
    }
    TTableCreateHelper helper;
    const auto& columns = helper.SetColumns({{"c", c.fieldType}}, "MySQL", c.sample.empty() ? nullptr : &stats);
    ASSERT_EQ(columns.size(), 1U);
    EXPECT_EQ(columns[0].second, c.expected);
}
// Worked: "12345678901234567.123456789" has 26 significant digits, more than 15, so it needs
// 17+9=26 digits plus 2 of headroom, which gives decimal(28,9). Thirty digits give decimal(32,0).
// "0.0000000000000000123" keeps double because only 3 of its digits are significant. An exponent
// also keeps double. Seventy nines exceed precision 65 and a 31-digit fraction exceeds scale 30,
// so both fall back to the ftString type.
INSTANTIATE_TEST_SUITE_P(
    Cases, MysqlColumnType,
    testing::Values(TTypeCase{"string", "ftString", {}, "varchar(255)"},
                    TTypeCase{"integer", "ftInteger", {}, "bigint"},
                    TTypeCase{"largeint", "ftLargeint", {}, "bigint"},
                    TTypeCase{"datetime", "ftDateTime", {}, "datetime"},
                    TTypeCase{"timestamp", "ftTimeStamp", {}, "datetime(6)"},
                    TTypeCase{"memo", "ftMemo", {}, "longtext"},
                    TTypeCase{"wide_memo", "ftWideMemo", {}, "varchar(255)"},
                    TTypeCase{"float_fitting_a_double", "ftFloat", {"12345.6789", "-0.001"}, "double"},
                    TTypeCase{"fifteen_digits", "ftFloat", {"123456789.012345"}, "double"},
                    TTypeCase{"many_digits", "ftFloat", {"12345678901234567.123456789", "1.5"}, "decimal(28,9)"},
                    TTypeCase{"beyond_64_bits", "ftFloat", {"123456789012345678901234567890"}, "decimal(32,0)"},
                    TTypeCase{"small_with_few_digits", "ftFloat", {"0.0000000000000000123"}, "double"},
                    TTypeCase{"exponent", "ftFloat", {"1.23456789012345678e5"}, "double"},
                    TTypeCase{"beyond_any_decimal", "ftFloat", {std::string(70, '9')}, "varchar(255)"},
                    TTypeCase{"scale_beyond_thirty", "ftFloat", {"1." + std::string(31, '1')}, "varchar(255)"}),
    [](const auto& param) { return std::string(param.param.label); });

// The default type is expected to replace the ftString mapping while ftInteger keeps bigint. An
// unmapped kind gets an empty type, and no dialect adjustment runs for it.
TEST(TableCreateHelper, DefaultFieldTypeAndKinds) {
    TTableCreateHelper helper;
    helper.SetDefaultFieldType("text(10000)");
    EXPECT_EQ(helper.SetColumns({{"a", "ftString"}, {"b", "ftInteger"}}, "MySQL"),
              (TColumnTypeList{{"a", "text(10000)"}, {"b", "bigint"}}));
    TTableCreateHelper unknownKind;
    EXPECT_EQ(unknownKind.SetColumns({{"a", "ftString"}}, "Informix"), (TColumnTypeList{{"a", ""}}));
}

TEST(TableCreateHelper, VarcharsFitAUtf8mb4Row) {
    struct TRowCase {
        int columns;
        int texts;  // columns that must become text
    };
    // Each string column maps to varchar(255). Worked: 62 columns sum to 15810, within 16000. At
    // 63 columns the sum is 16065, so one column becomes text. At 70 columns the sum is 17850, so
    // 8 become text to get back to 15810. With 100 string columns all 100 are expected as text.
    for (const TRowCase c : {TRowCase{62, 0}, TRowCase{63, 1}, TRowCase{70, 8}, TRowCase{100, 100}}) {
        std::vector<std::pair<std::string, std::string>> source;
        for (int i = 0; i < c.columns; ++i) source.emplace_back("c" + std::to_string(i), "ftString");
        source.emplace_back("n", "ftInteger");
        TTableCreateHelper helper;
        const auto& columns = helper.SetColumns(source, "MySQL");
        int texts = 0, varcharSum = 0;
        for (const auto& [name, type] : columns) {
            if (type == "text") ++texts;
            if (type == "varchar(255)") varcharSum += 255;
        }
        EXPECT_EQ(texts, c.texts) << c.columns;
        EXPECT_LE(varcharSum, 16000) << c.columns;
        // The integer column comes last and must stay bigint, since only varchar lengths count
        // toward the budget.
        EXPECT_EQ(columns.back().second, "bigint");
    }
}

TEST(TableCreateHelper, ProposedNamesAreCleanUniqueAndNeverEmpty) {
    TTableCreateHelper helper;
    helper.SetSchema("shop");
    helper.SetTableName("Order Lines");
    // Through TMysqlTableCreator, "Order Date" and "order date" clean to the same name, so the
    // second one becomes order_date_2. The empty name becomes Field_1 and "()" cleans to empty and
    // becomes Field_4, each by its 0-based position.
    helper.SetColumns({{"Order Date", "ftDateTime"},
                       {"", "ftString"},
                       {"order date", "ftInteger"},
                       {"items.item.price", "ftFloat"},
                       {"()", "ftString"}},
                      "MySQL");
    TMysqlTableCreator creator;
    const auto info = helper.ProposeTableInfo(creator);
    EXPECT_EQ(info->Schema, "shop");
    EXPECT_EQ(info->TableName, "order_lines");
    EXPECT_EQ(info->FieldNames,
              (std::vector<std::string>{"order_date", "Field_1", "order_date_2", "item_price", "Field_4"}));
    // Types follow their columns through renaming: the ftInteger column keeps bigint and the
    // ftFloat column without figures keeps double.
    EXPECT_EQ(info->FieldTypes.Value("order_date_2"), "bigint");
    EXPECT_EQ(info->FieldTypes.Value("item_price"), "double");

    TTableCreateHelper bare;
    // Without a column list the bare names are used with the creator's default type. "A" folds
    // onto "a" and becomes a_2, and the empty third name becomes Field_2.
    bare.FieldNames() = {"a", "A", ""};
    const auto names = bare.ProposeTableInfo(creator);
    EXPECT_EQ(names->FieldNames, (std::vector<std::string>{"a", "a_2", "Field_2"}));
    EXPECT_EQ(names->FieldTypes.Value("a_2"), "varchar(255)");
}

// The whole road of a new table: sample rows, inferred types, proposed table, creation, and
// every sampled value stored and read back without loss.
TEST(TableCreateHelperOnServer, RealisticSampleIsStoredWithoutLoss) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TMysqlConnection connection;
    connection.Connect(test::ConnectParamsOf(server));
    // A table left from an interrupted run would make CreateTable fail, so it is dropped first.
    connection.Execute("drop table if exists f_sample_orders");

    const std::vector<std::string> names = {"Order ID", "Customer", "Amount", "Big Number", "Precise",
                                            "Order Date", "Shipped At", "Notes", "Empty", "Zip", "Serial"};
    // The rows mix non-ASCII text, a quote and a backslash, a 300-character note, a column of only
    // skipped values, zip codes with leading zeros, integers at the 64-bit edge, digits beyond a
    // double, and dates in several formats.
    const TSampleRows rows = {
        {"1", "M\xC3\xBCller & Co", "12.5", "9876543210", "12345678901234567.123456789", "2021-03-04",
         "2021-03-04 10:11:12.345", std::string(300, 'n'), "", "01234", "123456789012345678901234567890"},
        {"2", "O'Brien \\ Sons \xF0\x9F\x98\x80", "-0.75", "-9223372036854775808", "0.000000001", "04/05/2021",
         "2021-03-05 23:59:59.999", "short", "N/A", "99999", "1"},
        {"3", "", "1e3", "12", "-98765432109876543.5", "Mar 4, 2021", "2021-03-06 00:00:00.000", "", "", "00501",
         "2"}};
    TTableStruct sample;
    for (const auto& name : names) sample.FieldNames.Add(name);
    // Fills the field type names and sample figures that SetColumns(sample, ...) reads.
    sample.ReadSourceSampleForFieldTypes(rows);

    TTableCreateHelper helper;
    helper.SetSchema(server.database);
    helper.SetTableName("f_sample_orders");
    helper.SetColumns(sample, "MySQL");
    TMysqlTableCreator creator;
    creator.SetConnection(&connection);
    const auto info = helper.ProposeTableInfo(creator);
    // The creator gets a raw pointer, so info must stay alive until CreateTable and GetSqlText are
    // done.
    creator.SetTableInfo(info.get());
    ASSERT_TRUE(creator.CreateTable()) << creator.GetSqlText();

    // Insert through bound parameters; dates in their canonical text, as the writer sends them.
    TDateFormatParser dates;
    std::string marks;
    for (std::size_t i = 0; i < names.size(); ++i) marks += i ? ",?" : "?";
    const auto insert = connection.Prepare("insert into f_sample_orders values (" + marks + ")");
    for (const auto& row : rows) {
        // Both vectors are sized before any pointer is taken, so the pointers into values stay
        // valid. A skipped cell leaves a null pointer, and the check below expects it to read back
        // as NULL.
        std::vector<std::string> values(row.size());
        std::vector<const std::string*> bound(row.size());
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (IsSkippedSampleValue(row[c])) continue;
            values[c] = sample.IsDateField(names[c]) ? dates.DbDateValue(row[c], "detect per record").Text : row[c];
            bound[c] = &values[c];
        }
        insert->Execute(bound);
    }

    // Each stored value reads back as the sampled one, exactly for decimals, integers and texts.
    TMysqlDBDictionary dictionary;
    dictionary.SetConnection(&connection);
    const auto stored = dictionary.GetTableInfo(server.database, "f_sample_orders");
    ASSERT_EQ(stored->FieldNames.size(), names.size());
    // Strips trailing fractional zeros and a bare point, for example "12.50" becomes "12.5", so a
    // decimal padded to its scale matches the sampled text. Texts without a point are left alone,
    // so "1200" is not cut down.
    const auto normalDecimal = [](std::string text) {
        if (text.find('.') == std::string::npos) return text;
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
        return text;
    };
    for (std::size_t c = 0; c < names.size(); ++c) {
        const std::string column = stored->FieldNames[c];
        const std::string type = stored->FieldTypes.Value(column);
        // The cast gives each value's text form, and ordering by the first column (Order ID 1, 2,
        // 3) lines the results up with the sample rows.
        const TMysqlResult result = connection.Query("select cast(`" + column + "` as char) from f_sample_orders order by `" +
                                                     stored->FieldNames[0] + "`");
        ASSERT_EQ(result.RowCount(), rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::string& value = rows[r][c];
            if (IsSkippedSampleValue(value)) {
                EXPECT_TRUE(result.IsNull(r, 0)) << names[c];
                continue;
            }
            const std::string back = result.Value(r, 0);
            if (type == "double") {
                // A double may come back in another spelling, for example "1e3" as "1000", so the
                // values are compared as numbers.
                EXPECT_EQ(std::stod(back), std::stod(value)) << names[c];
            } else if (type.rfind("decimal", 0) == 0) {
                EXPECT_EQ(normalDecimal(back), normalDecimal(value)) << names[c];
            } else if (sample.IsDateField(names[c])) {
                const std::string text = dates.DbDateValue(value, "detect per record").Text;
                // Only as many characters as the canonical date text are compared, so any extra
                // time part the server returns is ignored.
                EXPECT_EQ(back.substr(0, text.size()), text) << names[c];
            } else {
                // Every other type must return the exact sampled text, leading zeros and
                // multi-byte characters included.
                EXPECT_EQ(back, value) << names[c] << " as " << type;
            }
        }
    }
    connection.Execute("drop table f_sample_orders");
}

}  // namespace
}  // namespace ostrella
