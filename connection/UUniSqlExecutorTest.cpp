// Splitting SQL scripts into statements, and running them against the test MariaDB.
#include "connection/UUniSqlExecutor.h"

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

struct TSplitCase {
    const char* script;
    std::vector<std::string> statements;
};
class SplitSqlScriptCases : public testing::TestWithParam<TSplitCase> {};
// The expected and actual vectors must match exactly, including order and trimming.
TEST_P(SplitSqlScriptCases, Splits) { EXPECT_EQ(SplitSqlScript(GetParam().script), GetParam().statements); }
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitSqlScriptCases,
    testing::Values(
        TSplitCase{"select 1; select 2;", {"select 1", "select 2"}},
        TSplitCase{"select 1\r\n;\r\n\r\nselect 2", {"select 1", "select 2"}},
        TSplitCase{"  ;; ;", {}},
        // delimiters inside quotes, names and comments do not split
        TSplitCase{"insert into t values ('a;b', \"c;d\", 'it''s;', 'x\\';y'); select `a;b` from t",
                   {"insert into t values ('a;b', \"c;d\", 'it''s;', 'x\\';y')", "select `a;b` from t"}},
        TSplitCase{"select 1 -- one; two\n; # three; four\nselect /* five; */ 2",
                   {"select 1 -- one; two", "# three; four\nselect /* five; */ 2"}},
        // "--" without a blank after it is not a comment (1--1 is arithmetic)
        TSplitCase{"select 1--1; select 3", {"select 1--1", "select 3"}},
        // a trailing comment alone is no statement, an executable comment is
        TSplitCase{"select 1;\n-- the end\n", {"select 1"}},
        TSplitCase{"/*!40101 SET NAMES utf8mb4 */;", {"/*!40101 SET NAMES utf8mb4 */"}},
        TSplitCase{"DELIMITER $$\ncreate procedure p() begin select 1; select 2; end$$\ndelimiter ;\nselect 3;",
                   {"create procedure p() begin select 1; select 2; end", "select 3"}}),
    test::RowNameBy([](const TSplitCase& c) { return std::string(c.script).substr(0, 40); }));

class UniSqlExecutor : public testing::Test {
protected:
    void SetUp() override {
        const auto server = test::MariaDbFromEnvironment();
        if (!server) {
            // Under CI a missing server fails the test; elsewhere the test is skipped.
            if (test::UnderCi()) FAIL() << "OSTRELLA_TEST_MYSQL_PORT is not set";
            GTEST_SKIP() << "no test MariaDB (run scripts/test)";
        }
        m_connection.Connect(test::ConnectParamsOf(*server));
        // Each test uses its own table, named after the test, and drops it before use so a
        // leftover from a failed run does no harm.
        m_table = std::string("d_script_") + testing::UnitTest::GetInstance()->current_test_info()->name();
        m_connection.Execute("drop table if exists " + m_table);
    }
    void TearDown() override {
        // The drop is skipped when the connection is no longer open.
        if (m_connection.Connected()) m_connection.Execute("drop table if exists " + m_table);
    }
    TMysqlConnection m_connection;
    std::string m_table;
};

TEST_F(UniSqlExecutor, SecondStatementFailsFirstStays) {
    TUniSqlExecutor executor(&m_connection);
    // Id 1 is already inserted by the statement before this one, so this insert fails on the
    // primary key.
    const std::string failing = "insert into " + m_table + " values (1, 'duplicate')";
    const std::string script = "create table " + m_table + " (id int primary key, t varchar(20));\n" +
                               "insert into " + m_table + " values (1, 'first');\n" + failing + ";\n" + "insert into " +
                               m_table + " values (3, 'never');\n";
    std::vector<std::size_t> done;
    executor.OnAfterExecute = [&](std::size_t index, const std::string&, uint64_t) { done.push_back(index); };
    try {
        executor.Execute(script);
        FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
        // The message joins the failing statement and the server's text with CR LF.
        EXPECT_EQ(std::string(e.what()), failing + "\r\nDuplicate entry '1' for key 'PRIMARY'");
    }
    // Only the create (0) and the first insert (1) are reported; the failing statement and the one
    // after it are not.
    EXPECT_EQ(done, (std::vector<std::size_t>{0, 1}));
    const auto rows = m_connection.Query("select id, t from " + m_table + " order by id");
    // Only the first row exists: the statement after the failing one never ran.
    ASSERT_EQ(rows.RowCount(), 1u);
    EXPECT_EQ(rows.Value(0, 1), "first");
}

TEST_F(UniSqlExecutor, ScriptThatRunsThroughReconnects) {
    TUniSqlExecutor executor;
    // Without a connection, Execute throws before splitting the script.
    EXPECT_THROW(executor.Execute("select 1"), EOstrellaError);
    executor.SetConnection(&m_connection);
    // The user variable marks the current session, so the reconnect after the script can be seen.
    m_connection.Execute("set @marker = 'session'");
    std::vector<uint64_t> affected;
    executor.OnAfterExecute = [&](std::size_t, const std::string&, uint64_t rows) { affected.push_back(rows); };
    EXPECT_TRUE(executor.Execute("create table " + m_table + " (id int);\ninsert into " + m_table +
                                 " values (1), (2);\nselect * from " + m_table + ";\nupdate " + m_table +
                                 " set id = id + 10"));
    // The counts are 0 for the create, 2 for the insert, 0 for the select and 2 for the update.
    EXPECT_EQ(affected, (std::vector<uint64_t>{0, 2, 0, 2}));  // a select changes no rows
    // A new session: the user variable is gone.
    EXPECT_TRUE(m_connection.Query("select @marker").IsNull(0, 0));
    // The update turned ids 1 and 2 into 11 and 12, whose sum is 23.
    EXPECT_EQ(m_connection.Query("select sum(id) from " + m_table).Value(0, 0), "23");
}

}  // namespace
}  // namespace ostrella
