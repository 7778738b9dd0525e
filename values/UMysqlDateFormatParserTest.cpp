// MySQL date formats: translation both ways, the str_to_date format, value rewriting, and every
// format of the table against the real server in strict mode.
#include "values/UMysqlDateFormatParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include <mysql.h>

#include "testsupport/UParamNames.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

// One row of the included sample table: a native format, a value written in that format, and the
// canonical text the value must read as. The server tests compare what the server shows against
// this canonical text after ColumnAndShown pads it.
struct TSample {
    const char* format;
    const char* value;
    const char* canonical;
};

// Each row of the included table becomes one instance of the ServerSample tests, named by its
// format.
const TSample kSamples[] = {
#include "values/testdata/DateSamples.inc"
};

// An input and its expected output for the one-way format transformations TranslateFormat and
// DbFormatOf.
struct TTextCase {
    const char* input;
    const char* output;
};

// ---------------------------------------------------------------------------------------------
// Translation

class TranslateFormat : public testing::TestWithParam<TTextCase> {};

// Each row uses a fresh parser. A format without separators ("yyyymmddhh24miss") still translates
// token by token, and zone parts such as TZR pass through untouched here; only DbFormatOf removes
// them.
TEST_P(TranslateFormat, GivesTheMysqlFormat) {
    const TMysqlDateFormatParser parser;
    EXPECT_EQ(parser.TranslateFormat(GetParam().input), GetParam().output);
}

// Besides native formats, a "%" format and the ISODate and Excel names must come back unchanged.
// Each row is named by its input text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranslateFormat,
    testing::Values(TTextCase{"yyyy-mm-dd hh24:mi:ss", "%Y-%m-%d %H:%i:%s"},
                    TTextCase{"mm/dd/yy hh:mi:ss AM", "%m/%d/%y %h:%i:%s %p"},
                    TTextCase{"yyyy-mm-dd AM hh:mi:ss", "%Y-%m-%d %p %h:%i:%s"},
                    TTextCase{"yyyymmddhh24miss", "%Y%m%d%H%i%s"},
                    TTextCase{"yyyy-mm-dd hh24:mi:ss.fffffff TZR", "%Y-%m-%d %H:%i:%s.%f TZR"},
                    TTextCase{"dy, dd mon yyyy hh24:mi:ss TZR", "%w, %d %M %Y %H:%i:%s TZR"},
                    TTextCase{"dy mon dd yyyy hh24:mi:ss GMTTZR", "%w %M %d %Y %H:%i:%s GMTTZR"},
                    TTextCase{"yyyy-mm-dd hh24:mi:ss.fff", "%Y-%m-%d %H:%i:%s.%f"},
                    TTextCase{"%Y-%m-%d %H:%i:%s.%f", "%Y-%m-%d %H:%i:%s.%f"},
                    TTextCase{"ISODate", "ISODate"}, TTextCase{"Excel DateTime", "Excel DateTime"},
                    TTextCase{"dd-mon-yy", "%d-%M-%y"}, TTextCase{"dd-mm-yy", "%d-%m-%y"}),
    test::RowNameBy([](const TTextCase& c) { return std::string(c.input); }));

// Translating a translation again must give the same text. This keeps a "%" format already stored
// in a session file from changing on a second pass; a failure names the table entry.
TEST(MysqlTranslateFormat, LeavesEveryTranslatedFormatOfTheTableAsItIs) {
    const TMysqlDateFormatParser parser;
    for (const auto& entry : DateFormatTable()) {
        const std::string once = parser.TranslateFormat(entry.Format);
        EXPECT_EQ(parser.TranslateFormat(once), once) << entry.Format;
    }
}

class DbFormatOf : public testing::TestWithParam<TTextCase> {};

// DbFormatOf is called with its default fieldType of 0.
TEST_P(DbFormatOf, GivesTheStrToDateFormat) {
    const TMysqlDateFormatParser parser;
    EXPECT_EQ(parser.DbFormatOf(GetParam().input), GetParam().output);
}

