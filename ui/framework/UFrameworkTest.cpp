// Tests of the page framework: binding by name, muting, controller call order and error
// wrapping, the change wirings of the view configuration, and the wizards on fixture pages.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "app/UConvertSessionObjectFactory.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/USetOptions.h"
#include "persistence/UUserStateStore.h"
#include "source/UFolderChoiceOptions.h"
#include "source/USourceOptions.h"
#include "testsupport/UTestSupport.h"
#include "ui/framework/UConvertSessionViewConfiguration.h"
#include "ui/framework/UConvertWizard.h"
#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UDataConvertView.h"
#include "ui/framework/UUIObjectFactory.h"
#include "ui/framework/UUIPackage.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/kit/UPrompt.h"
#include "ui/testing/UAccessibility.h"
#include "ui/testing/ULogCapture.h"
#include "ui/testing/UModalDriver.h"
#include "util/UErrors.h"
#include "writer/UDestOptions.h"

using namespace ostrella;
using namespace ostrella::ui;

namespace {

// ---- fixtures -------------------------------------------------------------------------------

// What the fixture controllers and pages were asked, in order ("Source.LoadOptions").
QStringList g_journal;

// A package with one required and one optional control.
class TFixturePackage : public TUIPackage {
public:
    // Required throws when edtDataFile is missing or has another class. Optional leaves
    // lblFirstFile null when there is no such control, as the Binds rows show.
    void Bind(QWidget& form) override {
        edtDataFile = Required<QLineEdit>(form, QStringLiteral("edtDataFile"));
        lblFirstFile = Optional<QLabel>(form, QStringLiteral("lblFirstFile"));
    }
    std::string ClassName() const override { return "TFixturePackage"; }
    QLineEdit* edtDataFile = nullptr;
    QLabel* lblFirstFile = nullptr;
};

class TFixtureView : public TDataConvertView {
public:
    // The event is registered under the key "edtDataFile.OnChange". The handler reports the edit
    // control as sender, which ControllerCallOrder expects to reach the controller's listener.
    explicit TFixtureView(TFixturePackage& package) : m_package(package) {
        RegisterEvent(package.edtDataFile, QStringLiteral("OnChange"), &QLineEdit::textChanged,
                      [this] { NotifyChange(m_package.edtDataFile); });
    }
    // The guard detaches the registered handler while setText runs, so the view filling its own
    // control is not counted as a user edit. Qt's textChanged still fires.
    void Show(const QString& text) {
        const TMuteGuard muted(*this);
        m_package.edtDataFile->setText(text);
    }
    TFixturePackage& m_package;
};

// Records every call; the flags make it fail where a test wants it to.
class TRecController : public TDataConvertController {
public:
    // Each instance enters a static registry under its name, so tests can reach controllers that
    // the factory built. A later instance with the same name takes over that entry. The destructor
    // removes the name.
    explicit TRecController(QString name, bool withView = false) : m_name(std::move(name)), m_withView(withView) {
        Live()[m_name] = this;
    }
    ~TRecController() override { Live().erase(m_name); }
    // This is a function-local static, so the map exists before the first fixture controller is
    // built.
    static std::map<QString, TRecController*>& Live() {
        static std::map<QString, TRecController*> live;
        return live;
    }
    // map::at throws std::out_of_range when no controller of that name is alive.
    static TRecController& Get(const QString& name) { return *Live().at(name); }

    // The call is recorded before the possible throw, so the journal shows it even when it fails.
    // An empty FailSave means success.
    void SaveOptions() override {
        Rec("SaveOptions");
        if (!FailSave.empty()) throw EOstrellaError(FailSave);
    }
    void LoadOptions() override {
        Rec("LoadOptions");
        if (!FailLoad.empty()) throw EOstrellaError(FailLoad);
    }
    // A view is built only when withView is set, and building it needs a TFixturePackage.
    // ControllerSetupErrors relies on that cast failing for another package.
    void CreateView() override {
        Rec("CreateView");
        if (m_withView) SetView(std::make_unique<TFixtureView>(PackageAs<TFixturePackage>("TFixturePackage")));
    }
    bool ValidateOptions() override {
        Rec("ValidateOptions");
        return Valid;
    }
    // The base behaviour of keeping the pointer stays. Then the options' class name is recorded,
    // or "null".
    void SetOptions(TDataConvertModel* options) override {
        TDataConvertController::SetOptions(options);
        Rec("SetOptions " + (options ? QString::fromStdString(options->ClassName()) : QStringLiteral("null")));
    }
    // The "TRec" prefix is what the wrapped error logs show, e.g. "Class:
    // TRecB.LoadSessionOptions, bad value".
    std::string ClassName() const override { return "TRec" + m_name.toStdString(); }
    void SetSourceOptions(TDataConvertModel* options) override {
        Rec("SetSourceOptions " + (options ? QString::fromStdString(options->ClassName()) : QStringLiteral("null")));
    }
    void SetSession(TConvertSession*) override { Rec("SetSession"); }
    void SourceChanged() override { Rec("SourceChanged"); }
    void DestChanged() override { Rec("DestChanged"); }
    void FieldMapChanged() override { Rec("FieldMapChanged"); }
    void RunEnded() override { Rec("RunEnded"); }
    void RunSession() override { Rec("RunSession"); }
    void Stop() override { Rec("Stop"); }
    void RefreshFileList() override { Rec("RefreshFileList"); }
    void SetDataFile(const std::string& file, const std::string& url) override {
        Rec("SetDataFile " + QString::fromStdString(file) + " " + QString::fromStdString(url));
    }
    void AddSub(TDataConvertController& sub) { AddSubController(sub); }

