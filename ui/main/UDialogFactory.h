// The dialogs the main window shows besides its own: the start dialog (once per run) and the
// about box.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace ostrella::ui {

class TStartTaskDlg;

class TDialogFactory {
public:
    // Whether the start dialog was shown in this run.
    bool StartDialogShown() const { return m_startShown; }
    // Builds the start dialog with the recent-session lists and marks it shown; the caller
    // connects its signals, shows it and frees it.
    TStartTaskDlg* NewStartTaskDlg(QWidget* parent, const std::vector<std::string>& recent1To1,
                                   const std::vector<std::string>& recentNTo1);
    // "About Ostrella": the program's name, version and purpose.
    void ShowAbout(QWidget* parent) const;

private:
    bool m_startShown = false;
};

// The workspace of the main window: the form manager its child windows go through.
class TFormManager;
class TWorkspace {
public:
    // The manager must outlive the workspace.
    explicit TWorkspace(TFormManager& manager) : m_manager(manager) {}
    TFormManager& FormManager() const { return m_manager; }

private:
    TFormManager& m_manager;
};

}  // namespace ostrella::ui