// The weekday goes together with its comma: "%w, %d …" becomes "%d …". "GMTTZR" keeps its literal
// "GMT", and "%H:%i:%s %p" loses %p because %H already reads the 24-hour clock.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbFormatOf,
    testing::Values(TTextCase{"%Y-%m-%d %H:%i:%s", "%Y-%m-%d %H:%i:%s"},
                    TTextCase{"%m/%d/%y %h:%i:%s %p", "%m/%d/%y %h:%i:%s %p"},
                    TTextCase{"%Y-%m-%d %p %h:%i:%s", "%Y-%m-%d %h:%i:%s %p"},
                    TTextCase{"%Y-%m-%d %H:%i:%s.%f TZR", "%Y-%m-%d %H:%i:%s.%f"},
                    TTextCase{"%w, %d %M %Y %H:%i:%s TZR", "%d %M %Y %H:%i:%s"},
                    TTextCase{"%w %M %d %H:%i:%s TZR %Y", "%M %d %H:%i:%s %Y"},
                    TTextCase{"%w %M %d %Y %H:%i:%s GMTTZR", "%M %d %Y %H:%i:%s GMT"},
                    TTextCase{"ISODate", "%Y-%m-%dT%H:%i:%s.%f"}, TTextCase{"Excel DateTime", "%Y-%m-%d %H:%i:%s"},
                    TTextCase{"Excel Date", "%Y-%m-%d"}, TTextCase{"Excel Time", "%H:%i:%s"},
                    TTextCase{"%H:%i:%s %p", "%H:%i:%s"}, TTextCase{"%Y%m", "%Y%m%d"},
                    TTextCase{"%Y-%m", "%Y-%m-%d"},
                    // No str_to_date call for these: their values are sent in canonical form.
                    TTextCase{"detect per record", ""}, TTextCase{"Auto Detect", ""}),
    test::RowNameBy([](const TTextCase& c) { return std::string(c.input); }));

// Letter case decides the specifier, so %m (month number) and %M (month name) are two formats. A
// value written for one of them must throw EConvertError when read with the other.
TEST(MysqlDateFormats, LetterCaseOfSpecifiersKeepsFormatsApart) {
    TMysqlDateFormatParser parser;
    EXPECT_EQ(parser.NativeOfDbFormat("%d-%m-%y"), "dd-mm-yy");
    EXPECT_EQ(parser.NativeOfDbFormat("%d-%M-%y"), "dd-mon-yy");
    // Upper-case %D and %Y together have no native counterpart, so nullopt comes back instead of a
    // near match.
    EXPECT_EQ(parser.NativeOfDbFormat("%D-%M-%Y"), std::nullopt);
    EXPECT_EQ(parser.DbDateValue("01-06-14", "%d-%m-%y").Text, "2014-06-01");
    EXPECT_EQ(parser.DbDateValue("01-Jun-14", "%d-%M-%y").Text, "2014-06-01");
    EXPECT_THROW(parser.DbDateValue("01-Jun-14", "%d-%m-%y"), EConvertError);
    EXPECT_THROW(parser.DbDateValue("01-06-14", "%d-%M-%y"), EConvertError);
    // The same with hour letters: %H reads 0-23, %h with %p the 12-hour clock.
    EXPECT_EQ(parser.NativeOfDbFormat("%Y-%m-%d %H:%i:%s"), "yyyy-mm-dd hh24:mi:ss");
    // %h without %p is a 12-hour clock with no AM/PM part, and no native format corresponds to it.
    EXPECT_EQ(parser.NativeOfDbFormat("%Y-%m-%d %h:%i:%s"), std::nullopt);
}

// Building a set from the choices and comparing sizes proves that no choice appears twice. The two
// day-month-year formats that differ only in the case of M must both be present.
TEST(MysqlDateFormats, ChoicesStartWithAutoDetectAndListEachFormatOnce) {
    TMysqlDateFormatParser parser;
    const auto& choices = parser.FormatChoices();
    ASSERT_FALSE(choices.empty());
    EXPECT_EQ(choices.front(), "Auto Detect");
    const std::set<std::string> unique(choices.begin(), choices.end());
    EXPECT_EQ(unique.size(), choices.size());
    EXPECT_TRUE(unique.count("%d-%m-%y") == 1 && unique.count("%d-%M-%y") == 1);
    // All fraction lengths share one MySQL format; it reads back as the last of them.
    EXPECT_EQ(parser.NativeOfDbFormat("%Y-%m-%d %H:%i:%s.%f"), "yyyy-mm-dd hh24:mi:ss.fffffffff");
    // A one-digit fraction is padded to six digits: ".5" gives ".500000".
    EXPECT_EQ(parser.DbDateValue("2014-06-01 10:20:30.5", "%Y-%m-%d %H:%i:%s.%f").Text, "2014-06-01 10:20:30.500000");
    EXPECT_EQ(parser.DefaultDbFormat(), "%Y-%m-%d %H:%i:%s");
    EXPECT_EQ(parser.ClassName(), "TMysqlDateFormatParser");
}

