// The "Text" viewer: the whole value of a result cell in a read-only text area, a memo's text as
// it is, bytes as hexadecimal digits (a very large value cut, with a note saying so).
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace ostrella::ui {

class TTextViewerForm : public QDialog {
    Q_OBJECT
public:
    // Bytes shown at most as hexadecimal digits.
    static constexpr qsizetype kHexLimit = 256 * 1024;

    explicit TTextViewerForm(QWidget* parent = nullptr);

    void SetText(const QString& text);
    // Bytes as lines of 16 pairs of hexadecimal digits, each line led by its offset; beyond
    // `limit` bytes the rest is left out and the note says how much is shown.
    void SetBytes(const QByteArray& bytes, qsizetype limit = kHexLimit);

    // The hexadecimal text of the first `limit` bytes.
    static QString HexText(const QByteArray& bytes, qsizetype limit);

    // Opens the viewer modally and frees it.
    static void ShowText(QWidget* parent, const QString& text);
    static void ShowBytes(QWidget* parent, const QByteArray& bytes);

    QPlainTextEdit* Viewer() const { return m_memText; }
    // Empty and hidden unless the bytes were cut.
    QLabel* Note() const { return m_lblNote; }

    QSize sizeHint() const override { return {720, 480}; }

private:
    QPlainTextEdit* m_memText;
    QLabel* m_lblNote;
};

}  // namespace ostrella::ui
