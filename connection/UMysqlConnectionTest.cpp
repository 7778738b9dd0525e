// The connection layer against the test MariaDB: logon failures, statements, prepared and
// array execution, LOAD DATA from memory, transactions and the error texts.
#include "connection/UMysqlConnection.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connection/UConnectionTestHelper.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

using test::ConnectParamsOf;

std::string ConnectError(const TMysqlConnectParams& params) {
    TMysqlConnection connection;
    try {
        connection.Connect(params);
    } catch (const EDatabaseError& e) {
        EXPECT_FALSE(connection.Connected());
        return e.what();
    }
    ADD_FAILURE() << "connected to " << params.host << ":" << params.port;
    return {};
}

TEST(MysqlConnection, ConnectsAndReportsServer) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TMysqlConnection connection;
    connection.Connect(ConnectParamsOf(server));
    ASSERT_TRUE(connection.Connected());
    EXPECT_NE(connection.ServerVersion().find("MariaDB"), std::string::npos) << connection.ServerVersion();
    const auto rows = connection.Query("select @@character_set_client, database(), 1 + 1 as two, null");
    ASSERT_EQ(rows.RowCount(), 1u);
    EXPECT_EQ(rows.Value(0, 0), "utf8mb4");
    EXPECT_EQ(rows.Value(0, 1), server.database);
    EXPECT_EQ(rows.ColumnNames()[2], "two");
    EXPECT_EQ(rows.Value(0, 2), "2");
    EXPECT_FALSE(rows.IsNull(0, 2));
    EXPECT_TRUE(rows.IsNull(0, 3));
    connection.Disconnect();
    EXPECT_FALSE(connection.Connected());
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
    std::vector<TCase> cases;
    auto wrongPassword = ConnectParamsOf(server);
    wrongPassword.password = "Wr0ng-Secret-Value";
    cases.push_back({"wrong password", wrongPassword, "Access denied for user"});
    auto unknownHost = ConnectParamsOf(server);
    unknownHost.host = "no-such-host.invalid";
    unknownHost.password = "Wr0ng-Secret-Value";
    cases.push_back({"unknown host", unknownHost, "no-such-host.invalid"});
    auto refused = ConnectParamsOf(server);
    refused.port = 1;
    refused.password = "Wr0ng-Secret-Value";
    cases.push_back({"refused port", refused, "Can't connect to server on '127.0.0.1'"});
    auto missingDb = ConnectParamsOf(server);
    missingDb.database = "d_no_such_database";
    cases.push_back({"missing database", missingDb, "d_no_such_database"});
    for (const auto& c : cases) {
        const std::string message = ConnectError(c.params);
        EXPECT_NE(message.find(c.expectedPart), std::string::npos) << c.name << ": " << message;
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
        m_connection.Execute("drop table if exists " + m_table);
        m_connection.Execute("create table " + m_table +
                             " (id int primary key, name varchar(100) character set utf8mb4 null) engine=InnoDB");
    }
    void TearDown() override {
        if (m_connection.Connected()) m_connection.Execute("drop table if exists " + m_table);
    }
    std::vector<std::vector<std::string>> Rows() {
        const auto result = m_connection.Query("select id, coalesce(name, '<null>') from " + m_table + " order by id");
        std::vector<std::vector<std::string>> rows;
        for (std::size_t r = 0; r < result.RowCount(); ++r) rows.push_back({result.Value(r, 0), result.Value(r, 1)});
        return rows;
    }
    std::string Sql(const std::string& head, const std::string& tail) const { return head + m_table + tail; }
    TMysqlConnection m_connection;
    std::string m_table;
};