// Every offered choice must have a canonical reading, and so must "detect per record". A format
// that ends at the hour and an SQL expression have none.
TEST(MysqlDateFormats, EveryOfferedChoiceHasACanonicalReading) {
    TMysqlDateFormatParser parser;
    for (const auto& choice : parser.FormatChoices()) EXPECT_TRUE(parser.IsCanonicalFormat(choice)) << choice;
    EXPECT_TRUE(parser.IsCanonicalFormat("detect per record"));
    EXPECT_FALSE(parser.IsCanonicalFormat("%d.%m.%Y %H"));
    EXPECT_FALSE(parser.IsCanonicalFormat("date_add(ParamName, interval 1 day)"));
}

// Every entry except the last four contains TZR. The loop bound i + 4 < size stops exactly before
// those four extras, which begin with the seven-digit fraction format and end with "dy, dd mon
// yyyy".
TEST(MysqlDateFormats, ConvertFormatsHoldTheZoneFormatsThenTheFourExtras) {
    const TMysqlDateFormatParser parser;
    const auto& list = parser.ConvertFormats();
    ASSERT_GE(list.size(), 4u);
    EXPECT_EQ(list.front(), "dd/mon/yyyy:hh24:mi:ss TZR");
    EXPECT_EQ(list[list.size() - 4], "yyyy-mm-dd hh24:mi:ss.fffffff");
    EXPECT_EQ(list.back(), "dy, dd mon yyyy");
    for (std::size_t i = 0; i + 4 < list.size(); ++i) EXPECT_NE(list[i].find("TZR"), std::string::npos) << list[i];
}

// ---------------------------------------------------------------------------------------------
// NormalizeValue

struct TNormalizeCase {
    const char* value;
    const char* format;
    const char* text;
};

class MysqlNormalize : public testing::TestWithParam<TNormalizeCase> {};

TEST_P(MysqlNormalize, RewritesWhatMysqlCannotRead) {
    TMysqlDateFormatParser parser;
    // NormalizeValue produces the text sent alongside the DbFormatOf format.
    EXPECT_EQ(parser.NormalizeValue(GetParam().value, GetParam().format), GetParam().text);
}

// An empty value stays empty. Seven or nine fraction digits are cut to six, not rounded
// ("…1234567" gives "…123456"), and ".123" is padded to ".123000". Weekday and zone are removed
// and the month word is lower-cased, while a leading "PM" moves behind the time. Excel serial
// 41791 is 2014-06-01 and ".5" adds half a day (12:00:00), which "Excel Date" drops. "10:20:30 PM"
// under %H becomes "22:20:30", and a year-month value gets day 01.
INSTANTIATE_TEST_SUITE_P(
    Cases, MysqlNormalize,
    testing::Values(
        TNormalizeCase{"", "%Y-%m-%d", ""},
        TNormalizeCase{"2014-06-01 10:20:30.1234567", "detect per record", "2014-06-01 10:20:30.123456"},
        TNormalizeCase{"2014-06-01T10:20:30.123+02:00", "detect per record", "2014-06-01 10:20:30.123000"},
        TNormalizeCase{"ISODate(\"2014-06-01T10:20:30.123Z\")", "ISODate", "2014-06-01T10:20:30.123000"},
        TNormalizeCase{"Sun, 01 Jun 2014 10:20:30 +0200", "%w, %d %M %Y %H:%i:%s TZR", "01 jun 2014 10:20:30"},
        TNormalizeCase{"2014/06/01 PM 03:04:05", "%Y/%m/%d %p %h:%i:%s", "2014/06/01 03:04:05 PM"},
        TNormalizeCase{"Sun Jun 01 10:20:30 +0000 2014", "%w %M %d %H:%i:%s TZR %Y", "jun 01 10:20:30 2014"},
        // A zone of another length than five characters.
        TNormalizeCase{"Sun Jun 01 10:20:30 +00:00 2014", "%w %M %d %H:%i:%s TZR %Y", "jun 01 10:20:30 2014"},
        TNormalizeCase{"2014-06-01 10:20:30.1234567 +02:00", "%Y-%m-%d %H:%i:%s.%f TZR", "2014-06-01 10:20:30.123456"},
        // Nine fraction digits: cut to six, which str_to_date reads.
        TNormalizeCase{"2014-06-01 10:20:30.123456789", "%Y-%m-%d %H:%i:%s.%f", "2014-06-01 10:20:30.123456"},
        // No zone to strip: the seconds stay.
        TNormalizeCase{"2014-06-01 10:20:30", "%Y-%m-%d %H:%i:%sTZR", "2014-06-01 10:20:30"},
        TNormalizeCase{"41791", "Excel Date", "2014-06-01"}, TNormalizeCase{"41791.5", "Excel Date", "2014-06-01"},
        TNormalizeCase{"41791.5", "Excel DateTime", "2014-06-01 12:00:00"},
        TNormalizeCase{"0.5", "Excel Time", "12:00:00"}, TNormalizeCase{"10:20:30 PM", "%H:%i:%s %p", "22:20:30"},
        TNormalizeCase{"201406", "%Y%m", "20140601"}, TNormalizeCase{"2014-06", "%Y-%m", "2014-06-01"}),
    test::RowNameBy([](const TNormalizeCase& c) { return std::string(c.value) + " " + c.format; }));

