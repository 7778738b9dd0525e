// The dialog factory of the main window.
#include "ui/main/UDialogFactory.h"

#include <QMessageBox>

#include "app/UOstrellaApp.h"
#include "ui/main/UStartTaskDlg.h"

namespace ostrella::ui {

TStartTaskDlg* TDialogFactory::NewStartTaskDlg(QWidget* parent, const std::vector<std::string>& recent1To1,
                                               const std::vector<std::string>& recentNTo1) {
    // Marked shown as soon as the dialog is built, whether or not the caller goes on to show it.
    m_startShown = true;
    return new TStartTaskDlg(recent1To1, recentNTo1, parent);
}

void TDialogFactory::ShowAbout(QWidget* parent) const {
    // Rich text: the heading carries the version, read as Latin-1 from OstrellaVersion.
    QMessageBox::about(parent, QStringLiteral("About Ostrella"),
                       QStringLiteral("<h3>Ostrella %1</h3>"
                                      "<p>Imports XML files into MySQL and MariaDB tables: one file or a folder of "
                                      "files, with saved sessions that also run unattended from the command "
                                      "line.</p>")
                           .arg(QString::fromLatin1(OstrellaVersion())));
}

}  // namespace ostrella::ui
