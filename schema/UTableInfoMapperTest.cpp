/*
 * Checks SimplifyDefaultValue against a table of reported defaults, then maps a live MySQL table
 * into a second database from end to end. The server test reads the source through
 * TMysqlDBDictionary and checks the mapped types, defaults, key and indexes. It then creates the
 * copy with TMysqlTableCreator and reads it back through the same dictionary, so the mapped
 * definition must survive the round trip.
 */
#include "schema/UTableInfoMapper.h"

#include <gtest/gtest.h>

#include "connection/UConnectionTestHelper.h"
#include "connection/UMysqlConnection.h"
#include "schema/UMysqlDBDictionary.h"
#include "schema/UMysqlTableCreator.h"
#include "schema/UTableInfo.h"
#include "testsupport/UParamNames.h"

namespace ostrella {
namespace {

struct TSimplifyCase {
    const char* value;
    const char* expected;
};
class SimplifyDefault : public testing::TestWithParam<TSimplifyCase> {};
TEST_P(SimplifyDefault, ReducesToTheValue) {
    EXPECT_EQ(SimplifyDefaultValue(GetParam().value), GetParam().expected);
}
// Each row is named by its input text. Nested parentheses must all come off, so "((1))" gives 1,
// while a bare call such as now() and a plain number stay as they are, and an empty default stays
// empty.
INSTANTIATE_TEST_SUITE_P(Cases, SimplifyDefault,
                         testing::Values(TSimplifyCase{"'abc'::character varying", "abc"},
                                         TSimplifyCase{"nextval('orders_id_seq'::regclass)", ""},
                                         TSimplifyCase{"N'abc'", "abc"}, TSimplifyCase{"((1))", "1"},
                                         TSimplifyCase{"(getdate())", "getdate()"},
                                         TSimplifyCase{"'it''s'", "it's"}, TSimplifyCase{"now()", "now()"},
                                         TSimplifyCase{"42", "42"}, TSimplifyCase{"", ""}),
    test::RowNameBy([](const TSimplifyCase& c) { return std::string(c.value); }));

TEST(TableInfoMapperOnServer, CopiesAMysqlTableIntoAnotherDatabase) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TMysqlConnection connection;
    connection.Connect(test::ConnectParamsOf(server));
    // Both tables are dropped first so that leftovers from an interrupted run cannot break the
    // create.
    connection.Execute("drop table if exists f_map_src");
    connection.Execute("drop table if exists ostrella_test2.f_map_dst");
    // id is auto-increment under only a unique key, so the mapper must make it the primary key.
    // ix_body indexes a text column and must be left out. enum('a','bc') is expected as
    // varchar(2), the length of its longest member, and default 1.5 as 1.500 at the column's scale
    // of 3.
    connection.Execute(
        "create table f_map_src (id int auto_increment, kind enum('a','bc') default 'bc', body text, "
        "amount decimal(12,3) not null default 1.5, unique key ux_id(id), key ix_body(body(10)), key ix_kind(kind))");
    TMysqlDBDictionary dictionary;
    dictionary.SetConnection(&connection);
    TTableInfoMapper mapper(dictionary);
    const auto info = mapper.Map("MySQL", server.database, "f_map_src", "MySQL", "ostrella_test2", "f_map_dst");
    EXPECT_EQ(info->Schema, "ostrella_test2");
    EXPECT_EQ(info->TableName, "f_map_dst");
    EXPECT_EQ(info->FieldTypes.Value("kind"), "varchar(2)");
    EXPECT_EQ(info->FieldTypes.Value("amount"), "decimal(12,3)");
    EXPECT_EQ(info->Defaults.Value("kind"), "bc");
    EXPECT_EQ(info->Defaults.Value("amount"), "1.500");
    EXPECT_TRUE(info->IsPrimaryKey("id"));
    EXPECT_FALSE(info->IndexTypes.Contains("ix_body"));
    EXPECT_EQ(info->IndexTypes.Value("ix_kind"), "NON_UNIQUE");

    TMysqlTableCreator creator;
    creator.SetConnection(&connection);
    creator.SetTableInfo(info.get());
    EXPECT_TRUE(creator.CreateTable()) << creator.GetSqlText();
    const auto copy = dictionary.GetTableInfo("ostrella_test2", "f_map_dst");
    EXPECT_EQ(copy->FieldNames, info->FieldNames);
    EXPECT_EQ(copy->Defaults.Value("kind"), "bc");
    connection.Execute("drop table f_map_src");
    connection.Execute("drop table ostrella_test2.f_map_dst");
}

}  // namespace
}  // namespace ostrella
