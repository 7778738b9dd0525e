// Tests of the target, summary and run pages: the destination checks, the column map (auto-
// mapping, formats, checks, save and load), the summary page's controls and preview, the run
// page's states and the save dialog offscreen; against the test MariaDB the wizard from the
// target page to a finished run, a stopped run, a lost server, and the saved session run again
// from the command line and reopened.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/UConvertSessionObjectFactory.h"
#include "app/UDBObjectFactory.h"
#include "connection/UDBLogon.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/USetOptions.h"
#include "schema/UDBDictionary.h"
#include "schema/UFieldTypes.h"
#include "source/UFolderChoiceOptions.h"
#include "source/UXmlSourceOptions.h"
#include "testsupport/UTestSupport.h"
#include "ui/framework/UConvertSessionViewConfiguration.h"
#include "ui/framework/UConvertWizard.h"
#include "ui/framework/UUIObjectFactory.h"
#include "ui/kit/UFileEdits.h"
#include "ui/kit/UPrompt.h"
#include "ui/target/UConvertExecuteController.h"
#include "ui/target/UFieldMapModel.h"
#include "ui/target/UKeyListComboBox.h"
#include "ui/target/UOutputDlg.h"
#include "ui/target/UPreviewSummaryDlg.h"
#include "ui/target/USaveSessionDlg.h"
#include "ui/target/USetTableDlg.h"
#include "ui/target/USummaryControllers.h"
#include "ui/target/UTableDestController.h"
#include "ui/target/UTableFieldMapController.h"
#include "ui/target/UTargetClasses.h"
#include "ui/target/UTargetContext.h"
#include "ui/testing/UAccessibility.h"
#include "ui/testing/UModalDriver.h"
#include "ui/testing/URequireServers.h"
#include "writer/UTableDestOptions.h"

// The program the saved session is run with: beside this test program's folder.
#define OSTRELLA_EXE (OstrellaExe())
static std::string OstrellaExe();
#include "testsupport/UImportRun.h"

using namespace ostrella;
using namespace ostrella::ui;
namespace fs = std::filesystem;

// Goes one folder up from the running test program's folder and appends "ostrella". For example, a
// test program at /build/tests/t gives /build/ostrella.
static std::string OstrellaExe() {
    return (fs::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "ostrella").string();
}

namespace {

// ---- fixtures -------------------------------------------------------------------------------

// The source pages are not part of this area: a page and controller that only stand in for them.
class TStandInSourcePage : public TWizardDlg {
public:
    TStandInSourcePage() { setObjectName(QStringLiteral("OpenXmlDlg")); }
};
class TStandInSourcePackage : public TUIPackage {
public:
    void Bind(QWidget&) override {}
    std::string ClassName() const override { return "TXmlSourceUIPackage"; }
};
// Only the class name is given; everything else is TDataConvertController's own behaviour.
class TStandInSourceController : public TDataConvertController {
public:
    std::string ClassName() const override { return "TXmlSourceController"; }
};

// The real target classes and stand-ins for the source side.
TUIObjectFactory MakeFactory() {
    TUIObjectFactory f;
    RegisterTargetClasses(f);
    for (auto role : {kDlgSource, kDlgSourceSet, kDlgSourceFirst})
        f.RegisterDialog(role, "*", [] { return std::make_unique<TStandInSourcePage>(); });
    for (auto role : {kRoleSourceUIPackage, kRoleSourceSetChoiceUIPackage})
        f.RegisterPackage(role, "Xml", [] { return std::make_unique<TStandInSourcePackage>(); });
    for (auto role : {kRoleSourceController, kRoleSourceSetChoiceController})
        f.RegisterController(role, "Xml", [] { return std::make_unique<TStandInSourceController>(); });
    return f;
}

// Converts a UTF-8 std::string to QString wherever test data meets widget text.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// A column map over a real XML file and a table description filled by hand (no database).
struct TMapFixture {
    // The members are constructed in declaration order and destroyed in reverse. So the page
    // exists before the package bound to it, dest and source exist before the controller pointing
    // at them, and the controller is destroyed first.
    TSetTableDlg page;
    TFieldMapUIPackage package;
    TTableDestOptions dest;
    TXmlSourceOptions source;
    TTableFieldMapController controller;

    // The XML sample is read with sublevel 2 before the controller sees it. The table gets the
    // name "t" unless withTable is false, plus the given fields in order. AutoMap runs last, after
    // the rows and the pick list are filled.
    TMapFixture(const fs::path& xml, const std::string& dataItem, const QStringList& fields, bool withTable = true) {
        package.Bind(page);
        source.SetSourceFile(xml.string());
        source.SetDataItem(dataItem);
        source.SetSublevel(2);
        source.ReadSourceSample();
        // With withTable false the table stays nameless; FormatProposalAndHiddenColumn uses this
        // to see the format column hide.
        if (withTable) dest.TableStruct().TableName = "t";
        for (const QString& field : fields) dest.TableStruct().AllFieldNames.Add(field.toStdString());
        controller.SetOptions(&dest);
        controller.SetSourceOptions(&source);
        controller.Init(package);
        controller.FillRows();
        controller.FillPickList();
        controller.AutoMap();
    }
    // The grid's own model, so checks read what the page shows rather than what was saved into the
    // options.
    TFieldMapModel& Model() { return page.grdFields->Model(); }
    // Collects each row's mapped field in row order; an unmapped row gives an empty string, as in
    // the "none" case of AutoMapping.
    QStringList Fields() {
        QStringList fields;
        for (const auto& row : Model().Rows()) fields << row.field;
        return fields;
    }
};

// ---- the test database ----------------------------------------------------------------------

TNameValueList LogonParams(const test::TMariaDbAddress& server, const std::string& user, const std::string& password) {
    // Builds the name/value list the logon reads as if it came from the command line. Every value
    // is text, so the port is written as a decimal string; for example, 3306 becomes "3306".
    TNameValueList params;
    params.SetValue("mysql_server", server.host);
    params.SetValue("mysql_port", std::to_string(server.port));
    params.SetValue("mysql_username", user);
    params.SetValue("mysql_password", password);
    params.SetValue("mysql_database", server.database);
    params.SetValue("mysql_unicode", "true");
    return params;
}

// A logon, its dictionary and a session factory on them, installed as the pages' target.
struct TDbContext {
    // The logon is declared first because the dictionary and the session factory both take its
    // connection; it is therefore built first and destroyed last.
    TDBLogon logon;
    std::unique_ptr<TDBDictionary> dictionary;
    std::unique_ptr<TXmlToDBSessionObjectFactory> sessions;

    // Logs on, makes a Mysql dictionary over the logon's connection and a session factory over
    // both. It then installs the dictionary and logon, so CurrentTargetDatabase returns them
    // instead of the application's.
    TDbContext(const test::TMariaDbAddress& server, const std::string& user, const std::string& password) {
        logon.LogonFromCommandLine(LogonParams(server, user, password));
        dictionary = TDBObjectFactory::NewDictionary("Mysql");
        dictionary->SetConnection(&logon.GetConnection());
        sessions = std::make_unique<TXmlToDBSessionObjectFactory>(&logon.GetConnection(), dictionary.get());
        SetTargetDatabase(TTargetDatabase{dictionary.get(), &logon});
    }
    // Uninstalling on destruction keeps CurrentTargetDatabase from handing out the destroyed
    // dictionary and logon after the test.
    ~TDbContext() { SetTargetDatabase(std::nullopt); }
};

// Works on a copy: the returned address carries the root user and root password, for statements
// that need more rights than the test user has, such as creating and dropping users.
test::TMariaDbAddress AsRoot(test::TMariaDbAddress server) {
    server.user = "root";
    server.password = server.rootPassword;
    return server;
}

// A wizard set up as the source pages would leave it: the source options filled in code and
// the source area's change reported.
struct TWizardRun {
    // The factory and the type options are declared before the wizard, so they exist when the
    // constructor passes them to it and are destroyed after it.
    TUIObjectFactory factory = MakeFactory();
    std::unique_ptr<TConvertTypeOptions> type = TConvertTypeOptions::FromConvertType("XmlToTable");
    std::unique_ptr<T1To1Wizard> wizard;

