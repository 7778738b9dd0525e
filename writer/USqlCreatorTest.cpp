// SQL generator: parameter names, statement templates, literals and the value conversion shared
// by bound parameters and literal statements.
#include "writer/USqlCreator.h"

#include <gtest/gtest.h>

#include "schema/UTableStruct.h"
#include "testsupport/UParamNames.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

// One field of the test table: name, field type, database type, date format and null-if value, in
// the order MakeStruct stores them.
struct TField {
    std::string name;
    TFieldType type;
    std::string dbType;
    std::string dateFormat;
    std::string nullIf;
};

// A description of table shop.orders with the given fields, all written.
std::unique_ptr<TTableStruct> MakeStruct(const std::vector<TField>& fields, std::string loadType = "Append",
                                         std::string updateKey = "") {
    // Each field goes into both AllFieldNames and FieldNames, so every field of the description is
    // also a written field.
    auto ts = std::make_unique<TTableStruct>();
    // The DB type must be set before SetTableStruct, because that call creates the dialect object.
    // Mysql is why the expected statements use backquoted names and str_to_date.
    ts->SetDBType("Mysql");
    ts->Schema = "shop";
    ts->TableName = "orders";
    ts->LoadType = std::move(loadType);
    ts->UpdateKey = std::move(updateKey);
    for (const auto& f : fields) {
        ts->AllFieldNames.Add(f.name);
        ts->FieldNames.Add(f.name);
        ts->SetFieldType(f.name, f.type);
        ts->FieldDBTypes.SetValue(f.name, f.dbType);
        ts->DateFormats.SetValue(f.name, f.dateFormat);
        ts->NullIfValues.SetValue(f.name, f.nullIf);
    }
    return ts;
}

// A list of field names and the parameter names expected for them, in the same order.
struct TParamNameCase {
    std::vector<std::string> fieldNames;
    std::vector<std::string> expected;
};

class ParamNames : public testing::TestWithParam<TParamNameCase> {};

// Besides matching the expected name, every parameter name is checked to be at most 30 characters.
// For example, a 40-character name becomes "p_" + 26 characters + "_0", which is exactly 30.
TEST_P(ParamNames, FollowTheNamingRules) {
    std::vector<TField> fields;
    for (const auto& n : GetParam().fieldNames) fields.push_back({n, ftString, "varchar(10)", "", ""});
    auto ts = MakeStruct(fields);
    TSqlCreator creator;
    creator.SetTableStruct(ts.get());
    creator.Prepare();
    for (std::size_t i = 0; i < GetParam().expected.size(); ++i) {
        EXPECT_EQ(creator.GetParamName(static_cast<int>(i)), GetParam().expected[i]) << GetParam().fieldNames[i];
        EXPECT_LE(creator.GetParamName(static_cast<int>(i)).size(), 30u);
    }
}

// "Order Date" and "Order-Date" both reduce to p_Order_Date_0, so the second one gets the suffix
// _001. The text after "/" is dropped. Separators and other marks turn into underscores, while CR
// and LF vanish. With duplicate long names, the stem is cut to 24 characters so that "_001" and
// "_002" still fit in 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamNames,
    testing::Values(TParamNameCase{{"Order Date", "Order-Date"}, {"p_Order_Date_0", "p_Order_Date_0_001"}},
                    TParamNameCase{{"price/unit"}, {"p_price_0"}},
                    TParamNameCase{{"a.b:c\"d\\e?f|g`h~i!j@k#l$m"}, {"p_a_b_c_d_e_f_g_h_i_j_k_l_m_0"}},
                    TParamNameCase{{"x\r\ny's%^&*()[]<>"}, {"p_xy_s___________0"}},
                    TParamNameCase{{std::string(40, 'n')}, {"p_" + std::string(26, 'n') + "_0"}},
                    TParamNameCase{{std::string(40, 'n'), std::string(41, 'n'), std::string(42, 'n')},
                                   {"p_" + std::string(26, 'n') + "_0", std::string("p_") + std::string(24, 'n') + "_001",
                                    std::string("p_") + std::string(24, 'n') + "_002"}}),
    test::RowNameBy([](const TParamNameCase& c) { return c.fieldNames.front(); }));

