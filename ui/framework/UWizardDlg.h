// Page windows of the wizards and the one modal window that hosts them. Every page has a step
// list on its left (the current step in bold), its own controls in the content area, and the
// buttons "Back", "Next" and "Cancel"; its caption is its step's name.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QPushButton;
class QStackedWidget;

namespace Ui {
class WizardDlg;
}

namespace ostrella {
class TConvertSession;
class IUserStateStore;
}  // namespace ostrella

namespace ostrella::ui {

struct TWizardStep {
    QString name;
    QString comment;
};

// A page. Subclasses set their objectName (the class name without "T"), fill ContentArea()
// with their controls, and may override the hooks below.
class TWizardDlg : public QWidget {
    Q_OBJECT
public:
    explicit TWizardDlg(QWidget* parent = nullptr);
    ~TWizardDlg() override;

    // The page's own controls go into this widget (give it a layout).
    QWidget* ContentArea() const;
    QPushButton* BackButton() const;
    QPushButton* NextButton() const;
    QPushButton* CancelButton() const;
    // Hides the three buttons (the run page has its own).
    void SetStandardButtonsVisible(bool visible);

    // Rebuilds the step display from the list, marks entry `index` in bold and takes its name
    // as window caption.
    void SetSteps(const std::vector<TWizardStep>& steps, int index);
    int StepIndex() const { return m_stepIndex; }
    // The step names as shown, and which of them is bold (tests, screenshots).
    QStringList StepTexts() const;
    int BoldStep() const;

    // The summary page is given the session before it is shown.
    virtual void SetSession(TConvertSession*) {}
    // The URL page fetches its file when "Next" is pressed: true with the downloaded file and
    // the URL, false (after showing its message) when it failed. Other pages: true.
    virtual bool FetchUrl(std::string& fileName, std::string& url);
    // The URL page shows a session's stored URL and data file.
    virtual void ShowUrl(const std::string& url, const std::string& dataFile);
    // The run page switches between idle and running.
    virtual void SetRunning(bool) {}

signals:
    void backClicked();
    void nextClicked();
    void closeClicked();
    // The run page's own events.
    void stopClicked();
    void saveSessionClicked();
    void viewClicked();

private:
    std::unique_ptr<Ui::WizardDlg> ui;
    int m_stepIndex = -1;
};

// The one modal window of a wizard: a stack of pages, one visible at a time. Its caption is the
// visible page's. Esc and the window's close button ask to close (closeRequested); the owner
// decides and calls Finish.
class TWizardHost : public QDialog {
    Q_OBJECT
public:
    explicit TWizardHost(QWidget* parent = nullptr);
    // Takes ownership of the page.
    void AddPage(TWizardDlg* page);
    // Makes the page the visible one; earlier pages keep their state.
    void ShowPage(TWizardDlg* page);
    TWizardDlg* CurrentPage() const;
    // Ends the modal loop (and remembers the geometry in the state store, when one is set).
    void Finish();
    void SetStateStore(IUserStateStore* store) { m_store = store; }
    void reject() override;
    // Room for a page of a dozen fields with long file names, from the font (so it scales).
    QSize sizeHint() const override;

signals:
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QStackedWidget* m_stack;
    IUserStateStore* m_store = nullptr;
    bool m_restored = false;
};

}  // namespace ostrella::ui
