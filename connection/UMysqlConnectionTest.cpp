// The connection layer against the test MariaDB: logon failures, statements, prepared and
// array execution, LOAD DATA from memory, transactions and the error texts.
#include "connection/UMysqlConnection.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "connection/UConnectionTestHelper.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using test::ConnectParamsOf;

// Runs TMysqlConnection against a live MariaDB described by the test environment. Free tests get
// that description through OSTRELLA_REQUIRE_MARIADB. The MysqlTable fixture connects in SetUp,
// recreates a per-test table and drops it in TearDown. ConnectError expects Connect to throw,
// checks the object then reports itself disconnected, and returns the exception text. The tests
// cover plain and streamed queries, prepared single and array execution, LOAD DATA from a buffer,
// transactions, database switching and KILL QUERY from a second session, and they assert the exact
// error text: statement, CR LF, then the server message.
std::string ConnectError(const TMysqlConnectParams& params) {
    TMysqlConnection connection;
    try {
        connection.Connect(params);
    } catch (const EDatabaseError& e) {
        EXPECT_FALSE(connection.Connected());
        return e.what();
    }
    // Reaching this line means Connect succeeded where it should have failed. The empty string
    // returned here also fails the caller's check for the expected part.
    ADD_FAILURE() << "connected to " << params.host << ":" << params.port;
    return {};
}

TEST(MysqlConnection, ConnectsAndReportsServer) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TMysqlConnection connection;
    connection.Connect(ConnectParamsOf(server));
    ASSERT_TRUE(connection.Connected());
    EXPECT_NE(connection.ServerVersion().find("MariaDB"), std::string::npos) << connection.ServerVersion();
    // One query checks four things at once: the session character set, the current database, a
    // column alias, and SQL NULL reported apart from text.
    const auto rows = connection.Query("select @@character_set_client, database(), 1 + 1 as two, null");
    ASSERT_EQ(rows.RowCount(), 1u);
    EXPECT_EQ(rows.Value(0, 0), "utf8mb4");
    EXPECT_EQ(rows.Value(0, 1), server.database);
    EXPECT_EQ(rows.ColumnNames()[2], "two");
    EXPECT_EQ(rows.Value(0, 2), "2");
    // IsNull is separate from Value: column 2 holds the text "2" and is not null, while column 3
    // is SQL NULL.
    EXPECT_FALSE(rows.IsNull(0, 2));
    EXPECT_TRUE(rows.IsNull(0, 3));
    connection.Disconnect();
    EXPECT_FALSE(connection.Connected());
    // After Disconnect, any statement must throw EDatabaseError.
    EXPECT_THROW(connection.Execute("select 1"), EDatabaseError);
}

// Each failed logon names the cause and never carries the password.
TEST(MysqlConnection, FailedLogonsNameTheCause) {
    OSTRELLA_REQUIRE_MARIADB(server);
    struct TCase {
        const char* name;
        TMysqlConnectParams params;
        const char* expectedPart;
    };
    // Each case changes one parameter of a working setup. Three cases also set a wrong password,
    // so the loop can prove that neither that password nor the real one shows up in the message.
    std::vector<TCase> cases;
    auto wrongPassword = ConnectParamsOf(server);
    wrongPassword.password = "Wr0ng-Secret-Value";
    cases.push_back({"wrong password", wrongPassword, "Access denied for user"});
    auto unknownHost = ConnectParamsOf(server);
    // The .invalid domain is reserved and never resolves, so the lookup fails on every machine.
    unknownHost.host = "no-such-host.invalid";
    unknownHost.password = "Wr0ng-Secret-Value";
    cases.push_back({"unknown host", unknownHost, "no-such-host.invalid"});
    auto refused = ConnectParamsOf(server);
    // Port 1 has no listener, so the connection is refused. The expected text assumes the test
    // server's host is 127.0.0.1.
    refused.port = 1;
    refused.password = "Wr0ng-Secret-Value";
    cases.push_back({"refused port", refused, "Can't connect to server on '127.0.0.1'"});
    auto missingDb = ConnectParamsOf(server);
    missingDb.database = "d_no_such_database";
    cases.push_back({"missing database", missingDb, "d_no_such_database"});
    for (const auto& c : cases) {
        const std::string message = ConnectError(c.params);
        EXPECT_NE(message.find(c.expectedPart), std::string::npos) << c.name << ": " << message;
        // The message must contain neither the wrong password nor, on the next check, the real
        // one.
        EXPECT_EQ(message.find("Wr0ng-Secret-Value"), std::string::npos) << c.name;
        EXPECT_EQ(message.find(server.password), std::string::npos) << c.name;
    }
}

