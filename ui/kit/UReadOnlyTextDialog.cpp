// The read-only text window.
#include "ui/kit/UReadOnlyTextDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrella::ui {
namespace {

// Room for log lines at their full width.
class TReadOnlyTextDialog : public QDialog {
public:
    using QDialog::QDialog;
    // A fixed 760x480 hint. NewReadOnlyTextDialog resizes the dialog to it, so the window starts
    // at that size whatever the text's length.
    QSize sizeHint() const override { return {760, 480}; }
};

}  // namespace

// Every child is parented to the dialog, so deleting the dialog frees them all. Close emits
// rejected, which ends exec with Rejected.
QWidget* NewReadOnlyTextDialog(QWidget* parent, const QString& caption, const QString& text, const QString& objectName) {
    auto* dialog = new TReadOnlyTextDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(caption);
    auto* layout = new QVBoxLayout(dialog);
    auto* edit = new QPlainTextEdit(dialog);
    edit->setObjectName(QStringLiteral("memText"));
    edit->setAccessibleName(caption);
    edit->setReadOnly(true);
    // No wrapping keeps long lines whole, which brings in the horizontal scroll bar when needed;
    // the vertical bar is always shown.
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edit->setPlainText(text);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Close"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->resize(dialog->sizeHint());
    return dialog;
}

void ShowReadOnlyText(QWidget* parent, const QString& caption, const QString& text, const QString& objectName) {
    // The cast holds because NewReadOnlyTextDialog always builds a QDialog subclass. The dialog is
    // deleted as soon as exec returns.
    auto* dialog = static_cast<QDialog*>(NewReadOnlyTextDialog(parent, caption, text, objectName));
    dialog->exec();
    delete dialog;
}

}  // namespace ostrella::ui
