// The command line's password arguments: recognised by name and blanked in the argument memory.
#include "app/UCmdLineProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/UParamNames.h"

namespace ostrella {
namespace {

// Each case pairs one argument with the exact text expected in its place afterwards; the value's
// characters become 'x' one for one, so "s3cret" (6 characters) becomes "xxxxxx" and the argument
// keeps its length.
struct THideCase {
    const char* argument;
    const char* shown;  // what the process's argument memory holds afterwards
};

class HideSecretArgument : public testing::TestWithParam<THideCase> {};

TEST_P(HideSecretArgument, KeepsTheNameAndBlanksTheValue) {
    // The secret sits between two ordinary arguments, so the test also shows that its neighbours
    // and the program name are left as they were.
    std::vector<std::string> storage = {"ostrella", "session=a.xif", GetParam().argument, "logfile=r.log"};
    std::vector<char*> argv;
    // The pointers point into the strings' own buffers, so the in-place blanking done by
    // HideSecretArguments is read back through argv; the count passed excludes the trailing null.
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    HideSecretArguments(static_cast<int>(storage.size()), argv.data());
    EXPECT_STREQ(argv[2], GetParam().shown);
    EXPECT_STREQ(argv[0], "ostrella");
    EXPECT_STREQ(argv[1], "session=a.xif");
    EXPECT_STREQ(argv[3], "logfile=r.log");
}

// Cases cover a name in mixed case, a value holding '=' and a space, a leading quote (the closing
// quote is blanked too), an empty value, a name alone, "password" used as a value, and an argument
// starting with '='.
INSTANTIATE_TEST_SUITE_P(
    Cases, HideSecretArgument,
    testing::Values(THideCase{"mysql_password=s3cret", "mysql_password=xxxxxx"},
                    THideCase{"password=s3cret", "password=xxxxxx"},
                    THideCase{"MYSQL_Password=a=b c", "MYSQL_Password=xxxxx"},
                    THideCase{"\"mysql_password=quoted value\"", "\"mysql_password=xxxxxxxxxxxxx"},
                    THideCase{"mysql_password=", "mysql_password="},
                    THideCase{"mysql_username=password", "mysql_username=password"},
                    THideCase{"mysql_password", "mysql_password"},
                    THideCase{"=password", "=password"}),
    test::RowNameBy([](const THideCase& c) { return std::string(c.argument); }));

}  // namespace
}  // namespace ostrella
