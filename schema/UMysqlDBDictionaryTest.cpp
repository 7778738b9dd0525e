/*
 * Integration tests of TMysqlDBDictionary against a live server. Each test obtains a server
 * through OSTRELLA_REQUIRE_MARIADB and connects the fixture's connection and dictionary. Every
 * table or view it makes is registered with Own, so it is dropped before use and again in
 * TearDown. The tests read back types, flags, defaults, keys and indexes, and list tables, views
 * and schemas. They check errors for missing objects and odd names under two SQL modes, and
 * round-trip definitions made by TMysqlTableCreator, including failures that must leave no table
 * behind.
 */
#include "schema/UMysqlDBDictionary.h"

#include <gtest/gtest.h>

#include "connection/UConnectionTestHelper.h"
#include "connection/UMysqlConnection.h"
#include "connection/UMysqlDBHelper.h"
#include "connection/UUniSqlExecutor.h"
#include "schema/UMysqlTableCreator.h"
#include "schema/UTableCreateHelper.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

// A second database that the schema listing must show and that the other_database round trip
// creates its table in; it must exist on the server.
const char* const kOtherDatabase = "ostrella_test2";

// Flattens a name=value list, entries joined by the separator (CRLF by default), so one EXPECT_EQ
// shows every mismatch in order.
std::string Joined(const TNameValueList& list, std::string_view separator = "\r\n") {
    std::string text;
    for (std::size_t i = 0; i < list.Count(); ++i)
        text += (i > 0 ? std::string(separator) : std::string()) + list.NameAt(i) + "=" + list.ValueAt(i);
    return text;
}

// Names in list order, for comparing with FieldNames.
std::vector<std::string> Names(const TNameValueList& list) {
    std::vector<std::string> names;
    for (const auto& entry : list) names.push_back(entry.name);
    return names;
}

class MysqlDictionary : public testing::Test {
protected:
    // Binds the dictionary to the fixture's connection; m_database, the server's database, is the
    // schema most tests work in.
    void Connect(const test::TMariaDbAddress& server) {
        m_connection.Connect(test::ConnectParamsOf(server));
        m_database = server.database;
        m_dictionary.SetConnection(&m_connection);
    }
    // Drops the table (or view) now and again when the test ends.
    void Own(const std::string& schema, const std::string& table, bool view = false) {
        // Dropping at once clears a table left behind by an earlier run, so the create statements
        // that follow do not meet an existing one.
        m_owned.push_back({schema, table, view});
        Drop(m_owned.back());
    }
    // Drops in registration order, so a test registers a view before the base table it selects
    // from.
    void TearDown() override {
        for (const auto& owned : m_owned) Drop(owned);
    }
    std::string Qualified(const std::string& schema, const std::string& table) const {
        return TMysqlDBHelper().GetQualifiedTableName(schema, table);
    }
    // Runs a statement and gives the server's error text, or the given message when it succeeds.
    std::string Expect(std::string_view statement, std::string_view message) {
        try {
            m_connection.Execute(statement);
        } catch (const EOstrellaError& e) {
            return e.what();
        }
        return std::string(message);
    }

    TMysqlConnection m_connection;
    TMysqlDBDictionary m_dictionary;
    std::string m_database;

private:
    struct TOwned {
        std::string schema, table;
        bool view;
    };
    // Does nothing when the connection is down, and if exists keeps a never-created object from
    // making the drop fail.
    void Drop(const TOwned& owned) {
        if (m_connection.Connected())
            m_connection.Execute(std::string(owned.view ? "drop view if exists " : "drop table if exists ") +
                                 Qualified(owned.schema, owned.table));
    }
    std::vector<TOwned> m_owned;
};