TEST(MysqlConnection, StatementErrorIsStatementCrLfServerMessage) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TMysqlConnection connection;
    connection.Connect(ConnectParamsOf(server));
    const std::string sql = "select * from d_table_that_is_missing";
    try {
        connection.Query(sql);
        FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
        // The exact format is the failing statement, CR LF, then the server's text, which names
        // the table qualified by the test database.
        EXPECT_EQ(std::string(e.what()),
                  sql + "\r\nTable '" + server.database + ".d_table_that_is_missing' doesn't exist");
    }
    // The connection stays usable after a failed statement.
    EXPECT_EQ(connection.Query("select 7").Value(0, 0), "7");
}

class MysqlTable : public testing::Test {
protected:
    void SetUp() override {
        const auto server = test::MariaDbFromEnvironment();
        if (!server) {
            if (test::UnderCi()) FAIL() << "OSTRELLA_TEST_MYSQL_PORT is not set";
            GTEST_SKIP() << "no test MariaDB (run scripts/test)";
        }
        m_connection.Connect(ConnectParamsOf(*server));
        // ctest runs every test in its own process at the same time: one table per test.
        m_table = std::string("d_conn_") + testing::UnitTest::GetInstance()->current_test_info()->name();
        // The drop comes first, so a table left behind by an aborted earlier run does not make the
        // create fail.
        m_connection.Execute("drop table if exists " + m_table);
        // The name column is nullable utf8mb4, so tests can store NULL and four-byte UTF-8.
        m_connection.Execute("create table " + m_table +
                             " (id int primary key, name varchar(100) character set utf8mb4 null) engine=InnoDB");
    }
    void TearDown() override {
        // The guard is needed because SetUp may skip or fail before connecting, and Execute on a
        // closed connection throws.
        if (m_connection.Connected()) m_connection.Execute("drop table if exists " + m_table);
    }
    std::vector<std::vector<std::string>> Rows() {
        // coalesce turns NULL into "<null>" so rows compare as plain strings, and order by id
        // makes the order fixed.
        const auto result = m_connection.Query("select id, coalesce(name, '<null>') from " + m_table + " order by id");
        std::vector<std::vector<std::string>> rows;
        for (std::size_t r = 0; r < result.RowCount(); ++r) rows.push_back({result.Value(r, 0), result.Value(r, 1)});
        return rows;
    }
    // Puts the per-test table name between two SQL fragments; for example, Sql("update ", " set
    // a=1") gives "update d_conn_<test name> set a=1".
    std::string Sql(const std::string& head, const std::string& tail) const { return head + m_table + tail; }
    TMysqlConnection m_connection;
    std::string m_table;
};

TEST_F(MysqlTable, PreparedStatementBindsTextAndNull) {
    auto statement = m_connection.Prepare(Sql("insert into ", " (id, name) values (?, ?)"));
    // The count matches the two ? placeholders in the prepared text.
    EXPECT_EQ(statement->ParamCount(), 2u);
    // hostile holds a quote, a backslash and a four-byte UTF-8 sequence, which bound parameters
    // must carry through without any escaping.
    const std::string one = "1", two = "2", hostile = "it's \\ \xF0\x9F\x98\x80";
    EXPECT_EQ(statement->Execute({&one, &hostile}), 1u);
    // A nullptr in the pointer list binds SQL NULL, which Rows shows as "<null>".
    EXPECT_EQ(statement->Execute({&two, nullptr}), 1u);
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"1", hostile}, {"2", "<null>"}}));
    try {
        // Inserting id 1 again breaks the primary key. The error text carries the prepared SQL
        // with its placeholders, not the bound values.
        statement->Execute({&one, &hostile});
        FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()),
                  Sql("insert into ", " (id, name) values (?, ?)\r\nDuplicate entry '1' for key 'PRIMARY'"));
    }
}

