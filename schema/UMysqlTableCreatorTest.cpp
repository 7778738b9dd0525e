/*
 * Tests how the MySQL creator turns a TTableInfo into SQL, and how it cleans and checks names.
 * Each SQL test first hands a definition to SetTableInfo, then calls BuildSql, and only then reads
 * CreateSql, IndexSqls, GetSqlText or FinalFieldNames. Calling BuildSql with no definition throws.
 * Parameterized suites cover default clauses, name cleaning and name checks row by row. A final
 * test covers the type lists, which are already filled once the creator is constructed.
 */
#include "schema/UMysqlTableCreator.h"

#include <gtest/gtest.h>

#include "testsupport/UParamNames.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

// Every CreateSql ends with the closing parenthesis followed by the text of GetTableOptions.
const std::string kOptions = ") default charset utf8mb4 COLLATE utf8mb4_general_ci";

// In AddField, the fourth argument marks a key column and the fifth adds auto increment. The
// double space before AUTO_INCREMENT appears because "not null " ends with a space and the clause
// begins with one.
TEST(MysqlTableCreatorSql, PrimaryKeyWithAutoIncrement) {
    TTableInfo info;
    info.Schema = "shop";
    info.TableName = "customers";
    info.AddField("id", "bigint", false, true, true);
    info.AddField("name", "varchar(255)");
    TMysqlTableCreator creator;
    creator.SetTableInfo(&info);
    creator.BuildSql();
    EXPECT_EQ(creator.CreateSql(),
              "create table `shop`.`customers` (\r\n"
              "`id` bigint not null  AUTO_INCREMENT,\r\n"
              "`name` varchar(255),\r\n"
              "CONSTRAINT `pk_customers` PRIMARY KEY(`id`)\r\n" +
                  kOptions);
    EXPECT_TRUE(creator.IndexSqls().empty());
    // With no indexes, the whole script is the create statement plus one CRLF.
    EXPECT_EQ(creator.GetSqlText(), creator.CreateSql() + "\r\n");
}

TEST(MysqlTableCreatorSql, WithoutKeyTheLastCommaGoesAndEmptyTypeTakesTheDefault) {
    TTableInfo info;
    info.TableName = "t";
    // An empty type falls back to DefaultDataType, "varchar(255)". The third argument true on
    // column b yields "not null". With no key there is no constraint line, so the last column has
    // no trailing comma.
    info.AddField("a", "");
    info.AddField("b", "int", true);
    TMysqlTableCreator creator;
    creator.SetTableInfo(&info);
    creator.BuildSql();
    EXPECT_EQ(creator.CreateSql(), "create table `t` (\r\n`a` varchar(255),\r\n`b` int not null \r\n" + kOptions);
}

// Both key columns become not null and share one PRIMARY KEY constraint. The constraint name is
// "pk_" plus the table name with "-" turned into "_". Column u becomes not null because it sits in
// a unique index.
TEST(MysqlTableCreatorSql, KeyColumnsAreNotNullAndShareOneConstraint) {
    TTableInfo info;
    info.TableName = "order-lines";
    info.AddField("order", "int", false, true);
    info.AddField("line no", "int", false, true);
    info.AddField("u", "varchar(20)");
    info.AddIndexColumn("ux", "u", true);
    TMysqlTableCreator creator;
    creator.SetTableInfo(&info);
    creator.BuildSql();
    EXPECT_EQ(creator.CreateSql(), "create table `order-lines` (\r\n`order` int not null ,\r\n`line no` int not null ,\r\n"
                                   "`u` varchar(20) not null ,\r\nCONSTRAINT `pk_order_lines` PRIMARY KEY(`order`,`line no`)\r\n" +
                                       kOptions);
    ASSERT_EQ(creator.IndexSqls().size(), 1U);
    EXPECT_EQ(creator.IndexSqls()[0], "create unique index `ux` on `order-lines` (`u`)");
}

// A column merely named "primary key" still gets the constraint. A type that itself contains
// "primary key" suppresses it. Reusing the creator with a new definition replaces the previous
// output.
TEST(MysqlTableCreatorSql, KeyDeclaredInATypeSuppressesTheConstraintButAColumnNameDoesNot) {
    TTableInfo info;
    info.TableName = "t";
    info.AddField("primary key", "int", false, true);
    TMysqlTableCreator creator;
    creator.SetTableInfo(&info);
    creator.BuildSql();
    EXPECT_NE(creator.CreateSql().find("CONSTRAINT `pk_t` PRIMARY KEY(`primary key`)"), std::string::npos);

    TTableInfo declared;
    declared.TableName = "t";
    declared.AddField("id", "int primary key", false, true);
    creator.SetTableInfo(&declared);
    creator.BuildSql();
    EXPECT_EQ(creator.CreateSql(), "create table `t` (\r\n`id` int primary key not null \r\n" + kOptions);
}