    bool Valid = true;
    std::string FailSave;
    std::string FailLoad;

private:
    // Entries have the form name + "." + call, e.g. "Source.LoadOptions". Calls filters them by
    // prefix.
    void Rec(const QString& call) const { g_journal << m_name + QLatin1Char('.') + call; }
    QString m_name;
    bool m_withView;
};

// A parent that hands its package to its sub-controllers.
class TRecParent : public TRecController {
public:
    using TRecController::TRecController;
    // Overriding this lifts the base check, so sub-controllers are allowed. Each sub-controller is
    // given the parent's whole package.
    void InitUIForSubControllers() override {
        for (TDataConvertController* sub : SubControllers()) sub->Init(*Package());
    }
};

// A page of a role; it holds the controls the fixture packages look for.
class TFixturePage : public TWizardDlg {
public:
    // The page is named "Fixture" + role + "Dlg". The edit placed in its content area carries the
    // name that TFixturePackage requires.
    explicit TFixturePage(const QString& role) : m_role(role) {
        setObjectName(QStringLiteral("Fixture") + role + QStringLiteral("Dlg"));
        auto* edit = new QLineEdit(ContentArea());
        edit->setObjectName(QStringLiteral("edtDataFile"));
    }
    void SetSession(TConvertSession*) override { g_journal << m_role + QStringLiteral(".SetSession"); }
    void SetRunning(bool running) override {
        g_journal << m_role + (running ? QStringLiteral(".Running") : QStringLiteral(".Idle"));
    }
    // Both outputs are always filled, and the result comes only from FetchSucceeds. A test can
    // therefore make the fetch fail even though the outputs are set.
    bool FetchUrl(std::string& fileName, std::string& url) override {
        g_journal << m_role + QStringLiteral(".FetchUrl");
        fileName = "/tmp/download.xml";
        url = "http://127.0.0.1/data.xml";
        return FetchSucceeds;
    }
    void ShowUrl(const std::string& url, const std::string& file) override {
        g_journal << m_role + QStringLiteral(".ShowUrl ") + QString::fromStdString(url) + QLatin1Char(' ') +
                         QString::fromStdString(file);
    }
    static inline bool FetchSucceeds = true;

private:
    QString m_role;
};

// Registers fixture pages for every role, a fixture package for every package role and a
// recording controller for every controller role.
void RegisterFixtures(TUIObjectFactory& factory, const char* skipDialog = "") {
    // The factory is cleared first, so no registration from an earlier test survives.
    factory.Clear();
    // skipDialog leaves one role without a page. FactoryErrors uses "Url" to get "Error
    // ItemType/DlgType: Xml/Url".
    for (const char* role : {"Url", "Source", "SourceSet", "SourceFirst", "Dest", "Summary", "Convert"})
        if (std::string_view(role) != skipDialog)
            factory.RegisterDialog(role, "*", [role] { return std::make_unique<TFixturePage>(QString::fromLatin1(role)); });
    const auto package = [] { return std::make_unique<TFixturePackage>(); };
    // Source packages are registered under "Xml", destination-side packages under "Table", and the
    // rest under an empty type. One maker of TFixturePackage serves all of them.
    for (auto role : {kRoleSourceUIPackage, kRoleSourceSetChoiceUIPackage})
        factory.RegisterPackage(role, "Xml", package);
    for (auto role : {kRoleDestUIPackage, kRoleFieldMapUIPackage, kRolePreviewUIPackage})
        factory.RegisterPackage(role, "Table", package);
    for (auto role : {kRoleRowsSelectUIPackage, kRoleExecuteUIPackage, kRoleNItemExecuteUIPackage, kRoleMiscUIPackage})
        factory.RegisterPackage(role, "", package);
    // This returns one maker per name. Every call of the maker builds a fresh TRecController,
    // which registers itself under that name in Live.
    const auto controller = [](const char* name) {
        return [name] { return std::make_unique<TRecController>(QString::fromLatin1(name)); };
    };
    factory.RegisterController(kRoleSourceController, "Xml", controller("Source"));
    factory.RegisterController(kRoleSourceSetChoiceController, "Xml", controller("Choice"));
    factory.RegisterController(kRoleDestController, "Table", controller("Dest"));
    factory.RegisterController(kRoleFieldMapController, "Table", controller("FieldMap"));
    factory.RegisterController(kRolePreviewController, "Table", controller("Preview"));
    factory.RegisterController(kRoleItemMapController, "", controller("ItemMap"));
    factory.RegisterController(kRoleRowsSelectController, "", controller("RowsSelect"));
    factory.RegisterController(kRoleExecuteController, "", controller("Execute"));
    // Both execute roles record as "Execute", so tests read either one under the same name.
    factory.RegisterController(kRoleNItemExecuteController, "", controller("Execute"));
    factory.RegisterController(kRoleMiscController, "", controller("Misc"));
}

// An empty prefix returns the whole journal, which tests then filter, e.g. with ".LoadOptions".
QStringList Calls(const QString& prefix) {
    QStringList calls;
    for (const QString& call : g_journal)
        if (call.startsWith(prefix)) calls << call;
    return calls;
}

// The store type changes the wizard's pages: "Url" adds a leading Url step in StepTables.
std::unique_ptr<TConvertTypeOptions> TypeOptions(const char* convertType, const char* storeType = "File") {
    auto options = TConvertTypeOptions::FromConvertType(convertType);
    options->SourceStoreType = storeType;
    return options;
}

// This drops the "&" mnemonic marker, so "&Back" compares equal to "Back".
QString ButtonText(QPushButton* button) { return button->text().remove(QLatin1Char('&')); }

}  // namespace

