/*
 * Checks TDelphiFieldTypeMap and NormalizeMapKind. A table of kind and field-type pairs gives the
 * column type expected for each. Other tests cover lookups with no chosen list or an unknown kind,
 * the DefaultFieldType override for the word string, and kind normalisation. Each row builds a
 * fresh map, so no choice carries over from one row to the next.
 */
#include "schema/UDelphiFieldTypeMap.h"

#include <gtest/gtest.h>

#include "testsupport/UParamNames.h"

namespace ostrella {
namespace {

// One row: the kind text as a caller passes it, a field type name, and the column type
// GetDBFieldType must return.
struct TMapCase {
    const char* kind;
    const char* fieldType;
    const char* expected;
};
class DelphiFieldTypeMap : public testing::TestWithParam<TMapCase> {};
TEST_P(DelphiFieldTypeMap, GivesTheKindsColumnType) {
    TDelphiFieldTypeMap map;
    // Kinds come in the spelling a provider reports, such as Microsoft SQL Server, so every row
    // also goes through NormalizeMapKind.
    map.SetMapDBType(GetParam().kind);
    EXPECT_EQ(map.GetDBFieldType(GetParam().fieldType), GetParam().expected);
}
// The last row passes the bare word integer, which has no ft to remove and still maps like
// ftInteger.
INSTANTIATE_TEST_SUITE_P(
    Cases, DelphiFieldTypeMap,
    testing::Values(TMapCase{"MySQL", "ftString", "varchar(255)"}, TMapCase{"MySQL", "ftInteger", "bigint"},
                    TMapCase{"mysql", "ftLargeint", "bigint"}, TMapCase{"MySQL", "ftDateTime", "datetime"},
                    TMapCase{"MySQL", "ftMemo", "longtext"}, TMapCase{"MySQL", "ftBlob", "longblob"},
                    // single-precision float and plain timestamp would lose sampled digits
                    TMapCase{"MySQL", "ftFloat", "double"}, TMapCase{"MySQL", "ftTimeStamp", "datetime(6)"},
                    // words without a row take the value of unknown
                    TMapCase{"MySQL", "ftWideMemo", "varchar(255)"}, TMapCase{"MySQL", "ftSmallint", "varchar(255)"},
                    TMapCase{"MySQL", "ftGuid", "varchar(255)"}, TMapCase{"Microsoft SQL Server", "ftGuid", "uniqueidentifier"},
                    TMapCase{"Oracle", "ftWideString", "nvarchar2(255)"}, TMapCase{"PostgreSQL", "ftBlob", "bytea"},
                    TMapCase{"dbf", "ftString", "varchar(254)"}, TMapCase{"Access", "ftBoolean", "yesno"},
                    TMapCase{"MySQL", "integer", "bigint"}),
    test::NameBy([](const TMapCase& c) { return std::string(c.kind) + " " + c.fieldType; }));

// An unknown kind never clears a chosen list: after MySQL then Informix, MapDBType reports
// Informix yet lookups still use the MySQL list.
TEST(DelphiFieldTypeMapChoice, NoListChosenGivesEmptyAndUnknownKindKeepsTheChoice) {
    TDelphiFieldTypeMap map;
    EXPECT_EQ(map.GetDBFieldType("ftString"), "");
    map.SetMapDBType("Informix");
    EXPECT_FALSE(map.HasChosenList());
    EXPECT_EQ(map.GetDBFieldType("ftInteger"), "");
    map.SetMapDBType("MySQL");
    map.SetMapDBType("Informix");
    EXPECT_EQ(map.MapDBType(), "Informix");
    EXPECT_EQ(map.GetDBFieldType("ftInteger"), "bigint");
}

// The override is returned verbatim, even for a text that is no column type. It applies only to
// the word string; ftWideString and a word without an entry still go through the list.
TEST(DelphiFieldTypeMapChoice, DefaultFieldTypeReplacesOnlyStringAndIsUsedUnchanged) {
    TDelphiFieldTypeMap map;
    map.SetMapDBType("MySQL");
    map.SetDefaultFieldType("text(10000)");
    EXPECT_EQ(map.GetDBFieldType("ftString"), "text(10000)");
    EXPECT_EQ(map.GetDBFieldType("ftWideString"), "varchar(255)");
    EXPECT_EQ(map.GetDBFieldType("ftNoType"), "varchar(255)");
    map.SetDefaultFieldType("not a type");
    EXPECT_EQ(map.GetDBFieldType("ftstring"), "not a type");
}

// One row: a provider or kind text and the normalised kind word expected for it.
struct TKindCase {
    const char* text;
    const char* kind;
};
class MapKinds : public testing::TestWithParam<TKindCase> {};
// The last row holds two kind words and gets postgres, which comes first both in the search order
// and in the text.
TEST_P(MapKinds, NormaliseByFirstHit) { EXPECT_EQ(NormalizeMapKind(GetParam().text), GetParam().kind); }
INSTANTIATE_TEST_SUITE_P(Cases, MapKinds,
                         testing::Values(TKindCase{"MySQL", "mysql"}, TKindCase{"Microsoft SQL Server", "mssql"},
                                         TKindCase{"PostgreSQL", "postgres"}, TKindCase{"Oracle", "oracle"},
                                         TKindCase{"SQLite3", "sqlite"}, TKindCase{"postgres on mysql", "postgres"}),
    test::RowNameBy([](const TKindCase& c) { return std::string(c.text); }));

}  // namespace
}  // namespace ostrella