// Each name is cut to 64 characters. The first column becomes exactly base. The second collides
// with it, so it is cut to 62 characters plus "_2". The third is base itself and collides too, so
// it gets "_3"; here the suffix equals the column's position counted from one.
TEST(MysqlTableCreatorSql, LongNamesAreCutAndMadeUnique) {
    const std::string base(64, 'c');
    TTableInfo info;
    info.TableName = "t";
    info.AddField(base + "123456", "int");
    info.AddField(base + "abcdef", "bigint");
    info.AddField(base, "text");
    info.AddIndexColumn("i", base + "abcdef", false);
    TMysqlTableCreator creator;
    creator.SetTableInfo(&info);
    creator.BuildSql();
    const auto& names = creator.FinalFieldNames();
    ASSERT_EQ(names.size(), 3U);
    EXPECT_EQ(names[0], base);
    EXPECT_EQ(names[1], base.substr(0, 62) + "_2");
    EXPECT_EQ(names[2], base.substr(0, 62) + "_3");
    // each keeps its own type, and the index follows the renamed column
    EXPECT_NE(creator.CreateSql().find("`" + names[1] + "` bigint,"), std::string::npos);
    EXPECT_NE(creator.CreateSql().find("`" + names[2] + "` text\r\n"), std::string::npos);
    ASSERT_EQ(creator.IndexSqls().size(), 1U);
    EXPECT_EQ(creator.IndexSqls()[0], "create index `i` on `t` (`" + names[1] + "`)");
}

// The index "by id" covers only the key column and is dropped. "ix.a" is cleaned to "ix_a", so the
// later "ix_a" on b collides and is renamed "i_0".
TEST(MysqlTableCreatorSql, IndexesOverKeyColumnsAreSkippedAndNamesStayUnique) {
    TTableInfo info;
    info.TableName = "t";
    info.AddField("id", "int", false, true);
    info.AddField("a", "int");
    info.AddField("b", "int");
    info.AddIndexColumn("by id", "id", false);
    info.AddIndexColumn("ix.a", "a", false);
    info.AddIndexColumn("ix_a", "b", false);
    TMysqlTableCreator creator;
    creator.SetTableInfo(&info);
    creator.BuildSql();
    ASSERT_EQ(creator.IndexSqls().size(), 2U);
    EXPECT_EQ(creator.IndexSqls()[0], "create index `ix_a` on `t` (`a`)");
    EXPECT_EQ(creator.IndexSqls()[1], "create index `i_0` on `t` (`b`)");
}

struct TDefaultCase {
    const char* type;
    const char* value;
    const char* clause;
};
class MysqlDefaultClause : public testing::TestWithParam<TDefaultCase> {};
// Each row builds a one-column table, so the clause under test sits between the type and the final
// CRLF.
TEST_P(MysqlDefaultClause, FollowsTheType) {
    TTableInfo info;
    info.TableName = "t";
    info.AddField("c", GetParam().type, false, false, false, GetParam().value);
    TMysqlTableCreator creator;
    creator.SetTableInfo(&info);
    creator.BuildSql();
    EXPECT_EQ(creator.CreateSql(),
              "create table `t` (\r\n`c` " + std::string(GetParam().type) + GetParam().clause + "\r\n" + kOptions);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, MysqlDefaultClause,
    testing::Values(TDefaultCase{"timestamp", "2001-01-01", " DEFAULT CURRENT_TIMESTAMP "},
                    TDefaultCase{"datetime", "x", " DEFAULT NOW() "}, TDefaultCase{"date", "x", " DEFAULT NOW() "},
                    TDefaultCase{"bit", "1", " DEFAULT 1 "}, TDefaultCase{"boolean", "true", " DEFAULT true "},
                    TDefaultCase{"boolean", "1); drop table x; --", " DEFAULT '1); drop table x; --' "},
                    TDefaultCase{"varchar(10)", "it's C:\\x", " DEFAULT 'it\\'s C:\\\\x' "},
                    TDefaultCase{"decimal(10,2)", "0", " DEFAULT '0' "}),
    test::RowNameBy([](const TDefaultCase& c) { return std::string(c.type) + " " + c.value; }));

// BuildSql is called before any SetTableInfo, so the test expects the exception text.
TEST(MysqlTableCreatorSql, WithoutDefinitionFails) {
    TMysqlTableCreator creator;
    try {
        creator.BuildSql();
        FAIL() << "no exception";
    } catch (const EOstrellaError& e) {
        EXPECT_STREQ(e.what(), "No table definition");
    }
}