// Each test runs between init and cleanup. m_sessions lives for the whole test case, while
// m_factory is filled with fixtures again before every test.
class TFrameworkTest : public QObject {
    Q_OBJECT
    TUIObjectFactory m_factory;
    std::unique_ptr<TXmlToDBSessionObjectFactory> m_sessions;
    std::unique_ptr<TScriptedPrompt> m_prompt;
    std::unique_ptr<TPromptOverride> m_usePrompt;

private slots:
    // The error texts are read before the override is dropped, then compared, so any error prompt
    // shown during the test makes it fail here.
    void cleanup() {
        const QStringList errors = m_prompt->Texts("error");
        m_usePrompt.reset();
        QCOMPARE(errors, QStringList{});
    }
    void initTestCase() { m_sessions = std::make_unique<TXmlToDBSessionObjectFactory>(); }
    void init() {
        // No real message box may block a test; any error shown is a failure (see cleanup).
        m_prompt = std::make_unique<TScriptedPrompt>();
        m_usePrompt = std::make_unique<TPromptOverride>(*m_prompt);
        // Every test starts with an empty journal, a fetch that succeeds and freshly registered
        // fixtures.
        g_journal.clear();
        TFixturePage::FetchSucceeds = true;
        RegisterFixtures(m_factory);
    }

    // ---- binding ----
    void Binds_data() {
        QTest::addColumn<QString>("controlName");
        QTest::addColumn<bool>("asCombo");
        QTest::addColumn<bool>("withLabel");
        QTest::addColumn<QString>("error");
        // These rows show that lookup ignores letter case ("EDTDATAFILE" still binds) and that
        // without a label the optional lblFirstFile stays null.
        QTest::newRow("found") << "edtDataFile" << false << true << "";
        QTest::newRow("other letter case") << "EDTDATAFILE" << false << false << "";
        // The message names the control that was looked for and the form's object name.
        QTest::newRow("missing") << "edtOther" << false << false << "Can not find 'edtDataFile' in 'OpenXmlDlg'";
        QTest::newRow("wrong class") << "edtDataFile" << true << false
                                     << "Cast Error: QObject to QLineEdit, Real type: QComboBox";
    }
    void Binds() {
        QFETCH(QString, controlName);
        QFETCH(bool, asCombo);
        QFETCH(bool, withLabel);
        QFETCH(QString, error);
        // The form's name is fixed so the missing-control message is predictable.
        QWidget form;
        form.setObjectName(QStringLiteral("OpenXmlDlg"));
        auto* inner = new QWidget(&form);  // controls are found at any depth
        QWidget* control = asCombo ? static_cast<QWidget*>(new QComboBox(inner)) : new QLineEdit(inner);
        control->setObjectName(controlName);
        if (withLabel) (new QLabel(inner))->setObjectName(QStringLiteral("lblFirstFile"));
        TFixturePackage package;
        // A row that expects an error must throw. If the checks are reached with a non-empty
        // error, the row fails.
        try {
            package.Bind(form);
            QVERIFY2(error.isEmpty(), "no error raised");
            QCOMPARE(package.edtDataFile, control);
            QCOMPARE(package.lblFirstFile != nullptr, withLabel);
        } catch (const EOstrellaError& e) {
            QCOMPARE(QString::fromStdString(e.what()), error);
        }
    }

    // ---- views ----
    void MutingDetachesOnlyTheRegisteredHandlers() {
        QWidget form;
        auto* edit = new QLineEdit(&form);
        edit->setObjectName(QStringLiteral("edtDataFile"));
        TFixturePackage package;
        package.Bind(form);
        // Exactly one event is registered, under the control name + ".OnChange".
        TFixtureView view(package);
        QCOMPARE(view.EventKeys(), std::vector<QString>{QStringLiteral("edtDataFile.OnChange")});
        int changes = 0;
        view.SetOnChange([&changes](QObject*) { ++changes; });
        QSignalSpy qtSignal(edit, &QLineEdit::textChanged);

        // Here the edit is unmuted, so the callback counts one change. Show then mutes, so the
        // count stays at 1 while the spy counts both text changes.
        edit->setText(QStringLiteral("a"));
        QCOMPARE(changes, 1);
        view.Show(QStringLiteral("b"));  // filled by the view itself
        QCOMPARE(changes, 1);
        QCOMPARE(qtSignal.count(), 2);  // Qt's own signal still runs
        QVERIFY(!view.Muted());
        // keyClick types a character as a user would, so the edit goes through the handler that
        // was reattached after Show.
        QTest::keyClick(edit, Qt::Key_X);  // a user edit after unmuting reaches the controller
        QCOMPARE(changes, 2);

        // An exception while muted cannot leave the view muted.
        try {
            // The guard's destructor runs during unwinding, so the view is unmuted again. The
            // setText inside the guard is not counted, and changes stays at 2.
            const TMuteGuard muted(view);
            edit->setText(QStringLiteral("c"));
            throw std::runtime_error("fill failed");
        } catch (const std::runtime_error&) {
        }
        QVERIFY(!view.Muted());
        QCOMPARE(changes, 2);
        // A nested guard leaves an outer mute alone.
        view.MuteEvents();
        { const TMuteGuard inner(view); }
        // The inner guard found the view already muted and left it muted on exit.
        QVERIFY(view.Muted());
        view.UnmuteEvents();
        // Once the view is unmuted explicitly, the handler fires again, taking changes from 2 to
        // 3.
        edit->setText(QStringLiteral("d"));
        QCOMPARE(changes, 3);
    }