TEST_F(MysqlDictionary, ReadsTypesFlagsDefaultsKeysAndIndexes) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    Own(m_database, "f_dict_def");
    // The columns cover auto-increment, a numeric default, a string default with a doubled quote
    // and an escaped backslash, a text without default, enum, fractional datetime, unsigned bigint
    // and a bit default. The unique key's column order b,a differs from table order.
    m_connection.Execute(
        "create table f_dict_def (id int not null auto_increment, amount decimal(10,2) not null default 0, "
        "name varchar(255) default 'it''s \\\\ ok', note text, kind enum('a','bc'), stamp datetime(6), "
        "big bigint unsigned, a int, b int, flag bit(3) default b'101', primary key(id), unique key ux_ab(b,a), "
        "key ix_name(name))");

    const auto info = m_dictionary.GetTableInfo(m_database, "f_dict_def");
    EXPECT_EQ(info->Schema, m_database);
    EXPECT_EQ(info->TableName, "f_dict_def");
    EXPECT_EQ(info->FieldNames, (std::vector<std::string>{"id", "amount", "name", "note", "kind", "stamp", "big", "a",
                                                           "b", "flag"}));
    // Integer display widths are gone, enum carries its longest member length, and unsigned
    // survives.
    EXPECT_EQ(Joined(info->FieldTypes, "|"),
              "id=int|amount=decimal(10,2)|name=varchar(255)|note=text|kind=enum(2)|stamp=datetime(6)|"
              "big=bigint unsigned|a=int|b=int|flag=bit(3)");
    // Flags read back as -1 for true and 0 for false, one entry per column.
    EXPECT_EQ(Joined(info->NotNulls, "|"), "id=-1|amount=-1|name=0|note=0|kind=0|stamp=0|big=0|a=0|b=0|flag=0");
    EXPECT_EQ(Joined(info->AutoIncrements, "|"), "id=-1|amount=0|name=0|note=0|kind=0|stamp=0|big=0|a=0|b=0|flag=0");
    // Only columns with a default appear: note, kind and the others defaulting to NULL are absent,
    // and the string default comes back unquoted.
    EXPECT_EQ(Joined(info->Defaults, "|"), "amount=0.00|name=it's \\ ok|flag=b'101'");
    EXPECT_EQ(Joined(info->PrimaryKeys, "|"), "id=-1");
    // Index columns keep the key's own order b,a rather than table order.
    EXPECT_EQ(info->Indexes.Value("ux_ab"), "b,a");
    EXPECT_EQ(info->IndexTypes.Value("ux_ab"), "UNIQUE");
    EXPECT_EQ(info->Indexes.Value("ix_name"), "name");
    EXPECT_EQ(info->IndexTypes.Value("ix_name"), "NON_UNIQUE");
    // The primary key goes to PrimaryKeys and stays out of Indexes.
    EXPECT_FALSE(info->Indexes.Contains("PRIMARY"));

    EXPECT_EQ(m_dictionary.GetUniqueKeyFields(m_database, "f_dict_def"), (std::vector<std::string>{"id"}));
    const auto types = m_dictionary.GetDBFieldTypes(m_database, "f_dict_def");
    // GetDBFieldTypes keeps the raw COLUMN_TYPE, enum members and display width included, unlike
    // GetTableInfo.
    EXPECT_EQ(types.Value("kind"), "enum('a','bc')");
    EXPECT_EQ(types.Value("big"), "bigint(20) unsigned");
    EXPECT_EQ(Names(types), info->FieldNames);
    EXPECT_EQ(m_dictionary.GetFieldNames(m_database, "f_dict_def"), info->FieldNames);
}

TEST_F(MysqlDictionary, TwoColumnKeyAndTableWithoutKey) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    Own(m_database, "f_dict_pk2");
    Own(m_database, "f_dict_nopk");
    m_connection.Execute("create table f_dict_pk2 (x int, y varchar(5), z int, primary key (y, x))");
    m_connection.Execute("create table f_dict_nopk (x int, y int unique)");
    const auto pk2 = m_dictionary.GetTableInfo(m_database, "f_dict_pk2");
    EXPECT_EQ(Joined(pk2->PrimaryKeys, "|"), "y=-1|x=-1");  // key order
    // A primary key of two columns yields no unique key fields, while the keyless table below
    // yields its single unique column y.
    EXPECT_TRUE(m_dictionary.GetUniqueKeyFields(m_database, "f_dict_pk2").empty());
    const auto nopk = m_dictionary.GetTableInfo(m_database, "f_dict_nopk");
    EXPECT_TRUE(nopk->PrimaryKeys.Empty());
    EXPECT_EQ(m_dictionary.GetUniqueKeyFields(m_database, "f_dict_nopk"), (std::vector<std::string>{"y"}));
}