struct TCleanCase {
    const char* name;
    const char* field;
    const char* table;
};
class MysqlCleanNames : public testing::TestWithParam<TCleanCase> {};
TEST_P(MysqlCleanNames, FollowTheNameRules) {
    TMysqlTableCreator creator;
    EXPECT_EQ(creator.CleanFieldName(GetParam().name), GetParam().field);
    EXPECT_EQ(creator.CleanTableName(GetParam().name), GetParam().table);
}
// With dotted input, field and table cleaning differ, as the first and fifth rows show. Spaces are
// cut at both ends, and quotes and brackets are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, MysqlCleanNames,
    testing::Values(TCleanCase{"items.item.price", "item_price", "items_item_price"},
                    TCleanCase{"Order Date", "order_date", "order_date"},
                    TCleanCase{"Price (USD)", "price_usd", "price_usd"},
                    TCleanCase{"  \"[Total]\" $#'  ", "total_", "total_"},
                    TCleanCase{"a-b.bc", "a_bc", "a_b_bc"},
                    TCleanCase{"x|y/z;w:v,u+t<br/>s<br>r\tq", "x_y_z_w_v_u_t_s_r_q", "x_y_z_w_v_u_t_s_r_q"},
                    TCleanCase{"Preis\xEF\xBC\x88" "EUR\xEF\xBC\x89", "preis_eur_", "preis_eur_"},
                    TCleanCase{"Gr\xC3\x96\xC3\x9F" "E", "gr\xC3\xB6\xC3\x9F" "e", "gr\xC3\xB6\xC3\x9F" "e"}),
    test::RowNameBy([](const TCleanCase& c) { return std::string(c.name); }));

// The cut counts characters: 70 two-byte characters become 64, that is 128 bytes. CheckFieldName
// returns an empty text when the name is acceptable.
TEST(MysqlCleanNamesLimit, CutsToSixtyFourCharactersNotBytes) {
    TMysqlTableCreator creator;
    std::string name;
    for (int i = 0; i < 70; ++i) name += "\xC3\xA4";  // 70 characters, 140 bytes
    std::string expected;
    for (int i = 0; i < 64; ++i) expected += "\xC3\xA4";
    EXPECT_EQ(creator.CleanFieldName(name), expected);
    EXPECT_EQ(creator.CheckFieldName(name), "Field Name length can not > 64.");
    EXPECT_EQ(creator.CheckFieldName(expected), "");
}

struct TCheckCase {
    const char* name;
    const char* table;
    const char* field;
    const char* index;
};
class MysqlCheckNames : public testing::TestWithParam<TCheckCase> {};
TEST_P(MysqlCheckNames, NameTheOffendingCharacters) {
    TMysqlTableCreator creator;
    EXPECT_EQ(creator.CheckTableName(GetParam().name), GetParam().table);
    EXPECT_EQ(creator.CheckFieldName(GetParam().name), GetParam().field);
    EXPECT_EQ(creator.CheckIndexName(GetParam().name), GetParam().index);
}
// In the last row the name is too long, so the length message is returned instead of the one about
// the forbidden parenthesis.
INSTANTIATE_TEST_SUITE_P(
    Cases, MysqlCheckNames,
    testing::Values(TCheckCase{"good_name", "", "", ""},
                    TCheckCase{"a(b c", "Table Name can not contain char \" (    \".",
                               "Field Name can not contain char \" (    \".", "Index Name can not contain char \" (    \"."},
                    TCheckCase{"x$y-z", "Table Name can not contain char \" $ -  \".",
                               "Field Name can not contain char \" $ -  \".", "Index Name can not contain char \" $ -  \"."},
                    TCheckCase{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa(",
                               "Table Name length can not > 64.", "Field Name length can not > 64.",
                               "Index Name length can not > 64."}),
    test::RowNameBy([](const TCheckCase& c) { return std::string(c.name); }));

// FieldTypeModes stays the same after SetDefaultFieldType, which changes only DefaultDataType.
// IsLobType matches "LONGTEXT" against the lowercase list entry.
TEST(MysqlTableCreatorLists, TypesModesAndDefaultFieldType) {
    TMysqlTableCreator creator;
    ASSERT_EQ(creator.DataTypes().size(), 32U);
    EXPECT_EQ(creator.DataTypes().front(), "bigint");
    EXPECT_EQ(creator.DataTypes().back(), "year");
    EXPECT_EQ(creator.DefaultDataType(), "varchar(255)");
    EXPECT_EQ(creator.FieldTypeModes(), (std::vector<std::string>{"varchar(255)", "text"}));
    EXPECT_TRUE(creator.IsLobType("LONGTEXT"));
    EXPECT_FALSE(creator.IsLobType("varchar(255)"));
    creator.SetDefaultFieldType("text(10000)");
    EXPECT_EQ(creator.DefaultDataType(), "text(10000)");
    EXPECT_EQ(creator.FieldTypeModes(), (std::vector<std::string>{"varchar(255)", "text"}));
}

}  // namespace
}  // namespace ostrella
