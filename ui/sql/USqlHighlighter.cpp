#include "ui/sql/USqlHighlighter.h"

namespace ostrella::ui {

namespace {

// The block states handed to Qt; the first line reports -1 as its previous state, which is treated
// here like kNormal.
enum TBlockState { kNormal = 0, kInComment = 1 };

}  // namespace

TSqlHighlighter::TSqlHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document),
      m_keywords(QStringLiteral(
                     "\\b(select|from|where|and|or|not|insert|into|values|update|set|delete|create|table|drop|"
                     "alter|add|index|primary|key|unique|foreign|references|join|inner|left|right|outer|on|as|"
                     "group|by|order|having|limit|offset|union|all|distinct|null|is|in|like|between|exists|case|"
                     "when|then|else|end|default|auto_increment|database|use|show|describe|explain|truncate|"
                     "view|begin|commit|rollback|start|transaction|if|replace|int|integer|bigint|varchar|char|"
                     "text|datetime|date|decimal|double|float|blob|asc|desc|define|pragma)\\b"),
                 QRegularExpression::CaseInsensitiveOption),
      m_number(QStringLiteral("\\b\\d+(\\.\\d+)?\\b")) {
    m_keywordFormat.setForeground(QColor(0x00, 0x00, 0xa0));
    m_keywordFormat.setFontWeight(QFont::Bold);
    m_stringFormat.setForeground(QColor(0xa0, 0x20, 0x20));
    m_numberFormat.setForeground(QColor(0x00, 0x70, 0x70));
    m_commentFormat.setForeground(QColor(0x60, 0x80, 0x60));
    m_commentFormat.setFontItalic(true);
}

// Each call sees one line only, so a comment carried across lines is known only through the
// previous line's block state.
void TSqlHighlighter::highlightBlock(const QString& text) {
    for (auto it = m_keywords.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), m_keywordFormat);
    }
    for (auto it = m_number.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedLength()), m_numberFormat);
    }
    // Quoted texts and comments, left to right, override the words inside them.
    const int n = static_cast<int>(text.size());
    int i = 0;
    // Set first so that a line which closes or has no open comment stops the carry to the next
    // line.
    setCurrentBlockState(kNormal);
    if (previousBlockState() == kInComment) {
        const int end = static_cast<int>(text.indexOf(QLatin1String("*/")));
        if (end < 0) {
            setFormat(0, n, m_commentFormat);
            setCurrentBlockState(kInComment);
            return;
        }
        setFormat(0, end + 2, m_commentFormat);
        i = end + 2;
    }
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"' || c == u'`') {
            int j = i + 1;
            while (j < n && text[j] != c) j += text[j] == u'\\' ? 2 : 1;
            // An unclosed quote runs to the end of the line; for "x = 'abc", j reaches n and end
            // stays n.
            const int end = std::min(j + 1, n);
            // A back-quoted name gets the plain format, which removes key word colouring from a
            // name such as `select`.
            setFormat(i, end - i, c == u'`' ? QTextCharFormat() : m_stringFormat);
            i = end;
        } else if (c == u'#' || (c == u'-' && i + 1 < n && text[i + 1] == u'-')) {
            // A "#" or "--" comment ends the line, and the block state stays kNormal, so it never
            // carries to the next line.
            setFormat(i, n - i, m_commentFormat);
            return;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const int end = static_cast<int>(text.indexOf(QLatin1String("*/"), i + 2));
            if (end < 0) {
                setFormat(i, n - i, m_commentFormat);
                setCurrentBlockState(kInComment);
                return;
            }
            setFormat(i, end + 2 - i, m_commentFormat);
            i = end + 2;
        } else {
            ++i;
        }
    }
}

}  // namespace ostrella::ui