// With a German translator, "Mai" and "Okt" come out as the English "may" and "oct". After
// ClearWordCaches the same parser leaves "03 May 2014" exactly as written.
TEST(MysqlNormalize, MonthWordCacheLastsUntilTheNextDetection) {
    TMysqlDateFormatParser parser;
    parser.SetTranslator(std::make_unique<TDateLocaleTranslator>(
        std::array<std::string, 2>{"AM", "PM"},
        std::array<std::string, 12>{"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"}));
    EXPECT_EQ(parser.NormalizeValue("01 Mai 2014", "%d %M %Y"), "01 may 2014");
    EXPECT_EQ(parser.NormalizeValue("02 Okt 2014", "%d %M %Y"), "02 oct 2014");
    parser.ClearWordCaches();
    EXPECT_EQ(parser.NormalizeValue("03 May 2014", "%d %M %Y"), "03 May 2014");
}

// ---------------------------------------------------------------------------------------------
// Against the server in strict mode

struct TMysqlCloser {
    // The deleter closes the connection when TServer goes away, including when its constructor
    // throws after mysql_init, because m_handle is already constructed by then.
    void operator()(MYSQL* h) const { mysql_close(h); }
};
using TMysqlHandle = std::unique_ptr<MYSQL, TMysqlCloser>;

// A deleter for prepared statements. RoundTrip resets its statement before running the plain
// select.
struct TStmtCloser {
    void operator()(MYSQL_STMT* s) const { mysql_stmt_close(s); }
};

// One connection per test. Strict mode and a UTC session are set before any insert, so an invalid
// date becomes an error rather than a zero date.
class TServer {
public:
    explicit TServer(const test::TMariaDbAddress& a) : m_handle(mysql_init(nullptr)) {
        if (!mysql_real_connect(m_handle.get(), a.host.c_str(), a.user.c_str(), a.password.c_str(),
                                a.database.c_str(), a.port, nullptr, 0))
            throw std::runtime_error(mysql_error(m_handle.get()));
        // Without strict mode and the NO_ZERO flags the server would store an impossible date as a
        // zero date with only a warning. ImpossibleDatesNeverBecomeOtherDates expects an error.
        Exec("set session sql_mode='STRICT_ALL_TABLES,NO_ZERO_IN_DATE,NO_ZERO_DATE,ERROR_FOR_DIVISION_BY_ZERO'");
        // A timestamp column converts between the session zone and UTC. A fixed offset without
        // daylight saving lets the "ts" column read back exactly the text inserted.
        Exec("set session time_zone='+00:00'");
        // A temporary table belongs to this connection: tests running side by side do not meet.
        Exec("create temporary table c_dates (id int, d date, t time(6), dt datetime(6), ts timestamp(6) null)");
    }