// The key "ID" matches field id regardless of case. The key field is left out of the set list and
// appears only in the where clause. The date field is always wrapped in str_to_date with its
// format.
TEST(SqlCreatorTemplates, InsertUpdateUpsertAndEmptying) {
    auto ts = MakeStruct({{"id", ftInteger, "int(11)", "", ""},
                          {"name", ftWideString, "varchar(20)", "", ""},
                          {"created", ftDateTime, "datetime", "%d/%m/%Y", ""}},
                         "Update", "ID");
    TSqlCreator creator;
    creator.SetTableStruct(ts.get());
    creator.Prepare();
    EXPECT_EQ(creator.GetInsertSql(),
              "insert into `shop`.`orders` (`id`,`name`,`created`) \r\n"
              "  values (:p_id_0,:p_name_0,str_to_date(:p_created_0,'%d/%m/%Y')) ");
    EXPECT_EQ(creator.GetWriteSql(),
              "update `shop`.`orders` set `name`=:p_name_0,`created`=str_to_date(:p_created_0,'%d/%m/%Y')\r\n"
              "where `id`=:p_id_0 ");
    // The creator keeps only a pointer to the description, and GetWriteSql runs Prepare again, so
    // edits made here show up in the next template. The where clause follows field order (id
    // before name), not key order, and the ";" separator with its space is accepted.
    ts->UpdateKey = "name; id";
    EXPECT_EQ(creator.GetWriteSql(),
              "update `shop`.`orders` set `created`=str_to_date(:p_created_0,'%d/%m/%Y')\r\n"
              "where `id`=:p_id_0 and `name`=:p_name_0 ");
    // Upsert uses MySQL's ON DUPLICATE KEY UPDATE. Its update list again leaves out the key field
    // id.
    ts->LoadType = "Upsert";
    ts->UpdateKey = "ID";
    EXPECT_EQ(creator.GetWriteSql(),
              "INSERT INTO `shop`.`orders` (`id`,`name`,`created`)\r\n"
              "VALUES (:p_id_0,:p_name_0,str_to_date(:p_created_0,'%d/%m/%Y'))\r\n"
              "ON DUPLICATE KEY UPDATE `name`=:p_name_0,`created`=str_to_date(:p_created_0,'%d/%m/%Y')");
    EXPECT_EQ(creator.GetTruncateSql(), "truncate table `shop`.`orders`");
    EXPECT_EQ(creator.GetDeleteSql(), "delete from `shop`.`orders`");
}

// Update key "code" names no written field. GetWriteSql prepares by itself, so no explicit Prepare
// is needed before the throw.
TEST(SqlCreatorTemplates, UpdateWithoutAKeyFieldIsRefused) {
    auto ts = MakeStruct({{"id", ftInteger, "int(11)", "", ""}, {"name", ftWideString, "varchar(20)", "", ""}},
                         "Update", "code");
    TSqlCreator creator;
    creator.SetTableStruct(ts.get());
    try {
        creator.GetWriteSql();
        FAIL() << "an update without where clause was built";
    } catch (const EOstrellaError& e) {
        EXPECT_STREQ(e.what(), "Please check Update Key: code");
    }
}

// Every quote in the date format is backslash-escaped, so the whole format stays one string
// literal inside the str_to_date call.
TEST(SqlCreatorTemplates, QuoteInADateFormatCannotLeaveTheLiteral) {
    auto ts = MakeStruct({{"d", ftDate, "date", "%Y-%m-%d') or ('1", ""}});
    TSqlCreator creator;
    creator.SetTableStruct(ts.get());
    creator.Prepare();
    EXPECT_EQ(creator.GetParamExpression(0), "str_to_date(:p_d_0,'%Y-%m-%d\\') or (\\'1')");
}

// The label names the generated test. The expected text is the field's parameter expression after
// filling, so it is a bare literal or a whole date call.
struct TLiteralCase {
    const char* label;
    TField field;
    std::string value;
    std::string expected;  // the filled insert value list
};

class Literals : public testing::TestWithParam<TLiteralCase> {};

// Only the field's own expression is filled here, which keeps the expected strings short.
TEST_P(Literals, FillTheValueList) {
    auto ts = MakeStruct({GetParam().field});
    TSqlCreator creator;
    creator.SetTableStruct(ts.get());
    creator.Prepare();
    const std::string list = creator.GetParamExpression(0);
    EXPECT_EQ(creator.FillParamValue(list, 0, GetParam().value), GetParam().expected);
}

