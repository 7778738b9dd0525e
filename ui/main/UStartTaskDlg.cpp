// The start dialog.
#include "ui/main/UStartTaskDlg.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "persistence/UAppSettings.h"
#include "ui/main/UMainIcons.h"

namespace ostrella::ui {

// The vectors are read only here: each path is copied into its menu action, so later changes to
// the caller's lists do not reach an open dialog.
TStartTaskDlg::TStartTaskDlg(const std::vector<std::string>& recent1To1, const std::vector<std::string>& recentNTo1,
                             QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("StartTaskDlg"));
    setWindowTitle(QStringLiteral("Start a task - Ostrella"));
    auto* layout = new QVBoxLayout(this);

    // Every link button gets the same setup: the dialog as parent, which owns and deletes it, the
    // given object name for lookup, and a 32 by 32 icon.
    const auto link = [this](const QString& text, const QIcon& icon, const QString& name) {
        auto* button = new QCommandLinkButton(text, this);
        button->setObjectName(name);
        button->setIcon(icon);
        button->setIconSize(QSize(32, 32));
        return button;
    };
    auto* grpWizard = new QGroupBox(QStringLiteral("Wizard Import"), this);
    auto* wizardLayout = new QVBoxLayout(grpWizard);
    m_lnkWizard1To1 = link(QStringLiteral("Wizard - 1 File To 1 Table"), MainIcon(TMainIcon::Import1To1),
                           QStringLiteral("lnkWizard1To1"));
    m_lnkWizardNTo1 = link(QStringLiteral("Wizard - N Files To 1 Table "), MainIcon(TMainIcon::ImportNTo1),
                           QStringLiteral("lnkWizardNTo1"));
    wizardLayout->addWidget(m_lnkWizard1To1);
    wizardLayout->addWidget(m_lnkWizardNTo1);

    auto* grpSession = new QGroupBox(QStringLiteral("Open Saved Session"), this);
    auto* sessionLayout = new QGridLayout(grpSession);
    m_lnkSession1To1 = link(QStringLiteral("Session - 1 File To 1 Table"), MainIcon(TMainIcon::Session1To1),
                            QStringLiteral("lnkSession1To1"));
    m_lnkSessionNTo1 = link(QStringLiteral("Session - N Files To 1 Table"), MainIcon(TMainIcon::SessionNTo1),
                            QStringLiteral("lnkSessionNTo1"));
    // The bool passed here is the nTo1 flag that each of the button's menu actions later hands to
    // recentSessionChosen.
    m_btnRecent1To1 = NewRecentButton(recent1To1, false, QStringLiteral("btnRecent1To1"));
    m_btnRecentNTo1 = NewRecentButton(recentNTo1, true, QStringLiteral("btnRecentNTo1"));
    sessionLayout->addWidget(m_lnkSession1To1, 0, 0);
    sessionLayout->addWidget(m_btnRecent1To1, 0, 1, Qt::AlignVCenter);
    sessionLayout->addWidget(m_lnkSessionNTo1, 1, 0);
    sessionLayout->addWidget(m_btnRecentNTo1, 1, 1, Qt::AlignVCenter);
    // Only column 0 stretches, so the links take the spare width and the "..." buttons stay narrow
    // beside them.
    sessionLayout->setColumnStretch(0, 1);

    layout->addWidget(grpWizard);
    layout->addWidget(grpSession);

    auto* bottom = new QHBoxLayout;
    m_chkNotShow = new QCheckBox(QStringLiteral("Do not show on start"), this);
    m_chkNotShow->setObjectName(QStringLiteral("chkNotShow"));
    // The box shows the inverse of ShowLaunch: ShowLaunch true leaves it unchecked.
    m_chkNotShow->setChecked(!AppSettings().ShowLaunch);
    // Each toggle writes and saves the setting at once, so the choice holds however the dialog is
    // then left, Close included.
    connect(m_chkNotShow, &QCheckBox::toggled, this, [](bool checked) {
        AppSettings().ShowLaunch = !checked;
        SaveAppSettings();
    });
    bottom->addWidget(m_chkNotShow);
    bottom->addStretch();
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    // Close only rejects; none of the class's signals is emitted.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    // All four links go through Choose, so the dialog is accepted before the matching signal
    // fires.
    connect(m_lnkWizard1To1, &QCommandLinkButton::clicked, this, [this] { Choose(&TStartTaskDlg::wizard1To1Chosen); });
    connect(m_lnkWizardNTo1, &QCommandLinkButton::clicked, this, [this] { Choose(&TStartTaskDlg::wizardNTo1Chosen); });
    connect(m_lnkSession1To1, &QCommandLinkButton::clicked, this, [this] { Choose(&TStartTaskDlg::session1To1Chosen); });
    connect(m_lnkSessionNTo1, &QCommandLinkButton::clicked, this, [this] { Choose(&TStartTaskDlg::sessionNTo1Chosen); });
    setMinimumWidth(440);
}

// Each file gets one menu action labelled with its file name and then its full path, e.g.
// "/data/s.xif" shows as "s.xif  (/data/s.xif)"; the path is also stored as the action's data and
// copied into its handler.
QToolButton* TStartTaskDlg::NewRecentButton(const std::vector<std::string>& files, bool nTo1, const QString& name) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(QStringLiteral("..."));
    button->setAccessibleName(nTo1 ? QStringLiteral("Recent N To 1 sessions") : QStringLiteral("Recent 1 To 1 sessions"));
    button->setToolTip(QStringLiteral("Recently used sessions"));
    // InstantPopup opens the menu on a plain click, since the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    for (const auto& file : files) {
        const QString path = QString::fromStdString(file);
        QAction* action = menu->addAction(QFileInfo(path).fileName() + QStringLiteral("  (") + path + QStringLiteral(")"));
        action->setData(path);
        connect(action, &QAction::triggered, this, [this, path, nTo1] {
            // Accepting first means the dialog is already hidden with Accepted as its result when
            // the receiver of recentSessionChosen runs.
            accept();
            emit recentSessionChosen(path, nTo1);
        });
    }
    button->setMenu(menu);
    // An empty list leaves the button disabled, so its empty menu cannot be opened.
    button->setEnabled(!files.empty());
    return button;
}

// Takes one of the class's own parameterless signals as a member pointer, e.g.
// &TStartTaskDlg::wizard1To1Chosen, accepts the dialog, then emits that signal on this dialog.
void TStartTaskDlg::Choose(void (TStartTaskDlg::*signal)()) {
    accept();
    emit(this->*signal)();
}

}  // namespace ostrella::ui
