// The MySQL dialect and the base defaults; escaping is proven against the real server too.
#include "connection/UMysqlDBHelper.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/UConnectionTestHelper.h"
#include "connection/UMysqlConnection.h"
#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

// A dialect that keeps every default, for the base behaviour.
class TPlainHelper : public TDBHelper {
public:
    // Unit-tests the string building of TMysqlDBHelper and the defaults of TDBHelper, mostly
    // through gtest value-parameterized suites whose rows test::RowNameBy names from their input.
    // TPlainHelper overrides only ClassName, GetUpsertSql and NeedStringToDateFunction, so the
    // base behaviour shows through everywhere else. The pure cases compare exact strings.
    // EscapeRoundTrip then checks the escaping on a live MariaDB: it writes hostile values through
    // EscapeStringValue and QuoteName in each sql_mode and reads them back unchanged.
    std::string ClassName() const override { return "TPlainHelper"; }
    std::string GetUpsertSql(std::string_view, std::string_view, std::string_view, const std::vector<std::string>&,
                             const std::vector<std::string>&) const override {
        return {};
    }
    bool NeedStringToDateFunction() const override { return m_needs; }
    // Switches whether the base demands a GetStringToDateFunction override.
    bool m_needs = true;
};

struct TTextCase {
    const char* input;
    const char* expected;
};

class MysqlQuoteName : public testing::TestWithParam<TTextCase> {};
TEST_P(MysqlQuoteName, Quotes) { EXPECT_EQ(TMysqlDBHelper().QuoteName(GetParam().input), GetParam().expected); }
// Each row pairs a name with its expected quoted form. The injection-shaped row shows that text
// after a backtick stays inside one identifier.
INSTANTIATE_TEST_SUITE_P(Cases, MysqlQuoteName,
                         testing::Values(TTextCase{"order", "`order`"}, TTextCase{"", "``"},
                                         TTextCase{"my field", "`my field`"},
                                         // already one quoted identifier: left alone
                                         TTextCase{"`order`", "`order`"}, TTextCase{"`a``b`", "`a``b`"},
                                         // anything else with a backtick is wrapped with the backtick doubled
                                         TTextCase{"a`b", "`a``b`"}, TTextCase{"`x", "```x`"},
                                         TTextCase{"x` ; drop table t; -- `", "`x`` ; drop table t; -- ```"},
                                         TTextCase{"`a`b`", "```a``b```"}),
    test::RowNameBy([](const TTextCase& c) { return std::string(c.input); }));

class MysqlEscape : public testing::TestWithParam<TTextCase> {};
TEST_P(MysqlEscape, Escapes) { EXPECT_EQ(TMysqlDBHelper().EscapeStringValue(GetParam().input), GetParam().expected); }
// The rows are written as C escapes. Backslash then quote comes out as two backslashes, a
// backslash and a quote, and CR LF passes unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, MysqlEscape,
                         testing::Values(TTextCase{"", ""}, TTextCase{"O'Brien", "O\\'Brien"},
                                         TTextCase{"It's C:\\x", "It\\'s C:\\\\x"}, TTextCase{"\\'", "\\\\\\'"},
                                         TTextCase{"a\r\nb", "a\r\nb"}),
    test::RowNameBy([](const TTextCase& c) { return std::string(c.input); }));

TEST(MysqlEscape, NulBecomesBackslashZero) {
    // The length-3 constructor keeps the embedded NUL, which a plain literal would stop at.
    EXPECT_EQ(TMysqlDBHelper().EscapeStringValue(std::string("a\0b", 3)), "a\\0b");
}

