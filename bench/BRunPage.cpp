// The run page of the 1-to-1 wizard, timed: the program's own window (main window, logon,
// "Open 1 To 1 Session") opens a saved session, which starts at the summary; "Next" is pressed
// there and the run goes on the real run page, with its progress bar, labels and output text,
// until "End Convert". Prints the time from the press to the end of the run, and the output's
// last lines. bench/run_page_bench.sh runs it under Xvfb beside the command line.
//
// Usage: BRunPage SESSION.xif LOGFILE [name=value ...]
//   the name=value pairs are the command line's logon (mysql_server=, mysql_port=,
//   mysql_username=, mysql_database=; the password from OSTRELLA_MYSQL_PASSWORD), so the window
//   connects exactly as `ostrella session=...` does.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "app/UConvertSessionObjectFactory.h"
#include "app/UDBObjectFactory.h"
#include "app/UOstrellaApp.h"
#include "connection/UDBLogon.h"
#include "persistence/UAppSettings.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/kit/UFileEdits.h"
#include "ui/kit/UPrompt.h"
#include "ui/main/UDesktop.h"
#include "ui/main/UMainForm.h"
#include "ui/target/UOutputDlg.h"
#include "ui/target/UPreviewSummaryDlg.h"
#include "util/UNameValueList.h"

using namespace ostrella;
using namespace ostrella::ui;

namespace {

struct TBench {
    QString session;
    QString logFile;
    TNameValueList logon;
    QString failed;         // empty when the run went to its end
    QElapsedTimer opening;  // started at "Open 1 To 1 Session"
    double openSeconds = 0; // until the wizard shows the summary
    double seconds = 0;     // from "Next" to the end of the run
    QStringList output;
};

// The wizard opened on the session: the summary first, its log file, "Next", the run.
void DriveWizard(TBench& bench, TWizardHost& wizard) {
    bench.openSeconds = static_cast<double>(bench.opening.nsecsElapsed()) / 1e9;
    auto* summary = wizard.findChild<TPreviewSummaryDlg*>();
    auto* output = wizard.findChild<TOutputDlg*>();
    if (summary == nullptr || output == nullptr || wizard.CurrentPage() != summary) {
        bench.failed = QStringLiteral("the saved session does not open at the summary");
        wizard.Finish();
        return;
    }
    summary->edtLogFile->setText(bench.logFile);
    QElapsedTimer clock;
    clock.start();
    summary->NextButton()->click();  // returns when the run has ended
    bench.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    bench.output = output->memOutput->toPlainText().split(QLatin1Char('\n'));
    if (wizard.CurrentPage() != output || bench.output.isEmpty() || bench.output.last() != QStringLiteral("End Convert"))
        bench.failed = QStringLiteral("the run did not reach \"End Convert\"");
    wizard.Finish();
}

int RunWindow(TXmlToDB& app, TBench& bench, char* program) {
    int argc = 1;
    char* argv[] = {program, nullptr};
    QApplication application(argc, argv);
    // Every question is answered No (or Cancel) and every message recorded, so nothing waits for a person.
    TScriptedPrompt prompt;
    TPromptOverride usePrompt(prompt);
    TDBObjectFactory* factory = app.DestDBFactory();
    factory->GetLogon().OnLogonDialog = [&bench](TDBLogon& logon) {
        try {
            return logon.LogonFromCommandLine(bench.logon);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "logon: %s\n", e.what());
            return false;
        }
    };
    AppSettings().ShowLaunch = false;

    TMainForm form(DesktopFormContext(app));
    ConnectDesktopWindows(form);
    form.show();
    // After the first showing's logon (queued by the show).
    QTimer::singleShot(0, &form, [&] {
        if (!form.LoggedOn()) {
            bench.failed = QStringLiteral("no logon");
        } else {
            prompt.Choices.push_back(bench.session);
            // Opening loads the session and reads the file's sample first: the wizard is
            // looked for until it shows, however long that takes.
            QTimer poll;
            poll.setInterval(20);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (auto* host = qobject_cast<TWizardHost*>(QApplication::activeModalWidget())) {
                    poll.stop();
                    DriveWizard(bench, *host);
                }
            });
            poll.start();
            bench.opening.start();
            form.Action(QStringLiteral("actOpen1To1Session"))->trigger();
            if (bench.output.isEmpty() && bench.failed.isEmpty()) bench.failed = QStringLiteral("the wizard did not open");
        }
        for (const auto& entry : prompt.Entries)
            std::fprintf(stderr, "%s: %s\n", qPrintable(entry.kind), qPrintable(entry.text));
        QApplication::quit();
    });
    QApplication::exec();
    factory->GetLogon().OnLogonDialog = nullptr;
    return bench.failed.isEmpty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: BRunPage SESSION.xif LOGFILE [name=value ...]\n", stderr);
        return 2;
    }
    TBench bench;
    bench.session = QString::fromLocal8Bit(argv[1]);
    bench.logFile = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const std::string pair = argv[i];
        const auto at = pair.find('=');
        if (at == std::string::npos) {
            std::fprintf(stderr, "not name=value: %s\n", argv[i]);
            return 2;
        }
        bench.logon.SetValue(pair.substr(0, at), pair.substr(at + 1));
    }
    int code = 1;
    try {
        StartUpRegistrations();
        // Without arguments the application object runs its window: ours.
        TXmlToDB::SetGuiRunner([&](TXmlToDB& app) { return RunWindow(app, bench, argv[0]); });
        code = TOstrella::Instance(argv[0]).Run();
        TOstrella::Free();
    } catch (const std::exception& e) {
        TOstrella::Free();
        std::fprintf(stderr, "error: %s\n", e.what());
        return 2;
    }
    if (code != 0) {
        std::fprintf(stderr, "run page: %s\n", qPrintable(bench.failed));
        for (const QString& line : bench.output) std::fprintf(stderr, "  %s\n", qPrintable(line));
        return code;
    }
    std::printf("run page: %.3f s\n", bench.seconds);
    std::printf("opening the session: %.3f s\n", bench.openSeconds);
    for (qsizetype i = std::max<qsizetype>(0, bench.output.size() - 4); i < bench.output.size(); ++i)
        std::printf("  %s\n", qPrintable(bench.output[i]));
    return 0;
}
