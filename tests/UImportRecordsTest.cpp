// Which records and columns an import takes from a file, run the way a scheduled job runs it: the
// ostrella program with a session file against the test MariaDB; the table is checked value by
// value, with the exit code and the run log.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/UImportRun.h"
#include "testsupport/UTestSupport.h"

namespace {

namespace fs = std::filesystem;
using ostrella::test::Crlf;
using ostrella::test::RunOstrella;
using ostrella::test::TDb;
using ostrella::test::TResult;
using ostrella::test::TTempDir;
using TLines = std::vector<std::string>;

// LoadType values as they are written into the session: Append is 0 and Replace is 1.
const char* kAppend = "0";
const char* kReplace = "1";

// Builds a one-block [Load] session that reads in.xml. DestFields lists the columns, separated by
// "|". extra is glued straight onto the "ErrorsToAllow=0" entry, so a non-empty extra lengthens
// that line unless it carries its own line breaks.
std::string PeopleSession(const std::string& table, const std::string& loadType, const std::string& dataItem,
                          const std::string& destFields = "id*int**|name*varchar(40)**", const std::string& extra = "") {
    // The header entry "[Load]" and its line break make up the first 8 characters of the result,
    // and the folder test relies on that.
    return Crlf({"[Load]", "SourceFile=in.xml", "DataItem=" + dataItem, "Sublevel=1", "DestTable=" + table,
                 "LoadType=" + loadType, "DestFields=" + destFields, "ErrorsToAllow=0" + extra});
}

// A table holding two rows before the run.
void TwoRowTable(TDb& db, const std::string& table, const std::string& engine = "InnoDB") {
    // Drops any earlier copy first, so each run starts from exactly the two known rows that the
    // checks compare against; the engine can be changed, and is InnoDB unless given.
    db.Exec("DROP TABLE IF EXISTS " + table);
    db.Exec("CREATE TABLE " + table + " (id INT, name VARCHAR(40)) ENGINE=" + engine + " CHARACTER SET utf8mb4");
    db.Exec("INSERT INTO " + table + " VALUES (1, 'kept one'), (2, 'kept two')");
}

// Joins the run log and stderr so that a failed expectation prints everything the program said.
std::string Context(const TResult& r) { return r.log + r.stderrText; }

// ---- a file without the records the session names ----

struct TNoRecordsCase {
    std::string name;
    std::string xml;
    const char* loadType;
    int exitCode;
    std::string logText;
};

// Carries no state of its own; every case comes from GetParam.
class ImportWithoutRecords : public testing::TestWithParam<TNoRecordsCase> {};

TEST_P(ImportWithoutRecords, TableKeepsItsRows) {
    OSTRELLA_REQUIRE_MARIADB(server);
    const TNoRecordsCase& c = GetParam();
    // A table of its own: ctest may run the cases side by side.
    const std::string table = "rec_none_" + c.name;
    TTempDir dir;
    dir.Write("in.xml", c.xml);
    // DataItem names the container element and then the record element, joined by "|".
    dir.Write("job.xif", PeopleSession(table, c.loadType, "<rows>|<row>"));
    TDb db(server);
    // The table is filled before the run, so a Replace that emptied it would show up as missing
    // rows.
    TwoRowTable(db, table);

    const TResult r = RunOstrella(server, dir.Path(), "job.xif");
    EXPECT_EQ(r.exitCode, c.exitCode) << Context(r);
    // Both rows must survive in every case, including the empty Append that exits 0.
    EXPECT_EQ(db.Rows("SELECT id, name FROM " + table + " ORDER BY id"), (TLines{"1|kept one", "2|kept two"}));
    EXPECT_NE(r.log.find(c.logText), std::string::npos) << c.logText << "\n" << r.log;
    // No record count ending in "1 records" may appear, so not even one record was counted as
    // read.
    EXPECT_EQ(r.log.find("1 records"), std::string::npos) << r.log;
}

// The records are named "r" instead of "row", so the expected message lists what <rows> actually
// holds.
const std::string kMisspelt = "<rows><r><id>9</id><name>junk</name></r><r><id>10</id><name>more</name></r></rows>";
const std::string kMisspeltMessage = "DataItem \"<rows>|<row>\": no record element \"row\"; <rows> holds: r.";

// Each case's name becomes both the test name suffix and the table suffix, so it must be a valid
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Records, ImportWithoutRecords,
    testing::Values(
        TNoRecordsCase{"EmptyExportAppend", "<rows></rows>", kAppend, 0, "no records: <rows> holds no elements."},
        TNoRecordsCase{"EmptyExportReplace", "<rows>\n</rows>", kReplace, 1,
                       "No records to import: Replace stopped before emptying"},
        TNoRecordsCase{"MisspeltRecordNameAppend", kMisspelt, kAppend, 1, kMisspeltMessage},
        TNoRecordsCase{"MisspeltRecordNameReplace", kMisspelt, kReplace, 1, kMisspeltMessage}),
    [](const testing::TestParamInfo<TNoRecordsCase>& p) { return p.param.name; });