    // ---- controllers ----
    void ControllerCallOrder() {
        QWidget form;
        (new QLineEdit(&form))->setObjectName(QStringLiteral("edtDataFile"));
        TFixturePackage package;
        package.Bind(form);
        // Only the parent has a view, so a user edit can be traced through its ViewChanged. A and
        // B have no view.
        TRecParent parent(QStringLiteral("P"), true);
        TRecController first(QStringLiteral("A"));
        TRecController second(QStringLiteral("B"));
        parent.AddSub(first);
        parent.AddSub(second);
        // lastSender starts at the form, so the null sender that Commit passes can be detected.
        QObject* lastSender = &form;
        int notified = 0;
        parent.SetChangeListener([&](QObject* sender) {
            ++notified;
            lastSender = sender;
        });
        parent.Init(package);
        // Init builds P's view before TRecParent initialises A and B.
        QCOMPARE(g_journal, (QStringList{"P.CreateView", "A.CreateView", "B.CreateView"}));

        g_journal.clear();
        parent.LoadSessionOptions();
        // Loading runs the parent first; the save check below runs the children first.
        QCOMPARE(g_journal, (QStringList{"P.LoadOptions", "A.LoadOptions", "B.LoadOptions"}));
        g_journal.clear();
        parent.SaveSessionOptions();
        QCOMPARE(g_journal, (QStringList{"A.SaveOptions", "B.SaveOptions", "P.SaveOptions"}));

        g_journal.clear();
        // With A failing, B's ValidateOptions never runs. P's view passes by default.
        first.Valid = false;
        QVERIFY(!parent.Validate());
        QCOMPARE(g_journal, (QStringList{"P.ValidateOptions", "A.ValidateOptions"}));

        g_journal.clear();
        // Commit saves in save order and notifies exactly once, with a null sender.
        parent.Commit();
        QCOMPARE(g_journal, (QStringList{"A.SaveOptions", "B.SaveOptions", "P.SaveOptions"}));
        QCOMPARE(notified, 1);
        QCOMPARE(lastSender, nullptr);

        // A user edit: SaveOptions, then the listener with the control as sender.
        g_journal.clear();
        package.edtDataFile->setText(QStringLiteral("x.xml"));
        // Only the parent's SaveOptions runs, because ViewChanged saves just the controller whose
        // view changed.
        QCOMPARE(g_journal, QStringList{"P.SaveOptions"});
        QCOMPARE(notified, 2);
        QCOMPARE(lastSender, package.edtDataFile);
    }

    void ControllerErrorsAreWrapped_data() {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("load") << true << "Can not load session" << "Class: TRecB.LoadSessionOptions, bad value";
        QTest::newRow("save") << false << "Can not save session" << "Class: TRecB.SaveSessionOptions, bad value";
    }
    void ControllerErrorsAreWrapped() {
        QFETCH(bool, loading);
        QFETCH(QString, message);
        QFETCH(QString, logLine);
        TRecController sub(QStringLiteral("B"));
        (loading ? sub.FailLoad : sub.FailSave) = "bad value";
        // Log output is captured for the rest of the test, so the error line can be checked after
        // the throw.
        const uitest::TLogCapture log;
        try {
            // This is a single controller without a parent: there is one wrapping level and one
            // log line.
            loading ? sub.LoadSessionOptions() : sub.SaveSessionOptions();
            QFAIL("no error raised");
        } catch (const EOstrellaError& e) {
            QCOMPARE(QString::fromStdString(e.what()), message);
        }
        QVERIFY2(log.HasLine("[error]", logLine.toStdString()), log.Text().c_str());
    }

    void ControllerSetupErrors() {
        TRecController parent(QStringLiteral("P"), true);
        TRecController sub(QStringLiteral("A"));
        parent.AddSub(sub);
        // A TPartUIPackage is not a TFixturePackage, so the PackageAs in CreateView throws before
        // InitUIForSubControllers is reached.
        TPartUIPackage part;
        try {
            parent.Init(part);
            QFAIL("no error raised");
        } catch (const EOstrellaError& e) {
            QCOMPARE(QString::fromStdString(e.what()),
                     QStringLiteral("Cast Error: TUIPackage to TFixturePackage, Real type: TPartUIPackage"));
        }
        // Q has no view, so Init reaches the base InitUIForSubControllers, which throws because Q
        // has the sub-controller A.
        TRecController plain(QStringLiteral("Q"));
        plain.AddSub(sub);
        try {
            plain.Init(part);
            QFAIL("no error raised");
        } catch (const EOstrellaError& e) {
            QCOMPARE(QString::fromStdString(e.what()), QStringLiteral("Should inherited InitUIForSubControllers for TRecQ"));
        }
    }

