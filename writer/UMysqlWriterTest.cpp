// The MySQL table writer against the real MariaDB: load types, emptying, failed rows inside a
// batch, and the stored bytes of every write path (bulk, literal fallback, row by row, loader,
// literal multi-row, SQL script run through the mariadb client).
#include "writer/UMysqlWriter.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include "connection/UConnectionTestHelper.h"
#include "connection/UMysqlConnection.h"
#include "schema/UMysqlDBDictionary.h"
#include "schema/UTableStruct.h"
#include "testsupport/UParamNames.h"
#include "util/UErrors.h"
#include "util/UStringUtils.h"
#include "writer/USqlWriter.h"
#include "writer/UTableStructFill.h"

namespace ostrella {
namespace {

using TRow = std::vector<std::string>;

// Totals of one Run. failed counts rows, errorRows joins the bad rows a batch writer reports, and
// messages keeps each exception text, followed by the writer's error message for a batch writer.
struct TRunResult {
    int failed = 0;
    std::string errorRows;
    std::vector<std::string> messages;
};

// Settings for one Run. loadType and updateKey go into the table description, mode into
// SetForcedWriteMode, and background into SetBackgroundSend; the pair lists become per-field date
// formats and NULLIF texts.
struct TRunOptions {
    std::string loadType = "Append";
    std::string updateKey;
    std::string mode;  // empty: the writer's choice
    bool background = true;
    std::vector<std::pair<std::string, std::string>> dateFormats;
    std::vector<std::pair<std::string, std::string>> nullIfs;
};

// Fixture with one MariaDB connection and its dictionary. Connect must run first in each test,
// because Struct, Run, Dump and Texts all use that connection.
class WriterDb : public testing::Test {
protected:
    void Connect(const test::TMariaDbAddress& server) {
        m_server = server;
        m_connection.Connect(test::ConnectParamsOf(server));
        // Strict mode makes the server refuse a value too long for its column instead of cutting
        // it, which the BadRows test needs for its row 2100.
        m_connection.Execute("SET SESSION sql_mode='STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION'");
        m_dictionary.SetConnection(&m_connection);
    }

    void Exec(const std::string& sql) { m_connection.Execute(sql); }

    // Builds a new table description from the live table through FillStruct. The date formats and
    // NULLIF texts are set afterwards, so they replace what FillStruct found for those fields.
    std::unique_ptr<TDBTableStruct> Struct(const std::string& table, const TRunOptions& options) {
        auto ts = std::make_unique<TDBTableStruct>();
        ts->SetDBType("Mysql");
        ts->Schema = m_server.database;
        ts->TableName = table;
        ts->LoadType = options.loadType;
        ts->UpdateKey = options.updateKey;
        FillStruct(*ts, m_connection, m_dictionary);
        for (const auto& [f, v] : options.dateFormats) ts->DateFormats.SetValue(f, v);
        for (const auto& [f, v] : options.nullIfs) ts->NullIfValues.SetValue(f, v);
        return ts;
    }

