// Tests of the source pages: the XML source page on small fixture files (tree, Record On list,
// preview, stored choices), the folder page on temporary folders, the URL page against the
// local web servers, and the three wizard shapes from their first page to a fixture
// destination page.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "app/UConvertSessionObjectFactory.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/USetOptions.h"
#include "persistence/UAppSettings.h"
#include "persistence/UIniFile.h"
#include "source/UFileDownloader.h"
#include "source/UFileSourceOptions.h"
#include "source/UFolderChoiceOptions.h"
#include "source/UFolderScanner.h"
#include "source/UPackedTestFiles.h"
#include "source/UXmlSourceOptions.h"
#include "testsupport/UTestSupport.h"
#include "ui/framework/UConvertSessionViewConfiguration.h"
#include "ui/framework/UConvertWizard.h"
#include "ui/framework/UUIObjectFactory.h"
#include "ui/kit/UFileEdits.h"
#include "ui/kit/UGUIProgressMonitor.h"
#include "ui/kit/UPrompt.h"
#include "ui/source/UBalloonHint.h"
#include "ui/source/UFolderChoiceController.h"
#include "ui/source/UOpenFolderDlg.h"
#include "ui/source/UOpenUrlDlg.h"
#include "ui/source/UOpenXmlDlg.h"
#include "ui/source/UPreviewSheetModel.h"
#include "ui/source/USourceClasses.h"
#include "ui/source/UXmlSourceController.h"
#include "ui/testing/UAccessibility.h"
#include "ui/testing/UModalDriver.h"
#include "ui/testing/URequireServers.h"

using namespace ostrella;
using namespace ostrella::ui;
namespace fs = std::filesystem;

namespace {

// The local web servers of scripts/lib/service-http.sh.
struct THttp {
    // Base URLs of the plain and the TLS server, and the folder they serve from.
    QString http;
    QString https;
    QString root;
};

// Returns nothing unless all four variables are set. The CA file is checked but not kept here;
// initTestCase hands it to the downloader.
std::optional<THttp> HttpFromEnvironment() {
    const char* http = std::getenv("OSTRELLA_TEST_HTTP_URL");
    const char* https = std::getenv("OSTRELLA_TEST_HTTPS_URL");
    const char* root = std::getenv("OSTRELLA_TEST_HTTP_ROOT");
    if (!http || !https || !root || !std::getenv("OSTRELLA_TEST_HTTPS_CA")) return std::nullopt;
    return THttp{QString::fromUtf8(http), QString::fromUtf8(https), QString::fromUtf8(root)};
}

// Binds `var` to the servers, or ends the test: it fails under CI and is skipped elsewhere. The
// optional lives in a local named after `var`.
#define REQUIRE_HTTP(var)                                                                     \
    const auto var##_opt = HttpFromEnvironment();                                             \
    if (!var##_opt) {                                                                         \
        if (::ostrella::test::UnderCi()) QFAIL("OSTRELLA_TEST_HTTP_URL is not set");          \
        QSKIP("no test web server (run scripts/test)");                                       \
    }                                                                                         \
    const THttp& var = *var##_opt

// Converts through the path's narrow string, which QString reads as UTF-8.
QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Two records, each with one nested level and a repeated child.
const char* const kOrders = R"(<?xml version="1.0"?>
<orders>
  <order id="1"><customer>Ann</customer><lines><line sku="A"><qty>2</qty></line><line sku="B"><qty>5</qty></line></lines></order>
  <order id="2"><customer>Bob</customer><lines><line sku="C"><qty>1</qty></line></lines></order>
</orders>
)";

// A root with two kinds of children.
const char* const kShop = R"(<shop>
  <orders><order><id>1</id></order></orders>
  <customers><customer><name>Ann</name></customer></customers>
</shop>
)";

// `count` orders with nested lines, as kOrders.
std::string ManyOrders(int count) {
    // Each order i has the id i, a customer with an entity and a non-ASCII letter, and two lines.
    // For i = 3 that gives skus "A3" and "B3" and a first qty of 3 % 7 = 3.
    std::string xml = "<?xml version=\"1.0\"?>\n<orders>\n";
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        xml += "  <order id=\"" + n + "\"><customer>Customer " + n + " &amp; Söhne</customer><lines><line sku=\"A" + n +
               "\"><qty>" + std::to_string(i % 7) + "</qty></line><line sku=\"B" + n + "\"><qty>1</qty></line></lines></order>\n";
    }
    return xml + "</orders>\n";
}

// Within its scope every XML file is read as a stream, whatever its size.
class TStreamEveryFile {
public:
    // Sets the stream threshold to 0 MB so every file is streamed, and puts the saved value back
    // on destruction. Copies are forbidden so that restore happens once.
    TStreamEveryFile() : m_old(AppSettings().XmlStreamAboveMB) { AppSettings().XmlStreamAboveMB = 0; }
    ~TStreamEveryFile() { AppSettings().XmlStreamAboveMB = m_old; }
    TStreamEveryFile(const TStreamEveryFile&) = delete;
    TStreamEveryFile& operator=(const TStreamEveryFile&) = delete;

private:
    int64_t m_old;
};

// The XML source page with its package, view and controller over one options object.
struct TXmlPage {
    // The order matters: the package learns the set type before it binds the page, and the
    // controller is initialised from the bound package before it gets the options.
    explicit TXmlPage(const std::string& setType = "SetType1To1") {
        package.SetSetType(setType);
        package.Bind(page);
        controller.Init(package);
        controller.SetOptions(&options);
    }
    TXmlSourceView& View() { return controller.XmlView(); }
    // Texts of the node's direct children. The list is empty when the path is not found or the
    // node has not been expanded yet.
    QStringList Children(const QString& path) const {
        QTreeWidgetItem* node = Find(path);
        QStringList names;
        for (int i = 0; node && i < node->childCount(); ++i) names << node->child(i)->text(0);
        return names;
    }
    // The path uses '|' between names, as "<shop>|<orders>". The first name must be the single top
    // item. At each level the last child with a matching text wins, and a missing name gives null.
    QTreeWidgetItem* Find(const QString& path) const {
        const QStringList parts = path.split(QLatin1Char('|'));
        QTreeWidgetItem* node = page.NodesTree()->topLevelItem(0);
        if (!node || node->text(0) != parts[0]) return nullptr;
        for (qsizetype i = 1; i < parts.size() && node; ++i) {
            QTreeWidgetItem* next = nullptr;
            for (int c = 0; c < node->childCount(); ++c)
                if (node->child(c)->text(0) == parts[i]) next = node->child(c);
            node = next;
        }
        return node;
    }
    // Includes the empty first entry that the combo always shows.
    QStringList RecordOnItems() const {
        QStringList items;
        for (int i = 0; i < page.RecordOnCombo()->count(); ++i) items << page.RecordOnCombo()->itemText(i);
        return items;
    }
    // The declaration order is the construction order: the page exists before the package binds
    // it, and the options exist before the controller points at them.
    TOpenXmlDlg page;
    TXmlSourceUIPackage package;
    TXmlSourceOptions options;
    TXmlSourceController controller;
};

// The folder page with its package, view and controller.
struct TFolderPage {
    // The folder page with the same mask list that the registered "XmlSet" page gets.
    TFolderPage() : page(QStringLiteral("*.xml;*.*")) {
        package.Bind(page);
        controller.Init(package);
        controller.SetOptions(&options);
    }
    TOpenFolderDlg page;
    TFolderChoiceUIPackage package;
    TFolderChoiceOptions options;
    TFolderChoiceController controller;
};

// A page for the destination step (and the later ones): the source pages' tests end there.
class TFixtureDestPage : public TWizardDlg {
public:
    // For example "FixtureDestDlg", so a test can tell which role's page is current.
    explicit TFixtureDestPage(const QString& role) { setObjectName(QStringLiteral("Fixture") + role + QStringLiteral("Dlg")); }
};

// The real source pages and fixtures for every other role.
void RegisterPages(TUIObjectFactory& factory) {
    // Starts from an empty factory, so only the registrations below exist.
    factory.Clear();
    RegisterSourceClasses(factory);
    // The "*" key stands for any type. The role pointer refers to a string literal, so capturing
    // it by value stays valid.
    for (const char* role : {"Dest", "Summary", "Convert"})
        factory.RegisterDialog(role, "*", [role] { return std::make_unique<TFixtureDestPage>(QString::fromLatin1(role)); });
    // Every package and controller role after the source step gets a stand-alone part package or a
    // null controller named "TFixtureController".
    const auto part = [] { return std::make_unique<TPartUIPackage>(); };
    for (auto role : {kRoleDestUIPackage, kRoleFieldMapUIPackage}) factory.RegisterPackage(role, "Table", part);
    for (auto role : {kRoleRowsSelectUIPackage, kRoleExecuteUIPackage, kRoleNItemExecuteUIPackage, kRoleMiscUIPackage})
        factory.RegisterPackage(role, "", part);
    const auto null = [] { return std::make_unique<TNullController>("TFixtureController"); };
    factory.RegisterController(kRoleDestController, "Table", null);
    factory.RegisterController(kRoleFieldMapController, "Table", null);
    for (auto role : {kRoleRowsSelectController, kRoleExecuteController, kRoleNItemExecuteController, kRoleMiscController})
        factory.RegisterController(role, "", null);
}

}  // namespace

class TSourceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TTempDir> m_home;
    std::unique_ptr<TScriptedPrompt> m_prompt;
    std::unique_ptr<TPromptOverride> m_usePrompt;
    std::unique_ptr<TXmlToDBSessionObjectFactory> m_sessions;
    TUIObjectFactory m_factory;

    // The texts of the "inform" entries the scripted prompt recorded in this test.
    QStringList Informed() const { return m_prompt->Texts(QStringLiteral("inform")); }