// Wrappers such as parentheses and NumberInt are removed. "N/A" in a number column becomes null.
// The bigint maximum and a 38-digit decimal pass through digit for digit. 1.5e3 is written out as
// 1500, while 1.5e300 stays quoted text. Lower-case "null" is null and "NULL" is text, unless a
// null-if value matches, which ignores case. CR LF stays raw because SetEscapeLineBreaks is off. A
// null date replaces the whole str_to_date call.
INSTANTIATE_TEST_SUITE_P(
    Cases, Literals,
    testing::Values(
        TLiteralCase{"parenthesised", {"n", ftFloat, "double", "", ""}, "(12.5)", "12.5"},
        TLiteralCase{"numberint", {"n", ftInteger, "int(11)", "", ""}, "NumberInt(42)", "42"},
        TLiteralCase{"na_number", {"n", ftBCD, "decimal(10,2)", "", ""}, "N/A", "null"},
        TLiteralCase{"bigint_max", {"n", ftLargeint, "bigint(20)", "", ""}, "9223372036854775807", "9223372036854775807"},
        TLiteralCase{"decimal_38", {"n", ftBCD, "decimal(38,10)", "", ""}, "1234567890123456789012345678.0123456789",
                     "1234567890123456789012345678.0123456789"},
        TLiteralCase{"exponent_written_out", {"n", ftFloat, "double", "", ""}, "1.5e3", "1500"},
        TLiteralCase{"large_exponent_quoted", {"n", ftFloat, "double", "", ""}, "1.5e300", "'1.5e300'"},
        TLiteralCase{"null_word", {"t", ftWideString, "varchar(20)", "", ""}, "null", "null"},
        TLiteralCase{"NULL_is_text", {"t", ftWideString, "varchar(20)", "", ""}, "NULL", "'NULL'"},
        TLiteralCase{"nullif_any_case", {"t", ftWideString, "varchar(20)", "", "NULL"}, "Null", "null"},
        TLiteralCase{"quote_backslash", {"t", ftWideString, "varchar(20)", "", ""}, "It's C:\\x", "'It\\'s C:\\\\x'"},
        TLiteralCase{"entity_kept", {"t", ftWideString, "varchar(20)", "", ""}, "a'&amp;b", "'a\\'&amp;b'"},
        TLiteralCase{"line_breaks_kept", {"t", ftWideMemo, "text", "", ""}, "a\r\nb", "'a\r\nb'"},
        TLiteralCase{"nul_escaped", {"t", ftWideString, "varchar(20)", "", ""}, std::string("a\0b", 3), "'a\\0b'"},
        TLiteralCase{"reference_lookalike", {"t", ftWideString, "varchar(20)", "", ""}, ":p_t_0", "':p_t_0'"},
        TLiteralCase{"null_date_whole_expr", {"d", ftDateTime, "datetime", "%d/%m/%Y", ""}, "1900-01-01", "null"},
        TLiteralCase{"empty_date", {"d", ftDateTime, "datetime", "%d/%m/%Y", ""}, "", "null"},
        TLiteralCase{"date_in_function", {"d", ftDateTime, "datetime", "%d/%m/%Y", ""}, "05/03/2024",
                     "str_to_date('05/03/2024','%d/%m/%Y')"},
        TLiteralCase{"boolean_word", {"b", ftBoolean, "tinyint(1)", "", ""}, "Yes", "1"},
        TLiteralCase{"boolean_empty", {"b", ftBoolean, "tinyint(1)", "", ""}, "", "null"}),
    [](const testing::TestParamInfo<TLiteralCase>& p) { return std::string(p.param.label); });

// A field, a value it cannot hold, and the exact EConvertError message expected, which quotes the
// value.
struct TBadValueCase {
    TField field;
    std::string value;
    std::string message;
};

class BadValues : public testing::TestWithParam<TBadValueCase> {};

// ConvertValue is the shared step behind both bound and literal writes, so a value refused here
// reaches neither kind of statement.
TEST_P(BadValues, AreRefusedWithTheValue) {
    auto ts = MakeStruct({GetParam().field});
    TSqlCreator creator;
    creator.SetTableStruct(ts.get());
    creator.Prepare();
    try {
        creator.ConvertValue(0, GetParam().value);
        FAIL() << "accepted " << GetParam().value;
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), GetParam().message.c_str());
    }
}