TEST_F(MysqlTable, ArrayExecutionWritesEveryRow) {
    auto statement = m_connection.Prepare(Sql("insert into ", " (id, name) values (?, ?)"));
    // The array is built with a width of two; each AddRow gives one pointer per column.
    TMysqlParamArray rows(2);
    std::vector<std::vector<std::string>> expected;
    for (int i = 1; i <= 300; ++i) {
        const std::string id = std::to_string(i), name = "name " + std::to_string(i * 7);
        // Every third row binds NULL for name; for example, i = 3 gives id "3" and a NULL name,
        // shown in expected as "<null>".
        rows.AddRow({&id, i % 3 == 0 ? nullptr : &name});
        expected.push_back({id, i % 3 == 0 ? "<null>" : name});
    }
    // ExecuteArray returns the affected rows summed over all 300 rows.
    EXPECT_EQ(statement->ExecuteArray(rows), 300u);
    // A single execution after an array one binds one row again.
    const std::string id = "1000", name = "single";
    statement->Execute({&id, &name});
    expected.push_back({id, name});
    EXPECT_EQ(Rows(), expected);
    const std::string only = "x";
    // A one-value row for a two-column array must be rejected with EOstrellaError.
    EXPECT_THROW(rows.AddRow({&only}), EOstrellaError);
}

TEST_F(MysqlTable, LoadDataFromMemory) {
    // Rows are tab-separated and end with a newline. \N is the LOAD DATA marker for NULL, and row
    // 3 carries non-ASCII UTF-8 bytes that test the declared CHARACTER SET.
    const std::string data = "1\talpha\n2\t\\N\n3\tg\xC3\xA4mma\n";
    // The data comes from the string passed in, whatever file name the statement gives. The return
    // value is the number of rows loaded.
    EXPECT_EQ(m_connection.LoadDataFromMemory(
                  Sql("LOAD DATA LOCAL INFILE 'memory' INTO TABLE ", " CHARACTER SET utf8mb4 (id, name)"), data),
              3u);
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"1", "alpha"}, {"2", "<null>"}, {"3", "g\xC3\xA4mma"}}));
}

TEST_F(MysqlTable, LocalFilesAreNeverRead) {
    const test::TTempDir temp;
    const auto file = temp.Write("rows.txt", "1\tsecret\n");
    try {
        // A LOCAL INFILE that names a real file and runs through plain Execute must be refused
        // with the client's message.
        m_connection.Execute(Sql("LOAD DATA LOCAL INFILE '" + file.string() + "' INTO TABLE ", " (id, name)"));
        FAIL() << "a local file was read";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Local files are not sent to the server"), std::string::npos) << e.what();
    }
    // also after a load from memory
    m_connection.LoadDataFromMemory(Sql("LOAD DATA LOCAL INFILE 'x' INTO TABLE ", " (id, name)"), "2\tok\n");
    EXPECT_THROW(m_connection.Execute(Sql("LOAD DATA LOCAL INFILE '" + file.string() + "' INTO TABLE ", " (id, name)")),
                 EDatabaseError);
    // Only the row from memory exists, so the file's row never reached the server.
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"2", "ok"}}));
}

TEST_F(MysqlTable, RollbackUndoesAndCommitKeeps) {
    m_connection.StartTransaction();
    EXPECT_TRUE(m_connection.InTransaction());
    m_connection.Execute(Sql("insert into ", " values (1, 'gone')"));
    // Rollback discards row 1 and ends the transaction, so InTransaction turns false.
    m_connection.Rollback();
    EXPECT_FALSE(m_connection.InTransaction());
    m_connection.StartTransaction();
    m_connection.Execute(Sql("insert into ", " values (2, 'kept')"));
    m_connection.Commit();
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"2", "kept"}}));
    // After the rollback only row 2 remains, so the update affects exactly one row.
    EXPECT_EQ(m_connection.Execute(Sql("update ", " set name = 'x'")), 1u);
}

TEST_F(MysqlTable, SetDatabaseAndReconnect) {
    // The second database must exist on the test server.
    m_connection.SetDatabase("ostrella_test2");
    EXPECT_EQ(m_connection.Query("select database()").Value(0, 0), "ostrella_test2");
    // Reconnect must keep the database chosen by SetDatabase rather than go back to the one in the
    // original parameters.
    m_connection.Reconnect();
    EXPECT_EQ(m_connection.Query("select database()").Value(0, 0), "ostrella_test2");
    EXPECT_THROW(m_connection.SetDatabase("d_no_such_database"), EDatabaseError);
    // Switches back to the environment's database after the failed switch.
    m_connection.SetDatabase(test::MariaDbFromEnvironment()->database);
}