private slots:
    void initTestCase() {
        // Proposed download files go below the per-user folder: a temporary one here.
        m_home = std::make_unique<test::TTempDir>();
        // Set before any page is made, so a proposed download file lands in this temporary folder
        // under "Ostrella".
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_home->Path().string()));
        // Only when a CA file is given, so HTTPS servers with their own certificate are accepted.
        if (const char* ca = std::getenv("OSTRELLA_TEST_HTTPS_CA")) TFileDownloader::SetDefaultCaFile(ca);
        // A window process: a loaded session downloads only a missing file.
        TFileSourceOptions::SetWindowMode(true);
        m_sessions = std::make_unique<TXmlToDBSessionObjectFactory>();
        RegisterPages(m_factory);
    }
    void init() {
        // A fresh scripted prompt for each test. The override refers to it, so it is made second
        // and released first.
        m_prompt = std::make_unique<TScriptedPrompt>();
        m_usePrompt = std::make_unique<TPromptOverride>(*m_prompt);
    }
    void cleanup() {
        // The error texts are read before the override goes away. Any test that leaves an "error"
        // entry fails here, which is why tests that expect one clear the entries after checking
        // it.
        const QStringList errors = m_prompt->Texts(QStringLiteral("error"));
        m_usePrompt.reset();
        QCOMPARE(errors, QStringList{});
    }

    // ---- XML source page ----------------------------------------------------------------------
    void SettingTheFile_data() {
        // A row with empty content uses a path where no file exists.
        QTest::addColumn<QString>("content");  // empty: no such file
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("selected");
        QTest::newRow("missing") << "" << QStringList{"Xml File: \"%1\" not exists."} << "" << "";
        // One kind of child: the selection moves on from the top to its only child. Two kinds: it
        // stays on the top.
        QTest::newRow("one kind of child") << kOrders << QStringList{} << "<orders>" << "<orders>|<order>";
        QTest::newRow("two kinds of children") << kShop << QStringList{} << "<shop>" << "<shop>";
    }
    void SettingTheFile() {
        QFETCH(QString, content);
        QFETCH(QStringList, messages);
        QFETCH(QString, top);
        QFETCH(QString, selected);
        const test::TTempDir dir;
        const fs::path file = content.isEmpty() ? dir.Path() / "none.xml" : dir.Write("data.xml", content.toStdString());
        TXmlPage xml;
        int changes = 0;
        // Counts the change notifications the controller sends for user edits.
        xml.controller.SetChangeListener([&changes](QObject*) { ++changes; });
        xml.page.DataFileEdit()->setText(Q(file));
        // setText alone reads nothing; the read starts when the edit is left, which this signal
        // stands for.
        emit xml.page.DataFileEdit()->editingFinished();
        // Puts the file's path into the expected message.
        for (QString& message : messages) message = message.arg(Q(file));
        QCOMPARE(Informed(), messages);
        // A missing file leaves no tree and sends no change.
        QCOMPARE(xml.page.NodesTree()->topLevelItemCount(), top.isEmpty() ? 0 : 1);
        if (top.isEmpty()) {
            QCOMPARE(changes, 0);
            return;
        }
        QCOMPARE(xml.page.NodesTree()->topLevelItem(0)->text(0), top);
        QCOMPARE(xml.View().SelectedPath(), selected);
        QCOMPARE(xml.page.NodesTree()->currentItem(), xml.Find(selected));
        QVERIFY(changes > 0);
        // The options follow the page.
        QCOMPARE(QString::fromStdString(xml.options.DataItem()), selected);
        QCOMPARE(QString::fromStdString(xml.options.SourceFile()), Q(file));
        // The file pane holds the file's text.
        QVERIFY(xml.page.FileContent()->toPlainText().contains(top));
        // Leaving the edit again without a change reads nothing again.
        m_prompt->Entries.clear();
        // Leaving the edit with the same text must not send another change.
        const int before = changes;
        emit xml.page.DataFileEdit()->editingFinished();
        QCOMPARE(changes, before);
    }

    // A file that is not well-formed: the reader's error is shown, the page stays usable.
    void MalformedFileShowsTheReadersError() {
        const test::TTempDir dir;
        TXmlPage xml;
        xml.page.DataFileEdit()->setText(Q(dir.Write("bad.xml", "<orders><order><id>1</order></orders>")));
        emit xml.page.DataFileEdit()->editingFinished();
        const QStringList errors = m_prompt->Texts(QStringLiteral("error"));
        QCOMPARE(errors.size(), 1);  // one message for one file
        QVERIFY2(errors[0].contains(QStringLiteral("not well-formed")), qPrintable(errors[0]));
        m_prompt->Entries.clear();
        QCOMPARE(QApplication::overrideCursor(), nullptr);  // the busy cursor is gone again
        QVERIFY(xml.page.FileContent()->toPlainText().contains(QStringLiteral("<id>1</order>")));  // shows why
        // Another file afterwards works as usual.
        xml.controller.SetDataFile(dir.Write("good.xml", kOrders).string(), "");
        QCOMPARE(xml.View().SelectedPath(), QStringLiteral("<orders>|<order>"));
        QCOMPARE(xml.page.RowsLabel()->text(), QStringLiteral("2 Rows"));
    }

    // Big files are read on a worker while the window goes on handling its events; the page
    // ends up as with a small file.
    void BigFilesAreReadWhileTheWindowRepaints() {
        const test::TTempDir dir;
        const fs::path file = dir.Write("orders.xml", kOrders);
        TXmlPage xml;
        // Every file goes to the worker. The threshold is static, so it is set back below; leaving
        // it at 0 would move every later test onto the worker.
        TXmlSourceView::SetBackgroundThreshold(0);
        bool busyWhileEventsRan = false;
        // What the bar and Stop show while the worker runs: the maximum of the bar (0 while it
        // only moves) and whether Stop is there.
        std::pair<int, bool> shown{-1, false};
        // Records whether the view is busy and what the bar and Stop show. It runs from a zero
        // timer, which fires only if SetDataFile keeps processing events while the worker runs.
        const auto look = [&] {
            busyWhileEventsRan = xml.View().Busy();
            shown = {xml.page.ReadProgress()->isHidden() ? -1 : xml.page.ReadProgress()->maximum(),
                     !xml.page.StopButton()->isHidden()};
        };
        // The tree of a big file comes from its head, read as a stream: progress and Stop.
        QTimer::singleShot(0, look);
        xml.controller.SetDataFile(file.string(), "");
        QVERIFY(busyWhileEventsRan);
        // A bar range of 100 means real percentages, and Stop is visible.
        QCOMPARE(shown, std::make_pair(100, true));
        // A reading in memory tells no progress and cannot be stopped: the bar only moves.
        QTimer::singleShot(0, look);
        // Selecting the top reads it in memory: the bar has a maximum of 0 and Stop stays hidden.
        xml.page.NodesTree()->setCurrentItem(xml.Find("<orders>"));
        QCOMPARE(shown, std::make_pair(0, false));
        xml.page.NodesTree()->setCurrentItem(xml.Find("<orders>|<order>"));
        TXmlSourceView::SetBackgroundThreshold(8 * 1024 * 1024);
        QVERIFY(!xml.View().Busy());
        QVERIFY(xml.page.ReadProgress()->isHidden());
        QVERIFY(xml.page.StopButton()->isHidden());
        QCOMPARE(xml.View().SelectedPath(), QStringLiteral("<orders>|<order>"));
        QCOMPARE(xml.page.RowsLabel()->text(), QStringLiteral("2 Rows"));
        // Row 1 is the second order, and its first column holds the id attribute, "2".
        QCOMPARE(xml.View().Sheet().Value(1, 0), QStringLiteral("2"));
        // A failure on the worker reaches the page as on the main thread.
        TXmlSourceView::SetBackgroundThreshold(0);
        QString failure;
        // A parse failure on the worker comes back out of SetDataFile as an exception.
        try {
            xml.controller.SetDataFile(dir.Write("bad.xml", "<a><b></a>").string(), "");
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        TXmlSourceView::SetBackgroundThreshold(8 * 1024 * 1024);
        QVERIFY2(failure.contains(QStringLiteral("not well-formed")), qPrintable(failure));
        QVERIFY(!xml.View().Busy());
    }

    // A streamed file (big, or packed) gives the tree, the Record On list and the preview that the
    // whole reading gives; the file pane shows the head of the unpacked text.
    void StreamedFilesShowWhatTheWholeReadingShows_data() {
        QTest::addColumn<QString>("kind");  // "plain" (streamed through the setting) or a kind of packing
        QTest::newRow("streamed plain file") << "plain";
        QTest::newRow("gzip") << "gzip";
        QTest::newRow("zstd") << "zstd";
    }
    void StreamedFilesShowWhatTheWholeReadingShows() {
        QFETCH(QString, kind);
        const test::TTempDir dir;
        // 30 orders, each with two lines.
        const std::string text = ManyOrders(30);
        const fs::path plain = dir.Write("orders.xml", text);
        fs::path file = plain;
        if (kind != QLatin1String("plain")) {
            file = dir.Path() / ("orders.xml." + kind.toStdString());
            // A packed file with one member, "orders.xml", holding the same text.
            test::WritePacked(file, kind.toStdString(), {{"orders.xml", text}});
        }
        // The same choices on both pages: sublevel 2 and the last Record On candidate.
        const auto show = [](TXmlPage& page, const fs::path& path) {
            page.controller.SetDataFile(path.string(), "");
            page.View().SetSublevel(2);
            page.View().SetRecordOn(page.RecordOnItems().last());
        };
        TXmlPage whole;
        show(whole, plain);
        QCOMPARE(whole.View().SelectedPath(), QStringLiteral("<orders>|<order>"));
        QCOMPARE(whole.View().RecordOn(), QStringLiteral("lines/line"));
        // With Record On "lines/line", each line is a row: 30 orders times 2 lines gives 60.
        QCOMPARE(whole.page.RowsLabel()->text(), QStringLiteral("60 Rows"));
        // Made after the whole reading, so only the second page streams the plain file. Packed
        // files are streamed without it.
        std::optional<TStreamEveryFile> streamAll;
        if (kind == QLatin1String("plain")) streamAll.emplace();
        TXmlPage streamed;
        show(streamed, file);
        QVERIFY(!streamed.View().Busy());
        QCOMPARE(streamed.page.NodesTree()->topLevelItem(0)->text(0), QStringLiteral("<orders>"));
        QCOMPARE(streamed.Children("<orders>"), whole.Children("<orders>"));
        QCOMPARE(streamed.View().SelectedPath(), whole.View().SelectedPath());
        QCOMPARE(streamed.RecordOnItems(), whole.RecordOnItems());
        QCOMPARE(streamed.View().RecordOn(), whole.View().RecordOn());
        QCOMPARE(streamed.page.ValueNodeLabel()->text(), whole.page.ValueNodeLabel()->text());
        QCOMPARE(streamed.page.RowsLabel()->text(), whole.page.RowsLabel()->text());
        const TPreviewSheetModel& a = streamed.View().Sheet();
        const TPreviewSheetModel& b = whole.View().Sheet();
        QCOMPARE(a.columnCount(), b.columnCount());
        // The preview holds 20 of the 60 rows.
        QCOMPARE(a.rowCount(), 20);
        for (int c = 0; c < b.columnCount(); ++c) {
            QCOMPARE(a.headerData(c, Qt::Horizontal), b.headerData(c, Qt::Horizontal));
            for (int r = 0; r < b.rowCount(); ++r) QCOMPARE(a.Value(r, c), b.Value(r, c));
        }
        // Expanding a node lists its children from the stream as well.
        QTreeWidgetItem* order = streamed.Find("<orders>|<order>");
        streamed.page.NodesTree()->expandItem(order);
        whole.page.NodesTree()->expandItem(whole.Find("<orders>|<order>"));
        QCOMPARE(streamed.Children("<orders>|<order>"), whole.Children("<orders>|<order>"));
        const QString pane = streamed.page.FileContent()->toPlainText();
        QVERIFY2(pane.startsWith(QStringLiteral("<?xml version=\"1.0\"?>\n<orders>\n  <order id=\"1\"><customer>Customer 1 &amp; Söhne")),
                 qPrintable(pane.left(200)));
        QVERIFY(streamed.page.MessageLabel()->isHidden());
        QVERIFY(streamed.controller.Validate());
    }

    // The top node of a streamed file would make the whole document one record: it shows no rows
    // and says so.
    void TopNodeOfAStreamedFileIsNotPreviewed() {
        const test::TTempDir dir;
        // Streaming stays on for the whole test.
        const TStreamEveryFile streamAll;
        TXmlPage xml;
        xml.controller.SetDataFile(dir.Write("shop.xml", kShop).string(), "");
        QCOMPARE(xml.View().SelectedPath(), QStringLiteral("<shop>"));
        QCOMPARE(xml.Children("<shop>"), (QStringList{"<orders>", "<customers>"}));
        QCOMPARE(xml.View().Sheet().columnCount(), 0);
        QCOMPARE(xml.page.RowsLabel()->text(), QString());
        // Only the empty entry: nothing to split on while no rows are shown.
        QCOMPARE(xml.RecordOnItems(), QStringList{QString()});
        QCOMPARE(xml.page.MessageLabel()->text(),
                 QStringLiteral("A big or packed file is not previewed as one record: choose an element below the top node."));
        xml.page.NodesTree()->setCurrentItem(xml.Find("<shop>|<orders>"));
        // The shop has one <orders> element, so choosing it gives one record and clears the
        // message.
        QCOMPARE(xml.page.RowsLabel()->text(), QStringLiteral("1 Rows"));
        QVERIFY(xml.page.MessageLabel()->isHidden());
    }

    // A big file goes on to the top node's only child without reading the whole document as one
    // record first, also when the top node would give columns; a small one stays on such a top.
    void BigFileGoesToTheOnlyChildWithoutPreviewingTheTop_data() {
        QTest::addColumn<bool>("big");
        QTest::addColumn<QString>("selected");
        QTest::newRow("small") << false << "<orders>";
        QTest::newRow("big") << true << "<orders>|<order>";
    }
    void BigFileGoesToTheOnlyChildWithoutPreviewingTheTop() {
        QFETCH(bool, big);
        QFETCH(QString, selected);
        const test::TTempDir dir;
        // The top has an attribute (so it would give a column) and two order children.
        const fs::path file = dir.Write("orders.xml", R"(<orders batch="7"><order><id>1</id></order><order><id>2</id></order></orders>)");
        TXmlPage xml;
        // With a threshold of 0 the file counts as big. A small file stays on the top and gives
        // one record for the whole document; a big one moves on to its two orders.
        if (big) TXmlSourceView::SetBackgroundThreshold(0);
        xml.controller.SetDataFile(file.string(), "");
        TXmlSourceView::SetBackgroundThreshold(8 * 1024 * 1024);
        QCOMPARE(xml.View().SelectedPath(), selected);
        QCOMPARE(xml.page.RowsLabel()->text(), big ? QStringLiteral("2 Rows") : QStringLiteral("1 Rows"));
        // The top node is still previewed when chosen.
        xml.page.NodesTree()->setCurrentItem(xml.Find("<orders>"));
        // The top's attribute is its first column.
        QCOMPARE(xml.View().Sheet().headerData(0, Qt::Horizontal).toString(), QStringLiteral("batch"));
    }

    // "Stop", Esc or closing the window end the first pass of a big file at once; the page is left
    // without a file (no tree or preview of a half-read file), says so, and Next refuses until a
    // file is read. Nothing else reaches the page while the pass runs.
    void StoppingTheFirstPassLeavesThePageClean_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Stop") << "stop";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("closing the window") << "close";
    }
    void StoppingTheFirstPassLeavesThePageClean() {
        QFETCH(QString, how);
        const test::TTempDir dir;
        // 150000 orders, big enough for the poll to act while the pass runs.
        const fs::path big = dir.Write("big.xml", ManyOrders(150000));  // about 24 MB
        const TStreamEveryFile streamAll;
        // Both settings are needed: streaming makes the first pass stoppable, and the threshold
        // puts it on the worker.
        TXmlSourceView::SetBackgroundThreshold(0);
        TXmlPage xml;
        xml.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&xml.page));
        QSignalSpy next(&xml.page, &TWizardDlg::nextClicked);
        bool progressShown = false;
        bool busyCursor = false;
        // Every millisecond it checks whether Stop is visible, meaning the pass runs. Then it
        // notes the bar and cursor, clicks Next, and ends the pass in the row's way, once.
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, &xml.page, [&] {
            if (!xml.page.StopButton()->isVisible()) return;
            poll.stop();
            progressShown = xml.page.ReadProgress()->isVisible();
            busyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
            // A Next click during the pass must not emit nextClicked; this is checked after the
            // pass.
            QTest::mouseClick(xml.page.NextButton(), Qt::LeftButton);  // waits: dropped
            if (how == QLatin1String("stop")) QTest::mouseClick(xml.page.StopButton(), Qt::LeftButton);
            if (how == QLatin1String("esc")) QTest::keyClick(xml.page.NodesTree(), Qt::Key_Escape);
            if (how == QLatin1String("close")) xml.page.close();
        });
        poll.start();
        // Returns only after the pass ended through the row's action.
        xml.controller.SetDataFile(big.string(), "");
        TXmlSourceView::SetBackgroundThreshold(8 * 1024 * 1024);
        QVERIFY(progressShown);
        QVERIFY(busyCursor);
        QCOMPARE(next.count(), 0);
        QVERIFY(xml.View().ReadStopped());
        QVERIFY(!xml.View().Busy());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(xml.page.ReadProgress()->isHidden());
        QVERIFY(xml.page.StopButton()->isHidden());
        QCOMPARE(xml.page.NodesTree()->topLevelItemCount(), 0);
        QCOMPARE(xml.View().Sheet().columnCount(), 0);
        QCOMPARE(xml.RecordOnItems(), QStringList{QString()});
        QCOMPARE(xml.page.RowsLabel()->text(), QString());
        QCOMPARE(xml.page.FileContent()->toPlainText(), QString());
        QCOMPARE(xml.page.MessageLabel()->text(), QStringLiteral("Reading stopped: the file was not read to its end."));
        QVERIFY(!xml.page.MessageLabel()->isHidden());
        // Stopping informs nothing; its message is on the label only.
        QCOMPARE(Informed(), QStringList{});
        // Next refuses the half-read file.
        QVERIFY(!xml.controller.Validate());
        // Validate names the stopped file in its message.
        QCOMPARE(Informed(), QStringList{QStringLiteral("Reading of \"%1\" was stopped; read the file again or choose another one.").arg(Q(big))});
        m_prompt->Entries.clear();
        // The same file again (Enter in the file edit) is read from the start.
        xml.page.DataFileEdit()->setText(Q(big));
        // After a stop, the same path is read again in full: all 150000 rows are counted and the
        // stop flag is cleared.
        emit xml.page.DataFileEdit()->editingFinished();
        QVERIFY(!xml.View().ReadStopped());
        QCOMPARE(xml.View().SelectedPath(), QStringLiteral("<orders>|<order>"));
        QCOMPARE(xml.page.RowsLabel()->text(), QStringLiteral("150000 Rows"));
        QVERIFY(xml.page.MessageLabel()->isHidden());
        QVERIFY(xml.controller.Validate());
    }

    void TreeIsFilledOnExpandingAndGivesPaths() {
        const test::TTempDir dir;
        TXmlPage xml;
        xml.controller.SetDataFile(dir.Write("shop.xml", kShop).string(), "");
        QCOMPARE(xml.Children("<shop>"), (QStringList{"<orders>", "<customers>"}));
        // Children are only read when a node is opened.
        QCOMPARE(xml.Children("<shop>|<orders>"), QStringList{});
        QTreeWidgetItem* orders = xml.Find("<shop>|<orders>");
        // Before a node is opened it shows an expander, whether or not it has children.
        QCOMPARE(orders->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        xml.page.NodesTree()->expandItem(orders);
        QCOMPARE(xml.Children("<shop>|<orders>"), QStringList{"<order>"});
        QCOMPARE(xml.View().SelectedPath(), QStringLiteral("<shop>|<orders>"));  // the opened node is selected
        QTreeWidgetItem* order = xml.Find("<shop>|<orders>|<order>");
        xml.page.NodesTree()->expandItem(order);
        QTreeWidgetItem* id = xml.Find("<shop>|<orders>|<order>|<id>");
        QVERIFY(id != nullptr);
        xml.page.NodesTree()->expandItem(id);
        // A leaf shows that it has nothing to open.
        QCOMPARE(id->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
        // PathOf builds the '|' path by walking up from the item.
        QCOMPARE(TXmlSourceView::PathOf(id), QStringLiteral("<shop>|<orders>|<order>|<id>"));
        // Selecting a node previews its records.
        // "+" on the keyboard opens a node as the mouse does.
        QTreeWidgetItem* customers = xml.Find("<shop>|<customers>");
        xml.page.NodesTree()->setCurrentItem(customers);
        // The key goes to the tree with <customers> current.
        QTest::keyClick(xml.page.NodesTree(), Qt::Key_Plus);
        QCOMPARE(xml.Children("<shop>|<customers>"), QStringList{"<customer>"});
        // Under the shop, <order> occurs once inside <orders>, so it gives one record.
        xml.page.NodesTree()->setCurrentItem(order);
        QCOMPARE(xml.page.ValueNodeLabel()->text(), QStringLiteral("<order>"));
        QCOMPARE(xml.page.RowsLabel()->text(), QStringLiteral("1 Rows"));
        QCOMPARE(QString::fromStdString(xml.options.DataItem()), QStringLiteral("<shop>|<orders>|<order>"));
    }

    void RecordOnListFollowsNodeAndSublevel() {
        const test::TTempDir dir;
        TXmlPage xml;
        xml.controller.SetDataFile(dir.Write("orders.xml", kOrders).string(), "");
        QCOMPARE(xml.View().SelectedPath(), QStringLiteral("<orders>|<order>"));
        // At sublevel 1 no repeated element is offered, only the empty entry.
        QCOMPARE(xml.RecordOnItems(), QStringList{""});
        QCOMPARE(xml.page.RowsLabel()->text(), QStringLiteral("2 Rows"));
        xml.page.SublevelCombo()->setCurrentText(QStringLiteral("2"));
        // At depth 2 below <order>, the repeated <line> inside <lines> becomes a candidate.
        QCOMPARE(xml.RecordOnItems(), (QStringList{"", "lines/line"}));
        xml.page.RecordOnCombo()->setCurrentText(QStringLiteral("lines/line"));
        // Records split on each line: A and B of order 1 plus C of order 2 give 3.
        QCOMPARE(xml.page.RowsLabel()->text(), QStringLiteral("3 Rows"));
        QCOMPARE(QString::fromStdString(xml.options.RecordOn()), QStringLiteral("lines/line"));
        // Another depth: the list is filled again and Record On starts empty.
        xml.page.SublevelCombo()->setCurrentText(QStringLiteral("3"));
        QCOMPARE(xml.RecordOnItems(), (QStringList{"", "lines/line"}));
        QCOMPARE(xml.page.RecordOnCombo()->currentIndex(), 0);
        // With Record On cleared, there is one row per order again.
        QCOMPARE(xml.page.RowsLabel()->text(), QStringLiteral("2 Rows"));
        QCOMPARE(QString::fromStdString(xml.options.RecordOn()), QString());
        QCOMPARE(xml.options.Sublevel(), 3);
    }

    void LoadingStoredChoices_data() {
        QTest::addColumn<QString>("dataItem");
        QTest::addColumn<int>("sublevel");
        QTest::addColumn<QString>("recordOn");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("rows");
        // Rows in turn: all choices stored; names without brackets, which are accepted and shown
        // with them; a missing last node, which falls back to its parent; a level outside 1 to 10;
        // and a Record On not offered at sublevel 1. Each refusal informs once, and the rest still
        // loads.
        QTest::newRow("all there") << "<orders>|<order>" << 2 << "lines/line" << QStringList{} << "<orders>|<order>"
                                   << "3 Rows";
        QTest::newRow("bare names") << "orders|order" << 1 << "" << QStringList{} << "<orders>|<order>" << "2 Rows";
        QTest::newRow("missing node") << "<orders>|<order>|<nothing>" << 1 << "" << QStringList{"Node: \"<nothing>\" not exists."}
                                      << "<orders>|<order>" << "2 Rows";
        QTest::newRow("sublevel out of the list")
            << "<orders>|<order>" << 12 << "" << QStringList{"Can not set SubLevel to \"12\"."} << "<orders>|<order>"
            << "2 Rows";
        QTest::newRow("Record On not offered")
            << "<orders>|<order>" << 1 << "lines/line" << QStringList{"Can not set Record On \"lines/line\"."}
            << "<orders>|<order>" << "2 Rows";
    }
    void LoadingStoredChoices() {
        QFETCH(QString, dataItem);
        QFETCH(int, sublevel);
        QFETCH(QString, recordOn);
        QFETCH(QStringList, messages);
        QFETCH(QString, selected);
        QFETCH(QString, rows);
        const test::TTempDir dir;
        TXmlPage xml;
        int changes = 0;
        xml.controller.SetChangeListener([&changes](QObject*) { ++changes; });
        // The choices go straight into the options; LoadSessionOptions then pushes them to the
        // page.
        xml.options.SetSourceFile(dir.Write("orders.xml", kOrders).string());
        xml.options.SetDataItem(dataItem.toStdString());
        xml.options.SetSublevel(sublevel);
        xml.options.SetRecordOn(recordOn.toStdString());
        xml.controller.LoadSessionOptions();
        QCOMPARE(Informed(), messages);
        QCOMPARE(xml.View().SelectedPath(), selected);
        QCOMPARE(xml.page.RowsLabel()->text(), rows);
        QCOMPARE(changes, 0);  // loading is no user edit
        // Whatever muting the view used while loading is lifted again.
        QVERIFY(!xml.View().Muted());
    }

    void PreviewCutsValuesAndCapsWidths_data() {
        QTest::addColumn<int>("longRow");  // the record (1 or 2) with the long value
        QTest::newRow("long value first") << 1;
        QTest::newRow("long value last") << 2;
    }
    void PreviewCutsValuesAndCapsWidths() {
        QFETCH(int, longRow);
        const test::TTempDir dir;
        // 1000 characters, longer than the model's 600-character limit.
        const std::string longValue(1000, 'w');
        const std::string a = longRow == 1 ? longValue : "short";
        const std::string b = longRow == 2 ? longValue : "short";
        // Two records with the columns v and n.
        const fs::path file = dir.Write("long.xml", "<r><e><v>" + a + "</v><n>1</n></e><e><v>" + b + "</v><n>2</n></e></r>");
        TXmlPage xml;
        // Attached before loading, so Qt's tester checks the model's reset signals during the
        // load.
        QAbstractItemModelTester tester(&xml.View().Sheet(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        xml.controller.SetDataFile(file.string(), "");
        const TPreviewSheetModel& model = xml.View().Sheet();
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("v"));
        QCOMPARE(model.headerData(1, Qt::Vertical).toInt(), 2);
        const QModelIndex cell = model.index(longRow - 1, 0);
        // 600 is kCellLimit.
        QCOMPARE(model.data(cell).toString().size(), 600);
        QCOMPARE(model.data(cell, Qt::ToolTipRole).toString().size(), 1000);
        QHeaderView* header = xml.page.Sheet()->horizontalHeader();
        // The column holding the long value is capped at the view's limit, whichever record holds
        // it.
        QCOMPARE(header->sectionSize(0), TXmlSourceView::kColumnLimit);
        QVERIFY(header->sectionSize(1) < TXmlSourceView::kColumnLimit);
        // The short column is narrower than the limit but at least as wide as its header text "n".
        QVERIFY(header->sectionSize(1) >= xml.page.Sheet()->fontMetrics().horizontalAdvance(QStringLiteral("n")));
    }

    void PreviewShowsAtMostTwentyRows() {
        const test::TTempDir dir;
        std::string text = "<r>";
        // 25 records with n from 1 to 25.
        for (int i = 1; i <= 25; ++i) text += "<e><n>" + std::to_string(i) + "</n></e>";
        text += "</r>";
        TXmlPage xml;
        xml.controller.SetDataFile(dir.Write("many.xml", text).string(), "");
        // The label counts all 25 records, while the model holds 20; row 19 is the twentieth
        // record.
        QCOMPARE(xml.page.RowsLabel()->text(), QStringLiteral("25 Rows"));
        QCOMPARE(xml.View().Sheet().rowCount(), 20);
        QCOMPARE(xml.View().Sheet().Value(19, 0), QStringLiteral("20"));
    }

    void FileEditOfTheFirstFilePage_data() {
        QTest::addColumn<QString>("setType");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("messages");
        // In a 1 to 1 wizard the file is chosen here and Next needs it. On the first-file page of
        // a set, the edit is disabled and Next passes without a file.
        QTest::newRow("1 to 1") << "SetType1To1" << true << false << QStringList{"Please select data file."};
        QTest::newRow("first file of a set") << "SetTypeNTo1" << false << true << QStringList{};
    }
    void FileEditOfTheFirstFilePage() {
        QFETCH(QString, setType);
        QFETCH(bool, enabled);
        QFETCH(bool, valid);
        QFETCH(QStringList, messages);
        TXmlPage xml(setType.toStdString());
        QCOMPARE(xml.page.DataFileEdit()->isEnabled(), enabled);
        QCOMPARE(xml.controller.Validate(), valid);
        QCOMPARE(Informed(), messages);
    }

    void ShowAsSwitchesBetweenTreeAndFile() {
        TXmlPage xml;
        QCOMPARE(xml.page.windowTitle(), QStringLiteral("Open a XML file"));
        QCOMPARE(xml.page.DataFileEdit()->Filter(),
                 QStringLiteral("XML format files (*.xml;*.rdf;*.owl)|*.xml;*.rdf;*.owl|All files (*.*)|*.*"));
        // The sublevel list is 1 to 10, with 1 current.
        QCOMPARE(xml.page.SublevelCombo()->count(), 10);
        QCOMPARE(xml.page.SublevelCombo()->currentText(), QStringLiteral("1"));
        QCOMPARE(xml.page.ShowAsStack()->currentWidget(), xml.page.NodesTree());
        xml.page.ShowAsCombo()->setCurrentText(QStringLiteral("File"));
        QCOMPARE(xml.page.ShowAsStack()->currentWidget(), xml.page.FileContent());
        xml.page.ShowAsCombo()->setCurrentText(QStringLiteral("Struct"));
        QCOMPARE(xml.page.ShowAsStack()->currentWidget(), xml.page.NodesTree());
        QCOMPARE(uitest::UnnamedControls(xml.page), QStringList{});  // every control has a name for screen readers
        // Tab: file, Show As, tree, sublevel, Record On, grid, then the buttons.
        xml.page.show();
        QApplication::setActiveWindow(&xml.page);
        QVERIFY(QTest::qWaitForWindowActive(&xml.page));
        xml.page.DataFileEdit()->LineEdit()->setFocus();
        // Seven Tabs from the line edit. "edit" and "browse" are the file edit's inner controls.
        // The hidden text pane and Stop are skipped.
        QStringList chain{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            chain << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(chain, (QStringList{"edit", "browse", "cbbShowAs", "tvNodes", "cbbSublevel", "cbbRecordOn", "grdSheet",
                                     "btnBack"}));
    }

    void WrongPackageIsRefused() {
        TXmlSourceController controller;
        TPartUIPackage part;
        try {
            // A package of another type is refused with an error naming the expected and the real
            // type.
            controller.Init(part);
            QFAIL("no error raised");
        } catch (const EOstrellaError& e) {
            QCOMPARE(QString::fromStdString(e.what()),
                     QStringLiteral("Cast Error: TUIPackage to TXmlSourceUIPackage, Real type: TPartUIPackage"));
        }
    }

    // ---- folder page ---------------------------------------------------------------------------
    void MaskList_data() {
        QTest::addColumn<QString>("masks");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("xml") << "*.xml;*.*" << QStringList{"*.xml", "*.*"};
        // Quotes make one item of a group of masks: "*.xml;*.rdf", then "*.*".
        QTest::newRow("quoted group") << "\"*.xml;*.rdf\";*.*" << QStringList{"*.xml;*.rdf", "*.*"};
        QTest::newRow("one") << "*.xml" << QStringList{"*.xml"};
    }
    void MaskList() {
        QFETCH(QString, masks);
        QFETCH(QStringList, items);
        QCOMPARE(TOpenFolderDlg::SplitMaskList(masks), items);
        TOpenFolderDlg page(masks);
        // The first item is the current filter.
        QCOMPARE(page.FilterCombo()->currentText(), items.front());
    }

    void AllFilesMaskTakesEveryFile() {
        const test::TTempDir dir;
        dir.Write("a.xml", "<a/>");
        dir.Write("README", "x");
        dir.Write("b.XML", "<b/>");
        TFolderScanner scanner;
        scanner.SetFolder(dir.Path().string());
        scanner.SetFilter("*.*");
        scanner.Scan();
        // "*.*" also takes a file without extension and one with an upper-case extension: 3 files.
        QCOMPARE(scanner.FileCount(), 3);
    }

    void PreviewCountsAndAChangeResetsIt() {
        const test::TTempDir dir;
        // With the default "*.xml" filter, only a.xml and b.xml count; a.xml is the first file.
        dir.Write("a.xml", kOrders);
        dir.Write("b.xml", kOrders);
        dir.Write("c.txt", "text");
        TFolderPage folder;
        folder.page.show();
        int changes = 0;
        folder.controller.SetChangeListener([&changes](QObject*) { ++changes; });
        folder.page.DataFolderEdit()->setText(Q(dir.Path()));
        QCOMPARE(folder.page.PreviewHint()->ShownText(), QString::fromLatin1(TFolderChoiceView::kHintText));
        QCOMPARE(QString::fromLatin1(TFolderChoiceView::kHintText), QStringLiteral("Click \"Preview\" button to see the chanage"));
        folder.page.PreviewButton()->click();
        QCOMPARE(folder.page.PreviewHint()->ShownText(), QString());
        QCOMPARE(folder.page.FileCountLabel()->text(), QStringLiteral("Files : 2"));
        QCOMPARE(folder.page.FirstFileLabel()->text(), QStringLiteral("First File : ") + Q(dir.Path() / "a.xml"));
        QCOMPARE(changes, 1);
        QCOMPARE(QString::fromStdString(folder.options.DataFolder()), Q(dir.Path()));

        // Each change: the counts go and the hint comes back.
        const auto changed = [&](const char* what) {
            QVERIFY2(folder.page.FileCountLabel()->text() == QStringLiteral("Files :"), what);
            QVERIFY2(folder.page.FirstFileLabel()->text() == QStringLiteral("First File :"), what);
            QVERIFY2(!folder.page.PreviewHint()->ShownText().isEmpty(), what);
            folder.page.PreviewButton()->click();
        };
        folder.page.FilterCombo()->setCurrentText(QStringLiteral("*.*"));
        changed("filter");
        // With "*.*", c.txt counts too.
        QCOMPARE(folder.page.FileCountLabel()->text(), QStringLiteral("Files : 3"));
        folder.page.RecursiveBox()->click();
        changed("recursive");
        // A folder that does not exist gives 0 files and an inform naming the current filter.
        folder.page.DataFolderEdit()->setText(Q(dir.Path() / "sub"));
        changed("folder");
        QCOMPARE(folder.page.FileCountLabel()->text(), QStringLiteral("Files : 0"));
        QCOMPARE(Informed(), QStringList{"No *.* file in this folder."});
    }

    void PreviewWithoutFilesSaysSo() {
        const test::TTempDir dir;
        // Only a .txt file, so the default "*.xml" finds nothing.
        dir.Write("a.txt", "x");
        TFolderPage folder;
        folder.page.DataFolderEdit()->setText(Q(dir.Path()));
        folder.page.PreviewButton()->click();
        QCOMPARE(Informed(), QStringList{"No *.xml file in this folder."});
        // "Next" stays on the page without a message.
        m_prompt->Entries.clear();
        QVERIFY(!folder.controller.Validate());
        QCOMPARE(Informed(), QStringList{});
    }

    void EnablingRules() {
        TFolderPage folder;
        // "Without Ext" needs the file name column, and the move-to controls need "Move Files".
        QVERIFY(!folder.page.WithoutExtBox()->isEnabled());
        QVERIFY(!folder.page.MoveToFolderEdit()->isEnabled());
        QVERIFY(!folder.page.MoveToFolderLabel()->isEnabled());
        folder.page.FileNameAsColumnBox()->click();
        QVERIFY(folder.page.WithoutExtBox()->isEnabled());
        folder.page.FileNameAsColumnBox()->click();
        QVERIFY(!folder.page.WithoutExtBox()->isEnabled());
        folder.page.MoveFilesBox()->click();
        QVERIFY(folder.page.MoveToFolderEdit()->isEnabled());
        QVERIFY(folder.page.MoveToFolderLabel()->isEnabled());
        // Loaded options obey the same rules.
        folder.options.SetDataFolder("/nowhere");
        // With the file name column on and moving off, the loaded state enables only "Without
        // Ext".
        folder.options.SetAddFileNameColumn(true);
        folder.options.SetMoveFiles(false);
        folder.controller.LoadSessionOptions();
        QVERIFY(folder.page.WithoutExtBox()->isEnabled());
        QVERIFY(!folder.page.MoveToFolderEdit()->isEnabled());
        QCOMPARE(uitest::UnnamedControls(folder.page), QStringList{});
    }

    // The checks before "Next", in their order. Folders: "data" (with a.xml and the sub-folder
    // "inner"), "Data" (other letter case), "done", a link "link" to "data".
    void ValidationOrder_data() {
        QTest::addColumn<QString>("dataFolder");
        QTest::addColumn<bool>("move");
        QTest::addColumn<QString>("moveTo");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("valid");
        // One row per check, in order: each row passes the checks before its own.
        QTest::newRow("no folder") << "" << false << "" << false << "Please select data folder." << false;
        QTest::newRow("no move-to folder") << "data" << true << "" << false << "Please select Move To Folder." << false;
        QTest::newRow("move-to folder missing") << "data" << true << "gone" << false
                                                << "The Move To Folder \"%1/gone\" not exists." << false;
        QTest::newRow("same folder") << "data" << true << "data" << false
                                     << "The Move To Folder can not same to Data Folder." << false;
        QTest::newRow("same folder with separator") << "data" << true << "data/" << false
                                                    << "The Move To Folder can not same to Data Folder." << false;
        QTest::newRow("same folder through a link") << "data" << true << "link" << false
                                                    << "The Move To Folder can not same to Data Folder." << false;
        // "Data" is a different folder from "data" here, so moving there passes.
        QTest::newRow("other letter case") << "data" << true << "Data" << false << "" << true;
        QTest::newRow("inside, not recursive") << "data" << true << "data/inner" << false << "" << true;
        // A folder inside the data folder is accepted only while "Recursive Folders" is off.
        QTest::newRow("inside, recursive")
            << "data" << true << "data/inner" << true
            << "The Move To Folder can not be inside the Data Folder when \"Recursive Folders\" is ticked." << false;
        QTest::newRow("another folder") << "data" << true << "done" << true << "" << true;
        // A folder with no files refuses Next without a message.
        QTest::newRow("folder without files") << "done" << false << "" << false << "" << false;
    }
    void ValidationOrder() {
        QFETCH(QString, dataFolder);
        QFETCH(bool, move);
        QFETCH(QString, moveTo);
        QFETCH(bool, recursive);
        QFETCH(QString, message);
        QFETCH(bool, valid);
        const test::TTempDir dir;
        const QString root = Q(dir.Path());
        fs::create_directories(dir.Path() / "data" / "inner");
        fs::create_directories(dir.Path() / "Data");
        fs::create_directories(dir.Path() / "done");
        // "link" resolves to "data", which the check must see through.
        fs::create_directory_symlink(dir.Path() / "data", dir.Path() / "link");
        dir.Write("data/a.xml", kOrders);
        TFolderPage folder;
        // An empty row leaves the edit empty; otherwise the name is joined to the temporary root.
        folder.page.DataFolderEdit()->setText(dataFolder.isEmpty() ? QString() : root + QLatin1Char('/') + dataFolder);
        if (recursive) folder.page.RecursiveBox()->click();
        if (move) folder.page.MoveFilesBox()->click();
        folder.page.MoveToFolderEdit()->setText(moveTo.isEmpty() ? QString() : root + QLatin1Char('/') + moveTo);
        QCOMPARE(folder.controller.Validate(), valid);
        // Only the "gone" row names a path, filled with the root.
        if (message.contains(QLatin1String("%1"))) message = message.arg(root);
        QCOMPARE(Informed(), message.isEmpty() ? QStringList{} : QStringList{message});
        if (valid) QCOMPARE(folder.page.FileCountLabel()->text(), QStringLiteral("Files : 1"));  // scanned on its own
    }

    void LoadingOptions() {
        const test::TTempDir dir;
        dir.Write("a.xml", kOrders);
        TFolderPage folder;
        // Loading options with no folder asks for one.
        folder.controller.LoadSessionOptions();
        QCOMPARE(Informed(), QStringList{"Please select a data folder."});
        m_prompt->Entries.clear();
        folder.options.SetDataFolder(dir.Path().string());
        folder.options.SetFilter("*.*");
        folder.options.SetRecursive(true);
        folder.options.SetMoveFiles(true);
        folder.options.SetMoveToFolder("/done");
        folder.options.Refresh();
        folder.controller.LoadSessionOptions();
        QCOMPARE(Informed(), QStringList{});
        QCOMPARE(folder.page.DataFolderEdit()->text(), Q(dir.Path()));
        QCOMPARE(folder.page.FilterCombo()->currentText(), QStringLiteral("*.*"));
        QVERIFY(folder.page.RecursiveBox()->isChecked());
        QVERIFY(folder.page.MoveToFolderEdit()->isEnabled());
        // Recursive with "*.*" still finds only a.xml.
        QCOMPARE(folder.page.FileCountLabel()->text(), QStringLiteral("Files : 1"));
        QCOMPARE(folder.page.FirstFileLabel()->text(), QStringLiteral("First File : ") + Q(dir.Path() / "a.xml"));
        QVERIFY(folder.page.PreviewHint()->ShownText().isEmpty());  // loading is no change
    }

    // A chooser starts in the folder last used for its kind, also on a page made later.
    void ChoosersStartWhereTheLastOneEnded() {
        // Records the start folder of each chooser and then answers with the next scripted choice.
        struct TStartPrompt : TScriptedPrompt {
            QStringList starts;
            std::optional<QString> ChooseFile(const QString& caption, const QString& filter, const QString& start,
                                              bool forSaving) override {
                starts << start;
                return TScriptedPrompt::ChooseFile(caption, filter, start, forSaving);
            }
            std::optional<QString> ChooseFolder(const QString& caption, const QString& start) override {
                starts << start;
                return TScriptedPrompt::ChooseFolder(caption, start);
            }
        } prompt;
        const TPromptOverride use(prompt);
        const test::TTempDir dir;
        const fs::path file = dir.Write("in/orders.xml", kOrders);
        fs::create_directories(dir.Path() / "folders" / "data");
        // The choices are used in order: the file first, then the folder.
        prompt.Choices = {Q(file), Q(dir.Path() / "folders" / "data")};
        {
            TXmlPage xml;
            xml.page.DataFileEdit()->Button()->click();
            TFolderPage folder;
            folder.page.DataFolderEdit()->Button()->click();
        }
        TXmlPage xml;
        xml.page.DataFileEdit()->Button()->click();
        TFolderPage folder;
        folder.page.DataFolderEdit()->Button()->click();
        // The first two starts belong to the first pages. On the later pages, the file chooser
        // starts in the chosen file's folder and the folder chooser starts at the chosen folder.
        QCOMPARE(prompt.starts.mid(2), (QStringList{Q(dir.Path() / "in"), Q(dir.Path() / "folders" / "data")}));
    }

    // ---- URL page ------------------------------------------------------------------------------
    void ProposedFile_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        // Traces: "data/" has an empty last part, giving "a". The query is cut before the last
        // part is taken, so "a/b" in it is ignored. ".rss" is replaced. Leading dots go.
        // Backslashes and the tab are dropped, not split on. ".." leaves nothing, giving "a".
        QTest::newRow("file") << "http://127.0.0.1/data/orders.xml" << "orders.xml";
        QTest::newRow("ending in a slash") << "http://127.0.0.1/data/" << "a.xml";
        QTest::newRow("host only") << "https://localhost" << "localhost.xml";
        QTest::newRow("query cut") << "http://127.0.0.1/feed.php?id=4&page=a/b" << "feed.xml";
        QTest::newRow("extension dropped") << "http://127.0.0.1/export.rss" << "export.xml";
        QTest::newRow("leading dots") << "http://127.0.0.1/..hidden.xml" << "hidden.xml";
        QTest::newRow("backslash and control characters") << "http://127.0.0.1/a\\..\\b\tc.xml" << "a..bc.xml";
        QTest::newRow("only dots") << "http://127.0.0.1/.." << "a.xml";
    }
    void ProposedFile() {
        QFETCH(QString, url);
        QFETCH(QString, name);
        // The folder is passed in, so the result does not depend on the environment.
        QCOMPARE(TOpenUrlDlg::ProposedFile(url, QStringLiteral("Xml"), QStringLiteral("/home/u/.config/Ostrella")),
                 QStringLiteral("/home/u/.config/Ostrella/") + name);
    }

    void TypingTheUrlProposesAFileInTheUserFolder() {
        TOpenUrlDlg page(QStringLiteral("Xml"));
        page.UrlEdit()->setFocus();
        // Typed key by key, as a user would type it.
        QTest::keyClicks(page.UrlEdit(), QStringLiteral("http://127.0.0.1/x/"));
        // Below the temporary per-user folder set in initTestCase.
        QCOMPARE(page.SaveToEdit()->text(), Q(m_home->Path() / "Ostrella" / "a.xml"));
        QCOMPARE(page.StopButton()->toolTip(), QStringLiteral("Stop Save"));
        // Stop is disabled while nothing is downloading.
        QVERIFY(!page.StopButton()->isEnabled());
        QCOMPARE(uitest::UnnamedControls(page), QStringList{});
    }

    void SaveFileChecks_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("no URL") << "" << "/tmp/x.xml" << "Please enter URL.";
        QTest::newRow("no file") << "http://127.0.0.1/x.xml" << "" << "Please enter \"Save To\" filename.";
    }
    void SaveFileChecks() {
        QFETCH(QString, url);
        QFETCH(QString, file);
        QFETCH(QString, message);
        TOpenUrlDlg page(QStringLiteral("Xml"));
        page.UrlEdit()->setText(url);
        page.SaveToEdit()->setText(file);
        page.SaveFileButton()->click();
        std::string fileName, fetched;
        QVERIFY(!page.FetchUrl(fileName, fetched));
        // Twice: once from Save File and once from FetchUrl, which runs the same checks.
        QCOMPARE(Informed(), (QStringList{message, message}));
    }

    void CompleteDownloadPassesNext_data() {
        QTest::addColumn<bool>("https");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }
    void CompleteDownloadPassesNext() {
        QFETCH(bool, https);
        REQUIRE_HTTP(web);
        const test::TTempDir dir;
        TOpenUrlDlg page(QStringLiteral("Xml"));
        const QString url = (https ? web.https : web.http) + QStringLiteral("/data.xml");
        const QString file = Q(dir.Path() / "data.xml");
        page.UrlEdit()->setText(url);
        page.SaveToEdit()->setText(file);
        std::string fileName, fetched;
        // Nothing fetched yet.
        QVERIFY(!page.FetchUrl(fileName, fetched));
        QCOMPARE(Informed(), QStringList{"File " + file + " not exists."});
        page.SaveFileButton()->click();
        // The bar shows a whole download.
        QVERIFY(page.ProgressFull());
        QCOMPARE(page.MessageLabel()->text(), QStringLiteral("Download Complete."));
        QCOMPARE(page.PercentLabel()->text(), QStringLiteral("100 %"));
        QVERIFY(page.SaveFileButton()->isEnabled());
        QVERIFY(!page.StopButton()->isEnabled());
        // After a complete download, Next passes and hands back the file and the URL.
        QVERIFY(page.FetchUrl(fileName, fetched));
        QCOMPARE(QString::fromStdString(fileName), file);
        QCOMPARE(QString::fromStdString(fetched), url);
        QVERIFY(test::ReadFileBytes(file.toStdString()).find("<orders>") != std::string::npos);
    }

    void FailedDownloadKeepsThePage() {
        REQUIRE_HTTP(web);
        const test::TTempDir dir;
        const fs::path file = dir.Write("old.xml", "<old/>");
        TOpenUrlDlg page(QStringLiteral("Xml"));
        // A path the server answers with status 404.
        page.UrlEdit()->setText(web.http + QStringLiteral("/status/404"));
        page.SaveToEdit()->setText(Q(file));
        page.SaveFileButton()->click();
        const QStringList errors = m_prompt->Texts(QStringLiteral("error"));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QStringLiteral("404")), qPrintable(errors[0]));
        m_prompt->Entries.clear();
        QCOMPARE(page.MessageLabel()->text(), QStringLiteral("Download Failed."));
        QVERIFY(!page.ProgressFull());
        QVERIFY(page.SaveFileButton()->isEnabled());
        QCOMPARE(test::ReadFileBytes(file), std::string("<old/>"));  // a failed download replaces nothing
    }

    void StopEndsASlowDownload() {
        REQUIRE_HTTP(web);
        const test::TTempDir dir;
        const fs::path file = dir.Write("old.xml", "<old/>");
        TOpenUrlDlg page(QStringLiteral("Xml"));
        page.show();
        page.UrlEdit()->setText(web.http + QStringLiteral("/slow?chunks=100&delay=0.05&size=100"));
        page.SaveToEdit()->setText(Q(file));
        bool stopEnabled = false;
        bool nextDisabled = false;
        // Stop once the first bytes have arrived.
        QTimer poll;
        connect(&poll, &QTimer::timeout, &page, [&] {
            // Waits until the first bytes have arrived and the download is still running, then
            // notes the buttons and stops it once.
            if (page.ProgressBar()->value() > 0 && page.Downloading()) {
                stopEnabled = page.StopButton()->isEnabled();
                nextDisabled = !page.NextButton()->isEnabled();
                page.StopButton()->click();
                poll.stop();
            }
        });
        poll.start(10);
        // The click returns only after the download ended through Stop.
        page.SaveFileButton()->click();
        QVERIFY(stopEnabled);
        QVERIFY(nextDisabled);
        QCOMPARE(page.MessageLabel()->text(), QStringLiteral("Download Stopped."));
        QVERIFY(!page.ProgressFull());
        // After the stop, Next is enabled again and Stop is disabled.
        QVERIFY(page.NextButton()->isEnabled());
        QVERIFY(!page.StopButton()->isEnabled());
        QCOMPARE(test::ReadFileBytes(file), std::string("<old/>"));
    }

    void NextFetchesAgainWhenTheBarIsNotFull() {
        REQUIRE_HTTP(web);
        const test::TTempDir dir;
        const fs::path file = dir.Write("data.xml", "<old/>");
        TOpenUrlDlg page(QStringLiteral("Xml"));
        // Fills the URL and file as a loaded session would. The bar is not full, so FetchUrl
        // downloads.
        page.ShowUrl((web.http + QStringLiteral("/data.xml")).toStdString(), file.string());
        std::string fileName, fetched;
        QVERIFY(page.FetchUrl(fileName, fetched));
        QVERIFY(test::ReadFileBytes(file).find("<orders>") != std::string::npos);
        // Stopped while fetching again: not complete, and the old file stays.
        const fs::path kept = dir.Write("kept.xml", "<kept/>");
        page.UrlEdit()->setText(web.http + QStringLiteral("/slow?chunks=100&delay=0.05&size=100"));
        page.SaveToEdit()->setText(Q(kept));
        QTimer poll;
        connect(&poll, &QTimer::timeout, &page, [&] {
            // Stops through the method rather than the button.
            if (page.ProgressBar()->value() > 0) page.StopDownload();
        });
        poll.start(10);
        // The bar is not full, so FetchUrl downloads again. The stop makes it refuse with a
        // message.
        QVERIFY(!page.FetchUrl(fileName, fetched));
        QCOMPARE(Informed(), QStringList{"Download not complete, please try again."});
        QCOMPARE(test::ReadFileBytes(kept), std::string("<kept/>"));
    }

    // ---- progress monitor ----------------------------------------------------------------------
    void MonitorTexts() {
        QProgressBar bar;
        QLabel status, percent, message;
        TGUIProgressMonitor monitor(&bar, &status, &percent, &message);
        monitor.SetUnitWord(QStringLiteral("bytes"));
        // With a total of 200, progress 50 puts the bar at 50 and the percent at 50/200 = 25 %.
        monitor.SetTotal(200);
        monitor.Progress(50);
        QCOMPARE(bar.value(), 50);
        QCOMPARE(percent.text(), QStringLiteral("25 %"));
        QVERIFY2(status.text().startsWith(QStringLiteral("50 bytes / 200 bytes    Elapsed: 00:00:0")), qPrintable(status.text()));
        QVERIFY(status.text().contains(QStringLiteral("    Remaining: ")));
        monitor.SetStep(7);
        monitor.Progress(60);  // not a multiple of the step
        // 60 is not a multiple of 7, so the bar stays at 50.
        QCOMPARE(bar.value(), 50);
        monitor.SetStep(1);
        // An unknown total keeps the bar's maximum one above the progress (31 for 30), so it never
        // looks full; the status shows "> 30".
        monitor.SetTotal(-1);
        monitor.Progress(30);
        QVERIFY(monitor.TotalUnknown());
        QCOMPARE(bar.maximum(), 31);
        QVERIFY(status.text().startsWith(QStringLiteral("30 bytes / > 30 bytes")));
        // Finish sets both the maximum and the value to the final count.
        monitor.Finish(40);
        QCOMPARE(bar.maximum(), 40);
        QCOMPARE(bar.value(), 40);
        monitor.SetMessage("Download Complete.");
        // The message is also the label's tooltip.
        QCOMPARE(message.toolTip(), QStringLiteral("Download Complete."));
        monitor.AppendStatus(QStringLiteral("Total Records: 3"));
        QVERIFY(status.text().endsWith(QStringLiteral("    Total Records: 3")));
        monitor.Reset();
        QCOMPARE(bar.value(), 0);
        // Reset empties every text and the bar.
        QCOMPARE(status.text() + percent.text() + message.text(), QString());
    }

    // ---- the wizards ---------------------------------------------------------------------------
    void OneToOneFileReachesTheDestination() {
        const test::TTempDir dir;
        const fs::path file = dir.Write("orders.xml", kOrders);
        auto options = TConvertTypeOptions::FromConvertType("XmlToTable");
        options->SourceStoreType = "File";
        T1To1Wizard wizard(*options, *m_sessions, m_factory);
        // Four pages when the source is a file.
        QCOMPARE(wizard.Pages().size(), std::size_t(4));
        auto* page = qobject_cast<TOpenXmlDlg*>(wizard.SourcePage());
        QVERIFY(page != nullptr);
        // The wizard gives the page its step title in place of the page's own title.
        QCOMPARE(page->windowTitle(), QStringLiteral("Source"));
        QVERIFY(page->BackButton()->isHidden());
        wizard.Host().ShowPage(page);
        // Without a file, Next informs and stays on the page.
        page->NextButton()->click();
        QCOMPARE(Informed(), QStringList{"Please select data file."});
        QCOMPARE(wizard.Host().CurrentPage(), page);
        page->DataFileEdit()->setText(Q(file));
        emit page->DataFileEdit()->editingFinished();
        page->NextButton()->click();
        QCOMPARE(wizard.Host().CurrentPage(), wizard.DestPage());
        // The session's source options hold what the page chose.
        const auto& source = dynamic_cast<const TXmlSourceOptions&>(wizard.Session().SourceSet().SourceOptions());
        QCOMPARE(QString::fromStdString(source.SourceFile()), Q(file));
        QCOMPARE(QString::fromStdString(source.DataItem()), QStringLiteral("<orders>|<order>"));
    }

    // "Cancel" while the first pass of a big file runs: the pass ends first, then the wizard.
    void CancelDuringTheFirstPassStopsItAndClosesTheWizard() {
        const test::TTempDir dir;
        const fs::path big = dir.Write("big.xml", ManyOrders(150000));
        const TStreamEveryFile streamAll;
        TXmlSourceView::SetBackgroundThreshold(0);
        auto options = TConvertTypeOptions::FromConvertType("XmlToTable");
        options->SourceStoreType = "File";
        T1To1Wizard wizard(*options, *m_sessions, m_factory);
        auto* page = qobject_cast<TOpenXmlDlg*>(wizard.SourcePage());
        QVERIFY(page != nullptr);
        bool cancelled = false;
        QTimer poll;
        // Waits until the pass shows Stop, then clicks Cancel once.
        connect(&poll, &QTimer::timeout, page, [&] {
            if (!page->StopButton()->isVisible()) return;
            poll.stop();
            QTest::mouseClick(page->CancelButton(), Qt::LeftButton);
            cancelled = true;
        });
        // Run blocks in a modal loop, so the file is set from inside it.
        uitest::WhenModal([&](QWidget*) {
            poll.start(1);
            page->DataFileEdit()->setText(Q(big));
            emit page->DataFileEdit()->editingFinished();
        });
        wizard.Run();
        // The threshold is set back only after Run has returned.
        TXmlSourceView::SetBackgroundThreshold(8 * 1024 * 1024);
        QVERIFY(cancelled);
        QVERIFY(!wizard.Host().isVisible());
        QCOMPARE(page->NodesTree()->topLevelItemCount(), 0);
        QCOMPARE(page->MessageLabel()->text(), QStringLiteral("Reading stopped: the file was not read to its end."));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void OneToOneUrlReachesTheDestination() {
        REQUIRE_HTTP(web);
        const test::TTempDir dir;
        auto options = TConvertTypeOptions::FromConvertType("XmlToTable");
        options->SourceStoreType = "Url";
        T1To1Wizard wizard(*options, *m_sessions, m_factory);
        // Five steps: the URL page comes before the source page.
        QCOMPARE(wizard.Steps().size(), std::size_t(5));
        auto* urlPage = qobject_cast<TOpenUrlDlg*>(wizard.UrlPage());
        QVERIFY(urlPage != nullptr);
        QVERIFY(urlPage->BackButton()->isHidden());
        QCOMPARE(wizard.SourcePage()->windowTitle(), QStringLiteral("Source"));
        // The URL page is first and has no Back; the source page after it does.
        QVERIFY(!wizard.SourcePage()->BackButton()->isHidden());
        wizard.Host().ShowPage(urlPage);
        const QString url = web.http + QStringLiteral("/data.xml");
        urlPage->UrlEdit()->setText(url);
        urlPage->SaveToEdit()->setText(Q(dir.Path() / "web.xml"));
        // The download finishes inside the click, then Next moves to the source page with the
        // saved file read and its <order> node selected.
        urlPage->SaveFileButton()->click();
        urlPage->NextButton()->click();
        QCOMPARE(wizard.Host().CurrentPage(), wizard.SourcePage());
        auto* page = qobject_cast<TOpenXmlDlg*>(wizard.SourcePage());
        QCOMPARE(page->DataFileEdit()->text(), Q(dir.Path() / "web.xml"));
        QCOMPARE(page->NodesTree()->currentItem()->text(0), QStringLiteral("<order>"));
        // The session keeps the URL as the source's "Url" parameter.
        QCOMPARE(QString::fromStdString(wizard.Session().SourceSet().SourceOptions().GetParam("Url")), url);
        page->NextButton()->click();
        QCOMPARE(wizard.Host().CurrentPage(), wizard.DestPage());
    }

    void NToOneReachesTheDestination() {
        const test::TTempDir dir;
        // b.xml is written first, yet a.xml becomes the first file.
        dir.Write("b.xml", kOrders);
        dir.Write("a.xml", kOrders);
        auto options = TConvertTypeOptions::FromConvertType("XmlSetToTable");
        TNTo1Wizard wizard(*options, *m_sessions, m_factory);
        auto* folderPage = qobject_cast<TOpenFolderDlg*>(wizard.FolderPage());
        auto* firstPage = qobject_cast<TOpenXmlDlg*>(wizard.FirstFilePage());
        QVERIFY(folderPage != nullptr);
        QVERIFY(firstPage != nullptr);
        QVERIFY(folderPage->BackButton()->isHidden());
        QCOMPARE(folderPage->FilterCombo()->currentText(), QStringLiteral("*.xml"));
        // The first file comes from the folder, so its edit is disabled.
        QVERIFY(!firstPage->DataFileEdit()->isEnabled());
        wizard.Host().ShowPage(folderPage);
        folderPage->NextButton()->click();
        QCOMPARE(Informed(), QStringList{"Please select data folder."});
        QCOMPARE(wizard.Host().CurrentPage(), folderPage);
        folderPage->DataFolderEdit()->setText(Q(dir.Path()));
        folderPage->NextButton()->click();  // scans on its own
        QCOMPARE(wizard.Host().CurrentPage(), firstPage);
        QCOMPARE(firstPage->DataFileEdit()->text(), Q(dir.Path() / "a.xml"));
        QCOMPARE(firstPage->NodesTree()->currentItem()->text(0), QStringLiteral("<order>"));
        firstPage->SublevelCombo()->setCurrentText(QStringLiteral("2"));
        // Back and on again: the first file's choices stay.
        firstPage->BackButton()->click();
        folderPage->NextButton()->click();
        QCOMPARE(firstPage->SublevelCombo()->currentText(), QStringLiteral("2"));
        firstPage->NextButton()->click();
        QCOMPARE(wizard.Host().CurrentPage(), wizard.DestPage());
        auto& set = dynamic_cast<TNItemSourceSetOptions&>(wizard.Session().SourceSet());
        QCOMPARE(set.ItemCount(), 2);
        const auto& source = dynamic_cast<const TXmlSourceOptions&>(set.SourceOptions());
        QCOMPARE(QString::fromStdString(source.SourceFile()), Q(dir.Path() / "a.xml"));
        QCOMPARE(source.Sublevel(), 2);
        // The only inform is the missing-folder message from the first Next.
        QCOMPARE(Informed().size(), 1);
    }

    // A big first file of a folder is read on the first-file page, in sight: its progress and
    // Stop show there while the folder page is already gone.
    void NToOneReadsABigFirstFileInSight() {
        const test::TTempDir dir;
        // 20000 orders, enough for Stop to appear during the first pass.
        dir.Write("a.xml", ManyOrders(20000));
        const TStreamEveryFile streamAll;
        TXmlSourceView::SetBackgroundThreshold(0);
        auto options = TConvertTypeOptions::FromConvertType("XmlSetToTable");
        TNTo1Wizard wizard(*options, *m_sessions, m_factory);
        auto* folderPage = qobject_cast<TOpenFolderDlg*>(wizard.FolderPage());
        auto* firstPage = qobject_cast<TOpenXmlDlg*>(wizard.FirstFilePage());
        wizard.Host().show();
        wizard.Host().ShowPage(folderPage);
        folderPage->DataFolderEdit()->setText(Q(dir.Path()));
        bool seen = false;
        QTimer poll;
        // A zero interval checks on every pass of the event loop. When Stop appears, it notes
        // whether the first-file page is current with its bar showing.
        connect(&poll, &QTimer::timeout, firstPage, [&] {
            if (firstPage->StopButton()->isHidden()) return;
            poll.stop();
            seen = wizard.Host().CurrentPage() == firstPage && firstPage->StopButton()->isVisible() &&
                   firstPage->ReadProgress()->isVisible();
        });
        poll.start(0);
        // Returns after the folder scan and the first file's pass.
        folderPage->NextButton()->click();
        poll.stop();
        TXmlSourceView::SetBackgroundThreshold(8 * 1024 * 1024);
        wizard.Host().hide();
        QVERIFY(seen);
        QCOMPARE(wizard.Host().CurrentPage(), firstPage);
        QCOMPARE(firstPage->NodesTree()->currentItem()->text(0), QStringLiteral("<order>"));
        QVERIFY(firstPage->StopButton()->isHidden());
    }

    // While downloading, Esc does nothing and closing the wizard stops the download first.
    void ClosingTheWizardStopsTheDownload() {
        REQUIRE_HTTP(web);
        const test::TTempDir dir;
        auto options = TConvertTypeOptions::FromConvertType("XmlToTable");
        options->SourceStoreType = "Url";
        T1To1Wizard wizard(*options, *m_sessions, m_factory);
        auto* urlPage = qobject_cast<TOpenUrlDlg*>(wizard.UrlPage());
        urlPage->UrlEdit()->setText(web.http + QStringLiteral("/slow?chunks=200&delay=0.05&size=100"));
        urlPage->SaveToEdit()->setText(Q(dir.Path() / "slow.xml"));
        bool escIgnored = false;
        bool closed = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, urlPage, [&] {
            // Waits for the first bytes of a running download.
            if (urlPage->ProgressBar()->value() == 0 || !urlPage->Downloading()) return;
            poll.stop();
            // Esc must leave the wizard open and the download running.
            QTest::keyClick(&wizard.Host(), Qt::Key_Escape);
            escIgnored = wizard.Host().isVisible() && urlPage->Downloading();
            // Closing stops the download before the wizard goes, so no file is left at the "Save
            // To" path.
            wizard.Host().close();
            closed = true;
        });
        uitest::WhenModal([&](QWidget*) {
            poll.start(10);
            urlPage->SaveFileButton()->click();
        });
        wizard.Run();
        QVERIFY(closed);
        QVERIFY(escIgnored);
        QVERIFY(!wizard.Host().isVisible());
        QCOMPARE(urlPage->MessageLabel()->text(), QStringLiteral("Download Stopped."));
        QVERIFY(!fs::exists(dir.Path() / "slow.xml"));
    }

    void SavedUrlSessionOpensAtTheUrlPage() {
        const test::TTempDir dir;
        const fs::path data = dir.Write("web.xml", kOrders);
        // As the engine writes it: the URL, and no source store type.
        const fs::path session = dir.Write("web.xif", "[Load]\r\nConvertType=XmlToTable\r\nSourceType=Xml\r\nDestType=Table\r\n"
                                                      "SourceStoreType=\r\nSourceFile=" + data.string() +
                                                      "\r\nSourceUrl=http://127.0.0.1:9/web.xml\r\nDataItem=<orders>|<order>\r\n");
        // The empty store type together with a source URL loads as "Url".
        TIniFile ini(session);
        auto options = TConvertTypeOptions::FromConvertType("XmlToTable");
        options->LoadFromFile(ini, "Load");
        QCOMPARE(QString::fromStdString(options->SourceStoreType), QStringLiteral("Url"));
        T1To1Wizard wizard(*options, *m_sessions, m_factory);
        auto* urlPage = qobject_cast<TOpenUrlDlg*>(wizard.UrlPage());
        QVERIFY(urlPage != nullptr);
        QString shown;
        // Notes the page shown first, then finishes the wizard.
        uitest::WhenModal([&](QWidget*) {
            shown = wizard.Host().CurrentPage()->objectName();
            wizard.Host().Finish();
        });
        wizard.RunFromFile(session.string());
        QCOMPARE(shown, QStringLiteral("OpenUrlDlg"));
        QCOMPARE(urlPage->UrlEdit()->text(), QStringLiteral("http://127.0.0.1:9/web.xml"));
        // The data file exists, so the page shows the stored URL and file without downloading.
        QCOMPARE(urlPage->SaveToEdit()->text(), Q(data));
    }
};

// Creates the application and runs the slots in order. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TSourceTest)
#include "USourceTest.moc"
