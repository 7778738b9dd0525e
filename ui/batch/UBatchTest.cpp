// Tests of batch files and scheduled runs: presets, the check order, the masked logon text, the
// bytes of a Windows batch file, the shell script with hostile paths (run by sh), crontab lines
// and merging, "Install" and "Remove" against a stand-in crontab program, and a whole run of a
// written script against the test MariaDB under cron-like conditions.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "connection/UConnectionTestHelper.h"
#include "connection/UMysqlDBLogonOption.h"
#include "connection/USshTunnel.h"
#include "persistence/UIniFile.h"
#include "persistence/USessionFiles.h"
#include "persistence/UUserStateStore.h"
// The whole-program helpers name the program by OSTRELLA_EXE: here the ostrella program built
// beside this test's folder.
static std::string BuiltProgram() {
    // The program lies one folder above the test's own folder: for a test running in /b/t this
    // gives /b/ostrella, with lexically_normal removing the "..".
    return (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "ostrella")
        .lexically_normal()
        .string();
}
// The macro must stay above the include of testsupport/UImportRun.h, since a macro only takes
// effect for the code that follows it.
#define OSTRELLA_EXE BuiltProgram()
#include "testsupport/UImportRun.h"
#include "testsupport/UTestSupport.h"
#include "ui/batch/UBatchOptions.h"
#include "ui/batch/UCrontab.h"
#include "ui/batch/ULogonBatchFileCreateDlg.h"
#include "ui/batch/ULogonBatchFileCreator.h"
#include "ui/batch/UScheduleTaskDlg.h"
#include "ui/batch/UScheduledTasksDlg.h"
#include "ui/kit/UFileEdits.h"
#include "ui/kit/UPrompt.h"
#include "ui/testing/UAccessibility.h"
#include "ui/testing/ULogCapture.h"
#include "ui/testing/UModalDriver.h"
#include "ui/testing/URequireServers.h"

using namespace ostrella;
using namespace ostrella::ui;
namespace fs = std::filesystem;

