// Tests of the database browser against the test MariaDB: the tree and its pictures, names that
// need quoting, the schema box, the pop-up items and their rules, dropping a table.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "app/UDBObjectFactory.h"
#include "connection/UConnectionTestHelper.h"
#include "connection/UDBLogon.h"
#include "connection/UMysqlConnection.h"
#include "schema/UDBDictionary.h"
#include "ui/browser/UDBObjectView.h"
#include "ui/kit/UPrompt.h"
#include "ui/testing/UModalDriver.h"
#include "ui/testing/URequireServers.h"

using namespace ostrella;
using namespace ostrella::ui;

namespace {

// Second schema, made by CreateObjects. It lets the tests check that the schema box lists other
// schemas and that picking one switches the tree and the connection.
constexpr const char* kOtherSchema = "ostrella_test2";

// The controls the main window would give the browser, a connected factory and a scripted prompt.
struct TFixture {
    // Parent of the tree, label, box and menu, so they are destroyed along with the fixture.
    QWidget window;
    QTreeWidget* tree = new QTreeWidget(&window);
    QLabel* label = new QLabel(&window);
    QComboBox* box = new QComboBox(&window);
    QMenu* popup = new QMenu(&window);
    // These two actions stand in for the window's import items. They exist before any load, and
    // the browser must insert its own items ahead of them.
    QAction* import1 = popup->addAction(QStringLiteral("Import 1 File To 1 Table"));
    QAction* importN = popup->addAction(QStringLiteral("Import N Files To 1 Table"));
    // Factory for the "Mysql" classes, which initTestCase registers before any fixture is built.
    TDBObjectFactory factory{"Mysql"};
    // Members are built in declaration order, so the view receives widgets and a factory that
    // already exist.
    TDBObjectView view{tree, label, box, popup};
    TScriptedPrompt prompt;
    // Sends the view's prompts to the scripted prompt while the fixture lives. Tests queue Confirm
    // answers in it and read back the texts it was shown.
    TPromptOverride usePrompt{prompt};
    // Counts calls of the view's OnViewTableData callback, which the constructor points here.
    int viewDataCalls = 0;

    explicit TFixture(const test::TMariaDbAddress& server) {
        // The connection is opened before any test calls Load, because Load reads names through
        // the factory's dictionary.
        factory.GetConnection().Connect(test::ConnectParamsOf(server));
        view.OnViewTableData = [this] { ++viewDataCalls; };
    }
    ~TFixture() { factory.GetConnection().Disconnect(); }

    TMysqlConnection& Connection() { return factory.GetConnection(); }
    // Finds a root child by caption, or returns null. It reads the first top-level item, so the
    // tree must already be loaded.
    QTreeWidgetItem* Folder(const QString& text) const {
        QTreeWidgetItem* root = tree->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == text) return root->child(i);
        return nullptr;
    }
    // Returns an empty list when the folder is missing, so a missing folder never crashes a test.
    QStringList Names(const QString& folder) const {
        QStringList names;
        if (QTreeWidgetItem* item = Folder(folder))
            for (int i = 0; i < item->childCount(); ++i) names << item->child(i)->text(0);
        return names;
    }
    QTreeWidgetItem* Node(const QString& folder, const QString& name) const {
        if (QTreeWidgetItem* item = Folder(folder))
            for (int i = 0; i < item->childCount(); ++i)
                if (item->child(i)->text(0) == name) return item->child(i);
        return nullptr;
    }
    // Sets both the current item and its selected flag, because GetSelectedTable requires both.
    void Select(QTreeWidgetItem* item) {
        tree->setCurrentItem(item);
        if (item != nullptr) item->setSelected(true);
    }
};