TEST(ImportWithoutRecordsInFolder, ReplaceOverEmptyFilesKeepsTheTable) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    // Both input files lack records: one holds an empty pair of tags, the other the self-closing
    // form.
    dir.Write("in/a.xml", "<rows></rows>");
    dir.Write("in/b.xml", "<rows/>");
    const std::string folder = (dir.Path() / "in").string();
    std::string session = PeopleSession("rec_folder", kReplace, "<rows>|<row>");
    // Swaps the bare "[Load]" header line for a folder block. The SourceFile and later keys from
    // PeopleSession still follow it.
    session.replace(0, 8, Crlf({"[Load]", "ConvertType=XmlSetToTable", "SourceType=XmlSet", "DestType=Table",
                                "DataFolder=" + folder, "Recursive=0", "Filter=*.xml", "MoveFiles=0", "MapColumns=0"}));
    dir.Write("all.xin", session);
    TDb db(server);
    TwoRowTable(db, "rec_folder");

    const TResult r = RunOstrella(server, dir.Path(), "all.xin");
    // Empty files across a whole folder are refused the same way as a single empty file, and the
    // table keeps its two rows.
    EXPECT_EQ(r.exitCode, 1) << Context(r);
    EXPECT_EQ(db.Rows("SELECT id, name FROM rec_folder ORDER BY id"), (TLines{"1|kept one", "2|kept two"}));
    EXPECT_NE(r.log.find("No records to import: Replace stopped before emptying"), std::string::npos) << r.log;
}

// ---- columns ----

TEST(ImportColumns, DestFieldsLongerThanTheSourceIsRefused) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    dir.Write("in.xml", "<rows><row><id>7</id><name>seven</name></row></rows>");
    // Three destination fields, while each source record carries only two elements.
    dir.Write("job.xif", PeopleSession("rec_long", kAppend, "<rows>|<row>",
                                       "id*int**|name*varchar(40)**|extra*varchar(40)**"));
    TDb db(server);
    TwoRowTable(db, "rec_long");
    // The table gains the third column, so the refusal can only come from the source column count.
    db.Exec("ALTER TABLE rec_long ADD extra VARCHAR(40)");

    const TResult r = RunOstrella(server, dir.Path(), "job.xif");
    EXPECT_EQ(r.exitCode, 1) << Context(r);
    // Source width 2 against destination width 3.
    EXPECT_NE(r.log.find("ReadColumnCount: 2 < WriteColumnCount: 3"), std::string::npos) << r.log;
    // Nothing was written: the old rows keep NULL in the added column.
    EXPECT_EQ(db.Rows("SELECT id, name, extra FROM rec_long ORDER BY id"), (TLines{"1|kept one|NULL", "2|kept two|NULL"}));
}

TEST(ImportColumns, SublevelThatIsNoLevelIsRefusedNamingTheKey) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TDb db(server);
    // Zero, a negative number and a non-number. Each must be refused with the key quoted as
    // written.
    for (const std::string value : {"0", "-2", "two"}) {
        TTempDir dir;
        dir.Write("in.xml", "<rows><row><id>7</id><name>seven</name></row></rows>");
        std::string session = PeopleSession("rec_sublevel", kAppend, "<rows>|<row>");
        // 10 is the length of "Sublevel=1", so only the value after "=" changes.
        session.replace(session.find("Sublevel=1"), 10, "Sublevel=" + value);
        dir.Write("job.xif", session);
        // The table is rebuilt on each pass, so a row written in an earlier pass cannot hide a
        // later failure.
        TwoRowTable(db, "rec_sublevel");

        const TResult r = RunOstrella(server, dir.Path(), "job.xif");
        // Any non-zero exit counts as a refusal here.
        EXPECT_NE(r.exitCode, 0) << value << "\n" << Context(r);
        EXPECT_NE(r.log.find("Sublevel=" + value + " (Sublevel must be a whole number of 1 or more)"), std::string::npos)
            << r.log;
        EXPECT_EQ(db.Count("rec_sublevel"), 2) << value;
    }
}