    // ---- view configuration ----
    void ConfigurationGivesOptionsAndWiresChanges() {
        auto options = TypeOptions("XmlToTable");
        // The session gets its own copy of the type options.
        TConvertSession session(*m_sessions, TConvertTypeOptions::Copy(*options));
        auto package = m_factory.NewConvertUIPackage(*options);
        // Building the configuration hands options to the area controllers and wires their
        // changes. The journal is checked right after.
        TConvertSessionViewConfiguration configuration(session, *package, m_factory);
        const QString sourceOptions = QString::fromStdString(session.SourceSet().SourceOptions().ClassName());
        const QString destOptions = QString::fromStdString(session.DestSet().DestOptions().ClassName());
        QCOMPARE(Calls("Source.SetOptions"), QStringList{"Source.SetOptions " + sourceOptions});
        // The prefix "Dest.Set" catches both setters. The destination gets its own options before
        // the source options, and the field map gets them in the opposite order.
        QCOMPARE(Calls("Dest.Set"), (QStringList{"Dest.SetOptions " + destOptions, "Dest.SetSourceOptions " + sourceOptions}));
        QCOMPARE(Calls("FieldMap.Set"),
                 (QStringList{"FieldMap.SetSourceOptions " + sourceOptions, "FieldMap.SetOptions " + destOptions}));
        QCOMPARE(Calls("Execute.Set"), QStringList{"Execute.SetSession"});
        QCOMPARE(Calls("Misc.SetOptions"), QStringList{"Misc.SetOptions TConvertMiscOptions"});
        QCOMPARE(Calls("RowsSelect.SetOptions"), QStringList{"RowsSelect.SetOptions TConvertRowsSelectOptions"});

        const QStringList wired{"SourceChanged", "DestChanged", "FieldMapChanged"};
        const auto notices = [&wired] {
            QStringList seen;
            for (const QString& call : g_journal)
                for (const QString& w : wired)
                    if (call.endsWith(w)) seen << call;
            return seen;
        };
        g_journal.clear();
        // Calling NotifyChange directly fires the wiring without any view. A source change reaches
        // four areas in this order.
        TRecController::Get("Source").NotifyChange(nullptr);
        QCOMPARE(notices(), (QStringList{"Dest.SourceChanged", "ItemMap.SourceChanged", "FieldMap.SourceChanged",
                                         "Preview.SourceChanged"}));
        g_journal.clear();
        TRecController::Get("Dest").NotifyChange(nullptr);
        QCOMPARE(notices(), (QStringList{"ItemMap.DestChanged", "FieldMap.DestChanged"}));
        g_journal.clear();
        TRecController::Get("FieldMap").NotifyChange(nullptr);
        QCOMPARE(notices(), QStringList{"Preview.FieldMapChanged"});
        g_journal.clear();
        // A change in Misc reaches no area.
        TRecController::Get("Misc").NotifyChange(nullptr);
        QCOMPARE(notices(), QStringList{});

        // The mapper: every area in order; validation stops at the first failure.
        g_journal.clear();
        // LoadAll calls LoadOptions on eight areas in the order listed.
        configuration.Mapper().LoadAll();
        QCOMPARE(Calls("").filter(".LoadOptions"),
                 (QStringList{"Source.LoadOptions", "Dest.LoadOptions", "ItemMap.LoadOptions", "FieldMap.LoadOptions",
                              "Preview.LoadOptions", "RowsSelect.LoadOptions", "Execute.LoadOptions",
                              "Misc.LoadOptions"}));
        g_journal.clear();
        TRecController::Get("FieldMap").Valid = false;
        // Validation stops at FieldMap, so Preview, the next area, is never asked.
        QVERIFY(!configuration.Mapper().ValidateAll());
        QCOMPARE(g_journal.last(), QStringLiteral("FieldMap.ValidateOptions"));
        QVERIFY(Calls("Preview.").isEmpty());
    }

    void FactoryErrors_data() {
        QTest::addColumn<QString>("convertType");
        QTest::addColumn<QString>("storeType");
        QTest::addColumn<QString>("error");
        // N-to-N has no UI package, so the message gives the full type description.
        QTest::newRow("N to N") << "XmlSetToTableSet" << "File"
                                << "TConvertSessionObjectFactory.NewConvertUIPackage Error ConvertTypeOptions: "
                                   "ConvertType: XmlSetToTableSet, SourceType: XmlSet, DestType: TableSet, "
                                   "SourceStoreType: File";
        QTest::newRow("page role not served") << "XmlToTable" << "Url" << "Error ItemType/DlgType: Xml/Url";
        QTest::newRow("source type without package")
            << "CsvToTable" << "File"
            << "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error SourceType/ClassType: "
               "Csv/SourceUIPackage";
    }
    void FactoryErrors() {
        QFETCH(QString, convertType);
        QFETCH(QString, storeType);
        QFETCH(QString, error);
        TUIObjectFactory factory;
        // A local factory without a Url page leaves m_factory untouched.
        RegisterFixtures(factory, "Url");
        auto options = TypeOptions(convertType.toLatin1().constData(), storeType.toLatin1().constData());
        try {
            // The N-to-N row fails while building the package; the other rows fail while the
            // wizard is built.
            if (options->IsNToN()) factory.NewConvertUIPackage(*options);
            else T1To1Wizard wizard(*options, *m_sessions, factory);
            QFAIL("no error raised");
        } catch (const EOstrellaError& e) {
            QCOMPARE(QString::fromStdString(e.what()), error);
        }
    }