TEST_F(MysqlDictionary, TablesViewsAndSchemas) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    Own(m_database, "f_dict_view", true);
    Own(m_database, "f_dict_base");
    m_connection.Execute("create table f_dict_base (v int)");
    m_connection.Execute("create view f_dict_view as select v, v * 2 as w from f_dict_base");
    const auto tables = m_dictionary.GetTableNames(m_database);
    const auto views = m_dictionary.GetViewNames(m_database);
    const auto has = [](const std::vector<std::string>& list, const char* name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    EXPECT_TRUE(has(tables, "f_dict_base"));
    EXPECT_FALSE(has(tables, "f_dict_view"));
    EXPECT_TRUE(has(views, "f_dict_view"));
    EXPECT_FALSE(has(views, "f_dict_base"));
    // A view's columns are read like a table's, computed column w included.
    EXPECT_EQ(m_dictionary.GetTableInfo(m_database, "f_dict_view")->FieldNames, (std::vector<std::string>{"v", "w"}));
    const auto schemas = m_dictionary.GetSchemaNames();
    EXPECT_TRUE(has(schemas, m_database.c_str()));
    EXPECT_TRUE(has(schemas, kOtherDatabase));
    EXPECT_EQ(m_dictionary.GetCurrentSchema(), m_database);
    EXPECT_TRUE(m_dictionary.HasSchemas());
}

TEST_F(MysqlDictionary, MissingObjectsAreNamed) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    const auto message = [](auto&& call) -> std::string {
        try {
            call();
        } catch (const EDatabaseError& e) {
            return e.what();
        }
        return "no error";
    };
    // For a missing schema each reader names the schema, not the table.
    EXPECT_EQ(message([&] { m_dictionary.GetTableNames("f_no_such_db"); }), "Schema \"f_no_such_db\" does not exist");
    EXPECT_EQ(message([&] { m_dictionary.GetViewNames("f_no_such_db"); }), "Schema \"f_no_such_db\" does not exist");
    EXPECT_EQ(message([&] { m_dictionary.GetTableInfo("f_no_such_db", "t"); }), "Schema \"f_no_such_db\" does not exist");
    EXPECT_EQ(message([&] { m_dictionary.GetTableInfo(m_database, "f_no_such_table"); }),
              "Table \"" + m_database + ".f_no_such_table\" does not exist");
    // The quote in the table name reaches the message unchanged, so the lookup did not break on
    // it.
    EXPECT_EQ(message([&] { m_dictionary.GetDBFieldTypes(m_database, "f_no'such"); }),
              "Table \"" + m_database + ".f_no'such\" does not exist");
    // GetFieldNames and GetUniqueKeyFields give empty lists for a missing table instead of
    // throwing.
    EXPECT_TRUE(m_dictionary.GetFieldNames(m_database, "f_no_such_table").empty());
    EXPECT_TRUE(m_dictionary.GetUniqueKeyFields(m_database, "f_no_such_table").empty());
}