    // Writes the rows as the row loop does and collects what it would report.
    TRunResult Run(const std::string& table, const std::vector<TRow>& rows, const TRunOptions& options = {}) {
        // Each Run makes its own description and writer, so nothing carries over between runs that
        // share the connection.
        auto ts = Struct(table, options);
        TMysqlWriter writer;
        writer.SetForcedWriteMode(options.mode);
        writer.SetConnection(&m_connection);
        writer.SetTableStruct(ts.get());
        writer.SetBackgroundSend(options.background);
        // Calls follow the row loop's order: BeforeWork once, then NewRow, SetValue per column and
        // Write for each row, then FlushBatch for rows still held in a batch, then AfterWork.
        writer.BeforeWork();
        TRunResult result;
        // For a batch writer one exception can stand for several rows, so the count and the bad
        // rows come from the writer; otherwise one exception is one failed row.
        auto failed = [&](const std::exception& e) {
            result.messages.push_back(e.what());
            if (writer.IsBatchWrite()) {
                result.messages.push_back(writer.GetErrorMessage());
                result.failed += writer.GetErrorCount();
                result.errorRows += writer.GetErrorRows();
            } else {
                result.failed += 1;
            }
        };
        for (const auto& row : rows) {
            writer.NewRow();
            try {
                // SetValue converts at once, so a value such as 'five' for an int column throws
                // here. The row is counted as failed and skipped without Write.
                for (std::size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
            } catch (const std::exception& e) {
                result.messages.push_back(e.what());
                result.failed += 1;
                continue;
            }
            try {
                writer.Write();
            } catch (const std::exception& e) {
                failed(e);
            }
        }
        // Rows after the last full batch are only sent by FlushBatch; without this call they would
        // not reach the table.
        if (writer.IsBatchWrite()) {
            try {
                writer.FlushBatch();
            } catch (const std::exception& e) {
                failed(e);
            }
        }
        writer.AfterWork();
        return result;
    }

    // Every row of the table ordered by its first column; each cell as hex or NULL.
    std::vector<std::string> Dump(const std::string& table) {
        // Hex cells let tests compare the stored bytes exactly, including NUL and line breaks;
        // order by 1 sorts by the id column.
        const TMysqlResult r = m_connection.Query("select * from " + table + " order by 1");
        std::vector<std::string> lines;
        for (std::size_t row = 0; row < r.RowCount(); ++row) {
            std::string line;
            for (std::size_t c = 0; c < r.ColumnCount(); ++c)
                line += (c ? "|" : "") + (r.IsNull(row, c) ? std::string("NULL") : BytesToHex(r.Value(row, c)));
            lines.push_back(line);
        }
        return lines;
    }

    // Returns the server's text form of each cell, joined by commas, with NULL written as the
    // word.
    std::vector<std::string> Texts(const std::string& sql) {
        const TMysqlResult r = m_connection.Query(sql);
        std::vector<std::string> lines;
        for (std::size_t row = 0; row < r.RowCount(); ++row) {
            std::string line;
            for (std::size_t c = 0; c < r.ColumnCount(); ++c)
                line += (c ? "," : "") + (r.IsNull(row, c) ? std::string("NULL") : r.Value(row, c));
            lines.push_back(line);
        }
        return lines;
    }

    test::TMariaDbAddress m_server;
    TMysqlConnection m_connection;
    TMysqlDBDictionary m_dictionary;
};

// --- load types ------------------------------------------------------------------------------
struct TLoadCase {
    const char* label;
    TRunOptions options;
    int failed;
    std::vector<std::string> expected;
};

class LoadTypes : public WriterDb, public testing::WithParamInterface<TLoadCase> {};

TEST_P(LoadTypes, GiveTheTableItsRows) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    Exec("drop table if exists g_w_load");
    Exec("create table g_w_load (id int primary key, name varchar(20), qty int) engine=InnoDB charset=utf8mb4");
    // Ids 1 and 2 exist before the run, and the run writes ids 2 and 3. Each load type therefore
    // shows in how it treats the existing id 2 and the untouched id 1.
    Exec("insert into g_w_load values (1,'old',1),(2,'old',2)");
    const TRunResult result = Run("g_w_load", {{"2", "new", "20"}, {"3", "new", "30"}}, GetParam().options);
    EXPECT_EQ(result.failed, GetParam().failed);
    EXPECT_EQ(Texts("select id,name,qty from g_w_load order by id"), GetParam().expected);
}

// Every parameterised case keys on id. An empty mode lets the writer choose its own mode.
TRunOptions Opt(std::string loadType, std::string mode, bool background = true) {
    TRunOptions o;
    o.loadType = std::move(loadType);
    o.updateKey = "id";
    o.mode = std::move(mode);
    o.background = background;
    return o;
}

// Append keeps the old row 2 and rejects the new one as a duplicate key, which is the one failure
// most append cases expect. Replace empties the table first. Update changes only id 2, since id 3
// is absent. Upsert changes id 2 and adds id 3.
const std::vector<std::string> kAppended = {"1,old,1", "2,old,2", "3,new,30"};
const std::vector<std::string> kReplaced = {"2,new,20", "3,new,30"};
const std::vector<std::string> kUpdated = {"1,old,1", "2,new,20"};
const std::vector<std::string> kUpserted = {"1,old,1", "2,new,20", "3,new,30"};

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadTypes,
    testing::Values(TLoadCase{"append_bulk", Opt("Append", ""), 1, kAppended},
                    TLoadCase{"append_bulk_one_thread", Opt("Append", "", false), 1, kAppended},
                    TLoadCase{"append_row_by_row", Opt("Append", "one_by_one"), 1, kAppended},
                    TLoadCase{"append_values_array", Opt("Append", "values_array"), 0, kAppended},
                    TLoadCase{"append_loader", Opt("Append", "loader"), 1, kAppended},
                    TLoadCase{"replace_bulk", Opt("Replace", ""), 0, kReplaced},
                    TLoadCase{"update_bulk", Opt("Update", ""), 0, kUpdated},
                    TLoadCase{"update_row_by_row", Opt("Update", "one_by_one"), 0, kUpdated},
                    TLoadCase{"upsert_bulk", Opt("Upsert", ""), 0, kUpserted},
                    TLoadCase{"upsert_row_by_row", Opt("Upsert", "one_by_one"), 0, kUpserted},
                    TLoadCase{"upsert_simple", Opt("Upsert", "simple_upsert"), 0, kUpserted}),
    [](const testing::TestParamInfo<TLoadCase>& p) { return std::string(p.param.label); });

// Row (1,2) is the only one matching both key fields, so (1,1), which shares a=1, and (2,1), which
// shares b=1, must stay unchanged.
TEST_F(WriterDb, CompositeUpdateKeyMatchesEveryKeyField) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    Exec("drop table if exists g_w_comp");
    Exec("create table g_w_comp (a int, b int, v varchar(10), primary key (a,b)) engine=InnoDB");
    // Runs once with the writer's own mode and once row by row, restoring the three rows before
    // each run.
    for (const char* mode : {"", "one_by_one"}) {
        Exec("delete from g_w_comp");
        Exec("insert into g_w_comp values (1,1,'x'),(1,2,'y'),(2,1,'w')");
        TRunOptions o = Opt("Update", mode);
        o.updateKey = "a,b";
        EXPECT_EQ(Run("g_w_comp", {{"1", "2", "z"}}, o).failed, 0);
        EXPECT_EQ(Texts("select a,b,v from g_w_comp order by a,b"),
                  (std::vector<std::string>{"1,1,x", "1,2,z", "2,1,w"}))
            << mode;
    }
}