    TWizardRun(TSessionObjectFactory& sessions, const fs::path& xml, const std::string& dataItem, int sublevel,
               const std::string& recordOn) {
        // The store type is set on the type options before the wizard is built from them.
        type->SourceStoreType = "File";
        wizard = std::make_unique<T1To1Wizard>(*type, sessions, factory);
        // For an XmlToTable type the session's source options must be XML ones; a reference
        // dynamic_cast throws std::bad_cast otherwise, which fails the test at once.
        auto& source = dynamic_cast<TXmlSourceOptions&>(wizard->Session().SourceSet().SourceOptions());
        source.SetSourceFile(xml.string());
        source.SetDataItem(dataItem);
        source.SetSublevel(sublevel);
        source.SetRecordOn(recordOn);
        // The sample is read only after the file, data item, sublevel and record path are all set.
        source.ReadSourceSample();
        // Reports a source change with no sender before the target page is shown; the target
        // page's table choice in StopInTheMiddle and NToOneMovesTheGoodFiles is checked right
        // after such a report.
        wizard->Configuration().Controller(TArea::Source).NotifyChange(nullptr);
        wizard->Host().ShowPage(wizard->DestPage());
        wizard->Host().show();
    }
    // These static casts hold only because MakeFactory registers TSetTableDlg, TPreviewSummaryDlg
    // and TOutputDlg for the 1-to-1 page roles.
    TSetTableDlg& Dest() const { return *static_cast<TSetTableDlg*>(wizard->DestPage()); }
    TPreviewSummaryDlg& Summary() const { return *static_cast<TPreviewSummaryDlg*>(wizard->SummaryPage()); }
    TOutputDlg& Output() const { return *static_cast<TOutputDlg*>(wizard->RunPage()); }
    TSourceOptions& Source() const { return wizard->Session().SourceSet().SourceOptions(); }
    // Finds the key by name in the update-key list and toggles that entry. A name not in the list
    // gives -1 from indexOf, which is passed to Toggle unchecked.
    void Tick(const QString& key) const {
        const int at = static_cast<int>(Dest().cbbUpdateKey->Names().indexOf(key));
        Dest().cbbUpdateKey->Toggle(at);
    }
};

// "create table" for the source's columns, every "/" and "." as "_", all text; the key columns
// make the primary key.
std::string CreateTableSql(const std::string& table, const TSourceOptions& source, const QStringList& key) {
    // For example, a source column "lines/line.sku" becomes `lines_line_sku` varchar(100). With
    // key {id, lines_line_sku} it gets "not null", and the statement ends in "primary key
    // (id,lines_line_sku))". Key names are compared after the replacement, so the key must use the
    // underscored names.
    std::string sql = "create table " + table + " (";
    for (const auto& name : source.OriginColumnNames()) {
        QString column = Q(name);
        column.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('.'), QLatin1Char('_'));
        sql += "`" + column.toStdString() + "` varchar(100)" + (key.contains(column) ? " not null" : "") + ", ";
    }
    return sql + "primary key (" + key.join(QLatin1Char(',')).toStdString() + "))";
}

// Splits the run page's log on newlines so a test can check the first, last and contained lines;
// an empty log gives one empty string.
QStringList OutputLines(const TOutputDlg& page) { return page.memOutput->toPlainText().split(QLatin1Char('\n')); }

}  // namespace

class TTargetTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TTempDir> m_home;
    // init creates the prompt before the override that routes prompts to it; cleanup resets the
    // override first, so the override never outlives the prompt it points at.
    std::unique_ptr<TScriptedPrompt> m_prompt;
    std::unique_ptr<TPromptOverride> m_override;