TEST_F(MysqlDictionary, NamesWithQuotesAndBackslashesInEitherSqlMode) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    // The name holds a quote, a backslash and text that would widen a broken WHERE clause, so it
    // only works when every literal is built correctly.
    const std::string table = "f_q'x\\' or '1'='1";
    Own(m_database, table);
    // NO_BACKSLASH_ESCAPES changes how the server reads a backslash in a string literal, so the
    // same lookups must work with it off and on.
    for (const char* mode : {"", "NO_BACKSLASH_ESCAPES"}) {
        m_connection.Execute(std::string("set session sql_mode = '") + mode + "'");
        // The table is created anew for each mode and dropped at the end of the loop body.
        m_connection.Execute("create table " + Qualified(m_database, table) + " (`it's` int, `c\\` int)");
        EXPECT_EQ(m_dictionary.GetTableInfo(m_database, table)->FieldNames,
                  (std::vector<std::string>{"it's", "c\\"}))
            << mode;
        EXPECT_EQ(m_dictionary.GetDBFieldTypes(m_database, table).Count(), 2U) << mode;
        const auto tables = m_dictionary.GetTableNames(m_database);
        EXPECT_NE(std::find(tables.begin(), tables.end(), table), tables.end()) << mode;
        // a name that only matches when the literal is broken open
        EXPECT_THROW(m_dictionary.GetTableInfo(m_database, "x' or TABLE_NAME like 'f_%"), EDatabaseError) << mode;
        m_connection.Execute("drop table " + Qualified(m_database, table));
    }
}

TEST_F(MysqlDictionary, ConnectionTextAndStatements) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    const std::string port = std::to_string(server.port);
    // Connection text is user@host:port:database, and the last part goes once the connection's
    // database is empty.
    EXPECT_EQ(m_dictionary.GetConnectionText(), server.user + "@" + server.host + ":" + port + ":" + server.database);
    m_connection.Params().database.clear();
    EXPECT_EQ(m_dictionary.GetConnectionText(), server.user + "@" + server.host + ":" + port);
    // A backtick inside an identifier is doubled.
    EXPECT_EQ(m_dictionary.GetSelectAllSql("db", "t`x"), "select * from `db`.`t``x`");
    // A blank schema gives an unqualified name.
    EXPECT_EQ(m_dictionary.GetCountSql(" ", "t"), "select count(1) from `t`");
    EXPECT_EQ(m_dictionary.GetDropTableSql("db", "t"), "drop table `db`.`t`");
}

// Round trips: a definition created by the table creator reads back the same.
struct TRoundTripCase {
    const char* label;
    const char* schema;  // nullptr: the test database
    const char* table;
    std::vector<const char*> columns;
};
class MysqlRoundTrip : public MysqlDictionary, public testing::WithParamInterface<TRoundTripCase> {};

TEST_P(MysqlRoundTrip, CreatedTableReadsBackTheSame) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    const auto& c = GetParam();
    // A null schema means the test database.
    const std::string schema = c.schema ? c.schema : m_database;
    Own(schema, c.table);

    // Types are handed out in turn by column index, so a five-column table uses the first five and
    // an eight-column table all of them.
    const std::vector<std::string> types = {"bigint", "varchar(255)", "double", "datetime(6)", "longtext",
                                            "decimal(30,12)", "date", "int unsigned"};
    TTableInfo wanted;
    wanted.Schema = schema;
    wanted.TableName = c.table;
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
        const bool key = i == 0;
        // Every varchar column gets a default with a quote and a backslash, which must survive
        // both creation and DefaultText.
        const std::string def = types[i % types.size()] == "varchar(255)" ? "a'b\\c" : "";
        // Column 0 is NOT NULL, primary key and auto-increment; the others are NOT NULL when the
        // index leaves 2 modulo 3, e.g. columns 2 and 5.
        wanted.AddField(c.columns[i], types[i % types.size()], key || i % 3 == 2, key, key, def);
    }
    // Tables with more than two columns also get a non-unique index whose name has a blank, and a
    // unique index ux over columns 2 then 1.
    if (c.columns.size() > 2) {
        wanted.AddIndexColumn(std::string("ix ") + c.columns[1], c.columns[1], false);
        wanted.AddIndexColumn("ux", c.columns[2], true);
        wanted.AddIndexColumn("ux", c.columns[1], true);
    }
    TMysqlTableCreator creator;
    creator.SetConnection(&m_connection);
    creator.SetTableInfo(&wanted);
    // On failure the creator's SQL text is printed.
    ASSERT_TRUE(creator.CreateTable()) << creator.GetSqlText();

    const auto got = m_dictionary.GetTableInfo(schema, c.table);
    EXPECT_EQ(got->FieldNames, wanted.FieldNames);
    // Each type text must read back exactly, so the dictionary's rebuilt texts (bigint, int
    // unsigned, datetime(6), decimal(30,12)) must match what the creator wrote.
    EXPECT_EQ(Joined(got->FieldTypes), Joined(wanted.FieldTypes));
    EXPECT_EQ(Joined(got->NotNulls), Joined(wanted.NotNulls));
    EXPECT_EQ(Joined(got->PrimaryKeys), Joined(wanted.PrimaryKeys));
    EXPECT_EQ(Joined(got->AutoIncrements), Joined(wanted.AutoIncrements));
    EXPECT_EQ(Joined(got->Defaults), Joined(wanted.Defaults));
    EXPECT_EQ(got->Indexes.Count(), wanted.Indexes.Count());
    // Each index is looked up by its name without blanks, since that is the form the server
    // returns.
    for (const auto& [name, columns] : wanted.Indexes) {
        // index names lose their blanks on the way
        std::string cleaned = name;
        // e.g. "ix name" is looked up as "ixname".
        cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), ' '), cleaned.end());
        EXPECT_EQ(got->IndexTypes.Value(cleaned), wanted.IndexTypes.Value(name)) << name;
        EXPECT_EQ(got->IndexColumns(cleaned), wanted.IndexColumns(name)) << name;
    }
    const auto tables = m_dictionary.GetTableNames(schema);
    EXPECT_NE(std::find(tables.begin(), tables.end(), c.table), tables.end());
}

