// Replace against the real MariaDB: on a transactional table the emptying and the new rows are
// one transaction that only AfterWork commits, so an aborted run leaves the old rows; a
// non-transactional table is emptied at once.
#include "writer/UUniDBWriter.h"

#include <gtest/gtest.h>

#include "connection/UConnectionTestHelper.h"
#include "connection/UMysqlConnection.h"
#include "schema/UMysqlDBDictionary.h"
#include "schema/UTableStruct.h"
#include "writer/UMysqlWriter.h"
#include "writer/UTableStructFill.h"

namespace ostrella {
namespace {

// Each instance pairs an engine with whether a Replace on it should run as one transaction.
struct TEngineCase {
    const char* engine;
    bool oneTransaction;
};
// PrintTo lets test messages show the engine name in place of raw bytes.
void PrintTo(const TEngineCase& c, std::ostream* os) { *os << c.engine; }

class ReplaceTransaction : public testing::TestWithParam<TEngineCase> {
protected:
    void SetUp() override {
        const auto server = test::MariaDbFromEnvironment();
        // Without a server the suite is skipped locally but fails under CI.
        if (!server) {
            if (test::UnderCi()) FAIL() << "OSTRELLA_TEST_MYSQL_PORT is not set; scripts/test starts the server";
            GTEST_SKIP() << "no test MariaDB (run scripts/test)";
        }
        m_server = *server;
        m_connection.Connect(test::ConnectParamsOf(m_server));
        // The observer is a second session, so Seen shows only what other sessions can see, not
        // uncommitted work on m_connection.
        m_observer.Connect(test::ConnectParamsOf(m_server));
        m_dictionary.SetConnection(&m_connection);
        m_table = std::string("wr_replace_") + GetParam().engine;
        // The table is recreated for each test with the two old rows 101 and 102, so no result
        // depends on an earlier test.
        m_connection.Execute("drop table if exists " + m_table);
        m_connection.Execute("create table " + m_table + " (id int not null primary key, name varchar(20)) engine=" +
                             GetParam().engine + " charset=utf8mb4");
        m_connection.Execute("insert into " + m_table + " values (101,'old'),(102,'old')");
    }

    void StartReplace(const std::string& loadType = "Replace") {
        m_struct = std::make_unique<TDBTableStruct>();
        m_struct->SetDBType("Mysql");
        m_struct->Schema = m_server.database;
        m_struct->TableName = m_table;
        m_struct->LoadType = loadType;
        // FillStruct fills FieldNames; without them BeforeWork would throw "FieldNames is not
        // init.".
        FillStruct(*m_struct, m_connection, m_dictionary);
        m_writer.SetConnection(&m_connection);
        m_writer.SetTableStruct(m_struct.get());
        m_writer.BeforeWork();
    }

    void WriteRows(int count) {
        for (int id = 1; id <= count; ++id) {
            m_writer.NewRow();
            m_writer.SetValue(0, std::to_string(id));
            m_writer.SetValue(1, "new");
            m_writer.Write();
        }
        // FlushBatch sends any buffered rows, so Seen reflects what the server holds and not what
        // the strategy still keeps.
        m_writer.FlushBatch();
    }

    // The rows another session sees, as "id,name".
    std::vector<std::string> Seen() {
        const TMysqlResult r = m_observer.Query("select id, name from " + m_table + " order by id");
        std::vector<std::string> rows;
        for (std::size_t i = 0; i < r.RowCount(); ++i) rows.push_back(r.Value(i, 0) + "," + r.Value(i, 1));
        return rows;
    }

    test::TMariaDbAddress m_server;
    TMysqlConnection m_connection;
    TMysqlConnection m_observer;
    TMysqlDBDictionary m_dictionary;
    std::unique_ptr<TDBTableStruct> m_struct;
    TMysqlWriter m_writer;
    std::string m_table;
};

const std::vector<std::string> kOld = {"101,old", "102,old"};
const std::vector<std::string> kNew = {"1,new", "2,new", "3,new"};

TEST_P(ReplaceTransaction, OtherSessionsSeeTheOldRowsUntilTheCommit) {
    StartReplace();
    EXPECT_EQ(m_writer.WritesInOneTransaction(), GetParam().oneTransaction);
    WriteRows(3);
    // On InnoDB the observer still sees the old rows before the commit. MyISAM was emptied at
    // once, so its new rows are visible already.
    EXPECT_EQ(Seen(), GetParam().oneTransaction ? kOld : kNew);
    m_writer.AfterWork();
    EXPECT_FALSE(m_writer.WritesInOneTransaction());
    EXPECT_EQ(Seen(), kNew);
}

TEST_P(ReplaceTransaction, AbortLeavesTheOldRowsOnlyWhereATransactionHoldsThem) {
    StartReplace();
    WriteRows(3);
    // AbortWork returns true only where a transaction was rolled back. On MyISAM it finishes
    // through AfterWork and the new rows remain.
    EXPECT_EQ(m_writer.AbortWork(), GetParam().oneTransaction);
    EXPECT_EQ(Seen(), GetParam().oneTransaction ? kOld : kNew);
    // The connection is free for the next work: no transaction is left open.
    EXPECT_FALSE(m_connection.InTransaction());
}

TEST_P(ReplaceTransaction, AppendIsNeverOneTransaction) {
    StartReplace("Append");
    EXPECT_FALSE(m_writer.WritesInOneTransaction());
    WriteRows(3);
    EXPECT_FALSE(m_writer.AbortWork());
    // Append never empties the table, so the new rows join the old ones; ordering by id puts 1 to
    // 3 first.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"1,new", "2,new", "3,new", "101,old", "102,old"}));
}

// The name generator gives the instances the engine names "InnoDB" and "MyISAM".
INSTANTIATE_TEST_SUITE_P(Engines, ReplaceTransaction,
                         testing::Values(TEngineCase{"InnoDB", true}, TEngineCase{"MyISAM", false}),
                         [](const auto& test) { return std::string(test.param.engine); });

}  // namespace
}  // namespace ostrella
