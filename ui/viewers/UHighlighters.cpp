/*
 * Syntax colouring for the viewer, one line at a time: each highlighter's highlightBlock receives
 * a single line and records in the block state an int for whatever is left open (a comment, a
 * quoted value, a CDATA section) for the next line to continue. All highlighters colour with the
 * same THighlightFormats palette. HighlighterKindOf maps a path's suffix to a kind, and
 * NewHighlighter builds the matching highlighter on a document, with SQL delegated to
 * TSqlHighlighter and None giving nullptr.
 */
#include "ui/viewers/UHighlighters.h"

#include <QFileInfo>
#include <QTextDocument>

#include "ui/sql/USqlHighlighter.h"

namespace ostrella::ui {

namespace {

// Block states: what a line leaves open for the next one.
enum TXmlState { kXmlText = 0, kXmlComment, kXmlCData, kXmlDeclaration, kXmlTag, kXmlValueDq, kXmlValueSq };
enum TJsonState { kJsonNormal = 0, kJsonComment };
enum TBatchState { kBatchNormal = 0, kBatchDq, kBatchSq };

int Len(const QString& text) { return static_cast<int>(text.size()); }

// Bounds-safe prefix test: mid past the end gives an empty view, which starts with nothing
// non-empty.
bool At(const QString& text, int i, QLatin1String what) { return QStringView(text).mid(i).startsWith(what); }

// Characters that may form a tag or attribute name: anything except whitespace, "=", "/", ">" and
// either quote.
bool IsNameChar(QChar c) { return !c.isSpace() && c != u'=' && c != u'/' && c != u'>' && c != u'"' && c != u'\''; }

}  // namespace

THighlightFormats::THighlightFormats() {
    keyword.setForeground(QColor(0x00, 0x00, 0xa0));
    keyword.setFontWeight(QFont::Bold);
    name.setForeground(QColor(0x80, 0x00, 0x80));
    string.setForeground(QColor(0xa0, 0x20, 0x20));
    number.setForeground(QColor(0x00, 0x70, 0x70));
    comment.setForeground(QColor(0x60, 0x80, 0x60));
    comment.setFontItalic(true);
    special.setForeground(QColor(0x80, 0x60, 0x00));
}

TXmlHighlighter::TXmlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void TXmlHighlighter::highlightBlock(const QString& text) {
    // Formats from `from` up to and including `end` when the line holds it (returns the index
    // after it), else to the end of the line (returns -1).
    const auto formatUntil = [&](int from, const QString& end, const QTextCharFormat& format) {
        // For example, from 2 in "ab-->cd" with "-->" the match is at 2, so columns 2 to 4 are
        // formatted and 5 is returned.
        const int found = static_cast<int>(text.indexOf(end, from));
        if (found < 0) {
            setFormat(from, Len(text) - from, format);
            return -1;
        }
        const int stop = found + Len(end);
        setFormat(from, stop - from, format);
        return stop;
    };
    // The first block has no previous state (-1), which is clamped to kXmlText.
    int state = std::max(previousBlockState(), 0);
    const int n = Len(text);
    int i = 0;
    while (i < n) {
        switch (state) {
            case kXmlComment:
            case kXmlCData:
            case kXmlDeclaration: {
                const QString end = state == kXmlComment ? QStringLiteral("-->")
                                    : state == kXmlCData ? QStringLiteral("]]>")
                                                         : QStringLiteral("?>");
                const int stop = formatUntil(i, end, state == kXmlComment ? m_formats.comment : m_formats.special);
                if (stop < 0) {
                    // The closing text is not on this line, so the rest of the line keeps the
                    // format and the state carries over to the next line.
                    i = n;
                } else {
                    i = stop;
                    state = kXmlText;
                }
                break;
            }
            case kXmlValueDq:
            case kXmlValueSq: {
                const int stop =
                    formatUntil(i, state == kXmlValueDq ? QStringLiteral("\"") : QStringLiteral("'"), m_formats.string);
                if (stop < 0) {
                    i = n;
                } else {
                    i = stop;
                    state = kXmlTag;
                }
                break;
            }
            case kXmlTag: {
                const QChar c = text[i];
                // Either ">" or "/>" closes the tag; the two-character form is tested because "/"
                // alone is not a name character and would otherwise be skipped.
                if (c == u'>' || At(text, i, QLatin1String("/>"))) {
                    const int len = c == u'>' ? 1 : 2;
                    setFormat(i, len, m_formats.keyword);
                    i += len;
                    state = kXmlText;
                } else if (c == u'"' || c == u'\'') {
                    setFormat(i, 1, m_formats.string);
                    ++i;
                    state = c == u'"' ? kXmlValueDq : kXmlValueSq;
                } else if (IsNameChar(c)) {
                    int j = i;
                    while (j < n && IsNameChar(text[j])) ++j;
                    setFormat(i, j - i, m_formats.name);
                    i = j;
                } else {
                    // Whitespace and "=" between attributes are skipped uncoloured.
                    ++i;
                }
                break;
            }
            default: {
                // The longer openers must be tested before the plain "<" case, which would
                // otherwise take "<!--" as a tag named "--".
                if (At(text, i, QLatin1String("<!--"))) {
                    setFormat(i, 4, m_formats.comment);
                    i += 4;
                    state = kXmlComment;
                } else if (At(text, i, QLatin1String("<![CDATA["))) {
                    setFormat(i, 9, m_formats.special);
                    i += 9;
                    state = kXmlCData;
                } else if (At(text, i, QLatin1String("<?"))) {
                    setFormat(i, 2, m_formats.special);
                    i += 2;
                    state = kXmlDeclaration;
                } else if (text[i] == u'<') {
                    int j = i + 1;
                    // A leading "/" or "!" is coloured with the tag name, so "</item" and
                    // "<!DOCTYPE" both become keyword.
                    if (j < n && (text[j] == u'/' || text[j] == u'!')) ++j;
                    while (j < n && IsNameChar(text[j])) ++j;
                    setFormat(i, j - i, m_formats.keyword);
                    i = j;
                    state = kXmlTag;
                } else if (text[i] == u'&') {
                    const int end = static_cast<int>(text.indexOf(u';', i));
                    // "&amp;" gives stop = i + 5; with no ";" later on the line only the "&" is
                    // coloured.
                    const int stop = end < 0 ? i + 1 : end + 1;
                    setFormat(i, stop - i, m_formats.special);
                    i = stop;
                } else {
                    ++i;
                }
            }
        }
    }
    // QSyntaxHighlighter re-colours the following line when this value changes, which spreads an
    // opened comment or value downward.
    setCurrentBlockState(state);
}

TJsonHighlighter::TJsonHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void TJsonHighlighter::highlightBlock(const QString& text) {
    static const QRegularExpression number(QStringLiteral("-?\\d+(\\.\\d+)?([eE][-+]?\\d+)?"));
    static const QRegularExpression literal(QStringLiteral("\\b(true|false|null)\\b"));
    const int n = Len(text);
    int i = 0;
    setCurrentBlockState(kJsonNormal);
    if (previousBlockState() == kJsonComment) {
        const int end = static_cast<int>(text.indexOf(QLatin1String("*/")));
        if (end < 0) {
            setFormat(0, n, m_formats.comment);
            setCurrentBlockState(kJsonComment);
            return;
        }
        setFormat(0, end + 2, m_formats.comment);
        i = end + 2;
    }
    while (i < n) {
        const QChar c = text[i];
        if (c == u'"') {
            int j = i + 1;
            while (j < n && text[j] != u'"') j += text[j] == u'\\' ? 2 : 1;
            // An unterminated string is coloured to the end of the line only; strings are not
            // carried to the next line.
            const int stop = std::min(j + 1, n);
            int k = stop;
            while (k < n && text[k].isSpace()) ++k;
            // A string is a key when the next non-space character is a colon, as in "name" : ...
            setFormat(i, stop - i, k < n && text[k] == u':' ? m_formats.name : m_formats.string);
            i = stop;
        } else if (At(text, i, QLatin1String("//"))) {
            setFormat(i, n - i, m_formats.comment);
            // A "//" comment runs to the end of the line and leaves the state normal.
            return;
        } else if (At(text, i, QLatin1String("/*"))) {
            const int end = static_cast<int>(text.indexOf(QLatin1String("*/"), i + 2));
            if (end < 0) {
                setFormat(i, n - i, m_formats.comment);
                setCurrentBlockState(kJsonComment);
                return;
            }
            setFormat(i, end + 2 - i, m_formats.comment);
            i = end + 2;
        } else if (c.isDigit() || c == u'-') {
            const auto m = number.match(text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            // A lone "-" without digits does not match; it is stepped over uncoloured.
            const int len = m.hasMatch() ? static_cast<int>(m.capturedLength()) : 1;
            if (m.hasMatch()) setFormat(i, len, m_formats.number);
            i += len;
        } else if (c.isLetter()) {
            const auto m = literal.match(text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            int j = i;
            while (j < n && text[j].isLetterOrNumber()) ++j;
            // The whole word is consumed either way; "trueish" fails the trailing word boundary
            // and stays uncoloured.
            if (m.hasMatch()) setFormat(i, j - i, m_formats.special);
            i = j;
        } else {
            ++i;
        }
    }
}

TIniHighlighter::TIniHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void TIniHighlighter::highlightBlock(const QString& text) {
    int start = 0;
    while (start < Len(text) && text[start].isSpace()) ++start;
    // Leading whitespace is skipped, so indented comments and sections are also recognised.
    const QString trimmed = text.mid(start).trimmed();
    if (trimmed.startsWith(u';') || trimmed.startsWith(u'#')) {
        setFormat(start, Len(text) - start, m_formats.comment);
    } else if (trimmed.startsWith(u'[')) {
        setFormat(start, Len(text) - start, m_formats.keyword);
    } else if (const int eq = static_cast<int>(text.indexOf(u'=')); eq > 0) {
        setFormat(0, eq, m_formats.name);
    }
}

TBatchHighlighter::TBatchHighlighter(QTextDocument* document, bool shell)
    : QSyntaxHighlighter(document),
      m_shell(shell),
      m_keywords(QStringLiteral("\\b(echo|set|if|else|goto|call|exit|for|in|do|done|then|fi|elif|export|cd|setlocal|"
                                "endlocal|pause|start|shift|not|exist|defined|errorlevel|while|until|case|esac|"
                                "function|return|local|source|exec|cls|title|chcp|pushd|popd)\\b"),
                 QRegularExpression::CaseInsensitiveOption),
      m_variables(QStringLiteral("%[A-Za-z0-9_~:]+%|%%?[A-Za-z0-9~]|\\$\\{[^}]*\\}|\\$[A-Za-z_][A-Za-z0-9_]*|\\$[0-9@#?*$!-]")) {}

void TBatchHighlighter::highlightBlock(const QString& text) {
    const int n = Len(text);
    int lead = 0;
    while (lead < n && text[lead].isSpace()) ++lead;
    const QString trimmed = text.mid(lead).trimmed();
    // Only shell scripts continue a quote from the previous line; batch lines always start in
    // normal state.
    int state = m_shell ? std::max(previousBlockState(), 0) : kBatchNormal;
    int i = 0;
    // Batch comment lines: "::", a bare "rem", or "rem " or "@rem " followed by text, all
    // case-insensitive; "remark" does not qualify.
    if (state == kBatchNormal && !m_shell &&
        (trimmed.startsWith(QLatin1String("::")) || trimmed.compare(QLatin1String("rem"), Qt::CaseInsensitive) == 0 ||
         trimmed.startsWith(QLatin1String("rem "), Qt::CaseInsensitive) ||
         trimmed.startsWith(QLatin1String("@rem "), Qt::CaseInsensitive))) {
        setFormat(lead, n - lead, m_formats.comment);
        setCurrentBlockState(kBatchNormal);
        return;
    }
    for (auto it = m_keywords.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), m_formats.keyword);
    }
    // Variables are coloured after keywords, so where a keyword and a variable overlap the
    // variable colour wins.
    for (auto it = m_variables.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), m_formats.name);
    }
    // Quoted texts and comments, left to right, over the words inside them.
    while (i < n) {
        if (state == kBatchDq || state == kBatchSq) {
            const QChar quote = state == kBatchDq ? u'"' : u'\'';
            int j = i;
            while (j < n && text[j] != quote) j += text[j] == u'\\' && state == kBatchDq ? 2 : 1;
            const int stop = std::min(j + 1, n);
            setFormat(i, stop - i, m_formats.string);
            // A shell's quoted text goes on on the next line; a batch file's ends with its line.
            if (j >= n) {
                if (!m_shell) state = kBatchNormal;
                i = n;
                break;
            }
            i = stop;
            state = kBatchNormal;
            continue;
        }
        const QChar c = text[i];
        // Batch files have no single-quote strings; an apostrophe there is ordinary text.
        if (c == u'"' || (m_shell && c == u'\'')) {
            setFormat(i, 1, m_formats.string);
            state = c == u'"' ? kBatchDq : kBatchSq;
            ++i;
        } else if (m_shell && c == u'#' && (i == 0 || text[i - 1].isSpace())) {
            setFormat(i, n - i, m_formats.comment);
            break;
        } else {
            ++i;
        }
    }
    setCurrentBlockState(m_shell ? state : kBatchNormal);
}