// A table with no key: Append adds a duplicate without complaint, giving a, a, b, and Replace
// leaves only the new row.
TEST_F(WriterDb, TableWithoutKeyAppendsAndReplaces) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    Exec("drop table if exists g_w_nokey");
    Exec("create table g_w_nokey (v varchar(10)) engine=InnoDB");
    Exec("insert into g_w_nokey values ('a')");
    EXPECT_EQ(Run("g_w_nokey", {{"a"}, {"b"}}, Opt("Append", "")).failed, 0);
    EXPECT_EQ(Texts("select v from g_w_nokey order by v"), (std::vector<std::string>{"a", "a", "b"}));
    EXPECT_EQ(Run("g_w_nokey", {{"c"}}, Opt("Replace", "")).failed, 0);
    EXPECT_EQ(Texts("select v from g_w_nokey"), (std::vector<std::string>{"c"}));
}

TEST_F(WriterDb, ReplaceOfAReferencedTableDeletesWhenTruncateIsRefused) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    Exec("drop table if exists g_w_child");
    Exec("drop table if exists g_w_parent");
    Exec("create table g_w_parent (id int primary key, name varchar(10)) engine=InnoDB");
    Exec("create table g_w_child (id int primary key, parent_id int, foreign key (parent_id) references g_w_parent(id)) "
         "engine=InnoDB");
    Exec("insert into g_w_parent values (1,'one'),(2,'two')");
    // The foreign key makes the server refuse truncate on the parent, which is checked first.
    // Replace must still empty the table and write its single row.
    EXPECT_THROW(Exec("truncate table g_w_parent"), EDatabaseError);
    EXPECT_EQ(Run("g_w_parent", {{"5", "five"}}, Opt("Replace", "")).failed, 0);
    EXPECT_EQ(Texts("select id,name from g_w_parent"), (std::vector<std::string>{"5,five"}));
}

