// The import wizards: a chain of page windows in one modal host, each page editing one part of
// a conversion session, ending in the page that runs it. T1To1Wizard: one XML file (or URL)
// into one table; TNTo1Wizard: the XML files of a folder into one table.
#pragma once

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "ui/framework/UWizardDlg.h"

namespace ostrella {
class IUserStateStore;
class TConvertSession;
class TConvertTypeOptions;
class TSessionObjectFactory;
}  // namespace ostrella

namespace ostrella::ui {

class TConvertSessionViewConfiguration;
class TConvertUIPackage;
class TUIObjectFactory;

class TConvertWizard : public QObject {
    Q_OBJECT
public:
    ~TConvertWizard() override;

    // Shows the first page modally; returns when the wizard is closed.
    void Run();
    // Loads the session file into the session and every controller and opens the wizard at the
    // summary page (the 1-to-1 URL wizard at its URL page). Throws when the file cannot be read;
    // "Can not load session" when a controller cannot take its values.
    void RunFromFile(const std::string& fileName);

    TWizardHost& Host() const { return *m_host; }
    const std::vector<TWizardDlg*>& Pages() const { return m_pages; }
    const std::vector<TWizardStep>& Steps() const { return m_steps; }
    TConvertSession& Session() const { return *m_session; }
    TConvertSessionViewConfiguration& Configuration() const { return *m_configuration; }
    TConvertUIPackage& UIPackage() const { return *m_package; }
    TWizardDlg* DestPage() const { return m_destPage; }
    TWizardDlg* SummaryPage() const { return m_summaryPage; }
    TWizardDlg* RunPage() const { return m_runPage; }

    // Page events (public for the tests that drive pages without clicking).
    void Back(TWizardDlg* page);
    // Ends the wizard (once; closes caused by closing do not recurse).
    void Close();
    // The run page's close: the save/load agent's close check first; nothing while a run goes on.
    void RunPageClose();
    bool Running() const { return m_running; }

protected:
    // The session factory and the state store must outlive the wizard; the store (window
    // geometry) may be null.
    TConvertWizard(const TConvertTypeOptions& options, TSessionObjectFactory& sessionFactory,
                   const TUIObjectFactory& uiFactory, IUserStateStore* store);
    // Construction steps 2 to 6 (called from the most-derived constructor).
    void Build();

    // The pages before the destination page, created from the factory and appended.
    virtual void CreateSourcePages() = 0;
    // The step names and comments of those pages.
    virtual void AddSourceSteps(std::vector<TWizardStep>& steps) const = 0;
    // Binds the source area package to the source pages.
    virtual void BindSourcePackages() = 0;
    virtual void AdjustSession() {}
    // Where a loaded session opens.
    virtual void ShowLoaded();

    TWizardDlg* AddPage(std::unique_ptr<TWizardDlg> page);
    // Takes the source page's choices into the session and reads the source's columns again,
    // then tells the target areas.
    void CommitSource();
    void HookNext(TWizardDlg* page, void (TConvertWizard::*handler)());
    void MoveTo(TWizardDlg* page);
    std::string SourceType() const;
    std::string DestType() const;

    const TUIObjectFactory& m_uiFactory;
    std::unique_ptr<TConvertTypeOptions> m_options;
    TSessionObjectFactory& m_sessionFactory;
    TWizardHost* m_host;  // owned through m_hostOwner
    std::unique_ptr<TWizardHost> m_hostOwner;
    std::vector<TWizardDlg*> m_pages;  // owned by the host
    TWizardDlg* m_destPage = nullptr;
    TWizardDlg* m_summaryPage = nullptr;
    TWizardDlg* m_runPage = nullptr;
    std::unique_ptr<TConvertUIPackage> m_package;
    std::unique_ptr<TConvertSession> m_session;
    std::unique_ptr<TConvertSessionViewConfiguration> m_configuration;
    std::vector<TWizardStep> m_steps;

private:
    void DestNext();
    void StartRun();
    bool m_closing = false;
    bool m_running = false;
};

// One XML file (source store type "File") or one URL ("Url") into one table.
class T1To1Wizard : public TConvertWizard {
    Q_OBJECT
public:
    T1To1Wizard(const TConvertTypeOptions& options, TSessionObjectFactory& sessionFactory,
                const TUIObjectFactory& uiFactory, IUserStateStore* store = nullptr);
    TWizardDlg* UrlPage() const { return m_urlPage; }
    TWizardDlg* SourcePage() const { return m_sourcePage; }

protected:
    void CreateSourcePages() override;
    void AddSourceSteps(std::vector<TWizardStep>& steps) const override;
    void BindSourcePackages() override;
    void ShowLoaded() override;

private:
    bool IsUrl() const;
    void UrlNext();
    void SourceNext();
    TWizardDlg* m_urlPage = nullptr;
    TWizardDlg* m_sourcePage = nullptr;
};

// The XML files of a folder into one table.
class TNTo1Wizard : public TConvertWizard {
    Q_OBJECT
public:
    TNTo1Wizard(const TConvertTypeOptions& options, TSessionObjectFactory& sessionFactory,
                const TUIObjectFactory& uiFactory, IUserStateStore* store = nullptr);
    TWizardDlg* FolderPage() const { return m_folderPage; }
    TWizardDlg* FirstFilePage() const { return m_firstFilePage; }

protected:
    void CreateSourcePages() override;
    void AddSourceSteps(std::vector<TWizardStep>& steps) const override;
    void BindSourcePackages() override;
    void AdjustSession() override;

private:
    void FolderNext();
    void FirstFileNext();
    TWizardDlg* m_folderPage = nullptr;
    TWizardDlg* m_firstFilePage = nullptr;
};

}  // namespace ostrella::ui
