/*
 * Unit tests of the field-type vocabulary. Every enumeration value must survive FieldTypeName
 * followed by FieldTypeFromName, and name lookup must ignore case. FieldTypeWord must strip every
 * ft, and the class predicates must agree with FieldTypeClass. MySQL column-type texts must map to
 * the expected field types, with rows named through test::NameBy and test::RowNameBy.
 */
#include "schema/UFieldTypes.h"

#include <gtest/gtest.h>

#include "testsupport/UParamNames.h"

namespace ostrella {
namespace {

TEST(FieldTypeNames, EveryTypeRoundTripsThroughItsName) {
    for (int i = ftUnknown; i <= ftSingle; ++i) {
        const auto type = static_cast<TFieldType>(i);
        const std::string name = FieldTypeName(type);
        // A name without the ft prefix would mean kNames has fallen out of step with the
        // enumeration; ASSERT stops the loop at the first bad value.
        ASSERT_EQ(name.rfind("ft", 0), 0U) << i;
        EXPECT_EQ(FieldTypeFromName(name), type) << name;
    }
}

TEST(FieldTypeNames, LookUpIgnoresCaseAndRefusesStrangers) {
    EXPECT_EQ(FieldTypeFromName("FTLARGEINT"), ftLargeint);
    EXPECT_EQ(FieldTypeFromName("fttimestamp"), ftTimeStamp);
    EXPECT_FALSE(FieldTypeFromName("ftNoSuchType").has_value());
    // An empty name is refused rather than matching anything.
    EXPECT_FALSE(FieldTypeFromName("").has_value());
}

struct TWordCase {
    const char* name;
    const char* word;
};
class FieldTypeWords : public testing::TestWithParam<TWordCase> {};
TEST_P(FieldTypeWords, LowerCasedWithEveryFtRemoved) {
    EXPECT_EQ(FieldTypeWord(GetParam().name), GetParam().word);
}
// FTftMemo shows that the text is lower-cased before ft is removed and that every occurrence goes,
// not only a leading one.
INSTANTIATE_TEST_SUITE_P(Cases, FieldTypeWords,
                         testing::Values(TWordCase{"ftString", "string"}, TWordCase{"ftLargeint", "largeint"},
                                         TWordCase{"ftTimeStampOffset", "timestampoffset"},
                                         TWordCase{"ftFMTBcd", "fmtbcd"}, TWordCase{"string", "string"},
                                         TWordCase{"FTftMemo", "memo"}),
    test::NameBy([](const TWordCase& c) { return std::string(c.name); }));

struct TClassCase {
    TFieldType type;
    TFieldTypeClass cls;
};
class FieldTypeClasses : public testing::TestWithParam<TClassCase> {};
// Checks FieldTypeClass and each predicate together, so the two ways of classifying a type cannot
// drift apart.
TEST_P(FieldTypeClasses, GroupsAsWritingExpects) {
    const auto [type, cls] = GetParam();
    EXPECT_EQ(FieldTypeClass(type), cls) << FieldTypeName(type);
    // Each predicate must be true exactly for its own class, so a type put into two sets, or one
    // whose class changed, shows up here.
    EXPECT_EQ(IsDateType(type), cls == TFieldTypeClass::Date);
    EXPECT_EQ(IsNumberType(type), cls == TFieldTypeClass::Number);
    EXPECT_EQ(IsBinaryLobType(type), cls == TFieldTypeClass::BinaryLob);
    EXPECT_EQ(IsTextLobType(type), cls == TFieldTypeClass::TextLob);
    EXPECT_EQ(IsLobType(type), cls == TFieldTypeClass::BinaryLob || cls == TFieldTypeClass::TextLob);
}
// ftFMTBcd, ftLongWord, ftSingle and ftBytes belong to no set and so fall to Text.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldTypeClasses,
    testing::Values(TClassCase{ftDate, TFieldTypeClass::Date}, TClassCase{ftTimeStampOffset, TFieldTypeClass::Date},
                    TClassCase{ftTimeStamp, TFieldTypeClass::Date}, TClassCase{ftShortint, TFieldTypeClass::Number},
                    TClassCase{ftLargeint, TFieldTypeClass::Number}, TClassCase{ftBCD, TFieldTypeClass::Number},
                    TClassCase{ftFMTBcd, TFieldTypeClass::Text}, TClassCase{ftLongWord, TFieldTypeClass::Text},
                    TClassCase{ftSingle, TFieldTypeClass::Text}, TClassCase{ftVarBytes, TFieldTypeClass::BinaryLob},
                    TClassCase{ftBytes, TFieldTypeClass::Text}, TClassCase{ftOraClob, TFieldTypeClass::TextLob},
                    TClassCase{ftWideMemo, TFieldTypeClass::TextLob}, TClassCase{ftBoolean, TFieldTypeClass::Boolean},
                    TClassCase{ftWideString, TFieldTypeClass::Text}),
    test::NameBy([](const TClassCase& c) { return FieldTypeName(c.type); }));

struct TColumnTypeCase {
    const char* columnType;
    TFieldType type;
};
class FieldTypesOfColumns : public testing::TestWithParam<TColumnTypeCase> {};
TEST_P(FieldTypesOfColumns, FollowTheColumnType) {
    // Compares names instead of enum values so a failure prints ftInteger and the like rather than
    // a bare number.
    EXPECT_EQ(FieldTypeName(FieldTypeOfColumnType(GetParam().columnType)), FieldTypeName(GetParam().type))
        << GetParam().columnType;
}
// Rows cover capitals (INT(10) UNSIGNED), the unsigned switch, the BCD or FMTBcd split at 15
// digits, fractional datetime, enum with quoted members and a type with no mapping.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldTypesOfColumns,
    testing::Values(TColumnTypeCase{"int(11)", ftInteger}, TColumnTypeCase{"INT(10) UNSIGNED", ftLargeint},
                    TColumnTypeCase{"tinyint(1)", ftSmallint}, TColumnTypeCase{"bigint(20) unsigned", ftLargeint},
                    TColumnTypeCase{"decimal(10,2)", ftBCD}, TColumnTypeCase{"decimal(28,9)", ftFMTBcd},
                    TColumnTypeCase{"double", ftFloat}, TColumnTypeCase{"datetime(6)", ftDateTime},
                    TColumnTypeCase{"timestamp", ftDateTime}, TColumnTypeCase{"date", ftDate},
                    TColumnTypeCase{"time", ftTime}, TColumnTypeCase{"varchar(255)", ftWideString},
                    TColumnTypeCase{"enum('a','b')", ftWideString}, TColumnTypeCase{"longtext", ftWideMemo},
                    TColumnTypeCase{"varbinary(16)", ftVarBytes}, TColumnTypeCase{"longblob", ftBlob},
                    TColumnTypeCase{"binary(4)", ftBytes}, TColumnTypeCase{"point", ftUnknown}),
    test::RowNameBy([](const TColumnTypeCase& c) { return std::string(c.columnType); }));

}  // namespace
}  // namespace ostrella
