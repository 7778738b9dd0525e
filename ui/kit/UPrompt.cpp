// Message boxes with the program's titles, file choosers, and the scripted prompt of the tests.
#include "ui/kit/UPrompt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace ostrella::ui {

namespace {

// Set by TPromptOverride. When it is null, Prompt() falls back to the message-box prompt.
IPrompt* g_prompt = nullptr;

// The parent of every box and dialog. It is null when no window of the application is active, and
// the box is then top-level.
QWidget* Owner() { return QApplication::activeWindow(); }

}  // namespace

void TMessageBoxPrompt::Inform(const QString& text) {
    QMessageBox::information(Owner(), QStringLiteral("Ostrella"), text);
}

// OK/Cancel defaults to Cancel and Yes/No defaults to Yes. Only Ok or Yes yield true, so Escape or
// closing the box counts as a refusal.
bool TMessageBoxPrompt::Confirm(const QString& text, TConfirmButtons buttons) {
    if (buttons == TConfirmButtons::OkCancel)
        return QMessageBox::question(Owner(), QStringLiteral("Confirm"), text, QMessageBox::Ok | QMessageBox::Cancel,
                                     QMessageBox::Cancel) == QMessageBox::Ok;
    return QMessageBox::question(Owner(), QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

// Any result other than Yes or No, closing the box included, maps to Cancel.
TYesNoCancel TMessageBoxPrompt::AskYesNoCancel(const QString& text) {
    switch (QMessageBox::question(Owner(), QStringLiteral("Confirm"), text,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes: return TYesNoCancel::Yes;
    case QMessageBox::No: return TYesNoCancel::No;
    default: return TYesNoCancel::Cancel;
    }
}

void TMessageBoxPrompt::Error(const QString& text) {
    QMessageBox::critical(Owner(), QStringLiteral("Error"), text);
}

std::optional<QString> TMessageBoxPrompt::AskText(const QString& caption, const QString& label, const QString& text) {
    bool ok = false;
    // ok is false only when the dialog is cancelled. An accepted empty text still comes back as an
    // empty string, unlike ChooseFile and ChooseFolder.
    const QString answer = QInputDialog::getText(Owner(), caption, label, QLineEdit::Normal, text, &ok);
    if (!ok) return std::nullopt;
    return answer;
}

std::optional<QString> TMessageBoxPrompt::ChooseFile(const QString& caption, const QString& filter,
                                                     const QString& start, bool forSaving) {
    const QString name = forSaving ? QFileDialog::getSaveFileName(Owner(), caption, start, filter)
                                   : QFileDialog::getOpenFileName(Owner(), caption, start, filter);
    // The file dialogs report a cancel as an empty name, so an empty name becomes nullopt.
    if (name.isEmpty()) return std::nullopt;
    return name;
}

std::optional<QString> TMessageBoxPrompt::ChooseFolder(const QString& caption, const QString& start) {
    const QString name = QFileDialog::getExistingDirectory(Owner(), caption, start);
    if (name.isEmpty()) return std::nullopt;
    return name;
}

void TMessageBoxPrompt::OpenUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

// The call is recorded before it is answered, so tests see the question even when the queue is
// empty and the answer is false. Answers are consumed front first.
bool TScriptedPrompt::Confirm(const QString& text, TConfirmButtons) {
    Entries.push_back({"confirm", text});
    if (ConfirmAnswers.empty()) return false;
    const bool answer = ConfirmAnswers.front();
    ConfirmAnswers.pop_front();
    return answer;
}

TYesNoCancel TScriptedPrompt::AskYesNoCancel(const QString& text) {
    Entries.push_back({"question", text});
    if (YesNoCancelAnswers.empty()) return TYesNoCancel::Cancel;
    const TYesNoCancel answer = YesNoCancelAnswers.front();
    YesNoCancelAnswers.pop_front();
    return answer;
}

// A queued nullopt is returned as it is, so a test can script a cancel in the middle of a
// sequence. An empty queue also means cancel.
std::optional<QString> TScriptedPrompt::NextChoice() {
    if (Choices.empty()) return std::nullopt;
    auto choice = Choices.front();
    Choices.pop_front();
    return choice;
}

// Only the label is recorded. ChooseFile records only the filter and ChooseFolder only the
// caption.
std::optional<QString> TScriptedPrompt::AskText(const QString&, const QString& label, const QString&) {
    Entries.push_back({"ask", label});
    return NextChoice();
}

std::optional<QString> TScriptedPrompt::ChooseFile(const QString&, const QString& filter, const QString&, bool) {
    Entries.push_back({"file", filter});
    return NextChoice();
}

std::optional<QString> TScriptedPrompt::ChooseFolder(const QString& caption, const QString&) {
    Entries.push_back({"folder", caption});
    return NextChoice();
}

QStringList TScriptedPrompt::Texts(const QString& kind) const {
    QStringList texts;
    for (const auto& entry : Entries)
        if (entry.kind == kind) texts << entry.text;
    return texts;
}

// The message-box prompt is built on first use and stays behind any installed prompt, which always
// wins while set.
IPrompt& Prompt() {
    static TMessageBoxPrompt boxes;
    return g_prompt ? *g_prompt : boxes;
}

// Overrides nest: each one remembers the prompt before it. They must therefore end in reverse
// order of creation, as scoped objects do.
TPromptOverride::TPromptOverride(IPrompt& prompt) : m_previous(g_prompt) { g_prompt = &prompt; }

TPromptOverride::~TPromptOverride() { g_prompt = m_previous; }

}  // namespace ostrella::ui
