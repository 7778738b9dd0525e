// Write strategies against the real MariaDB: how many array executions a run of rows takes, when
// the row-by-row strategy commits, and the row-by-row fallback after a failed batch.
#include "writer/UDBWriteExecutor.h"

#include <gtest/gtest.h>

#include "connection/UConnectionTestHelper.h"
#include "connection/UMysqlConnection.h"
#include "schema/UMysqlDBDictionary.h"
#include "schema/UTableStruct.h"
#include "util/UErrors.h"
#include "writer/UMysqlWriter.h"
#include "writer/UTableStructFill.h"

namespace ostrella {
namespace {

class ExecutorDb : public testing::Test {
protected:
    void Connect(const test::TMariaDbAddress& server) {
        m_server = server;
        m_connection.Connect(test::ConnectParamsOf(server));
        m_connection.Execute("SET SESSION sql_mode='STRICT_TRANS_TABLES,NO_ENGINE_SUBSTITUTION'");
        m_observer.Connect(test::ConnectParamsOf(server));
        m_dictionary.SetConnection(&m_connection);
    }

    void MakeTable(const std::string& table) {
        m_connection.Execute("drop table if exists " + table);
        m_connection.Execute("create table " + table +
                             " (id int not null primary key, name varchar(20)) engine=InnoDB charset=utf8mb4");
    }

    // A writer of the test table, started (BeforeWork done).
    std::unique_ptr<TMysqlWriter> StartWriter(const std::string& table, const std::string& mode, bool background) {
        m_struct = std::make_unique<TDBTableStruct>();
        m_struct->SetDBType("Mysql");
        m_struct->Schema = m_server.database;
        m_struct->TableName = table;
        m_struct->LoadType = "Append";
        FillStruct(*m_struct, m_connection, m_dictionary);
        auto writer = std::make_unique<TMysqlWriter>();
        writer->SetForcedWriteMode(mode);
        writer->SetConnection(&m_connection);
        writer->SetTableStruct(m_struct.get());
        writer->SetBackgroundSend(background);
        writer->BeforeWork();
        return writer;
    }

    static void WriteRow(TDataWriter& writer, int id, const std::string& name) {
        writer.NewRow();
        writer.SetValue(0, std::to_string(id));
        writer.SetValue(1, name);
        writer.Write();
    }

    // What another session sees: only committed rows.
    long Visible(const std::string& table) {
        return std::stol(m_observer.Query("select count(*) from " + table).Value(0, 0));
    }

    test::TMariaDbAddress m_server;
    TMysqlConnection m_connection;
    TMysqlConnection m_observer;
    TMysqlDBDictionary m_dictionary;
    std::unique_ptr<TDBTableStruct> m_struct;
};

// Two fields weigh 2, so a batch holds 1000 rows: full batches go out in Write, the rest in
// FlushBatch, and every row arrives once.
struct TBatchCase {
    int rows;
    int executionsBeforeFlush;
    int executionsAfterFlush;
};
void PrintTo(const TBatchCase& c, std::ostream* os) { *os << c.rows << " rows"; }

class BatchExecutions : public ExecutorDb, public testing::WithParamInterface<TBatchCase> {};

TEST_P(BatchExecutions, SendFullBatchesInWriteAndTheRestInFlushBatch) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    MakeTable("wx_batches");
    auto writer = StartWriter("wx_batches", "", false);
    auto* batch = dynamic_cast<TBatchOperateExecutor*>(writer->Executor());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->BatchSize(), 1000);
    for (int id = 1; id <= GetParam().rows; ++id) WriteRow(*writer, id, "n" + std::to_string(id));
    EXPECT_EQ(batch->ExecutionCount(), GetParam().executionsBeforeFlush);
    writer->FlushBatch();
    EXPECT_EQ(batch->ExecutionCount(), GetParam().executionsAfterFlush);
    writer->AfterWork();
    const std::string expected = std::to_string(GetParam().rows);
    const TMysqlResult r = m_connection.Query("select count(*), count(distinct id), coalesce(max(id), 0) from wx_batches");
    EXPECT_EQ(r.Value(0, 0), expected);
    EXPECT_EQ(r.Value(0, 1), expected);
    EXPECT_EQ(r.Value(0, 2), expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, BatchExecutions,
                         testing::Values(TBatchCase{2500, 2, 3}, TBatchCase{2000, 2, 2}, TBatchCase{0, 0, 0}),
                         [](const auto& test) { return std::to_string(test.param.rows) + "_rows"; });

// A sent batch is committed at once, in a transaction of its own, whether the session commits each
// statement itself or not (on a cluster an array under autocommit would commit row by row).
class BatchCommit : public ExecutorDb, public testing::WithParamInterface<bool> {};

TEST_P(BatchCommit, AnotherSessionSeesEachSentBatch) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    MakeTable("wx_batch_commit");
    m_connection.Execute(GetParam() ? "SET autocommit=1" : "SET autocommit=0");
    auto writer = StartWriter("wx_batch_commit", "", false);
    for (int id = 1; id <= 1500; ++id) WriteRow(*writer, id, "n");
    EXPECT_EQ(Visible("wx_batch_commit"), 1000);
    writer->FlushBatch();
    EXPECT_EQ(Visible("wx_batch_commit"), 1500);
    writer->AfterWork();
    EXPECT_EQ(Visible("wx_batch_commit"), 1500);
}

