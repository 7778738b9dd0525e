// Colouring for the file viewer: XML, JSON, INI and batch/shell files, and the choice of a
// highlighter by a file's extension (SQL files use the SQL window's highlighter).
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QTextDocument;

namespace ostrella::ui {

// The colours every highlighter here shares.
struct THighlightFormats {
    QTextCharFormat keyword;  // XML tag names, batch commands, INI sections
    QTextCharFormat name;     // XML attributes, JSON keys, INI keys, variables
    QTextCharFormat string;   // quoted texts and attribute values
    QTextCharFormat number;
    QTextCharFormat comment;
    QTextCharFormat special;  // XML declarations, CDATA, entities, JSON literals
    THighlightFormats();
};

// XML: tags, attributes and their values, entities; comments, CDATA sections and quoted values
// carried across lines.
class TXmlHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TXmlHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    THighlightFormats m_formats;
};

// JSON (and JavaScript-style comments): keys, strings, numbers, true/false/null; "/* */"
// comments carried across lines.
class TJsonHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TJsonHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    THighlightFormats m_formats;
};

// INI files: [sections], keys before "=", comments starting with ";" or "#".
class TIniHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TIniHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    THighlightFormats m_formats;
};

// Batch files and shell scripts: comments (batch: REM and "::" lines; shell: "#"), commands,
// %variables% and $variables, quoted texts (a shell's quoted texts may run across lines).
class TBatchHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    TBatchHighlighter(QTextDocument* document, bool shell);

protected:
    void highlightBlock(const QString& text) override;

private:
    THighlightFormats m_formats;
    bool m_shell;
    QRegularExpression m_keywords;
    QRegularExpression m_variables;
};

enum class THighlighterKind { None, Sql, Xml, Json, Ini, Batch, Shell };

// By the extension of `path`, lower-cased: .sql, .xml, .json, .ini, .bat/.cmd, .sh; None otherwise.
THighlighterKind HighlighterKindOf(const QString& path);
// A new highlighter of the kind on `document` (owned by the document); nullptr for None.
QSyntaxHighlighter* NewHighlighter(THighlighterKind kind, QTextDocument* document);

}  // namespace ostrella::ui
