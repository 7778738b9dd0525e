// Values defined in a SQL text itself: "DEFINE name=value ..." lines, and "&&name" macros that
// are replaced by those values before the text runs.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ostrella::ui {

class TDefinedValuesParser {
public:
    // Every "DEFINE..." to the end of its line (case-sensitive, anywhere in a line) gives its
    // words after the first as name=value pairs. " =" and "= " become "=" first, so
    // "DEFINE tbl = orders" defines tbl. Words are split as on a command line.
    void Collect(const QString& text);
    // The pairs of the last Collect, "name=value", in the order found.
    const QStringList& Values() const { return m_values; }
    // The value of the first pair of that name (compared exactly); nothing when none.
    std::optional<QString> ValueOf(const QString& name) const;
    // Each "&&name" (name: digits, word characters or "|") whose name is defined becomes the
    // value; undefined ones stay as they are. Only a whole "&&name" is replaced, never the start of a
    // longer one. The text is returned unchanged when nothing is defined. The DEFINE lines stay.
    QString Substitute(const QString& text) const;
    // Collect and Substitute in one.
    QString Parse(const QString& text);

    // Blank-separated words as a command line splits them: double quotes group words and are
    // removed; a doubled quote at the start of a word is skipped.
    static QStringList SplitWords(const QString& line);

private:
    QStringList m_values;
};

}  // namespace ostrella::ui
