// Tests of the file viewer (caption, highlighter by extension), the highlighters' colouring
// across lines, and the "Log" window.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "logging/ULog.h"
#include "testsupport/UTestSupport.h"
#include "ui/testing/UAccessibility.h"
#include "ui/viewers/UFileViewerForm.h"
#include "ui/viewers/UHighlighters.h"
#include "ui/viewers/ULogViewerForm.h"
#include "util/UErrors.h"

using namespace ostrella;
using namespace ostrella::ui;

// Registers the enum with Qt's meta-type system so that QTest::addColumn and QFETCH can carry it
// as row data.
Q_DECLARE_METATYPE(ostrella::ui::THighlighterKind)

namespace {

// The foreground colour the highlighter gave the character at `column` of line `line` (0-based);
// invalid when it left the character alone.
QColor ColourAt(QTextDocument& document, int line, int column) {
    // The formats that QSyntaxHighlighter applied live in the block's layout as ranges; the first
    // range covering the column decides the colour.
    const QTextBlock block = document.findBlockByNumber(line);
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (column >= range.start && column < range.start + range.length) return range.format.foreground().color();
    return {};
}

// Colours `text` with a new highlighter of `kind`.
struct THighlighted {
    QTextDocument document;
    explicit THighlighted(THighlighterKind kind, const QString& text) {
        document.setPlainText(text);
        // rehighlight colours every block at once, so the checks can run straight away; the
        // highlighter has the document as its parent and is freed with it.
        NewHighlighter(kind, &document)->rehighlight();
    }
    QColor At(int line, int column) { return ColourAt(document, line, column); }
};

// A fresh THighlightFormats gives the same colours that each highlighter builds in its own copy,
// so the helpers below name the expected colours.
const THighlightFormats kFormats;
QColor Comment() { return kFormats.comment.foreground().color(); }
QColor String() { return kFormats.string.foreground().color(); }
QColor Keyword() { return kFormats.keyword.foreground().color(); }
QColor Name() { return kFormats.name.foreground().color(); }
QColor Special() { return kFormats.special.foreground().color(); }

}  // namespace