    // ---- wizards ----
    void StepTables_data() {
        QTest::addColumn<QString>("convertType");
        QTest::addColumn<QString>("storeType");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("comments");
        // Each row lists the page window titles and the step comments. The Url store type adds one
        // leading page.
        QTest::newRow("1 to 1 file") << "XmlToTable" << "File" << QStringList{"Source", "Target", "Summary", "Convert"}
                                     << QStringList{"Open Source", "Set Target", "Summary", "Convert Data"};
        QTest::newRow("1 to 1 url") << "XmlToTable" << "Url"
                                    << QStringList{"Url", "Source", "Target", "Summary", "Convert"}
                                    << QStringList{"Open Url", "Config Source", "Set Target", "Summary", "Convert Data"};
        QTest::newRow("N to 1") << "XmlSetToTable" << "File"
                                << QStringList{"Open Source", "Source Config", "Target", "Summary", "Convert"}
                                << QStringList{"Open Source Set", "Config Source", "Set Target", "Summary",
                                               "Convert Data"};
    }
    void StepTables() {
        QFETCH(QString, convertType);
        QFETCH(QString, storeType);
        QFETCH(QStringList, names);
        QFETCH(QStringList, comments);
        auto options = TypeOptions(convertType.toLatin1().constData(), storeType.toLatin1().constData());
        std::unique_ptr<TConvertWizard> wizard;
        // The wizard class follows the convert type: N-to-1 or 1-to-1.
        if (options->IsNToOne()) wizard = std::make_unique<TNTo1Wizard>(*options, *m_sessions, m_factory);
        else wizard = std::make_unique<T1To1Wizard>(*options, *m_sessions, m_factory);
        QCOMPARE(static_cast<qsizetype>(wizard->Pages().size()), names.size());
        QStringList shownNames;
        QStringList shownComments;
        for (const auto& step : wizard->Steps()) {
            shownNames << step.name;
            shownComments << step.comment;
        }
        QCOMPARE(shownNames, names);
        QCOMPARE(shownComments, comments);
        // Each page bolds its own index, lists every step, and hides Back only on the first page.
        for (int i = 0; i < names.size(); ++i) {
            TWizardDlg* page = wizard->Pages()[static_cast<std::size_t>(i)];
            QCOMPARE(page->windowTitle(), names[i]);
            QCOMPARE(page->BoldStep(), i);
            QCOMPARE(page->StepTexts().size(), names.size());
            QCOMPARE(page->BackButton()->isHidden(), i == 0);
            QCOMPARE(ButtonText(page->BackButton()), QStringLiteral("Back"));
            QCOMPARE(ButtonText(page->NextButton()), QStringLiteral("Next"));
            QCOMPARE(ButtonText(page->CancelButton()), QStringLiteral("Cancel"));
            QCOMPARE(uitest::UnnamedControls(*page), QStringList{"edtDataFile"});  // the fixture's own edit
        }
        // An N-to-1 wizard makes the destination multi-item.
        if (options->IsNToOne()) QCOMPARE(wizard->Session().DestSet().DestOptions().IsMultiItem, true);
    }

    void OneToOneRouting() {
        // A local prompt replaces the one from init for this test, so the last check sees only
        // prompts from this run.
        TScriptedPrompt prompt;
        const TPromptOverride use(prompt);
        auto options = TypeOptions("XmlToTable");
        T1To1Wizard wizard(*options, *m_sessions, m_factory);
        TWizardHost& host = wizard.Host();
        QStringList visited;
        // The clicks run inside the modal loop that Run enters. The final Cancel closes the wizard
        // and lets Run return.
        uitest::WhenModal([&](QWidget*) {
            visited << host.CurrentPage()->windowTitle() + "|" + host.windowTitle();
            // A failing source validation keeps the wizard on the Source page.
            TRecController::Get("Source").Valid = false;
            wizard.SourcePage()->NextButton()->click();  // refused: stays
            visited << host.CurrentPage()->windowTitle();
            TRecController::Get("Source").Valid = true;
            wizard.SourcePage()->NextButton()->click();
            visited << host.CurrentPage()->windowTitle() + "|" + host.windowTitle();
            wizard.DestPage()->BackButton()->click();
            visited << host.CurrentPage()->windowTitle();
            wizard.SourcePage()->NextButton()->click();
            // The journal is cleared so visited[5] holds only what leaving the Target page caused.
            g_journal.clear();
            wizard.DestPage()->NextButton()->click();
            visited << host.CurrentPage()->windowTitle();
            visited << g_journal.join(QLatin1Char(','));
            g_journal.clear();
            wizard.SummaryPage()->NextButton()->click();
            visited << host.CurrentPage()->windowTitle();
            // The three filtered lists are joined, so the run's calls appear in one order:
            // execute, page state, item map.
            visited << Calls("Execute.RunSession") + Calls("Convert.") + Calls("ItemMap.RunEnded");
            wizard.DestPage()->CancelButton()->click();
        });
        wizard.Run();
        // The expected path is: Source with a matching host title, the refused Next, Target, Back
        // to Source, then Summary.
        QCOMPARE(visited.mid(0, 5), (QStringList{"Source|Source", "Source", "Target|Target", "Source", "Summary"}));
        // Leaving Target validates Dest and FieldMap, saves, and ends with the summary page
        // receiving the session.
        QVERIFY2(visited[5].startsWith("Dest.ValidateOptions,FieldMap.ValidateOptions,FieldMap.SaveOptions"),
                 qPrintable(visited[5]));
        QVERIFY(visited[5].endsWith("Summary.SetSession"));
        QCOMPARE(visited[6], QStringLiteral("Convert"));
        // The session runs between the page's Running and Idle, and then the item map hears
        // RunEnded.
        QCOMPARE(visited.mid(7), (QStringList{"Execute.RunSession", "Convert.Running", "Convert.Idle", "ItemMap.RunEnded"}));
        QVERIFY(!host.isVisible());
        QVERIFY(prompt.Entries.empty());  // Cancel ends the wizard without a save prompt
    }