// An empty table description has no field names, so BeforeWork must throw before any statement is
// built. FAIL fails the test if BeforeWork returns.
TEST_F(WriterDb, NoWrittenFieldsIsRefused) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    TDBTableStruct ts;
    TMysqlWriter writer;
    writer.SetConnection(&m_connection);
    writer.SetTableStruct(&ts);
    try {
        writer.BeforeWork();
        FAIL();
    } catch (const EOstrellaError& e) {
        EXPECT_STREQ(e.what(), "FieldNames is not init.");
    }
}

// --- failed rows inside a batch --------------------------------------------------------------
class BadRows : public WriterDb, public testing::WithParamInterface<bool> {};

TEST_P(BadRows, OnlyTheBadRowsFailAndNoRowIsWrittenTwice) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    Exec("drop table if exists g_w_bad");
    Exec("create table g_w_bad (id int primary key, code varchar(5)) engine=InnoDB charset=utf8mb4");
    std::vector<TRow> rows;
    // Ids 1..2500 with codes of at most four characters, which fit varchar(5) until the two rows
    // below are altered.
    for (int i = 1; i <= 2500; ++i) rows.push_back({std::to_string(i), "c" + std::to_string(i % 1000)});
    rows[1499][0] = "1";          // row 1500: duplicate key
    rows[2099][1] = "too long";   // row 2100: longer than the column in strict mode
    TRunOptions o = Opt("Append", "", GetParam());
    const TRunResult result = Run("g_w_bad", rows, o);
    EXPECT_EQ(result.failed, 2);
    // Each bad row follows a CRLF as its literal values. The duplicate is shown with the id 1 it
    // carried, not with its position.
    EXPECT_EQ(result.errorRows, "\r\n1,'c500'\r\n2100,'too long'");
    std::string all;
    for (const auto& m : result.messages) all += m + "\n";
    // Both failing positions must be named. They are counted from 1, as in the row comments above.
    EXPECT_NE(all.find("Write error at index:  1500"), std::string::npos) << all;
    EXPECT_NE(all.find(" 2100"), std::string::npos) << all;
    EXPECT_NE(all.find("At: 1500, insert into"), std::string::npos) << all;
    EXPECT_NE(all.find("At: 2100, insert into"), std::string::npos) << all;
    // The row just before the duplicate must not be reported; only rows that fail on their own are
    // reported.
    EXPECT_EQ(all.find("At: 1499,"), std::string::npos) << all;
    // Worked sum: 2500*2501/2 = 3126250, less the missing ids 1500 and 2100, gives 3122650 over
    // 2498 distinct ids. So no row was written twice and none was lost.
    EXPECT_EQ(Texts("select count(*), count(distinct id), sum(id) from g_w_bad"),
              (std::vector<std::string>{"2498,2498," + std::to_string(2500 * 2501 / 2 - 1500 - 2100)}));
    // The duplicate carrying id 1 did not overwrite the first row.
    EXPECT_EQ(Texts("select code from g_w_bad where id=1"), (std::vector<std::string>{"c1"}));
}

INSTANTIATE_TEST_SUITE_P(SendThread, BadRows, testing::Values(true, false),
    [](const testing::TestParamInfo<bool>& p) { return std::string(p.param ? "send_thread" : "one_thread"); });

