/*
 * Builds a modal, read-only viewer that shows either a text as it is or bytes as a hexadecimal
 * dump, in a fixed-width, non-wrapping text area with a note label above it. SetText and SetBytes
 * each decide the note's state, so a viewer reused for a second value never keeps an earlier note.
 * HexText is a static, stateless formatter that SetBytes calls. ShowText and ShowBytes build the
 * viewer on the stack, fill it, block in exec and destroy it on return.
 */
#include "ui/viewers/UTextViewerForm.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrella::ui {

// The widgets are created without a parent; adding them to the layout installed on this dialog
// makes the dialog their owner.
TTextViewerForm::TTextViewerForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Text"));
    setObjectName(QStringLiteral("TextViewerForm"));

    m_lblNote = new QLabel;
    m_lblNote->setObjectName(QStringLiteral("lblNote"));
    m_lblNote->setWordWrap(true);
    m_lblNote->hide();

    m_memText = new QPlainTextEdit;
    m_memText->setObjectName(QStringLiteral("memText"));
    m_memText->setAccessibleName(QStringLiteral("Text"));
    m_memText->setReadOnly(true);
    // The text can be selected and copied but not edited.
    m_memText->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // Without wrapping, each 16-byte hex line stays on one row, and the fixed font keeps its
    // columns aligned.
    m_memText->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The Close button rejects the dialog, which ends exec in ShowText and ShowBytes.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblNote);
    // Stretch 1 gives all spare height to the text area; the note and the buttons keep their
    // natural height.
    layout->addWidget(m_memText, 1);
    layout->addWidget(buttons);
    resize(sizeHint());
}

void TTextViewerForm::SetText(const QString& text) {
    m_lblNote->clear();
    m_lblNote->hide();
    m_memText->setPlainText(text);
}

QString TTextViewerForm::HexText(const QByteArray& bytes, qsizetype limit) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // A negative limit counts as 0 and gives the empty text; for 6 bytes with limit 2, only 2
    // bytes are shown.
    const qsizetype shown = std::min(bytes.size(), std::max<qsizetype>(limit, 0));
    QString text;
    // A full line is 8 + 2 + 16·2 + 15 = 57 characters plus a newline, so 60 per line leaves some
    // slack.
    text.reserve(shown / 16 * 60 + 60);
    for (qsizetype line = 0; line < shown; line += 16) {
        if (line > 0) text += u'\n';
        // The offset is 8 zero-padded upper-case hexadecimal digits, so the second line starts
        // with "00000010  ".
        text += QStringLiteral("%1  ").arg(line, 8, 16, QLatin1Char('0')).toUpper();
        for (qsizetype i = line; i < std::min(line + 16, shown); ++i) {
            // The cast to unsigned keeps bytes from 0x80 up from becoming negative indexes; 0xA0
            // gives the digits 'A' and '0'.
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (i > line) text += u' ';
            text += QLatin1Char(kDigits[byte >> 4]);
            text += QLatin1Char(kDigits[byte & 15]);
        }
    }
    return text;
}

void TTextViewerForm::SetBytes(const QByteArray& bytes, qsizetype limit) {
    m_memText->setPlainText(HexText(bytes, limit));
    // The note's numbers use the default locale's formatting; a value exactly `limit` bytes long
    // gets no note.
    if (bytes.size() > limit) {
        const QLocale locale;
        m_lblNote->setText(QStringLiteral("The value was cut: the first %1 of its %2 bytes are shown.")
                               .arg(locale.toString(limit), locale.toString(bytes.size())));
        m_lblNote->show();
    } else {
        // This clears a note left by an earlier cut value.
        m_lblNote->clear();
        m_lblNote->hide();
    }
}

void TTextViewerForm::ShowText(QWidget* parent, const QString& text) {
    // The dialog is destroyed when this function returns, and its child widgets go with it.
    TTextViewerForm viewer(parent);
    viewer.SetText(text);
    viewer.exec();
}

void TTextViewerForm::ShowBytes(QWidget* parent, const QByteArray& bytes) {
    TTextViewerForm viewer(parent);
    viewer.SetBytes(bytes);
    viewer.exec();
}

}  // namespace ostrella::ui
