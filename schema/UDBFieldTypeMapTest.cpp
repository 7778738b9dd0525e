/*
 * Checks TDBFieldTypeMap by its results. A table of cases gives a source kind text, a type, a
 * destination kind text and the expected result of ConvertType on a fresh map, each row named by
 * type and destination. A second test covers ConvertTypes: same-kind copying with its fix-ups, and
 * a MySQL destination where the row-size adjustment changes a wide table.
 */
#include "schema/UDBFieldTypeMap.h"

#include <gtest/gtest.h>

#include "testsupport/UParamNames.h"

namespace ostrella {
namespace {

// Kinds are provider texts, so each case also exercises their normalisation; an empty expected
// value means no destination list was chosen.
struct TConvertCase {
    const char* source;
    const char* type;
    const char* dest;
    const char* expected;
};
class DBFieldTypeConversion : public testing::TestWithParam<TConvertCase> {};
TEST_P(DBFieldTypeConversion, ThroughTheNeutralWord) {
    TDBFieldTypeMap map;
    map.SetSourceDBType(GetParam().source);
    map.SetDestDBType(GetParam().dest);
    EXPECT_EQ(map.ConvertType(GetParam().type), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, DBFieldTypeConversion,
    testing::Values(TConvertCase{"Microsoft SQL Server", "varchar(8000)", "MySQL", "varchar(8000)"},
                    TConvertCase{"Microsoft SQL Server", "varchar(30000)", "MySQL", "text"},
                    TConvertCase{"Microsoft SQL Server", "VARCHAR(40)", "MySQL", "varchar(40)"},
                    TConvertCase{"Microsoft SQL Server", "decimal(18,0)", "MySQL", "bigint"},
                    TConvertCase{"Microsoft SQL Server", "nvarchar(MAX)", "MySQL", "longtext"},
                    TConvertCase{"Oracle", "number(10,0)", "MySQL", "bigint"},
                    TConvertCase{"Oracle", "number(10,2)", "MySQL", "decimal(10,2)"},
                    TConvertCase{"Oracle", "timestamp(6)", "MySQL", "timestamp"},
                    TConvertCase{"PostgreSQL", "numeric(,)", "MySQL", "numeric"},
                    TConvertCase{"PostgreSQL", "character varying(0)", "MySQL", "varchar(255)"},
                    TConvertCase{"PostgreSQL", "cidr", "MySQL", "varchar(255)"},
                    TConvertCase{"SQLite", "varchar(1000)", "MySQL", "longtext"},
                    TConvertCase{"MySQL", "enum", "Oracle", "nvarchar2(255)"},
                    TConvertCase{"MySQL", "varchar(3000)", "Oracle", "nclob"},
                    TConvertCase{"MySQL", "varchar(5000)", "Microsoft SQL Server", "nvarchar(MAX)"},
                    TConvertCase{"MySQL", "no_such_type(3)", "PostgreSQL", "varchar(3)"},
                    TConvertCase{"MySQL", "varchar(20)", "Informix", ""}),
    test::RowNameBy([](const TConvertCase& c) { return std::string(c.type) + " to " + c.dest; }));

TEST(DBFieldTypeConversionLists, SameKindOnlyFixesUpAndOtherKindsAdjustRows) {
    TDBFieldTypeMap map;
    map.SetSourceDBType("MySQL");
    map.SetDestDBType("MySQL");
    EXPECT_EQ(map.ConvertTypes({{"a", "enum(5)"}, {"b", "int"}}),
              (TDBFieldTypeMap::TColumnTypes{{"a", "varchar(5)"}, {"b", "int"}}));

    // Only the source changes, so the kinds now differ and the conversion path with the MySQL
    // adjustment runs.
    map.SetSourceDBType("Microsoft SQL Server");
    TDBFieldTypeMap::TColumnTypes wide;
    // 90 columns, the first varchar(250) and the rest varchar(255); the first is expected to keep
    // its size while the second becomes text.
    for (int i = 0; i < 90; ++i) wide.emplace_back("c" + std::to_string(i), i == 0 ? "varchar(250)" : "varchar(255)");
    const auto converted = map.ConvertTypes(wide);
    EXPECT_EQ(converted[0].second, "varchar(250)");
    EXPECT_EQ(converted[1].second, "text");
}

}  // namespace
}  // namespace ostrella