namespace {

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

void WriteBytes(const fs::path& path, const std::string& bytes) {
    // Binary and trunc write the bytes exactly, with no line end translation, and replace any
    // earlier content; a failed open is not reported and writes nothing.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

unsigned Mode(const fs::path& path) {
    struct stat st {};
    // Only the permission bits (07777 keeps setuid, setgid, sticky and rwx) are returned; a failed
    // stat gives 0, which matches no expected mode such as 0644.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
}

// A complete logon: Validate passes.
void FillLogon(TMysqlDBLogonOption& option, const std::string& password) {
    // Every field the MySQL logon's Validate asks for is filled; with an empty `password` that
    // check fails with "Please enter Password.", which the validation rows use.
    option.Username = "loader";
    option.Password = password;
    option.Server = "127.0.0.1";
    option.Database = "shop";
    option.Port = "3306";
    option.UseUnicode = "True";
}

// Runs `sh <script>` as cron would: an empty environment apart from HOME (and what `extra`
// adds), no display, no terminal. Returns the exit code.
int RunScriptLikeCron(const fs::path& script, const fs::path& home, const std::string& extra = {}) {
    // env -i clears the whole environment, leaving HOME and the assignments in `extra`; stdin
    // comes from /dev/null, and stdout and stderr go to cron-out.txt in the home folder.
    const std::string command = "env -i HOME=" + test::Quote(home.string()) + " " + extra + " /bin/sh " +
                                test::Quote(script.string()) + " </dev/null >" +
                                test::Quote((home / "cron-out.txt").string()) + " 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns a wait status; a shell ended by a signal has no exit code and is
    // reported as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A stand-in program that records its arguments (one per line) and XDG_CONFIG_HOME.
fs::path WriteArgumentRecorder(const fs::path& folder, const fs::path& record) {
    fs::create_directories(folder);
    const fs::path program = folder / "ostrella";
    // Each argument is printed on a line of its own, so a name with blanks stays one line;
    // ${XDG_CONFIG_HOME-unset} prints "unset" only when the variable is absent, not when it is
    // empty; exit 7 shows whether exec passes the exit code on.
    WriteBytes(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + test::Quote(record.string()) +
                            "\nprintf 'XDG_CONFIG_HOME=%s\\n' \"${XDG_CONFIG_HOME-unset}\" >> " +
                            test::Quote(record.string()) + "\nexit 7\n");
    // Read, write and execute for the owner alone are enough for the script to be run through
    // exec.
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

// A stand-in crontab program in a folder of its own: "-l" prints the stored crontab (or says
// there is none), "-" stores its input; every call's arguments are appended to calls.txt.
struct TFakeCrontab {
    test::TTempDir dir;
    // The member initializer runs before the constructor body changes PATH, so the old value is
    // saved and the destructor puts it back.
    QByteArray oldPath = qgetenv("PATH");
    fs::path Stored() const { return dir.Path() / "stored"; }
    fs::path Calls() const { return dir.Path() / "calls.txt"; }

    // With `installed` false the bin folder stays empty, so no crontab program can be found on
    // PATH.
    explicit TFakeCrontab(bool installed = true) {
        fs::create_directories(dir.Path() / "bin");
        if (installed) {
            const std::string stored = test::Quote(Stored().string()), calls = test::Quote(Calls().string());
            const fs::path program = dir.Path() / "bin" / "crontab";
            // The script records "$*" before anything else, so every call, even a failing one,
            // shows in calls.txt; "-l" without a stored file fails like a user who has no crontab,
            // and any other argument exits 9.
            WriteBytes(program, "#!/bin/sh\necho \"$*\" >> " + calls +
                                    "\ncase \"$1\" in\n"
                                    "-l) if [ -f " + stored + " ]; then /bin/cat " + stored +
                                    "; else echo 'no crontab for tester' >&2; exit 1; fi ;;\n"
                                    "-) /bin/cat > " + stored + " ;;\n"
                                    "*) exit 9 ;;\nesac\n");
            fs::permissions(program, fs::perms::owner_all);
        }
        // PATH becomes just this bin folder, so the dialogs reach this crontab and no other; the
        // script therefore names /bin/cat by its full path.
        qputenv("PATH", QFile::encodeName(Q(dir.Path() / "bin")));
    }
    ~TFakeCrontab() { qputenv("PATH", oldPath); }
    void Set(const QByteArray& text) const { WriteBytes(Stored(), text.toStdString()); }
    QByteArray Text() const { return QByteArray::fromStdString(test::ReadFileBytes(Stored())); }
    QString CallsText() const {
        // An empty text means crontab was never called, which the tests use to prove that nothing
        // ran.
        return fs::exists(Calls()) ? QString::fromStdString(test::ReadFileBytes(Calls())) : QString();
    }
};

// A session file as the wizard saves it, for the orders sample beside it (mode 0644).
fs::path WriteOrdersSession(const fs::path& folder) {
    fs::create_directories(folder);
    // The XML sample is copied beside the session so that the session's SourceFile can name it by
    // a full path.
    fs::copy_file(test::SourcePath("examples/orders.xml"), folder / "orders.xml",
                  fs::copy_options::overwrite_existing);
    const fs::path session = folder / "orders.xif";
    // The wizard saves the source file with its full path: a scheduled run starts in the home folder.
    std::string text = test::ReadFileBytes(test::SourcePath("examples/orders.xif"));
    const std::string relative = "SourceFile=orders.xml";
    // The sample must hold the line "SourceFile=orders.xml"; without it find returns npos and
    // replace throws std::out_of_range.
    text.replace(text.find(relative), relative.size(), "SourceFile=" + (folder / "orders.xml").string());
    WriteBytes(session, text);
    // The mode is set to 0644 on purpose, so the tests can show that it turns 0600 only once
    // logons are saved and stays 0644 after a failed check.
    fs::permissions(session, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read);
    return session;
}

}  // namespace

class TBatchTest : public QObject {
    Q_OBJECT
    test::TTempDir m_stateDir;
    // The scripted prompt records every error, inform and confirm text, and answers confirms from
    // ConfirmAnswers.
    TScriptedPrompt m_prompt;
    std::unique_ptr<TPromptOverride> m_usePrompt;
    QStringList m_viewed;
    QStringList m_scheduled;

    // A fresh prompt for each test function means Texts holds only that test's messages.
    void ResetPrompt() { m_prompt = TScriptedPrompt(); }

private slots:
    void initTestCase() {
        SetUserStateStore(std::make_unique<TIniUserStateStore>(m_stateDir.Path() / "state.ini"));
        m_usePrompt = std::make_unique<TPromptOverride>(m_prompt);
        // The viewer and the scheduler only record the file they get, so no editor window opens
        // and no real scheduling runs.
        TLogonBatchFileCreateDlg::SetFileViewer([this](const QString& file, QWidget*) { m_viewed << file; });
        TLogonBatchFileCreateDlg::SetScheduler([this](const QString& file, QWidget*) { m_scheduled << file; });
    }
    void cleanupTestCase() {
        // Both are cleared at the end so no lambda that captures `this` outlives the fixture.
        TLogonBatchFileCreateDlg::SetFileViewer({});
        TLogonBatchFileCreateDlg::SetScheduler({});
        m_usePrompt.reset();
    }
    // Qt runs init before every test function and every data row, so the recorded lists start
    // empty each time.
    void init() {
        ResetPrompt();
        m_viewed.clear();
        m_scheduled.clear();
    }

    // ---- presets ------------------------------------------------------------------------
    void Presets_data() {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("batch");
        QTest::newRow("extension") << "/jobs/daily.xif" << "/jobs/daily.log" << "/jobs/daily.sh";
        // A session file with another extension gets the same log and script names.
        QTest::newRow("N to 1") << "/jobs/all.xin" << "/jobs/all.log" << "/jobs/all.sh";
        QTest::newRow("no extension") << "/jobs/daily" << "/jobs/daily.log" << "/jobs/daily.sh";
        // The folder's point must not be taken for the extension of the name.
        QTest::newRow("folder named like a session file") << "/jobs.xif/daily.xif" << "/jobs.xif/daily.log"
                                                          << "/jobs.xif/daily.sh";
        QTest::newRow("folder with a point, name without") << "/jobs.xif/daily" << "/jobs.xif/daily.log"
                                                           << "/jobs.xif/daily.sh";
        QTest::newRow("two points in the name") << "/jobs/daily.2026.xif" << "/jobs/daily.2026.log"
                                                << "/jobs/daily.2026.sh";
    }
    void Presets() {
        QFETCH(QString, session);
        QFETCH(QString, log);
        QFETCH(QString, batch);
        TLogonBatchOptions options;
        // PresetFor with no extension argument gives ".sh", as on Linux.
        options.PresetFor(session.toStdString());
        QCOMPARE(QString::fromStdString(options.SessionFile), session);
        QCOMPARE(QString::fromStdString(options.LogFile), log);
        QCOMPARE(QString::fromStdString(options.BatchFile), batch);
    }

    // RunFor shows the dialog with the fields preset and the logon masked; "Cancel" writes nothing.
    void RunForPresetsTheDialogAndCancelWritesNothing() {
        test::TTempDir dir;
        const fs::path session = WriteOrdersSession(dir.Path() / "jobs.xif");
        const std::string before = test::ReadFileBytes(session);
        TMysqlDBLogonOption logon;
        FillLogon(logon, "s3cret");
        TLogonBatchFileCreator creator;
        creator.DestLogonOption = &logon;
        QString sessionText, logText, batchText, panel, logonText, scheduleText;
        QStringList unnamed;
        uitest::WhenModal(
            [&](QWidget* modal) {
                auto* dialog = qobject_cast<TLogonBatchFileCreateDlg*>(modal);
                sessionText = dialog->SessionFileEdit()->text();
                logText = dialog->LogFileEdit()->text();
                batchText = dialog->BatchFileEdit()->text();
                panel = dialog->findChild<QGroupBox*>(QStringLiteral("pnlTargetDB"))->title();
                logonText = dialog->DestLogonText()->text();
                scheduleText = dialog->ScheduleButton()->text();
                unnamed = uitest::UnnamedControls(*dialog);
                dialog->CancelButton()->click();
            },
            "ostrella::ui::TLogonBatchFileCreateDlg");
        creator.RunFor(Q(session));
        QCOMPARE(sessionText, Q(session));
        // The log and script are named after the session file and placed in its folder, whose name
        // "jobs.xif" must be left alone.
        QCOMPARE(logText, Q(dir.Path() / "jobs.xif" / "orders.log"));
        QCOMPARE(batchText, Q(dir.Path() / "jobs.xif" / "orders.sh"));
        // The panel's title names the destination logon's kind as the target database.
        QCOMPARE(panel, QStringLiteral("Mysql (Target DB)"));
        QCOMPARE(logonText, QStringLiteral("mysql_username=\"loader\" mysql_password=\"******\" "
                                           "mysql_server=\"127.0.0.1\" mysql_database=\"shop\" mysql_port=\"3306\" "
                                           "mysql_unicode=\"True\""));
        // "&&" in a Qt button text shows one "&" and no shortcut letter.
        QCOMPARE(scheduleText, QStringLiteral("Create && Schedule Task"));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
        // After Cancel no script exists and the session file's bytes are unchanged, so no logon
        // was saved.
        QVERIFY(!fs::exists(dir.Path() / "jobs.xif" / "orders.sh"));
        QCOMPARE(test::ReadFileBytes(session), before);
        // Cancel shows no prompt at all.
        QVERIFY(m_prompt.Entries.empty());
    }

    // "Create Batch File" from the Tools menu: empty fields.
    void RunStartsEmpty() {
        TLogonBatchFileCreator creator;
        QStringList texts;
        uitest::WhenModal(
            [&](QWidget* modal) {
                auto* dialog = qobject_cast<TLogonBatchFileCreateDlg*>(modal);
                texts << dialog->windowTitle() << dialog->SessionFileEdit()->text() << dialog->LogFileEdit()->text()
                      << dialog->BatchFileEdit()->text();
                dialog->CancelButton()->click();
            },
            "ostrella::ui::TLogonBatchFileCreateDlg");
        creator.Run();
        // Without a session file the title is the plain one and all three names are empty.
        QCOMPARE(texts, (QStringList{"Create Batch File", "", "", ""}));
    }

    // Each of the three windows opens again at the size it was closed with.
    void DialogsRememberTheirSize() {
        // The fake crontab keeps the schedule dialogs, which look for crontab, away from any real
        // one.
        TFakeCrontab crontab;
        TLogonBatchOptions options;
        const auto check = [](auto makeDialog) {
            QSize chosen;
            {
                auto dialog = makeDialog();
                dialog->show();
                // 57 and 31 are just offsets that make the size differ from the default one.
                chosen = dialog->size() + QSize(57, 31);
                dialog->resize(chosen);
                // The inner block destroys the first dialog before the second is made, so the size
                // stored on closing is what the second one reads.
                dialog->reject();
            }
            auto again = makeDialog();
            again->show();
            return again->size() == chosen;
        };
        // `options` outlives both dialogs that refer to it.
        QVERIFY(check([&] { return std::make_unique<TLogonBatchFileCreateDlg>(options); }));
        QVERIFY(check([] { return std::make_unique<TScheduleTaskDlg>(QStringLiteral("/jobs/daily.sh")); }));
        QVERIFY(check([] { return std::make_unique<TScheduledTasksDlg>(); }));
    }

    // ---- the check, in order; nothing written after a failed one -------------------------
    void Validation_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("session");  // "@" stands for the existing session file's folder
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("message");
        // An empty password fails although every name is empty too, which proves the logon check
        // comes first.
        QTest::newRow("logon first") << "" << "" << "" << "" << "Please enter Password.";
        QTest::newRow("session file") << "pw" << "" << "" << "" << "Please enter sessoin file name.";
        QTest::newRow("log file") << "pw" << "@/job.xif" << "" << "" << "Please enter log file name.";
        QTest::newRow("batch file") << "pw" << "@/job.xif" << "@/job.log" << "" << "Please enter batch file name.";
        // job.xif exists but gone.xif does not; the names themselves are fine, so the existence
        // check is what fails.
        QTest::newRow("session file missing")
            << "pw" << "@/gone.xif" << "@/job.log" << "@/job.sh"
            << "The session file \"@/gone.xif\" does not exist; save the session first";
        QTest::newRow("line break in the log file")
            << "pw" << "@/job.xif" << "@/job\n.log" << "@/job.sh"
            << "The log file name \"@/job\\n.log\" holds a line break or another control character; choose another "
               "name";
        QTest::newRow("tab in the batch file")
            << "pw" << "@/job.xif" << "@/job.log" << "@/job\t.sh"
            << "The batch file name \"@/job\\t.sh\" holds a line break or another control character; choose another "
               "name";
        // The script's folder must exist before anything is written.
        QTest::newRow("batch file in a missing folder")
            << "pw" << "@/job.xif" << "@/job.log" << "@/gone/job.sh"
            << "The folder \"@/gone\" of the batch file does not exist";
        // The ".bat" name turns on the Windows checks, which look at the log file name but not at
        // the batch file's.
        QTest::newRow("quote in a Windows batch file")
            << "pw" << "@/job.xif" << "@/say \"hi\".log" << "@/job.bat"
            << "The log file name \"@/say \"hi\".log\" holds a double quotation mark, which a Windows batch file "
               "cannot carry";
        // "Ω" has no place in WINDOWS-1252, so the round trip of the name fails.
        QTest::newRow("letter outside the code page")
            << "pw" << "@/job.xif" << "@/Ωmega.log" << "@/job.bat"
            << "The log file name \"@/Ωmega.log\" holds a character that the code page WINDOWS-1252 of Windows batch "
               "files cannot carry";
    }
    void Validation() {
        QFETCH(QString, password);
        QFETCH(QString, session);
        QFETCH(QString, log);
        QFETCH(QString, batch);
        QFETCH(QString, message);
        test::TTempDir dir;
        const fs::path sessionFile = WriteOrdersSession(dir.Path());
        // The folder then holds only job.xif and orders.xml, which the loop at the end relies on.
        fs::rename(sessionFile, dir.Path() / "job.xif");
        const std::string before = test::ReadFileBytes(dir.Path() / "job.xif");
        const QString folder = Q(dir.Path());
        TMysqlDBLogonOption logon;
        FillLogon(logon, password.toStdString());
        TLogonBatchOptions options;
        options.DestLogonOption = &logon;
        // ValidateNames refuses an empty ProgramFile first, so without this every row from the
        // line break on would get that message instead.
        options.ProgramFile = "/usr/bin/ostrella";
        TLogonBatchFileCreateDlg dialog(options);
        // Each '@' in the data stands for the temporary folder's path.
        dialog.SessionFileEdit()->setText(QString(session).replace('@', folder));
        dialog.LogFileEdit()->setText(QString(log).replace('@', folder));
        dialog.BatchFileEdit()->setText(QString(batch).replace('@', folder));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        // Exactly one error, with the expected text, for every row.
        QCOMPARE(m_prompt.Texts("error"), QStringList{QString(message).replace('@', folder)});
        QVERIFY(m_prompt.Texts("inform").isEmpty());
        QVERIFY(m_viewed.isEmpty());
        // Bytes and mode are unchanged, so a failed check never runs MakeOwnerOnly or saves the
        // logon.
        QCOMPARE(test::ReadFileBytes(dir.Path() / "job.xif"), before);
        QCOMPARE(Mode(dir.Path() / "job.xif"), 0644u);
        // No other file may appear, not even a hidden temporary file of WriteWholeFile.
        for (const auto& entry : fs::directory_iterator(dir.Path())) {
            const std::string name = entry.path().filename().string();
            QVERIFY2(name == "job.xif" || name == "orders.xml", name.c_str());
        }
    }

    // ---- the masked logon text -------------------------------------------------------------
    void MaskedText_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "s3cret";
        QTest::newRow("double quote") << "se\"cret";
        // A password that looks like a further field would fool masking done on the finished text;
        // masking the option gives the same text whatever the password holds.
        QTest::newRow("password=\" inside") << "x\" mysql_password=\"tail";
        QTest::newRow("ends in a quote") << "abc\"";
        // A password equal to the mask gives the same text too; the widget scan below skips it,
        // since every widget that shows the mask would match it.
        QTest::newRow("six asterisks") << "******";
    }
    void MaskedText() {
        QFETCH(QString, password);
        TMysqlDBLogonOption logon;
        FillLogon(logon, password.toStdString());
        const QString expected = QStringLiteral(
            "mysql_username=\"loader\" mysql_password=\"******\" mysql_server=\"127.0.0.1\" "
            "mysql_database=\"shop\" mysql_port=\"3306\" mysql_unicode=\"True\"");
        // trimmed() keeps blanks around the text from mattering; only the fields are compared.
        QCOMPARE(QString::fromStdString(MaskedCommandLineText(logon)).trimmed(), expected);
        // MaskedCommandLineText must leave the option's own password as it was.
        QCOMPARE(QString::fromStdString(logon.Password), password);  // the option is as it was
        TLogonBatchOptions options;
        options.DestLogonOption = &logon;
        TLogonBatchFileCreateDlg dialog(options);
        QCOMPARE(dialog.DestLogonText()->text(), expected);
        if (password != QLatin1String("******")) {
            // plainText, text and title are read from every child widget; widgets without such a
            // property give empty strings, so the scan covers labels, edits and group boxes alike.
            for (QWidget* widget : dialog.findChildren<QWidget*>()) {
                const QString text = widget->property("plainText").toString() + widget->property("text").toString() +
                                     widget->property("title").toString();
                QVERIFY2(!text.contains(password), qPrintable(widget->objectName()));
            }
        }
    }

    // ---- the Windows batch file, byte for byte ---------------------------------------------
    void WindowsBatchBytes_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");  // of the session file, in the test's folder
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain") << "/opt/ostrella/ostrella" << "daily.xif"
                               << QByteArray("\"/opt/ostrella/ostrella\"  session=\"@/daily.xif\" "
                                             "logfile=\"@/daily.log\"\r\n");
        QTest::newRow("blanks and a letter of the code page")
            << "/opt/my tools/ostrella" << "Tägliche Aufträge.xif"
            << QByteArray("\"/opt/my tools/ostrella\"  session=\"@/T\xe4gliche Auftr\xe4ge.xif\" "
                          "logfile=\"@/T\xe4gliche Auftr\xe4ge.log\"\r\n");
        QTest::newRow("percent doubled for cmd") << "/opt/ostrella/ostrella" << "50%off.xif"
                                                 << QByteArray("\"/opt/ostrella/ostrella\"  session=\"@/50%%off.xif\" "
                                                               "logfile=\"@/50%%off.log\"\r\n");
    }
    void WindowsBatchBytes() {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QFETCH(QByteArray, line);
        test::TTempDir dir;
        const fs::path session = dir.Path() / name.toStdString();
        // Two lines are enough: the logon-free options only need the session file to exist as a
        // regular file.
        WriteBytes(session, "[Load]\r\nConvertType=XmlToTable\r\n");
        TLogonBatchOptions options;
        options.ProgramFile = program.toStdString();
        options.ConfigHome = "/home/u/.config";  // a Windows batch file has no use for it
        // ".bat" makes BatchFileKindOf choose the Windows form for the script name.
        options.PresetFor(session.string(), ".bat");
        QVERIFY2(options.Validate(), options.ErrorMessage.c_str());
        options.CreateBatchFile();
        // '@' is replaced by the folder's path in the file system's byte encoding; the expected
        // line holds the code page bytes of the letters, so bytes are compared and not UTF-8 text.
        const QByteArray expected = QByteArray(line).replace('@', QFile::encodeName(Q(dir.Path())));
        QCOMPARE(QByteArray::fromStdString(test::ReadFileBytes(options.BatchFile)), expected);
    }