THighlighterKind HighlighterKindOf(const QString& path) {
    // QFileInfo's suffix is the text after the last dot of the file name only, so "a.tar.xml"
    // gives "xml" and "feeds.xml/readme" gives none.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("sql")) return THighlighterKind::Sql;
    if (ext == QLatin1String("xml")) return THighlighterKind::Xml;
    if (ext == QLatin1String("json")) return THighlighterKind::Json;
    if (ext == QLatin1String("ini")) return THighlighterKind::Ini;
    if (ext == QLatin1String("bat") || ext == QLatin1String("cmd")) return THighlighterKind::Batch;
    if (ext == QLatin1String("sh")) return THighlighterKind::Shell;
    return THighlighterKind::None;
}

// Each highlighter takes the document as its QObject parent, so the document frees any one not
// deleted earlier.
QSyntaxHighlighter* NewHighlighter(THighlighterKind kind, QTextDocument* document) {
    switch (kind) {
        case THighlighterKind::Sql: return new TSqlHighlighter(document);
        case THighlighterKind::Xml: return new TXmlHighlighter(document);
        case THighlighterKind::Json: return new TJsonHighlighter(document);
        case THighlighterKind::Ini: return new TIniHighlighter(document);
        // Batch and Shell share one class; the flag switches "#" comments, single quotes and
        // carrying quotes across lines.
        case THighlighterKind::Batch: return new TBatchHighlighter(document, false);
        case THighlighterKind::Shell: return new TBatchHighlighter(document, true);
        case THighlighterKind::None: break;
    }
    return nullptr;
}

}  // namespace ostrella::ui
