// The file viewer: a file's text, read-only, coloured by the file's kind. Nothing is saved back.
#pragma once

#include <QDialog>

#include "ui/viewers/UHighlighters.h"

class QPlainTextEdit;
class QSyntaxHighlighter;

namespace ostrella::ui {

class TFileViewerForm : public QDialog {
    Q_OBJECT
public:
    // Texts longer than this many characters are shown cut, with a note at the top.
    static constexpr std::size_t kMaxShownChars = 8 * 1024 * 1024;

    explicit TFileViewerForm(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // Loads the file (decoded by its byte-order mark, else UTF-8 when valid, else the ANSI code
    // page), makes its path as given the caption and chooses the highlighter by the extension.
    // Throws EInOutError naming the file when it cannot be read.
    void LoadFromFile(const QString& path);

    QPlainTextEdit* Editor() const { return m_edtText; }
    THighlighterKind HighlighterKind() const { return m_kind; }
    QSyntaxHighlighter* Highlighter() const { return m_highlighter; }

private:
    QPlainTextEdit* m_edtText;
    QSyntaxHighlighter* m_highlighter = nullptr;
    THighlighterKind m_kind = THighlighterKind::None;
};

// Creates the viewer for `path`, shows it modally and frees it. Throws what LoadFromFile throws.
void ShowFileViewer(const QString& path, QWidget* parent = nullptr);

}  // namespace ostrella::ui