    // ---- the shell script --------------------------------------------------------------------
    // The exact text, and the mode 0755 less the umask.
    void ScriptText() {
        test::TTempDir dir;
        TBatchOptions options;
        // Each of the three paths holds a single quote, so each needs the '\'' form.
        options.ProgramFile = "/opt/o'brien/ostrella";
        options.SessionFile = "/jobs/it's.xif";
        options.LogFile = "/jobs/it's.log";
        // Only the script must lie in a real folder; the session and log paths are never opened by
        // BatchFileText or CreateBatchFile.
        options.BatchFile = (dir.Path() / "job.sh").string();
        options.ConfigHome = "/home/u/.config";
        QCOMPARE(QString::fromStdString(options.BatchFileText()),
                 QStringLiteral("#!/bin/sh\nexport XDG_CONFIG_HOME='/home/u/.config'\n"
                                "exec '/opt/o'\\''brien/ostrella' session='/jobs/it'\\''s.xif' "
                                "logfile='/jobs/it'\\''s.log'\n"));
        // Without ConfigHome the export line is left out entirely.
        options.ConfigHome.reset();
        QCOMPARE(QString::fromStdString(options.BatchFileText()),
                 QStringLiteral("#!/bin/sh\nexec '/opt/o'\\''brien/ostrella' session='/jobs/it'\\''s.xif' "
                                "logfile='/jobs/it'\\''s.log'\n"));
        // Umask 022 must give 0755 and 077 must give 0700; the old umask is restored right after
        // each write so the rest of the test is unaffected.
        for (const auto& [mask, mode] : {std::pair{022u, 0755u}, std::pair{077u, 0700u}}) {
            const mode_t old = ::umask(mask);
            options.CreateBatchFile();
            ::umask(old);
            QCOMPARE(Mode(options.BatchFile), mode);
        }
        // An existing script is replaced.
        WriteBytes(options.BatchFile, "old text that is longer than the new one ..............................");
        options.CreateBatchFile();
        QCOMPARE(QString::fromStdString(test::ReadFileBytes(options.BatchFile)),
                 QString::fromStdString(options.BatchFileText()));
    }

