// The import wizards end to end against the test MariaDB, each started from the main window's
// action: the real "Select Convert Type" dialog, source pages, target, summary and run pages,
// answers scripted through the prompt interface, the tables checked over a connection of the
// test's own; the saved session run again by the ostrella program and reopened in the window.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/UConvertSessionObjectFactory.h"
#include "app/UDBObjectFactory.h"
#include "connection/UConnectionTestHelper.h"
#include "connection/UDBLogon.h"
#include "engine/UConvertTypeOptions.h"
#include "persistence/UAppSettings.h"
#include "persistence/UUserStateStore.h"
#include "source/UFileDownloader.h"
#include "source/UXmlSourceOptions.h"
#include "ui/framework/UUIObjectFactory.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/kit/UFileEdits.h"
#include "ui/kit/UPrompt.h"
#include "ui/main/UDesktop.h"
#include "ui/schema/UCreateTableDlg.h"
#include "ui/schema/UCreateTableGridModel.h"
#include "ui/schema/USqlMessageForm.h"
#include "ui/main/UMainForm.h"
#include "ui/main/USelectSourceFileTypeDlg.h"
#include "ui/source/UOpenFolderDlg.h"
#include "ui/source/UOpenUrlDlg.h"
#include "ui/source/UOpenXmlDlg.h"
#include "ui/target/UFieldMapModel.h"
#include "ui/target/UKeyListComboBox.h"
#include "ui/target/UOutputDlg.h"
#include "ui/target/UPreviewSummaryDlg.h"
#include "ui/target/USetTableDlg.h"
#include "ui/target/UTargetContext.h"
#include "ui/testing/UModalDriver.h"
#include "ui/testing/URequireServers.h"

// The program the saved session is run with: in the folder above this test program's.
#define OSTRELLA_EXE (OstrellaExe())
// Declared before the include because the OSTRELLA_EXE macro defined above names this function,
// and the header included next may expand that macro.
static std::string OstrellaExe();
#include "testsupport/UImportRun.h"

using namespace ostrella;
using namespace ostrella::ui;
using ostrella::ui::uitest::WhenModal;
namespace fs = std::filesystem;

// Goes one folder above the test program's: a test program in /build/tests gives /build/ostrella.
static std::string OstrellaExe() {
    return (fs::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "ostrella").string();
}

namespace {

// Short converters from the standard strings and paths the test builds to the QString the widgets
// take.
QString Q(const std::string& text) { return QString::fromStdString(text); }
QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Orders with their lines: one record per line ("Record On" lines/line at depth 2).
constexpr const char* kOrders =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<shop>\n"
    "  <order id=\"1\"><customer>Ann</customer>\n"
    "    <lines><line sku=\"A\"><qty>2</qty></line><line sku=\"B\"><qty>1</qty></line></lines></order>\n"
    "  <order id=\"2\"><customer>Bob</customer>\n"
    "    <lines><line sku=\"C\"><qty>5</qty></line></lines></order>\n"
    "  <order id=\"3\"><customer>Cy</customer>\n"
    "    <lines><line sku=\"A\"><qty>7</qty></line></lines></order>\n"
    "</shop>\n";

// A main window logged on to the test server the way the program connects it: the real
// wizards, the desktop's hooks, the window's factory as the pages' target database.
struct TFixture {
    // Members are built in the order listed, and the later ones rely on it: the temporary folder
    // exists before the store's file path is formed in it, the factory before sessions takes its
    // connection, and the scripted prompt before the override built from it.
    test::TTempDir dir;
    TIniUserStateStore store{dir.Path() / "state.ini"};
    TDBObjectFactory factory{"Mysql"};
    std::unique_ptr<TXmlToDBSessionObjectFactory> sessions;
    TScriptedPrompt prompt;
    TPromptOverride usePrompt{prompt};
    std::unique_ptr<TMainForm> form;

    // Wires the window to this fixture's factories, state store and temporary folders, then shows
    // it with the logon hook already in place; each test checks LoggedOn right after building the
    // fixture.
    explicit TFixture(test::TMariaDbAddress server) {
        sessions = std::make_unique<TXmlToDBSessionObjectFactory>(&factory.GetConnection(), &factory.GetDictionary());
        TMainFormContext context;
        context.dbFactory = &factory;
        context.sessionFactory = sessions.get();
        context.uiFactory = &TUIObjectFactory::Instance();
        context.store = &store;
        context.helpFolder = Q(dir.Path() / "help");
        context.exceptionLogFile = Q(dir.Path() / "exception.log");
        form = std::make_unique<TMainForm>(context);
        ConnectDesktopWindows(*form);
        // The hook replaces the logon dialog: it connects with the server's parameters and reports
        // success, so no window asks for credentials. server is captured by value because the
        // constructor's parameter does not outlive the call.
        factory.GetLogon().OnLogonDialog = [server](TDBLogon& logon) {
            logon.GetConnection().Connect(test::ConnectParamsOf(server));
            return true;
        };
        // ShowLaunch is cleared before FirstShow, so the first showing does not stop on the start
        // dialog, whose "Do not show on start" box mirrors this setting.
        AppSettings().ShowLaunch = false;
        form->FirstShow();
        // The target database is set after the window is shown, and the destructor clears it
        // first, before the window and connection it points into go away.
        SetTargetDatabase(TTargetDatabase{&factory.GetDictionary(), &factory.GetLogon()});
    }
    // Tears down in order: the target database, then the window, then the logon hook, and the
    // connection last, so nothing that still uses the connection outlives it.
    ~TFixture() {
        SetTargetDatabase(std::nullopt);
        form.reset();
        factory.GetLogon().OnLogonDialog = nullptr;
        factory.GetConnection().Disconnect();
    }
    // Looks up one of the window's actions by object name, e.g. "actImport1To1".
    QAction* Act(const char* name) const { return form->Action(QString::fromLatin1(name)); }
};

// "create table" for the source's columns ("/" and "." as "_", all text); the key columns make
// the primary key.
std::string CreateTableSql(const std::string& table, const TSourceOptions& source, const QStringList& key) {
    // Builds e.g. "create table t (`id` varchar(100) not null, `customer` varchar(100), ...,
    // primary key (id,lines_line_sku))". A column whose cleaned name is in key gets not null, as
    // the primary key needs it, and the comma after the last column is followed by the primary key
    // clause.
    std::string sql = "create table " + table + " (";
    for (const auto& name : source.OriginColumnNames()) {
        QString column = Q(name);
        // Names are cleaned before the key test, so key must list the cleaned form, e.g. "a/b.c"
        // becomes "a_b_c".
        column.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('.'), QLatin1Char('_'));
        sql += "`" + column.toStdString() + "` varchar(100)" + (key.contains(column) ? " not null" : "") + ", ";
    }
    return sql + "primary key (" + key.join(QLatin1Char(',')).toStdString() + "))";
}