    void UrlPageHandsTheDownloadToTheSource() {
        auto options = TypeOptions("XmlToTable", "Url");
        T1To1Wizard wizard(*options, *m_sessions, m_factory);
        wizard.Host().ShowPage(wizard.UrlPage());
        // A failed fetch keeps the Url page current.
        TFixturePage::FetchSucceeds = false;
        wizard.UrlPage()->NextButton()->click();
        QCOMPARE(wizard.Host().CurrentPage(), wizard.UrlPage());
        TFixturePage::FetchSucceeds = true;
        g_journal.clear();
        wizard.UrlPage()->NextButton()->click();
        QCOMPARE(wizard.Host().CurrentPage(), wizard.SourcePage());
        // The file and its URL reach the source controller, and the URL also lands in the source
        // options as the "Url" param.
        QCOMPARE(Calls("Source.SetDataFile"), QStringList{"Source.SetDataFile /tmp/download.xml http://127.0.0.1/data.xml"});
        QCOMPARE(wizard.Session().SourceSet().SourceOptions().GetParam("Url"), std::string("http://127.0.0.1/data.xml"));
    }

    void NToOneRouting() {
        auto options = TypeOptions("XmlSetToTable");
        TNTo1Wizard wizard(*options, *m_sessions, m_factory);
        // The folder of the set holds one XML file: the first item can be prepared.
        const test::TTempDir dir;
        std::filesystem::copy_file(test::SourcePath("source/testdata/books.xml"), dir.Path() / "books.xml");
        auto& choice = dynamic_cast<TFolderChoiceOptions&>(
            dynamic_cast<TNItemSourceSetOptions&>(wizard.Session().SourceSet()).Choice());
        choice.SetDataFolder(dir.Path().string());
        choice.SetFilter("*.xml");
        choice.Refresh();
        wizard.Host().ShowPage(wizard.FolderPage());
        g_journal.clear();
        // With the choice invalid, Next refreshes the file list, validates, and stays on the
        // folder page.
        TRecController::Get("Choice").Valid = false;
        wizard.FolderPage()->NextButton()->click();
        QCOMPARE(wizard.Host().CurrentPage(), wizard.FolderPage());
        QCOMPARE(Calls("Choice."), (QStringList{"Choice.RefreshFileList", "Choice.ValidateOptions"}));
        TRecController::Get("Choice").Valid = true;
        g_journal.clear();
        wizard.FolderPage()->NextButton()->click();
        QCOMPARE(wizard.Host().CurrentPage(), wizard.FirstFilePage());
        // A Next that succeeds commits the choice, so its SaveOptions appears.
        QVERIFY(Calls("Choice.").contains("Choice.SaveOptions"));  // committed
        wizard.FirstFilePage()->NextButton()->click();
        QCOMPARE(wizard.Host().CurrentPage(), wizard.DestPage());
        // Back from Dest goes to the first-file page; Back again returns to the folder page.
        wizard.DestPage()->BackButton()->click();
        wizard.FirstFilePage()->BackButton()->click();
        QCOMPARE(wizard.Host().CurrentPage(), wizard.FolderPage());
    }