// Text after a number is refused rather than cut off. 12.5 is refused in a bigint column because
// the number must be whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadValues,
    testing::Values(TBadValueCase{{"n", ftInteger, "int(11)", "", ""}, "1;drop table x", "'1;drop table x' is not a valid floating point value"},
                    TBadValueCase{{"n", ftLargeint, "bigint(20)", "", ""}, "12.5", "'12.5' is not a valid integer value"},
                    TBadValueCase{{"n", ftBCD, "decimal(10,2)", "", ""}, "1 or 1=1", "'1 or 1=1' is not a valid floating point value"}),
    test::NameBy([](const TBadValueCase& c) { return c.field.dbType + " " + c.value; }));

// Filling field 0 replaces :p_Order_Date_0 but leaves alone the same characters that begin
// :p_Order_Date_0_001. Field 1 is then filled into the already filled statement.
TEST(SqlCreatorFill, ShorterReferenceDoesNotTouchTheLongerOne) {
    auto ts = MakeStruct({{"Order Date", ftWideString, "varchar(20)", "", ""},
                          {"Order-Date", ftWideString, "varchar(20)", "", ""}});
    TSqlCreator creator;
    creator.SetTableStruct(ts.get());
    const std::string sql = creator.GetWriteSql();
    const std::string filled = creator.FillParamValue(sql, 0, "x");
    EXPECT_NE(filled.find("('x',:p_Order_Date_0_001)"), std::string::npos) << filled;
    EXPECT_NE(creator.FillParamValue(filled, 1, "y").find("('x','y')"), std::string::npos);
}

// The slots are found once in the template and filled in one pass. That way, field a's value
// ':p_b_0' is never taken for b's reference. PlaceholderSql turns each slot into "?".
TEST(SqlCreatorFill, AValueLookingLikeAReferenceIsNotFilledAgain) {
    auto ts = MakeStruct({{"a", ftWideString, "varchar(20)", "", ""}, {"b", ftWideString, "varchar(20)", "", ""}});
    TSqlCreator creator;
    creator.SetTableStruct(ts.get());
    const TSqlTemplate tmpl = creator.MakeTemplate(creator.GetWriteSql());
    const TSqlValue a = creator.ConvertValue(0, ":p_b_0");
    const TSqlValue b = creator.ConvertValue(1, "B");
    const std::string filled = creator.FillTemplate(tmpl, {&a, &b});
    EXPECT_NE(filled.find("values (':p_b_0','B')"), std::string::npos) << filled;
    EXPECT_EQ(tmpl.PlaceholderSql(), "insert into `shop`.`orders` (`a`,`b`) \r\n  values (?,?) ");
}

// No sample was read, so the notation starts Undecided. "1,5" settles it as DecimalComma, and
// "2,25" then follows it. The next Prepare resets it, so each write decides afresh.
TEST(SqlCreatorNumbers, NotationLeftOpenBySamplingIsSettledOncePerWrite) {
    auto ts = MakeStruct({{"n", ftFloat, "double", "", ""}});
    TSqlCreator creator;
    creator.SetTableStruct(ts.get());
    creator.Prepare();
    EXPECT_EQ(creator.ConvertValue(0, "1,5").Text, "1.5");
    EXPECT_EQ(creator.NumberNotationOf(0), TNumberNotation::DecimalComma);
    EXPECT_EQ(creator.ConvertValue(0, "2,25").Text, "2.25");
    creator.Prepare();
    EXPECT_EQ(creator.NumberNotationOf(0), TNumberNotation::Undecided);
}

// The sample values "1,299.00" and "12,500.75" show a decimal point with comma grouping. Two
// Prepare rounds prove the sampled notation is restored each time, not reset. The smallint flag
// turns true into 1.
TEST(SqlCreatorNumbers, SampledNotationHoldsForEveryWrite) {
    auto ts = MakeStruct({{"price", ftBCD, "decimal(12,2)", "", ""}, {"flag", ftSmallint, "tinyint(1)", "", ""}});
    ts->ReadSourceSample({{"1,299.00", "true"}, {"12,500.75", "1"}});
    TSqlCreator creator;
    creator.SetTableStruct(ts.get());
    for (int write = 0; write < 2; ++write) {
        creator.Prepare();
        EXPECT_EQ(creator.NumberNotationOf(0), TNumberNotation::DecimalPoint);
        EXPECT_EQ(creator.ConvertValue(0, "1,299").Text, "1299");
        EXPECT_EQ(creator.ConvertValue(1, "true").Text, "1");
        EXPECT_EQ(creator.ConvertValue(1, "1").Text, "1");
        EXPECT_EQ(creator.ConvertValue(1, "0").Text, "0");
    }
    // Under the decimal-point notation, "45,00" does not fit. It is refused with a message naming
    // both notations rather than being read as 4500.
    try {
        creator.ConvertValue(0, "45,00");
        ADD_FAILURE() << "45,00 accepted in a decimal-point column";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'45,00' is written with a decimal comma, but the numbers of this column use a decimal point");
    }
}

}  // namespace
}  // namespace ostrella