// Rows cover plain names, blanks with quotes and backticks, reserved words, non-ASCII names and a
// table in kOtherDatabase.
INSTANTIATE_TEST_SUITE_P(
    Names, MysqlRoundTrip,
    testing::Values(
        TRoundTripCase{"plain", nullptr, "f_rt_plain", {"id", "name", "price", "stamp", "note", "amount", "day", "qty"}},
        TRoundTripCase{"blanks_quotes_backticks", nullptr, "f_rt tab `q` \"d\" 'x'",
                       {"my id", "it's", "say \"hi\"", "a`b", "back\\slash"}},
        TRoundTripCase{"reserved_words", nullptr, "f_rt_select", {"select", "from", "order", "group", "key", "index"}},
        TRoundTripCase{"non_ascii", nullptr, "f_rt_gr\xC3\xB6\xC3\x9F" "e_\xE4\xBB\xB7",
                       {"stra\xC3\x9F" "e", "\xE4\xBB\xB7\xE6\xA0\xBC", "\xC3\xA9t\xC3\xA9", "\xD0\xB8\xD0\xBC\xD1\x8F"}},
        TRoundTripCase{"other_database", kOtherDatabase, "f_rt_other", {"id", "name", "x"}}),
    [](const auto& param) { return std::string(param.param.label); });

// A thousand columns whose types come from sampled field types, six in turn, through
// TTableCreateHelper for MySQL.
TEST_F(MysqlDictionary, ThousandColumnsFromSampledTypes) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    Own(m_database, "f_rt_wide");
    const char* const fieldTypes[] = {"ftString", "ftInteger", "ftFloat", "ftDateTime", "ftTimeStamp", "ftMemo"};
    std::vector<std::pair<std::string, std::string>> source;
    for (int i = 0; i < 1000; ++i) source.emplace_back("col_" + std::to_string(i), fieldTypes[i % 6]);
    TTableCreateHelper helper;
    // SetColumns turns each field type into a MySQL column type and gives back name and type pairs
    // in order.
    const auto& columns = helper.SetColumns(source, "MySQL");
    TTableInfo wanted;
    wanted.Schema = m_database;
    wanted.TableName = "f_rt_wide";
    for (const auto& [name, type] : columns) wanted.AddField(name, type);
    TMysqlTableCreator creator;
    creator.SetConnection(&m_connection);
    creator.SetTableInfo(&wanted);
    ASSERT_TRUE(creator.CreateTable());
    // InnoDB cannot keep a row of this many columns; the second try names the engine that can.
    const std::string engine = " ENGINE=MyISAM";
    // The final CREATE statement must end with the MyISAM engine clause.
    EXPECT_EQ(creator.CreateSql().substr(creator.CreateSql().size() - engine.size()), engine);
    const auto got = m_dictionary.GetTableInfo(m_database, "f_rt_wide");
    ASSERT_EQ(got->FieldNames.size(), 1000U);
    // All thousand type texts must read back as the helper produced them.
    EXPECT_EQ(Joined(got->FieldTypes), Joined(wanted.FieldTypes));
}

