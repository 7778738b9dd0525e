// The one way the window talks to the user in message boxes and file choosers: inform, confirm,
// error, ask for a text, choose a file or folder, open a help page. The process-wide prompt is
// message boxes; tests install a scripted one that records the texts and gives set answers.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace ostrella::ui {

// The buttons of a confirmation.
enum class TConfirmButtons { YesNo, OkCancel };
// The answer to a question with Yes, No and Cancel.
enum class TYesNoCancel { Yes, No, Cancel };

class IPrompt {
public:
    virtual ~IPrompt() = default;
    // Title "Ostrella".
    virtual void Inform(const QString& text) = 0;
    // Title "Confirm"; true for Yes or OK.
    virtual bool Confirm(const QString& text, TConfirmButtons buttons = TConfirmButtons::YesNo) = 0;
    // Title "Error".
    virtual void Error(const QString& text) = 0;
    // Title "Confirm", buttons Yes, No and Cancel (closing the box is Cancel).
    virtual TYesNoCancel AskYesNoCancel(const QString& text) {
        return Confirm(text, TConfirmButtons::YesNo) ? TYesNoCancel::Yes : TYesNoCancel::No;
    }
    // A line of text; nothing when cancelled.
    virtual std::optional<QString> AskText(const QString& caption, const QString& label, const QString& text) = 0;
    // `filter` in the chooser's own notation ("Xml files (*.xml);;All files (*)"). Nothing when
    // cancelled.
    virtual std::optional<QString> ChooseFile(const QString& caption, const QString& filter, const QString& start,
                                              bool forSaving) = 0;
    virtual std::optional<QString> ChooseFolder(const QString& caption, const QString& start) = 0;
    // Opens a help page or link in the desktop's browser.
    virtual void OpenUrl(const QUrl& url) = 0;
};

// Message boxes and file dialogs, parented to the active window.
class TMessageBoxPrompt : public IPrompt {
public:
    void Inform(const QString& text) override;
    bool Confirm(const QString& text, TConfirmButtons buttons) override;
    void Error(const QString& text) override;
    TYesNoCancel AskYesNoCancel(const QString& text) override;
    std::optional<QString> AskText(const QString& caption, const QString& label, const QString& text) override;
    std::optional<QString> ChooseFile(const QString& caption, const QString& filter, const QString& start,
                                      bool forSaving) override;
    std::optional<QString> ChooseFolder(const QString& caption, const QString& start) override;
    void OpenUrl(const QUrl& url) override;
};

// A prompt for tests: every call is recorded as kind + text; confirmations, texts and choices
// are taken from queues (a confirmation without a queued answer is false, a choice nothing).
class TScriptedPrompt : public IPrompt {
public:
    struct TEntry {
        QString kind;  // "inform", "confirm", "error", "ask", "file", "folder", "url"
        QString text;
    };
    std::vector<TEntry> Entries;
    std::deque<bool> ConfirmAnswers;
    std::deque<TYesNoCancel> YesNoCancelAnswers;  // none queued: Cancel
    std::deque<std::optional<QString>> Choices;  // for AskText, ChooseFile, ChooseFolder

    void Inform(const QString& text) override { Entries.push_back({"inform", text}); }
    bool Confirm(const QString& text, TConfirmButtons buttons) override;
    void Error(const QString& text) override { Entries.push_back({"error", text}); }
    // Recorded as "question".
    TYesNoCancel AskYesNoCancel(const QString& text) override;
    std::optional<QString> AskText(const QString& caption, const QString& label, const QString& text) override;
    std::optional<QString> ChooseFile(const QString& caption, const QString& filter, const QString& start,
                                      bool forSaving) override;
    std::optional<QString> ChooseFolder(const QString& caption, const QString& start) override;
    void OpenUrl(const QUrl& url) override { Entries.push_back({"url", url.toString()}); }

    // Texts of the entries of one kind, in order.
    QStringList Texts(const QString& kind) const;

private:
    std::optional<QString> NextChoice();
};

// The process-wide prompt (message boxes unless replaced).
IPrompt& Prompt();

// Installs a prompt for the life of the object and puts the previous one back afterwards.
class TPromptOverride {
public:
    explicit TPromptOverride(IPrompt& prompt);
    ~TPromptOverride();
    TPromptOverride(const TPromptOverride&) = delete;
    TPromptOverride& operator=(const TPromptOverride&) = delete;

private:
    IPrompt* m_previous;
};

}  // namespace ostrella::ui
