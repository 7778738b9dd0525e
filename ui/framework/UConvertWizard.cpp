// The import wizards.
#include "ui/framework/UConvertWizard.h"

#include <QPushButton>

#include "engine/UConvertSession.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/USetOptions.h"
#include "source/USourceOptions.h"
#include "ui/framework/UConvertSessionViewConfiguration.h"
#include "ui/framework/UUIObjectFactory.h"
#include "ui/kit/UExceptionGuard.h"
#include "writer/UDestOptions.h"
#include "app/UConvertSessionObjectFactory.h"

namespace ostrella::ui {

// The host is owned through m_hostOwner; m_host is the pointer the rest of the class uses.
TConvertWizard::TConvertWizard(const TConvertTypeOptions& options, TSessionObjectFactory& sessionFactory,
                               const TUIObjectFactory& uiFactory, IUserStateStore* store)
    : m_uiFactory(uiFactory),
      m_options(TConvertTypeOptions::Copy(options)),
      m_sessionFactory(sessionFactory),
      m_hostOwner(std::make_unique<TWizardHost>()) {
    m_host = m_hostOwner.get();
    m_host->SetStateStore(store);
    // A close of the host follows the same rule as a page's Close button: the run page asks the
    // save/load agent, any other page ends at once.
    connect(m_host, &TWizardHost::closeRequested, this, [this] {
        // While a run goes on only "Stop" acts: Esc, Alt+F4 and the title bar's close wait.
        if (m_running) return;
        Guarded([this] {
            if (m_host->CurrentPage() == m_runPage) RunPageClose();
            else Close();
        });
    });
}

// After these three resets, the remaining members go, among them the host with its pages.
TConvertWizard::~TConvertWizard() {
    // Controllers and packages refer to the pages: they go first.
    m_configuration.reset();
    m_package.reset();
    m_session.reset();
}

std::string TConvertWizard::SourceType() const { return m_options->SourceType; }
std::string TConvertWizard::DestType() const { return m_options->DestType; }

// The host takes ownership of the page. m_pages keeps the order of addition, which is both the
// step index each page gets and the order Back walks.
TWizardDlg* TConvertWizard::AddPage(std::unique_ptr<TWizardDlg> page) {
    TWizardDlg* raw = page.release();
    m_host->AddPage(raw);
    m_pages.push_back(raw);
    connect(raw, &TWizardDlg::backClicked, this, [this, raw] { Guarded([this, raw] { Back(raw); }); });
    connect(raw, &TWizardDlg::closeClicked, this, [this, raw] {
        Guarded([this, raw] {
            if (raw == m_runPage) RunPageClose();
            else Close();
        });
    });
    return raw;
}

// Derived handlers arrive cast to a base member pointer; calling them through this is valid
// because this is the derived wizard.
void TConvertWizard::HookNext(TWizardDlg* page, void (TConvertWizard::*handler)()) {
    connect(page, &TWizardDlg::nextClicked, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
}

// Build must run from the most-derived constructor, because CreateSourcePages and the other hooks
// are virtual and a base constructor would not reach the overrides. Pages come first, then the
// packages bound to them, then the session, then the configuration that needs both. Last come the
// steps, built in page order.
void TConvertWizard::Build() {
    CreateSourcePages();
    m_destPage = AddPage(m_uiFactory.NewDialog(DestType(), kDlgDest));
    m_summaryPage = AddPage(m_uiFactory.NewDialog(DestType(), kDlgSummary));
    m_runPage = AddPage(m_uiFactory.NewDialog(SourceType(), kDlgConvert));
    HookNext(m_destPage, &TConvertWizard::DestNext);
    HookNext(m_summaryPage, &TConvertWizard::StartRun);
    connect(m_runPage, &TWizardDlg::stopClicked, this,
            [this] { Guarded([this] { m_configuration->Controller(TArea::Execute).Stop(); }); });
    connect(m_runPage, &TWizardDlg::saveSessionClicked, this,
            [this] { Guarded([this] { m_configuration->Agent().Save(); }); });
    connect(m_runPage, &TWizardDlg::viewClicked, this,
            [this] { Guarded([this] { m_configuration->Controller(TArea::Dest).ShowWrittenData(); }); });

    // Dest and FieldMap share the destination page; RowsSelect, Misc and Preview share the summary
    // page.
    m_package = m_uiFactory.NewConvertUIPackage(*m_options);
    BindSourcePackages();
    m_package->Area(TArea::Dest).Bind(*m_destPage);
    m_package->Area(TArea::FieldMap).Bind(*m_destPage);
    m_package->Area(TArea::RowsSelect).Bind(*m_summaryPage);
    m_package->Area(TArea::Misc).Bind(*m_summaryPage);
    m_package->Area(TArea::Preview).Bind(*m_summaryPage);
    m_package->Area(TArea::Execute).Bind(*m_runPage);

    m_session = std::make_unique<TConvertSession>(m_sessionFactory, TConvertTypeOptions::Copy(*m_options));
    m_session->ApplyFileSetting(m_sessionFactory.GetSessionFileSetting(m_options->ConvertType));
    // AdjustSession runs before the configuration exists, so the controllers are given the
    // adjusted options.
    AdjustSession();

    m_configuration = std::make_unique<TConvertSessionViewConfiguration>(*m_session, *m_package, m_uiFactory);

    AddSourceSteps(m_steps);
    m_steps.push_back({QStringLiteral("Target"), QStringLiteral("Set Target")});
    m_steps.push_back({QStringLiteral("Summary"), QStringLiteral("Summary")});
    m_steps.push_back({QStringLiteral("Convert"), QStringLiteral("Convert Data")});
    // Steps and pages line up one to one. Example, URL wizard: Url 0, Source 1, Target 2, Summary
    // 3, Convert 4, and page i is told it is step i.
    for (int i = 0; i < static_cast<int>(m_pages.size()); ++i) m_pages[static_cast<std::size_t>(i)]->SetSteps(m_steps, i);
    // The first page has no way back.
    m_pages.front()->BackButton()->setVisible(false);
}

void TConvertWizard::MoveTo(TWizardDlg* page) { m_host->ShowPage(page); }

// exec blocks until the host finishes.
void TConvertWizard::Run() {
    MoveTo(m_pages.front());
    m_host->exec();
}

// If loading throws, exec is never reached and the wizard is not shown.
void TConvertWizard::RunFromFile(const std::string& fileName) {
    m_configuration->Agent().LoadFromFile(fileName);
    ShowLoaded();
    m_host->exec();
}

void TConvertWizard::ShowLoaded() {
    m_summaryPage->SetSession(m_session.get());
    MoveTo(m_summaryPage);
}

// An unknown page or the first page does nothing; otherwise the previous page in addition order is
// shown. Example: Back on the URL wizard's destination page (index 2) shows the source page (index
// 1).
void TConvertWizard::Back(TWizardDlg* page) {
    const auto it = std::find(m_pages.begin(), m_pages.end(), page);
    if (it == m_pages.end() || it == m_pages.begin()) return;
    MoveTo(*(it - 1));
}

// Finish may raise closeRequested again; the flag makes that nested Close return at once. It is
// cleared afterwards so a later Close still works.
void TConvertWizard::Close() {
    if (m_closing) return;
    m_closing = true;
    m_host->Finish();
    m_closing = false;
}

// When CloseQuery returns false (validation failed or the save dialog was cancelled), the wizard
// stays on the run page.
void TConvertWizard::RunPageClose() {
    if (m_running) return;
    if (m_configuration->Agent().CloseQuery()) Close();
}

// The sample is read before NotifyChange, so whatever the notified areas read from the source
// options is already the new sample. With no source name, no sample is read but the areas are
// still notified.
void TConvertWizard::CommitSource() {
    TDataConvertController& source = m_configuration->Controller(TArea::Source);
    source.SaveSessionOptions();
    // The target page maps the columns of the element, depth and Record On the page shows.
    TSourceOptions& options = m_session->SourceSet().SourceOptions();
    if (!options.SourceName().empty()) options.ReadSourceSample();
    source.NotifyChange(nullptr);
}

// If the destination page fails, the field map is not validated either; nothing is committed and
// the page stays.
void TConvertWizard::DestNext() {
    TDataConvertController& dest = m_configuration->Controller(TArea::Dest);
    TDataConvertController& fieldMap = m_configuration->Controller(TArea::FieldMap);
    if (!dest.Validate() || !fieldMap.Validate()) return;
    fieldMap.Commit();
    m_summaryPage->SetSession(m_session.get());
    MoveTo(m_summaryPage);
}

// The run page is shown before the run starts. SaveAll puts every page's values into the session
// before RunSession reads it, and m_running blocks closes until the run returns.
void TConvertWizard::StartRun() {
    MoveTo(m_runPage);
    m_configuration->Mapper().SaveAll();
    m_running = true;
    m_runPage->SetRunning(true);
    // Errors of the run are shown; the run page always returns to its idle state.
    Guarded([this] { m_configuration->Controller(TArea::Execute).RunSession(); });
    m_running = false;
    m_runPage->SetRunning(false);
    m_configuration->Controller(TArea::ItemMap).RunEnded();
}

// ---------------------------------------------------------------------------------------------
T1To1Wizard::T1To1Wizard(const TConvertTypeOptions& options, TSessionObjectFactory& sessionFactory,
                         const TUIObjectFactory& uiFactory, IUserStateStore* store)
    : TConvertWizard(options, sessionFactory, uiFactory, store) {
    Build();
}

// Only the exact text "Url" selects the URL layout; any other store type gets the plain source
// page.
bool T1To1Wizard::IsUrl() const { return m_options->SourceStoreType == "Url"; }

// The URL page is added before the source page, so it is page 0 and Back from the source page
// returns to it.
void T1To1Wizard::CreateSourcePages() {
    if (IsUrl()) {
        m_urlPage = AddPage(m_uiFactory.NewDialog(SourceType(), kDlgUrl));
        HookNext(m_urlPage, static_cast<void (TConvertWizard::*)()>(&T1To1Wizard::UrlNext));
    }
    m_sourcePage = AddPage(m_uiFactory.NewDialog(SourceType(), kDlgSource));
    HookNext(m_sourcePage, static_cast<void (TConvertWizard::*)()>(&T1To1Wizard::SourceNext));
}

void T1To1Wizard::AddSourceSteps(std::vector<TWizardStep>& steps) const {
    if (IsUrl()) {
        steps.push_back({QStringLiteral("Url"), QStringLiteral("Open Url")});
        steps.push_back({QStringLiteral("Source"), QStringLiteral("Config Source")});
    } else {
        steps.push_back({QStringLiteral("Source"), QStringLiteral("Open Source")});
    }
}

void T1To1Wizard::BindSourcePackages() { m_package->Area(TArea::Source).Bind(*m_sourcePage); }

// When FetchUrl fails the wizard stays on the URL page. The URL is stored as the "Url" parameter,
// which ShowLoaded later reads back.
void T1To1Wizard::UrlNext() {
    std::string fileName;
    std::string url;
    if (!m_urlPage->FetchUrl(fileName, url)) return;
    MoveTo(m_sourcePage);
    m_configuration->Controller(TArea::Source).SetDataFile(fileName, url);
    m_session->SourceSet().SourceOptions().SetParam("Url", url);
}

void T1To1Wizard::SourceNext() {
    if (!m_configuration->Controller(TArea::Source).Validate()) return;
    CommitSource();
    MoveTo(m_destPage);
}

// A loaded URL session opens at the URL page, filled from the stored "Url" and "DataFile"
// parameters, rather than at the summary.
void T1To1Wizard::ShowLoaded() {
    if (!IsUrl()) {
        TConvertWizard::ShowLoaded();
        return;
    }
    const TSourceOptions& source = m_session->SourceSet().SourceOptions();
    m_urlPage->ShowUrl(source.GetParam("Url"), source.GetParam("DataFile"));
    MoveTo(m_urlPage);
}

// ---------------------------------------------------------------------------------------------
TNTo1Wizard::TNTo1Wizard(const TConvertTypeOptions& options, TSessionObjectFactory& sessionFactory,
                         const TUIObjectFactory& uiFactory, IUserStateStore* store)
    : TConvertWizard(options, sessionFactory, uiFactory, store) {
    Build();
}

// The folder page always comes first; the first-file page exists only when the source type's base
// type is a file type.
void TNTo1Wizard::CreateSourcePages() {
    m_folderPage = AddPage(m_uiFactory.NewDialog(SourceType(), kDlgSourceSet));
    HookNext(m_folderPage, static_cast<void (TConvertWizard::*)()>(&TNTo1Wizard::FolderNext));
    // Types whose set pages configure the first file get the first-file page (XML among them).
    if (TConvertSessionObjectFactory::IsFileType(TConvertTypeOptions::BaseType(SourceType()))) {
        m_firstFilePage = AddPage(m_uiFactory.NewDialog(SourceType(), kDlgSourceFirst));
        HookNext(m_firstFilePage, static_cast<void (TConvertWizard::*)()>(&TNTo1Wizard::FirstFileNext));
    }
}

void TNTo1Wizard::AddSourceSteps(std::vector<TWizardStep>& steps) const {
    steps.push_back({QStringLiteral("Open Source"), QStringLiteral("Open Source Set")});
    if (m_firstFilePage) steps.push_back({QStringLiteral("Source Config"), QStringLiteral("Config Source")});
}

// The reference dynamic_cast throws std::bad_cast if the source area package is not a set package.
// Without a first-file page, the source package is bound to the folder page as well.
void TNTo1Wizard::BindSourcePackages() {
    auto& set = dynamic_cast<TNItemSourceSetUIPackage&>(m_package->Area(TArea::Source));
    set.ChoicePackage().Bind(*m_folderPage);
    set.SourcePackage().Bind(m_firstFilePage ? *m_firstFilePage : *m_folderPage);
}

// IsMultiItem is set before Build creates the configuration, so the controllers see it from the
// start.
void TNTo1Wizard::AdjustSession() { m_session->DestSet().DestOptions().IsMultiItem = true; }

// RefreshFileList runs before Validate, so validation checks the folder's current files. Item 0
// becomes the sample, and its display name is set as the data file with an empty URL.
void TNTo1Wizard::FolderNext() {
    TDataConvertController& source = m_configuration->Controller(TArea::Source);
    source.RefreshFileList();
    if (!source.Validate()) return;
    m_session->SourceSet().SelectItem(0);
    // The first-file page shows the set's first file (its own file edit is disabled). It is
    // shown before the file is read, so a big file's progress and Stop are in sight.
    if (m_firstFilePage) MoveTo(m_firstFilePage);
    source.SetDataFile(m_session->SourceSet().ItemSourceDisplayName(0), "");
    source.Commit();
    // Without a first-file page the wizard goes straight to the destination page after the commit.
    if (!m_firstFilePage) MoveTo(m_destPage);
}

// Same course as the 1-to-1 SourceNext: validate the source, commit it, then show the destination
// page.
void TNTo1Wizard::FirstFileNext() {
    if (!m_configuration->Controller(TArea::Source).Validate()) return;
    CommitSource();
    MoveTo(m_destPage);
}

}  // namespace ostrella::ui
