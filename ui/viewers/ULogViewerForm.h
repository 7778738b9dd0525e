// The "Log" window: a copy of the debug log's current text.
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace ostrella::ui {

class TLogViewerForm : public QDialog {
    Q_OBJECT
public:
    // Filled with the debug log's text at creation, scrolled to its end.
    explicit TLogViewerForm(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // Replaces the text (scrolled to its end).
    void SetLogText(const QString& text);
    QPlainTextEdit* Editor() const { return m_memLog; }

private:
    QPlainTextEdit* m_memLog;
};

// Creates the window, shows it modally and frees it.
void ShowLogViewer(QWidget* parent = nullptr);

}  // namespace ostrella::ui