class TFileViewerTest : public QObject {
    Q_OBJECT
private slots:
    void KindByExtension_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<THighlighterKind>("kind");
        // HighlighterKindOf lower-cases the suffix, so upper- and mixed-case extensions such as
        // ".XML", ".Json" and ".BAT" must still match.
        QTest::newRow(".XML in capitals") << "/data/Orders.XML" << THighlighterKind::Xml;
        QTest::newRow(".xml") << "orders.xml" << THighlighterKind::Xml;
        QTest::newRow(".sql") << "out/run.sql" << THighlighterKind::Sql;
        QTest::newRow(".Json") << "a.Json" << THighlighterKind::Json;
        QTest::newRow(".ini") << "config.ini" << THighlighterKind::Ini;
        QTest::newRow(".bat") << "run.BAT" << THighlighterKind::Batch;
        QTest::newRow(".sh") << "run.sh" << THighlighterKind::Shell;
        QTest::newRow(".txt") << "notes.txt" << THighlighterKind::None;
        QTest::newRow("no extension") << "README" << THighlighterKind::None;
        // Only the file name's suffix counts: a directory whose name ends in ".xml" gives no
        // highlighter.
        QTest::newRow("folder named .xml") << "feeds.xml/readme" << THighlighterKind::None;
    }
    void KindByExtension() {
        QFETCH(QString, path);
        QFETCH(THighlighterKind, kind);
        QCOMPARE(HighlighterKindOf(path), kind);
    }

    void ViewerLoadsAndColours_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("highlighterClass");  // empty: none
        QTest::newRow("XML in capitals") << "Orders.XML" << "ostrella::ui::TXmlHighlighter";
        QTest::newRow("SQL") << "run.sql" << "ostrella::ui::TSqlHighlighter";
        QTest::newRow("text") << "notes.txt" << "";
    }
    void ViewerLoadsAndColours() {
        QFETCH(QString, name);
        QFETCH(QString, highlighterClass);
        test::TTempDir dir;
        // CRLF line ends and "é" written as its two UTF-8 bytes check decoding and line handling
        // together.
        const auto path = dir.Write(name.toStdString(), "<a x=\"1\">caf\xc3\xa9</a>\r\nselect 1;\r\n");
        TFileViewerForm form;
        form.LoadFromFile(QString::fromStdString(path.string()));
        QCOMPARE(form.windowTitle(), QString::fromStdString(path.string()));
        // The editor is expected to hold LF line ends and the decoded "é".
        QCOMPARE(form.Editor()->toPlainText(), QStringLiteral("<a x=\"1\">café</a>\nselect 1;\n"));
        QVERIFY(form.Editor()->isReadOnly());
        // Every control must have an object name, so that UI tests and accessibility tools can
        // find it.
        const QStringList unnamed = uitest::UnnamedControls(form);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
        if (highlighterClass.isEmpty())
            QVERIFY(form.Highlighter() == nullptr);
        else
            QVERIFY(form.Highlighter() != nullptr && form.Highlighter()->inherits(qPrintable(highlighterClass)));
        // Column 1 of the first line is the "a" of "<a", a tag name, so only the XML highlighter
        // gives it the keyword colour.
        if (highlighterClass.contains(QLatin1String("Xml"))) QCOMPARE(ColourAt(*form.Editor()->document(), 0, 1), Keyword());
        // Loading another file replaces the highlighter.
        const auto other = dir.Write("b.txt", "plain\r\n");
        form.LoadFromFile(QString::fromStdString(other.string()));
        // Loading a plain-text file must leave no highlighter and no colour from the previous one.
        QVERIFY(form.Highlighter() == nullptr);
        QVERIFY(!ColourAt(*form.Editor()->document(), 0, 0).isValid());
    }

    void MissingFileFails() {
        TFileViewerForm form;
        // A missing file must surface as EInOutError rather than as a filesystem exception or an
        // empty editor.
        QVERIFY_THROWS_EXCEPTION(EInOutError, form.LoadFromFile(QStringLiteral("/nonexistent/ostrella/x.xml")));
    }

    // Each construct in the text is open at the end of one line and closed on the next: the
    // comment, the double-quoted value and the CDATA section, so the checks prove the block state
    // is carried forward.
    void XmlAcrossLines() {
        THighlighted h(THighlighterKind::Xml,
                       QStringLiteral("<?xml version=\"1.0\"?>\n"
                                      "<!-- a comment\n"
                                      "   still <b>comment</b> -->\n"
                                      "<item id=\"a\n"
                                      "b\" kind='x'>&amp;<![CDATA[ raw <x>\n"
                                      "more ]]> text</item>"));
        QCOMPARE(h.At(0, 0), Special());
        QCOMPARE(h.At(1, 2), Comment());
        QCOMPARE(h.At(2, 10), Comment());  // the tag inside the comment is comment
        QCOMPARE(h.At(3, 1), Keyword());   // item
        QCOMPARE(h.At(3, 7), Name());      // id
        QCOMPARE(h.At(4, 0), String());    // the value goes on
        QCOMPARE(h.At(4, 4), Name());      // kind
        QCOMPARE(h.At(4, 9), String());    // 'x'
        QCOMPARE(h.At(4, 12), Special());  // &amp;
        QCOMPARE(h.At(5, 1), Special());   // inside CDATA
        QVERIFY(!h.At(5, 11).isValid());   // text after it
    }

    void JsonKeysStringsAndComments() {
        THighlighted h(THighlighterKind::Json,
                       QStringLiteral("{\"name\" : \"a \\\" b\", /* two\nlines */ \"n\": -1.5e3, \"ok\": true}"));
        QCOMPARE(h.At(0, 1), Name());
        QCOMPARE(h.At(0, 11), String());
        QCOMPARE(h.At(0, 23), Comment());
        QCOMPARE(h.At(1, 2), Comment());
        QCOMPARE(h.At(1, 9), Name());
        QCOMPARE(h.At(1, 14), kFormats.number.foreground().color());
        QCOMPARE(h.At(1, 28), Special());
    }

    void IniSectionsKeysComments() {
        THighlighted h(THighlighterKind::Ini, QStringLiteral("[DBImport]\nDefaultFieldType=text\n  ; note\n"));
        QCOMPARE(h.At(0, 0), Keyword());
        QCOMPARE(h.At(1, 0), Name());
        // Column 18 lies in the value "text", which INI leaves uncoloured; only the key before "="
        // is coloured.
        QVERIFY(!h.At(1, 18).isValid());
        QCOMPARE(h.At(2, 2), Comment());
    }

    void ShellAndBatch() {
        THighlighted sh(THighlighterKind::Shell, QStringLiteral("echo \"one\ntwo\" $HOME # done\n"));
        QCOMPARE(sh.At(0, 0), Keyword());
        QCOMPARE(sh.At(1, 0), String());  // the quoted text goes on
        QCOMPARE(sh.At(1, 6), Name());    // $HOME
        QCOMPARE(sh.At(1, 12), Comment());
        THighlighted bat(THighlighterKind::Batch, QStringLiteral("REM start\necho \"open\nset X=%PATH%\n"));
        QCOMPARE(bat.At(0, 4), Comment());
        QCOMPARE(bat.At(1, 6), String());
        QCOMPARE(bat.At(2, 0), Keyword());  // a batch file's quote ends with its line
        QCOMPARE(bat.At(2, 7), Name());
    }

    void LogWindow() {
        // The marker is logged before the form is built, because the form reads the log text only
        // in its constructor.
        TLog::Global().Info("log window marker 5521");
        TLogViewerForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Log"));
        QVERIFY(form.Editor()->isReadOnly());
        QVERIFY(form.Editor()->toPlainText().contains(QLatin1String("log window marker 5521")));
        QCOMPARE(form.Editor()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        const QStringList unnamed = uitest::UnnamedControls(form);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
        form.SetLogText(QStringLiteral("a\r\nb\r\n"));
        // CRLF becomes LF and the final newline is dropped, so no empty last line is shown.
        QCOMPARE(form.Editor()->toPlainText(), QStringLiteral("a\nb"));
    }
};

QTEST_MAIN(TFileViewerTest)
#include "UFileViewerTest.moc"
