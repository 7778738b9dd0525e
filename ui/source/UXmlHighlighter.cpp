// XML colouring.
#include "ui/source/UXmlHighlighter.h"

namespace ostrella::ui {

// The patterns match tag names with their brackets and processing-instruction marks, attribute
// names only when an equals sign follows, and double- or single-quoted values.
TXmlHighlighter::TXmlHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document),
      m_tag(QStringLiteral("</?[A-Za-z_:][\\w:.\\-]*|/?>|<\\?[\\w:\\-]+|\\?>")),
      m_attribute(QStringLiteral("[A-Za-z_:][\\w:.\\-]*(?=\\s*=)")),
      m_value(QStringLiteral("\"[^\"]*\"|'[^']*'")) {
    m_tagFormat.setForeground(QColor(0x1F, 0x4E, 0xA8));
    m_attributeFormat.setForeground(QColor(0x9A, 0x3E, 0x00));
    m_valueFormat.setForeground(QColor(0x1B, 0x7F, 0x3B));
    m_commentFormat.setForeground(QColor(0x70, 0x70, 0x70));
    m_commentFormat.setFontItalic(true);
}

void TXmlHighlighter::highlightBlock(const QString& text) {
    // Attributes and values only inside tags: colour each tag's inside.
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), pos);
        if (open < 0) break;
        // A comment on this line is skipped so that its text gets no tag colours. If it does not
        // close on this line, the scan stops, because the rest of the line belongs to the comment.
        if (text.mid(open, 4) == QLatin1String("<!--")) {
            const qsizetype end = text.indexOf(QLatin1String("-->"), open);
            if (end < 0) break;
            pos = end + 3;
            continue;
        }
        qsizetype close = text.indexOf(QLatin1Char('>'), open);
        // A tag left open at the line's end runs to the last character, so the start of a tag
        // split over lines is still coloured.
        if (close < 0) close = text.size() - 1;
        const QString inside = text.mid(open, close - open + 1);
        for (auto it = m_attribute.globalMatch(inside); it.hasNext();) {
            const auto match = it.next();
            setFormat(static_cast<int>(open + match.capturedStart()), static_cast<int>(match.capturedLength()),
                      m_attributeFormat);
        }
        // Values are coloured after attribute names so that they win: in value="x=y" the attribute
        // pattern also matches x, and this pass recolours it as part of the value.
        for (auto it = m_value.globalMatch(inside); it.hasNext();) {
            const auto match = it.next();
            setFormat(static_cast<int>(open + match.capturedStart()), static_cast<int>(match.capturedLength()),
                      m_valueFormat);
        }
        for (auto it = m_tag.globalMatch(inside); it.hasNext();) {
            const auto match = it.next();
            setFormat(static_cast<int>(open + match.capturedStart()), static_cast<int>(match.capturedLength()),
                      m_tagFormat);
        }
        pos = close + 1;
    }
    // Comments, possibly over several lines (block state 1: inside a comment).
    setCurrentBlockState(0);
    // The comment pass runs last, so it overrides tag colours on lines that continue a comment the
    // first pass cannot see. For the continuing line "a -->", the end is at 2 and the length is
    // 2-0+3 = 5, which covers the whole line.
    qsizetype start = previousBlockState() == 1 ? 0 : text.indexOf(QLatin1String("<!--"));
    while (start >= 0) {
        const qsizetype end = text.indexOf(QLatin1String("-->"), start);
        qsizetype length;
        if (end < 0) {
            setCurrentBlockState(1);
            length = text.size() - start;
        } else {
            length = end - start + 3;
        }
        setFormat(static_cast<int>(start), static_cast<int>(length), m_commentFormat);
        // An unclosed comment's length reaches the end of the text, so this search fails and the
        // loop ends with block state 1.
        start = text.indexOf(QLatin1String("<!--"), start + length);
    }
}

}  // namespace ostrella::ui