TEST_F(WriterDb, ARowWhoseValueCannotBeConvertedNeverReachesTheTable) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    Exec("drop table if exists g_w_conv");
    Exec("create table g_w_conv (id int primary key, qty int) engine=InnoDB");
    // '(7)' is read from inside its parentheses as 7. 'five' fails conversion in SetValue, so its
    // row never reaches Write.
    const TRunResult result = Run("g_w_conv", {{"1", "5"}, {"2", "five"}, {"3", "(7)"}});
    EXPECT_EQ(result.failed, 1);
    ASSERT_EQ(result.messages.size(), 1u);
    // Only one message is expected: the conversion failure throws before Write, so no batch error
    // message is added.
    EXPECT_EQ(result.messages[0], "TBatchOperateExecutor.SetValue qty\r\n'five' is not a valid floating point value");
    EXPECT_EQ(Texts("select id,qty from g_w_conv order by id"), (std::vector<std::string>{"1,5", "3,7"}));
}

// --- the same stored bytes on every path ------------------------------------------------------
const std::vector<TRow> kTrickyRows = {
    {"1", "plain", "05/03/2024 13:45:12", "1234567890123456789012345678.0123456789", "9223372036854775807", "(12.5)",
     "NumberInt(42)"},
    {"2", "It's C:\\x \"q\" \\' end\\", "", "-0.0000000001", "-9223372036854775808", "2.5", "-"},
    {"3", std::string("nul\0byte", 8), "1900-01-01", "N/A", "9007199254740993", "1e3", "null"},
    {"4", "line\r\nbreak\ttab\n", "31/12/1999 23:59:59", "9999999999999999999999999999.9999999999", "(null)",
     "n/a", "0"},
    {"5", "emoji \xF0\x9F\x98\x80 and \xE2\x82\xAC, a'&amp;b", "29/02/2024 00:00:00", "0.1", "1", "-1.25", "(-3)"},
    {"6", "null", "  01/01/2000 01:02:03  ", "", "", "", ""},
    {"7", "NONE", "null", "12", "12", "12", "12"},
    {"8", ":p_t_0 and :p_d_0", "(null)", "(3.5)", "NumberLong(77)", "--", "+8"},
};

class StoredBytes : public WriterDb {
protected:
    // The columns cover text, datetime, a 38-digit decimal, bigint, double and int, in the order
    // of each kTrickyRows row.
    void CreateTable(const std::string& name) {
        Exec("drop table if exists " + name);
        Exec("create table " + name +
             " (id int primary key, t text, d datetime, n decimal(38,10), b bigint, f double, i int)"
             " engine=InnoDB default charset=utf8mb4");
    }
    TRunOptions Options(std::string mode, bool background = true) {
        TRunOptions o;
        o.mode = std::move(mode);
        o.background = background;
        // Field d is read with this day-first format. Text field t becomes NULL when it equals
        // NONE, compared without regard to case.
        o.dateFormats = {{"d", "%d/%m/%Y %H:%i:%s"}};
        o.nullIfs = {{"t", "NONE"}};
        return o;
    }
};