TEST_F(MysqlTable, PreparedStatementBindsTextAndNull) {
    auto statement = m_connection.Prepare(Sql("insert into ", " (id, name) values (?, ?)"));
    EXPECT_EQ(statement->ParamCount(), 2u);
    const std::string one = "1", two = "2", hostile = "it's \\ \xF0\x9F\x98\x80";
    EXPECT_EQ(statement->Execute({&one, &hostile}), 1u);
    EXPECT_EQ(statement->Execute({&two, nullptr}), 1u);
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"1", hostile}, {"2", "<null>"}}));
    try {
        statement->Execute({&one, &hostile});
        FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()),
                  Sql("insert into ", " (id, name) values (?, ?)\r\nDuplicate entry '1' for key 'PRIMARY'"));
    }
}

TEST_F(MysqlTable, ArrayExecutionWritesEveryRow) {
    auto statement = m_connection.Prepare(Sql("insert into ", " (id, name) values (?, ?)"));
    TMysqlParamArray rows(2);
    std::vector<std::vector<std::string>> expected;
    for (int i = 1; i <= 300; ++i) {
        const std::string id = std::to_string(i), name = "name " + std::to_string(i * 7);
        rows.AddRow({&id, i % 3 == 0 ? nullptr : &name});
        expected.push_back({id, i % 3 == 0 ? "<null>" : name});
    }
    EXPECT_EQ(statement->ExecuteArray(rows), 300u);
    // A single execution after an array one binds one row again.
    const std::string id = "1000", name = "single";
    statement->Execute({&id, &name});
    expected.push_back({id, name});
    EXPECT_EQ(Rows(), expected);
    const std::string only = "x";
    EXPECT_THROW(rows.AddRow({&only}), EOstrellaError);
}

TEST_F(MysqlTable, LoadDataFromMemory) {
    const std::string data = "1\talpha\n2\t\\N\n3\tg\xC3\xA4mma\n";
    EXPECT_EQ(m_connection.LoadDataFromMemory(
                  Sql("LOAD DATA LOCAL INFILE 'memory' INTO TABLE ", " CHARACTER SET utf8mb4 (id, name)"), data),
              3u);
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"1", "alpha"}, {"2", "<null>"}, {"3", "g\xC3\xA4mma"}}));
}

TEST_F(MysqlTable, LocalFilesAreNeverRead) {
    const test::TTempDir temp;
    const auto file = temp.Write("rows.txt", "1\tsecret\n");
    try {
        m_connection.Execute(Sql("LOAD DATA LOCAL INFILE '" + file.string() + "' INTO TABLE ", " (id, name)"));
        FAIL() << "a local file was read";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Local files are not sent to the server"), std::string::npos) << e.what();
    }
    // also after a load from memory
    m_connection.LoadDataFromMemory(Sql("LOAD DATA LOCAL INFILE 'x' INTO TABLE ", " (id, name)"), "2\tok\n");
    EXPECT_THROW(m_connection.Execute(Sql("LOAD DATA LOCAL INFILE '" + file.string() + "' INTO TABLE ", " (id, name)")),
                 EDatabaseError);
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"2", "ok"}}));
}

TEST_F(MysqlTable, RollbackUndoesAndCommitKeeps) {
    m_connection.StartTransaction();
    EXPECT_TRUE(m_connection.InTransaction());
    m_connection.Execute(Sql("insert into ", " values (1, 'gone')"));
    m_connection.Rollback();
    EXPECT_FALSE(m_connection.InTransaction());
    m_connection.StartTransaction();
    m_connection.Execute(Sql("insert into ", " values (2, 'kept')"));
    m_connection.Commit();
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"2", "kept"}}));
    EXPECT_EQ(m_connection.Execute(Sql("update ", " set name = 'x'")), 1u);
}

TEST_F(MysqlTable, SetDatabaseAndReconnect) {
    m_connection.SetDatabase("ostrella_test2");
    EXPECT_EQ(m_connection.Query("select database()").Value(0, 0), "ostrella_test2");
    m_connection.Reconnect();
    EXPECT_EQ(m_connection.Query("select database()").Value(0, 0), "ostrella_test2");
    EXPECT_THROW(m_connection.SetDatabase("d_no_such_database"), EDatabaseError);
    m_connection.SetDatabase(test::MariaDbFromEnvironment()->database);
}

}  // namespace
}  // namespace ostrella
