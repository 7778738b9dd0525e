// Tests of the SQL window: DEFINE values, how a text is run (script or query, retries, messages),
// the result grid's selection modes and Copy, and runs against the test MariaDB.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <deque>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "connection/UConnectionTestHelper.h"
#include "connection/UMysqlConnection.h"
#include "connection/USshTunnel.h"
#include "persistence/UUserStateStore.h"
#include "testsupport/UTestSupport.h"
#include "ui/testing/URequireServers.h"
#include "ui/kit/UPrompt.h"
#include "ui/testing/UAccessibility.h"
#include "ui/testing/UModalDriver.h"
#include "ui/viewers/UTextViewerForm.h"
#include "ui/sql/UDefinedValuesParser.h"
#include "ui/sql/UPanDBGrid.h"
#include "ui/sql/USqlForm.h"
#include "ui/sql/USqlRunner.h"
#include "util/UErrors.h"

using namespace ostrella;
using namespace ostrella::ui;

namespace {

// A session that answers from a script: each call takes the next outcome (an error message,
// or success), and every statement is recorded.
struct TFakeSession : ISqlSession {
    // Each statement call takes the outcome at the front of this queue. Once the queue is drained,
    // every further call succeeds, so a test only queues outcomes up to the last call it cares
    // about.
    std::deque<QString> errors;  // "" = success
    // Execute and Query both record here, in call order, before their outcome is applied. A
    // statement that fails therefore still counts, and `statements.size()` is the number of opens.
    // Count calls are not recorded here.
    QStringList statements;
    // A query is recorded here and also in `statements`. Comparing the two lists shows which
    // statements of a script were opened as queries and which were executed.
    QStringList queried;  // the statements run as queries
    // Counts the runner's calls to Reconnect. The tests expect one after a failed script statement
    // and none after a failed query.
    int reconnects = 0;
    // Execute returns this count, so a script of N successful statements reports "N Affected". For
    // example, 1000 inserts reach the 1000 mark at which OnProgress is called.
    uint64_t rowsPerStatement = 1;

    // Shared by Execute and Query. It records the statement first and only then takes the next
    // outcome, so the failing statement is itself in `statements`.
    void Next(const std::string& sql) {
        statements << QString::fromStdString(sql);
        if (errors.empty()) return;
        const QString error = errors.front();
        errors.pop_front();
        // A null QString, as queued in scriptFailureStopsAndReconnects, is also empty and so
        // counts as success.
        if (!error.isEmpty()) throw EDatabaseError(error.toStdString());
    }
    uint64_t Execute(const std::string& sql) override {
        Next(sql);
        return rowsPerStatement;
    }
    std::unique_ptr<ISqlCursor> Query(const std::string& sql) override {
        // Recorded before Next, so a query that fails is still listed among the statements opened
        // as queries.
        queried << QString::fromStdString(sql);
        Next(sql);
        // Whatever the SQL, the result is one column "n" with the two rows "1" and "2". That is
        // why the form tests expect a grid of two rows.
        return std::make_unique<TTextCursor>(QStringList{QStringLiteral("n")}, std::vector<QStringList>{{"1"}, {"2"}});
    }
    uint64_t Count(const std::string& sql) override {
        // Count calls are recorded only here. The open counts in queryRetries therefore exclude
        // the counting statement.
        counted << QString::fromStdString(sql);
        if (!countError.isEmpty()) throw EDatabaseError(countError.toStdString());
        // Two matches the cursor's two rows, which gives the "2 record(s)" status expected in
        // statusText.
        return 2;
    }
    void Reconnect() override { ++reconnects; }
    // No table ever has a primary key here, so results from this session are never editable.
    std::vector<QString> PrimaryKey(const QString&, const QString&) override { return {}; }
    uint64_t ExecuteBound(const std::string&, const std::vector<std::optional<std::string>>&) override { return 1; }
    void SetDefaultDatabase(const std::string&) override {}

    // These are declared after the methods, which is fine because a member function body sees the
    // whole class. They are filled and read only by Count.
    QStringList counted;
    // When not empty, Count throws with this message, which simulates a server that refuses to
    // count the statement.
    QString countError;
};

// Runs the form's text and waits until the run has ended.
void RunAndWait(TSqlForm& form) {
    // The spy is made before Run, so a Finished signal that comes back quickly is still caught.
    QSignalSpy finished(&form, &TSqlForm::Finished);
    form.Run();
    // The wait returns true as soon as Finished arrives, and gives up after 60 s.
    QVERIFY(finished.wait(60000));
}

// One click, far enough from the last that the two never make a double-click.
void Click(QWidget* widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}, QPoint at = {}) {
    // Waiting longer than the double-click interval means two Click calls in a row are seen as two
    // single clicks, never as one double-click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(widget, button, modifiers, at);
}

// A header of "id" and "name" with the records "1 Anna" and "2 Bo". The copy and click tests
// expect exactly these texts.
void TwoByTwo(TPanDBGrid& grid) {
    grid.SetRows(QStringList{QStringLiteral("id"), QStringLiteral("name")}, std::vector<QStringList>{{"1", "Anna"}, {"2", "Bo"}});
}

// Flattens messages so that one list comparison checks both text and colour. For example, an error
// "x" gives "red:x", a red empty line gives "red:", and a black "1 Affected" stays as it is.
QStringList Texts(const std::vector<TSqlMessage>& messages) {
    QStringList texts;
    for (const auto& m : messages) texts << (m.error ? QStringLiteral("red:") : QString()) + m.text;
    return texts;
}

}  // namespace

// QtTest runs each private slot as a test function. Each slot ending in "_data" supplies rows to
// the slot of the same name without it.
class TSqlTest : public QObject {
    Q_OBJECT
    test::TTempDir m_stateDir;

private slots:
    // The windows remember their fonts and files in a store of the test's own.
    void initTestCase() {
        // initTestCase runs once before any test function. The temporary directory lives as long
        // as the test object, so the file stays usable across every test.
        SetUserStateStore(std::make_unique<TIniUserStateStore>(m_stateDir.Path() / "state.ini"));
    }

