/*
 * Finds "DEFINE" definitions in a SQL text and replaces "&&name" macros with their values. Collect
 * stores every word after "DEFINE" as a name=value pair in m_values. ValueOf looks names up there,
 * and Substitute calls ValueOf for each macro. Substitute therefore sees only the pairs of the
 * last Collect, which is why Parse runs the two in that order.
 */
#include "ui/sql/UDefinedValuesParser.h"

#include <QRegularExpression>

namespace ostrella::ui {

namespace {

const QRegularExpression& DefinePattern() {
    static const QRegularExpression pattern(QStringLiteral("DEFINE.*"));
    return pattern;
}

const QRegularExpression& MacroPattern() {
    // Inside the brackets "|" is a plain character, so a name may contain it; the Unicode option
    // lets \w and \d match letters and digits beyond ASCII.
    static const QRegularExpression pattern(QStringLiteral("&&([\\d|\\w]+)"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Every code unit up to the space, control characters included, separates words.
bool IsBlank(QChar c) { return c.unicode() <= ' '; }

}  // namespace

QStringList TDefinedValuesParser::SplitWords(const QString& line) {
    QStringList words;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && IsBlank(line[i])) ++i;
        if (i >= n) break;
        if (i + 1 < n && line[i] == u'"' && line[i + 1] == u'"') i += 2;
        QString word;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(line[i]))) {
            if (line[i] == u'"')
                quoted = !quoted;
            else
                word += line[i];
            ++i;
        }
        // An empty word is still kept, e.g. for a lone "" followed by a blank.
        words << word;
    }
    return words;
}

void TDefinedValuesParser::Collect(const QString& text) {
    m_values.clear();
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString& line : lines) {
        auto it = DefinePattern().globalMatch(line);
        while (it.hasNext()) {
            QString definition = it.next().captured(0);
            // Example: "DEFINE tbl = orders" becomes "DEFINE tbl=orders", whose words are DEFINE
            // and tbl=orders, so the one pair tbl=orders is stored.
            definition.replace(QStringLiteral(" ="), QStringLiteral("="));
            definition.replace(QStringLiteral("= "), QStringLiteral("="));
            const QStringList words = SplitWords(definition);
            for (qsizetype w = 1; w < words.size(); ++w) m_values << words[w];
        }
    }
}

std::optional<QString> TDefinedValuesParser::ValueOf(const QString& name) const {
    for (const QString& pair : m_values) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString pairName = eq < 0 ? pair : pair.left(eq);
        // A pair without "=" defines its name with an empty value rather than no value.
        if (pairName == name) return eq < 0 ? QString() : pair.mid(eq + 1);
    }
    return std::nullopt;
}

QString TDefinedValuesParser::Substitute(const QString& text) const {
    if (m_values.isEmpty()) return text;
    QString out;
    qsizetype last = 0;
    auto it = MacroPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        const auto value = ValueOf(match.captured(1));
        // An undefined macro is not copied yet: last stays put, so the next copy or the tail
        // carries it over unchanged.
        if (!value) continue;
        out += QStringView(text).mid(last, match.capturedStart(0) - last);
        out += *value;
        last = match.capturedEnd(0);
    }
    out += QStringView(text).mid(last);
    return out;
}

QString TDefinedValuesParser::Parse(const QString& text) {
    Collect(text);
    return Substitute(text);
}

}  // namespace ostrella::ui