// Tables whose names need quoting, a view, and a table in the second schema.
void CreateObjects(TMysqlConnection& c) {
    // Objects are dropped before they are created, so leftovers from an earlier run do not make
    // the creates fail.
    c.Execute("drop view if exists browser_view");
    // Backtick-quoted names: a reserved word, a doubled backtick standing for one literal
    // backtick, and a table named like the Views folder.
    for (const char* table : {"`select`", "`back``tick`", "`Views`", "browser_plain"})
        c.Execute(std::string("drop table if exists ") + table);
    c.Execute("create table `select` (id int primary key, name varchar(20))");
    c.Execute("insert into `select` values (1, 'one'), (2, 'two')");
    c.Execute("create table `back``tick` (id int)");
    c.Execute("create table `Views` (id int)");
    c.Execute("create table browser_plain (id int)");
    c.Execute("create view browser_view as select id from browser_plain");
    // The second schema is created only if it is missing. Its table is dropped and made again.
    c.Execute(std::string("create database if not exists ") + kOtherSchema);
    c.Execute(std::string("drop table if exists ") + kOtherSchema + ".other_table");
    c.Execute(std::string("create table ") + kOtherSchema + ".other_table (id int)");
}

void DropObjects(TMysqlConnection& c, const std::string& database) {
    // The connection is set back to the test database first, because the schema-pick test leaves
    // it on the other schema. Otherwise these unqualified drops would miss.
    c.SetDatabase(database);
    c.Execute("drop view if exists browser_view");
    for (const char* table : {"`select`", "`back``tick`", "`Views`", "browser_plain"})
        c.Execute(std::string("drop table if exists ") + table);
    // Only the second schema's table is dropped; the schema itself stays.
    c.Execute(std::string("drop table if exists ") + kOtherSchema + ".other_table");
}

}  // namespace

class TBrowserTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before every test function.
    void initTestCase() { RegisterMysqlClasses(); }

    void loadBuildsTheTreeWithQuotedNames() {
        REQUIRE_MARIADB(server);
        TFixture f(server);
        CreateObjects(f.Connection());
        f.view.Load(f.factory);
        QTreeWidgetItem* root = f.tree->topLevelItem(0);
        // Exactly one root, named after the connection's database, with imgDatabase kept in
        // Qt::UserRole.
        QCOMPARE(f.tree->topLevelItemCount(), 1);
        QCOMPARE(root->text(0), QString::fromStdString(server.database));
        QCOMPARE(root->data(0, Qt::UserRole).toInt(), int(imgDatabase));
        // Exactly two folders, Tables first and then Views.
        QCOMPARE(root->childCount(), 2);
        QCOMPARE(root->child(0)->text(0), QStringLiteral("Tables"));
        QCOMPARE(root->child(1)->text(0), QStringLiteral("Views"));
        // A table named Views stays under "Tables"; the view is listed under the folder.
        const QStringList tables = f.Names(QStringLiteral("Tables"));
        for (const char* name : {"select", "back`tick", "Views", "browser_plain"})
            QVERIFY2(tables.contains(QString::fromLatin1(name)), name);
        QVERIFY(!tables.contains(QStringLiteral("browser_view")));
        // Other test programs share the database and may add views of their own meanwhile.
        const QStringList views = f.Names(QStringLiteral("Views"));
        QVERIFY(views.contains(QStringLiteral("browser_view")));
        for (const char* name : {"select", "back`tick", "Views", "browser_plain"})
            QVERIFY2(!views.contains(QString::fromLatin1(name)), name);
        QCOMPARE(f.Node(QStringLiteral("Tables"), QStringLiteral("select"))->data(0, Qt::UserRole).toInt(),
                 int(imgTable));
        QCOMPARE(f.Node(QStringLiteral("Views"), QStringLiteral("browser_view"))->data(0, Qt::UserRole).toInt(),
                 int(imgView));
        QCOMPARE(f.Folder(QStringLiteral("Views"))->data(0, Qt::UserRole).toInt(), int(imgViews));
        // Load leaves the root expanded.
        QVERIFY(root->isExpanded());
        // The schema box shows the connection's database, enabled, with the label "Schema".
        QVERIFY(f.box->isEnabled());
        QCOMPARE(f.box->currentText(), QString::fromStdString(server.database));
        QCOMPARE(f.label->text(), QStringLiteral("Schema"));
        QVERIFY(f.box->findText(QString::fromLatin1(kOtherSchema)) >= 0);
        // Load stores the box's current schema as the dictionary's chosen schema.
        QCOMPARE(f.factory.GetDictionary().ChosenSchema(), server.database);
        // A failing QCOMPARE returns from the test early, so this cleanup runs only on success.
        // CreateObjects drops the objects first, so the next run still starts fresh.
        DropObjects(f.Connection(), server.database);
    }

    void popupItemsComeBeforeTheImportsWithTheirHints() {
        REQUIRE_MARIADB(server);
        TFixture f(server);
        // Before any load the menu holds only the fixture's two import actions.
        QCOMPARE(f.popup->actions().size(), 2);  // before the first load: only the imports
        f.view.Load(f.factory);
        // A second Load must not add the items again; the menu still has seven actions below.
        f.view.Load(f.factory);  // a second load adds nothing
        const QList<QAction*> actions = f.popup->actions();
        QStringList captions, hints;
        for (QAction* action : actions) {
            captions << action->text();
            hints << action->statusTip();
        }
        // The browser's five items come first, in this order, followed by the fixture's imports.
        QCOMPARE(captions, (QStringList{"Refresh", "Create Table", "Drop Table", "View Table Struct", "View Table Data",
                                        "Import 1 File To 1 Table", "Import N Files To 1 Table"}));
        // Only the first five hints are checked, because the fixture gives the imports none.
        QCOMPARE(hints.mid(0, 5), (QStringList{"Refresh Object Tree", "Create New Table", "Drop Table",
                                               "View Table Struct", "View Table Data"}));
        // Clear disables the five browser items and empties and disables the tree and box, but the
        // items stay in the menu.
        f.view.Clear();
        for (int i = 0; i < 5; ++i) QVERIFY2(!actions[i]->isEnabled(), qPrintable(actions[i]->text()));
        QCOMPARE(f.tree->topLevelItemCount(), 0);
        QCOMPARE(f.box->count(), 0);
        QVERIFY(!f.box->isEnabled());
        QCOMPARE(f.popup->actions().size(), 7);  // the items stay for the next logon
    }

    // Empty folder means the root; empty name means the folder node itself. "table" is what
    // GetSelectedTable should return and "object" what GetSelectedObject should return. A view
    // gives an object but no table; folders and the root give neither.
    void selectionDecidesTheTableCommands_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("object");
        QTest::newRow("table") << "Tables" << "select" << "select" << "select";
        QTest::newRow("table named Views") << "Tables" << "Views" << "Views" << "Views";
        QTest::newRow("view") << "Views" << "browser_view" << "" << "browser_view";
        QTest::newRow("folder") << "Tables" << "" << "" << "";
        QTest::newRow("root") << "" << "" << "" << "";
    }
    void selectionDecidesTheTableCommands() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, table);
        QFETCH(QString, object);
        REQUIRE_MARIADB(server);
        TFixture f(server);
        CreateObjects(f.Connection());
        f.view.Load(f.factory);
        QTreeWidgetItem* item = f.tree->topLevelItem(0);
        if (!folder.isEmpty()) item = name.isEmpty() ? f.Folder(folder) : f.Node(folder, name);
        QVERIFY(item != nullptr);
        f.Select(item);
        QCOMPARE(f.view.GetSelectedTable(), table);
        QCOMPARE(f.view.GetSelectedObject(), object);
        // Drop Table and View Table Struct are enabled only when a table is selected.
        QCOMPARE(f.view.DropTableAction()->isEnabled(), !table.isEmpty());
        QCOMPARE(f.view.ViewTableStructAction()->isEnabled(), !table.isEmpty());
        // The view copies the selected table into the dictionary, and copies an empty name when no
        // table is selected.
        QCOMPARE(QString::fromStdString(f.factory.GetDictionary().SelectedTable()), table);
        // A double-click asks the window for the rows, whatever the node (the window checks).
        emit f.tree->itemDoubleClicked(item, 0);
        // Exactly one call for every row, even for the root or a folder, because the view does not
        // check the node kind.
        QCOMPARE(f.viewDataCalls, 1);
        DropObjects(f.Connection(), server.database);
    }

    void withoutSelectedTableDropAndStructSaySo() {
        REQUIRE_MARIADB(server);
        TFixture f(server);
        // Loaded without CreateObjects and with nothing selected.
        f.view.Load(f.factory);
        // With no table selected, both commands only inform the user; they never ask for
        // confirmation.
        f.view.DropTable();
        f.view.ViewTableStruct();
        QCOMPARE(f.prompt.Texts(QStringLiteral("inform")),
                 (QStringList{"Please select a table.", "Please select a table."}));
        QVERIFY(f.prompt.Texts(QStringLiteral("confirm")).isEmpty());
    }

    void dropAsksAndQuotesTheName_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("cancelled") << false;
        QTest::newRow("confirmed") << true;
    }
    void dropAsksAndQuotesTheName() {
        QFETCH(bool, confirmed);
        REQUIRE_MARIADB(server);
        TFixture f(server);
        CreateObjects(f.Connection());
        f.view.Load(f.factory);
        // A name with a backtick tests that the drop SQL quotes it.
        f.Select(f.Node(QStringLiteral("Tables"), QStringLiteral("back`tick")));
        // The queued answer for the single confirmation DropTable asks.
        f.prompt.ConfirmAnswers.push_back(confirmed);
        f.view.DropTableAction()->trigger();
        // The question shows the raw name, not the quoted one.
        QCOMPARE(f.prompt.Texts(QStringLiteral("confirm")), QStringList{QStringLiteral("Drop table back`tick?")});
        QVERIFY(f.prompt.Texts(QStringLiteral("error")).isEmpty());
        // The table's existence is checked on the server, not in the tree. Inside a SQL string
        // literal the backtick needs no escaping.
        const auto left = f.Connection().Query(
            "select count(*) from information_schema.tables where table_schema = database() and table_name = 'back`tick'");
        // The count is 0 when the drop was confirmed and 1 when it was cancelled.
        QCOMPARE(left.Value(0, 0), std::string(confirmed ? "0" : "1"));
        QCOMPARE(f.Names(QStringLiteral("Tables")).contains(QStringLiteral("back`tick")), !confirmed);
        // The other tables must survive the drop.
        QVERIFY(f.Names(QStringLiteral("Tables")).contains(QStringLiteral("select")));
        DropObjects(f.Connection(), server.database);
    }

    void viewTableStructGoesToTheDialogOrShowsTheCreateText_data() {
        QTest::addColumn<bool>("dialogConnected");
        QTest::newRow("struct dialog connected") << true;
        QTest::newRow("no struct dialog") << false;
    }
    void viewTableStructGoesToTheDialogOrShowsTheCreateText() {
        QFETCH(bool, dialogConnected);
        REQUIRE_MARIADB(server);
        TFixture f(server);
        CreateObjects(f.Connection());
        f.view.Load(f.factory);
        f.Select(f.Node(QStringLiteral("Tables"), QStringLiteral("back`tick")));
        QStringList requested;
        // Connecting any receiver makes isSignalConnected true, so the view emits the signal
        // instead of running its own query.
        if (dialogConnected)
            QObject::connect(&f.view, &TDBObjectView::ViewTableStructRequested,
                             [&](const QString& schema, const QString& table) { requested << schema << table; });
        QString shown;
        // The handler is set before the trigger because the text dialog is modal. It reads the
        // text and rejects the dialog so the trigger can return.
        if (!dialogConnected)
            uitest::WhenModal([&](QWidget* modal) {
                shown = modal->findChild<QPlainTextEdit*>()->toPlainText();
                static_cast<QDialog*>(modal)->reject();
            });
        f.view.ViewTableStructAction()->trigger();
        if (dialogConnected) {
            // The signal carries the box's schema and the raw table name.
            QCOMPARE(requested, (QStringList{QString::fromStdString(server.database), QStringLiteral("back`tick")}));
        } else {
            // The server's CREATE text doubles the backtick inside the quoted identifier.
            QVERIFY2(shown.startsWith(QStringLiteral("CREATE TABLE `back``tick`")), qPrintable(shown));
        }
        QVERIFY(f.prompt.Texts(QStringLiteral("error")).isEmpty());
        DropObjects(f.Connection(), server.database);
    }

    void createTableReadsTheTreeAgain() {
        REQUIRE_MARIADB(server);
        TFixture f(server);
        CreateObjects(f.Connection());
        f.view.Load(f.factory);
        // With no receiver on CreateTableRequested, Load leaves Create Table disabled.
        QVERIFY(!f.view.CreateTableAction()->isEnabled());  // no create-table dialog behind it
        QString schema;
        // The receiver creates a table in place of a dialog, so the test can see whether the view
        // reads the tree again after the signal.
        QObject::connect(&f.view, &TDBObjectView::CreateTableRequested, [&](const QString& s) {
            schema = s;
            f.Connection().Execute("create table browser_new (id int)");
        });
        // A second Load runs SetItemsEnabled again, and it now finds the receiver connected.
        f.view.Load(f.factory);
        QVERIFY(f.view.CreateTableAction()->isEnabled());
        f.view.CreateTableAction()->trigger();
        QCOMPARE(schema, QString::fromStdString(server.database));
        QVERIFY(f.Names(QStringLiteral("Tables")).contains(QStringLiteral("browser_new")));
        // browser_new is dropped here because DropObjects does not list it.
        f.Connection().Execute("drop table browser_new");
        DropObjects(f.Connection(), server.database);
    }

    void schemaPickRenamesTheRootAndSetsTheDatabase() {
        REQUIRE_MARIADB(server);
        TFixture f(server);
        CreateObjects(f.Connection());
        f.view.Load(f.factory);
        const int other = f.box->findText(QString::fromLatin1(kOtherSchema));
        QVERIFY(other >= 0);
        // Filling the box is no pick: the connection still has its own database.
        QCOMPARE(f.Connection().Query("select database()").Value(0, 0), server.database);
        f.box->setCurrentIndex(other);
        // setCurrentIndex does not emit activated, so the test emits it itself to stand in for the
        // user's pick.
        emit f.box->activated(other);
        QCOMPARE(f.tree->topLevelItem(0)->text(0), QString::fromLatin1(kOtherSchema));
        // Other test programs create tables of their own in that schema meanwhile: the tree shows
        // that schema's table and none of the first one's.
        const QStringList otherTables = f.Names(QStringLiteral("Tables"));
        QVERIFY(otherTables.contains(QStringLiteral("other_table")));
        for (const char* name : {"select", "back`tick", "Views", "browser_plain"})
            QVERIFY2(!otherTables.contains(QString::fromLatin1(name)), name);
        QVERIFY(!f.Names(QStringLiteral("Views")).contains(QStringLiteral("browser_view")));
        // The pick switches the connection's current database to the picked schema.
        QCOMPARE(f.Connection().Query("select database()").Value(0, 0), std::string(kOtherSchema));
        // After the pick, the dictionary's chosen schema is the picked one.
        QCOMPARE(f.factory.GetDictionary().ChosenSchema(), std::string(kOtherSchema));
        // Dropping in the other schema quotes the qualified name and keeps the shown schema.
        f.Select(f.Node(QStringLiteral("Tables"), QStringLiteral("other_table")));
        f.prompt.ConfirmAnswers.push_back(true);
        // Calls DropTable directly, not through the action, so Guarded does not wrap it.
        f.view.DropTable();
        QVERIFY(f.Names(QStringLiteral("Tables")).isEmpty());
        QCOMPARE(f.Connection().Query("select database()").Value(0, 0), std::string(kOtherSchema));
        // DropObjects sets the test database again before dropping.
        DropObjects(f.Connection(), server.database);
    }
};

// QTEST_MAIN builds the application object the widgets need and runs every private slot as a test.
QTEST_MAIN(TBrowserTest)
#include "UBrowserTest.moc"
