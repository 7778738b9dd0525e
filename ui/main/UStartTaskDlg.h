// "Start a task - Ostrella": the first thing a logged-on user sees, once per run: the two
// import wizards, the two kinds of saved session (with their recently used files), and
// "Do not show on start".
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QCommandLinkButton;
class QToolButton;

namespace ostrella::ui {

class TStartTaskDlg : public QDialog {
    Q_OBJECT
public:
    // The recently used session files, most recent first.
    TStartTaskDlg(const std::vector<std::string>& recent1To1, const std::vector<std::string>& recentNTo1,
                  QWidget* parent = nullptr);

    QCommandLinkButton* Wizard1To1Link() const { return m_lnkWizard1To1; }
    QCommandLinkButton* WizardNTo1Link() const { return m_lnkWizardNTo1; }
    QCommandLinkButton* Session1To1Link() const { return m_lnkSession1To1; }
    QCommandLinkButton* SessionNTo1Link() const { return m_lnkSessionNTo1; }
    QToolButton* Recent1To1Button() const { return m_btnRecent1To1; }
    QToolButton* RecentNTo1Button() const { return m_btnRecentNTo1; }
    QCheckBox* NotShowBox() const { return m_chkNotShow; }

signals:
    // Each closes the dialog first; the main window then runs the matching action.
    void wizard1To1Chosen();
    void wizardNTo1Chosen();
    void session1To1Chosen();
    void sessionNTo1Chosen();
    void recentSessionChosen(const QString& fileName, bool nTo1);

private:
    QToolButton* NewRecentButton(const std::vector<std::string>& files, bool nTo1, const QString& name);
    void Choose(void (TStartTaskDlg::*signal)());

    QCommandLinkButton* m_lnkWizard1To1;
    QCommandLinkButton* m_lnkWizardNTo1;
    QCommandLinkButton* m_lnkSession1To1;
    QCommandLinkButton* m_lnkSessionNTo1;
    QToolButton* m_btnRecent1To1;
    QToolButton* m_btnRecentNTo1;
    QCheckBox* m_chkNotShow;
};

}  // namespace ostrella::ui
