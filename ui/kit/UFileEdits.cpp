// File and folder edits.
#include "ui/kit/UFileEdits.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "ui/kit/UExceptionGuard.h"
#include "ui/kit/UPrompt.h"

namespace ostrella::ui {

QString ConvertFileFilter(const QString& filter) {
    // A filter already in the chooser's notation, or a bare mask such as "*.txt", passes through
    // unchanged.
    if (!filter.contains(QLatin1Char('|'))) return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Parts are read in pairs of description and masks; a trailing description without masks is
    // dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList masks;
        // Skipping empty parts means "*.a;;*.b" or a trailing ";" adds no empty mask.
        for (const QString& mask : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = mask.trimmed();
            masks << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
        }
        QString description = parts[i].trimmed();
        // A description that already shows its masks ("Xml files (*.xml)") keeps them once.
        const qsizetype open = description.lastIndexOf(QLatin1String(" ("));
        // "Xml files (*.xml)" is cut back to "Xml files" so the masks are not shown twice. Because
        // open must be above 0, a description that starts with " (" is kept whole.
        if (open > 0 && description.endsWith(QLatin1Char(')'))) description.truncate(open);
        entries << description + QLatin1String(" (") + masks.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    // For example, "Text|*.txt;*.*|Xml|*.xml" becomes "Text (*.txt *);;Xml (*.xml)".
    return entries.join(QLatin1String(";;"));
}

namespace {

// The edit and its "…" button side by side; the edit takes the widget's accessible name.
void BuildRow(QWidget* owner, QLineEdit*& edit, QToolButton*& button, const QString& buttonTip) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    edit = new QLineEdit(owner);
    edit->setObjectName(QStringLiteral("edit"));
    button = new QToolButton(owner);
    button->setObjectName(QStringLiteral("browse"));
    button->setText(QStringLiteral("…"));
    button->setToolTip(buttonTip);
    button->setAccessibleName(buttonTip);
    // The edit gets stretch 1 and takes all spare width; the button keeps its natural size.
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    // Focus given to the widget, by Tab or a label buddy, goes straight to the edit.
    owner->setFocusProxy(edit);
}

}  // namespace

TFileNameEdit::TFileNameEdit(QWidget* parent) : QWidget(parent) {
    BuildRow(this, m_edit, m_button, tr("Choose a file"));
    connect(m_edit, &QLineEdit::textChanged, this, &TFileNameEdit::textChanged);
    connect(m_edit, &QLineEdit::editingFinished, this, &TFileNameEdit::editingFinished);
    // A chooser that throws shows its error through Guarded instead of letting the exception leave
    // the slot.
    connect(m_button, &QToolButton::clicked, this, [this] { Guarded([this] { Choose(); }); });
}

// The edit leaves the focus while the widget goes (the base class clears it): the edit's signals
// must not reach the part of this object that is already gone.
TFileNameEdit::~TFileNameEdit() { m_edit->disconnect(this); }

QString TFileNameEdit::text() const { return m_edit->text(); }

void TFileNameEdit::setText(const QString& text) { m_edit->setText(text); }

void TFileNameEdit::Choose() {
    const QString current = m_edit->text();
    // A non-empty text is made absolute, so a relative name is resolved against the current
    // directory before the chooser opens there.
    const QString start = current.isEmpty() ? m_startFolder : QFileInfo(current).absoluteFilePath();
    // The widget's accessible name serves as the chooser's caption. The stored filter is converted
    // on every call.
    const auto chosen = Prompt().ChooseFile(accessibleName(), ConvertFileFilter(m_filter), start, m_forSaving);
    // On cancel, the text stays as it was and no signal is sent.
    if (!chosen) return;
    // setText emits textChanged before fileChosen is emitted.
    m_edit->setText(*chosen);
    emit fileChosen(*chosen);
}

TFolderEdit::TFolderEdit(QWidget* parent) : QWidget(parent) {
    BuildRow(this, m_edit, m_button, tr("Choose a folder"));
    connect(m_edit, &QLineEdit::textChanged, this, &TFolderEdit::textChanged);
    connect(m_button, &QToolButton::clicked, this, [this] { Guarded([this] { Choose(); }); });
}

TFolderEdit::~TFolderEdit() { m_edit->disconnect(this); }

QString TFolderEdit::text() const { return m_edit->text(); }

void TFolderEdit::setText(const QString& text) { m_edit->setText(text); }

void TFolderEdit::Choose() {
    const QString current = m_edit->text();
    // Unlike the file edit, the current text is passed as it stands, without being made absolute.
    const auto chosen = Prompt().ChooseFolder(accessibleName(), current.isEmpty() ? m_startFolder : current);
    if (!chosen) return;
    m_edit->setText(*chosen);
    emit folderChosen(*chosen);
}

}  // namespace ostrella::ui