TEST_F(StoredBytes, AreTheSameOnEveryWritePath) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    CreateTable("g_w_bytes_bulk");
    const TRunResult bulk = Run("g_w_bytes_bulk", kTrickyRows, Options(""));
    ASSERT_EQ(bulk.failed, 0) << (bulk.messages.empty() ? "" : bulk.messages[0]);
    // The bulk path's table is the reference. Every other path must store the same bytes, compared
    // as hex through Dump.
    const auto reference = Dump("g_w_bytes_bulk");
    ASSERT_EQ(reference.size(), kTrickyRows.size());

    // Exact numbers and the conversions, read as the server shows them.
    EXPECT_EQ(Texts("select id,t,d,n,b,f,i from g_w_bytes_bulk where id in (1,3,6,7)"),
              (std::vector<std::string>{
                  "1,plain,2024-03-05 13:45:12,1234567890123456789012345678.0123456789,9223372036854775807,12.5,42",
                  std::string("3,nul") + '\0' + "byte,NULL,NULL,9007199254740993,1000,NULL",
                  "6,NULL,2000-01-01 01:02:03,NULL,NULL,NULL,NULL", "7,NULL,NULL,12.0000000000,12,12,12"}));

    // A bad row in the batch sends every row of it through the literal statements.
    std::vector<TRow> withBad = kTrickyRows;
    // Id 1 again makes one row of the batch fail. The expected table is still the reference, since
    // only that duplicate is rejected.
    withBad.push_back({"1", "duplicate", "", "", "", "", ""});
    // The fallback is checked both with and without the background send thread.
    for (const bool background : {true, false}) {
        CreateTable("g_w_bytes_fallback");
        const TRunResult r = Run("g_w_bytes_fallback", withBad, Options("", background));
        EXPECT_EQ(r.failed, 1);
        EXPECT_EQ(Dump("g_w_bytes_fallback"), reference) << "literal fallback, send thread " << background;
    }
    for (const char* mode : {"one_by_one", "loader", "values_array", "simple_upsert"}) {
        const std::string table = std::string("g_w_bytes_") + mode;
        CreateTable(table);
        TRunOptions o = Options(mode);
        // simple_upsert needs the Upsert load type and a key; the other modes append.
        o.loadType = std::string(mode) == "simple_upsert" ? "Upsert" : "Append";
        o.updateKey = "id";
        const TRunResult r = Run(table, kTrickyRows, o);
        // For a batch writer, messages[1] is the writer's own error message, which follows the
        // exception text.
        EXPECT_EQ(r.failed, 0) << mode << ": " << (r.messages.size() < 2 ? "" : r.messages[1]);
        EXPECT_EQ(Dump(table), reference) << mode;
    }
}

// Writes the same rows into a script file, runs it through the mariadb command-line client, and
// expects the table the bulk path produced.
TEST_F(StoredBytes, ASqlScriptRunByTheClientGivesTheSameTable) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    CreateTable("g_w_bytes_ref");
    ASSERT_EQ(Run("g_w_bytes_ref", kTrickyRows, Options("")).failed, 0);
    CreateTable("g_w_bytes_script");
    // The script's leading delete must remove this row, since the script path empties the table
    // with delete.
    Exec("insert into g_w_bytes_script (id) values (99)");

    test::TTempDir dir;
    TRunOptions o = Options("");
    o.loadType = "Replace";
    auto ts = Struct("g_w_bytes_script", o);
    TSqlWriter writer;
    writer.SetTableStruct(ts.get());
    writer.SetFileName((dir.Path() / "out.sql").string());
    writer.SetEncodingName("UTF-8");
    writer.BeforeWork();
    for (const auto& row : kTrickyRows) {
        writer.NewRow();
        for (std::size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
        writer.Write();
    }
    writer.AfterWork();
    const std::string script = test::ReadFileBytes(dir.Path() / "out.sql");
    // rfind from position 0 only matches at the start, so this checks that the script begins with
    // the delete for the qualified table.
    EXPECT_EQ(script.rfind("delete from `" + server.database + "`.`g_w_bytes_script`;\r\n", 0), 0u) << script;

    const std::string command = "mariadb --no-defaults -h" + server.host + " -P" + std::to_string(server.port) + " --default-character-set=utf8mb4" +
                                " -u" + server.user + " " + server.database + " < " + (dir.Path() / "out.sql").string();
    // The client reads the password from MYSQL_PWD, which keeps it off the command line. The
    // variable is unset after the run.
    setenv("MYSQL_PWD", server.password.c_str(), 1);
    ASSERT_EQ(std::system(command.c_str()), 0) << script;
    unsetenv("MYSQL_PWD");
    EXPECT_EQ(Dump("g_w_bytes_script"), Dump("g_w_bytes_ref"));
}

}  // namespace
}  // namespace ostrella