TEST(MysqlEscape, NoBackslashEscapesDoublesQuotesOnly) {
    const TMysqlDBHelper helper(true);
    // With NO_BACKSLASH_ESCAPES the quote is doubled, while the backslash and, on the next line,
    // the NUL pass unchanged.
    EXPECT_EQ(helper.EscapeStringValue("It's C:\\x"), "It''s C:\\x");
    EXPECT_EQ(helper.EscapeStringValue(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(BaseHelper, Defaults) {
    TPlainHelper helper;
    // The base doubles quotes and leaves names unquoted. Its other defaults are a commit count of
    // 1000, no limit clause, empty check SQL, CLOB, every statement simple, and ":name"
    // parameters.
    EXPECT_EQ(helper.EscapeStringValue("O'Brien"), "O''Brien");
    EXPECT_EQ(helper.QuoteName("a`b"), "a`b");
    EXPECT_EQ(helper.GetCommitCount(), 1000);
    EXPECT_EQ(helper.AddLimitClause("select 1", 100), "select 1");
    EXPECT_EQ(helper.GetCheckConnectionSql(), "");
    EXPECT_EQ(helper.GetClobTypeName(), "CLOB");
    EXPECT_TRUE(helper.IsSimpleSelect("select * from (select 1) x"));
    EXPECT_EQ(helper.GetParamExpression("p1", "int"), ":p1");
}

TEST(BaseHelper, StringToDateFunctionMissing) {
    TPlainHelper helper;
    try {
        helper.GetStringToDateFunction();
        FAIL() << "no exception";
    } catch (const EOstrellaError& e) {
        // This is the base's message when NeedStringToDateFunction is true but no override exists.
        EXPECT_STREQ(e.what(), "Class: TPlainHelper Should implement GetStringToDateFunction");
    }
    helper.m_needs = false;
    // With the flag false, the base returns an empty name instead of throwing.
    EXPECT_EQ(helper.GetStringToDateFunction(), "");
}

TEST(MysqlHelper, KindSpecificAnswers) {
    const TMysqlDBHelper helper;
    EXPECT_EQ(helper.ClassName(), "TMysqlDBHelper");
    EXPECT_EQ(helper.GetCommitCount(), 50);
    EXPECT_EQ(helper.GetStringToDateFunction(), "str_to_date");
    EXPECT_EQ(helper.GetCheckConnectionSql(), "select now()");
    EXPECT_EQ(helper.AddLimitClause("select * from t", 100), "select * from t limit 100");
    EXPECT_EQ(helper.GetClobTypeName(), "TEXT");
    EXPECT_EQ(helper.GetBlobTypeName(), "BLOB");
    // Created through the base, as the factories do.
    std::unique_ptr<TDBHelper> base = std::make_unique<TMysqlDBHelper>();
    EXPECT_EQ(base->QuoteName("x"), "`x`");
}

TEST(MysqlHelper, QualifiedNames) {
    const TMysqlDBHelper helper;
    // A blank schema is dropped and surrounding spaces are trimmed from both parts.
    EXPECT_EQ(helper.GetQualifiedTableName("  ", " orders "), "`orders`");
    EXPECT_EQ(helper.GetQualifiedTableName(" shop", "orders"), "`shop`.`orders`");
    // Each name is quoted and the names are joined by commas without spaces; an empty list gives
    // an empty string.
    EXPECT_EQ(helper.QuoteNameList({"a", "b c", "d`"}), "`a`,`b c`,`d```");
    EXPECT_EQ(helper.QuoteNameList({}), "");
}

struct TSelectCase {
    const char* sql;
    bool simple;
};
class MysqlIsSimpleSelect : public testing::TestWithParam<TSelectCase> {};
TEST_P(MysqlIsSimpleSelect, Counts) {
    EXPECT_EQ(TMysqlDBHelper().IsSimpleSelect(GetParam().sql), GetParam().simple) << GetParam().sql;
}
// "select selected" holds the substring twice, so it counts as not simple.
INSTANTIATE_TEST_SUITE_P(Cases, MysqlIsSimpleSelect,
                         testing::Values(TSelectCase{"select * from t", true},
                                         TSelectCase{"SELECT * FROM t WHERE id IN (Select id FROM u)", false},
                                         TSelectCase{"update t set a = 1", true},
                                         // substrings count, not words
                                         TSelectCase{"select selected from t", false}),
    test::RowNameBy([](const TSelectCase& c) { return std::string(c.sql); }));

struct TUpsertCase {
    std::vector<std::string> fields;
    const char* key;
    const char* updateList;
};
class MysqlUpsert : public testing::TestWithParam<TUpsertCase> {};
TEST_P(MysqlUpsert, BuildsThreeLines) {
    const auto& c = GetParam();
    std::vector<std::string> values, columns;
    // The expected SQL is rebuilt from the fields: each column backticked, each value ":field",
    // both joined by commas.
    for (const auto& f : c.fields) {
        values.push_back(":" + f);
        columns.push_back("`" + f + "`");
    }
    std::string columnList, valueList;
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
        columnList += (i ? "," : "") + columns[i];
        valueList += (i ? "," : "") + values[i];
    }
    EXPECT_EQ(TMysqlDBHelper().GetUpsertSql("shop", "orders", c.key, c.fields, values),
              "INSERT INTO `shop`.`orders` (" + columnList + ")\r\nVALUES (" + valueList +
                  ")\r\nON DUPLICATE KEY UPDATE " + c.updateList);
}
// The key's position in the list does not matter. A key-only list gives an empty update list, and
// "ID" is not the key "id".
INSTANTIATE_TEST_SUITE_P(Cases, MysqlUpsert,
                         testing::Values(TUpsertCase{{"id", "name"}, "id", "`name`=:name"},
                                         TUpsertCase{{"name", "id"}, "id", "`name`=:name"},
                                         TUpsertCase{{"a", "id", "b"}, "id", "`a`=:a,`b`=:b"},
                                         TUpsertCase{{"id"}, "id", ""},
                                         // the key compares case-sensitively
                                         TUpsertCase{{"ID", "x"}, "id", "`ID`=:ID,`x`=:x"}),
    test::RowNameBy([](const TUpsertCase& c) { return std::string("key ") + c.key; }));

TEST(MysqlUpsert, MismatchedListsFail) {
    // Two fields with one value must throw before any SQL is built.
    EXPECT_THROW(TMysqlDBHelper().GetUpsertSql("", "t", "id", {"id", "a"}, {":id"}), EOstrellaError);
}

struct TAdjustCase {
    std::vector<std::string> lines;
    std::vector<std::string> expected;
};
class MysqlAdjustFieldTypes : public testing::TestWithParam<TAdjustCase> {};
TEST_P(MysqlAdjustFieldTypes, AppliesRowSizeRule) {
    auto lines = GetParam().lines;
    TMysqlDBHelper().AdjustFieldTypes(lines);
    EXPECT_EQ(lines, GetParam().expected);
}
// 19500+250+250 equals 20000, so nothing changes. At 20001 only lengths over 250 become text,
// upper-case VARCHAR matches after lower-casing, and int lines are untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, MysqlAdjustFieldTypes,
    testing::Values(
        // exactly 20000: untouched
        TAdjustCase{{"a=varchar(19500)", "b=varchar(250)", "c=nvarchar(250)", "d=int"},
                    {"a=varchar(19500)", "b=varchar(250)", "c=nvarchar(250)", "d=int"}},
        // 20001: the 251 and the long one become text, 250 stays, other types stay
        TAdjustCase{{"a=VARCHAR(19500)", "b=varchar(251)", "c=varchar(250)", "d=int"},
                    {"a=text", "b=text", "c=varchar(250)", "d=int"}},
        TAdjustCase{{"n=national varchar(20001)"}, {"n=text"}}),
    test::RowNameBy([](const TAdjustCase& c) { return c.lines.empty() ? std::string("no lines") : c.lines.front(); }));

TEST(MysqlAdjustFieldTypes, NonIntegerLengthFails) {
    std::vector<std::string> lines{"a=varchar(abc)"};
    try {
        TMysqlDBHelper().AdjustFieldTypes(lines);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        // The message quotes the text found between the parentheses.
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

// Escaped values and quoted names survive a round trip through the server, in both escaping modes.
class EscapeRoundTrip : public testing::TestWithParam<bool> {};
TEST_P(EscapeRoundTrip, HostileValuesComeBackUnchanged) {
    OSTRELLA_REQUIRE_MARIADB(server);
    const bool noBackslash = GetParam();
    TMysqlConnection connection;
    connection.Connect(test::ConnectParamsOf(server));
    // Changes the session's sql_mode; NoBackslashEscapes must then report the new mode.
    connection.Execute(noBackslash ? "set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"
                                   : "set session sql_mode = replace(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')");
    ASSERT_EQ(connection.NoBackslashEscapes(), noBackslash);
    // The helper takes its escaping mode from the connection, as callers are meant to.
    const TMysqlDBHelper helper(connection.NoBackslashEscapes());
    // The table and column names hold a backtick, quotes and a backslash, so the server also
    // checks QuoteName. The per-mode suffix keeps the two parameter runs on separate tables.
    const std::string table = std::string("d_esc`ape \"tbl") + (noBackslash ? "1" : "0");
    const std::string column = "c`o'l\\";
    connection.Execute("drop table if exists " + helper.QuoteName(table));
    connection.Execute("create table " + helper.QuoteName(table) + " (id int primary key, " + helper.QuoteName(column) +
                       " longtext character set utf8mb4)");
    const std::vector<std::string> values{"O'Brien",     "It's C:\\x",       "\\'; drop table x; -- ", "\\",
                                          "''\\\\''",    "line1\r\nline2\n", std::string("nul\0in", 7),
                                          "\xF0\x9F\x98\x80 emoji", "\x1A ctrl-z", "%_"};
    // Values go in as inline literals built by EscapeStringValue, not as bound parameters.
    for (std::size_t i = 0; i < values.size(); ++i)
        connection.Execute("insert into " + helper.QuoteName(table) + " values (" + std::to_string(i) + ", '" +
                           helper.EscapeStringValue(values[i]) + "')");
    const auto rows = connection.Query("select id, " + helper.QuoteName(column) + " from " + helper.QuoteName(table) +
                                       " order by id");
    ASSERT_EQ(rows.RowCount(), values.size());
    // Every value, including the embedded NUL, must come back byte for byte.
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(rows.Value(i, 1), values[i]) << i;
    connection.Execute("drop table " + helper.QuoteName(table));
}
// Names the two runs after the escaping mode.
INSTANTIATE_TEST_SUITE_P(Modes, EscapeRoundTrip, testing::Bool(),
    [](const testing::TestParamInfo<bool>& p) { return std::string(p.param ? "no_backslash_escapes" : "backslash_escapes"); });

}  // namespace
}  // namespace ostrella
