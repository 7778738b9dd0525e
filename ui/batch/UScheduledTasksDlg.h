// "Scheduled Tasks": the user's crontab entries that Ostrella installed (those under its marker
// comment), with "Remove" after a confirmation. Other crontab lines are neither shown nor changed.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace ostrella::ui {

class TScheduledTasksDlg : public QDialog {
    Q_OBJECT
public:
    explicit TScheduledTasksDlg(QWidget* parent = nullptr);

    // Reads the crontab again and lists our entries; a missing crontab program or a failure is
    // said in the dialog.
    void Reload();
    // Asks, then removes the selected entry; false when nothing was removed.
    bool RemoveSelected();

    QTreeWidget* List() const { return m_list; }
    QLabel* StatusLabel() const { return m_status; }
    QPushButton* RemoveButton() const { return m_remove; }

protected:
    // Remembers the window's size.
    void done(int result) override;

private:
    void UpdateButtons();

    QTreeWidget* m_list;
    QLabel* m_status;
    QPushButton* m_remove;
    QPushButton* m_close;
};

}  // namespace ostrella::ui