template <class T>
T* Page(QWidget* host) {
    // Searches the host's children recursively and returns the first of type T, or nullptr; it
    // does not tell whether that page is the current one.
    return host->findChild<T*>();
}

// What the prompt was told, for a failure's message.
QString Said(const TScriptedPrompt& prompt) {
    QString said;
    // Writes one line per entry as "kind: text", each after a newline, so the result appends
    // straight onto a step name; no entries give an empty string.
    for (const auto& entry : prompt.Entries) said += QStringLiteral("\n") + entry.kind + QStringLiteral(": ") + entry.text;
    return said;
}

// Clicks a page's "Next": the wizard's page of type T when the wizard went on to it, else nullptr.
template <class T>
T* NextTo(TWizardHost& wizard, QPushButton* next) {
    // A page of type T may already exist without being shown, so the check needs both that it
    // exists and that it is the current page; a page that refuses to go on keeps the old page
    // current and gives nullptr.
    next->click();
    auto* page = wizard.findChild<T*>();
    return page != nullptr && wizard.CurrentPage() == page ? page : nullptr;
}

// A wizard step's failure: records the step with what the prompt was told, and ends the wizard.
auto FailWith(QString& failed, TWizardHost& wizard, const TScriptedPrompt& prompt) {
    // The lambda returns void, so handlers can write "return fail(step)"; it holds references, so
    // failed, wizard and prompt must outlive it. Ending the wizard lets the modal call return; a
    // QTest check inside a handler would only return from the lambda and leave the wizard open.
    return [&failed, &wizard, &prompt](const char* step) {
        failed = QString::fromLatin1(step) + Said(prompt);
        wizard.Finish();
    };
}

// From the target page on: "Next" to the summary, its log file set, and "Next" to the run page,
// which returns when the run has ended. nullptr, the step recorded through `fail`, when the
// wizard does not go on.
template <class TRunPage, class TFail>
TRunPage* RunFromTarget(TWizardHost& wizard, TSetTableDlg& dest, const QString& log, const TFail& fail) {
    auto* summary = NextTo<TPreviewSummaryDlg>(wizard, dest.NextButton());
    if (summary == nullptr) {
        fail("Next leads to the summary");
        return nullptr;
    }
    // The log file is set before the click because "Next" on the summary starts the run.
    summary->edtLogFile->setText(log);
    // TRunPage is TOutputDlg for a one-file run and TOutputAllDlg for a folder run.
    auto* output = NextTo<TRunPage>(wizard, summary->NextButton());
    if (output == nullptr) fail("Next runs on the run page");
    return output;
}

// "Close" on the run page, "No" to saving the changed session: the wizard ends.
template <class TRunPage, class TFail>
void CloseWithoutSaving(TRunPage& output, QWidget& host, TScriptedPrompt& prompt, const TFail& fail) {
    // The No answer is queued before the click, because the question about saving is asked during
    // it.
    prompt.ConfirmAnswers.push_back(false);
    output.btnClose->click();
    // A host still visible after the click means Close did not end the wizard.
    if (host.isVisible()) fail("Close ends the wizard");
}

// Splits on newlines only; an empty edit gives one empty string, not an empty list.
QStringList Lines(const QPlainTextEdit* edit) { return edit->toPlainText().split(QLatin1Char('\n')); }

// The server returns rows in no fixed order, so both sides of a comparison are sorted first.
std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Answers "Select Convert Type" with "File".
void ChooseFileSource() {
    // Must be called before the action that opens the dialog: the handler waits for the next modal
    // widget of the named class, and the cast relies on that name.
    WhenModal(
        [](QWidget* modal) {
            auto* dialog = static_cast<TSelectSourceFileTypeDlg*>(modal);
            dialog->FileButton()->setChecked(true);
            dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        },
        "ostrella::ui::TSelectSourceFileTypeDlg");
}

}  // namespace

// Every private slot is a test, run in order with cleanup after each. Each test drives a wizard
// from inside WhenModal handlers and checks the results after the action's trigger returns.
class TWizardEndToEndTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TTempDir> m_home;

