// Tests of the control kit: prompts, busy cursor, exception guard, file edits, window geometry.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

#include "logging/ULog.h"
#include "persistence/UUserStateStore.h"
#include "testsupport/UTestSupport.h"
#include "ui/kit/UBusyCursor.h"
#include "ui/kit/UExceptionGuard.h"
#include "ui/kit/UFileEdits.h"
#include "ui/kit/UPrompt.h"
#include "ui/kit/UWindowGeometry.h"
#include "ui/testing/ULogCapture.h"
#include "ui/testing/UModalDriver.h"

using namespace ostrella;
using namespace ostrella::ui;

// Each slot with a _data twin runs once per row. The prompt-driven slots install a TScriptedPrompt
// through TPromptOverride, so no real dialog opens, and the previous prompt comes back when the
// slot ends.
class TKitTest : public QObject {
    Q_OBJECT
private slots:
    // Each row's input holds description|masks pairs split by bars, with masks split by
    // semicolons. "*.*" becomes "*", several pairs join with ";;", and text already in chooser
    // notation, or whose description already shows its masks, passes unchanged.
    void ConvertsFileFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one mask") << "Xml files|*.xml" << "Xml files (*.xml)";
        QTest::newRow("two masks") << "XML|*.xml;*.XML" << "XML (*.xml *.XML)";
        QTest::newRow("all files") << "All files|*.*" << "All files (*)";
        QTest::newRow("two entries") << "Xml|*.xml|All|*.*" << "Xml (*.xml);;All (*)";
        QTest::newRow("masks already in the description")
            << "1 To 1 Xml Import Session (*.xif)|*.xif" << "1 To 1 Xml Import Session (*.xif)";
        QTest::newRow("chooser notation kept") << "Xml (*.xml)" << "Xml (*.xml)";
        QTest::newRow("empty") << "" << "";
    }
    void ConvertsFileFilters() {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        QCOMPARE(ConvertFileFilter(filter), expected);
    }

    // The scripted prompt receives the filter already converted: "*.*" turns into "*" inside the
    // same parentheses. The second click finds Choices empty, so NextChoice yields nothing, which
    // the edit treats as a cancel.
    void FileEditButtonChoosesThroughThePrompt() {
        TScriptedPrompt prompt;
        const TPromptOverride use(prompt);
        prompt.Choices.push_back(QStringLiteral("/data/a.xml"));
        TFileNameEdit edit;
        edit.SetFilter(QStringLiteral("Xml|*.xml;*.*"));
        QSignalSpy chosen(&edit, &TFileNameEdit::fileChosen);
        QTest::mouseClick(edit.Button(), Qt::LeftButton);
        QCOMPARE(edit.text(), QStringLiteral("/data/a.xml"));
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(prompt.Texts("file"), QStringList{QStringLiteral("Xml (*.xml *)")});
        // Cancelled: the text stays.
        QTest::mouseClick(edit.Button(), Qt::LeftButton);
        // A cancelled choice changes neither the text nor the number of fileChosen signals.
        QCOMPARE(edit.text(), QStringLiteral("/data/a.xml"));
        QCOMPARE(chosen.count(), 1);
    }

    // One click must set the chosen folder, emit textChanged exactly once and record one "folder"
    // entry, whatever caption the edit passes.
    void FolderEditButtonChoosesAFolder() {
        TScriptedPrompt prompt;
        const TPromptOverride use(prompt);
        prompt.Choices.push_back(QStringLiteral("/data/in"));
        TFolderEdit edit;
        QSignalSpy changed(&edit, &TFolderEdit::textChanged);
        QTest::mouseClick(edit.Button(), Qt::LeftButton);
        QCOMPARE(edit.text(), QStringLiteral("/data/in"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(prompt.Texts("folder").size(), 1);
    }

    // The throw leaves busy's scope, so its destructor has to pop the override cursor during
    // unwinding. The cursor stack must be empty both before and after.
    void BusyCursorIsClearedOnEveryWayOut() {
        QVERIFY(QApplication::overrideCursor() == nullptr);
        try {
            const TBusyCursor busy;
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            throw std::runtime_error("failed");
        } catch (const std::runtime_error&) {
        }
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // Guarded returns false for a throwing callable, shows what() as an error and logs it at error
    // level. The second call does not throw, returns true and adds no entry, hence one entry in
    // total.
    void GuardShowsAndLogsTheFailure() {
        TScriptedPrompt prompt;
        const TPromptOverride use(prompt);
        const uitest::TLogCapture log;
        const bool ok = Guarded([] { throw std::runtime_error("Can not find 'edtDataFile' in 'OpenXmlDlg'"); });
        QVERIFY(!ok);
        QCOMPARE(prompt.Texts("error"), QStringList{QStringLiteral("Can not find 'edtDataFile' in 'OpenXmlDlg'")});
        QVERIFY(Guarded([] {}));
        QCOMPARE(prompt.Entries.size(), std::size_t{1});
        QVERIFY(log.HasLine("[error]", "Can not find 'edtDataFile' in 'OpenXmlDlg'"));
    }

    // The message-box prompt, driven like a user would: the box is modal, a zero-timer finds it.
    void MessageBoxConfirmationAnswers_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("press");
        QTest::addColumn<bool>("expected");
        QTest::newRow("Yes") << int(TConfirmButtons::YesNo) << int(QMessageBox::Yes) << true;
        QTest::newRow("No") << int(TConfirmButtons::YesNo) << int(QMessageBox::No) << false;
        QTest::newRow("OK") << int(TConfirmButtons::OkCancel) << int(QMessageBox::Ok) << true;
        QTest::newRow("Cancel") << int(TConfirmButtons::OkCancel) << int(QMessageBox::Cancel) << false;
    }
    // WhenModal is armed before Confirm because Confirm blocks in the box's own event loop. The
    // callback records title and text, then clicks the row's button, and that button decides
    // Confirm's result.
    void MessageBoxConfirmationAnswers() {
        QFETCH(int, buttons);
        QFETCH(int, press);
        QFETCH(bool, expected);
        QString title;
        QString text;
        uitest::WhenModal(
            [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                title = box->windowTitle();
                text = box->text();
                box->button(static_cast<QMessageBox::StandardButton>(press))->click();
            },
            "QMessageBox");
        TMessageBoxPrompt prompt;
        QCOMPARE(prompt.Confirm(QStringLiteral("Save changed session now?"), static_cast<TConfirmButtons>(buttons)),
                 expected);
        QCOMPARE(title, QStringLiteral("Confirm"));
        QCOMPARE(text, QStringLiteral("Save changed session now?"));
    }

    void MessageBoxTitles_data() {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("title");
        QTest::newRow("inform") << false << "Ostrella";
        QTest::newRow("error") << true << "Error";
    }
    // Inform and Error both block until the box closes, so the hook reads the title and accepts
    // the box to let the call return.
    void MessageBoxTitles() {
        QFETCH(bool, error);
        QFETCH(QString, title);
        QString seen;
        uitest::WhenModal(
            [&](QWidget* modal) {
                seen = modal->windowTitle();
                qobject_cast<QMessageBox*>(modal)->accept();
            },
            "QMessageBox");
        TMessageBoxPrompt prompt;
        if (error) prompt.Error(QStringLiteral("x"));
        else prompt.Inform(QStringLiteral("x"));
        QCOMPARE(seen, title);
    }

    // The first restore fails because nothing is stored under that objectName yet. The second
    // restore uses a new widget with the same name, which shows the value is keyed by name, not by
    // instance. Only the size is compared.
    void GeometryIsRestoredOntoAVisibleScreen() {
        const test::TTempDir dir;
        TIniUserStateStore store(dir.Path() / "state.ini");
        QWidget window;
        window.setObjectName(QStringLiteral("GeometryProbe"));
        QVERIFY(!RestoreWindowGeometry(window, store));  // nothing saved yet
        window.setGeometry(40, 50, 320, 210);
        SaveWindowGeometry(window, store);
        QWidget again;
        again.setObjectName(QStringLiteral("GeometryProbe"));
        QVERIFY(RestoreWindowGeometry(again, store));
        QCOMPARE(again.geometry().size(), QSize(320, 210));

        // Saves a geometry 5000 pixels beyond the primary screen's bottom-right corner. Whether
        // restore rejects it and keeps 10,10 200x100 or moves it, the centre must end up on an
        // existing screen.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        window.setGeometry(screen.right() + 5000, screen.bottom() + 5000, 320, 210);
        SaveWindowGeometry(window, store);
        QWidget away;
        away.setObjectName(QStringLiteral("GeometryProbe"));
        away.setGeometry(10, 10, 200, 100);
        RestoreWindowGeometry(away, store);
        // Whatever was saved, the window ends up on a screen that exists now.
        QVERIFY(QGuiApplication::screenAt(away.geometry().center()) != nullptr);
    }
};

// QTEST_MAIN creates the QApplication that widgets, cursors and screens need. The moc include
// supplies the Q_OBJECT code of the test class.
QTEST_MAIN(TKitTest)
#include "UKitTest.moc"
