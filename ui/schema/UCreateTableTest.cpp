// Tests of the create-table dialog: proposed names, field-type modes, the "Not Null" rule,
// inserting and deleting rows, validation with the offending cell, the SQL view, view-only mode,
// and creating and showing tables on the test MariaDB.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>

#include "app/UDBObjectFactory.h"
#include "connection/UConnectionTestHelper.h"
#include "connection/UMysqlConnection.h"
#include "schema/UMysqlDBDictionary.h"
#include "schema/UMysqlTableCreator.h"
#include "schema/UTableInfo.h"
#include "ui/kit/UPrompt.h"
#include "schema/UTableCreateHelper.h"
#include "ui/schema/UCreateTableCommand.h"
#include "ui/schema/UCreateTableDlg.h"
#include "ui/schema/UCreateTableGridModel.h"
#include "ui/schema/USqlMessageForm.h"
#include "ui/schema/UTableDialogs.h"
#include "ui/testing/UAccessibility.h"
#include "ui/testing/UModalDriver.h"
#include "ui/testing/URequireServers.h"

using namespace ostrella;
using namespace ostrella::ui;

namespace {

using C = TCreateTableDlg;

// A dialog with a MySQL creator and a scripted prompt, without a database.
struct TFixture {
    // Members are destroyed in reverse order, so the dialog, declared last, goes first while the
    // creator it points to still exists; usePrompt is built after prompt, which it takes, and is
    // destroyed before it.
    TMysqlTableCreator creator;
    TScriptedPrompt prompt;
    TPromptOverride usePrompt{prompt};
    TCreateTableDlg dialog;

    // Every test gets a creator before any proposal or insert, which SetProposedColumns and
    // InsertColumn need for names and default types.
    TFixture() { dialog.SetCreator(&creator); }
    TCreateTableGridModel& Columns() { return *dialog.ColumnsModel(); }
    TCreateTableGridModel& Indexes() { return *dialog.IndexesModel(); }
    // Reads the "Field Name" cells in row order; Types does the same for "Data Type".
    QStringList Names() {
        QStringList names;
        for (int r = 0; r < Columns().rowCount(); ++r) names << Columns().Text(r, C::ccFieldName);
        return names;
    }
    QStringList Types() {
        QStringList types;
        for (int r = 0; r < Columns().rowCount(); ++r) types << Columns().Text(r, C::ccDataType);
        return types;
    }
    // Rows "name|type|default|flags" where flags holds N (not null), P (key), A (auto increment).
    void SetColumns(const QStringList& rows) {
        // Cleared first, so the grid holds exactly the listed rows whatever the dialog held
        // before.
        Columns().Clear();
        for (const QString& line : rows) {
            // QStringList::value gives an empty string for a missing part, so "a|int" works too:
            // empty default, all flags unticked.
            const QStringList cells = line.split(u'|');
            const int r = Columns().rowCount();
            Columns().InsertEmptyRow(r);
            Columns().SetText(r, C::ccFieldName, cells.value(0));
            Columns().SetText(r, C::ccDataType, cells.value(1));
            Columns().SetText(r, C::ccDefault, cells.value(2));
            // "Not Null" is written before key and auto increment, so the dialog's clearing of
            // those two on an unticked "Not Null" (see NotNullUntickedClearsKeyAndAutoIncrement)
            // cannot undo the flags written after it.
            Columns().SetChecked(r, C::ccNotNull, cells.value(3).contains(u'N'));
            Columns().SetChecked(r, C::ccPrimaryKey, cells.value(3).contains(u'P'));
            Columns().SetChecked(r, C::ccAutoIncrement, cells.value(3).contains(u'A'));
        }
    }
    // Rows "name|columns|type".
    void SetIndexes(const QStringList& rows) {
        // Same scheme as SetColumns for the index grid: name, column list, index type; missing
        // parts stay empty.
        Indexes().Clear();
        for (const QString& line : rows) {
            const QStringList cells = line.split(u'|');
            const int r = Indexes().rowCount();
            Indexes().InsertEmptyRow(r);
            Indexes().SetText(r, C::icIndexName, cells.value(0));
            Indexes().SetText(r, C::icColumns, cells.value(1));
            Indexes().SetText(r, C::icIndexType, cells.value(2));
        }
    }
};

// Every name gets the same type; the default matches the MySQL creator's default type, so tests
// can compare types without spelling it again.
TColumnTypeList Proposal(const QStringList& names, const QString& type = QStringLiteral("varchar(255)")) {
    TColumnTypeList columns;
    for (const QString& name : names) columns.emplace_back(name.toStdString(), type.toStdString());
    return columns;
}

// Closes the "Sql Message" window once it is shown, keeping what it showed.
struct TSqlMessageSeen {
    QString message;
    QString sql;
    bool isError = false;
    bool shown = false;
};
// The record is shared with the handler, so it outlives the call and the test reads it after the
// modal form has closed; `shown` stays false when no form appeared. It must be registered before
// the action that opens the form, because that action blocks until the form closes.
std::shared_ptr<TSqlMessageSeen> WhenSqlMessage() {
    auto seen = std::make_shared<TSqlMessageSeen>();
    uitest::WhenModal(
        [seen](QWidget* w) {
            auto* form = static_cast<TSqlMessageForm*>(w);
            seen->message = form->Message()->text();
            seen->sql = form->Sql()->toPlainText();
            seen->isError = form->IsError();
            seen->shown = true;
            // Closing the form ends its modal loop, so the dialog's accept can go on.
            form->CloseButton()->click();
        },
        "ostrella::ui::TSqlMessageForm");
    return seen;
}

// A connection and a dictionary on the test database.
struct TDbFixture {
    // The connection is declared before the dictionary that points to it, so it is destroyed after
    // it.
    TMysqlConnection connection;
    TMysqlDBDictionary dictionary;
    TScriptedPrompt prompt;
    TPromptOverride usePrompt{prompt};
    explicit TDbFixture(const test::TMariaDbAddress& server) {
        connection.Connect(test::ConnectParamsOf(server));
        dictionary.SetConnection(&connection);
    }
};

}  // namespace

class TCreateTableTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all test functions, ahead of TDBObjectFactory::NewTableCreator("MySQL") in
    // the database tests.
    void initTestCase() { RegisterMysqlClasses(); }

    // Pins the texts a user sees: title, tab names, column titles, the field-type modes and both
    // delegates' item lists, for the MySQL creator.
    void ControlsAndTexts() {
        TFixture fx;
        TCreateTableDlg& d = fx.dialog;
        QCOMPARE(d.windowTitle(), QStringLiteral("Create Table"));
        QCOMPARE(d.Pages()->tabText(0), QStringLiteral("Columns"));
        QCOMPARE(d.Pages()->tabText(1), QStringLiteral("Indexes"));
        QStringList titles;
        for (int c = 0; c < fx.Columns().columnCount(); ++c)
            titles << fx.Columns().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(titles, (QStringList{"Field Name", "Data Type", "Default ", "Not Null", "Primary Key", "Auto Increament"}));
        titles.clear();
        for (int c = 0; c < fx.Indexes().columnCount(); ++c)
            titles << fx.Indexes().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(titles, (QStringList{"Index Name", "Columns", "Index Type"}));
        QStringList modes;
        for (int i = 0; i < d.FieldTypeModeBox()->count(); ++i) modes << d.FieldTypeModeBox()->itemText(i);
        QCOMPARE(modes, (QStringList{"Auto Detect", "varchar(255)", "text"}));
        // The data-type list comes from the creator: 32 types, "bigint" first.
        QCOMPARE(d.DataTypeDelegate()->Items().size(), qsizetype{32});
        QCOMPARE(d.DataTypeDelegate()->Items().first(), QStringLiteral("bigint"));
        QCOMPARE(d.IndexTypeDelegate()->Items(), (QStringList{"UNIQUE", "NON_UNIQUE"}));
        QCOMPARE(d.ViewButton()->popupMode(), QToolButton::MenuButtonPopup);
        QCOMPARE(d.ViewButton()->text(), QStringLiteral("View Form"));
        QStringList menu;
        for (QAction* a : d.ViewButton()->menu()->actions()) menu << a->text();
        QCOMPARE(menu, (QStringList{"View SQL", "View Form"}));
        QCOMPARE(d.InsertColumnButton()->text().remove(u'&'), QStringLiteral("Insert Column"));
        QCOMPARE(d.DeleteColumnButton()->text().remove(u'&'), QStringLiteral("Delete Column"));
        // Every check column is a check box; MySQL shows them all and the index page.
        for (int c : {C::ccNotNull, C::ccPrimaryKey, C::ccAutoIncrement, C::ccDefault})
            QVERIFY(!d.ColumnsGrid()->isColumnHidden(c));
        QVERIFY(d.Pages()->isTabVisible(1));
        // flags are asked of a real cell, so one row is needed.
        fx.SetColumns({"a|int||"});
        QVERIFY(fx.Columns().flags(fx.Columns().index(0, C::ccNotNull)) & Qt::ItemIsUserCheckable);
        QVERIFY(fx.Columns().flags(fx.Columns().index(0, C::ccDataType)) & Qt::ItemIsEditable);
        // Every control must carry a name; on failure the nameless ones are printed.
        const QStringList unnamed = uitest::UnnamedControls(d);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    }

    // Worked examples of the naming rule, limit 64. "id" three times: the second becomes "id_001";
    // the third also clashes with "id", its first candidate "id_001" is taken, so it becomes
    // "id_001_001" (nested suffixes, not "id_002").
    void ProposedNames_data() {
        QTest::addColumn<QStringList>("proposed");
        QTest::addColumn<QStringList>("expected");
        const QString long64(64, u'a');
        const QString head60(60, u'a');
        QTest::newRow("id three times") << QStringList{"id", "id", "id"} << QStringList{"id", "id_001", "id_001_001"};
        // The creator lowercases "Id" to "id"; the second "id" then clashes without regard to
        // case.
        QTest::newRow("Id and id") << QStringList{"Id", "id"} << QStringList{"id", "id_001"};
        // All three clean to "order_date", so the nested suffix rule runs as for "id".
        QTest::newRow("cleaned alike") << QStringList{"Order Date", "order_date", "order-date"}
                                       << QStringList{"order_date", "order_date_001", "order_date_001_001"};
        // A proposed "x_001" is kept as it is; the third "x" finds "x_001" taken and becomes
        // "x_001_001".
        QTest::newRow("a taken _001 moves on") << QStringList{"x", "x_001", "x"} << QStringList{"x", "x_001", "x_001_001"};
        // The second 64-character name is cut to 60 characters plus "_001". The third is first
        // renamed head60_001, which is taken; cutting that to 60 removes "_001", a number, so it
        // becomes head60_002.
        QTest::newRow("64 characters cut for the number")
            << QStringList{long64, long64, long64} << QStringList{long64, head60 + "_001", head60 + "_002"};
        QTest::newRow("empty list") << QStringList{} << QStringList{};
    }
    // The "old" row set first shows that a proposal replaces earlier rows and puts the dialog back
    // on "Auto Detect" and the "Columns" page, with empty defaults and unticked flags.
    void ProposedNames() {
        QFETCH(QStringList, proposed);
        QFETCH(QStringList, expected);
        TFixture fx;
        fx.SetColumns({"old|int||NP"});
        fx.dialog.SetProposedColumns(Proposal(proposed));
        QCOMPARE(fx.Names(), expected);
        QCOMPARE(fx.dialog.FieldTypeModeBox()->currentText(), QStringLiteral("Auto Detect"));
        QCOMPARE(fx.dialog.Pages()->currentIndex(), 0);
        for (int r = 0; r < fx.Columns().rowCount(); ++r) {
            QVERIFY(fx.Columns().Text(r, C::ccDefault).isEmpty());
            QVERIFY(!fx.Columns().Checked(r, C::ccNotNull) && !fx.Columns().Checked(r, C::ccPrimaryKey));
        }
    }

    void NextFieldNameRule_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        // Limit 64 cuts nothing from a short name, so no number is removed and "_001" is appended.
        QTest::newRow("short") << "id" << 64 << "id_001";
        // The "_007" ending is not removed by any cut, so it stays and a new "_001" follows it.
        QTest::newRow("short with number kept") << "id_007" << 64 << "id_007_001";
        // Limit 8 keeps 8 - 4 = 4 characters, "abcd"; the removed part "_041" is "_" and digits,
        // so its number plus one, 42, is used.
        QTest::newRow("cut part is _ and a number") << "abcd_041" << 8 << "abcd_042";
        // The removed part "efgh" is not a number, so the count starts at 1.
        QTest::newRow("cut part not a number") << "abcdefgh" << 8 << "abcd_001";
        // 999 + 1 = 1000 is written in full, so the number grows past three digits and the result
        // has 9 characters.
        QTest::newRow("number past 999") << "abcd_999" << 8 << "abcd_1000";
    }
    void NextFieldNameRule() {
        QFETCH(QString, name);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(NextFieldName(name.toStdString(), limit)), expected);
    }

    // An empty proposed type takes the creator's default data type; a given type is kept.
    void EmptyProposedTypeTakesTheDefault() {
        TFixture fx;
        fx.dialog.SetProposedColumns({{"a", ""}, {"b", "bigint"}});
        QCOMPARE(fx.Types(), (QStringList{"varchar(255)", "bigint"}));
    }

    void FieldTypeModes() {
        TFixture fx;
        TCreateTableDlg& d = fx.dialog;
        // The tester checks every signal and count the model gives during the whole test.
        QAbstractItemModelTester tester(&fx.Columns(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        d.SetProposedColumns({{"id", "bigint"}, {"name", "varchar(255)"}, {"at", "datetime"}});
        // A renamed row keeps its proposed type; a row the user added keeps its own.
        fx.Columns().SetText(0, C::ccFieldName, QStringLiteral("order_id"));
        // With row 2 current, InsertColumn adds the new row after it, as row 3.
        d.ColumnsGrid()->setCurrentIndex(fx.Columns().index(2, 0));
        d.InsertColumn();
        fx.Columns().SetText(3, C::ccDataType, QStringLiteral("int"));
        QComboBox* box = d.FieldTypeModeBox();
        box->setCurrentIndex(box->findText(QStringLiteral("text")));
        // setCurrentIndex alone emits no activated signal, so the test emits it as a user's pick
        // does.
        emit box->activated(box->currentIndex());
        QCOMPARE(fx.Types(), (QStringList{"text", "text", "text", "text"}));
        box->setCurrentIndex(box->findText(QStringLiteral("varchar(255)")));
        emit box->activated(box->currentIndex());
        QCOMPARE(fx.Types(), (QStringList{"varchar(255)", "varchar(255)", "varchar(255)", "varchar(255)"}));
        box->setCurrentIndex(0);
        emit box->activated(0);
        // "Auto Detect" puts back each row's proposed type: row 0 gets "bigint" despite the
        // rename, and the inserted row 3 gets "varchar(255)", the type it was inserted with, not
        // the "int" typed into it.
        QCOMPARE(fx.Types(), (QStringList{"bigint", "varchar(255)", "datetime", "varchar(255)"}));
    }

    void NotNullUntickedClearsKeyAndAutoIncrement() {
        TFixture fx;
        fx.SetColumns({"id|bigint||NPA", "other|int||NPA"});
        auto& m = fx.Columns();
        // As the check box's click does it.
        QVERIFY(m.setData(m.index(0, C::ccNotNull), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(!m.Checked(0, C::ccNotNull));
        QVERIFY(!m.Checked(0, C::ccPrimaryKey));
        QVERIFY(!m.Checked(0, C::ccAutoIncrement));
        // Only the edited row changes; the second row keeps all three marks.
        QVERIFY(m.Checked(1, C::ccNotNull) && m.Checked(1, C::ccPrimaryKey) && m.Checked(1, C::ccAutoIncrement));
        // Ticking it again brings nothing back; ticking the key alone is allowed.
        QVERIFY(m.setData(m.index(0, C::ccNotNull), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!m.Checked(0, C::ccPrimaryKey));
        QVERIFY(m.setData(m.index(0, C::ccPrimaryKey), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(m.Checked(0, C::ccPrimaryKey));
    }

    void CheckBoxesByMouseAndKey() {
        TFixture fx;
        TCreateTableDlg& d = fx.dialog;
        fx.SetColumns({"id|bigint||NP"});
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTableView* grid = d.ColumnsGrid();
        // The box is centred, so each cell's centre lies inside its hit area.
        const auto centre = [&](int column) { return grid->visualRect(fx.Columns().index(0, column)).center(); };
        // The click lands on "Auto Increament"'s box and ticks it directly.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre(C::ccAutoIncrement));
        QVERIFY(fx.Columns().Checked(0, C::ccAutoIncrement));
        // Unticking "Not Null" with the mouse takes the key and auto-increment marks along.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre(C::ccNotNull));
        QVERIFY(!fx.Columns().Checked(0, C::ccNotNull));
        QVERIFY(!fx.Columns().Checked(0, C::ccPrimaryKey) && !fx.Columns().Checked(0, C::ccAutoIncrement));
        // The key goes to the current cell, so the "Not Null" cell is made current and the grid is
        // given focus first.
        grid->setCurrentIndex(fx.Columns().index(0, C::ccNotNull));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Space);
        QVERIFY(fx.Columns().Checked(0, C::ccNotNull));
        // A click on the cell away from the box only selects it.
        const QRect cell = grid->visualRect(fx.Columns().index(0, C::ccPrimaryKey));
        // Two pixels in from the left edge lies outside the centred box and its 4-pixel margin, so
        // the delegate returns false and the view only makes the cell current.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 2, cell.center().y()));
        QVERIFY(!fx.Columns().Checked(0, C::ccPrimaryKey));
        QCOMPARE(grid->currentIndex().column(), int(C::ccPrimaryKey));
    }

    void CellEditors_data() {
        QTest::addColumn<bool>("indexes");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("first");
        QTest::newRow("Data Type: editable combo box") << false << int(C::ccDataType) << true << "bigint";
        QTest::newRow("Index Type: pick list") << true << int(C::icIndexType) << false << "UNIQUE";
    }
    void CellEditors() {
        QFETCH(bool, indexes);
        QFETCH(int, column);
        QFETCH(bool, editable);
        QFETCH(QString, first);
        TFixture fx;
        TCreateTableDlg& d = fx.dialog;
        // A row is inserted so there is a cell to edit; it starts as "NON_UNIQUE" in the index
        // grid and "varchar(255)" in the column grid.
        indexes ? d.InsertIndex() : d.InsertColumn();
        QTableView* grid = indexes ? d.IndexesGrid() : d.ColumnsGrid();
        TCreateTableGridModel& m = indexes ? fx.Indexes() : fx.Columns();
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        grid->edit(m.index(0, column));
        // The view creates the editor as a child of its viewport.
        auto* box = grid->viewport()->findChild<QComboBox*>();
        QVERIFY(box != nullptr);
        QCOMPARE(box->isEditable(), editable);
        QCOMPARE(box->itemText(0), first);
        // setEditorData has shown the cell's current text in the box.
        QCOMPARE(box->currentText(), m.Text(0, column));
        // A pick is taken at once.
        box->setCurrentIndex(0);
        // Emitted as a user pick would be; the delegate commits at once, with no Enter and no
        // closing through the view.
        emit box->activated(0);
        QCOMPARE(m.Text(0, column), first);
    }

    void TypedTextCountsBeforeTheEditorCloses() {
        TFixture fx;
        TCreateTableDlg& d = fx.dialog;
        d.SetTableName(QStringLiteral("t"));
        d.InsertColumn();
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QTableView* grid = d.ColumnsGrid();
        // Opens the line editor on the name cell; typed keys go into it but are not yet in the
        // model.
        grid->edit(fx.Columns().index(0, C::ccFieldName));
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor != nullptr && grid->viewport()->isAncestorOf(editor));
        QTest::keyClicks(editor, QStringLiteral("price"));
        // The SQL view must first take the open editor's text, otherwise "price" would be missing
        // from the statement.
        d.ViewSql();
        QVERIFY2(d.SqlEdit()->toPlainText().contains(QLatin1String("`price` varchar(255)")),
                 qPrintable(d.SqlEdit()->toPlainText()));
        d.ViewForm();
        grid->edit(fx.Columns().index(0, C::ccFieldName));
        editor = QApplication::focusWidget();
        // "a-b" goes into the editor, which is still open when OK is clicked.
        QTest::keyClicks(editor, QStringLiteral("a-b"));
        // OK validates with the editor's text, so the forbidden "-" is reported for row 1.
        d.OkButton()->click();
        QCOMPARE(fx.prompt.Texts("inform"), QStringList{"Field Name can not contain char \" -  \". Row: 1"});
    }

    void InsertAndDelete_data() {
        QTest::addColumn<bool>("indexes");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("current");  // -1: none
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("expected");  // the first cells after the action
        QTest::addColumn<int>("expectedCurrent");
        QTest::addColumn<QString>("message");
        for (bool indexes : {false, true}) {
            const char* grid = indexes ? "indexes" : "columns";
            const QString what = indexes ? QStringLiteral("INDEX") : QStringLiteral("COLUMN");
            // Inserting into an empty grid gives one empty row, made current.
            QTest::addRow("%s: insert into an empty grid", grid) << indexes << 0 << -1 << "insert" << QStringList{""} << 0 << "";
            // Three rows, row 0 current: the new row goes in after it, at row 1, and becomes
            // current.
            QTest::addRow("%s: insert after the selected row", grid)
                << indexes << 3 << 0 << "insert" << QStringList{"r1", "", "r2", "r3"} << 1 << "";
            QTest::addRow("%s: insert without a selection appends", grid)
                << indexes << 2 << -1 << "insert" << QStringList{"r1", "r2", ""} << 2 << "";
            // Three rows, row 1 current: "r2" goes and row 1, now "r3", stays current.
            QTest::addRow("%s: delete the selected row", grid)
                << indexes << 3 << 1 << "delete" << QStringList{"r1", "r3"} << 1 << "";
            // Two rows, the last current: after removing it, the row before it, row 0, becomes
            // current.
            QTest::addRow("%s: delete the last row", grid) << indexes << 2 << 1 << "delete" << QStringList{"r1"} << 0 << "";
            // Deleting from an empty grid does nothing and shows no message.
            QTest::addRow("%s: delete from an empty grid", grid) << indexes << 0 << -1 << "delete" << QStringList{} << -1 << "";
            // With rows but no current row nothing is deleted and the message names the grid:
            // "COLUMN" or "INDEX".
            QTest::addRow("%s: delete without a selection", grid)
                << indexes << 2 << -1 << "delete" << QStringList{"r1", "r2"} << -1
                << QStringLiteral("Please select the %1 you want to delete.").arg(what);
        }
    }
    void InsertAndDelete() {
        QFETCH(bool, indexes);
        QFETCH(int, rows);
        QFETCH(int, current);
        QFETCH(QString, action);
        QFETCH(QStringList, expected);
        QFETCH(int, expectedCurrent);
        QFETCH(QString, message);
        TFixture fx;
        TCreateTableGridModel& m = indexes ? fx.Indexes() : fx.Columns();
        // The tester checks the model's signals for each insert and delete.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTableView* grid = indexes ? fx.dialog.IndexesGrid() : fx.dialog.ColumnsGrid();
        for (int r = 0; r < rows; ++r) {
            m.InsertEmptyRow(r);
            m.SetText(r, 0, QStringLiteral("r%1").arg(r + 1));
        }
        // An invalid index clears the current row, for the "no selection" cases.
        grid->setCurrentIndex(current < 0 ? QModelIndex() : m.index(current, 0));
        QPushButton* button = indexes ? (action == "insert" ? fx.dialog.InsertIndexButton() : fx.dialog.DeleteIndexButton())
                                      : (action == "insert" ? fx.dialog.InsertColumnButton() : fx.dialog.DeleteColumnButton());
        // Clicked through the button, so the button's connection is covered too.
        button->click();
        QStringList cells;
        for (int r = 0; r < m.rowCount(); ++r) cells << m.Text(r, 0);
        QCOMPARE(cells, expected);
        QCOMPARE(grid->currentIndex().isValid() ? grid->currentIndex().row() : -1, expectedCurrent);
        QCOMPARE(fx.prompt.Texts("inform"), message.isEmpty() ? QStringList{} : QStringList{message});
        // A new row starts with the default type, or as a non-unique index.
        if (action == "insert") {
            const int r = expectedCurrent;
            // Column 1 is "Data Type" in the column grid; column 2 is "Index Type" in the index
            // grid.
            QCOMPARE(m.Text(r, 1 + (indexes ? 1 : 0)), indexes ? QStringLiteral("NON_UNIQUE") : QStringLiteral("varchar(255)"));
        }
    }

    // The checks run in a fixed order: table name, then the columns, then the indexes; the first
    // failure decides the message, the page and the selected cell.
    void Validation_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QStringList>("indexes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("page");    // -1: the table name is focused
        QTest::addColumn<int>("row");     // the selected cell, -1: none
        QTest::addColumn<int>("column");
        const QStringList good{"id|bigint||NPA", "name|varchar(40)||", "code|varchar(20)||N"};
        const QStringList goodIndexes{"ux_code|code|UNIQUE"};
        QTest::newRow("valid") << "orders" << good << goodIndexes << "" << 0 << -1 << -1;
        // A name of spaces counts as empty after trimming; the table-name edit gets the focus.
        QTest::newRow("table name empty") << "   " << good << goodIndexes << "Please input Table Name" << -1 << -1 << -1;
        // 65 characters is one over the limit of 64.
        QTest::newRow("table name too long") << QString(65, u't') << good << goodIndexes << "Table Name length can not > 64."
                                             << -1 << -1 << -1;
        QTest::newRow("table name with a forbidden char")
            << "a#b" << good << goodIndexes << "Table Name can not contain char \" #  \"." << -1 << -1 << -1;
        QTest::newRow("no column") << "orders" << QStringList{} << goodIndexes << "No Field, Please add" << 0 << -1 << -1;
        // The second row (index 1) is empty after trimming, so the message says "Row: 2" and cell
        // (1, 0) is selected.
        QTest::newRow("field name empty") << "orders" << QStringList{"id|int||", " |int||"} << QStringList{}
                                          << "Please input Field Name, Row: 2" << 0 << 1 << 0;
        QTest::newRow("field name check") << "orders" << QStringList{"id|int||", "a-b|int||"} << QStringList{}
                                          << "Field Name can not contain char \" -  \". Row: 2" << 0 << 1 << 0;
        // A type of only a space counts as missing; the "Data Type" cell of row index 1 is
        // selected.
        QTest::newRow("data type empty") << "orders" << QStringList{"id|int||", "b| ||"} << QStringList{}
                                         << "Please select Data Type, Row: 2" << 0 << 1 << 1;
        // " id " trimmed and compared without regard to case equals "Id", so rows 1 and 3 clash
        // and the later row's name cell (2, 0) is selected.
        QTest::newRow("duplicate column without regard to case")
            << "orders" << QStringList{"Id|int||", "b|int||", " id |int||"} << QStringList{}
            << "Duplicate column name \"id\" at row 1 and row 3" << 0 << 2 << 0;
        QTest::newRow("index name empty") << "orders" << good << QStringList{"|code|UNIQUE"}
                                          << "Please input Index Name, Row: 1" << 1 << 0 << 0;
        QTest::newRow("index name check") << "orders" << good << QStringList{"ix|code|UNIQUE", QString(65, u'i') + "|name|UNIQUE"}
                                          << "Index Name length can not > 64. Row: 2" << 1 << 1 << 0;
        QTest::newRow("index columns empty") << "orders" << good << QStringList{"ix| |UNIQUE"}
                                             << "Please input Columns, Row: 1" << 1 << 0 << 1;
        // "UX_a" and "ux_A" clash without regard to case; the message quotes the later name and
        // its name cell (1, 0) is selected on the "Indexes" page.
        QTest::newRow("duplicate index without regard to case")
            << "orders" << good << QStringList{"UX_a|code|UNIQUE", "ux_A|name|NON_UNIQUE"}
            << "Duplicate index name \"ux_A\" at row 1 and row 2" << 1 << 1 << 0;
        // Both grids fail; the column grid is checked first, so its message wins.
        QTest::newRow("columns before indexes") << "orders" << QStringList{"|int||"} << QStringList{"|x|UNIQUE"}
                                                << "Please input Field Name, Row: 1" << 0 << 0 << 0;
    }
    void Validation() {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QFETCH(QStringList, indexes);
        QFETCH(QString, message);
        QFETCH(int, page);
        QFETCH(int, row);
        QFETCH(int, column);
        TFixture fx;
        TCreateTableDlg& d = fx.dialog;
        // The dialog is shown and active, so the focus checks below mean something.
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.SetTableName(table);
        fx.SetColumns(columns);
        fx.SetIndexes(indexes);
        // Start on the other page, in the SQL view, so that showing the concerned cell is seen.
        d.Pages()->setCurrentIndex(page == 0 ? 1 : 0);
        d.ViewSql();
        // Validate returns true exactly when no message is expected.
        QCOMPARE(d.Validate(), message.isEmpty());
        QCOMPARE(fx.prompt.Texts("inform"), message.isEmpty() ? QStringList{} : QStringList{message});
        if (message.isEmpty()) return;
        // A failure switches back from the SQL view to the form, so the cell concerned is visible.
        QVERIFY(!d.ShowsSql());
        // A table-name failure focuses the name edit and selects no cell.
        if (page < 0) {
            QCOMPARE(QApplication::focusWidget(), d.TableNameEdit());
            return;
        }
        QCOMPARE(d.Pages()->currentIndex(), page);
        QTableView* grid = page == 0 ? d.ColumnsGrid() : d.IndexesGrid();
        QCOMPARE(QApplication::focusWidget(), grid);
        if (row >= 0) {
            QCOMPARE(grid->currentIndex().row(), row);
            QCOMPARE(grid->currentIndex().column(), column);
            QVERIFY(grid->selectionModel()->isSelected(grid->currentIndex()));
        }
    }

    void LargeObjectKeyIsRefused_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("refused");
        QTest::newRow("longblob") << "longblob" << true;
        QTest::newRow("text") << "text" << true;
        QTest::newRow("varbinary") << "varbinary" << true;
        QTest::newRow("varchar(255)") << "varchar(255)" << false;
    }
    void LargeObjectKeyIsRefused() {
        QFETCH(QString, type);
        QFETCH(bool, refused);
        TFixture fx;
        fx.dialog.SetTableName(QStringLiteral("files"));
        // Row 1 is marked "Not Null" and key, with the type under test.
        fx.SetColumns({"name|varchar(20)||N", "body|" + type + "||NP"});
        // Validation starts on the "Indexes" page, so the switch back to "Columns" can be seen.
        fx.dialog.Pages()->setCurrentIndex(1);
        QCOMPARE(fx.dialog.Validate(), !refused);
        // A refused key is also unticked; an accepted one stays ticked.
        QCOMPARE(fx.Columns().Checked(1, C::ccPrimaryKey), !refused);
        if (!refused) return;
        QCOMPARE(fx.prompt.Texts("inform"), QStringList{"can not set primary key to data type " + type});
        QCOMPARE(fx.dialog.Pages()->currentIndex(), 0);
        // The offending row is selected as a whole, not one cell.
        QVERIFY(fx.dialog.ColumnsGrid()->selectionModel()->isRowSelected(1, {}));
    }

    void SqlViewFollowsTheGrid() {
        TFixture fx;
        TCreateTableDlg& d = fx.dialog;
        // "select" is a reserved word, so the statement must quote it with backticks.
        d.SetTableName(QStringLiteral("select"));
        // A backtick in a name is doubled inside the quotes ("we`ird" becomes `we``ird`); the
        // default x'y may be escaped either way the check accepts.
        fx.SetColumns({"id|bigint||NPA", "we`ird|varchar(20)|x'y|"});
        fx.SetIndexes({"ux_w|we`ird|UNIQUE"});
        // Menu action 0 is "View SQL"; the button's text then follows the view shown.
        d.ViewButton()->menu()->actions().at(0)->trigger();
        QVERIFY(d.ShowsSql());
        QCOMPARE(d.ViewButton()->text(), QStringLiteral("View SQL"));
        const QString sql = d.SqlEdit()->toPlainText();
        QVERIFY2(sql.startsWith(QLatin1String("create table `select` (")), qPrintable(sql));
        QVERIFY2(sql.contains(QLatin1String("`we``ird` varchar(20) DEFAULT 'x\\'y'")) ||
                     sql.contains(QLatin1String("`we``ird` varchar(20) DEFAULT 'x''y'")),
                 qPrintable(sql));
        QVERIFY2(sql.contains(QLatin1String("create unique index `ux_w` on `select` (`we``ird`)")), qPrintable(sql));
        d.ViewButton()->menu()->actions().at(1)->trigger();
        QVERIFY(!d.ShowsSql());
        QCOMPARE(d.ViewButton()->text(), QStringLiteral("View Form"));
        // The button itself switches to the other view, with what the grid holds now.
        fx.Columns().SetText(1, C::ccFieldName, QStringLiteral("label"));
        d.ViewButton()->click();
        QVERIFY(d.ShowsSql());
        QVERIFY(d.SqlEdit()->toPlainText().contains(QLatin1String("`label` varchar(20)")));
        d.ViewButton()->click();
        QVERIFY(!d.ShowsSql());
    }

    void ViewOnly() {
        TFixture fx;
        TCreateTableDlg& d = fx.dialog;
        // View-only is set before the definition is shown, so names are kept as the database has
        // them.
        d.SetViewOnly();
        TTableInfo info;
        info.Schema = "shop";
        info.TableName = "Order Lines";
        info.AddField("Line No", "int", true, true, true);
        info.AddField("Note", "varchar(40)", false, false, false, "none");
        info.AddIndexColumn("ix_note", "Note", false);
        d.ShowTableInfo(info);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        for (QPushButton* b : {d.InsertColumnButton(), d.DeleteColumnButton(), d.InsertIndexButton(), d.DeleteIndexButton()})
            QVERIFY(!b->isVisible());
        // The names as the database has them.
        QCOMPARE(d.GetTableName(), QStringLiteral("Order Lines"));
        QCOMPARE(fx.Names(), (QStringList{"Line No", "Note"}));
        QCOMPARE(fx.Columns().Text(1, C::ccDefault), QStringLiteral("none"));
        QVERIFY(fx.Columns().Checked(0, C::ccPrimaryKey) && fx.Columns().Checked(0, C::ccAutoIncrement));
        QCOMPARE(fx.Indexes().Text(0, C::icColumns), QStringLiteral("Note"));
        QCOMPARE(fx.Indexes().Text(0, C::icIndexType), QStringLiteral("NON_UNIQUE"));
        // Read-only grid: no check box can be ticked and no text edited.
        QVERIFY(!(fx.Columns().flags(fx.Columns().index(0, C::ccNotNull)) & Qt::ItemIsUserCheckable));
        QVERIFY(!(fx.Columns().flags(fx.Columns().index(0, C::ccFieldName)) & Qt::ItemIsEditable));
        QVERIFY(d.TableNameEdit()->isReadOnly());
        // "OK" only closes: no validation, no statement.
        d.OkButton()->click();
        QVERIFY(!d.isVisible());
        QVERIFY(!d.TableCreated());
        // No prompt of any kind was raised.
        QVERIFY(fx.prompt.Entries.empty());
    }

    // Not view-only, so the definition is cleaned: "Order Lines" becomes "order_lines",
    // "order-date" cleans to "order_date" and clashes, becoming "order_date_001", and the empty
    // type takes "varchar(255)".
    void DefinitionShownForEditingIsCleaned() {
        TFixture fx;
        TTableInfo info;
        info.TableName = "Order Lines";
        info.AddField("Order Date", "int");
        info.AddField("order-date", "");
        fx.dialog.ShowTableInfo(info);
        QCOMPARE(fx.dialog.GetTableName(), QStringLiteral("order_lines"));
        QCOMPARE(fx.Names(), (QStringList{"order_date", "order_date_001"}));
        QCOMPARE(fx.Types(), (QStringList{"int", "varchar(255)"}));
    }

    // The command proposes names it has already cleaned and made unique ("field_0" for the empty
    // one, "a_2", "a_3"), so the dialog's own "_001" suffixing has nothing left to rename.
    void CommandProposesBareNames() {
        TMysqlTableCreator creator;
        TTableCreateHelper helper;
        helper.SetTableName("Order Items.xml");
        helper.FieldNames() = {"", "a", "A", "a", "Price (USD)"};
        TCreateTableCommand command;
        command.SetCreator(&creator);
        command.SetHelper(&helper);
        QStringList names, types;
        QString table;
        uitest::WhenModal(
            [&](QWidget* w) {
                auto* d = static_cast<TCreateTableDlg*>(w);
                table = d->GetTableName();
                for (int r = 0; r < d->ColumnsModel()->rowCount(); ++r) {
                    names << d->ColumnsModel()->Text(r, C::ccFieldName);
                    types << d->ColumnsModel()->Text(r, C::ccDataType);
                }
                d->CancelButton()->click();
            },
            "ostrella::ui::TCreateTableDlg");
        // Cancel makes ShowForHelper return false.
        QVERIFY(!command.ShowForHelper());
        // The table name is cleaned too: "Order Items.xml" becomes "order_items_xml".
        QCOMPARE(table, QStringLiteral("order_items_xml"));
        QCOMPARE(names, (QStringList{"field_0", "a", "a_2", "a_3", "price_usd"}));
        QCOMPARE(types, QStringList(5, QStringLiteral("varchar(255)")));
    }

    // The form alone, without a dialog: an error message is red, a success message is not, and the
    // SQL pane is read-only.
    void SqlMessageColours() {
        TSqlMessageForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Sql Message"));
        QCOMPARE(form.CloseButton()->text(), QStringLiteral("Close"));
        form.SetMessage(QStringLiteral("Table create failed."), QStringLiteral("create table t (a int)"), true);
        QCOMPARE(form.Message()->palette().color(QPalette::WindowText), QColor(Qt::red));
        QCOMPARE(form.Sql()->toPlainText(), QStringLiteral("create table t (a int)"));
        QVERIFY(form.Sql()->isReadOnly());
        form.SetMessage(QStringLiteral("Table created."), QString(), false);
        QVERIFY(form.Message()->palette().color(QPalette::WindowText) != QColor(Qt::red));
        const QStringList unnamed = uitest::UnnamedControls(form);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    }

    // --- against the test MariaDB ---

    void CreatesWhatTheDictionaryReadsBack_data() {
        QTest::addColumn<QString>("schema");  // empty: the connection's database
        QTest::addColumn<QString>("table");
        QTest::newRow("plain") << "" << "ct_orders";
        QTest::newRow("named select") << "" << "select";
        QTest::newRow("with a backtick") << "" << "ct`orders";
        QTest::newRow("in another schema") << "ostrella_test2" << "ct_orders";
    }
    void CreatesWhatTheDictionaryReadsBack() {
        QFETCH(QString, schema);
        QFETCH(QString, table);
        REQUIRE_MARIADB(server);
        TDbFixture db(server);
        // An empty schema means the connection's own database.
        const std::string s = schema.isEmpty() ? server.database : schema.toStdString();
        const std::string t = table.toStdString();
        // Dropped first, so a table left by an earlier run cannot make the create fail; the
        // qualified name quotes "select" and the backtick.
        db.connection.Execute("drop table if exists " + db.dictionary.GetQualifiedTableName(s, t));
        const auto creator = TDBObjectFactory::NewTableCreator("MySQL");
        creator->SetConnection(&db.connection);
        TCreateTableDlg d;
        d.SetCreator(creator.get());
        // An empty chosen schema selects the current one, checked on the next line.
        d.SetDictionary(&db.dictionary, schema.toStdString());
        QCOMPARE(d.GetSchema(), QString::fromStdString(s));
        d.SetTableName(table);
        TCreateTableGridModel& m = *d.ColumnsModel();
        const QStringList rows{"id|bigint||NPA", "name|varchar(40)|none|", "code|varchar(20)||N", "price|decimal(10,2)|0|N"};
        for (const QString& line : rows) {
            const QStringList cells = line.split(u'|');
            // InsertColumn makes the new row current, so its row number is read from the grid's
            // current index.
            d.InsertColumn();
            const int r = d.ColumnsGrid()->currentIndex().row();
            m.SetText(r, C::ccFieldName, cells[0]);
            m.SetText(r, C::ccDataType, cells[1]);
            m.SetText(r, C::ccDefault, cells[2]);
            m.SetChecked(r, C::ccNotNull, cells[3].contains(u'N'));
            m.SetChecked(r, C::ccPrimaryKey, cells[3].contains(u'P'));
            m.SetChecked(r, C::ccAutoIncrement, cells[3].contains(u'A'));
        }
        d.InsertIndex();
        d.IndexesModel()->SetText(0, C::icIndexName, QStringLiteral("ux_code"));
        d.IndexesModel()->SetText(0, C::icColumns, QStringLiteral("code"));
        d.IndexesModel()->SetText(0, C::icIndexType, QStringLiteral("UNIQUE"));
        // Built before OK, so the read-back is compared with exactly what the grids described.
        const auto built = d.BuildTableInfo();
        d.show();
        // Registered before the click, because the modal "Sql Message" form blocks the click until
        // it closes.
        const auto seen = WhenSqlMessage();
        d.OkButton()->click();
        QVERIFY(seen->shown);
        QCOMPARE(seen->message, QStringLiteral("Table created."));
        QVERIFY(!seen->isError);
        QVERIFY2(seen->sql.contains(QLatin1String("create unique index `ux_code`")), qPrintable(seen->sql));
        QVERIFY(d.TableCreated());
        QVERIFY(!d.isVisible());
        // A created table closes the dialog with Accepted.
        QCOMPARE(d.result(), int(QDialog::Accepted));

        const auto read = db.dictionary.GetTableInfo(s, t);
        // The field names must match in order, not just as a set.
        QCOMPARE(read->FieldNames, built->FieldNames);
        for (const auto& field : built->FieldNames) {
            QCOMPARE(read->FieldTypes.Value(field), built->FieldTypes.Value(field));
            QCOMPARE(read->IsNotNull(field), built->IsNotNull(field));
            QCOMPARE(read->IsPrimaryKey(field), built->IsPrimaryKey(field));
            QCOMPARE(read->IsAutoIncrement(field), built->IsAutoIncrement(field));
        }
        QCOMPARE(read->Defaults.Value("name"), std::string("none"));
        // The decimal default is compared as a number, so its written form does not matter.
        QCOMPARE(std::stod(read->Defaults.Value("price")), 0.0);
        QCOMPARE(read->IndexColumns("ux_code"), std::vector<std::string>{"code"});
        QCOMPARE(read->IndexTypes.Value("ux_code"), std::string("UNIQUE"));
        db.connection.Execute("drop table " + db.dictionary.GetQualifiedTableName(s, t));
    }

    void RefusedCreateKeepsTheDialogOpen() {
        REQUIRE_MARIADB(server);
        TDbFixture db(server);
        db.connection.Execute("drop table if exists ct_exists");
        // The table already exists, so the create statement fails on the server.
        db.connection.Execute("create table ct_exists (a int)");
        const auto creator = TDBObjectFactory::NewTableCreator("MySQL");
        creator->SetConnection(&db.connection);
        TCreateTableDlg d;
        d.SetCreator(creator.get());
        d.SetDictionary(&db.dictionary);
        d.SetTableName(QStringLiteral("ct_exists"));
        // Needs the creator set above for name cleaning and types.
        d.SetProposedColumns({{"b", "int"}});
        d.show();
        const auto seen = WhenSqlMessage();
        d.OkButton()->click();
        QVERIFY(seen->shown);
        // The fixed "Table create failed." line comes first, then the server's error on the next
        // line.
        QVERIFY2(seen->message.startsWith(QLatin1String("Table create failed.\n")), qPrintable(seen->message));
        QVERIFY2(seen->message.contains(QLatin1String("already exists")), qPrintable(seen->message));
        // The statement is shown once, below the message.
        QVERIFY2(!seen->message.contains(QLatin1String("create table")), qPrintable(seen->message));
        QVERIFY(seen->isError);
        // No schema was chosen, so the statement is qualified with the connection's database.
        QVERIFY2(seen->sql.startsWith(QLatin1String("create table `") + QString::fromStdString(server.database) +
                                      QLatin1String("`.`ct_exists`")),
                 qPrintable(seen->sql));
        // A failed create leaves the dialog open for another try.
        QVERIFY(d.isVisible());
        QVERIFY(!d.TableCreated());
        // The existing table is untouched.
        QCOMPARE(db.dictionary.GetTableInfo(server.database, "ct_exists")->FieldNames, std::vector<std::string>{"a"});
        db.connection.Execute("drop table ct_exists");
    }

    void ViewTableStruct_data() {
        QTest::addColumn<QString>("schema");  // empty: the test database
        QTest::addColumn<QString>("table");
        QTest::newRow("named select") << "" << "select";
        QTest::newRow("with a backtick") << "" << "ct`tick";
        QTest::newRow("in another schema") << "ostrella_test2" << "ct_other";
    }
    void ViewTableStruct() {
        QFETCH(QString, schema);
        QFETCH(QString, table);
        REQUIRE_MARIADB(server);
        TDbFixture db(server);
        const std::string s = schema.isEmpty() ? server.database : schema.toStdString();
        const std::string t = table.toStdString();
        const std::string name = db.dictionary.GetQualifiedTableName(s, t);
        db.connection.Execute("drop table if exists " + name);
        // Mixed-case and spaced names, a default, an auto-increment key and a unique index, all to
        // be shown as the database has them.
        db.connection.Execute("create table " + name +
                              " (`Key` int not null auto_increment primary key, `the note` varchar(30) default 'n/a',"
                              " unique index ux_note (`the note`))");
        QString shownName, shownSchema;
        QStringList shownColumns, shownIndex;
        bool insertHidden = false;
        uitest::WhenModal(
            [&](QWidget* w) {
                auto* d = static_cast<TCreateTableDlg*>(w);
                shownName = d->GetTableName();
                shownSchema = d->GetSchema();
                for (int r = 0; r < d->ColumnsModel()->rowCount(); ++r)
                    shownColumns << d->ColumnsModel()->Text(r, C::ccFieldName) + " " + d->ColumnsModel()->Text(r, C::ccDataType) +
                                        " " + d->ColumnsModel()->Text(r, C::ccDefault) +
                                        (d->ColumnsModel()->Checked(r, C::ccPrimaryKey) ? " key" : "") +
                                        (d->ColumnsModel()->Checked(r, C::ccAutoIncrement) ? " auto" : "");
                // The three cells of the first index row: name, columns, type.
                for (int c = 0; c < 3; ++c) shownIndex << d->IndexesModel()->Text(0, c);
                insertHidden = !d->InsertColumnButton()->isVisible();
                d->OkButton()->click();
            },
            "ostrella::ui::TCreateTableDlg");
        // Opens the dialog modally; the handler above records what it shows and closes it with OK.
        ShowTableStruct(db.dictionary, s, t);
        QCOMPARE(shownName, table);
        QCOMPARE(shownSchema, QString::fromStdString(s));
        // "Key" has an empty default, hence the two spaces; "the note" is neither key nor auto
        // increment.
        QCOMPARE(shownColumns, (QStringList{"Key int  key auto", "the note varchar(30) n/a"}));
        QCOMPARE(shownIndex, (QStringList{"ux_note", "the note", "UNIQUE"}));
        QVERIFY(insertHidden);
        db.connection.Execute("drop table " + name);
    }

    void ProposeNewTableForASource() {
        REQUIRE_MARIADB(server);
        TDbFixture db(server);
        db.connection.Execute("drop table if exists ct_books");
        QStringList proposedNames, proposedTypes;
        QString proposedTable;
        std::shared_ptr<TSqlMessageSeen> seen;
        uitest::WhenModal(
            [&](QWidget* w) {
                auto* d = static_cast<TCreateTableDlg*>(w);
                proposedTable = d->GetTableName();
                for (int r = 0; r < d->ColumnsModel()->rowCount(); ++r) {
                    proposedNames << d->ColumnsModel()->Text(r, C::ccFieldName);
                    proposedTypes << d->ColumnsModel()->Text(r, C::ccDataType);
                }
                // Registered inside the handler, before OK, because the form opens from within the
                // dialog's accept.
                seen = WhenSqlMessage();
                d->OkButton()->click();
            },
            "ostrella::ui::TCreateTableDlg");
        // Types are detected from the sample rows: whole numbers give "bigint", "12.50" gives
        // "double", date-time strings give "datetime"; "Id" and "id" clean alike, so the second
        // becomes "id_001".
        const auto created = ProposeNewTable(db.dictionary, server.database, "ct_Books",
                                             {"Id", "id", "Price", "Published"},
                                             {{"1", "7", "12.50", "2024-01-02 10:00:00"},
                                              {"2", "8", "8.25", "2024-02-03 11:30:00"}});
        QCOMPARE(proposedTable, QStringLiteral("ct_books"));
        QCOMPARE(proposedNames, (QStringList{"id", "id_001", "price", "published"}));
        QCOMPARE(proposedTypes, (QStringList{"bigint", "bigint", "double", "datetime"}));
        QVERIFY(seen && seen->shown);
        QVERIFY(created.has_value());
        QCOMPARE(created->TableName, std::string("ct_books"));
        QCOMPARE(created->Schema, server.database);
        QCOMPARE(db.dictionary.GetTableInfo(server.database, "ct_books")->FieldNames,
                 (std::vector<std::string>{"id", "id_001", "price", "published"}));
        db.connection.Execute("drop table ct_books");
    }

    void CancelledProposalCreatesNothing() {
        REQUIRE_MARIADB(server);
        TDbFixture db(server);
        uitest::WhenModal([](QWidget* w) { static_cast<TCreateTableDlg*>(w)->CancelButton()->click(); },
                          "ostrella::ui::TCreateTableDlg");
        // A cancelled dialog makes CreateNewTable return an empty optional.
        QVERIFY(!CreateNewTable(db.dictionary, server.database).has_value());
    }
};

// Creates the QApplication the widgets need and runs every private slot as a test.
QTEST_MAIN(TCreateTableTest)
#include "UCreateTableTest.moc"