    void CloseDoesNotRecurse() {
        auto options = TypeOptions("XmlToTable");
        T1To1Wizard wizard(*options, *m_sessions, m_factory);
        // Cancelling must end the dialog exactly once, so finished is counted.
        QSignalSpy finished(&wizard.Host(), &QDialog::finished);
        wizard.Host().show();
        wizard.SourcePage()->CancelButton()->click();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!wizard.Host().isVisible());
    }

    // Close on the run page asks to save only a changed session; Yes leads to the save dialog.
    void RunPageCloseAsksOnlyWhenChanged_data() {
        QTest::addColumn<bool>("change");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("dialog");  // what the save dialog is given: "save", "cancel", "" (not shown)
        QTest::addColumn<bool>("closed");
        // Only a changed session asks. Answering No closes without the dialog, and cancelling the
        // save dialog keeps the wizard open.
        QTest::newRow("unchanged") << false << false << "" << true;
        QTest::newRow("changed, No") << true << false << "" << true;
        QTest::newRow("changed, Yes") << true << true << "save" << true;
        QTest::newRow("changed, Yes, save cancelled keeps the wizard") << true << true << "cancel" << false;
    }
    void RunPageCloseAsksOnlyWhenChanged() {
        QFETCH(bool, change);
        QFETCH(bool, answer);
        QFETCH(QString, dialog);
        QFETCH(bool, closed);
        const test::TTempDir dir;
        const auto file = dir.Path() / "orders.xif";
        const auto savedAs = dir.Path() / "orders2.xif";
        auto options = TypeOptions("XmlToTable");
        T1To1Wizard wizard(*options, *m_sessions, m_factory);
        std::filesystem::copy_file(test::SourcePath("source/testdata/books.xml"), dir.Path() / "books.xml");
        // The session is saved to a file first, so it starts unchanged.
        wizard.Session().SourceSet().SourceOptions().SetSource((dir.Path() / "books.xml").string());
        wizard.Session().SaveAs(file);
        // Any change to Misc makes the session differ from the saved file, which triggers the
        // question.
        if (change) wizard.Session().Misc().ErrorsToAllow = 7;
        // The scripted prompt gives this row's answer to the confirm question.
        m_prompt->ConfirmAnswers.push_back(answer);
        QStringList shown;
        if (!dialog.isEmpty())
            uitest::WhenModal([&](QWidget* modal) {
                shown << modal->windowTitle();
                if (dialog == QLatin1String("cancel")) {
                    static_cast<QDialog*>(modal)->reject();
                    return;
                }
                modal->findChild<QLineEdit*>(QStringLiteral("edtFileName"))->setText(QString::fromStdString(savedAs.string()));
                modal->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
            }, "QDialog");
        QSignalSpy finished(&wizard.Host(), &QDialog::finished);
        wizard.Host().ShowPage(wizard.RunPage());
        wizard.Host().show();
        wizard.RunPage()->CancelButton()->click();
        // A cancelled save dialog keeps the wizard open, so finished does not fire.
        QCOMPARE(finished.count(), closed ? 1 : 0);
        const QStringList asked = m_prompt->Texts("confirm");
        QCOMPARE(asked.size(), change ? 1 : 0);
        // The question ends with CR LF and the session's file path.
        if (change) QCOMPARE(asked[0], QStringLiteral("Save changed session now?\r\n") + QString::fromStdString(file.string()));
        QCOMPARE(shown.size(), dialog.isEmpty() ? 0 : 1);
        if (!dialog.isEmpty())
            QCOMPARE(shown[0], QStringLiteral("Save Session (") + QString::fromStdString(file.string()) + QLatin1Char(')'));
        // The new file exists only when Save was pressed.
        QCOMPARE(std::filesystem::exists(savedAs), dialog == QLatin1String("save"));
        // A wizard still open is closed here so it does not outlive the test.
        if (!closed) wizard.Close();
    }

    void WizardRemembersItsGeometry() {
        const test::TTempDir dir;
        // Both wizards share one INI store in a temporary folder.
        TIniUserStateStore store(dir.Path() / "state.ini");
        auto options = TypeOptions("XmlToTable");
        {
            T1To1Wizard wizard(*options, *m_sessions, m_factory, &store);
            wizard.Host().show();
            // The size at cancel is the size the next wizard built with the same store shows.
            wizard.Host().resize(730, 470);
            wizard.SourcePage()->CancelButton()->click();
        }
        T1To1Wizard again(*options, *m_sessions, m_factory, &store);
        again.Host().show();
        QCOMPARE(again.Host().size(), QSize(730, 470));
        again.Host().Finish();
    }

    void LoadedSessionOpensAtTheSummary() {
        const test::TTempDir dir;
        const auto file = dir.Path() / "orders.xif";
        auto options = TypeOptions("XmlToTable");
        {
            // A first wizard saves a session with a real source file. It is destroyed before the
            // second one loads the file.
            T1To1Wizard writer(*options, *m_sessions, m_factory);
            std::filesystem::copy_file(test::SourcePath("source/testdata/books.xml"), dir.Path() / "books.xml");
            writer.Session().SourceSet().SourceOptions().SetSource((dir.Path() / "books.xml").string());
            writer.Session().SaveAs(file);
        }
        T1To1Wizard wizard(*options, *m_sessions, m_factory);
        const uitest::TLogCapture log;
        QStringList seen;
        uitest::WhenModal([&](QWidget*) {
            seen << wizard.Host().CurrentPage()->windowTitle();
            wizard.SummaryPage()->BackButton()->click();
            seen << wizard.Host().CurrentPage()->windowTitle();
            // reject closes the dialog as Esc would, ending RunFromFile.
            wizard.Host().reject();  // Esc
        });
        g_journal.clear();
        wizard.RunFromFile(file.string());
        QCOMPARE(seen, (QStringList{"Summary", "Target"}));
        QVERIFY(g_journal.contains("Summary.SetSession"));
        // Loading from a file loads all eight area controllers.
        QCOMPARE(Calls("").filter(".LoadOptions").size(), 8);
        // The debug log names the file that was loaded.
        QVERIFY(log.HasLine("[debug]", "Load session file: " + file.string()));
    }
};

// This creates the application object and runs the test object's slots, with init and cleanup
// around each test.
QTEST_MAIN(TFrameworkTest)
#include "UFrameworkTest.moc"