namespace ostrella {
namespace {

// A name that reads like another field's parameter reference is a name, not a place for a value:
// neither the bound statement nor a literal statement may put anything inside it.
struct TQuotedNameCase {
    // The label names the generated test. The flag selects NO_BACKSLASH_ESCAPES for literals.
    const char* label;
    bool noBackslashEscapes;
};

class ReferenceLookalikeNames : public testing::TestWithParam<TQuotedNameCase> {};

// The lookalike ":p_v_0" appears as a field name, inside the date format and in the table name.
// Only the three real references become slots: PlaceholderFields is 0, 1, 2. The quote inside the
// format is doubled under NO_BACKSLASH_ESCAPES and backslash-escaped otherwise.
TEST_P(ReferenceLookalikeNames, StayUntouchedInEveryStatement) {
    auto ts = MakeStruct({{"v", ftString, "varchar(10)", "", ""},
                          {":p_v_0", ftString, "varchar(10)", "", ""},
                          {"d", ftDateTime, "datetime", "%Y ':p_v_0'", ""}});
    ts->TableName = "t :p_v_0";
    TSqlCreator creator;
    creator.SetTableStruct(ts.get());
    creator.SetNoBackslashEscapes(GetParam().noBackslashEscapes);
    const std::string sql = creator.GetInsertSqlPrepared();
    const TSqlTemplate tmpl = creator.MakeTemplate(sql);
    EXPECT_EQ(tmpl.PlaceholderFields(), (std::vector<int>{0, 1, 2}));
    const std::string quote = GetParam().noBackslashEscapes ? "''" : "\\'";
    EXPECT_EQ(tmpl.PlaceholderSql(),
              "insert into `shop`.`t :p_v_0` (`v`,`:p_v_0`,`d`) \r\n  values (?,?,str_to_date(?,'%Y " + quote +
                  ":p_v_0" + quote + "')) ");
    // This text holds a backquote and semicolons but no quote or backslash, so its literal is the
    // same text between single quotes. It cannot end the literal.
    const TSqlValue hostile{TSqlValueKind::Text, "`) values (1); drop table victim; -- "};
    const TSqlValue date{TSqlValueKind::Text, "2024"};
    EXPECT_EQ(creator.FillTemplate(tmpl, {&hostile, &hostile, &date}),
              "insert into `shop`.`t :p_v_0` (`v`,`:p_v_0`,`d`) \r\n  values ('`) values (1); drop table victim; -- ',"
              "'`) values (1); drop table victim; -- ',str_to_date('2024','%Y " + quote + ":p_v_0" + quote + "')) ");
    // Field after field into the growing statement: the first literal holds a reference lookalike.
    std::string statement = creator.FillParamValue(sql, 0, ":p_v_0");
    // Field 0's literal ':p_v_0' sits in the statement before field 1 is filled, and it stays
    // untouched. Field 2 is never filled, so it keeps its reference :p_d_0.
    statement = creator.FillParamValue(statement, 1, "x");
    EXPECT_EQ(statement.substr(statement.find("values")), "values (':p_v_0','x',str_to_date(:p_d_0,'%Y " + quote +
                                                              ":p_v_0" + quote + "')) ");
}

// The same statements are checked under both literal escaping modes.
INSTANTIATE_TEST_SUITE_P(Modes, ReferenceLookalikeNames,
                         testing::Values(TQuotedNameCase{"backslash_escapes", false},
                                         TQuotedNameCase{"no_backslash_escapes", true}),
                         [](const testing::TestParamInfo<TQuotedNameCase>& p) { return std::string(p.param.label); });

}  // namespace
}  // namespace ostrella