    // Runs one statement and frees any result set. mysql_store_result gives null for statements
    // that return no rows, and an unread result would block the next query.
    void Exec(const std::string& sql) {
        if (mysql_query(m_handle.get(), sql.c_str()) != 0)
            throw std::runtime_error(sql + ": " + mysql_error(m_handle.get()));
        if (MYSQL_RES* r = mysql_store_result(m_handle.get())) mysql_free_result(r);
    }

    // Inserts one value with a prepared statement (the value as a bound string parameter inside
    // `expression`, "?" standing for it) into `column` and reads the column back as text.
    // Returns "error: ..." when the server refuses it; "warning: ..." when it warns.
    std::string RoundTrip(const std::string& column, const std::string& expression, const std::string& value) {
        // Emptying the table first means the later select sees only the row inserted here.
        Exec("delete from c_dates");
        std::unique_ptr<MYSQL_STMT, TStmtCloser> stmt(mysql_stmt_init(m_handle.get()));
        // The column and expression are spliced into the SQL text; only the value travels as a
        // bound parameter, so it reaches the server byte for byte, quotes included.
        const std::string sql = "insert into c_dates (id, " + column + ") values (1, " + expression + ")";
        if (mysql_stmt_prepare(stmt.get(), sql.c_str(), sql.size()) != 0)
            return "error: " + std::string(mysql_stmt_error(stmt.get()));
        MYSQL_BIND bind;
        // Zeroing the bind leaves every field not set below as null or zero.
        std::memset(&bind, 0, sizeof bind);
        // MYSQL_BIND takes the length through a pointer, so it needs a variable that stays alive
        // until execution. The buffer points into `value`, which also outlives the execute.
        unsigned long length = value.size();
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = const_cast<char*>(value.data());
        bind.buffer_length = length;
        bind.length = &length;
        if (mysql_stmt_bind_param(stmt.get(), &bind) != 0 || mysql_stmt_execute(stmt.get()) != 0)
            return "error: " + std::string(mysql_stmt_error(stmt.get()));
        // Notes (a DATE column dropping the time of a date-time text) are no warnings.
        if (mysql_stmt_warning_count(stmt.get()) != 0) {
            // The warning count also counts Notes, which Warnings filters out. If only Notes were
            // raised the text is empty and the round trip goes on.
            const std::string warnings = Warnings();
            if (!warnings.empty()) return "warning: " + warnings;
        }
        stmt.reset();
        // Casting to char returns the server's own rendering. A datetime(6) or time(6) column
        // always shows six fraction digits, which is why ColumnAndShown pads the canonical text.
        if (mysql_query(m_handle.get(), ("select cast(" + column + " as char) from c_dates").c_str()) != 0)
            return "error: " + std::string(mysql_error(m_handle.get()));
        MYSQL_RES* res = mysql_store_result(m_handle.get());
        MYSQL_ROW row = mysql_fetch_row(res);
        // Both a missing row and a NULL column give the text "NULL".
        std::string text = row && row[0] ? row[0] : "NULL";
        mysql_free_result(res);
        return text;
    }

private:
    // Joins the message column (index 2) of every "show warnings" row whose level (index 0) is not
    // "Note", each followed by "; ". If the query fails the result is empty.
    std::string Warnings() {
        std::string all;
        if (mysql_query(m_handle.get(), "show warnings") == 0) {
            MYSQL_RES* res = mysql_store_result(m_handle.get());
            while (MYSQL_ROW row = mysql_fetch_row(res))
                if (row[0] && std::string(row[0]) != "Note") all += std::string(row[2] ? row[2] : "") + "; ";
            mysql_free_result(res);
        }
        return all;
    }

    TMysqlHandle m_handle;
};

// The column a value of this shape goes into, and how the server shows the canonical text.
std::pair<std::string, std::string> ColumnAndShown(TDateValueKind kind, const std::string& canonical) {
    // A time goes into "t": "10:20:30" (8 characters) shows as "10:20:30.000000". A date goes into
    // "dt" with midnight appended, and a 19-character date-time gains ".000000"; texts of other
    // lengths are expected as they stand.
    if (kind == TDateValueKind::Time) return {"t", canonical.size() == 8 ? canonical + ".000000" : canonical};
    if (kind == TDateValueKind::Date) return {"dt", canonical + " 00:00:00.000000"};
    return {"dt", canonical.size() == 19 ? canonical + ".000000" : canonical};
}

