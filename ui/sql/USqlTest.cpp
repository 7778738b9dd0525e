// Tests of the SQL window: DEFINE values, how a text is run (script or query, retries, messages),
// the result grid's selection modes and Copy, and runs against the test MariaDB.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <deque>
#include <memory>
#include <stdexcept>

#include "connection/UConnectionTestHelper.h"
#include "connection/UMysqlConnection.h"
#include "persistence/UUserStateStore.h"
#include "testsupport/UTestSupport.h"
#include "ui/testing/URequireServers.h"
#include "ui/kit/UPrompt.h"
#include "ui/testing/UAccessibility.h"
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
    std::deque<QString> errors;  // "" = success
    QStringList statements;
    QStringList queried;  // the statements run as queries
    int reconnects = 0;
    uint64_t rowsPerStatement = 1;

    void Next(const std::string& sql) {
        statements << QString::fromStdString(sql);
        if (errors.empty()) return;
        const QString error = errors.front();
        errors.pop_front();
        if (!error.isEmpty()) throw EDatabaseError(error.toStdString());
    }
    uint64_t Execute(const std::string& sql) override {
        Next(sql);
        return rowsPerStatement;
    }
    std::unique_ptr<ISqlCursor> Query(const std::string& sql) override {
        queried << QString::fromStdString(sql);
        Next(sql);
        return std::make_unique<TTextCursor>(QStringList{QStringLiteral("n")}, std::vector<QStringList>{{"1"}, {"2"}});
    }
    uint64_t Count(const std::string& sql) override {
        counted << QString::fromStdString(sql);
        if (!countError.isEmpty()) throw EDatabaseError(countError.toStdString());
        return 2;
    }
    void Reconnect() override { ++reconnects; }
    std::vector<QString> PrimaryKey(const QString&, const QString&) override { return {}; }
    uint64_t ExecuteBound(const std::string&, const std::vector<std::optional<std::string>>&) override { return 1; }
    void SetDefaultDatabase(const std::string&) override {}

    QStringList counted;
    QString countError;
};

// Runs the form's text and waits until the run has ended.
void RunAndWait(TSqlForm& form) {
    QSignalSpy finished(&form, &TSqlForm::Finished);
    form.Run();
    QVERIFY(finished.wait(60000));
}

// One click, far enough from the last that the two never make a double-click.
void Click(QWidget* widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}, QPoint at = {}) {
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(widget, button, modifiers, at);
}

void TwoByTwo(TPanDBGrid& grid) {
    grid.SetRows(QStringList{QStringLiteral("id"), QStringLiteral("name")}, std::vector<QStringList>{{"1", "Anna"}, {"2", "Bo"}});
}

QStringList Texts(const std::vector<TSqlMessage>& messages) {
    QStringList texts;
    for (const auto& m : messages) texts << (m.error ? QStringLiteral("red:") : QString()) + m.text;
    return texts;
}

}  // namespace

class TSqlTest : public QObject {
    Q_OBJECT
    test::TTempDir m_stateDir;

private slots:
    // The windows remember their fonts and files in a store of the test's own.
    void initTestCase() {
        SetUserStateStore(std::make_unique<TIniUserStateStore>(m_stateDir.Path() / "state.ini"));
    }