private slots:
    // HOME and the XDG config and documents folders point into one temporary folder for the whole
    // run. Default paths therefore land there, and SaveDialog compares against its Documents
    // subfolder.
    void initTestCase() {
        RegisterMysqlClasses();
        m_home = std::make_unique<test::TTempDir>();
        qputenv("HOME", QByteArray::fromStdString(m_home->Path().string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((m_home->Path() / "config").string()));
        qputenv("XDG_DOCUMENTS_DIR", QByteArray::fromStdString((m_home->Path() / "Documents").string()));
    }
    // Every test gets a fresh scripted prompt, so Texts("inform"), Texts("confirm") and
    // ConfirmAnswers hold only that test's entries.
    void init() {
        m_prompt = std::make_unique<TScriptedPrompt>();
        m_override = std::make_unique<TPromptOverride>(*m_prompt);
    }
    void cleanup() {
        m_override.reset();
        m_prompt.reset();
        // A failed QVERIFY or QCOMPARE returns from the test before its own resets. Emptying the
        // hooks and the target database here keeps a CreateTable hook or a dead logon from
        // reaching the next test.
        TargetHooks() = {};
        SetTargetDatabase(std::nullopt);
    }

    // ---- destination page -------------------------------------------------------------------

    void DestinationChecks_data() {
        // Each row gives the table choice, the load type, whether the key is ticked, whether the
        // SQL-file box is ticked, the expected message and the widget that must hold focus. An
        // empty message means Validate passes and nothing is prompted. In the SQL-file row only
        // the missing file name is wrong.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("loadType");
        QTest::addColumn<bool>("key");
        QTest::addColumn<bool>("sqlFile");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no table") << "" << "Upsert" << false << true << "select table name" << "cbbDestTable";
        QTest::newRow("no load type") << "orders" << "" << false << true << "select load type" << "cbbLoadType";
        QTest::newRow("Upsert without key") << "orders" << "Upsert" << false << true << "select update key"
                                            << "cbbUpdateKey";
        QTest::newRow("Update without key") << "orders" << "Update" << false << false << "select update key"
                                            << "cbbUpdateKey";
        QTest::newRow("SQL file ticked, no name") << "orders" << "Upsert" << true << true << "enter SQL file name"
                                                  << "edtSqlFile";
        QTest::newRow("Append needs no key") << "orders" << "Append" << false << false << "" << "";
    }
    void DestinationChecks() {
        QFETCH(QString, table);
        QFETCH(QString, loadType);
        QFETCH(bool, key);
        QFETCH(bool, sqlFile);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // Uses the plain destination package and a view with no dictionary, so no database is
        // touched and the lists are filled by hand.
        TSetTableDlg page;
        TDestTableUIPackage package;
        package.Bind(page);
        TDestTableView view(package, nullptr);
        page.show();
        // The page must be the active window, or QApplication::focusWidget cannot report where
        // Validate put the focus.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        page.cbbDestTable->addItems({QStringLiteral("orders")});
        // Index -1 leaves the table combo empty for the "no table" row.
        page.cbbDestTable->setCurrentIndex(table.isEmpty() ? -1 : 0);
        page.cbbLoadType->setCurrentIndex(page.cbbLoadType->findText(loadType));
        page.cbbUpdateKey->SetNames({QStringLiteral("id")});
        if (key) page.cbbUpdateKey->Toggle(0);
        page.chkSaveToSql->setChecked(sqlFile);
        QCOMPARE(view.Validate(), message.isEmpty());
        QCOMPARE(m_prompt->Texts("inform"), message.isEmpty() ? QStringList() : QStringList{message});
        if (focus.isEmpty()) return;
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused != nullptr);
        // Accepts the named widget itself or a direct child of it, since a composite control can
        // pass focus to an inner editor.
        const bool inside = focused->objectName() == focus || (focused->parentWidget() && focused->parentWidget()->objectName() == focus);
        QVERIFY2(inside, qPrintable(focused->objectName()));
    }

    void LoadTypeShowsUpdateKey_data() {
        // Update and Upsert show the update-key label and list; Append and Replace hide both.
        QTest::addColumn<QString>("loadType");
        QTest::addColumn<bool>("shown");
        QTest::newRow("Append") << "Append" << false;
        QTest::newRow("Replace") << "Replace" << false;
        QTest::newRow("Update") << "Update" << true;
        QTest::newRow("Upsert") << "Upsert" << true;
    }
    void LoadTypeShowsUpdateKey() {
        QFETCH(QString, loadType);
        QFETCH(bool, shown);
        TSetTableDlg page;
        TDestTableUIPackage package;
        package.Bind(page);
        TDestTableView view(package, nullptr);
        int changes = 0;
        view.SetOnChange([&changes](QObject*) { ++changes; });
        page.show();
        // A different load type is selected first (Upsert for the Append row, Append otherwise),
        // so the second selection is a real change. The counter is reset in between, so exactly
        // one change must be reported for it.
        page.cbbLoadType->setCurrentIndex(page.cbbLoadType->findText(loadType == "Append" ? "Upsert" : "Append"));
        changes = 0;
        page.cbbLoadType->setCurrentIndex(page.cbbLoadType->findText(loadType));
        QCOMPARE(page.lblUpdateKey->isVisible(), shown);
        QCOMPARE(page.cbbUpdateKey->isVisible(), shown);
        QCOMPARE(changes, 1);
    }

    void CreateNewTableWithoutATableChangesNothing() {
        TSetTableDlg page;
        TDestTableUIPackage package;
        package.Bind(page);
        TDestTableView view(package, nullptr);
        view.SetSchema(QStringLiteral("shop"));
        int changes = 0;
        view.SetOnChange([&changes](QObject*) { ++changes; });
        QStringList asked;
        // The hook records the schema it was asked for and returns nullopt, meaning no table was
        // created, so the view must not report a change.
        TargetHooks().CreateTable = [&asked](const std::string& schema, TSourceOptions*) -> std::optional<std::string> {
            asked << Q(schema);
            return std::nullopt;
        };
        page.btnNewTable->click();
        QCOMPARE(asked, QStringList{QStringLiteral("shop")});
        QCOMPARE(changes, 0);
        TargetHooks().CreateTable = nullptr;
        page.btnNewTable->click();  // no dialog connected: nothing happens
        QCOMPARE(changes, 0);
    }

    void SqlFileEnabledOnlyWhileTicked() {
        TSetTableDlg page;
        TDestTableUIPackage package;
        package.Bind(page);
        TDestTableView view(package, nullptr);
        // The file name and the encoding follow the tick box in both directions, and the encoding
        // keeps its default of ANSI throughout.
        QVERIFY(!page.edtSqlFile->isEnabled() && !page.cbbEncoding->isEnabled());
        page.chkSaveToSql->setChecked(true);
        QVERIFY(page.edtSqlFile->isEnabled() && page.cbbEncoding->isEnabled());
        page.chkSaveToSql->setChecked(false);
        QVERIFY(!page.edtSqlFile->isEnabled() && !page.cbbEncoding->isEnabled());
        QCOMPARE(page.cbbEncoding->currentText(), QStringLiteral("ANSI"));
    }

    void UpdateKeyTicksSeveralFields() {
        TKeyListComboBox box;
        box.SetNames({"order_id", "sku", "qty"});
        QSignalSpy changed(&box, &TKeyListComboBox::keysChanged);
        // Ticking sku and then order_id still gives "order_id,sku": CheckedText follows list
        // order, not click order. Each toggle emits keysChanged once.
        box.Toggle(1);
        box.Toggle(0);
        QCOMPARE(box.CheckedText(), QStringLiteral("order_id,sku"));
        QCOMPARE(changed.count(), 2);
        // SetCheckedText matches "QTY" to qty and ignores the space before order_id, and the
        // result is again in list order. It emits no keysChanged, so the count stays at 2.
        box.SetCheckedText(QStringLiteral("QTY, order_id"));
        QCOMPARE(box.CheckedText(), QStringLiteral("order_id,qty"));
        QCOMPARE(changed.count(), 2);
    }

    // ---- column map -------------------------------------------------------------------------

    void AutoMapping_data() {
        // Each row gives a one-record XML file, the table's fields in pick-list order and the
        // expected field per source column. One case maps '.' to '_' and another joins a nested
        // path with '_'. When no name matches, the fields go by position if the counts are equal
        // (3 columns, 3 fields) and stay empty if not (2 columns, 3 fields).
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("exact") << "<r><o><id>1</id><name>a</name></o></r>" << QStringList{"name", "id", "extra"}
                               << QStringList{"id", "name"};
        QTest::newRow("other case") << "<r><o><ID>1</ID><Name>a</Name></o></r>" << QStringList{"id", "name", "x"}
                                    << QStringList{"id", "name"};
        QTest::newRow("order.id to order_id") << "<r><o><order.id>1</order.id><qty>2</qty></o></r>"
                                              << QStringList{"qty", "order_id", "x"} << QStringList{"order_id", "qty"};
        QTest::newRow("nested path to underscores") << "<r><o><a><city>x</city></a></o></r>"
                                                    << QStringList{"a_city", "x"} << QStringList{"a_city"};
        QTest::newRow("by position") << "<r><o><a>1</a><b>2</b><c>3</c></o></r>" << QStringList{"x", "y", "z"}
                                     << QStringList{"x", "y", "z"};
        QTest::newRow("none") << "<r><o><a>1</a><b>2</b></o></r>" << QStringList{"x", "y", "z"}
                              << QStringList{"", ""};
    }
    void AutoMapping() {
        QFETCH(QString, xml);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, expected);
        const test::TTempDir dir;
        const auto file = dir.Write("m.xml", xml.toStdString());
        TMapFixture map(file, "<r>|<o>", fields);
        QCOMPARE(map.Fields(), expected);
        // Every row starts with "NULL" as its null-if text, mapped or not.
        for (const auto& row : map.Model().Rows()) QCOMPARE(row.nullIf, QStringLiteral("NULL"));
    }

    void FormatProposalAndHiddenColumn_data() {
        QTest::addColumn<bool>("withTable");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("format");
        QTest::newRow("a table offers formats") << true << false << "%Y-%m-%d %H:%i:%s";
        QTest::newRow("no table, no formats: column hidden") << false << true << "";
    }
    void FormatProposalAndHiddenColumn() {
        QFETCH(bool, withTable);
        QFETCH(bool, hidden);
        QFETCH(QString, format);
        const test::TTempDir dir;
        const auto file = dir.Write("d.xml", "<r><o><id>1</id><placed>2026-03-04 09:15:00</placed></o>"
                                             "<o><id>2</id><placed>2026-03-05 17:00:01</placed></o></r>");
        TTableDestOptions probe;
        // Built with no fields, then id and placed are added with their types. The pick list and
        // auto-map are run again because the constructor ran them before the types existed.
        TMapFixture map(file, "<r>|<o>", {}, withTable);
        map.dest.TableStruct().AllFieldNames.Add("id");
        map.dest.TableStruct().AllFieldNames.Add("placed");
        map.dest.TableStruct().SetFieldType("id", ftInteger);
        map.dest.TableStruct().SetFieldType("placed", ftDateTime);
        map.controller.FillPickList();
        map.controller.AutoMap();
        QCOMPARE(map.page.grdFields->isColumnHidden(TFieldMapModel::colFormat), hidden);
        // Row 1 is the placed column because the rows follow the XML's column order, id first. The
        // Integer field on row 0 never gets a format.
        QCOMPARE(map.Model().Rows()[1].field, QStringLiteral("placed"));
        QCOMPARE(map.Model().Rows()[1].format, format);
        QCOMPARE(map.Model().Rows()[0].format, QString());
        // Picking the field by hand proposes the format again.
        map.page.show();
        // Clearing the format and then setting the field through setData, the way the grid editor
        // does, must bring the same proposal back.
        map.Model().Row(1).format.clear();
        map.Model().setData(map.Model().index(1, TFieldMapModel::colTableField), QStringLiteral("placed"), Qt::EditRole);
        QCOMPARE(map.Model().Rows()[1].format, format);
    }

    void GridChecks_data() {
        // Rows give the Include ticks, the field per row, the message and the row the grid's
        // cursor must land on (-1: no cursor check). Messages count rows from 1, so row index 1 is
        // field #2. Names clash ignoring case: "A" on row 3 clashes with "a" on row 1. A clash
        // involving an unticked row is not reported.
        QTest::addColumn<QList<bool>>("ticked");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focusRow");
        QTest::newRow("none ticked") << QList<bool>{false, false, false} << QStringList{"a", "b", "c"}
                                     << "please select table fields." << -1;
        QTest::newRow("ticked without field") << QList<bool>{true, true, false} << QStringList{"a", "", ""}
                                              << "please config field #2" << 1;
        QTest::newRow("rows 1 and 3 on one field") << QList<bool>{true, true, true} << QStringList{"a", "b", "A"}
                                                   << "field #3 should not same as field #1 please change it." << 2;
        QTest::newRow("unticked duplicates are fine") << QList<bool>{true, true, false} << QStringList{"a", "b", "a"}
                                                      << "" << -1;
    }
    void GridChecks() {
        QFETCH(QList<bool>, ticked);
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        QFETCH(int, focusRow);
        const test::TTempDir dir;
        const auto file = dir.Write("m.xml", "<r><o><a>1</a><b>2</b><c>3</c></o></r>");
        TMapFixture map(file, "<r>|<o>", {"a", "b", "c"});
        // Overwrites AutoMap's result straight in the model before validating.
        for (int i = 0; i < 3; ++i) {
            map.Model().Row(i).include = ticked[i];
            map.Model().Row(i).field = fields[i];
        }
        map.page.show();
        QCOMPARE(map.controller.MapView().Validate(), message.isEmpty());
        QCOMPARE(m_prompt->Texts("inform"), message.isEmpty() ? QStringList() : QStringList{message});
        if (focusRow >= 0) QCOMPARE(map.page.grdFields->currentIndex().row(), focusRow);
    }

    void UpdateKeyMustBeMapped_data() {
        // The test unticks row 2 (column c), so any key naming c is unmapped. A composite key's
        // message names only its unmapped part. With Append the kept key is not checked at all.
        QTest::addColumn<QString>("loadType");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");
        QTest::newRow("mapped") << "Upsert" << "a" << "";
        QTest::newRow("composite, mapped") << "Update" << "a,b" << "";
        QTest::newRow("not mapped") << "Upsert" << "c" << "Please check Update Key: c";
        QTest::newRow("composite, one part not mapped") << "Upsert" << "a,c" << "Please check Update Key: c";
        QTest::newRow("Append ignores a kept key") << "Append" << "c" << "";
    }
    void UpdateKeyMustBeMapped() {
        QFETCH(QString, loadType);
        QFETCH(QString, key);
        QFETCH(QString, message);
        const test::TTempDir dir;
        const auto file = dir.Write("m.xml", "<r><o><a>1</a><b>2</b><c>3</c></o></r>");
        TMapFixture map(file, "<r>|<o>", {"a", "b", "c"});
        map.Model().Row(2).include = false;
        // ValidateOptions reads the load type and key from the destination options, not from page
        // widgets, so they are set there directly.
        map.dest.TableOptions().LoadType = loadType.toStdString();
        map.dest.TableOptions().UpdateKey = key.toStdString();
        QCOMPARE(map.controller.ValidateOptions(), message.isEmpty());
        QCOMPARE(m_prompt->Texts("inform"), message.isEmpty() ? QStringList() : QStringList{message});
    }

    void MapSavesAndLoads() {
        const test::TTempDir dir;
        const auto file = dir.Write("m.xml", "<r><o><a>1</a><b>2</b><c>3</c></o></r>");
        TMapFixture map(file, "<r>|<o>", {"x", "y", "z"});
        map.Model().Row(1).include = false;
        map.Model().Row(2).nullIf = QStringLiteral("N/A");
        // With row 1 unticked, the source keeps the selected column indexes as text ("0", "2").
        // The destination gets one item per ticked row, so item 1 is z with the "N/A" null-if.
        map.controller.SaveOptions();
        QCOMPARE(map.source.SelectedColumns(), (TTextList{"0", "2"}));
        QCOMPARE(map.dest.ItemCount(), std::size_t{2});
        QCOMPARE(map.dest.FieldNameOf(1), std::string("z"));
        QCOMPARE(map.dest.NullIfOf(1), std::string("N/A"));
        // A fresh grid over the same options shows the same map.
        TMapFixture again(file, "<r>|<o>", {"x", "y", "z"});
        // The second fixture's controller is pointed at the first one's options before
        // LoadOptions, so its grid is rebuilt from what was saved. The unticked row comes back
        // with no field.
        again.controller.SetOptions(&map.dest);
        again.controller.SetSourceOptions(&map.source);
        again.controller.LoadOptions();
        QCOMPARE(again.Fields(), (QStringList{"x", "", "z"}));
        QCOMPARE(again.Model().Rows()[1].include, false);
        QCOMPARE(again.Model().Rows()[2].nullIf, QStringLiteral("N/A"));
    }

    void MapLoadsFewerItemsInTickedOrder() {
        const test::TTempDir dir;
        const auto file = dir.Write("m.xml", "<r><o><a>1</a><b>2</b><c>3</c></o></r>");
        TMapFixture map(file, "<r>|<o>", {"x", "y", "z"});
        // A session file with two fields and no column selection: the i-th item goes to the i-th row.
        map.source.SelectedColumns().clear();
        map.source.SelectedColumnNames().clear();
        map.dest.ClearItems();
        map.dest.AddLoadedItem({"z", "", "", false});
        map.dest.AddLoadedItem({"x", "", "-", false});
        map.controller.LoadOptions();
        // Two items over three rows fill rows 0 and 1 in item order, not by name, and leave row 2
        // empty.
        QCOMPARE(map.Fields(), (QStringList{"z", "x", ""}));
        QCOMPARE(map.Model().Rows()[1].nullIf, QStringLiteral("-"));
    }

    void SelectAllAndNone() {
        const test::TTempDir dir;
        const auto file = dir.Write("m.xml", "<r><o><a>1</a><b>2</b></o></r>");
        TMapFixture map(file, "<r>|<o>", {"a", "b"});
        int changes = 0;
        map.controller.MapView().SetOnChange([&changes](QObject*) { ++changes; });
        map.page.btnSelectNone->click();
        QVERIFY(!map.Model().Rows()[0].include && !map.Model().Rows()[1].include);
        map.page.btnSelectAll->click();
        QVERIFY(map.Model().Rows()[0].include && map.Model().Rows()[1].include);
        // One change is reported per button click, not per row.
        QCOMPARE(changes, 2);
        // Space toggles "Include" of the current row wherever the cursor is.
        map.page.show();
        map.page.grdFields->setCurrentIndex(map.Model().index(1, TFieldMapModel::colNullIf));
        // Space pressed on the null-if cell still toggles Include of row 1 and reports a third
        // change.
        QTest::keyClick(map.page.grdFields, Qt::Key_Space);
        QVERIFY(!map.Model().Rows()[1].include);
        QCOMPARE(changes, 3);
    }

    // ---- summary page -----------------------------------------------------------------------

    void RowWindow_data() {
        // Each row gives the stored load-rows type, the text the combo must show and whether the
        // part window shows. A lower-case "part" still selects Part.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("partVisible");
        QTest::newRow("All") << "All" << "All" << false;
        QTest::newRow("Part") << "Part" << "Part" << true;
        QTest::newRow("part in lower case") << "part" << "Part" << true;
    }
    void RowWindow() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(bool, partVisible);
        TPreviewSummaryDlg page;
        TConvertRowsSelectUIPackage package;
        package.Bind(page);
        TConvertRowsSelectOptions options;
        options.LoadRowsType = stored.toStdString();
        options.LoadRows = 40;
        options.SkipRows = 5;
        TConvertRowsSelectController controller;
        controller.SetOptions(&options);
        controller.Init(package);
        page.show();
        // Before LoadOptions the part controls are hidden whatever the options say.
        QVERIFY(!page.edtConvertRows->isVisible() && !page.edtSkipRows->isVisible() && !page.lblSkipRows->isVisible());
        controller.LoadOptions();
        QCOMPARE(page.cbbConvertRows->currentText(), shown);
        QCOMPARE(page.edtConvertRows->isVisible(), partVisible);
        QCOMPARE(page.edtSkipRows->isVisible(), partVisible);
        QCOMPARE(page.lblSkipRows->isVisible(), partVisible);
        QCOMPARE(page.edtConvertRows->value(), 40);
        // Choosing "All" hides the window and stores 0 rows; "Part" shows it again.
        page.cbbConvertRows->setCurrentText(QStringLiteral("Part"));
        page.cbbConvertRows->setCurrentText(QStringLiteral("All"));
        QVERIFY(!page.edtConvertRows->isVisible());
        QCOMPARE(options.LoadRows, int64_t{0});
        QCOMPARE(options.LoadRowsType, std::string("All"));
        page.cbbConvertRows->setCurrentText(QStringLiteral("Part"));
        QVERIFY(page.edtConvertRows->isVisible() && page.lblSkipRows->isVisible());
        QCOMPARE(options.LoadRows, int64_t{40});
    }

    void LogFileTest_data() {
        QTest::addColumn<bool>("writable");
        QTest::newRow("writable, kept") << true;
        QTest::newRow("cannot be created") << false;
    }
    void LogFileTest() {
        QFETCH(bool, writable);
        const test::TTempDir dir;
        // The failing case names a file inside a folder that does not exist. The writable case
        // fills a file first, to show that loading neither truncates nor rewrites it.
        const fs::path log = writable ? dir.Path() / "run.log" : dir.Path() / "missing" / "run.log";
        if (writable) std::ofstream(log) << "earlier run\n";
        TPreviewSummaryDlg page;
        TConvertMiscUIPackage package;
        package.Bind(page);
        TConvertMiscOptions options;
        options.LogFile = log.string();
        options.ErrorsToAllow = 3;
        TConvertMiscController controller;
        controller.SetOptions(&options);
        controller.Init(package);
        // The default: the per-user folder and today's date.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
        // Only the end of the path is compared: what comes before "/Ostrella/" depends on the
        // per-user folder.
        QVERIFY2(page.edtLogFile->text().endsWith(QStringLiteral("/Ostrella/") + today), qPrintable(page.edtLogFile->text()));
        QVERIFY(page.edtLogFile->LineEdit()->isReadOnly());
        controller.LoadOptions();
        QCOMPARE(page.edtErrorsToAllow->value(), 3);
        if (writable) {
            QCOMPARE(page.edtLogFile->text(), Q(log.string()));
            QCOMPARE(test::ReadFileBytes(log), std::string("earlier run\n"));
            QVERIFY(m_prompt->Texts("inform").isEmpty());
        } else {
            // When the file cannot be created, the prompt gives the path and the system's reason,
            // the field is emptied, and saving then stores an empty log file name.
            QCOMPARE(m_prompt->Texts("inform"),
                     QStringList{QStringLiteral("Can not create log file \"") + Q(log.string()) +
                                 QStringLiteral("\": No such file or directory, please select another file.")});
            QCOMPARE(page.edtLogFile->text(), QString());
        }
        controller.SaveOptions();
        QCOMPARE(options.LogFile, writable ? log.string() : std::string());
    }

    void PreviewColumnWidths_data() {
        // The width grows to font size times text length, never shrinks below the given width, and
        // is capped at 200. So 8 x 3 = 24 keeps 64, 8 x 15 gives 120, 8 x 40 = 320 stops at 200,
        // and a 320-wide column with short text comes back to 200.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("expected");
        QTest::newRow("short text keeps the width") << 64 << 8 << 3 << 64;
        QTest::newRow("widens to font size x length") << 64 << 8 << 15 << 120;
        QTest::newRow("40 characters stop at the cap") << 64 << 8 << 40 << 200;
        QTest::newRow("a wider column comes back to the cap") << 320 << 8 << 2 << 200;
    }
    void PreviewColumnWidths() {
        QFETCH(int, width);
        QFETCH(int, fontSize);
        QFETCH(int, length);
        QFETCH(int, expected);
        QCOMPARE(PreviewColumnWidth(width, fontSize, length), expected);
    }

    void PreviewShowsTenRowsAndHidesUnmapped() {
        const test::TTempDir dir;
        std::string xml = "<r>";
        // 25 records of id, skip and name; the preview must stop after 10 of them.
        for (int i = 1; i <= 25; ++i)
            xml += "<o><id>" + std::to_string(i) + "</id><skip>s</skip><name>n" + std::to_string(i) + "</name></o>";
        const auto file = dir.Write("p.xml", xml + "</r>");
        TMapFixture map(file, "<r>|<o>", {"id", "name", "other"});
        // Unticks the skip column before saving, so the preview gets no header for it and hides
        // it.
        map.Model().Row(1).include = false;
        map.controller.SaveOptions();
        TPreviewSummaryDlg page;
        TGridPreviewUIPackage package;
        package.Bind(page);
        TGridPreviewController preview;
        preview.SetOptions(&map.dest);
        preview.SetSourceOptions(&map.source);
        preview.Init(package);
        // The source rows are fed first and the field map second.
        preview.SourceChanged();
        preview.FieldMapChanged();
        const TPreviewModel& model = preview.Model();
        QCOMPARE(model.rowCount(), 10);
        // Column 0 holds the row number 1..10, so source column k is model column k+1: id at 1,
        // skip at 2, name at 3. Row 9 therefore shows id 10 and name n10.
        for (int r = 0; r < 10; ++r) QCOMPARE(model.Cell(r, 0), QString::number(r + 1));
        QCOMPARE(model.Cell(9, 1), QStringLiteral("10"));
        QCOMPARE(model.Cell(9, 3), QStringLiteral("n10"));
        QCOMPARE(model.Header(1), QStringLiteral("id"));
        QCOMPARE(model.Header(2), QString());
        QCOMPARE(model.Header(3), QStringLiteral("name"));
        QVERIFY(page.grdPreview->isColumnHidden(2));
        QVERIFY(!page.grdPreview->isColumnHidden(1) && !page.grdPreview->isColumnHidden(3));
    }

    // ---- run page and save dialog -----------------------------------------------------------

    void RunPageStates() {
        TOutputDlg page;
        // Reads the enabled state of Back, Stop, Close, Save and View, in that order.
        const auto states = [&page] {
            return QList<bool>{page.btnBack->isEnabled(), page.btnStop->isEnabled(), page.btnClose->isEnabled(),
                               page.btnSaveConfig->isEnabled(), page.btnView->isEnabled()};
        };
        QCOMPARE(states(), (QList<bool>{true, false, true, true, false}));  // idle, never ran
        page.BeginRun();
        QCOMPARE(states(), (QList<bool>{false, true, false, false, false}));  // running
        QSignalSpy stops(&page, &TWizardDlg::stopClicked);
        // Stop during a run emits stopClicked once, enables Close at once and writes "Stopped" to
        // the log, all before EndRun is called.
        page.btnStop->click();
        QCOMPARE(stops.count(), 1);
        QVERIFY(page.btnClose->isEnabled());
        QCOMPARE(page.memOutput->toPlainText(), QStringLiteral("Stopped"));
        page.EndRun();
        QCOMPARE(states(), (QList<bool>{true, false, true, true, true}));  // idle after a run
        // After a run, Close becomes the default button.
        QVERIFY(page.btnClose->isDefault());
        QCOMPARE(page.btnClose->toolTip(), QStringLiteral("Close wizard and see import results"));
        // Every control on the page must carry an object name.
        const QStringList unnamed = uitest::UnnamedControls(page);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char(','))));
    }

    void ProgressTexts() {
        QProgressBar bar;
        QLabel status, percent, message;
        TGUIProgressMonitor monitor(&bar, &status, &percent, &message);
        monitor.Start();
        // With a total of 250, ProgressStep lets only multiples of 10 through. So 125 is skipped
        // and the bar stays at -1 until 120 is shown, and 120 of 250 is 48 %.
        monitor.SetTotal(250);
        monitor.SetStep(ProgressStep(250));
        monitor.Progress(125);  // 250 rows: every 10th row shows
        QCOMPARE(bar.value(), -1);
        monitor.Progress(120);
        QCOMPARE(bar.value(), 120);
        QCOMPARE(percent.text(), QStringLiteral("48 %"));
        QVERIFY2(status.text().startsWith(QStringLiteral("120 records / 250 records    Elapsed: 00:00:")), qPrintable(status.text()));
        QVERIFY(status.text().contains(QStringLiteral("    Remaining: ")));
        QCOMPARE(status.toolTip(), status.text());
        // An unknown total of -1 shows the count seen so far as a lower bound: "> 40".
        monitor.SetTotal(-1);
        monitor.Progress(40);
        QVERIFY2(status.text().startsWith(QStringLiteral("40 records / > 40 records")), qPrintable(status.text()));
        // The batch outputer drives a second monitor on the same widgets and counts items in
        // "files". After one item the status shows 1 of 3, and Finish(42) appends the record
        // total.
        TProgressBatchOutputer batch(std::make_unique<TGUIProgressMonitor>(&bar, &status, &percent, &message),
                                     QStringLiteral("files"));
        batch.Start();
        batch.SetItemTotal(3);
        batch.SetItemSource("a.xml");
        batch.SetItemStatus("Success");
        batch.SetItemDest("t");
        QVERIFY2(status.text().startsWith(QStringLiteral("1 files / 3 files")), qPrintable(status.text()));
        batch.Finish(42);
        QVERIFY(status.text().endsWith(QStringLiteral("    Total Records: 42")));
    }

    void SaveDialog_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");  // below the Documents folder, or the message
        QTest::addColumn<bool>("batch");
        // A bare name has its spaces turned to underscores and the xif extension added, and it
        // lands in the Ostrella folder under Documents. Blank text keeps the dialog open and
        // prompts instead.
        QTest::newRow("bare name") << "Sales 2024" << "Ostrella/Sales_2024.xif" << false;
        QTest::newRow("bare name, batch file") << "Sales" << "Ostrella/Sales.xif" << true;
        QTest::newRow("empty") << "  " << "Please choose/enter Session file." << false;
    }
    void SaveDialog() {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QFETCH(bool, batch);
        // The CRLF in the summary becomes two spaces in the window title.
        TSaveSessionDlg dialog(QStringLiteral("From : a\r\nTo : b"), QString(),
                               QStringLiteral("1 To 1 Xml Import Session (*.xif)|*.xif"), QStringLiteral("xif"), batch);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Save Session (From : a  To : b)"));
        dialog.show();
        QCOMPARE(dialog.btnSaveBatch->isVisible(), batch);
        QCOMPARE(dialog.btnSaveBatch->text(), QStringLiteral("Save && Make Batch File"));
        dialog.edtFileName->setText(typed);
        (batch ? dialog.btnSaveBatch : dialog.btnSave)->click();
        if (expected.endsWith(QLatin1String(".xif"))) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(Q(dialog.FileName()), Q((m_home->Path() / "Documents").string()) + QLatin1Char('/') + expected);
            QCOMPARE(dialog.MakeBatchFile(), batch);
        } else {
            QVERIFY(dialog.isVisible());
            QCOMPARE(m_prompt->Texts("inform"), QStringList{expected});
        }
    }

    void WizardsBuildWithTheTargetPages_data() {
        // Both wizard kinds must get the same target and summary pages but different run pages and
        // execute controllers.
        QTest::addColumn<QString>("convertType");
        QTest::addColumn<QString>("runPage");
        QTest::addColumn<QString>("execute");
        QTest::newRow("1 To 1") << "XmlToTable" << "OutputDlg" << "TConvertSessionExecuteController";
        QTest::newRow("N To 1") << "XmlSetToTable" << "OutputAllDlg" << "TNItemConvertSessionExecuteController";
    }
    void WizardsBuildWithTheTargetPages() {
        QFETCH(QString, convertType);
        QFETCH(QString, runPage);
        QFETCH(QString, execute);
        TXmlToDBSessionObjectFactory sessions;
        const TUIObjectFactory factory = MakeFactory();
        auto type = TConvertTypeOptions::FromConvertType(convertType.toStdString());
        type->SourceStoreType = "File";
        std::unique_ptr<TConvertWizard> wizard;
        if (convertType == QLatin1String("XmlToTable")) wizard = std::make_unique<T1To1Wizard>(*type, sessions, factory);
        else wizard = std::make_unique<TNTo1Wizard>(*type, sessions, factory);
        QCOMPARE(wizard->DestPage()->objectName(), QStringLiteral("SetTableDlg"));
        QCOMPARE(wizard->SummaryPage()->objectName(), QStringLiteral("PreviewSummaryDlg"));
        QCOMPARE(wizard->RunPage()->objectName(), runPage);
        QCOMPARE(Q(wizard->Configuration().Controller(TArea::Execute).ClassName()), execute);
        QCOMPARE(Q(wizard->Configuration().Controller(TArea::Preview).ClassName()), QStringLiteral("TGridPreviewController"));
        QCOMPARE(wizard->DestPage()->windowTitle(), QStringLiteral("Target"));
        // Enter is "Next" on the pages; Esc and the close button ask the wizard.
        wizard->Host().ShowPage(wizard->DestPage());
        QVERIFY(wizard->DestPage()->NextButton()->isDefault());
        for (TWizardDlg* page : {wizard->DestPage(), wizard->SummaryPage(), wizard->RunPage()}) {
            const QStringList unnamed = uitest::UnnamedControls(*page);
            QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char(','))));
        }
    }

    // ---- against the test MariaDB -----------------------------------------------------------

    void UpdateKeyListsKeysFirst() {
        REQUIRE_MARIADB(server);
        test::TDb client(server);
        client.Exec("drop table if exists tgt_keys");
        // b is the primary key, d has a unique key, a and c have neither. The list must show b and
        // d first, then a and c, with nothing ticked.
        client.Exec("create table tgt_keys (a int, b int not null primary key, c int, d int, unique key (d))");
        TDbContext db(server, server.user, server.password);
        TSetTableDlg page;
        TDestTableUIPackage package;
        package.Bind(page);
        TDestTableView view(package, db.dictionary.get());
        view.SetSchema(Q(server.database));
        // Called with -1 before any table is chosen; the list filled for the table afterwards must
        // still have nothing ticked.
        page.cbbUpdateKey->Toggle(-1);
        view.SelectTable(QStringLiteral("tgt_keys"));
        QCOMPARE(page.cbbUpdateKey->Names(), (QStringList{"b", "d", "a", "c"}));
        QCOMPARE(page.cbbUpdateKey->CheckedText(), QString());
    }

    // A session file without a schema shows the logon's database and its table.
    void SessionWithoutSchemaUsesTheLogonsDatabase() {
        REQUIRE_MARIADB(server);
        test::TDb client(server);
        client.Exec("drop table if exists tgt_plain");
        client.Exec("create table tgt_plain (id int primary key, name varchar(20))");
        TDbContext db(server, server.user, server.password);
        TSetTableDlg page;
        TTableDestUIPackage package;
        package.Bind(page);
        TTableDestOptions options(&db.logon.GetConnection(), db.dictionary.get());
        // Both schema fields are cleared, so the page has to take the schema from the logon's own
        // database.
        options.SchemaOptions().Schema.clear();
        options.TableOptions().Schema.clear();
        options.TableOptions().TableName = "tgt_plain";
        options.TableOptions().LoadType = "Update";
        options.TableOptions().UpdateKey = "id";
        TTableDestController controller;
        controller.SetOptions(&options);
        controller.Init(package);
        controller.LoadSessionOptions();
        QCOMPARE(page.cbbDestSchema->currentText(), Q(server.database));
        QCOMPARE(page.cbbDestTable->currentText(), QStringLiteral("tgt_plain"));
        QCOMPARE(page.cbbUpdateKey->CheckedText(), QStringLiteral("id"));
        page.show();
        QVERIFY(page.cbbUpdateKey->isVisible());
    }

    // The whole 1-to-1 road from the target page: a new table from the create-table hook, Upsert
    // on a composite key, the run, the saved session run again from the command line into a
    // fresh table, and the session reopened.
    void OneToOneRunSaveAndReopen() {
        REQUIRE_MARIADB(server);
        test::TDb client(server);
        client.Exec("drop table if exists tgt_lines");
        client.Exec("drop table if exists tgt_lines_cli");
        const test::TTempDir dir;
        fs::copy_file(test::SourcePath("examples/orders.xml"), dir.Path() / "orders.xml");
        TDbContext db(server, server.user, server.password);
        TWizardRun run(*db.sessions, dir.Path() / "orders.xml", "<orders>|<order>", 2, "lines/line");
        // The key parts are written with underscores, matching the column names CreateTableSql
        // produces.
        const QStringList key{"id", "lines_line_sku"};
        QStringList created;
        // The hook creates the table from the source it is handed and returns its name; the page
        // must then select that table.
        TargetHooks().CreateTable = [&](const std::string& schema, TSourceOptions* source) -> std::optional<std::string> {
            created << Q(schema);
            client.Exec(CreateTableSql("tgt_lines", *source, key));
            return std::string("tgt_lines");
        };
        run.Dest().btnNewTable->click();
        QCOMPARE(created, QStringList{Q(server.database)});
        QCOMPARE(run.Dest().cbbDestTable->currentText(), QStringLiteral("tgt_lines"));
        // The change reached the column map: every column found its field by name.
        const auto& rows = run.Dest().grdFields->Model().Rows();
        QCOMPARE(static_cast<int>(rows.size()), run.Source().OriginColumnCount());
        for (const auto& row : rows) {
            QString column = row.column;
            QCOMPARE(row.field, column.replace(QLatin1Char('/'), QLatin1Char('_')));
        }
        run.Dest().cbbLoadType->setCurrentText(QStringLiteral("Upsert"));
        // The first Next fails because Upsert has no key yet, and the wizard stays on the target
        // page. After both key parts are ticked, the second Next reaches the summary.
        run.Dest().NextButton()->click();
        QCOMPARE(m_prompt->Texts("inform"), QStringList{"select update key"});
        run.Tick("id");
        run.Tick("lines_line_sku");
        run.Dest().NextButton()->click();
        QCOMPARE(run.wizard->Host().CurrentPage(), run.wizard->SummaryPage());
        QVERIFY(run.Summary().memSummary->toPlainText().startsWith(QStringLiteral("From : ")));
        auto* preview = static_cast<TPreviewModel*>(run.Summary().grdPreview->model());
        QCOMPARE(preview->Header(1), QStringLiteral("id"));
        run.Summary().NextButton()->click();
        // The run finishes inside the Next click, so its log is complete when read here.
        const QStringList lines = OutputLines(run.Output());
        QCOMPARE(lines.first(), QStringLiteral("Converting..."));
        QVERIFY(lines.contains(QStringLiteral("Start Convert")));
        QCOMPARE(lines.last(), QStringLiteral("End Convert"));
        const long written = client.Count("tgt_lines");
        QVERIFY(written > 0);
        // The reported total must equal the rows now in the table.
        QVERIFY(lines.contains(QStringLiteral("Total Convert Records: ") + QString::number(written)));
        QVERIFY(run.Output().btnView->isEnabled() && run.Output().btnClose->isEnabled());

        // "View" opens the written table in a modal SQL window.
        QString viewed;
        // The handler is set before the click because the modal dialog blocks inside that click.
        // It copies the editor's text and rejects the dialog.
        uitest::WhenModal([&](QWidget* modal) {
            if (auto* editor = modal->findChild<QPlainTextEdit*>()) viewed = editor->toPlainText();
            static_cast<QDialog*>(modal)->reject();
        }, "QDialog");
        run.Output().btnView->click();
        QCOMPARE(viewed, QStringLiteral("select * from `") + Q(server.database) + QStringLiteral("`.`tgt_lines`"));

        // Save as .xif from the run page.
        const fs::path xif = dir.Path() / "lines.xif";
        // Fills in the file name and presses Save inside the modal save dialog that the next click
        // opens.
        uitest::WhenModal([&](QWidget* modal) {
            modal->findChild<QLineEdit*>(QStringLiteral("edtFileName"))->setText(Q(xif.string()));
            modal->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        }, "ostrella::ui::TSaveSessionDlg");
        run.Output().btnSaveConfig->click();
        QVERIFY(fs::exists(xif));

        // The same session from the command line into a fresh table holds the same rows.
        client.Exec("create table tgt_lines_cli like tgt_lines");
        std::string text = test::ReadFileBytes(xif);
        const auto at = text.find("DestTable=tgt_lines");
        QVERIFY(at != std::string::npos);
        // Only the first "DestTable=tgt_lines" is rewritten, which points the command-line run at
        // the copy.
        text.replace(at, std::string("DestTable=tgt_lines").size(), "DestTable=tgt_lines_cli");
        const fs::path cliXif = dir.Path() / "lines_cli.xif";
        std::ofstream(cliXif, std::ios::binary) << text;
        const test::TResult result = test::RunOstrella(server, dir.Path(), cliXif.string());
        QVERIFY2(result.log.find("End Convert") != std::string::npos, result.log.c_str());
        auto fromCli = client.Rows("select * from tgt_lines_cli");
        auto fromWindow = client.Rows("select * from tgt_lines");
        // Both row sets are sorted before comparing, since a select without "order by" has no
        // fixed order.
        std::sort(fromCli.begin(), fromCli.end());
        std::sort(fromWindow.begin(), fromWindow.end());
        QCOMPARE(static_cast<long>(fromWindow.size()), written);
        QCOMPARE(fromCli, fromWindow);
        run.wizard->Close();

        // Reopened: the summary first, "Back" shows the map; closing unchanged asks nothing,
        // after a change the question names the file.
        for (const bool change : {false, true}) {
            // Runs twice: first unchanged, then with errors-to-allow set to 9. The handler is set
            // before RunFromFile because RunFromFile blocks while the wizard is shown.
            T1To1Wizard reopened(*run.type, *db.sessions, run.factory);
            auto& summary = *static_cast<TPreviewSummaryDlg*>(reopened.SummaryPage());
            auto& dest = *static_cast<TSetTableDlg*>(reopened.DestPage());
            struct {
                bool firstPage = false;
                bool backToDest = false;
                QString table;
                QString key;
                QStringList fields;
            } probe;
            uitest::WhenModal([&](QWidget*) {
                probe.firstPage = reopened.Host().CurrentPage() == reopened.SummaryPage();
                summary.BackButton()->click();
                probe.backToDest = reopened.Host().CurrentPage() == reopened.DestPage();
                probe.table = dest.cbbDestTable->currentText();
                probe.key = dest.cbbUpdateKey->CheckedText();
                for (const auto& row : dest.grdFields->Model().Rows()) probe.fields << row.field;
                if (change) summary.edtErrorsToAllow->setValue(9);
                // Answers no to the save question, so the xif file stays as saved; only the
                // question's text is checked.
                m_prompt->ConfirmAnswers.push_back(false);
                reopened.RunPageClose();
            });
            reopened.RunFromFile(xif.string());
            QVERIFY(probe.firstPage);
            QVERIFY(probe.backToDest);
            QCOMPARE(probe.table, QStringLiteral("tgt_lines"));
            QCOMPARE(probe.key, QStringLiteral("id,lines_line_sku"));
            QCOMPARE(probe.fields.size(), static_cast<qsizetype>(rows.size()));
            QCOMPARE(probe.fields.first(), QStringLiteral("id"));
            QCOMPARE(m_prompt->Texts("confirm"),
                     change ? QStringList{QStringLiteral("Save changed session now?\r\n") + Q(xif.string())} : QStringList());
            // Clears the prompt log so the second pass sees only its own confirm question.
            m_prompt->Entries.clear();
        }
    }

    // N-to-1 over three files, one with two rejected rows, moving the imported files: the files'
    // progress ends with "Total Records: ", the good files moved, the bad one left, the log file
    // holds the report.
    void NToOneMovesTheGoodFiles() {
        REQUIRE_MARIADB(server);
        test::TDb client(server);
        client.Exec("drop table if exists tgt_set");
        client.Exec("create table tgt_set (id int, name varchar(40))");
        const test::TTempDir dir;
        fs::create_directories(dir.Path() / "in");
        fs::create_directories(dir.Path() / "done");
        // b.xml has two ids that are not numbers, so only one of its three rows can land. That
        // makes 2 + 1 + 2 = 5 rows, with b as the only partly failed file.
        dir.Write("in/a.xml", "<tgt_set><r><id>1</id><name>a1</name></r><r><id>2</id><name>a2</name></r></tgt_set>");
        dir.Write("in/b.xml", "<tgt_set><r><id>x</id><name>b1</name></r><r><id>3</id><name>b2</name></r>"
                              "<r><id>q1</id><name>b3</name></r></tgt_set>");
        dir.Write("in/c.xml", "<tgt_set><r><id>4</id><name>c1</name></r><r><id>5</id><name>c2</name></r></tgt_set>");
        TDbContext db(server, server.user, server.password);
        const TUIObjectFactory factory = MakeFactory();
        auto type = TConvertTypeOptions::FromConvertType("XmlSetToTable");
        TNTo1Wizard wizard(*type, *db.sessions, factory);
        auto& set = dynamic_cast<TNItemSourceSetOptions&>(wizard.Session().SourceSet());
        auto& choice = dynamic_cast<TFolderChoiceOptions&>(set.Choice());
        choice.SetDataFolder((dir.Path() / "in").string());
        choice.SetFilter("*.xml");
        choice.SetMoveFiles(true);
        choice.SetMoveToFolder((dir.Path() / "done").string());
        // Refresh lists the folder after all the choice settings are made, and SelectItem(0) then
        // picks the first listed file.
        choice.Refresh();
        auto& source = dynamic_cast<TXmlSourceOptions&>(set.SourceOptions());
        source.SetDataItem("<tgt_set>|<r>");
        set.SelectItem(0);
        wizard.Configuration().Controller(TArea::Source).NotifyChange(nullptr);
        auto& dest = *static_cast<TSetTableDlg*>(wizard.DestPage());
        auto& summary = *static_cast<TPreviewSummaryDlg*>(wizard.SummaryPage());
        auto& output = *static_cast<TOutputAllDlg*>(wizard.RunPage());
        wizard.Host().ShowPage(wizard.DestPage());
        wizard.Host().show();
        QCOMPARE(dest.cbbDestTable->currentText(), QStringLiteral("tgt_set"));
        const fs::path log = dir.Path() / "set.log";
        // The log path is typed into the summary page's field before the run, and the log's
        // contents are checked after it.
        summary.edtLogFile->setText(Q(log.string()));
        dest.NextButton()->click();
        QCOMPARE(wizard.Host().CurrentPage(), wizard.SummaryPage());
        summary.NextButton()->click();
        QVERIFY2(client.Count("tgt_set") == 5L, qPrintable(output.memOutput->toPlainText()));
        QVERIFY2(output.lblBatchMessage->text().startsWith(QStringLiteral("3 files / 3 files")),
                 qPrintable(output.lblBatchMessage->text()));
        QVERIFY2(output.lblBatchMessage->text().endsWith(QStringLiteral("    Total Records: 5")),
                 qPrintable(output.lblBatchMessage->text()));
        const QStringList lines = OutputLines(output);
        for (const char* line : {"Total 3 files", "Converted 3 files", "Succeeded 2 files", "Failed (partly) 1 files",
                                 "Failed (partly) files:"})
            QVERIFY2(lines.contains(QString::fromLatin1(line)), line);
        // The good files are moved to the done folder, while b.xml, which failed partly, stays in
        // the in folder.
        QVERIFY(fs::exists(dir.Path() / "done" / "a.xml") && fs::exists(dir.Path() / "done" / "c.xml"));
        QVERIFY(fs::exists(dir.Path() / "in" / "b.xml") && !fs::exists(dir.Path() / "done" / "b.xml"));
        const std::string logText = test::ReadFileBytes(log);
        for (const char* line : {"Converting...", "Start Convert", "Total Convert Records: 5", "End Convert"})
            QVERIFY2(logText.find(line) != std::string::npos, line);
        wizard.Close();
    }

    // Stop in the middle of a large file: both "Stopped" lines, the item "Partly", "Close"
    // enabled at once, and the table holds exactly the rows the report counts.
    void StopInTheMiddle() {
        REQUIRE_MARIADB(server);
        test::TDb client(server);
        client.Exec("drop table if exists tgt_big");
        client.Exec("create table tgt_big (id int, name varchar(40))");
        const test::TTempDir dir;
        {
            // 200000 rows keep the run going long enough for the timer to stop it in the middle.
            std::ofstream xml(dir.Path() / "tgt_big.xml");
            xml << "<tgt_big>";
            for (int i = 1; i <= 200000; ++i) xml << "<row><id>" << i << "</id><name>name " << i << "</name></row>";
            xml << "</tgt_big>";
        }
        TDbContext db(server, server.user, server.password);
        TWizardRun run(*db.sessions, dir.Path() / "tgt_big.xml", "<tgt_big>|<row>", 1, "");
        QCOMPARE(run.Dest().cbbDestTable->currentText(), QStringLiteral("tgt_big"));  // named like the records' container
        run.Dest().NextButton()->click();
        QCOMPARE(run.wizard->Host().CurrentPage(), run.wizard->SummaryPage());
        bool closeEnabledAtStop = false;
        QTimer poll;
        poll.setInterval(20);
        // Fires while the run inside the Next click processes events. It waits until Stop is
        // enabled and the bar has passed 2000, then stops itself and clicks Stop once.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!run.Output().btnStop->isEnabled() || run.Output().pbConvert->value() < 2000) return;
            poll.stop();
            run.Output().btnStop->click();
            closeEnabledAtStop = run.Output().btnClose->isEnabled();
            // Only "Stop" acts while the run winds down: Esc and the close button wait.
            QTest::keyClick(&run.wizard->Host(), Qt::Key_Escape);
            run.wizard->Host().close();
        });
        poll.start();
        // Counts the host dialog's finished signal, which must stay at 0 because Esc and close
        // were ignored during wind-down.
        QSignalSpy finished(&run.wizard->Host(), &QDialog::finished);
        run.Summary().NextButton()->click();
        QVERIFY(closeEnabledAtStop);
        QCOMPARE(finished.count(), 0);
        const QStringList lines = OutputLines(run.Output());
        QCOMPARE(lines.count(QStringLiteral("Stopped")), 2);
        auto& execute = static_cast<TConvertSessionExecuteController&>(run.wizard->Configuration().Controller(TArea::Execute));
        QCOMPARE(execute.Executor().Summary().Items.at(0).Status, std::string("Partly"));
        QCOMPARE(run.wizard->Host().windowTitle(), QStringLiteral("OstrellaConvert Stop"));
        const long count = client.Count("tgt_big");
        // The table holds some but not all rows, and the log's total must match the count exactly.
        QVERIFY(count > 0 && count < 200000);
        QVERIFY2(lines.contains(QStringLiteral("Total Convert Records: ") + QString::number(count)),
                 qPrintable(lines.join(QLatin1Char('|'))));
        run.wizard->Close();
    }

    // The server cannot be reached again when "Next" starts the run: nothing runs, the output
    // stays empty, the page returns to idle.
    void ServerUnreachableAtNext() {
        REQUIRE_MARIADB(server);
        test::TDb root(AsRoot(server));
        root.Exec("drop user if exists 'tgt_gone'@'%'");
        // A separate user with rights on the test database only, so it can be dropped without
        // touching the test's own user.
        root.Exec("create user 'tgt_gone'@'%' identified by 'Gone-4711'");
        root.Exec("grant all on `" + server.database + "`.* to 'tgt_gone'@'%'");
        test::TDb client(server);
        client.Exec("drop table if exists tgt_gone");
        client.Exec("create table tgt_gone (id int, name varchar(40))");
        const test::TTempDir dir;
        const auto xml = dir.Write("tgt_gone.xml", "<tgt_gone><r><id>1</id><name>a</name></r></tgt_gone>");
        TDbContext db(server, "tgt_gone", "Gone-4711");
        TWizardRun run(*db.sessions, xml, "<tgt_gone>|<r>", 1, "");
        run.Dest().NextButton()->click();
        QCOMPARE(run.wizard->Host().CurrentPage(), run.wizard->SummaryPage());
        // Dropping the user and killing its open connections makes the wizard's logon unusable
        // between reaching the summary and pressing Next.
        root.Exec("drop user 'tgt_gone'@'%'");
        for (const auto& line : root.Rows("select id from information_schema.processlist where user = 'tgt_gone'"))
            root.Exec("kill " + line);
        run.Summary().NextButton()->click();
        QCOMPARE(run.Output().memOutput->toPlainText(), QString());
        QCOMPARE(client.Count("tgt_gone"), 0L);
        QVERIFY(run.Output().btnClose->isEnabled() && !run.Output().btnStop->isEnabled());
        run.wizard->Close();
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because TTargetTest declares Q_OBJECT inside a .cpp file.
QTEST_MAIN(TTargetTest)
#include "UTargetTest.moc"
