// Values as everyday XML writes them, imported by the program into the test MariaDB: amounts in
// US and European notation, scientific notation, Boolean words beside 1 and 0, day-first dates
// and feed dates. Each case imports one column of twelve records (the first ten are the sample
// the import decides a column's notation from) and checks the table value by value, the exit
// code and, for a rejected value, the reason in the run log.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/UImportRun.h"
#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"

namespace {

using ostrella::test::Crlf;
using ostrella::test::ReadFileBytes;
using ostrella::test::RunOstrella;
using ostrella::test::TDb;
using ostrella::test::TResult;
using ostrella::test::TTempDir;

struct TValueCase {
    const char* label;
    const char* columnType;  // of the table's column v
    const char* format;      // the field's date format ("" for none)
    std::vector<std::string> values;
    std::vector<std::string> expected;  // "id|v" in id order: every row the table must hold
    int exitCode;
    const char* logText;  // a text the run log must hold ("" for none)
};

class ImportValues : public testing::TestWithParam<TValueCase> {};

TEST_P(ImportValues, StoresEveryValueAsWritten) {
    OSTRELLA_REQUIRE_MARIADB(server);
    const auto& c = GetParam();
    const std::string table = std::string("values_") + c.label;
    TTempDir dir;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
    for (std::size_t i = 0; i < c.values.size(); ++i)
        xml += "  <row><id>" + std::to_string(i + 1) + "</id><v>" + c.values[i] + "</v></row>\n";
    dir.Write("in.xml", xml + "</rows>\n");
    dir.Write("in.xif", Crlf({"[Load]", "SourceFile=in.xml", "DataItem=<rows>|<row>", "Sublevel=1", "DestTable=" + table,
                              "LoadType=0", "DestFields=id*int**|v*" + std::string(c.columnType) + "*" + c.format + "*",
                              "ErrorsToAllow=50"}));
    TDb db(server);
    db.Exec("DROP TABLE IF EXISTS " + table);
    db.Exec("CREATE TABLE " + table + " (id INT NOT NULL PRIMARY KEY, v " + c.columnType + ") CHARACTER SET utf8mb4");

    const TResult r = RunOstrella(server, dir.Path(), "in.xif");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.log << r.stderrText;
    EXPECT_EQ(db.Rows("SELECT id, v FROM " + table + " ORDER BY id"), c.expected) << r.log;
    if (*c.logText) {
        EXPECT_NE(r.log.find(c.logText), std::string::npos) << r.log;
    }
    db.Exec("DROP TABLE IF EXISTS " + table);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, ImportValues,
    testing::Values(
        // US amounts: the sample shows a decimal point, so "1,299" is 1299 and a later decimal
        // comma is a rejected row, never a thousandth of the amount.
        TValueCase{"us_amounts",
                   "decimal(12,2)",
                   "",
                   {"1,299.00", "12,500.75", "45.10", "1,299", "7.00", "8", "9.5", "10.00", "-1,000.25", "$1,234.50",
                    "2,000.50", "45,00"},
                   {"1|1299.00", "2|12500.75", "3|45.10", "4|1299.00", "5|7.00", "6|8.00", "7|9.50", "8|10.00",
                    "9|-1000.25", "10|1234.50", "11|2000.50"},
                   1,
                   "'45,00' is written with a decimal comma, but the numbers of this column use a decimal point"},
        // European amounts: the first value reads either way, the sample says "." groups thousands.
        TValueCase{"european_amounts",
                   "decimal(12,2)",
                   "",
                   {"1.000", "1.299,00", "45,00", "12.500,75", "2.5", "7,00", "8", "9,5", "10,00", "12,5-", "0,5",
                    "3.25"},
                   {"1|1000.00", "2|1299.00", "3|45.00", "4|12500.75", "5|2.50", "6|7.00", "7|8.00", "8|9.50",
                    "9|10.00", "10|-12.50", "11|0.50", "12|3.25"},
                   0,
                   ""},
        // "1E3" is a thousand, and the plain numbers after it stay decimal.
        TValueCase{"scientific_notation",
                   "int",
                   "",
                   {"1E3", "250", "17", "2E2", "7", "8", "9", "10", "11", "12", "250", "5E1"},
                   {"1|1000", "2|250", "3|17", "4|200", "5|7", "6|8", "7|9", "8|10", "9|11", "10|12", "11|250",
                    "12|50"},
                   0,
                   ""},
        TValueCase{"hexadecimal",
                   "int",
                   "",
                   {"1A", "FF", "10", "1E3", "0", "1", "2", "3", "4", "5", "0x20", "A0"},
                   {"1|26", "2|255", "3|16", "4|483", "5|0", "6|1", "7|2", "8|3", "9|4", "10|5", "11|32", "12|160"},
                   0,
                   ""},
        // Boolean words and 1/0 side by side, as XML Schema booleans are written.
        TValueCase{"booleans",
                   "tinyint(1)",
                   "",
                   {"true", "1", "0", "false", "yes", "no", "Y", "N", "TRUE", "0", "1", "false"},
                   {"1|1", "2|1", "3|0", "4|0", "5|1", "6|0", "7|1", "8|0", "9|1", "10|0", "11|1", "12|0"},
                   0,
                   ""},
        // Day-first dates: the ambiguous ones are day-first too, before and after the sample.
        TValueCase{"day_first_dates",
                   "date",
                   "Auto Detect",
                   {"25/12/2024", "01/02/2024", "13/01/2024", "03/04/2024", "05/06/2024", "", "28/02/2024", "01/03/2024",
                    "02/03/2024", "03/03/2024", "07/08/2024", "11/12/2024"},
                   {"1|2024-12-25", "2|2024-02-01", "3|2024-01-13", "4|2024-04-03", "5|2024-06-05", "6|NULL",
                    "7|2024-02-28", "8|2024-03-01", "9|2024-03-02", "10|2024-03-03", "11|2024-08-07",
                    "12|2024-12-11"},
                   0,
                   ""},
        // Feed dates: RFC 822 with zone names, and ISO 8601 with fractions of any length.
        TValueCase{"rss_dates",
                   "datetime",
                   "Auto Detect",
                   {"Sun, 10 Mar 2024 12:00:00 GMT", "Mon, 11 Mar 2024 08:30:00 EST", "Tue, 12 Mar 2024 09:00:00 +0100",
                    "Wed, 13 Mar 2024 10:00:00 UT", "Thu, 14 Mar 2024 11:00:00 Z", "Fri, 15 Mar 2024 12:00:00 PDT",
                    "Sat, 16 Mar 2024 13:00:00 CST", "Sun, 17 Mar 2024 14:00:00 MDT", "Mon, 18 Mar 2024 15:00:00 UTC",
                    "Tue, 19 Mar 2024 16:00:00 EDT", "Wed, 20 Mar 2024 17:00:00 GMT", "Thu, 21 Mar 2024 18:00:00 PST"},
                   {"1|2024-03-10 12:00:00", "2|2024-03-11 08:30:00", "3|2024-03-12 09:00:00", "4|2024-03-13 10:00:00",
                    "5|2024-03-14 11:00:00", "6|2024-03-15 12:00:00", "7|2024-03-16 13:00:00", "8|2024-03-17 14:00:00",
                    "9|2024-03-18 15:00:00", "10|2024-03-19 16:00:00", "11|2024-03-20 17:00:00",
                    "12|2024-03-21 18:00:00"},
                   0,
                   ""},
        TValueCase{"iso_fractions",
                   "datetime(6)",
                   "Auto Detect",
                   {"2024-03-10T12:00:00.123456Z", "2024-03-10T12:00:01.5Z", "2024-03-10T12:00:02Z",
                    "2024-03-10T12:00:03.12Z", "2024-03-10T12:00:04.1234Z", "2024-03-10T12:00:05.123456789Z",
                    "2024-03-10T12:00:06.000001Z", "2024-03-10T12:00:07Z", "2024-03-10T12:00:08.9Z",
                    "2024-03-10T12:00:09.123Z", "2024-03-10T12:00:10.25Z", "2024-03-10T12:00:11Z"},
                   {"1|2024-03-10 12:00:00.123456", "2|2024-03-10 12:00:01.500000", "3|2024-03-10 12:00:02.000000",
                    "4|2024-03-10 12:00:03.120000", "5|2024-03-10 12:00:04.123400", "6|2024-03-10 12:00:05.123456",
                    "7|2024-03-10 12:00:06.000001", "8|2024-03-10 12:00:07.000000", "9|2024-03-10 12:00:08.900000",
                    "10|2024-03-10 12:00:09.123000", "11|2024-03-10 12:00:10.250000", "12|2024-03-10 12:00:11.000000"},
                   0,
                   ""}),
    ostrella::test::NameBy([](const TValueCase& c) { return c.label; }));

}  // namespace