TEST(ImportColumns, ElementFirstSeenAfterTheDiscoveryIsNamedInTheLog) {
    OSTRELLA_REQUIRE_MARIADB(server);
    std::string xml = "<rows>";
    // Only records 11 and 12 carry a <phone> element; the first ten have just id and name.
    for (int id = 1; id <= 12; ++id)
        xml += "<row><id>" + std::to_string(id) + "</id><name>n" + std::to_string(id) + "</name>" +
               (id >= 11 ? "<phone>555</phone>" : "") + "</row>";
    TTempDir dir;
    dir.Write("in.xml", xml + "</rows>");
    dir.Write("job.xif", PeopleSession("rec_late", kReplace, "<rows>|<row>"));
    TDb db(server);
    TwoRowTable(db, "rec_late");

    const TResult r = RunOstrella(server, dir.Path(), "job.xif");
    EXPECT_EQ(r.exitCode, 0) << Context(r);
    // Replace removed the two old rows, so the count is 12 and not 14.
    EXPECT_EQ(db.Count("rec_late"), 12);
    EXPECT_EQ(db.Rows("SELECT id, name FROM rec_late WHERE id >= 11 ORDER BY id"), (TLines{"11|n11", "12|n12"}));
    const std::string line = "holds the element \"phone\", which is not a column";
    const auto at = r.log.find("Record 11 of ");
    ASSERT_NE(at, std::string::npos) << r.log;
    // The first mention of the unknown element must lie at or after the "Record 11 of " text, that
    // is, nowhere before it.
    EXPECT_EQ(r.log.find(line), r.log.find(line, at)) << r.log;
    // Record 12 also has <phone>, yet the element is named only once.
    EXPECT_EQ(r.log.find(line, r.log.find(line) + 1), std::string::npos) << "said twice:\n" << r.log;
}

// ---- Record On ----

std::string OrdersSession(const std::string& table) {
    // Sublevel=2 with RecordOn=items/item yields one row per <item>, with order_id taken from the
    // enclosing order.
    return Crlf({"[Load]", "SourceFile=in.xml", "DataItem=<orders>|<order>", "Sublevel=2", "RecordOn=items/item",
                 "DestTable=" + table, "LoadType=1", "DestFields=order_id*int**|sku*varchar(20)**|qty*int**",
                 "ErrorsToAllow=0"});
}

std::string Order(int id, const std::string& items) {
    return "<order><id>" + std::to_string(id) + "</id>" + items + "</order>";
}

std::string Item(const std::string& sku, int qty) {
    return "<item><sku>" + sku + "</sku><qty>" + std::to_string(qty) + "</qty></item>";
}

void CreateOrderLines(TDb& db, const std::string& table) {
    db.Exec("DROP TABLE IF EXISTS " + table);
    // No ENGINE clause, so the server's default engine is used.
    db.Exec("CREATE TABLE " + table + " (order_id INT, sku VARCHAR(20), qty INT) CHARACTER SET utf8mb4");
}

TEST(ImportRecordOn, EarlyRecordWithoutTheContainerIsOneRow) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TDb db(server);
    struct TCase {
        std::string name;
        std::string first;
    };
    // Order 1 comes first either with no <items> element at all or with an empty one.
    for (const TCase& c : {TCase{"absent", Order(1, "")}, TCase{"empty", Order(1, "<items/>")}}) {
        TTempDir dir;
        dir.Write("in.xml", "<orders>" + c.first + Order(2, "<items>" + Item("A", 3) + Item("B", 4) + "</items>") +
                                Order(3, "<items>" + Item("C", 5) + "</items>") + "</orders>");
        dir.Write("job.xif", OrdersSession("rec_items"));
        CreateOrderLines(db, "rec_items");

        const TResult r = RunOstrella(server, dir.Path(), "job.xif");
        EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << Context(r);
        // Order 1 still gives one row, with an empty sku but a NULL qty. Order 2 gives two rows
        // and order 3 gives one.
        EXPECT_EQ(db.Rows("SELECT order_id, sku, qty FROM rec_items ORDER BY order_id, sku"),
                  (TLines{"1||NULL", "2|A|3", "2|B|4", "3|C|5"}))
            << c.name;
        // 1 + 2 + 1 = 4 records reported.
        EXPECT_NE(r.log.find("] 4 records"), std::string::npos) << r.log;
    }
}