    // Hostile names reach the program unchanged when sh runs the script.
    void ScriptQuoting_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("blanks") << "my  jobs";
        QTest::newRow("single quotes") << "it's 'quoted'";
        QTest::newRow("double quotes") << "say \"hi\"";
        QTest::newRow("dollar") << "$HOME and ${PATH} $(id)";
        QTest::newRow("backticks") << "`id` back`tick";
        QTest::newRow("non-ASCII") << "Ünïcødé 日本";
        QTest::newRow("shell signs") << "a;b&c|d>e<f*?[x]#~\\";
        QTest::newRow("percent") << "50% %HOME%";
    }
    void ScriptQuoting() {
        QFETCH(QString, folder);
        test::TTempDir dir;
        // The folder with the hostile name holds the program, the config folder and the session
        // file, so every quoted path in the script carries it.
        const fs::path hostile = dir.Path() / folder.toStdString();
        const fs::path record = dir.Path() / "args.txt";
        TBatchOptions options;
        // ProgramFile points at the recording script, which writes what the program would receive.
        options.ProgramFile = WriteArgumentRecorder(hostile / "bin", record).string();
        options.ConfigHome = (hostile / "config").string();
        // Its folder already exists, as WriteArgumentRecorder created it, so Validate passes;
        // plain TBatchOptions does not need the session file itself to exist.
        options.PresetFor((hostile / "daily job.xif").string());
        QVERIFY2(options.Validate(), options.ErrorMessage.c_str());
        options.CreateBatchFile();
        fs::create_directories(dir.Path() / "home");
        // 7 is the recording script's exit code, which the script passes on through exec.
        QCOMPARE(RunScriptLikeCron(options.BatchFile, dir.Path() / "home"), 7);  // exec passes the exit code on
        // The program must get exactly session=… and logfile=… with the paths as they are, and
        // XDG_CONFIG_HOME must come from the script's export, since env -i removed it.
        QCOMPARE(QString::fromStdString(test::ReadFileBytes(record)),
                 QStringLiteral("session=%1\nlogfile=%2\nXDG_CONFIG_HOME=%3\n")
                     .arg(Q(hostile / "daily job.xif"), Q(hostile / "daily job.log"), Q(hostile / "config")));
    }

    // ---- crontab lines, through the schedule dialog's controls -----------------------------
    void CrontabLines_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QString>("line");
        QTest::newRow("every hour") << "hour" << "15" << "/jobs/daily.sh" << "15 * * * * /bin/sh '/jobs/daily.sh'";
        QTest::newRow("every day") << "day" << "06:30" << "/jobs/daily.sh" << "30 6 * * * /bin/sh '/jobs/daily.sh'";
        QTest::newRow("every week on Sunday") << "week" << "Sunday 23:05" << "/jobs/daily.sh"
                                              << "5 23 * * 0 /bin/sh '/jobs/daily.sh'";
        QTest::newRow("every week on Friday") << "week" << "Friday 00:00" << "/jobs/daily.sh"
                                              << "0 0 * * 5 /bin/sh '/jobs/daily.sh'";
        QTest::newRow("custom, blanks squeezed") << "custom" << " */15  8-18 * *\t1-5 " << "/jobs/daily.sh"
                                                 << "*/15 8-18 * * 1-5 /bin/sh '/jobs/daily.sh'";
        // Cron turns an unescaped % into a line break, so each % of the path is written as \%.
        QTest::newRow("percent") << "day" << "01:00" << "/jobs/50%/a%b.sh"
                                 << "0 1 * * * /bin/sh '/jobs/50\\%/a\\%b.sh'";
        // Inside single quotes $x stays literal; only the quote itself needs the '\'' form.
        QTest::newRow("quote and blanks") << "day" << "01:00" << "/jobs/Bob's jobs/$x.sh"
                                          << "0 1 * * * /bin/sh '/jobs/Bob'\\''s jobs/$x.sh'";
        // The last three custom rows are refused: the line is empty, Install and Copy are off, and
        // the status names the offending field.
        QTest::newRow("custom, four fields") << "custom" << "0 6 * *" << "/jobs/daily.sh" << "";
        QTest::newRow("custom, a percent sign") << "custom" << "0 6 * * %" << "/jobs/daily.sh" << "";
        QTest::newRow("custom, a command smuggled in") << "custom" << "0 6 * * 1;id" << "/jobs/daily.sh" << "";
    }
    void CrontabLines() {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(QString, batch);
        QFETCH(QString, line);
        TFakeCrontab crontab;
        // The dialog builds its line from the batch file name and the chosen controls; setting a
        // control updates CrontabLine and LineEdit.
        TScheduleTaskDlg dialog(batch);
        if (kind == QLatin1String("hour")) {
            dialog.EveryHourButton()->setChecked(true);
            dialog.HourMinuteSpin()->setValue(value.toInt());
        } else if (kind == QLatin1String("day")) {
            dialog.EveryDayButton()->setChecked(true);
            dialog.DayTimeEdit()->setTime(QTime::fromString(value, QStringLiteral("HH:mm")));
        } else if (kind == QLatin1String("week")) {
            dialog.EveryWeekButton()->setChecked(true);
            dialog.WeekDayCombo()->setCurrentText(value.section(' ', 0, 0));
            dialog.WeekTimeEdit()->setTime(QTime::fromString(value.section(' ', 1), QStringLiteral("HH:mm")));
        } else {
            dialog.CustomButton()->setChecked(true);
            dialog.CustomEdit()->setText(value);
        }
        QCOMPARE(dialog.CrontabLine(), line);
        QCOMPARE(dialog.LineEdit()->text(), line);
        QCOMPARE(dialog.InstallButton()->isEnabled(), !line.isEmpty());
        QCOMPARE(dialog.CopyButton()->isEnabled(), !line.isEmpty());
        // For a refused custom value the status text must contain its last field, such as "%" or
        // "1;id".
        if (line.isEmpty()) QVERIFY(dialog.StatusLabel()->text().contains(value.trimmed().section(' ', -1)));
    }

    // The list names the dialog's schedules in words; anything else shows its fields.
    void ScheduleInWords_data() {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("words");
        QTest::newRow("every hour") << "5 * * * *" << "Every hour at minute 5";
        QTest::newRow("every day") << "30 6 * * *" << "Every day at 06:30";
        QTest::newRow("every week") << "0 23 * * 0" << "Every week on Sunday at 23:00";
        // Cron takes both 0 and 7 as Sunday, and both are named in words.
        QTest::newRow("Sunday as 7") << "59 0 * * 7" << "Every week on Sunday at 00:59";
        // Only the shapes the dialog makes get words; an hourly run limited to one weekday shows
        // its fields as they are.
        QTest::newRow("hourly on one weekday") << "5 * * * 1" << "5 * * * 1";
        QTest::newRow("ranges") << "*/15 8-18 * * 1-5" << "*/15 8-18 * * 1-5";
        QTest::newRow("monthly") << "0 6 1 * *" << "0 6 1 * *";
        QTest::newRow("a word") << "@reboot" << "@reboot";
    }
    void ScheduleInWords() {
        QFETCH(QString, fields);
        QFETCH(QString, words);
        QCOMPARE(DescribeCronFields(fields), words);
    }

    // A batch file name with a line break never reaches a crontab line.
    void CrontabRefusesALineBreak() {
        TFakeCrontab crontab;
        // The name holds a line break followed by a whole crontab line, which would add a second
        // job if it got through.
        TScheduleTaskDlg schedule(QStringLiteral("/jobs/a\n* * * * * id #.sh"));
        QCOMPARE(schedule.CrontabLine(), QString());
        QVERIFY(!schedule.InstallButton()->isEnabled());
        QVERIFY(!schedule.CopyButton()->isEnabled());
        QVERIFY(schedule.StatusLabel()->text().contains(QStringLiteral("holds a line break")));
        QVERIFY(!schedule.Install());
        // Install refuses before calling crontab at all.
        QCOMPARE(crontab.CallsText(), QString());
    }

    // ---- merging into an existing crontab -------------------------------------------------
    void Merging_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // An entry is a marker comment naming the batch file, followed by its crontab line; merges
        // and removals find it by that marker.
        const QByteArray ours = "# Ostrella: /jobs/daily.sh\n0 6 * * * /bin/sh '/jobs/daily.sh'\n";
        QTest::newRow("empty crontab") << QByteArray() << ours;
        QTest::newRow("other lines kept") << QByteArray("MAILTO=me\n# my backup\n0 2 * * * /usr/bin/backup  --all\n")
                                          << QByteArray("MAILTO=me\n# my backup\n0 2 * * * /usr/bin/backup  --all\n") +
                                                 ours;
        // A last line without a line break gets one before the entry is added.
        QTest::newRow("last line without line break")
            << QByteArray("0 2 * * * backup") << QByteArray("0 2 * * * backup\n") + ours;
        // Only our entry moves: a CR LF line, other entries, blank lines and indented comments
        // stay byte for byte, and the new entry goes at the end.
        QTest::newRow("our old entry replaced, the others untouched")
            << QByteArray("A=1\r\n# Ostrella: /jobs/daily.sh\n30 5 * * 1 /bin/sh '/jobs/daily.sh'\n"
                          "# Ostrella: /jobs/other.sh\n0 1 * * * /bin/sh '/jobs/other.sh'\n\n  # spaced\n")
            << QByteArray("A=1\r\n# Ostrella: /jobs/other.sh\n0 1 * * * /bin/sh '/jobs/other.sh'\n\n  # spaced\n") +
                   ours;
        // The marker must match the whole name; "/jobs/daily.sh.old" is another batch file.
        QTest::newRow("a marker of a longer name is another entry")
            << QByteArray("# Ostrella: /jobs/daily.sh.old\n0 1 * * * x\n")
            << QByteArray("# Ostrella: /jobs/daily.sh.old\n0 1 * * * x\n") + ours;
    }
    void Merging() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QString line = QStringLiteral("0 6 * * * /bin/sh '/jobs/daily.sh'");
        const QByteArray merged = WithEntry(before, QStringLiteral("/jobs/daily.sh"), line);
        QCOMPARE(merged, after);
        // Merging a second time gives the same text, so one batch file never has two entries.
        QCOMPARE(WithEntry(merged, QStringLiteral("/jobs/daily.sh"), line), merged);  // once only
        // Removing our entry again gives the other lines back byte for byte.
        const QByteArray others = WithoutEntry(before, QStringLiteral("/jobs/daily.sh"));
        // Removing our entry gives back the other lines, with a final line break added when they
        // had none.
        QCOMPARE(WithoutEntry(merged, QStringLiteral("/jobs/daily.sh")),
                 others.isEmpty() || others.endsWith('\n') ? others : others + '\n');
    }

    // ---- "Install", the list and "Remove" against a stand-in crontab ---------------------
    void InstallListRemove() {
        TFakeCrontab crontab;
        // No final line break and a CR LF in the middle test that the other lines survive Install
        // and Remove unchanged.
        const QByteArray others = "MAILTO=me\n# keep  me\r\n0 2 * * * /usr/bin/backup --all";
        crontab.Set(others);
        TScheduleTaskDlg schedule(QStringLiteral("/jobs/50%/daily.sh"));
        schedule.EveryWeekButton()->setChecked(true);
        schedule.WeekDayCombo()->setCurrentText(QStringLiteral("Tuesday"));
        schedule.WeekTimeEdit()->setTime(QTime(7, 45));
        QTest::mouseClick(schedule.InstallButton(), Qt::LeftButton);
        QCOMPARE(schedule.result(), int(QDialog::Accepted));
        // Install reads the crontab once and writes it once.
        QCOMPARE(crontab.CallsText(), QStringLiteral("-l\n-\n"));
        // The marker keeps the path as it is, while the crontab line escapes each %.
        QCOMPARE(crontab.Text(), others + "\n# Ostrella: /jobs/50%/daily.sh\n45 7 * * 2 /bin/sh '/jobs/50\\%/daily.sh'\n");
        QCOMPARE(m_prompt.Texts("inform"),
                 QStringList{QStringLiteral("Task scheduled:\n45 7 * * 2 /bin/sh '/jobs/50\\%/daily.sh'")});

        // A second install of the same batch file replaces its entry.
        TScheduleTaskDlg again(QStringLiteral("/jobs/50%/daily.sh"));
        again.EveryHourButton()->setChecked(true);
        QVERIFY(again.Install());
        QCOMPARE(crontab.Text(), others + "\n# Ostrella: /jobs/50%/daily.sh\n0 * * * * /bin/sh '/jobs/50\\%/daily.sh'\n");

        // Without a choice the dialog schedules every day at 06:00, as the list shows below.
        TScheduleTaskDlg second(QStringLiteral("/jobs/weekly.sh"));
        QVERIFY(second.Install());
        TScheduledTasksDlg list;
        QCOMPARE(list.windowTitle(), QStringLiteral("Scheduled Tasks"));
        QCOMPARE(list.List()->topLevelItemCount(), 2);
        // The list keeps the crontab's order and shows the raw line as the tool tip.
        QCOMPARE(list.List()->topLevelItem(0)->text(0), QStringLiteral("Every hour at minute 0"));
        QCOMPARE(list.List()->topLevelItem(0)->toolTip(0), QStringLiteral("0 * * * * /bin/sh '/jobs/50\\%/daily.sh'"));
        QCOMPARE(list.List()->topLevelItem(1)->text(0), QStringLiteral("Every day at 06:00"));
        // The second column shows the batch file path without cron's escapes.
        QCOMPARE(list.List()->topLevelItem(0)->text(1), QStringLiteral("/jobs/50%/daily.sh"));
        QCOMPARE(list.List()->topLevelItem(1)->text(1), QStringLiteral("/jobs/weekly.sh"));
        const QStringList unnamed = uitest::UnnamedControls(list);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));

        // "Remove" asks first; No changes nothing.
        const QByteArray installed = crontab.Text();
        list.List()->setCurrentItem(list.List()->topLevelItem(0));
        // The next confirm is answered No, so nothing is removed.
        m_prompt.ConfirmAnswers = {false};
        QTest::mouseClick(list.RemoveButton(), Qt::LeftButton);
        QCOMPARE(m_prompt.Texts("confirm"), QStringList{"Remove the scheduled task of /jobs/50%/daily.sh?"});
        QCOMPARE(crontab.Text(), installed);
        m_prompt.ConfirmAnswers = {true};
        QTest::mouseClick(list.RemoveButton(), Qt::LeftButton);
        QCOMPARE(crontab.Text(), others + "\n# Ostrella: /jobs/weekly.sh\n0 6 * * * /bin/sh '/jobs/weekly.sh'\n");
        QCOMPARE(list.List()->topLevelItemCount(), 1);
        m_prompt.ConfirmAnswers = {true};
        // RemoveSelected removes the remaining entry as well; the other lines keep the final line
        // break that Install added.
        QVERIFY(list.RemoveSelected());
        QCOMPARE(crontab.Text(), others + "\n");
        QCOMPARE(list.List()->topLevelItemCount(), 0);
        QVERIFY(!list.RemoveButton()->isEnabled());
        QCOMPARE(list.StatusLabel()->text(), QStringLiteral("No task is scheduled."));
    }

    // A user without a crontab has an empty one; "Cancel" never calls crontab.
    void NoCrontabYetAndCancel() {
        TFakeCrontab crontab;
        {
            TScheduleTaskDlg schedule(QStringLiteral("/jobs/daily.sh"));
            // Cancel closes without any crontab call, so no empty crontab is ever stored.
            QTest::mouseClick(schedule.findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
        }
        QCOMPARE(crontab.CallsText(), QString());
        QVERIFY(!fs::exists(crontab.Stored()));
        // crontab -l fails with "no crontab for tester", which the list treats as an empty
        // crontab.
        TScheduledTasksDlg list;
        QCOMPARE(list.List()->topLevelItemCount(), 0);
        TScheduleTaskDlg schedule(QStringLiteral("/jobs/daily.sh"));
        QVERIFY(schedule.Install());
        // The first install into a user without a crontab stores just our entry.
        QCOMPARE(crontab.Text(), QByteArray("# Ostrella: /jobs/daily.sh\n0 6 * * * /bin/sh '/jobs/daily.sh'\n"));
    }

    // Without the crontab program: said in the dialog, "Install" off, "Copy" still there.
    void CrontabMissing() {
        TFakeCrontab noCrontab(false);
        TScheduleTaskDlg schedule(QStringLiteral("/jobs/daily.sh"));
        QVERIFY(!schedule.InstallButton()->isEnabled());
        QVERIFY(schedule.CopyButton()->isEnabled());
        QCOMPARE(schedule.StatusLabel()->text(),
                 QStringLiteral("The crontab program is not installed on this machine; copy the line into your "
                                "scheduler."));
        QTest::mouseClick(schedule.CopyButton(), Qt::LeftButton);
        // Copy puts the bare crontab line on the clipboard, for pasting into another scheduler.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0 6 * * * /bin/sh '/jobs/daily.sh'"));
        QVERIFY(!schedule.Install());
        // The error prompt carries the same text as the label, without the final point.
        QCOMPARE(m_prompt.Texts("error"), QStringList{"The crontab program is not installed on this machine; copy the line into your scheduler"});
        TScheduledTasksDlg list;
        QCOMPARE(list.StatusLabel()->text(),
                 QStringLiteral("The crontab program is not installed on this machine; copy the line into your "
                                "scheduler"));
        QVERIFY(!list.RemoveButton()->isEnabled());
    }

    // A crontab that refuses the new text: its own message is shown, the dialog stays.
    void CrontabRefuses() {
        TFakeCrontab crontab;
        const fs::path program = crontab.dir.Path() / "bin" / "crontab";
        // The replaced script answers "-l" with an empty crontab and refuses every write with a
        // message on stderr.
        WriteBytes(program, "#!/bin/sh\n[ \"$1\" = -l ] && exit 0\necho 'errors in crontab file, can'\\''t install.' >&2\n"
                            "exit 1\n");
        TScheduleTaskDlg schedule(QStringLiteral("/jobs/daily.sh"));
        QVERIFY(!schedule.Install());
        // The prompt shows crontab's own stderr text after "crontab - failed: ".
        QCOMPARE(m_prompt.Texts("error"), QStringList{"crontab - failed: errors in crontab file, can't install."});
        // The dialog is not accepted, so it stays open for another try.
        QCOMPARE(schedule.result(), int(QDialog::Rejected));
    }

    // ---- writing: session file mode, later saves, "Create && Schedule Task" ----------------
    void SessionFileStaysOwnerOnly() {
        test::TTempDir dir;
        const fs::path session = WriteOrdersSession(dir.Path());
        TMysqlDBLogonOption logon;
        // A password with a double quote checks that the session file keeps no clear form of it.
        FillLogon(logon, "pa\"ss");
        TLogonBatchOptions options;
        options.DestLogonOption = &logon;
        options.ProgramFile = "/usr/bin/ostrella";
        options.PresetFor(session.string());
        QVERIFY(options.Validate());
        options.CreateBatchFile();
        // The session file was 0644 before; saving the logons made it owner-only.
        QCOMPARE(Mode(session), 0600u);
        const TIniFile ini(session);
        QCOMPARE(QString::fromStdString(ini.ReadString("TargetDB", "Username", "")), QStringLiteral("loader"));
        // The password is stored enciphered: the flag is set, the key is not empty, and the clear
        // text appears nowhere in the file.
        QCOMPARE(ini.ReadBool("TargetDB", "PasswordEncrypted", false), true);
        QVERIFY(!ini.ReadString("TargetDB", "Password", "").empty());
        QVERIFY(test::ReadFileBytes(session).find("pa\"ss") == std::string::npos);
        // Keys of the session that were there before, such as the destination table, survive the
        // logon save.
        QCOMPARE(QString::fromStdString(ini.ReadString("Load", "DestTable", "")), QStringLiteral("order_lines"));
        // A later save as the session does it: backup, then the keys.
        QVERIFY(BackupSessionFile(session));
        TIniFile(session).WriteString("Load", "DestTable", "order_lines2");
        QCOMPARE(Mode(session), 0600u);
        QCOMPARE(Mode(dir.Path() / "orders.xif.bak"), 0600u);
        QCOMPARE(QString::fromStdString(TIniFile(session).ReadString("TargetDB", "Username", "")),
                 QStringLiteral("loader"));
    }

    // A batch file that cannot be written: the system's reason is shown, nothing is opened.
    void WriteFailureIsShown() {
        test::TTempDir dir;
        const fs::path session = WriteOrdersSession(dir.Path());
        // A folder where the script should go makes the final rename fail.
        fs::create_directory(dir.Path() / "orders.sh");  // a folder where the script should go
        TLogonBatchOptions options;
        options.ProgramFile = "/usr/bin/ostrella";
        options.PresetFor(session.string());
        TLogonBatchFileCreateDlg dialog(options);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QCOMPARE(m_prompt.Texts("error"),
                 QStringList{"Unable to write to " + Q(dir.Path() / "orders.sh") + ": Is a directory"});
        QVERIFY(m_prompt.Texts("inform").isEmpty());
        QVERIFY(m_viewed.isEmpty());
        // After the error the dialog is not accepted and the viewer gets nothing.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // The folder is still there; the failed write removed only its own temporary file.
        QVERIFY(fs::is_directory(dir.Path() / "orders.sh"));
    }

    void CreateAndScheduleTask() {
        test::TTempDir dir;
        const fs::path session = WriteOrdersSession(dir.Path());
        TMysqlDBLogonOption logon;
        FillLogon(logon, "pw");
        TLogonBatchOptions options;
        options.DestLogonOption = &logon;
        options.ProgramFile = "/usr/bin/ostrella";
        options.PresetFor(session.string());
        TLogonBatchFileCreateDlg dialog(options);
        // The schedule button writes the files and then passes the script to the scheduler instead
        // of the viewer.
        QTest::mouseClick(dialog.ScheduleButton(), Qt::LeftButton);
        QCOMPARE(m_scheduled, QStringList{Q(dir.Path() / "orders.sh")});
        QVERIFY(fs::exists(dir.Path() / "orders.sh"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(m_viewed.isEmpty());
    }

    // ---- a whole unattended run --------------------------------------------------------------
    // The dialog writes logon and script; sh runs the script in cron's empty environment; the
    // program imports, writes its report into the log file and exits 0. No written file, no
    // crontab line and no log holds the clear password. Through the SSH tunnel, the host key
    // accepted in the window (stored under the desktop's XDG_CONFIG_HOME, which the script
    // exports) is found by the unattended run.
    void ScriptRunsUnattended_data() {
        QTest::addColumn<bool>("ssh");
        QTest::newRow("direct") << false;
        QTest::newRow("through the SSH tunnel") << true;
    }
    void ScriptRunsUnattended() {
        QFETCH(bool, ssh);
        REQUIRE_MARIADB(server);
        std::optional<test::TSshdAddress> sshd;
        if (ssh) {
            REQUIRE_SSHD(sshdAddress);
            sshd = sshdAddress;
        }
        const fs::path program = BuiltProgram();
        // Without the built program the test is skipped, except under CI, where it fails.
        if (!fs::exists(program)) {
            if (test::UnderCi()) QFAIL("build-ci/ostrella is not built");
            QSKIP("the ostrella program is not built");
        }
        // A user of its own whose password holds what the masking and quoting must survive.
        const std::string password = "Pa\"ss $x `y` password=\"tail";
        test::TMariaDbAddress root = server;
        root.user = "root";
        root.password = server.rootPassword;
        test::TDb admin(root);
        admin.Exec("DROP USER IF EXISTS 'batch_user'@'127.0.0.1'");
        // In the SQL literal between single quotes the double quotes, $ and backticks stay as they
        // are.
        admin.Exec("CREATE USER 'batch_user'@'127.0.0.1' IDENTIFIED BY 'Pa\"ss $x `y` password=\"tail'");
        admin.Exec("GRANT ALL PRIVILEGES ON " + server.database + ".* TO 'batch_user'@'127.0.0.1'");
        test::TDb db(server);
        db.Exec("DROP TABLE IF EXISTS order_lines");
        // Only the example's CREATE TABLE statement is run, up to its first ';'.
        std::string ddl = test::ReadFileBytes(test::SourcePath("examples/create-order-lines.sql"));
        ddl = ddl.substr(ddl.find("CREATE TABLE"));
        db.Exec(ddl.substr(0, ddl.find(';')));

        test::TTempDir dir;
        // The session's folder holds a quote, $HOME, backticks and a non-ASCII letter, all of
        // which the script must carry literally.
        const fs::path folder = dir.Path() / "it's $HOME `id` Ärende";
        const fs::path session = WriteOrdersSession(folder);
        const fs::path home = dir.Path() / "home";
        // The known_hosts file goes under home/config/Ostrella, the folder that ConfigHome names
        // below.
        fs::create_directories(home / "config" / "Ostrella");

        TMysqlDBLogonOption logon;
        logon.Username = "batch_user";
        logon.Password = password;
        logon.Server = server.host;
        logon.Port = std::to_string(server.port);
        logon.Database = server.database;
        logon.UseUnicode = "True";
        if (sshd) {
            logon.UseSSH = true;
            logon.SSHOption.SSHHost = sshd->host;
            logon.SSHOption.SSHPort = static_cast<int>(sshd->port);
            logon.SSHOption.SSHUserName = sshd->user;
            logon.SSHOption.SSHPassword = sshd->password;
            // The window's logon: the user accepts the unknown host key, which is stored in the
            // per-user folder of the desktop session.
            TSSHConnection window(home / "config" / "Ostrella" / "known_hosts");
            window.Host = sshd->host;
            window.Port = static_cast<int>(sshd->port);
            window.UserName = sshd->user;
            window.Password = sshd->password;
            window.DestPort = static_cast<int>(server.port);
            // Local ports step by two from 32217 with the process id, so parallel runs rarely ask
            // for the same port.
            window.LocalPort = 32217 + static_cast<int>(::getpid() % 400) * 2;
            int asked = 0;
            // The callback counts each question and always accepts the key.
            window.OnConfirmHostKey = [&asked](const THostKeyQuestion&) { return ++asked > 0; };
            window.Open();
            window.Close();
            // Exactly one question: the host key was unknown before this connection.
            QCOMPARE(asked, 1);
        }
        TLogonBatchOptions options;
        options.DestLogonOption = &logon;
        options.ProgramFile = fs::canonical(program).string();
        options.ConfigHome = (home / "config").string();
        options.PresetFor(session.string());
        // The capture collects the debug log from here on, for the password search at the end.
        uitest::TLogCapture debugLog;
        TLogonBatchFileCreateDlg dialog(options);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        const fs::path script = folder / "orders.sh";
        QCOMPARE(m_prompt.Texts("error"), QStringList());
        QCOMPARE(m_prompt.Texts("inform"), QStringList{"File " + Q(script) + " Created."});
        QCOMPARE(m_viewed, QStringList{Q(script)});
        // Saving the logon turned the session file owner-only.
        QCOMPARE(Mode(session), 0600u);

        // Only HOME is set; XDG_CONFIG_HOME reaches the program through the script's export.
        const int exitCode = RunScriptLikeCron(script, home);
        const std::string output = test::ReadFileBytes(home / "cron-out.txt");
        const std::string log = test::ReadFileBytes(folder / "orders.log");
        // On failure the message shows the exit code, the output and the run log.
        QVERIFY2(exitCode == 0, (std::to_string(exitCode) + "\n" + output + "\n" + log).c_str());
        QCOMPARE(db.Count("order_lines"), 6L);
        // The run log writes its lines with CR LF.
        QVERIFY2(log.find("Total Convert Records: 6\r\n") != std::string::npos, log.c_str());
        QVERIFY2(log.find("End Convert\r\n") != std::string::npos, log.c_str());

        // The default schedule's line for this script, searched like the files below.
        const QString cronLine = CronLine(TCronSchedule{}, Q(script));
        for (const auto& [what, text] :
             {std::pair<std::string, std::string>{"script", test::ReadFileBytes(script)},
              {"session file", test::ReadFileBytes(session)},
              {"log file", log},
              {"output", output},
              {"crontab line", cronLine.toStdString()},
              {"debug log", debugLog.Text()}}) {
            // Each text is searched for the whole password and for its start, and for the SSH
            // password when the tunnel is used.
            QVERIFY2(text.find(password) == std::string::npos, what.c_str());
            QVERIFY2(text.find("Pa\"ss") == std::string::npos, what.c_str());
            if (sshd) QVERIFY2(text.find(sshd->password) == std::string::npos, what.c_str());
        }
        admin.Exec("DROP USER IF EXISTS 'batch_user'@'127.0.0.1'");
    }
};

// QTEST_MAIN creates the QApplication that the widgets and the clipboard need.
QTEST_MAIN(TBatchTest)
#include "UBatchTest.moc"
