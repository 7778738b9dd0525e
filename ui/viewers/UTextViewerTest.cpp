// Tests of the "Text" viewer: a memo's text as it is, bytes as hexadecimal digits, and a large
// value cut with a note.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "ui/testing/UAccessibility.h"
#include "ui/testing/UModalDriver.h"
#include "ui/viewers/UTextViewerForm.h"

using namespace ostrella::ui;

class TTextViewerTest : public QObject {
    Q_OBJECT
private slots:
    // The rows feed hexText(); the limit column is an int that converts to qsizetype in the call.
    void hexText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        // Empty bytes never enter the line loop, so there is not even an offset.
        QTest::newRow("nothing") << QByteArray() << 100 << "";
        // These bytes cover both extreme nibbles and the letters, which kDigits gives in upper
        // case.
        QTest::newRow("every digit, upper case") << QByteArray("\x00\x0f\xa0\xff", 4) << 100 << "00000000  00 0F A0 FF";
        // 17 bytes give one full line and a second line at offset 0x10 holding one pair; there is
        // no trailing space or newline.
        QTest::newRow("sixteen bytes a line, each led by its offset")
            << QByteArray(17, 'A') << 100
            << "00000000  41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41\n00000010  41";
        // HexText cuts only the text; the note is the job of SetBytes.
        QTest::newRow("cut at the limit") << QByteArray("abcdef") << 2 << "00000000  61 62";
    }
    void hexText() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        QCOMPARE(TTextViewerForm::HexText(bytes, limit), expected);
    }

    void textIsShownAsItIs() {
        TTextViewerForm viewer;
        QCOMPARE(viewer.windowTitle(), QStringLiteral("Text"));
        // A tab, a newline and non-ASCII letters must come through unchanged.
        viewer.SetText(QStringLiteral("first line\n\tsecond ünïcode line"));
        QCOMPARE(viewer.Viewer()->toPlainText(), QStringLiteral("first line\n\tsecond ünïcode line"));
        QVERIFY(viewer.Viewer()->isReadOnly());
        // SetText hides the note.
        QVERIFY(viewer.Note()->isHidden());
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QCOMPARE(uitest::UnnamedControls(viewer), QStringList{});
    }

    // A multi-megabyte value shows a bounded hexadecimal text and says that it was cut; a small
    // one has no note.
    void largeBytesAreCutWithANote() {
        TTextViewerForm viewer;
        // 5,242,880 bytes, far above kHexLimit (262,144).
        const QByteArray large(5 * 1024 * 1024, '\x7f');
        viewer.SetBytes(large);
        QVERIFY(!viewer.Note()->isHidden());
        // The expected text is built with QLocale() the way SetBytes builds it, so the comparison
        // holds in any locale.
        QCOMPARE(viewer.Note()->text(), QStringLiteral("The value was cut: the first %1 of its %2 bytes are shown.")
                                            .arg(QLocale().toString(TTextViewerForm::kHexLimit), QLocale().toString(large.size())));
        // 262,144 / 16 = 16,384 lines; the text has no final newline, so there are exactly that
        // many blocks.
        QCOMPARE(viewer.Viewer()->blockCount(), int(TTextViewerForm::kHexLimit / 16));
        // Reusing the viewer for a small value must hide the earlier note; "ok" is 0x6F 0x6B.
        viewer.SetBytes(QByteArray("ok"));
        QVERIFY(viewer.Note()->isHidden());
        QCOMPARE(viewer.Viewer()->toPlainText(), QStringLiteral("00000000  6F 6B"));
    }

    // ShowText is modal and closes with Esc.
    void showTextIsModal() {
        QString seen;
        uitest::WhenModal([&seen](QWidget* modal) {
            // qobject_cast yields null for any other widget, and "?" then fails the comparison
            // instead of crashing.
            auto* viewer = qobject_cast<TTextViewerForm*>(modal);
            seen = viewer ? viewer->Viewer()->toPlainText() : QStringLiteral("?");
            // Esc rejects the dialog, which lets exec in ShowText return.
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        // ShowText returns only after the dialog has closed, so `seen` has been set by then.
        TTextViewerForm::ShowText(nullptr, QStringLiteral("memo"));
        QCOMPARE(seen, QStringLiteral("memo"));
    }
};

// The class is declared in this .cpp with Q_OBJECT, so its moc output is included below this main.
QTEST_MAIN(TTextViewerTest)
#include "UTextViewerTest.moc"
