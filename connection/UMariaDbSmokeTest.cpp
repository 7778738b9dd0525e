// Proves that the test server scripts/test starts is reachable through Connector/C.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <mysql.h>

#include "testsupport/UTestSupport.h"

namespace {

// The deleter lets the unique_ptr close the handle on every way out of a test, including an ASSERT
// that returns early, so no connection is left open.
struct TCloser {
    void operator()(MYSQL* h) const { mysql_close(h); }
};

TEST(MariaDbSmoke, SelectNowAnswers) {
    OSTRELLA_REQUIRE_MARIADB(server);
    std::unique_ptr<MYSQL, TCloser> handle(mysql_init(nullptr));
    ASSERT_TRUE(handle);
    ASSERT_TRUE(mysql_real_connect(handle.get(), server.host.c_str(), server.user.c_str(),
                                   server.password.c_str(), server.database.c_str(), server.port, nullptr, 0))
        << mysql_error(handle.get());
    ASSERT_EQ(mysql_query(handle.get(), "select now()"), 0) << mysql_error(handle.get());
    MYSQL_RES* result = mysql_store_result(handle.get());
    ASSERT_NE(result, nullptr);
    MYSQL_ROW row = mysql_fetch_row(result);
    ASSERT_NE(row, nullptr);
    // "yyyy-mm-dd hh:mm:ss"
    EXPECT_EQ(std::string(row[0]).size(), 19u) << row[0];
    mysql_free_result(result);
}

TEST(MariaDbSmoke, WrongPasswordIsRefused) {
    OSTRELLA_REQUIRE_MARIADB(server);
    std::unique_ptr<MYSQL, TCloser> handle(mysql_init(nullptr));
    // Adding "x" makes the password differ from the configured one whatever that is, so the server
    // must refuse the logon and mysql_real_connect must return null.
    EXPECT_EQ(mysql_real_connect(handle.get(), server.host.c_str(), server.user.c_str(),
                                 (server.password + "x").c_str(), server.database.c_str(), server.port, nullptr, 0),
              nullptr);
    // 1045 is the server's access-denied error, so the refusal is shown to come from the password
    // check and not from an unreachable host or a missing database.
    EXPECT_EQ(mysql_errno(handle.get()), 1045u) << mysql_error(handle.get());
}

}  // namespace