private slots:
    // Points HOME and the XDG folders at a fresh temporary folder before anything reads them, so
    // the settings and documents the program writes stay out of the user's home.
    void initTestCase() {
        m_home = std::make_unique<test::TTempDir>();
        qputenv("HOME", QByteArray::fromStdString(m_home->Path().string()));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((m_home->Path() / "config").string()));
        qputenv("XDG_DOCUMENTS_DIR", QByteArray::fromStdString((m_home->Path() / "Documents").string()));
        SetUserStateStore(std::make_unique<TIniUserStateStore>(m_home->Path() / "state.ini"));
        // The local HTTPS server's certificate is trusted by the tests only.
        if (const char* ca = std::getenv("OSTRELLA_TEST_HTTPS_CA")) TFileDownloader::SetDefaultCaFile(ca);
        // Registered once for the whole run, before any fixture builds its "Mysql" factory.
        RegisterMysqlClasses();
    }
    // Clears the target hooks after each test so hooks set in one test do not reach the next.
    void cleanup() { TargetHooks() = {}; }

    // "Import 1 File To 1 Table": the file, its record element and Record On, Upsert on a
    // composite key into a table made beforehand, the run, the session saved as .xif; the .xif
    // run by the ostrella program into a fresh table gives the same rows; reopened through
    // "Open 1 To 1 Session" it starts at the summary, "Back" shows the map, and closing
    // unchanged asks nothing; run again after a change it keeps the rows and closing asks to
    // save.
    void oneToOneRunSaveRunAgainAndReopen() {
        REQUIRE_MARIADB(server);
        // The test's own connection prepares the tables and reads them back, apart from the
        // connection the window uses.
        test::TDb client(server);
        // Dropping both tables first lets a run left over from an earlier failure start clean.
        client.Exec("drop table if exists e2e_lines");
        client.Exec("drop table if exists e2e_lines_cli");
        TFixture f(server);
        QVERIFY(f.form->LoggedOn());
        const fs::path xml = f.dir.Path() / "e2e_lines.xml";
        // Written in binary mode, so the file holds the text exactly, newlines included.
        std::ofstream(xml, std::ios::binary) << kOrders;
        {
            // A probe given the settings the wizard will get reads the same sample, so the table
            // gets the columns the run produces. The key is composite because an order repeats
            // once per line: order 1 yields rows keyed (1,A) and (1,B).
            TXmlSourceOptions probe;
            probe.SetSourceFile(xml.string());
            probe.SetDataItem("<shop>|<order>");
            probe.SetSublevel(2);
            probe.SetRecordOn("lines/line");
            probe.ReadSourceSample();
            client.Exec(CreateTableSql("e2e_lines", probe, {"id", "lines_line_sku"}));
        }
        const fs::path xif = f.dir.Path() / "lines.xif";
        const fs::path log = f.dir.Path() / "lines.log";

        // Results are gathered here inside the handler and checked after trigger returns, since a
        // QTest check inside the handler would return from the lambda only.
        struct {
            QString failed;  // the first step that went wrong, empty when all went through
            QString dataItem;
            QStringList recordOn;
            QStringList fields;
            QStringList output;
            QString title;
            // -1 shows that the count was never taken.
            long written = -1;
        } run;
        // Registered before the wizard's handler because the action shows Select Convert Type
        // first.
        ChooseFileSource();
        WhenModal(
            [&](QWidget* host) {
                auto& wizard = *static_cast<TWizardHost*>(host);
                const auto fail = FailWith(run.failed, wizard, f.prompt);
                auto* source = Page<TOpenXmlDlg>(host);
                if (source == nullptr || wizard.CurrentPage() != source) return fail("the source page comes first");
                source->DataFileEdit()->setText(Q(xml));
                // setText does not emit editingFinished, so it is emitted here to make the page
                // react as if the user had left the field.
                emit source->DataFileEdit()->editingFinished();
                // currentItem is null when no node is selected; an empty string is kept then, and
                // the later check fails on it.
                run.dataItem = source->NodesTree()->currentItem() ? source->NodesTree()->currentItem()->text(0) : QString();
                source->SublevelCombo()->setCurrentText(QStringLiteral("2"));
                // The Record On choices are read after the sublevel is set to 2; the test expects
                // exactly an empty item and "lines/line".
                for (int i = 0; i < source->RecordOnCombo()->count(); ++i)
                    run.recordOn << source->RecordOnCombo()->itemText(i);
                source->RecordOnCombo()->setCurrentText(QStringLiteral("lines/line"));
                auto* dest = NextTo<TSetTableDlg>(wizard, source->NextButton());
                if (dest == nullptr) return fail("Next leads to the target page");
                dest->cbbDestTable->setCurrentText(QStringLiteral("e2e_lines"));
                dest->cbbLoadType->setCurrentText(QStringLiteral("Upsert"));
                // Each key column is toggled by its index in the update-key list; a name that is
                // missing makes indexOf -1 and ends the wizard.
                for (const QString& key : {QStringLiteral("id"), QStringLiteral("lines_line_sku")}) {
                    const int at = static_cast<int>(dest->cbbUpdateKey->Names().indexOf(key));
                    if (at < 0) return fail("the key columns are in the update-key list");
                    dest->cbbUpdateKey->Toggle(at);
                }
                // Recorded as "column=field" pairs, e.g. "lines/line/qty=lines_line_qty".
                for (const auto& row : dest->grdFields->Model().Rows()) run.fields << row.column + "=" + row.field;
                auto* output = RunFromTarget<TOutputDlg>(wizard, *dest, Q(log), fail);
                if (output == nullptr) return;
                run.output = Lines(output->memOutput);
                // Counted while the wizard is still open, straight after the run page returns.
                run.written = client.Count("e2e_lines");
                // Registered before btnSaveConfig is clicked, because that click opens the save
                // dialog modally and the handler must already be waiting for it.
                WhenModal(
                    [&](QWidget* modal) {
                        run.title = modal->windowTitle();
                        modal->findChild<QLineEdit*>(QStringLiteral("edtFileName"))->setText(Q(xif));
                        modal->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
                    },
                    "ostrella::ui::TSaveSessionDlg");
                output->btnSaveConfig->click();
                // Closing after a save must end the wizard without a question; the test later
                // checks that no confirm was recorded.
                output->btnClose->click();
                if (host->isVisible()) fail("Close after saving ends the wizard");
            },
            "ostrella::ui::TWizardHost");
        // The whole scripted flow runs inside this call through the nested modal handlers; the
        // call returns once the wizard has closed.
        f.Act("actImport1To1")->trigger();
        QVERIFY2(run.failed.isEmpty(), qPrintable(run.failed));
        QCOMPARE(run.dataItem, QStringLiteral("<order>"));
        QCOMPARE(run.recordOn, (QStringList{"", "lines/line"}));
        // The column map found every field by name.
        QVERIFY(!run.fields.isEmpty());
        // Each field must equal its column with "/" turned into "_", e.g.
        // "lines/line/qty=lines_line_qty" passes.
        for (const QString& pair : run.fields) {
            QString column = pair.section(QLatin1Char('='), 0, 0);
            QCOMPARE(pair.section(QLatin1Char('='), 1), column.replace(QLatin1Char('/'), QLatin1Char('_')));
        }
        // The output from "Converting..." through "Start Convert" to "End Convert".
        QVERIFY2(run.output.size() > 2, qPrintable(run.output.join(QLatin1Char('\n'))));
        QCOMPARE(run.output.first(), QStringLiteral("Converting..."));
        QVERIFY(run.output.contains(QStringLiteral("Start Convert")));
        QCOMPARE(run.output.last(), QStringLiteral("End Convert"));
        // 4 rows: order 1 has two lines, and orders 2 and 3 have one each.
        QCOMPARE(run.written, 4L);
        QVERIFY(run.output.contains(QStringLiteral("Total Convert Records: 4")));
        QCOMPARE(Sorted(client.Rows("select id, customer, lines_line_sku, lines_line_qty from e2e_lines")),
                 (std::vector<std::string>{"1|Ann|A|2", "1|Ann|B|1", "2|Bob|C|5", "3|Cy|A|7"}));
        QVERIFY(run.title.startsWith(QStringLiteral("Save Session (")));
        QVERIFY(fs::exists(xif));
        QVERIFY(f.prompt.Texts(QStringLiteral("confirm")).isEmpty());  // saved: closing asks nothing
        QVERIFY2(f.prompt.Texts(QStringLiteral("error")).isEmpty(),
                 qPrintable(f.prompt.Texts(QStringLiteral("error")).join(QLatin1Char('\n'))));

        // The saved session from the command line into a fresh table: the same rows.
        client.Exec("create table e2e_lines_cli like e2e_lines");
        // The saved session is copied with its first DestTable entry pointed at the fresh table,
        // "DestTable=e2e_lines" becoming "DestTable=e2e_lines_cli", so the command-line run does
        // not write into the table checked above.
        std::string text = test::ReadFileBytes(xif);
        const auto at = text.find("DestTable=e2e_lines");
        QVERIFY(at != std::string::npos);
        text.replace(at, std::string("DestTable=e2e_lines").size(), "DestTable=e2e_lines_cli");
        const fs::path cliXif = f.dir.Path() / "lines_cli.xif";
        std::ofstream(cliXif, std::ios::binary) << text;
        // Both the exit code and the log are checked; the failure message shows the log followed
        // by stderr.
        const test::TResult result = test::RunOstrella(server, f.dir.Path(), cliXif.string());
        QVERIFY2(result.exitCode == 0, (result.log + result.stderrText).c_str());
        QVERIFY2(result.log.find("End Convert") != std::string::npos, result.log.c_str());
        QCOMPARE(Sorted(client.Rows("select * from e2e_lines_cli")), Sorted(client.Rows("select * from e2e_lines")));

        // Reopened through "Open 1 To 1 Session": the summary first, "Back" shows the map;
        // closing without a change asks nothing.
        struct {
            QString failed;
            QString table;
            QString key;
            QStringList fields;
        } reopened;
        // Entries are cleared so later checks see only this part's prompts, and the session file
        // is queued as the answer to the file choice the action asks for.
        f.prompt.Entries.clear();
        f.prompt.Choices.push_back(Q(xif));
        WhenModal(
            [&](QWidget* host) {
                auto& wizard = *static_cast<TWizardHost*>(host);
                auto* summary = Page<TPreviewSummaryDlg>(host);
                auto* dest = Page<TSetTableDlg>(host);
                // As with FailWith, each failed step is recorded and the wizard is ended by hand,
                // so the trigger call can return.
                if (wizard.CurrentPage() != summary) {
                    reopened.failed = QStringLiteral("the summary comes first");
                    wizard.Finish();
                    return;
                }
                summary->BackButton()->click();
                if (wizard.CurrentPage() != dest) {
                    reopened.failed = QStringLiteral("Back leads to the target page");
                    wizard.Finish();
                    return;
                }
                reopened.table = dest->cbbDestTable->currentText();
                reopened.key = dest->cbbUpdateKey->CheckedText();
                for (const auto& row : dest->grdFields->Model().Rows()) reopened.fields << row.column + "=" + row.field;
                // reject stands for Esc; an unchanged session must close without a question.
                wizard.reject();  // Esc or the title bar's close
                if (host->isVisible()) {
                    reopened.failed = QStringLiteral("closing unchanged ends the wizard");
                    wizard.Finish();
                }
            },
            "ostrella::ui::TWizardHost");
        f.Act("actOpen1To1Session")->trigger();
        QVERIFY2(reopened.failed.isEmpty(), qPrintable(reopened.failed));
        QCOMPARE(reopened.table, QStringLiteral("e2e_lines"));
        // The checked columns come back joined by commas, in list order.
        QCOMPARE(reopened.key, QStringLiteral("id,lines_line_sku"));
        QCOMPARE(reopened.fields, run.fields);
        QCOMPARE(f.prompt.Texts(QStringLiteral("confirm")), QStringList());

        // Reopened and run again from the summary after a change: Upsert on the key keeps the
        // rows, and closing asks to save the changed session by its file name.
        struct {
            QString failed;
            QStringList output;
        } again;
        f.prompt.Entries.clear();
        f.prompt.Choices.push_back(Q(xif));
        WhenModal(
            [&](QWidget* host) {
                auto& wizard = *static_cast<TWizardHost*>(host);
                auto* summary = Page<TPreviewSummaryDlg>(host);
                auto* output = Page<TOutputDlg>(host);
                // Raising the allowed errors by 3 makes the session differ from the saved one, so
                // closing must ask to save it.
                summary->edtErrorsToAllow->setValue(summary->edtErrorsToAllow->value() + 3);
                summary->NextButton()->click();
                if (wizard.CurrentPage() != output) {
                    again.failed = QStringLiteral("Next runs on the run page") + Said(f.prompt);
                    wizard.Finish();
                    return;
                }
                again.output = Lines(output->memOutput);
                // No is queued before Close, which asks about saving the changed session.
                f.prompt.ConfirmAnswers.push_back(false);
                output->btnClose->click();
                if (host->isVisible()) {
                    again.failed = QStringLiteral("No closes the wizard");
                    wizard.Finish();
                }
            },
            "ostrella::ui::TWizardHost");
        f.Act("actOpen1To1Session")->trigger();
        QVERIFY2(again.failed.isEmpty(), qPrintable(again.failed));
        QVERIFY(again.output.contains(QStringLiteral("Total Convert Records: 4")));
        QCOMPARE(again.output.last(), QStringLiteral("End Convert"));
        // Still 4 after the second run: the Upsert key matched every row already in the table.
        QCOMPARE(client.Count("e2e_lines"), 4L);
        QCOMPARE(f.prompt.Texts(QStringLiteral("confirm")),
                 QStringList{QStringLiteral("Save changed session now?\r\n") + Q(xif)});
        // Tables are dropped only when every check passed; a failed check returns early and leaves
        // them for the drop at the start of the next run.
        client.Exec("drop table e2e_lines");
        client.Exec("drop table e2e_lines_cli");
    }

    // "Import N Files To 1 Table" over a folder of three files, one with two rows the table
    // rejects, moving the imported files: the files' progress ends with "Total Records: ", the
    // good files are moved, the bad one stays, the log file holds the report.
    void nToOneMovesTheGoodFiles() {
        REQUIRE_MARIADB(server);
        test::TDb client(server);
        client.Exec("drop table if exists e2e_set");
        // No key and an int id: the rows with ids "x" and "q1" in b.xml are the two the table
        // rejects.
        client.Exec("create table e2e_set (id int, name varchar(40))");
        TFixture f(server);
        QVERIFY(f.form->LoggedOn());
        const fs::path in = f.dir.Path() / "in";
        const fs::path done = f.dir.Path() / "done";
        fs::create_directories(in);
        fs::create_directories(done);
        // a.xml and c.xml hold 2 good rows each, and b.xml holds 1 good row (id 3) among 3, so 5
        // rows reach the table.
        std::ofstream(in / "a.xml") << "<e2e_set><r><id>1</id><name>a1</name></r><r><id>2</id><name>a2</name></r></e2e_set>";
        std::ofstream(in / "b.xml") << "<e2e_set><r><id>x</id><name>b1</name></r><r><id>3</id><name>b2</name></r>"
                                       "<r><id>q1</id><name>b3</name></r></e2e_set>";
        std::ofstream(in / "c.xml") << "<e2e_set><r><id>4</id><name>c1</name></r><r><id>5</id><name>c2</name></r></e2e_set>";
        const fs::path log = f.dir.Path() / "set.log";

        struct {
            QString failed;
            QString firstFile;
            QString batchMessage;
            QStringList output;
            long written = -1;
        } run;
        WhenModal(
            [&](QWidget* host) {
                auto& wizard = *static_cast<TWizardHost*>(host);
                const auto fail = FailWith(run.failed, wizard, f.prompt);
                auto* folder = Page<TOpenFolderDlg>(host);
                if (folder == nullptr || wizard.CurrentPage() != folder) return fail("the folder page comes first");
                folder->DataFolderEdit()->setText(Q(in));
                // Moving the imported files to done is switched on before Next, so the run itself
                // moves the files.
                folder->MoveFilesBox()->setChecked(true);
                folder->MoveToFolderEdit()->setText(Q(done));
                auto* first = NextTo<TOpenXmlDlg>(wizard, folder->NextButton());
                if (first == nullptr) return fail("Next leads to the first file's page");
                // The first file's page is expected to show a.xml from the input folder.
                run.firstFile = first->DataFileEdit()->text();
                auto* dest = NextTo<TSetTableDlg>(wizard, first->NextButton());
                if (dest == nullptr) return fail("Next leads to the target page");
                dest->cbbDestTable->setCurrentText(QStringLiteral("e2e_set"));
                auto* output = RunFromTarget<TOutputAllDlg>(wizard, *dest, Q(log), fail);
                if (output == nullptr) return;
                run.output = Lines(output->memOutput);
                run.batchMessage = output->lblBatchMessage->text();
                run.written = client.Count("e2e_set");
                // This new session was never saved, so closing asks once and the queued No
                // declines.
                CloseWithoutSaving(*output, *host, f.prompt, fail);
            },
            "ostrella::ui::TWizardHost");
        f.Act("actImportNTo1")->trigger();
        QVERIFY2(run.failed.isEmpty(), qPrintable(run.failed));
        QCOMPARE(run.firstFile, Q(in / "a.xml"));
        QVERIFY2(run.written == 5L, qPrintable(run.output.join(QLatin1Char('\n'))));
        // The batch line starts with the files done out of the total and ends with the record
        // total, 2 + 1 + 2 = 5.
        QVERIFY2(run.batchMessage.startsWith(QStringLiteral("3 files / 3 files")), qPrintable(run.batchMessage));
        QVERIFY2(run.batchMessage.endsWith(QStringLiteral("    Total Records: 5")), qPrintable(run.batchMessage));
        for (const char* line : {"Total 3 files", "Converted 3 files", "Succeeded 2 files", "Failed (partly) 1 files",
                                 "Failed (partly) files:"})
            QVERIFY2(run.output.contains(QString::fromLatin1(line)), line);
        // The two good files are moved, and the partly failed b.xml stays in the input folder.
        QVERIFY(fs::exists(done / "a.xml") && fs::exists(done / "c.xml"));
        QVERIFY(fs::exists(in / "b.xml") && !fs::exists(done / "b.xml"));
        QVERIFY(!fs::exists(in / "a.xml") && !fs::exists(in / "c.xml"));
        // The log file named on the summary holds the same report lines as the run page.
        const std::string logText = test::ReadFileBytes(log);
        for (const char* line : {"Converting...", "Start Convert", "Total Convert Records: 5", "End Convert"})
            QVERIFY2(logText.find(line) != std::string::npos, line);
        // Exactly one question: the one about saving, answered No.
        QCOMPARE(f.prompt.Texts(QStringLiteral("confirm")).size(), qsizetype(1));
        QVERIFY(f.prompt.Texts(QStringLiteral("confirm")).first().startsWith(QStringLiteral("Save changed session now?\r\n")));
        QVERIFY(f.prompt.Texts(QStringLiteral("error")).isEmpty());
        client.Exec("drop table e2e_set");
    }

    // "Create New Table" on the target page opens the create-table dialog with the source's
    // columns; the table it creates is selected, every column maps to its field, and the run
    // fills it.
    void oneToOneIntoATableFromTheCreateTableDialog() {
        REQUIRE_MARIADB(server);
        test::TDb client(server);
        // Only dropped, not created: the create-table dialog makes it during the run.
        client.Exec("drop table if exists e2e_new");
        TFixture f(server);
        QVERIFY(f.form->LoggedOn());
        const fs::path xml = f.dir.Path() / "e2e_new.xml";
        std::ofstream(xml, std::ios::binary) << kOrders;

        // proposed and columns hold what the create dialog first shows; -1 means the dialog never
        // appeared.
        struct {
            QString failed;
            QString proposed;
            int columns = -1;
            QString created;
            QString table;
            QStringList fields;
            QStringList output;
        } run;
        ChooseFileSource();
        WhenModal(
            [&](QWidget* host) {
                auto& wizard = *static_cast<TWizardHost*>(host);
                const auto fail = FailWith(run.failed, wizard, f.prompt);
                auto* source = Page<TOpenXmlDlg>(host);
                source->DataFileEdit()->setText(Q(xml));
                emit source->DataFileEdit()->editingFinished();
                source->SublevelCombo()->setCurrentText(QStringLiteral("2"));
                source->RecordOnCombo()->setCurrentText(QStringLiteral("lines/line"));
                auto* dest = NextTo<TSetTableDlg>(wizard, source->NextButton());
                if (dest == nullptr) return fail("Next leads to the target page");
                // Registered before btnNewTable is clicked; inside it, the message form's handler
                // is registered before OK, which shows that form.
                WhenModal(
                    [&](QWidget* modal) {
                        auto* dialog = static_cast<TCreateTableDlg*>(modal);
                        // The proposed name and the column count are read before the name is
                        // overwritten.
                        run.proposed = dialog->TableNameEdit()->text();
                        run.columns = dialog->ColumnsModel()->rowCount();
                        dialog->TableNameEdit()->setText(QStringLiteral("e2e_new"));
                        WhenModal(
                            [&](QWidget* message) {
                                auto* form = static_cast<TSqlMessageForm*>(message);
                                run.created = form->Message()->text();
                                form->CloseButton()->click();
                            },
                            "ostrella::ui::TSqlMessageForm");
                        dialog->OkButton()->click();
                        // If OK left the dialog open, it is rejected so the wizard can go on; the
                        // failure then shows in the checks after trigger.
                        if (dialog->isVisible()) dialog->reject();
                    },
                    "ostrella::ui::TCreateTableDlg");
                dest->btnNewTable->click();
                run.table = dest->cbbDestTable->currentText();
                for (const auto& row : dest->grdFields->Model().Rows()) run.fields << row.column + "=" + row.field;
                dest->cbbLoadType->setCurrentText(QStringLiteral("Append"));
                auto* output = RunFromTarget<TOutputDlg>(wizard, *dest, Q(f.dir.Path() / "new.log"), fail);
                if (output == nullptr) return;
                run.output = Lines(output->memOutput);
                CloseWithoutSaving(*output, *host, f.prompt, fail);
            },
            "ostrella::ui::TWizardHost");
        f.Act("actImport1To1")->trigger();
        QVERIFY2(run.failed.isEmpty(), qPrintable(run.failed));
        QCOMPARE(run.proposed, QStringLiteral("e2e_new"));
        QCOMPARE(run.created, QStringLiteral("Table created."));
        QCOMPARE(run.table, QStringLiteral("e2e_new"));
        // Every column of the create dialog has a field, and none is unmapped: a pair ending in
        // "=" would have an empty field.
        QCOMPARE(static_cast<int>(run.fields.size()), run.columns);
        QVERIFY(run.columns >= 4);
        for (const QString& pair : run.fields) QVERIFY2(!pair.endsWith(QLatin1Char('=')), qPrintable(pair));
        QVERIFY2(run.output.contains(QStringLiteral("Total Convert Records: 4")), qPrintable(run.output.join(QLatin1Char('\n'))));
        QCOMPARE(client.Count("e2e_new"), 4L);
        // Order 1 appears twice because it has two lines.
        QCOMPARE(Sorted(client.Rows("select id, customer from e2e_new")),
                 (std::vector<std::string>{"1|Ann", "1|Ann", "2|Bob", "3|Cy"}));
        client.Exec("drop table e2e_new");
    }

    // "Import 1 File To 1 Table" from the local HTTPS server: "Url" in "Select Convert Type",
    // the URL page downloads, the source page shows the file, the run fills the table.
    void oneToOneFromTheHttpsServer() {
        REQUIRE_MARIADB(server);
        const char* https = std::getenv("OSTRELLA_TEST_HTTPS_URL");
        const char* root = std::getenv("OSTRELLA_TEST_HTTP_ROOT");
        // All three variables come from the test web server setup; under CI their absence fails
        // the test instead of skipping it.
        if (https == nullptr || root == nullptr || std::getenv("OSTRELLA_TEST_HTTPS_CA") == nullptr) {
            if (test::UnderCi()) QFAIL("OSTRELLA_TEST_HTTPS_URL is not set");
            QSKIP("no test web server (run scripts/test)");
        }
        // Written into the server's root folder so the URL below serves it.
        std::ofstream(fs::path(root) / "e2e_web.xml", std::ios::binary)
            << "<orders><order><id>1</id><item>pen</item></order><order><id>2</id><item>ink</item></order>"
               "<order><id>3</id><item>pad</item></order></orders>";
        test::TDb client(server);
        client.Exec("drop table if exists e2e_web");
        client.Exec("create table e2e_web (id int, item varchar(20))");
        TFixture f(server);
        QVERIFY(f.form->LoggedOn());
        const QString url = QString::fromUtf8(https) + QStringLiteral("/e2e_web.xml");
        const fs::path saved = f.dir.Path() / "e2e_web.xml";

        struct {
            QString failed;
            QString message;
            QString sourceFile;
            QStringList output;
        } run;
        // Answers Select Convert Type with Url instead of File, so the wizard opens on the URL
        // page.
        WhenModal(
            [](QWidget* modal) {
                auto* dialog = static_cast<TSelectSourceFileTypeDlg*>(modal);
                dialog->UrlButton()->setChecked(true);
                dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
            },
            "ostrella::ui::TSelectSourceFileTypeDlg");
        WhenModal(
            [&](QWidget* host) {
                auto& wizard = *static_cast<TWizardHost*>(host);
                const auto fail = FailWith(run.failed, wizard, f.prompt);
                auto* web = Page<TOpenUrlDlg>(host);
                if (web == nullptr || wizard.CurrentPage() != web) return fail("the URL page comes first");
                web->UrlEdit()->setText(url);
                web->SaveToEdit()->setText(Q(saved));
                web->SaveFileButton()->click();
                // The download runs while events are processed; the loop waits up to 20 s,
                // handling events for at most 50 ms per pass.
                const QDeadlineTimer deadline(20000);
                while (web->Downloading() && !deadline.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                if (web->Downloading()) return fail("the download ends");
                run.message = web->MessageLabel()->text();
                // The page after the URL page is the source page, already set to the saved file.
                auto* source = NextTo<TOpenXmlDlg>(wizard, web->NextButton());
                if (source == nullptr) return fail("Next leads to the source page");
                run.sourceFile = source->DataFileEdit()->text();
                auto* dest = NextTo<TSetTableDlg>(wizard, source->NextButton());
                if (dest == nullptr) return fail("Next leads to the target page");
                dest->cbbDestTable->setCurrentText(QStringLiteral("e2e_web"));
                auto* output = RunFromTarget<TOutputDlg>(wizard, *dest, Q(f.dir.Path() / "web.log"), fail);
                if (output == nullptr) return;
                run.output = Lines(output->memOutput);
                CloseWithoutSaving(*output, *host, f.prompt, fail);
            },
            "ostrella::ui::TWizardHost");
        f.Act("actImport1To1")->trigger();
        QVERIFY2(run.failed.isEmpty(), qPrintable(run.failed));
        QCOMPARE(run.message, QStringLiteral("Download Complete."));
        QCOMPARE(run.sourceFile, Q(saved));
        QCOMPARE(run.output.last(), QStringLiteral("End Convert"));
        QCOMPARE(Sorted(client.Rows("select id, item from e2e_web")), (std::vector<std::string>{"1|pen", "2|ink", "3|pad"}));
        client.Exec("drop table e2e_web");
    }

    // The server cannot be reached any more when "Next" on the summary starts the run: nothing
    // runs, the output stays empty, the run page can be closed.
    void serverGoneAtNextRunsNothing() {
        REQUIRE_MARIADB(server);
        // A copy of the address with root's credentials, used to create the user and later drop
        // it.
        test::TMariaDbAddress admin = server;
        admin.user = "root";
        admin.password = server.rootPassword;
        test::TDb root(admin);
        root.Exec("drop user if exists 'e2e_gone'@'%'");
        // A user of its own lets the test cut off the window's connections without touching the
        // test's client or root connections.
        root.Exec("create user 'e2e_gone'@'%' identified by 'Gone-0815'");
        root.Exec("grant all on `" + server.database + "`.* to 'e2e_gone'@'%'");
        test::TDb client(server);
        client.Exec("drop table if exists e2e_gone");
        client.Exec("create table e2e_gone (id int, item varchar(20))");
        test::TMariaDbAddress gone = server;
        gone.user = "e2e_gone";
        gone.password = "Gone-0815";
        // The window logs on as that user, so killing that user's connections reaches only the
        // window.
        TFixture f(gone);
        QVERIFY(f.form->LoggedOn());
        const fs::path xml = f.dir.Path() / "e2e_gone.xml";
        std::ofstream(xml) << "<orders><order><id>1</id><item>pen</item></order></orders>";

        struct {
            QString failed;
            QString output;
            bool closeEnabled = false;
        } run;
        ChooseFileSource();
        WhenModal(
            [&](QWidget* host) {
                auto& wizard = *static_cast<TWizardHost*>(host);
                const auto fail = FailWith(run.failed, wizard, f.prompt);
                auto* source = Page<TOpenXmlDlg>(host);
                source->DataFileEdit()->setText(Q(xml));
                emit source->DataFileEdit()->editingFinished();
                auto* dest = NextTo<TSetTableDlg>(wizard, source->NextButton());
                if (dest == nullptr) return fail("Next leads to the target page");
                dest->cbbDestTable->setCurrentText(QStringLiteral("e2e_gone"));
                auto* summary = NextTo<TPreviewSummaryDlg>(wizard, dest->NextButton());
                if (summary == nullptr) return fail("Next leads to the summary");
                summary->edtLogFile->setText(Q(f.dir.Path() / "gone.log"));
                // The user is dropped only once the summary is reached, so the wizard got this far
                // with a live server; the user's open connections are then killed one by one by
                // id.
                root.Exec("drop user 'e2e_gone'@'%'");
                for (const auto& id : root.Rows("select id from information_schema.processlist where user = 'e2e_gone'"))
                    root.Exec("kill " + id);
                summary->NextButton()->click();
                // Found by type without NextTo, so its state is read whatever page is current.
                auto* output = Page<TOutputDlg>(host);
                run.output = output->memOutput->toPlainText();
                // True only with Close enabled and Stop disabled, meaning no run is going on.
                run.closeEnabled = output->btnClose->isEnabled() && !output->btnStop->isEnabled();
                wizard.Finish();
            },
            "ostrella::ui::TWizardHost");
        f.Act("actImport1To1")->trigger();
        QVERIFY2(run.failed.isEmpty(), qPrintable(run.failed));
        // QString() equals any empty text, so this checks that nothing was written to the output.
        QCOMPARE(run.output, QString());
        QVERIFY(run.closeEnabled);
        QCOMPARE(client.Count("e2e_gone"), 0L);
        client.Exec("drop table e2e_gone");
    }

    // "Stop" in the middle of a large file: both "Stopped" lines, "Close" enabled at once, Esc
    // and the window's close wait while the run winds down, and the table holds exactly the
    // rows the report counts.
    void stopInTheMiddle() {
        REQUIRE_MARIADB(server);
        test::TDb client(server);
        client.Exec("drop table if exists e2e_big");
        client.Exec("create table e2e_big (id int, name varchar(40))");
        TFixture f(server);
        QVERIFY(f.form->LoggedOn());
        const fs::path xml = f.dir.Path() / "e2e_big.xml";
        {
            std::ofstream out(xml);
            out << "<e2e_big>";
            // 150000 rows make the run long enough to stop it midway.
            for (int i = 1; i <= 150000; ++i) out << "<row><id>" << i << "</id><name>n" << i << "</name></row>";
            out << "</e2e_big>";
        }

        struct {
            QString failed;
            QStringList output;
            bool closeEnabledAtStop = false;
            bool stayed = false;
            QString title;
        } run;
        ChooseFileSource();
        WhenModal(
            [&](QWidget* host) {
                auto& wizard = *static_cast<TWizardHost*>(host);
                const auto fail = FailWith(run.failed, wizard, f.prompt);
                auto* source = Page<TOpenXmlDlg>(host);
                source->DataFileEdit()->setText(Q(xml));
                emit source->DataFileEdit()->editingFinished();
                auto* dest = NextTo<TSetTableDlg>(wizard, source->NextButton());
                if (dest == nullptr) return fail("Next leads to the target page");
                dest->cbbDestTable->setCurrentText(QStringLiteral("e2e_big"));
                auto* summary = NextTo<TPreviewSummaryDlg>(wizard, dest->NextButton());
                if (summary == nullptr) return fail("Next leads to the summary");
                summary->edtLogFile->setText(Q(f.dir.Path() / "big.log"));
                auto* output = Page<TOutputDlg>(host);
                // The click on Next below blocks until the run ends, so the stop comes from this
                // timer, which fires every 20 ms on the events processed during the run.
                QTimer poll;
                poll.setInterval(20);
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    // Waits until the run has started (Stop enabled) and the progress bar has
                    // reached 2000.
                    if (!output->btnStop->isEnabled() || output->pbConvert->value() < 2000) return;
                    // The timer is stopped first so the stop and the close attempts happen only
                    // once.
                    poll.stop();
                    output->btnStop->click();
                    run.closeEnabledAtStop = output->btnClose->isEnabled();
                    // Esc and close are tried right after Stop; the wizard must stay open while
                    // the run winds down.
                    QTest::keyClick(host, Qt::Key_Escape);
                    host->close();
                });
                poll.start();
                summary->NextButton()->click();
                poll.stop();
                // Still visible means neither Esc nor close ended the wizard.
                run.stayed = host->isVisible();
                run.title = host->windowTitle();
                run.output = Lines(output->memOutput);
                wizard.Finish();
            },
            "ostrella::ui::TWizardHost");
        f.Act("actImport1To1")->trigger();
        QVERIFY2(run.failed.isEmpty(), qPrintable(run.failed));
        QVERIFY(run.closeEnabledAtStop);
        QVERIFY(run.stayed);
        QCOMPARE(run.output.count(QStringLiteral("Stopped")), 2);
        QCOMPARE(run.title, QStringLiteral("OstrellaConvert Stop"));
        const long count = client.Count("e2e_big");
        // Strictly between 0 and 150000: some rows were written, and the stop came before the end.
        QVERIFY(count > 0 && count < 150000);
        // The report's total must equal the rows in the table, e.g. 2400 rows stopped gives "Total
        // Convert Records: 2400".
        QVERIFY2(run.output.contains(QStringLiteral("Total Convert Records: ") + QString::number(count)),
                 qPrintable(run.output.join(QLatin1Char('|'))));
        client.Exec("drop table e2e_big");
    }
};

// Supplies main(): it creates the application object the widgets need and runs each private slot
// as a test, initTestCase first and cleanup after each.
QTEST_MAIN(TWizardEndToEndTest)
#include "UWizardEndToEndTest.moc"
