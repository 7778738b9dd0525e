// The test servers a QTest case needs: without one the case skips, under CI it fails.
#pragma once

#include <QtTest>

#include "testsupport/UTestSupport.h"

// Puts the test server's address into `var`; skips without one, fails under CI.
#define REQUIRE_MARIADB(var)                                                                 \
    const auto var##_opt = ::ostrella::test::MariaDbFromEnvironment();                      \
    if (!var##_opt) {                                                                        \
        if (::ostrella::test::UnderCi()) QFAIL("OSTRELLA_TEST_MYSQL_PORT is not set");       \
        QSKIP("no test MariaDB (run scripts/test)");                                         \
    }                                                                                        \
    const ::ostrella::test::TMariaDbAddress& var = *var##_opt

#define REQUIRE_SSHD(var)                                                                    \
    const auto var##_opt = ::ostrella::test::SshdFromEnvironment();                         \
    if (!var##_opt) {                                                                        \
        if (::ostrella::test::UnderCi()) QFAIL("OSTRELLA_TEST_SSH_PORT is not set");         \
        QSKIP("no test SSH server (run scripts/test)");                                      \
    }                                                                                        \
    const ::ostrella::test::TSshdAddress& var = *var##_opt