INSTANTIATE_TEST_SUITE_P(Autocommit, BatchCommit, testing::Bool(),
                         [](const auto& test) { return test.param ? "on" : "off"; });

// The row-by-row strategy commits every 50 rows (MySQL's commit count) and the rest at the end:
// another session sees the rows in steps of 50.
TEST_F(ExecutorDb, RowByRowCommitsEveryFiftyRows) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    MakeTable("wx_commits");
    auto writer = StartWriter("wx_commits", "one_by_one", false);
    ASSERT_EQ(dynamic_cast<TOneByOneExecutor*>(writer->Executor())->CommitCount(), 50);
    std::vector<std::pair<int, long>> seen;
    for (int id = 1; id <= 120; ++id) {
        WriteRow(*writer, id, "n");
        if (id == 49 || id == 50 || id == 99 || id == 100 || id == 120) seen.emplace_back(id, Visible("wx_commits"));
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, long>>{{49, 0}, {50, 50}, {99, 50}, {100, 100}, {120, 100}}));
    writer->AfterWork();
    EXPECT_EQ(Visible("wx_commits"), 120);
}

// A batch whose array execution fails (row 5 repeats the key of row 3) is undone and run again
// row by row: every good row is written once, only row 5 is rejected.
class BatchFallback : public ExecutorDb, public testing::WithParamInterface<bool> {};

TEST_P(BatchFallback, WritesEachGoodRowOnceAndRejectsOnlyTheBadOne) {
    OSTRELLA_REQUIRE_MARIADB(server);
    Connect(server);
    MakeTable("wx_fallback");
    auto writer = StartWriter("wx_fallback", "", GetParam());
    for (int row = 1; row <= 10; ++row) WriteRow(*writer, row == 5 ? 3 : row, "r" + std::to_string(row));
    try {
        writer->FlushBatch();
        FAIL() << "the duplicate key was accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Write error at index:  5");
    }
    EXPECT_EQ(writer->GetErrorCount(), 1);
    EXPECT_EQ(writer->GetErrorRows(), "\r\n3,'r5'");
    EXPECT_NE(writer->GetErrorMessage().find("At: 5, "), std::string::npos) << writer->GetErrorMessage();
    writer->AfterWork();
    const TMysqlResult rows = m_connection.Query("select id, name from wx_fallback order by id");
    std::vector<std::string> lines;
    for (std::size_t r = 0; r < rows.RowCount(); ++r) lines.push_back(rows.Value(r, 0) + "," + rows.Value(r, 1));
    EXPECT_EQ(lines, (std::vector<std::string>{"1,r1", "2,r2", "3,r3", "4,r4", "6,r6", "7,r7", "8,r8", "9,r9",
                                               "10,r10"}));
}

INSTANTIATE_TEST_SUITE_P(Sending, BatchFallback, testing::Bool(),
                         [](const auto& test) { return test.param ? "background" : "same_thread"; });

}  // namespace
}  // namespace ostrella
