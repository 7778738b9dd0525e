/*
 * A read-only viewer dialog for one file's text: the constructor builds a fixed-width, unwrapped,
 * selectable editor above a Close button, and LoadFromFile fills it and picks a highlighter by the
 * path's extension. Loading again deletes the previous highlighter before attaching the new one,
 * so at most one highlighter colours the editor's document. ShowFileViewer runs the whole sequence
 * modally on a stack-allocated dialog.
 */
#include "ui/viewers/UFileViewerForm.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSyntaxHighlighter>
#include <QVBoxLayout>

#include <filesystem>

#include "util/UFileUtils.h"

namespace ostrella::ui {

TFileViewerForm::TFileViewerForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FileViewerForm"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    m_edtText = new QPlainTextEdit(this);
    m_edtText->setObjectName(QStringLiteral("edtText"));
    m_edtText->setAccessibleName(QStringLiteral("File"));
    m_edtText->setReadOnly(true);
    // Read-only alone would still leave the caret behaviour of an editor; these flags keep
    // selection and copying by mouse and keyboard.
    m_edtText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_edtText->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edtText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("bbxButtons"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edtText, 1);
    layout->addWidget(buttons);
    // Starts at the content-sized hint below rather than the layout's minimum.
    resize(sizeHint());
}

QSize TFileViewerForm::sizeHint() const {
    // Room for the usual content rather than the controls' minimum.
    const QFontMetrics metrics(m_edtText->font());
    // With an average character width of 7 and a line height of 16 pixels this asks for 770 by
    // 544, grown to the dialog's own hint if that is larger.
    return QSize(metrics.averageCharWidth() * 110, metrics.height() * 34).expandedTo(QDialog::sizeHint());
}

void TFileViewerForm::LoadFromFile(const QString& path) {
    const std::filesystem::path file(path.toStdString());
    // A script the import wrote may be far larger than an editor can colour comfortably.
    const bool large = std::filesystem::exists(file) && std::filesystem::file_size(file) > kMaxShownChars;
    const std::string text = large ? ReadTextPrefix(file, kMaxShownChars) : ReadTextFile(file);
    setWindowTitle(path);
    // The old highlighter is removed before the new one is made, so two highlighters never colour
    // the same document; for None the pointer stays null.
    delete m_highlighter;
    m_highlighter = nullptr;
    m_kind = HighlighterKindOf(path);
    m_highlighter = NewHighlighter(m_kind, m_edtText->document());
    QString shown = QString::fromStdString(text);
    if (large)
        shown.prepend(QStringLiteral("(Only the first %1 characters of the file are shown.)\n").arg(kMaxShownChars));
    m_edtText->setPlainText(shown);
}

void ShowFileViewer(const QString& path, QWidget* parent) {
    // A stack object: the dialog is freed when exec returns or when LoadFromFile throws.
    TFileViewerForm form(parent);
    form.LoadFromFile(path);
    form.exec();
}

}  // namespace ostrella::ui