    void definedValues_data() {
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
        QTest::newRow("a longer name is not cut short")
            << "DEFINE t=x\nselect &&t2, &&t" << "DEFINE t=x\nselect &&t2, x";
        QTest::newRow("DEFINE anywhere in a line, to its end")
            << "-- DEFINE col=price\nselect &&col from t" << "-- DEFINE col=price\nselect price from t";
        QTest::newRow("define in lower case defines nothing") << "define a=1\nselect &&a" << "define a=1\nselect &&a";
        QTest::newRow("several macros, CR LF lines")
            << "DEFINE s=shop t=items\r\nselect * from &&s.&&t" << "DEFINE s=shop t=items\r\nselect * from shop.items";
    }
    void definedValues() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        TDefinedValuesParser parser;
        QCOMPARE(parser.Parse(text), expected);
    }

    void splitWords_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("blanks separate") << "DEFINE  a=1\tb=2 " << QStringList{"DEFINE", "a=1", "b=2"};
        QTest::newRow("quotes group and vanish") << "DEFINE a=\"x y\" \"b c\"=3" << QStringList{"DEFINE", "a=x y", "b c=3"};
        QTest::newRow("doubled quote at a word's start is skipped") << "DEFINE \"\"a=1" << QStringList{"DEFINE", "a=1"};
        QTest::newRow("empty line") << "   " << QStringList{};
    }
    void splitWords() {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QCOMPARE(TDefinedValuesParser::SplitWords(line), words);
    }

    void classification_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("query");
        QTest::newRow("select") << "select 1" << true;
        QTest::newRow("SELECT after blanks and a line break") << "  \n SELECT 1" << true;
        QTest::newRow("PRAGMA in capitals") << "PRAGMA table_info(x)" << true;
        QTest::newRow("insert") << "insert into t values (1)" << false;
        QTest::newRow("a comment first makes a script") << "-- list\nselect 1" << false;
        QTest::newRow("show") << "show tables" << false;
        QTest::newRow("empty") << "" << false;
    }
    void classification() {
        QFETCH(QString, text);
        QFETCH(bool, query);
        QCOMPARE(ClassifySql(text) == TSqlRunKind::Query, query);
    }

    void queryRetries_data() {
        QTest::addColumn<bool>("simpleSelect");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<int>("opens");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("counting");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("Invalid expression is opened once more")
            << true << QStringList{" Invalid expression "} << 2 << true << true << QStringList{};
        QTest::newRow("Invalid expression twice is an error")
            << false << QStringList{"Invalid expression", "Invalid expression"} << 2 << false << false
            << QStringList{"red:Invalid expression", "0 Affected"};
        QTest::newRow("count field failure runs again without counting")
            << true << QStringList{"Cannot access field 'count(*)' as type Integer"} << 2 << true << false << QStringList{};
        QTest::newRow("23 failure runs again without counting")
            << true << QStringList{"23000 failure"} << 2 << true << false << QStringList{};
        QTest::newRow("23 failure without counting is an error")
            << false << QStringList{"23000 failure"} << 1 << false << false << QStringList{"red:23000 failure", "0 Affected"};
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
        runner.IsSimpleSelect = [simpleSelect](const std::string&) { return simpleSelect; };
        runner.Run(QStringLiteral("select n from t"));
        QCOMPARE(session.statements.size(), opens);
        QCOMPARE(runner.Result() != nullptr, result);
        QCOMPARE(runner.RecordCounting(), counting);
        QStringList got = Texts(runner.Messages());
        if (!result) {
            QVERIFY(got.last().endsWith(QLatin1String(" seconds. ")));
            got.removeLast();
        }
        QCOMPARE(got, messages);
        QCOMPARE(session.reconnects, 0);
    }

    void statusText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("simple select counts") << "select n from t" << R"(^2 record\(s\)  \d+\.\d{3} second\(s\)$)";
        QTest::newRow("pragma does not count") << "pragma x" << R"(^\d+\.\d{3} second\(s\)$)";
        QTest::newRow("pivot does not count") << "select * from t pivot (x)" << R"(^\d+\.\d{3} second\(s\)$)";
    }
    void statusText() {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        TFakeSession session;
        TSqlRunner runner(session);
        runner.Run(text);
        QVERIFY2(QRegularExpression(pattern).match(runner.StatusText()).hasMatch(), qPrintable(runner.StatusText()));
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
        runner.Run(QStringLiteral("update t set a = 1;\n") + statement);
        QCOMPARE(session.statements, (QStringList{"update t set a = 1", statement}));
        QCOMPARE(session.queried, rows ? QStringList{statement} : QStringList{});
        QCOMPARE(runner.Result() != nullptr, rows);
    }

    void scriptFailureStopsAndReconnects() {
        TFakeSession session;
        session.errors = {QString(), QStringLiteral("insert into t values (2)\r\nDuplicate entry '2'"), QString()};
        TSqlRunner runner(session);
        runner.Run(QStringLiteral("insert into t values (1);\ninsert into t values (2);\ninsert into t values (3);"));
        QCOMPARE(session.statements.size(), 2);
        QCOMPARE(session.reconnects, 1);
        const QStringList got = Texts(runner.Messages());
        QCOMPARE(got.mid(0, 3), (QStringList{"red:insert into t values (2)\r\nDuplicate entry '2'", "red:", "1 Affected"}));
        QVERIFY(got.at(3).endsWith(QLatin1String(" seconds. ")));
    }

    // Copy in every mode of a grid of two columns and two records, byte for byte.
    void copySelection_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none copies nothing") << int(TGridSelectMode::None) << 0 << 0 << "";
        QTest::newRow("column: label and values, each with CR LF")
            << int(TGridSelectMode::Column) << 0 << 1 << "name\r\nAnna\r\nBo\r\n";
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
        QApplication::clipboard()->setText(QStringLiteral("before"));
        grid.CopySelection();
        QCOMPARE(QApplication::clipboard()->text(), expected.isEmpty() ? QStringLiteral("before") : expected);
    }

    void copyOfEmptyResultCopiesNothing() {
        TPanDBGrid grid;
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
        auto* corner = grid.findChild<QAbstractButton*>();
        QVERIFY(corner);
        Click(corner, Qt::LeftButton);
        Click(corner, Qt::LeftButton);
        QCOMPARE(grid.SelectMode(), TGridSelectMode::All);
        QCOMPARE(grid.selectionModel()->selectedIndexes().size(), 4);
        QHeaderView* titles = grid.horizontalHeader();
        Click(titles->viewport(), Qt::LeftButton, {}, QPoint(titles->sectionViewportPosition(1) + titles->sectionSize(1) / 2, 5));
        QCOMPARE(grid.SelectMode(), TGridSelectMode::Column);
        QCOMPARE(grid.SelectedColumn(), 1);
        QCOMPARE(grid.selectionModel()->selectedColumns().size(), 1);
        QHeaderView* numbers = grid.verticalHeader();
        Click(numbers->viewport(), Qt::LeftButton, {}, QPoint(5, numbers->sectionViewportPosition(1) + numbers->sectionSize(1) / 2));
        QCOMPARE(grid.SelectMode(), TGridSelectMode::Row);
        QCOMPARE(grid.SelectionText(), QStringLiteral("2\tBo"));
        const QRect cell = grid.visualRect(grid.model()->index(0, 1));
        Click(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(grid.SelectMode(), TGridSelectMode::Cell);
        QCOMPARE(grid.SelectionText(), QStringLiteral("Anna"));
    }

    // The record-number column widens for more digits and never narrows again.
    void indicatorNeverNarrows() {
        TPanDBGrid grid;
        QCOMPARE(grid.IndicatorWidth(), 30);
        std::vector<QStringList> many(12000, QStringList{QStringLiteral("x")});
        grid.SetRows(QStringList{QStringLiteral("c")}, many);
        // The view is handed rows in batches; fetch them all as scrolling would.
        while (grid.model()->canFetchMore({})) grid.model()->fetchMore({});
        QCOMPARE(grid.model()->rowCount(), 12000);
        QCOMPARE(grid.model()->headerData(11999, Qt::Vertical, Qt::DisplayRole).toInt(), 12000);
        const int wide = grid.IndicatorWidth();
        QVERIFY(wide > 30);
        TwoByTwo(grid);
        QCOMPARE(grid.IndicatorWidth(), wide);
        QCOMPARE(grid.verticalHeader()->width(), wide);
    }

    void resultIsHandedOutInBatches() {
        TPanDBGrid grid;
        TSqlResultModel& model = *grid.ResultModel();
        std::vector<QStringList> rows(600, QStringList{QStringLiteral("x")});
        grid.SetRows(QStringList{QStringLiteral("c")}, rows);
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
        prompt.Choices.push_back(file);
        for (QAction* a : form.findChildren<QAction*>())
            if (a->text() == QLatin1String("Save Sql")) a->trigger();
        QCOMPARE(prompt.Texts("inform"), QStringList{"Sql File \"" + file + "\" Saved"});
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("select 'Gr\xc3\xbc\xc3\x9f" "e'\nfrom t"));
        saved.close();

        // A file in the ANSI code page with CR LF lines reads back as the same text.
        QFile ansi(file);
        QVERIFY(ansi.open(QIODevice::WriteOnly));
        ansi.write("select 'Gr\xfc\xdf" "e'\r\nfrom t\r\n");
        ansi.close();
        form.SetSqlText(QString());
        form.LoadSqlFile(file);
        QCOMPARE(form.Editor()->toPlainText(), QStringLiteral("select 'Grüße'\nfrom t"));
    }

    // F8 and F5 run from anywhere in the window; every control has a name a screen reader reads.
    void shortcutsRunAndControlsAreNamed() {
        TSqlForm form;
        auto owned = std::make_unique<TFakeSession>();
        TFakeSession& session = *owned;
        form.Bind(std::move(owned));
        QCOMPARE(form.windowTitle(), QStringLiteral("Query"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(uitest::UnnamedControls(form).join(u','), QString());
        form.Editor()->setFocus();
        form.SetSqlText(QStringLiteral("insert into t values (1)"));
        QSignalSpy finished(&form, &TSqlForm::Finished);
        QTest::keyClick(form.Editor(), Qt::Key_F8);
        QVERIFY(finished.wait());
        QCOMPARE(session.statements, QStringList{"insert into t values (1)"});
        form.SetSqlText(QStringLiteral("select n from t"));
        form.Grid()->setFocus();
        QTest::keyClick(form.Grid(), Qt::Key_F5);
        QVERIFY(finished.wait());
        QCOMPARE(session.statements.size(), 2);
        QCOMPARE(form.Panels()->currentWidget(), form.ResultPanel());
        QCOMPARE(form.Grid()->model()->rowCount(), 2);
        QCOMPARE(form.Grid()->model()->headerData(1, Qt::Vertical, Qt::DisplayRole).toInt(), 2);

        QCOMPARE(form.Editor()->lineWrapMode(), QPlainTextEdit::NoWrap);
        form.WordWrapAction()->trigger();
        QCOMPARE(form.Editor()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }

    void runWithoutConnectionSaysSo() {
        TScriptedPrompt prompt;
        TPromptOverride use(prompt);
        TSqlForm form;
        form.SetSqlText(QStringLiteral("select 1"));
        form.Run();
        QCOMPARE(prompt.Texts("error"), QStringList{"Not connected."});
    }

    // --- against the test MariaDB ---

    void scriptOfManyInsertsCountsAsItGoes() {
        REQUIRE_MARIADB(server);
        TMysqlConnection connection;
        connection.Connect(test::ConnectParamsOf(server));
        connection.Execute("drop table if exists sqlwin_many");
        connection.Execute("create table sqlwin_many (id int primary key)");
        QString script;
        for (int i = 1; i <= 2500; ++i) script += QStringLiteral("insert into sqlwin_many values (%1);\n").arg(i);
        TMysqlSession session(connection.Params());
        TSqlRunner runner(session);
        QStringList progress;
        runner.OnProgress = [&](const QString& text) { progress << text; };
        runner.Run(script);
        QCOMPARE(progress, (QStringList{"Executing... 1000 Affected", "Executing... 2000 Affected"}));
        QCOMPARE(runner.Messages().size(), std::size_t{2});
        QCOMPARE(runner.Messages()[0], (TSqlMessage{QStringLiteral("2500 Affected"), false}));
        QVERIFY(runner.Messages()[1].text.endsWith(QLatin1String(" seconds. ")));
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
        form.SetSqlText(QStringLiteral("insert into sqlwin_fail values (1);\ninsert into no_such_table values (2);\n"
                                       "insert into sqlwin_fail values (3);"));
        RunAndWait(form);
        QCOMPARE(form.Panels()->currentWidget(), form.Messages());
        const QString shown = form.Messages()->toPlainText();
        QVERIFY2(shown.contains(QLatin1String("no_such_table")), qPrintable(shown));
        QVERIFY2(shown.contains(QLatin1String("\n\n1 Affected\n")), qPrintable(shown));
        // The error's line is red, the count black.
        QTextBlock error = form.Messages()->document()->firstBlock();
        QCOMPARE(error.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
        QTextBlock count = form.Messages()->document()->findBlock(static_cast<int>(shown.indexOf(QLatin1String("1 Affected"))));
        QCOMPARE(count.begin().fragment().charFormat().foreground().color(), QColor(Qt::black));
        // The connection was opened again and the first statement's row is there.
        QVERIFY(connection.Connected());
        const auto rows = connection.Query("select id from sqlwin_fail order by id");
        QCOMPARE(rows.RowCount(), std::size_t{1});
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
        cursor.setPosition(static_cast<int>(text.indexOf(u';', start)), QTextCursor::KeepAnchor);
        form.Editor()->setTextCursor(cursor);
        RunAndWait(form);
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
        form.SetSqlText(QStringLiteral("DEFINE n=42 col=\"the answer\"\nselect &&n as `&&col`"));
        RunAndWait(form);
        QCOMPARE(form.Panels()->currentWidget(), form.ResultPanel());
        QCOMPARE(form.Grid()->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("the answer"));
        QCOMPARE(form.Grid()->model()->index(0, 0).data().toString(), QStringLiteral("42"));

        form.SetSqlText(QStringLiteral("SELECT * FROM no_such_table"));
        RunAndWait(form);
        QCOMPARE(form.Panels()->currentWidget(), form.Messages());
        const QString shown = form.Messages()->toPlainText();
        QVERIFY2(shown.contains(QLatin1String("no_such_table' doesn't exist\n0 Affected\n")), qPrintable(shown));
        QCOMPARE(form.StatusText(), QString());
    }
};

QTEST_MAIN(TSqlTest)
#include "USqlTest.moc"
