// The "Scheduled Tasks" list.
#include "ui/batch/UScheduledTasksDlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/batch/UCrontab.h"
#include "ui/kit/UExceptionGuard.h"
#include "ui/kit/UPrompt.h"
#include "ui/kit/UWindowGeometry.h"
#include "persistence/UUserStateStore.h"

namespace ostrella::ui {

namespace {
// Item data role that holds each row's batch file. It is kept apart from the display text, and
// RemoveSelected reads the file from this role, not from the column.
constexpr int kBatchFileRole = Qt::UserRole + 1;
}

TScheduledTasksDlg::TScheduledTasksDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ScheduledTasksDlg"));
    setWindowTitle(QStringLiteral("Scheduled Tasks"));
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvTasks"));
    m_list->setAccessibleName(QStringLiteral("Scheduled Tasks"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setHeaderLabels({QStringLiteral("Schedule"), QStringLiteral("Batch File")});
    m_list->header()->setStretchLastSection(true);
    layout->addWidget(m_list, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto* buttons = new QDialogButtonBox(this);
    m_remove = buttons->addButton(QStringLiteral("Remove"), QDialogButtonBox::ActionRole);
    m_remove->setObjectName(QStringLiteral("btnRemove"));
    m_close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    m_close->setObjectName(QStringLiteral("btnClose"));
    layout->addWidget(buttons);
    // Clicking Remove runs RemoveSelected inside Guarded; its true or false result is not used
    // here.
    connect(m_remove, &QPushButton::clicked, this, [this] { Guarded([this] { RemoveSelected(); }); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // Every selection change decides again whether Remove is enabled.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });

    // The minimum size is in font units, about 100 average characters wide and 16 lines tall, so
    // it grows with the font.
    setMinimumSize(fontMetrics().averageCharWidth() * 100, fontMetrics().height() * 16);
    // The list is filled while the dialog is built, so it shows the crontab as it stands when the
    // dialog opens.
    Reload();
    Guarded([this] { RestoreWindowGeometry(*this, UserStateStore()); });
}

void TScheduledTasksDlg::done(int result) {
    // QDialog::reject ends in done, so Close and Escape both save the geometry here before the
    // base class closes the dialog.
    Guarded([this] { SaveWindowGeometry(*this, UserStateStore()); });
    QDialog::done(result);
}

void TScheduledTasksDlg::Reload() {
    // The list is cleared before reading, so a failed read leaves an empty list rather than old
    // rows.
    m_list->clear();
    QByteArray crontab;
    try {
        // If the read throws, the exception text goes into the status label and the list stays
        // empty. UpdateButtons then disables Remove because no item is current.
        crontab = TCrontab::Read();
    } catch (const std::exception& error) {
        m_status->setText(QString::fromStdString(error.what()));
        m_status->setVisible(true);
        UpdateButtons();
        return;
    }
    for (const TCronEntry& entry : OstrellaEntries(crontab)) {
        // Column 0 shows the entry's description and column 1 its batch file. The raw crontab line
        // is the tooltip of both.
        auto* item = new QTreeWidgetItem(m_list, {entry.Description(), entry.BatchFile});
        item->setData(0, kBatchFileRole, entry.BatchFile);
        item->setToolTip(0, entry.Line);
        item->setToolTip(1, entry.Line);
    }
    m_list->resizeColumnToContents(0);
    // Column 0 is fitted to its contents, then widened by the advance of "MM" as a margin.
    m_list->setColumnWidth(0, m_list->columnWidth(0) + m_list->fontMetrics().horizontalAdvance(QStringLiteral("MM")));
    // The first row is made current so Remove is enabled at once. With no rows the status explains
    // that nothing is scheduled.
    if (m_list->topLevelItemCount() > 0) m_list->setCurrentItem(m_list->topLevelItem(0));
    m_status->setText(m_list->topLevelItemCount() == 0 ? QStringLiteral("No task is scheduled.") : QString());
    // The status label is shown only when it has text.
    m_status->setVisible(!m_status->text().isEmpty());
    UpdateButtons();
}

bool TScheduledTasksDlg::RemoveSelected() {
    QTreeWidgetItem* item = m_list->currentItem();
    if (item == nullptr) return false;
    const QString batchFile = item->data(0, kBatchFileRole).toString();
    // If the user cancels the confirmation, the function returns false and the crontab is left
    // alone.
    if (!Prompt().Confirm(QStringLiteral("Remove the scheduled task of ") + batchFile + QStringLiteral("?")))
        return false;
    try {
        // The crontab is read again here instead of being rebuilt from the list. WithoutEntry
        // works on the current text and the result is written back.
        const QByteArray crontab = TCrontab::Read();
        TCrontab::Write(WithoutEntry(crontab, batchFile));
    } catch (const std::exception& error) {
        // A read or write failure shows an error box. The function returns false and the list is
        // not reloaded.
        Prompt().Error(QString::fromStdString(error.what()));
        return false;
    }
    // After a successful write the list is read again, so the removed entry disappears.
    Reload();
    return true;
}

void TScheduledTasksDlg::UpdateButtons() { m_remove->setEnabled(m_list->currentItem() != nullptr); }

}  // namespace ostrella::ui