class ServerSample : public testing::TestWithParam<TSample> {};

// The canonical text must be accepted both bare and through str_to_date with the DbFormat that
// DbDateValue reports for it.
TEST_P(ServerSample, CanonicalTextIsTakenAsItIsByTheMatchingColumn) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TServer db(server);
    TMysqlDateFormatParser parser;
    const TDbDateValue v = parser.DbDateValue(GetParam().value, parser.TranslateFormat(GetParam().format));
    const auto [column, shown] = ColumnAndShown(v.Kind, GetParam().canonical);
    EXPECT_EQ(db.RoundTrip(column, "?", v.Text), shown);
    // Also through str_to_date with the format that reads the canonical text.
    EXPECT_EQ(db.RoundTrip(column, "str_to_date(?, '" + std::string(v.DbFormat) + "')", v.Text), shown);
    // A date-time text into a DATE column keeps the date; a timestamp column takes it too.
    if (v.Kind != TDateValueKind::Time) {
        // The first ten characters of a canonical date or date-time are its "yyyy-mm-dd" part.
        const std::string date = std::string(GetParam().canonical).substr(0, 10);
        EXPECT_EQ(db.RoundTrip("d", "?", v.Text).substr(0, 10), date);
        EXPECT_EQ(db.RoundTrip("ts", "?", v.Text), shown);
    }
}

// This is the import path: translate the format, derive the str_to_date format, and rewrite the
// value. The three must agree, and every table format has a non-empty str_to_date format.
TEST_P(ServerSample, StrToDateWithTheShownFormatReadsTheRewrittenValue) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TServer db(server);
    TMysqlDateFormatParser parser;
    const std::string shownFormat = parser.TranslateFormat(GetParam().format);
    const std::string dbFormat = parser.DbFormatOf(shownFormat);
    const std::string value = parser.NormalizeValue(GetParam().value, shownFormat);
    const TDbDateValue v = parser.DbDateValue(GetParam().value, shownFormat);
    const auto [column, shown] = ColumnAndShown(v.Kind, GetParam().canonical);
    ASSERT_FALSE(dbFormat.empty());
    EXPECT_EQ(db.RoundTrip(column, "str_to_date(?, '" + dbFormat + "')", value), shown)
        << "value sent: " << value << ", format: " << dbFormat;
}

// "detect per record" sends the rewritten value bare. The kind reported by DbDateValue picks the
// column it goes into.
TEST_P(ServerSample, DetectPerRecordIsSentWithoutStrToDate) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TServer db(server);
    TMysqlDateFormatParser parser;
    ASSERT_EQ(parser.DbFormatOf("detect per record"), "");
    const std::string value = parser.NormalizeValue(GetParam().value, "detect per record");
    const auto [column, shown] =
        ColumnAndShown(parser.DbDateValue(GetParam().value, "detect per record").Kind, GetParam().canonical);
    EXPECT_EQ(db.RoundTrip(column, "?", value), shown) << "value sent: " << value;
}

INSTANTIATE_TEST_SUITE_P(AllFormats, ServerSample, testing::ValuesIn(kSamples),
    test::RowNameBy([](const TSample& c) { return std::string(c.format); }));

// Feb 31, Feb 29 of the non-leap year 2015, and Apr 31 must be refused by both the server and the
// parser, never rolled into the next month.
TEST(ServerStrictMode, ImpossibleDatesNeverBecomeOtherDates) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TServer db(server);
    TMysqlDateFormatParser parser;
    // Through str_to_date the server refuses them; the canonical reading refuses them first.
    for (const char* value : {"02/31/2014", "02/29/2015", "04/31/2014"}) {
        const std::string sent = parser.NormalizeValue(value, "%m/%d/%Y");
        EXPECT_EQ(db.RoundTrip("dt", "str_to_date(?, '%m/%d/%Y')", sent).substr(0, 6), "error:") << value;
        EXPECT_THROW(parser.DbDateValue(value, "%m/%d/%Y"), EConvertError) << value;
    }
    // In strict mode a bare time text put into a DATETIME column is refused as well.
    EXPECT_EQ(db.RoundTrip("dt", "?", "10:20:30").substr(0, 6), "error:");
}

}  // namespace
}  // namespace ostrella