    void definedValues_data() {
        // Each row gives a text and the exact output that TDefinedValuesParser::Parse should
        // return for it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the DEFINE line stays, the macro is replaced")
            << "DEFINE tbl=orders\nselect * from &&tbl" << "DEFINE tbl=orders\nselect * from orders";
        QTest::newRow("blanks around = are dropped")
            << "DEFINE tbl = orders\nselect * from &&tbl" << "DEFINE tbl = orders\nselect * from orders";
        QTest::newRow("quotes group words and are removed")
            << "DEFINE who=\"Anna Berg\" n=2\nselect '&&who', &&n" << "DEFINE who=\"Anna Berg\" n=2\nselect 'Anna Berg', 2";
        QTest::newRow("an undefined name stays as it is")
            << "DEFINE a=1\nselect &&b, &&a" << "DEFINE a=1\nselect &&b, 1";
        QTest::newRow("nothing defined leaves the text alone") << "select &&a from t" << "select &&a from t";
        // With "t" defined, "&&t2" is left alone because its name is "t2", not "t" followed by
        // "2". Only "&&t" becomes "x".
        QTest::newRow("a longer name is not cut short")
            << "DEFINE t=x\nselect &&t2, &&t" << "DEFINE t=x\nselect &&t2, x";
        QTest::newRow("DEFINE anywhere in a line, to its end")
            << "-- DEFINE col=price\nselect &&col from t" << "-- DEFINE col=price\nselect price from t";
        // Only the upper-case keyword starts a definition. With nothing defined, "&&a" stays.
        QTest::newRow("define in lower case defines nothing") << "define a=1\nselect &&a" << "define a=1\nselect &&a";
        // The CR LF line end passes through unchanged. The dot ends the name "s", so "&&s.&&t"
        // becomes "shop.items".
        QTest::newRow("several macros, CR LF lines")
            << "DEFINE s=shop t=items\r\nselect * from &&s.&&t" << "DEFINE s=shop t=items\r\nselect * from shop.items";
    }
    void definedValues() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // A new parser for each row, so no definition carries over from an earlier row.
        TDefinedValuesParser parser;
        QCOMPARE(parser.Parse(text), expected);
    }

    void splitWords_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        // Runs of blanks and tabs separate words. The trailing blank yields no empty word.
        QTest::newRow("blanks separate") << "DEFINE  a=1\tb=2 " << QStringList{"DEFINE", "a=1", "b=2"};
        QTest::newRow("quotes group and vanish") << "DEFINE a=\"x y\" \"b c\"=3" << QStringList{"DEFINE", "a=x y", "b c=3"};
        // The doubled quote at the start of the word is dropped as a pair, leaving "a=1".
        QTest::newRow("doubled quote at a word's start is skipped") << "DEFINE \"\"a=1" << QStringList{"DEFINE", "a=1"};
        QTest::newRow("empty line") << "   " << QStringList{};
    }
    void splitWords() {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        // SplitWords is called without an object.
        QCOMPARE(TDefinedValuesParser::SplitWords(line), words);
    }

    void classification_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("query");
        QTest::newRow("select") << "select 1" << true;
        QTest::newRow("SELECT after blanks and a line break") << "  \n SELECT 1" << true;
        QTest::newRow("PRAGMA in capitals") << "PRAGMA table_info(x)" << true;
        QTest::newRow("insert") << "insert into t values (1)" << false;
        // The text starts with "--", not with a keyword, so it is run as a script. Inside a script
        // the select is still opened as a query (see scriptStatementsThatReturnRows).
        QTest::newRow("a comment first makes a script") << "-- list\nselect 1" << false;
        QTest::newRow("show") << "show tables" << false;
        // Empty text is classified as a script, not as a query.
        QTest::newRow("empty") << "" << false;
    }
    void classification() {
        QFETCH(QString, text);
        QFETCH(bool, query);
        QCOMPARE(ClassifySql(text) == TSqlRunKind::Query, query);
    }

    void queryRetries_data() {
        // simpleSelect is the answer IsSimpleSelect gives, which decides whether record counting
        // is on. opens is the number of statements the fake saw. messages excludes the trailing
        // elapsed-time line.
        QTest::addColumn<bool>("simpleSelect");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<int>("opens");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("counting");
        QTest::addColumn<QStringList>("messages");
        // The message has blanks around it and is still recognised. The first open fails, the
        // second succeeds, and counting stays on.
        QTest::newRow("Invalid expression is opened once more")
            << true << QStringList{" Invalid expression "} << 2 << true << true << QStringList{};
        // A second failure of the same kind is not retried. It gives the red message, then "0
        // Affected", and no result.
        QTest::newRow("Invalid expression twice is an error")
            << false << QStringList{"Invalid expression", "Invalid expression"} << 2 << false << false
            << QStringList{"red:Invalid expression", "0 Affected"};
        // This failure happens only with counting on. The query is opened once more with counting
        // off, and the result shows.
        QTest::newRow("count field failure runs again without counting")
            << true << QStringList{"Cannot access field 'count(*)' as type Integer"} << 2 << true << false << QStringList{};
        QTest::newRow("23 failure runs again without counting")
            << true << QStringList{"23000 failure"} << 2 << true << false << QStringList{};
        // With counting already off there is nothing to drop, so the same message is reported
        // after a single open.
        QTest::newRow("23 failure without counting is an error")
            << false << QStringList{"23000 failure"} << 1 << false << false << QStringList{"red:23000 failure", "0 Affected"};
        // Counting stays reported as on: it was on when the query failed, and an unrelated error
        // does not turn it off.
        QTest::newRow("any other error is red")
            << true << QStringList{"Table 'x' doesn't exist"} << 1 << false << true
            << QStringList{"red:Table 'x' doesn't exist", "0 Affected"};
    }
    void queryRetries() {
        QFETCH(bool, simpleSelect);
        QFETCH(QStringList, errors);
        QFETCH(int, opens);
        QFETCH(bool, result);
        QFETCH(bool, counting);
        QFETCH(QStringList, messages);
        TFakeSession session;
        for (const QString& e : errors) session.errors.push_back(e);
        TSqlRunner runner(session);
        // The dialect's rule is replaced by a fixed answer, so the row decides whether the query
        // counts.
        runner.IsSimpleSelect = [simpleSelect](const std::string&) { return simpleSelect; };
        runner.Run(QStringLiteral("select n from t"));
        QCOMPARE(session.statements.size(), opens);
        QCOMPARE(runner.Result() != nullptr, result);
        QCOMPARE(runner.RecordCounting(), counting);
        QStringList got = Texts(runner.Messages());
        // Only a failed run ends with the elapsed-time line, and its number varies, so it is
        // checked by its ending and then removed.
        if (!result) {
            QVERIFY(got.last().endsWith(QLatin1String(" seconds. ")));
            got.removeLast();
        }
        QCOMPARE(got, messages);
        // Unlike a failing script statement, a failing query never reopens the connection.
        QCOMPARE(session.reconnects, 0);
    }

    void statusText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        // The "2" comes from the fake's Count. The pattern requires two blanks before the time and
        // exactly three decimals.
        QTest::newRow("simple select counts") << "select n from t" << R"(^2 record\(s\)  \d+\.\d{3} second\(s\)$)";
        QTest::newRow("pragma does not count") << "pragma x" << R"(^\d+\.\d{3} second\(s\)$)";
        // IsSimpleSelect is not replaced here, so the default rule decides. It does not treat a
        // pivot as a simple select, even though the text starts with "select".
        QTest::newRow("pivot does not count") << "select * from t pivot (x)" << R"(^\d+\.\d{3} second\(s\)$)";
    }
    void statusText() {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        TFakeSession session;
        TSqlRunner runner(session);
        runner.Run(text);
        QVERIFY2(QRegularExpression(pattern).match(runner.StatusText()).hasMatch(), qPrintable(runner.StatusText()));
        // A query that opens leaves no messages. Only the grid and the status text report it.
        QVERIFY(runner.Messages().empty());
    }

    // In a script, statements that return rows are opened as queries (the last one is shown).
    void scriptStatementsThatReturnRows_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("rows");
        QTest::newRow("select after a comment") << "-- first week\nselect 1" << true;
        QTest::newRow("select after a block comment") << "/* x */ SELECT 1" << true;
        QTest::newRow("show") << "show tables" << true;
        QTest::newRow("describe") << "DESCRIBE t" << true;
        QTest::newRow("with") << "with a as (select 1) select * from a" << true;
        QTest::newRow("insert") << "insert into t select 1" << false;
        QTest::newRow("an executed comment is code") << "/*!40101 SET NAMES utf8 */" << false;
    }
    void scriptStatementsThatReturnRows() {
        QFETCH(QString, statement);
        QFETCH(bool, rows);
        TFakeSession session;
        TSqlRunner runner(session);
        // The text starts with "update", so it runs as a script. The trailing ";" and line break
        // are not part of the statement the fake receives.
        runner.Run(QStringLiteral("update t set a = 1;\n") + statement);
        QCOMPARE(session.statements, (QStringList{"update t set a = 1", statement}));
        QCOMPARE(session.queried, rows ? QStringList{statement} : QStringList{});
        // With rows, the last opened statement becomes the result. An update alone leaves no
        // result.
        QCOMPARE(runner.Result() != nullptr, rows);
    }

    void scriptFailureStopsAndReconnects() {
        TFakeSession session;
        // The second insert fails with a two-line message. The third outcome is queued but is
        // never used, because the script stops at the failure.
        session.errors = {QString(), QStringLiteral("insert into t values (2)\r\nDuplicate entry '2'"), QString()};
        TSqlRunner runner(session);
        runner.Run(QStringLiteral("insert into t values (1);\ninsert into t values (2);\ninsert into t values (3);"));
        QCOMPARE(session.statements.size(), 2);
        QCOMPARE(session.reconnects, 1);
        const QStringList got = Texts(runner.Messages());
        // The error itself, then a red empty line, then the count of the statements that succeeded
        // before it (only the first, worth 1 each).
        QCOMPARE(got.mid(0, 3), (QStringList{"red:insert into t values (2)\r\nDuplicate entry '2'", "red:", "1 Affected"}));
        QVERIFY(got.at(3).endsWith(QLatin1String(" seconds. ")));
    }

    // Copy in every mode of a grid of two columns and two records, byte for byte.
    void copySelection_data() {
        // The mode is stored as an int and cast back in the switch.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none copies nothing") << int(TGridSelectMode::None) << 0 << 0 << "";
        QTest::newRow("column: label and values, each with CR LF")
            << int(TGridSelectMode::Column) << 0 << 1 << "name\r\nAnna\r\nBo\r\n";
        // For the row mode only, no line end follows. The column and all modes end every line, the
        // last included, with CR LF.
        QTest::newRow("row: TAB between, no trailing TAB, no line end") << int(TGridSelectMode::Row) << 1 << 0 << "2\tBo";
        QTest::newRow("cell") << int(TGridSelectMode::Cell) << 1 << 1 << "Bo";
        QTest::newRow("all: three lines, one TAB each")
            << int(TGridSelectMode::All) << 0 << 0 << "id\tname\r\n1\tAnna\r\n2\tBo\r\n";
    }
    void copySelection() {
        QFETCH(int, mode);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, expected);
        TPanDBGrid grid;
        TwoByTwo(grid);
        switch (static_cast<TGridSelectMode>(mode)) {
        case TGridSelectMode::None: break;
        case TGridSelectMode::Column: grid.SelectColumnMode(column); break;
        case TGridSelectMode::Row: grid.SelectRowMode(row); break;
        case TGridSelectMode::Cell: grid.SelectCellMode(row, column); break;
        case TGridSelectMode::All: grid.SelectAllMode(); break;
        }
        QCOMPARE(grid.SelectionText(), expected);
        // The clipboard is primed with "before" so the None row can show that copying an empty
        // selection leaves the clipboard untouched.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        grid.CopySelection();
        QCOMPARE(QApplication::clipboard()->text(), expected.isEmpty() ? QStringLiteral("before") : expected);
    }

    void copyOfEmptyResultCopiesNothing() {
        TPanDBGrid grid;
        // There is a header but no records. The all mode then gives empty text, not even the
        // header line that a result with rows produces.
        grid.SetRows(QStringList{QStringLiteral("id")}, std::vector<QStringList>{});
        grid.SelectAllMode();
        QCOMPARE(grid.SelectionText(), QString());
    }

    // The user's clicks: the corner twice stays all; a title afterwards leaves one selected column.
    void selectionModesFollowClicks() {
        TPanDBGrid grid;
        grid.resize(400, 200);
        TwoByTwo(grid);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // The first button child found is taken as the grid's corner button; the test fails if
        // there is none.
        auto* corner = grid.findChild<QAbstractButton*>();
        QVERIFY(corner);
        Click(corner, Qt::LeftButton);
        // A second click on the corner keeps everything selected rather than clearing the
        // selection. All four cells of the 2x2 grid stay selected.
        Click(corner, Qt::LeftButton);
        QCOMPARE(grid.SelectMode(), TGridSelectMode::All);
        QCOMPARE(grid.selectionModel()->selectedIndexes().size(), 4);
        QHeaderView* titles = grid.horizontalHeader();
        // The click lands in the middle of the second column's title, 5 px from the top. Column
        // index 1 is "name".
        Click(titles->viewport(), Qt::LeftButton, {}, QPoint(titles->sectionViewportPosition(1) + titles->sectionSize(1) / 2, 5));
        QCOMPARE(grid.SelectMode(), TGridSelectMode::Column);
        QCOMPARE(grid.SelectedColumn(), 1);
        QCOMPARE(grid.selectionModel()->selectedColumns().size(), 1);
        QHeaderView* numbers = grid.verticalHeader();
        // A click on the second record's number selects that whole record, copied as "2\tBo".
        Click(numbers->viewport(), Qt::LeftButton, {}, QPoint(5, numbers->sectionViewportPosition(1) + numbers->sectionSize(1) / 2));
        QCOMPARE(grid.SelectMode(), TGridSelectMode::Row);
        QCOMPARE(grid.SelectionText(), QStringLiteral("2\tBo"));
        const QRect cell = grid.visualRect(grid.model()->index(0, 1));
        // A click on a data cell switches to the cell mode. Row 0, column 1 holds "Anna".
        Click(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(grid.SelectMode(), TGridSelectMode::Cell);
        QCOMPARE(grid.SelectionText(), QStringLiteral("Anna"));
    }

    // The record-number column widens for more digits and never narrows again.
    void indicatorNeverNarrows() {
        TPanDBGrid grid;
        // The record-number column starts 30 px wide.
        QCOMPARE(grid.IndicatorWidth(), 30);
        // 12000 records need five digits in the record-number column, more than the starting width
        // holds.
        std::vector<QStringList> many(12000, QStringList{QStringLiteral("x")});
        grid.SetRows(QStringList{QStringLiteral("c")}, many);
        // The view is handed rows in batches; fetch them all as scrolling would.
        while (grid.model()->canFetchMore({})) grid.model()->fetchMore({});
        QCOMPARE(grid.model()->rowCount(), 12000);
        // Record numbers start at 1, so the last of 12000 records, at index 11999, is numbered
        // 12000.
        QCOMPARE(grid.model()->headerData(11999, Qt::Vertical, Qt::DisplayRole).toInt(), 12000);
        const int wide = grid.IndicatorWidth();
        QVERIFY(wide > 30);
        // Going back to two records would need fewer digits, but the width stays where it was.
        TwoByTwo(grid);
        QCOMPARE(grid.IndicatorWidth(), wide);
        QCOMPARE(grid.verticalHeader()->width(), wide);
    }

    void resultIsHandedOutInBatches() {
        TPanDBGrid grid;
        TSqlResultModel& model = *grid.ResultModel();
        std::vector<QStringList> rows(600, QStringList{QStringLiteral("x")});
        grid.SetRows(QStringList{QStringLiteral("c")}, rows);
        // Only the first batch is shown at first. The test expects one batch to be fewer than 600
        // rows and three batches to cover them.
        QCOMPARE(model.rowCount(), int(TSqlResultModel::kBatch));
        QVERIFY(model.canFetchMore({}));
        model.fetchMore({});
        model.fetchMore({});
        QCOMPARE(model.rowCount(), 600);
        QVERIFY(!model.canFetchMore({}));
    }

    void saveAndLoadSqlFile() {
        test::TTempDir dir;
        TScriptedPrompt prompt;
        TPromptOverride use(prompt);
        TSqlForm form;
        const QString file = QString::fromStdString((dir.Path() / "q.sql").string());
        form.SetSqlText(QStringLiteral("select 'Grüße'\nfrom t"));
        // The scripted prompt supplies this path as the chosen file when the save asks for one.
        prompt.Choices.push_back(file);
        // The save is started through the window's action found by its text, as the menu would
        // start it.
        for (QAction* a : form.findChildren<QAction*>())
            if (a->text() == QLatin1String("Save Sql")) a->trigger();
        QCOMPARE(prompt.Texts("inform"), QStringList{"Sql File \"" + file + "\" Saved"});
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The file holds the text encoded as UTF-8, with its LF line end kept as it is.
        QCOMPARE(saved.readAll(), QByteArray("select 'Gr\xc3\xbc\xc3\x9f" "e'\nfrom t"));
        saved.close();

        // A file in the ANSI code page with CR LF lines reads back as the same text.
        QFile ansi(file);
        QVERIFY(ansi.open(QIODevice::WriteOnly));
        // The bytes are in a single-byte code page, and every line, the last included, ends with
        // CR LF.
        ansi.write("select 'Gr\xfc\xdf" "e'\r\nfrom t\r\n");
        ansi.close();
        form.SetSqlText(QString());
        form.LoadSqlFile(file);
        // The loaded text decodes the accented letters. CR LF becomes LF, and the final line end
        // is gone.
        QCOMPARE(form.Editor()->toPlainText(), QStringLiteral("select 'Grüße'\nfrom t"));
    }

    // F8 and F5 run from anywhere in the window; every control has a name a screen reader reads.
    void shortcutsRunAndControlsAreNamed() {
        TSqlForm form;
        auto owned = std::make_unique<TFakeSession>();
        TFakeSession& session = *owned;
        // Bind takes ownership of the session. The reference kept beforehand still lets the test
        // read what the fake recorded.
        form.Bind(std::move(owned));
        QCOMPARE(form.windowTitle(), QStringLiteral("Query"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(uitest::UnnamedControls(form).join(u','), QString());
        form.Editor()->setFocus();
        form.SetSqlText(QStringLiteral("insert into t values (1)"));
        QSignalSpy finished(&form, &TSqlForm::Finished);
        // The key goes to the editor and runs the insert, which is sent as typed.
        QTest::keyClick(form.Editor(), Qt::Key_F8);
        QVERIFY(finished.wait());
        QCOMPARE(session.statements, QStringList{"insert into t values (1)"});
        form.SetSqlText(QStringLiteral("select n from t"));
        form.Grid()->setFocus();
        // This time the key goes to the grid, not the editor. The select is the second statement,
        // and its result replaces the messages panel.
        QTest::keyClick(form.Grid(), Qt::Key_F5);
        QVERIFY(finished.wait());
        QCOMPARE(session.statements.size(), 2);
        QCOMPARE(form.Panels()->currentWidget(), form.ResultPanel());
        QCOMPARE(form.Grid()->model()->rowCount(), 2);
        // The second record is numbered 2, so record numbers start at 1.
        QCOMPARE(form.Grid()->model()->headerData(1, Qt::Vertical, Qt::DisplayRole).toInt(), 2);

        // Word wrap starts off, and the action turns it on.
        QCOMPARE(form.Editor()->lineWrapMode(), QPlainTextEdit::NoWrap);
        form.WordWrapAction()->trigger();
        QCOMPARE(form.Editor()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }

    void runWithoutConnectionSaysSo() {
        TScriptedPrompt prompt;
        TPromptOverride use(prompt);
        TSqlForm form;
        form.SetSqlText(QStringLiteral("select 1"));
        // No Bind was made before this Run. The prompt override catches the error box instead of
        // showing it.
        form.Run();
        QCOMPARE(prompt.Texts("error"), QStringList{"Not connected."});
    }

    void macros_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        // For rows with no macros the substitution is not checked, so their empty expected text is
        // not used.
        QTest::addColumn<QString>("substituted");  // every macro's value is "<" + name + ">"
        QTest::newRow("one macro") << "select * from t where id = &id" << QStringList{"id"} << "select * from t where id = <id>";
        QTest::newRow("asked once, any letter case")
            << "select &A, &a, &b" << QStringList{"A", "b"} << "select <A>, <A>, <b>";
        QTest::newRow("not inside quotes or comments")
            << "select '&x', \"&y\", `&z` -- &c\n/* &d */ from t # &e" << QStringList{} << "";
        QTest::newRow("two ampersands are no macro") << "select &&undefined" << QStringList{} << "";
        QTest::newRow("a blank after & is no macro") << "select a & b" << QStringList{} << "";
        QTest::newRow("a quote with an escaped quote")
            << "select 'it\\'s &no', &yes" << QStringList{"yes"} << "select 'it\\'s &no', <yes>";
    }
    void macros() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QString, substituted);
        QCOMPARE(FindMacros(text), names);
        if (names.isEmpty()) return;
        std::vector<std::pair<QString, QString>> values;
        for (const QString& name : names) values.emplace_back(name, "<" + name + ">");
        QCOMPARE(SubstituteMacros(text, values), substituted);
    }

    // Each macro is asked for with "Set Value" / "Enter value for "name""; a cancelled box
    // gives the empty value.
    void macroPromptsAndCancel() {
        TScriptedPrompt prompt;
        TPromptOverride use(prompt);
        TSqlForm form;
        auto owned = std::make_unique<TFakeSession>();
        TFakeSession& session = *owned;
        form.Bind(std::move(owned));
        // The first answer "7" is for "first". The cancelled second answer (nullopt) gives
        // "second2" the empty value.
        prompt.Choices = {QStringLiteral("7"), std::nullopt};
        form.SetSqlText(QStringLiteral("update t set a = &first where b = '&second' or b = &second2"));
        RunAndWait(form);
        // "&second" inside quotes is not asked for. "second2" is asked for as a name of its own.
        QCOMPARE(prompt.Texts("ask"), (QStringList{"Enter value for \"first\"", "Enter value for \"second2\""}));
        // The empty value leaves "b = " at the end. The statement sent has no trailing blank.
        QCOMPARE(session.statements, QStringList{"update t set a = 7 where b = '&second' or b ="});
    }

    // A script stopped between two statements says so in red and runs no further statement.
    void stoppedScriptRunsNoFurtherStatement() {
        TFakeSession session;
        TSqlRunner runner(session);
        // Stop is called from inside OnProgress, which runs on the same thread here because Run is
        // used. The flag is set before the 1001st statement would start.
        runner.OnProgress = [&](const QString&) { runner.Stop(); };
        QString script;
        for (int i = 0; i < 1500; ++i) script += QStringLiteral("insert into t values (%1);\n").arg(i);
        runner.Run(script);
        // 1000 statements at 1 row each reach the first progress mark, so exactly 1000 of the 1500
        // run.
        QCOMPARE(session.statements.size(), 1000);
        QCOMPARE(Texts(runner.Messages()).mid(0, 3), (QStringList{"red:Stopped by the user", "red:", "1000 Affected"}));
    }

    // A count that the server refuses is left out; the result still shows.
    void failingCountRunsWithoutCounting() {
        TFakeSession session;
        // Count throws with this message. The message's text plays no part in the outcome.
        session.countError = QStringLiteral("SELECT COUNT(*) ...\r\nDuplicate column name 'a'");
        TSqlRunner runner(session);
        runner.IsSimpleSelect = [](const std::string&) { return true; };
        runner.Run(QStringLiteral("select 1 a, 2 a"));
        QVERIFY(runner.Result());
        QVERIFY(!runner.RecordCounting());
        QVERIFY2(!runner.StatusText().contains(QLatin1String("record(s)")), qPrintable(runner.StatusText()));
        // The query is opened once: a failed count does not open the statement again.
        QCOMPARE(session.queried.size(), 1);
    }

    // Closing a changed text asks; Yes saves (a cancelled file choice keeps the window), No drops
    // it, Cancel keeps the window. An unchanged or empty text never asks.
    void canClose_data() {
        QTest::addColumn<bool>("changed");
        // An answer of -1 queues no answer, because no question is expected. chooseFile decides
        // whether the save's file prompt returns a path or is cancelled.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("chooseFile");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saved");
        QTest::newRow("unchanged text closes without a question") << false << -1 << false << true << false;
        QTest::newRow("Yes saves and closes") << true << int(TYesNoCancel::Yes) << true << true << true;
        QTest::newRow("Yes with the file choice cancelled stays") << true << int(TYesNoCancel::Yes) << false << false << false;
        QTest::newRow("No closes without saving") << true << int(TYesNoCancel::No) << false << true << false;
        QTest::newRow("Cancel stays") << true << int(TYesNoCancel::Cancel) << false << false << false;
    }
    void canClose() {
        QFETCH(bool, changed);
        QFETCH(int, answer);
        QFETCH(bool, chooseFile);
        QFETCH(bool, closes);
        QFETCH(bool, saved);
        test::TTempDir dir;
        const QString file = QString::fromStdString((dir.Path() / "kept.sql").string());
        TScriptedPrompt prompt;
        TPromptOverride use(prompt);
        TSqlForm form;
        // The title is what the question names: "Save changes to Query 2?".
        form.setWindowTitle(QStringLiteral("Query 2"));
        form.SetSqlText(QStringLiteral("select 1"));
        if (changed) {
            form.Editor()->moveCursor(QTextCursor::End);
            // The change is typed after SetSqlText. For the row that has no change, the text set
            // by SetSqlText alone leaves nothing to ask about.
            form.Editor()->insertPlainText(QStringLiteral(" + 1"));
        }
        if (answer >= 0) prompt.YesNoCancelAnswers.push_back(static_cast<TYesNoCancel>(answer));
        // A choice is queued for every row but is used only when Yes leads to a save.
        prompt.Choices.push_back(chooseFile ? std::optional<QString>(file) : std::nullopt);
        QCOMPARE(form.CanClose(), closes);
        QCOMPARE(prompt.Texts("question"), changed ? QStringList{"Save changes to Query 2?"} : QStringList{});
        QCOMPARE(QFile::exists(file), saved);
        if (saved) {
            // Saved: closing no longer asks.
            QVERIFY(form.CanClose());
            QCOMPARE(prompt.Texts("question").size(), 1);
        }
        // Closing the window asks again only when the first answer kept it open.
        form.show();
        prompt.YesNoCancelAnswers.push_back(TYesNoCancel::Cancel);
        QCOMPARE(form.close(), closes);
        // Counts are added up across both steps. For example, with Cancel the first answer asks
        // once and close() asks again (2). With No only the first asks (1), and unchanged text
        // never asks (0).
        QCOMPARE(prompt.Texts("question").size(), (changed ? 1 : 0) + (closes ? 0 : 1));
    }

    // Fonts, word wrap, the splitter and the recent files are there again in the next window.
    void stateIsRemembered() {
        test::TTempDir dir;
        // A store of its own, separate from the one set in initTestCase, so the second window
        // reads exactly what the first wrote.
        TIniUserStateStore store(dir.Path() / "state.ini");
        TScriptedPrompt prompt;
        TPromptOverride use(prompt);
        QFont gridFont(QStringLiteral("Sans Serif"), 15);
        QFont editorFont(QStringLiteral("Monospace"), 13);
        QList<int> sizes;
        {
            TSqlForm form;
            form.SetStateStore(&store);
            form.resize(800, 600);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.SetGridFont(gridFont);
            form.SetEditorFont(editorFont);
            form.WordWrapAction()->trigger();
            form.Splitter()->setSizes({120, 380});
            sizes = form.Splitter()->sizes();
            // setSizes does not emit splitterMoved, so the signal is sent by hand as a drag would
            // send it. The wait then lets its handling run before the window is destroyed.
            emit form.Splitter()->splitterMoved(120, 1);
            QTest::qWait(600);
            const QString file = QString::fromStdString((dir.Path() / "a.sql").string());
            form.SetSqlText(QStringLiteral("select 1"));
            form.Editor()->insertPlainText(QStringLiteral("-- x\n"));
            prompt.Choices.push_back(file);
            for (QAction* a : form.findChildren<QAction*>())
                if (a->text() == QLatin1String("Save Sql")) a->trigger();
            QCOMPARE(form.RecentFiles(), QStringList{file});
            // The saved file is listed first in the recent files and is stored under "Item1" in
            // the store.
            QCOMPARE(QString::fromStdString(store.ReadString("Software\\Quorlane\\Ostrella\\SqlFileList", "Item1").value_or("")), file);
        }
        TSqlForm again;
        again.SetStateStore(&store);
        again.resize(800, 600);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.Grid()->font().pointSize(), 15);
        QCOMPARE(again.Editor()->font().pointSize(), 13);
        QVERIFY(again.WordWrapAction()->isChecked());
        QCOMPARE(again.Editor()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(again.Splitter()->sizes(), sizes);
        QCOMPARE(again.RecentFiles().size(), 1);
    }

    // A memo or bytes cell opens the "Text" viewer on a double-click or Enter, never on a
    // single click (which selects the cell).
    void memoAndBytesOpenTheViewer() {
        TSqlForm form;
        auto result = std::make_shared<TSqlResult>();
        auto cursor = std::make_unique<TTextCursor>(QStringList{"id", "note", "raw"},
                                                    std::vector<QStringList>{{"1", "line one\nline two", "AB"}});
        // The column flags are set on the cursor before the columns are copied into the result, so
        // the result carries them.
        cursor->MutableColumns()[1].longText = true;
        cursor->MutableColumns()[2].binary = true;
        result->columns = cursor->Columns();
        result->rows = cursor->Fetch(10);
        form.Grid()->SetResult(result);
        form.resize(700, 400);
        form.Panels()->setCurrentWidget(form.ResultPanel());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TPanDBGrid* grid = form.Grid();
        // The bytes "AB" are shown as the hexadecimal digits of each byte.
        QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("4142"));
        const QPoint memo = grid->visualRect(grid->model()->index(0, 1)).center();
        Click(grid->viewport(), Qt::LeftButton, {}, memo);
        // A single click on the memo opens no modal viewer; it only selects the cell.
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(grid->SelectMode(), TGridSelectMode::Cell);
        QStringList shown;
        auto closeViewer = [&shown](QWidget* modal) {
            auto* viewer = qobject_cast<TTextViewerForm*>(modal);
            shown << (viewer ? viewer->windowTitle() + ":" + viewer->Viewer()->toPlainText() : QStringLiteral("?"));
            modal->close();
        };
        // The closer is registered before each action that opens the viewer, and it records the
        // viewer's title and text.
        uitest::WhenModal(closeViewer);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, memo);
        // The bytes column is made current and then opened with Enter. Its viewer shows an offset
        // followed by the byte values.
        grid->setCurrentIndex(grid->model()->index(0, 2));
        uitest::WhenModal(closeViewer);
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(shown, (QStringList{"Text:line one\nline two", "Text:00000000  41 42"}));
    }

    // RunModal: a window of its own, centred and modal, that runs its text and returns once closed.
    void runModalShowsTheResultInAWindowOfItsOwn() {
        QWidget owner;
        auto* form = new TSqlForm(&owner);
        // The window owns a fake session, so the run returns the fake's two rows.
        form->Bind(std::make_unique<TFakeSession>());
        form->SetSqlText(QStringLiteral("select n from t"));
        bool checked = false;
        uitest::WhenModal([&](QWidget* modal) {
            QCOMPARE(modal, static_cast<QWidget*>(form));
            // The check waits until the run has ended, because RunModal starts it before this
            // callback is called.
            QTRY_VERIFY(!form->Running());
            QVERIFY(form->isWindow());
            QVERIFY(!form->isMaximized());
            QCOMPARE(form->windowModality(), Qt::ApplicationModal);
            QCOMPARE(form->Panels()->currentWidget(), form->ResultPanel());
            QCOMPARE(form->Grid()->model()->rowCount(), 2);
            checked = true;
            // Closing the modal window makes RunModal return, which is what lets the checks after
            // it run.
            form->close();
        });
        form->RunModal();
        QVERIFY(checked);
        QVERIFY(form->isHidden());
        delete form;
    }

    // --- against the test MariaDB ---

    void scriptOfManyInsertsCountsAsItGoes() {
        // REQUIRE_MARIADB supplies `server`, whose details the connections below use.
        REQUIRE_MARIADB(server);
        TMysqlConnection connection;
        connection.Connect(test::ConnectParamsOf(server));
        connection.Execute("drop table if exists sqlwin_many");
        connection.Execute("create table sqlwin_many (id int primary key)");
        QString script;
        for (int i = 1; i <= 2500; ++i) script += QStringLiteral("insert into sqlwin_many values (%1);\n").arg(i);
        // The window's session is made from a copy of the logon's parameters and opens its own
        // connection on first use.
        TMysqlSession session(connection.Params());
        TSqlRunner runner(session);
        QStringList progress;
        runner.OnProgress = [&](const QString& text) { progress << text; };
        runner.Run(script);
        // Progress is reported at 1000 and 2000 only; the final 2500 is not a multiple of 1000.
        QCOMPARE(progress, (QStringList{"Executing... 1000 Affected", "Executing... 2000 Affected"}));
        QCOMPARE(runner.Messages().size(), std::size_t{2});
        QCOMPARE(runner.Messages()[0], (TSqlMessage{QStringLiteral("2500 Affected"), false}));
        QVERIFY(runner.Messages()[1].text.endsWith(QLatin1String(" seconds. ")));
        // The rows are checked through the other connection, so they were written by the session's
        // own connection.
        QCOMPARE(connection.Query("select count(*) from sqlwin_many").Value(0, 0), std::string("2500"));
        connection.Execute("drop table sqlwin_many");
    }

    void failingSecondStatementIsRedAndKeepsTheFirst() {
        REQUIRE_MARIADB(server);
        TMysqlConnection connection;
        connection.Connect(test::ConnectParamsOf(server));
        connection.Execute("drop table if exists sqlwin_fail");
        connection.Execute("create table sqlwin_fail (id int primary key)");
        TSqlForm form;
        form.Bind(connection);
        // The SET adds to no count and gives the window's connection a session variable. The first
        // insert is the 1 affected row. The failure stops the script before the fourth statement.
        form.SetSqlText(QStringLiteral("set @mark = 5;\ninsert into sqlwin_fail values (1);\ninsert into no_such_table values (2);\n"
                                       "insert into sqlwin_fail values (3);"));
        RunAndWait(form);
        QCOMPARE(form.Panels()->currentWidget(), form.Messages());
        const QString shown = form.Messages()->toPlainText();
        QVERIFY2(shown.contains(QLatin1String("no_such_table")), qPrintable(shown));
        // A blank line separates the red error from the count, as in the red empty message of the
        // fake tests.
        QVERIFY2(shown.contains(QLatin1String("\n\n1 Affected\n")), qPrintable(shown));
        // The error's line is red, the count black.
        QTextBlock error = form.Messages()->document()->firstBlock();
        QCOMPARE(error.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
        // The block that holds "1 Affected" is found by the text's character position in the
        // document.
        QTextBlock count = form.Messages()->document()->findBlock(static_cast<int>(shown.indexOf(QLatin1String("1 Affected"))));
        QCOMPARE(count.begin().fragment().charFormat().foreground().color(), QColor(Qt::black));
        // The window's connection was opened again (its session variable is gone) and the first
        // statement's row is there.
        form.SetSqlText(QStringLiteral("select @mark is null as fresh"));
        RunAndWait(form);
        // "1" means @mark is null, so the next run used a new connection rather than the one that
        // had the variable.
        QCOMPARE(form.Grid()->model()->index(0, 0).data().toString(), QStringLiteral("1"));
        const auto rows = connection.Query("select id from sqlwin_fail order by id");
        QCOMPARE(rows.RowCount(), std::size_t{1});
        // The first insert stays; the last insert was never run.
        QCOMPARE(rows.Value(0, 0), std::string("1"));
        connection.Execute("drop table sqlwin_fail");
    }

    void selectionOnlyRunsTheSelection() {
        REQUIRE_MARIADB(server);
        TMysqlConnection connection;
        connection.Connect(test::ConnectParamsOf(server));
        TSqlForm form;
        form.Bind(connection);
        const QString text = QStringLiteral("drop table no_such_table_either;\nselect 41 + 1 as answer, 'x' as other;\n");
        form.SetSqlText(text);
        QTextCursor cursor = form.Editor()->textCursor();
        const int start = static_cast<int>(text.indexOf(QLatin1String("select")));
        cursor.setPosition(start);
        // The anchor is at "select" and the cursor stops at the ";", so the selection excludes the
        // semicolon and the drop statement before it.
        cursor.setPosition(static_cast<int>(text.indexOf(u';', start)), QTextCursor::KeepAnchor);
        form.Editor()->setTextCursor(cursor);
        RunAndWait(form);
        // The drop was not run: had it run, it would have failed and shown the messages panel
        // instead of the result.
        QCOMPARE(form.Panels()->currentWidget(), form.ResultPanel());
        QCOMPARE(form.Grid()->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("answer"));
        QCOMPARE(form.Grid()->model()->index(0, 0).data().toString(), QStringLiteral("42"));
        QVERIFY2(form.StatusText().startsWith(QLatin1String("1 record(s)  ")), qPrintable(form.StatusText()));
        QVERIFY(form.StatusText().endsWith(QLatin1String(" second(s)")));
    }

    void definedValuesReachTheServerSubstituted() {
        REQUIRE_MARIADB(server);
        TMysqlConnection connection;
        connection.Connect(test::ConnectParamsOf(server));
        TSqlForm form;
        form.Bind(connection);
        // The quoted value keeps its blank. "&&col" inside back quotes is still replaced, which
        // gives the column the name "the answer".
        form.SetSqlText(QStringLiteral("DEFINE n=42 col=\"the answer\"\nselect &&n as `&&col`"));
        RunAndWait(form);
        QCOMPARE(form.Panels()->currentWidget(), form.ResultPanel());
        QCOMPARE(form.Grid()->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("the answer"));
        QCOMPARE(form.Grid()->model()->index(0, 0).data().toString(), QStringLiteral("42"));

        form.SetSqlText(QStringLiteral("SELECT * FROM no_such_table"));
        RunAndWait(form);
        QCOMPARE(form.Panels()->currentWidget(), form.Messages());
        const QString shown = form.Messages()->toPlainText();
        // A failed query reports "0 Affected" after the server's message and leaves the status
        // text empty.
        QVERIFY2(shown.contains(QLatin1String("no_such_table' doesn't exist\n0 Affected\n")), qPrintable(shown));
        QCOMPARE(form.StatusText(), QString());
    }
    // A long statement runs while the window stays live; Esc (and Stop) end it at once with the
    // server's message in red, and the window's connection serves the next run.
    void escAndStopCancelALongStatement_data() {
        // byEsc picks the Esc key in the editor over the Stop action.
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("Esc") << true;
        QTest::newRow("Stop") << false;
    }
    void escAndStopCancelALongStatement() {
        QFETCH(bool, byEsc);
        REQUIRE_MARIADB(server);
        TMysqlConnection logon;
        logon.Connect(test::ConnectParamsOf(server));
        TSqlForm form;
        form.Bind(logon);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.SetSqlText(QStringLiteral("select sleep(30)"));
        QSignalSpy finished(&form, &TSqlForm::Finished);
        QElapsedTimer clock;
        clock.start();
        // Run returns while the statement is still going on another thread. Stop is then enabled
        // and Run disabled.
        form.Run();
        QVERIFY(form.Running());
        QVERIFY(form.StopAction()->isEnabled());
        QVERIFY(!form.RunAction()->isEnabled());
        // The window's own events go on meanwhile, and the statement is at the server.
        QTRY_VERIFY_WITH_TIMEOUT(
            logon.Query("select count(*) from information_schema.processlist where info like '%select sleep(30)%' "
                        "and id <> connection_id()").Value(0, 0) == "1",
            10000);
        // While the statement runs, the messages panel shows only "Executing...".
        QCOMPARE(form.Messages()->toPlainText(), QStringLiteral("Executing..."));
        if (byEsc) {
            form.Editor()->setFocus();
            QTest::keyClick(form.Editor(), Qt::Key_Escape);
        } else {
            form.StopAction()->trigger();
        }
        QVERIFY(finished.wait(20000));
        // Ending in under 25 s shows that the 30 s sleep was cut short, not left to finish.
        QVERIFY2(clock.elapsed() < 25000, "the statement ran to its end");
        QCOMPARE(form.Panels()->currentWidget(), form.Messages());
        const QString shown = form.Messages()->toPlainText();
        // The red text quotes the statement inside an enclosing "... ) AS q" and then the server's
        // interruption message.
        QVERIFY2(shown.contains(QLatin1String("select sleep(30)\n) AS q\nQuery execution was interrupted\n")), qPrintable(shown));
        QCOMPARE(form.Messages()->document()->firstBlock().begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
        QVERIFY(form.RunAction()->isEnabled());
        form.SetSqlText(QStringLiteral("select 5 as five"));
        RunAndWait(form);
        // The same window runs the next query on its connection after the cancel.
        QCOMPARE(form.Grid()->model()->index(0, 0).data().toString(), QStringLiteral("5"));
    }

    // The window's connection is not the logon's, and it takes the logon's default database as
    // it is at each run (the browser changes it).
    void ownConnectionFollowsTheLogonsDatabase() {
        REQUIRE_MARIADB(server);
        TMysqlConnection logon;
        logon.Connect(test::ConnectParamsOf(server));
        TSqlForm form;
        form.Bind(logon);
        form.SetSqlText(QStringLiteral("select database(), connection_id()"));
        RunAndWait(form);
        QCOMPARE(form.Grid()->model()->index(0, 0).data().toString(), QString::fromStdString(server.database));
        // The connection id the window's statement reports differs from the logon's own server id.
        QVERIFY(form.Grid()->model()->index(0, 1).data().toString().toULongLong() != logon.ThreadId());
        // The database must exist on the test server. The next run follows the change without a
        // new Bind.
        logon.SetDatabase("ostrella_test2");
        RunAndWait(form);
        QCOMPARE(form.Grid()->model()->index(0, 0).data().toString(), QStringLiteral("ostrella_test2"));
        // The logon's database is set back for the tests that follow.
        logon.SetDatabase(server.database);
    }

    // A large result is read as the grid needs it: the first rows show while the server is still
    // sending, the rest arrives as the view scrolls, and Copy of all rows reads the rest first.
    void rowsAreFetchedLazily() {
        REQUIRE_MARIADB(server);
        TMysqlConnection logon;
        logon.Connect(test::ConnectParamsOf(server));
        logon.Execute("drop table if exists sqlwin_lazy");
        logon.Execute("create table sqlwin_lazy (id int primary key, pad varchar(2000))");
        // About 40 MB: far more than the sockets hold, so the server waits for the reader.
        logon.Execute("insert into sqlwin_lazy select seq, repeat('x', 2000) from seq_1_to_20000");
        TSqlForm form;
        form.Bind(logon);
        form.resize(600, 400);
        form.show();
        form.SetSqlText(QStringLiteral("select * from sqlwin_lazy order by id"));
        RunAndWait(form);
        // The record count is known before the rows are read, because it comes from a separate
        // count.
        QVERIFY2(form.StatusText().startsWith(QLatin1String("20000 record(s)  ")), qPrintable(form.StatusText()));
        QAbstractItemModel* model = form.Grid()->model();
        // Fewer than 2000 of the 20000 rows are in the model after the run.
        QVERIFY(model->rowCount() < 2000);
        QVERIFY(model->canFetchMore({}));
        // The server is still at the statement: it has not sent the table.
        const auto running = logon.Query("select count(*) from information_schema.processlist "
                                         "where info = 'select * from sqlwin_lazy order by id' and command = 'Query'");
        QCOMPARE(running.Value(0, 0), std::string("1"));
        const int before = model->rowCount();
        form.Grid()->scrollToBottom();
        // Scrolling to the bottom asks for more rows. They arrive later, so the check retries.
        QTRY_VERIFY(model->rowCount() > before);
        form.Grid()->SelectAllMode();
        QApplication::clipboard()->clear();
        form.Grid()->CopySelection();
        QCOMPARE(model->rowCount(), 20000);
        // The count of 20001 line feeds is the title line plus 20000 records, each ended by CR LF.
        // Copy of all rows first read every remaining row.
        QCOMPARE(QApplication::clipboard()->text().count(u'\n'), 20001);
        // Binding an empty session releases the window's session and its open result before the
        // table is dropped.
        form.Bind(std::unique_ptr<ISqlSession>());
        logon.Execute("drop table sqlwin_lazy");
    }

    // A result of one table with its primary key is edited by that key with bound values; a
    // refused value is put back and its message shown in red.
    void editsGoByThePrimaryKey() {
        REQUIRE_MARIADB(server);
        TMysqlConnection logon;
        logon.Connect(test::ConnectParamsOf(server));
        logon.Execute("drop table if exists sqlwin_edit");
        // The key has two columns, (a, b).
        logon.Execute("create table sqlwin_edit (a int, b varchar(10), name varchar(5), note text, primary key (a, b))");
        logon.Execute("insert into sqlwin_edit values (1, 'x', 'Anna', 'n1'), (1, 'y', 'Bo', 'n2')");
        TScriptedPrompt prompt;
        TPromptOverride use(prompt);
        TSqlForm form;
        form.Bind(logon);
        // The query renames one column and reorders them but holds both key columns, so the result
        // is editable.
        form.SetSqlText(QStringLiteral("select name as who, b, a, note from sqlwin_edit order by b"));
        RunAndWait(form);
        TSqlResultModel* model = form.Grid()->ResultModel();
        QVERIFY(model->Editable());
        QVERIFY(form.NavigatorAction(QStringLiteral("Post"))->isEnabled());
        QVERIFY(form.PasteAction()->isEnabled());
        QVERIFY(model->flags(model->index(1, 0)) & Qt::ItemIsEditable);
        QVERIFY(!(model->flags(model->index(1, 3)) & Qt::ItemIsEditable));  // a memo: "Paste" only
        // The value's quote and comment characters are stored exactly as typed, and only the row
        // with b = 'y' changes.
        QVERIFY(model->setData(model->index(1, 0), QStringLiteral("Ó';--"), Qt::EditRole));
        // The write is checked by retrying, since it reaches the server after setData returns.
        QTRY_COMPARE(logon.Query("select name from sqlwin_edit where b = 'y'").Value(0, 0), std::string("Ó';--"));
        QCOMPARE(logon.Query("select name from sqlwin_edit where b = 'x'").Value(0, 0), std::string("Anna"));
        // "Paste" writes the clipboard into the current cell, a memo too.
        form.Grid()->setCurrentIndex(model->index(0, 3));
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        form.PasteAction()->trigger();
        QTRY_COMPARE(logon.Query("select note from sqlwin_edit where b = 'x'").Value(0, 0), std::string("pasted"));
        // Too long for varchar(5): refused, put back, red.
        QVERIFY(model->setData(model->index(0, 0), QStringLiteral("far too long"), Qt::EditRole));
        QTRY_VERIFY(!form.EditError()->isHidden());
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Anna"));
        QVERIFY2(form.EditError()->text().contains(QLatin1String("Data too long")), qPrintable(form.EditError()->text()));
        // The refusal appears both in the edit error label and in the messages panel.
        QVERIFY(form.Messages()->toPlainText().contains(QLatin1String("Data too long")));
        QCOMPARE(logon.Query("select name from sqlwin_edit where b = 'x'").Value(0, 0), std::string("Anna"));
        logon.Execute("drop table sqlwin_edit");
    }

    // Any other result is read-only: the navigator's edit buttons and "Paste" are disabled.
    void resultsWithoutTheKeyAreReadOnly_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("a table without a primary key") << "select * from sqlwin_nokey";
        QTest::newRow("the key left out") << "select name from sqlwin_keyed";
        // The key "id" is present here, yet a computed column still leaves the result read-only.
        QTest::newRow("an expression") << "select id, upper(name) from sqlwin_keyed";
        QTest::newRow("two tables") << "select k.id, n.name from sqlwin_keyed k join sqlwin_nokey n on n.name = k.name";
        QTest::newRow("a view") << "select * from sqlwin_view";
    }
    void resultsWithoutTheKeyAreReadOnly() {
        QFETCH(QString, sql);
        REQUIRE_MARIADB(server);
        TMysqlConnection logon;
        logon.Connect(test::ConnectParamsOf(server));
        logon.Execute("create table if not exists sqlwin_nokey (name varchar(10))");
        logon.Execute("create table if not exists sqlwin_keyed (id int primary key, name varchar(10))");
        logon.Execute("create or replace view sqlwin_view as select id, name from sqlwin_keyed");
        // Both tables are emptied and refilled for each row, so every query returns exactly one
        // record.
        logon.Execute("delete from sqlwin_nokey");
        logon.Execute("delete from sqlwin_keyed");
        logon.Execute("insert into sqlwin_nokey values ('a')");
        logon.Execute("insert into sqlwin_keyed values (1, 'a')");
        TSqlForm form;
        form.Bind(logon);
        form.SetSqlText(sql);
        RunAndWait(form);
        TSqlResultModel* model = form.Grid()->ResultModel();
        QVERIFY2(model->Result(), qPrintable(form.Messages()->toPlainText()));
        QCOMPARE(model->rowCount(), 1);
        QVERIFY(!model->Editable());
        for (const char* text : {"Edit", "Post", "Cancel"}) QVERIFY(!form.NavigatorAction(QLatin1String(text))->isEnabled());
        // Moving through the records stays possible; only the edit buttons are disabled.
        QVERIFY(form.NavigatorAction(QStringLiteral("First"))->isEnabled());
        QVERIFY(!form.PasteAction()->isEnabled());
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
        // With no key, setData refuses the value at once.
        QVERIFY(!model->setData(model->index(0, 0), QStringLiteral("b"), Qt::EditRole));
    }

    // The count of a statement the server cannot count (twice the same column name) is left
    // out: the result shows without a record count.
    void uncountableQueryShowsWithoutCount() {
        REQUIRE_MARIADB(server);
        TMysqlConnection logon;
        logon.Connect(test::ConnectParamsOf(server));
        TSqlForm form;
        form.Bind(logon);
        // The server refuses to count this query because of the repeated column name "a".
        form.SetSqlText(QStringLiteral("select 1 as a, 2 as a"));
        RunAndWait(form);
        QCOMPARE(form.Panels()->currentWidget(), form.ResultPanel());
        QCOMPARE(form.Grid()->model()->index(0, 1).data().toString(), QStringLiteral("2"));
        // Only the elapsed time is shown, with no record count.
        QVERIFY2(QRegularExpression(R"(^\d+\.\d{3} second\(s\)$)").match(form.StatusText()).hasMatch(), qPrintable(form.StatusText()));
    }

    // A window freed while its statement runs ends the statement and its thread at once.
    void freeingTheWindowEndsItsStatement() {
        REQUIRE_MARIADB(server);
        TMysqlConnection logon;
        logon.Connect(test::ConnectParamsOf(server));
        auto form = std::make_unique<TSqlForm>();
        form->Bind(logon);
        // DO runs the sleep without returning rows.
        form->SetSqlText(QStringLiteral("do sleep(30)"));
        form->Run();
        QTRY_VERIFY_WITH_TIMEOUT(
            logon.Query("select count(*) from information_schema.processlist where info = 'do sleep(30)'").Value(0, 0) == "1",
            10000);
        QElapsedTimer clock;
        clock.start();
        // Destroying the window while the statement runs must return well before the 30 s sleep
        // would end.
        form.reset();
        QVERIFY2(clock.elapsed() < 15000, "the statement ran to its end");
        // The statement disappears from the server's process list, so it was ended, not merely
        // left behind.
        QTRY_COMPARE(logon.Query("select count(*) from information_schema.processlist where info = 'do sleep(30)'").Value(0, 0),
                     std::string("0"));
    }

    // The navigator moves through the records, edits the current cell (Post writes it, Cancel
    // drops it) and runs the query again (Refresh) without touching the editor's text.
    void navigatorEditsAndRefreshes() {
        REQUIRE_MARIADB(server);
        TMysqlConnection logon;
        logon.Connect(test::ConnectParamsOf(server));
        logon.Execute("drop table if exists sqlwin_nav");
        logon.Execute("create table sqlwin_nav (id int primary key, name varchar(20))");
        logon.Execute("insert into sqlwin_nav values (1, 'one'), (2, 'two'), (3, 'three')");
        TSqlForm form;
        form.Bind(logon);
        form.resize(700, 500);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString text = QStringLiteral("select * from sqlwin_nav\norder by id");
        form.SetSqlText(text);
        RunAndWait(form);
        TPanDBGrid* grid = form.Grid();
        form.NavigatorAction(QStringLiteral("Last"))->trigger();
        // "Last" moves to the third record, index 2; "Prior" then moves back one.
        QCOMPARE(grid->currentIndex().row(), 2);
        form.NavigatorAction(QStringLiteral("Prior"))->trigger();
        QCOMPARE(grid->currentIndex().row(), 1);
        grid->setCurrentIndex(grid->model()->index(1, 1));
        form.NavigatorAction(QStringLiteral("Edit"))->trigger();
        QVERIFY(grid->Editing());
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor);
        // The typed text goes to the in-place editor, which has the focus once Edit is triggered.
        QTest::keyClicks(editor, QStringLiteral("dropped"));
        form.NavigatorAction(QStringLiteral("Cancel"))->trigger();
        QVERIFY(!grid->Editing());
        // After Cancel, the cell shows its old value "two".
        QCOMPARE(grid->model()->index(1, 1).data().toString(), QStringLiteral("two"));
        form.NavigatorAction(QStringLiteral("Edit"))->trigger();
        editor = QApplication::focusWidget();
        QVERIFY(editor);
        // Ctrl+A selects the editor's text, so the typed "TWO" replaces the value rather than
        // adding to it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("TWO"));
        form.NavigatorAction(QStringLiteral("Post"))->trigger();
        QTRY_COMPARE(logon.Query("select name from sqlwin_nav where id = 2").Value(0, 0), std::string("TWO"));
        // Changed from outside the window, so only a new run of the query can show it.
        logon.Execute("update sqlwin_nav set name = 'changed' where id = 1");
        QSignalSpy finished(&form, &TSqlForm::Finished);
        form.NavigatorAction(QStringLiteral("Refresh"))->trigger();
        QVERIFY(finished.wait());
        QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("changed"));
        // Refresh runs the query again but leaves the editor's text exactly as it was.
        QCOMPARE(form.Editor()->toPlainText(), text);
        logon.Execute("drop table sqlwin_nav");
    }

    // Through an SSH tunnel the window's connection (and the one that kills a statement) takes
    // the tunnel's local port, as the logon does.
    void runsAndStopsThroughTheTunnel() {
        REQUIRE_MARIADB(server);
        REQUIRE_SSHD(sshd);
        test::TTempDir dir;
        // The known-hosts file is copied into the temporary directory, and the tunnel reads that
        // copy.
        std::filesystem::copy_file(sshd.knownHosts, dir.Path() / "known_hosts");
        TSSHConnection tunnel(dir.Path() / "known_hosts");
        tunnel.Host = sshd.host;
        tunnel.Port = static_cast<int>(sshd.port);
        tunnel.UserName = sshd.user;
        tunnel.Password = sshd.password;
        tunnel.DestPort = static_cast<int>(server.port);
        // The fixed local port is where the logon, and so the window's own connections, connect
        // through the tunnel.
        tunnel.LocalPort = 24217;
        tunnel.Open();
        TMysqlConnectParams params = test::ConnectParamsOf(server);
        params.host = "127.0.0.1";
        params.port = static_cast<unsigned>(tunnel.LocalPort);
        TMysqlConnection logon;
        logon.Connect(params);
        TSqlForm form;
        form.Bind(logon);
        form.SetSqlText(QStringLiteral("select 'through' as way"));
        RunAndWait(form);
        QCOMPARE(form.Grid()->model()->index(0, 0).data().toString(), QStringLiteral("through"));
        form.SetSqlText(QStringLiteral("do sleep(30)"));
        QSignalSpy finished(&form, &TSqlForm::Finished);
        QElapsedTimer clock;
        clock.start();
        form.Run();
        QTRY_VERIFY_WITH_TIMEOUT(
            logon.Query("select count(*) from information_schema.processlist where info = 'do sleep(30)'").Value(0, 0) == "1",
            10000);
        // The stop goes through the tunnel's port as well, on a connection of its own.
        form.Stop();
        QVERIFY(finished.wait(20000));
        // A killed sleep ends early (MariaDB ends DO SLEEP without an error).
        QVERIFY2(clock.elapsed() < 25000, "the statement ran to its end");
        // The window's connections go first, then the logon, and only then the tunnel they all
        // pass through.
        form.Bind(std::unique_ptr<ISqlSession>());
        logon.Disconnect();
        tunnel.Close();
    }
};

// QTEST_MAIN creates the application object and runs every test slot. The moc file is included
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TSqlTest)
#include "USqlTest.moc"