TEST(ImportRecordOn, LateRecordWithoutTheContainerIsInTheTableAndNoFailure) {
    OSTRELLA_REQUIRE_MARIADB(server);
    std::string xml = "<orders>";
    // Order 15 has no <items>; every other order has one item, S<id>, with qty equal to its id.
    for (int id = 1; id <= 16; ++id) xml += Order(id, id == 15 ? "" : "<items>" + Item("S" + std::to_string(id), id) + "</items>");
    TTempDir dir;
    dir.Write("in.xml", xml + "</orders>");
    dir.Write("job.xif", OrdersSession("rec_late_items"));
    TDb db(server);
    CreateOrderLines(db, "rec_late_items");

    const TResult r = RunOstrella(server, dir.Path(), "job.xif");
    EXPECT_EQ(r.exitCode, 0) << Context(r);
    // Fifteen one-item orders plus the single row for order 15 make 16.
    EXPECT_EQ(db.Count("rec_late_items"), 16);
    EXPECT_EQ(db.Rows("SELECT order_id, sku, qty FROM rec_late_items WHERE order_id >= 14 ORDER BY order_id"),
              (TLines{"14|S14|14", "15||NULL", "16|S16|16"}));
    EXPECT_NE(r.log.find("] 16 records"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Read Data Error"), std::string::npos) << r.log;
    // No file of bad records is written next to the input.
    EXPECT_FALSE(fs::exists(dir.Path() / "in_bad.txt"));
}

// ---- values the server would change ----

TEST(ImportServerChecks, TooLongValueIsARejectedRowOnMyIsamToo) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TDb db(server);
    // The same checks run on both engines. MyISAM is not transactional, so it is the case where a
    // too-long value might otherwise be cut to fit and stored.
    for (const std::string engine : {"MyISAM", "InnoDB"}) {
        TTempDir dir;
        // "twelve chars" has 12 characters, which will not fit varchar(5).
        dir.Write("in.xml", "<rows><row><id>1</id><name>abc</name></row><row><id>2</id><name>twelve chars</name></row>"
                            "<row><id>3</id><name>de</name></row></rows>");
        dir.Write("job.xif", PeopleSession("rec_strict", kAppend, "<rows>|<row>", "id*int**|name*varchar(5)**"));
        db.Exec("DROP TABLE IF EXISTS rec_strict");
        db.Exec("CREATE TABLE rec_strict (id INT, name VARCHAR(5)) ENGINE=" + engine + " CHARACTER SET utf8mb4");

        const TResult r = RunOstrella(server, dir.Path(), "job.xif");
        // With ErrorsToAllow=0, the one rejected row makes the run exit 1 even though the other
        // rows were stored.
        EXPECT_EQ(r.exitCode, 1) << engine << "\n" << Context(r);
        // Only row 2 is missing, so rows 1 and 3 went in and the long value was never stored cut
        // short.
        EXPECT_EQ(db.Rows("SELECT id, name FROM rec_strict ORDER BY id"), (TLines{"1|abc", "3|de"})) << engine;
        EXPECT_NE(r.log.find("Data too long for column 'name'"), std::string::npos) << r.log;
    }
}

TEST(ImportServerChecks, WarningsOfTheServerAreInTheRunLogWithTheirRows) {
    OSTRELLA_REQUIRE_MARIADB(server);
    TTempDir dir;
    // 12.345 has three decimal places, one more than DECIMAL(6,2) holds.
    dir.Write("in.xml", "<rows><row><id>1</id><amount>2.5</amount></row><row><id>2</id><amount>12.345</amount></row></rows>");
    dir.Write("job.xif", PeopleSession("rec_warn", kAppend, "<rows>|<row>", "id*int**|amount*decimal(6,2)**"));
    TDb db(server);
    db.Exec("DROP TABLE IF EXISTS rec_warn");
    db.Exec("CREATE TABLE rec_warn (id INT, amount DECIMAL(6,2))");

    const TResult r = RunOstrella(server, dir.Path(), "job.xif");
    // A rounding note is not a failure, so the run exits 0.
    EXPECT_EQ(r.exitCode, 0) << Context(r);
    // The server rounds the value and says so with a note.
    EXPECT_EQ(db.Rows("SELECT id, amount FROM rec_warn ORDER BY id"), (TLines{"1|2.50", "2|12.35"}));
    // The log heads the warnings with the row range of the batch (1..2), and the note points at
    // row 2. Its lines end in CRLF.
    EXPECT_NE(r.log.find("Server warnings for rows 1..2:\r\nNote 1265: Data truncated for column 'amount' at row 2"),
              std::string::npos)
        << r.log;
}

}  // namespace