// A streamed result: rows one by one with their columns' origin, the connection usable again
// once the stream is gone, also when it was left half read.
TEST_F(MysqlTable, StreamReadsRowByRowAndFreesTheConnection) {
    m_connection.Execute(Sql("insert into ", " values (1, 'a'), (2, null), (3, 'c')"));
    // The text column tests the longText flag and the varbinary column tests the binary flag.
    m_connection.Execute(Sql("alter table ", " add column body text, add column raw varbinary(8)"));
    {
        // The five columns are an aliased column, a text column, a binary column and a computed
        // expression, besides id.
        auto stream = m_connection.QueryStream(Sql("select id, name as label, body, raw, id + 1 from ", " order by id"));
        ASSERT_EQ(stream->ColumnCount(), 5u);
        const auto& columns = stream->Columns();
        EXPECT_EQ(columns[1].name, "label");
        // name holds the alias and originName holds the column underneath it.
        EXPECT_EQ(columns[1].originName, "name");
        EXPECT_EQ(columns[1].table, m_table);
        EXPECT_EQ(columns[1].database, test::MariaDbFromEnvironment()->database);
        EXPECT_TRUE(columns[0].primaryKey);
        EXPECT_FALSE(columns[1].primaryKey);
        EXPECT_TRUE(columns[2].longText);
        EXPECT_FALSE(columns[2].binary);
        EXPECT_TRUE(columns[3].binary);
        EXPECT_FALSE(columns[1].binary || columns[1].longText);
        // A computed expression has no source table.
        EXPECT_EQ(columns[4].table, "");
        ASSERT_TRUE(stream->Next());
        EXPECT_EQ(stream->Value(1), "a");
        ASSERT_TRUE(stream->Next());
        EXPECT_TRUE(stream->IsNull(1));
        EXPECT_EQ(stream->RowsFetched(), 2u);
        // Two of three rows have been read, so the stream is not yet at its end.
        EXPECT_FALSE(stream->AtEnd());
    }
    // Leaving the block destroys the half-read stream, and the connection must then run a new
    // query.
    EXPECT_EQ(m_connection.Query("select 7").Value(0, 0), "7");
    auto stream = m_connection.QueryStream(Sql("select id from ", ""));
    std::size_t rows = 0;
    while (stream->Next()) ++rows;
    EXPECT_EQ(rows, 3u);
    // AtEnd turns true once Next has returned false.
    EXPECT_TRUE(stream->AtEnd());
    // The stream is released before the next statement, since the connection is usable again once
    // the stream is gone.
    stream.reset();
    // A statement without a result set gives a stream that has zero columns and starts at its end.
    auto none = m_connection.QueryStream(Sql("update ", " set name = 'x'"));
    EXPECT_EQ(none->ColumnCount(), 0u);
    EXPECT_TRUE(none->AtEnd());
    EXPECT_FALSE(none->Next());
    none.reset();
    // The error comes from QueryStream itself, not from a later Next.
    EXPECT_THROW(m_connection.QueryStream("select * from d_no_such_table"), EDatabaseError);
}

// KILL QUERY from another connection ends a running statement at once; the connection stays
// usable.
TEST_F(MysqlTable, KillQueryEndsARunningStatement) {
    TMysqlConnection killer;
    // Using the same parameters opens a second session, which can kill the first one's statement.
    killer.Connect(m_connection.Params());
    // ThreadId is the server-side id that processlist and KILL QUERY take.
    const uint64_t id = m_connection.ThreadId();
    ASSERT_NE(id, 0u);
    std::thread kill([&] {
        // Wait until the statement runs, then kill it.
        for (int i = 0; i < 200; ++i) {
            const auto state = killer.Query("select info from information_schema.processlist where id = " + std::to_string(id));
            if (state.RowCount() == 1 && state.Value(0, 0).find("sleep") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        killer.Execute("KILL QUERY " + std::to_string(id));
    });
    std::string outcome;
    try {
        // Without the kill, sleep(20) would hold the test for 20 seconds.
        auto stream = m_connection.QueryStream("select sleep(20)");
        // The interrupted sleep may come back as a row holding 1.
        while (stream->Next()) outcome = std::string(stream->Value(0));
    } catch (const EDatabaseError& e) {
        outcome = e.what();
    }
    // The join comes before the checks, so the thread never outlives the locals it captured by
    // reference.
    kill.join();
    // Either outcome counts: a row holding "1", or an error text containing "interrupted".
    EXPECT_TRUE(outcome == "1" || outcome.find("interrupted") != std::string::npos) << outcome;
    EXPECT_EQ(m_connection.Query("select 8").Value(0, 0), "8");
}

}  // namespace
}  // namespace ostrella