TEST_F(MysqlDictionary, RefusedColumnNameLeavesNoTable) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    Own(m_database, "f_rt_refused");
    TTableInfo info;
    info.Schema = m_database;
    info.TableName = "f_rt_refused";
    info.AddField("good", "int");
    // The server refuses a column name that ends in a blank, so the whole create fails.
    info.AddField("trailing blank ", "int");
    TMysqlTableCreator creator;
    creator.SetConnection(&m_connection);
    creator.SetTableInfo(&info);
    try {
        creator.CreateTable();
        FAIL() << "created";
    } catch (const EDatabaseError& e) {
        // The error text is the CREATE statement, then CRLF, then the server's message.
        EXPECT_EQ(std::string(e.what()), creator.CreateSql() + "\r\nIncorrect column name 'trailing blank '");
    }
    // No table remains afterwards, shown by an empty field list.
    EXPECT_TRUE(m_dictionary.GetFieldNames(m_database, "f_rt_refused").empty());
    // A column of an unknown type also makes CreateTable throw.
    info.AddField("x", "no_such_type");
    EXPECT_THROW(creator.CreateTable(), EDatabaseError);
}

TEST_F(MysqlDictionary, FailingIndexDropsTheTableAgain) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    Own(m_database, "f_rt_badindex");
    TTableInfo info;
    info.Schema = m_database;
    info.TableName = "f_rt_badindex";
    info.AddField("id", "int");
    info.AddField("body", "longtext");
    info.AddIndexColumn("ix_id", "id", false);
    // The table itself can be created; only the second index fails, because its column does not
    // exist.
    info.AddIndexColumn("ix_body", "no_such_column", false);
    TUniSqlExecutor executor(&m_connection);
    std::vector<std::string> executed;
    // Records every statement the executor runs, in order, so the test can check what was sent.
    executor.OnAfterExecute = [&](std::size_t, const std::string& statement, uint64_t) { executed.push_back(statement); };
    TMysqlTableCreator creator;
    creator.SetConnection(&m_connection);
    creator.SetExecutor(&executor);
    creator.SetTableInfo(&info);
    try {
        creator.CreateTable();
        FAIL() << "created";
    } catch (const EDatabaseError& e) {
        const std::string table = "`" + m_database + "`.`f_rt_badindex`";
        // The message gives the failing statement, the server's text and a note that the table was
        // dropped again, each on its own CRLF line.
        EXPECT_EQ(std::string(e.what()),
                  "create index `ix_body` on " + table +
                      " (`no_such_column`)\r\nKey column 'no_such_column' doesn't exist in table\r\n"
                      "The table " + table + " was dropped again.");
    }
    // everything ran through the executor: create, the first index, the drop
    ASSERT_EQ(executed.size(), 3U);
    // executed[1] is the create index of ix_id, which succeeded before ix_body failed.
    EXPECT_EQ(executed[0], creator.CreateSql());
    EXPECT_EQ(executed[2], "drop table `" + m_database + "`.`f_rt_badindex`");
    // The drop really happened: the dictionary finds no columns.
    EXPECT_TRUE(m_dictionary.GetFieldNames(m_database, "f_rt_badindex").empty());
}

}  // namespace
}  // namespace ostrella
