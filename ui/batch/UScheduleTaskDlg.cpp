// The schedule dialog.
#include "ui/batch/UScheduleTaskDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "ui/kit/UExceptionGuard.h"
#include "ui/kit/UPrompt.h"
#include "ui/kit/UWindowGeometry.h"
#include "persistence/UUserStateStore.h"

namespace ostrella::ui {

namespace {

// Starts at 06:00 and shows a 24-hour "HH:mm", matching the hour and minute the cron fields take.
QTimeEdit* NewTimeEdit(QWidget* parent, const char* name, const QString& accessible) {
    auto* edit = new QTimeEdit(QTime(6, 0), parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setAccessibleName(accessible);
    return edit;
}

}  // namespace

TScheduleTaskDlg::TScheduleTaskDlg(QString batchFile, QWidget* parent)
    : QDialog(parent), m_batchFile(std::move(batchFile)) {
    setObjectName(QStringLiteral("ScheduleTaskDlg"));
    setWindowTitle(QStringLiteral("Schedule Task"));
    auto* layout = new QVBoxLayout(this);

    auto* file = new QLabel(QStringLiteral("Batch File: ") + QDir::toNativeSeparators(m_batchFile), this);
    file->setObjectName(QStringLiteral("lblBatchFile"));
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(file);

    auto* when = new QGroupBox(QStringLiteral("Run"), this);
    auto* grid = new QGridLayout(when);
    // The empty fifth column takes any extra width, so the controls in columns 0 to 3 stay packed
    // to the left.
    grid->setColumnStretch(4, 1);
    m_everyHour = new QRadioButton(QStringLiteral("Every &hour"), when);
    m_everyHour->setObjectName(QStringLiteral("rbEveryHour"));
    m_hourMinute = new QSpinBox(when);
    m_hourMinute->setObjectName(QStringLiteral("speMinute"));
    m_hourMinute->setRange(0, 59);
    m_hourMinute->setPrefix(QStringLiteral("at minute "));
    m_hourMinute->setAccessibleName(QStringLiteral("Minute of the hour"));
    grid->addWidget(m_everyHour, 0, 0);
    grid->addWidget(m_hourMinute, 0, 1, 1, 3, Qt::AlignLeft);

    m_everyDay = new QRadioButton(QStringLiteral("Every &day at"), when);
    m_everyDay->setObjectName(QStringLiteral("rbEveryDay"));
    m_dayTime = NewTimeEdit(when, "tmDay", QStringLiteral("Time of day"));
    grid->addWidget(m_everyDay, 1, 0);
    grid->addWidget(m_dayTime, 1, 1, 1, 3, Qt::AlignLeft);

    m_everyWeek = new QRadioButton(QStringLiteral("Every &week on"), when);
    m_everyWeek->setObjectName(QStringLiteral("rbEveryWeek"));
    m_weekDay = new QComboBox(when);
    m_weekDay->setObjectName(QStringLiteral("cbbWeekDay"));
    m_weekDay->setAccessibleName(QStringLiteral("Day of the week"));
    // Listed from Monday, but each item's data is the cron day number (Sunday is 0), which
    // Schedule reads through currentData.
    const std::pair<const char*, int> days[] = {{"Monday", 1}, {"Tuesday", 2}, {"Wednesday", 3}, {"Thursday", 4},
                                                {"Friday", 5}, {"Saturday", 6}, {"Sunday", 0}};
    for (const auto& [day, number] : days) m_weekDay->addItem(QString::fromLatin1(day), number);
    auto* at = new QLabel(QStringLiteral("at"), when);
    m_weekTime = NewTimeEdit(when, "tmWeek", QStringLiteral("Time of the weekday"));
    grid->addWidget(m_everyWeek, 2, 0);
    grid->addWidget(m_weekDay, 2, 1);
    grid->addWidget(at, 2, 2);
    grid->addWidget(m_weekTime, 2, 3, Qt::AlignLeft);

    m_custom = new QRadioButton(QStringLiteral("&Custom"), when);
    m_custom->setObjectName(QStringLiteral("rbCustom"));
    m_customFields = new QLineEdit(when);
    m_customFields->setObjectName(QStringLiteral("edtCustom"));
    m_customFields->setAccessibleName(QStringLiteral("Custom crontab fields"));
    m_customFields->setPlaceholderText(QStringLiteral("minute hour day-of-month month day-of-week"));
    // The starting custom expression runs at 06:00 on Monday through Friday.
    m_customFields->setText(QStringLiteral("0 6 * * 1-5"));
    grid->addWidget(m_custom, 3, 0);
    grid->addWidget(m_customFields, 3, 1, 1, 4);
    layout->addWidget(when);

    // A QButtonGroup is exclusive by default, so exactly one kind is checked and Schedule picks
    // it.
    auto* group = new QButtonGroup(this);
    for (QRadioButton* button : {m_everyHour, m_everyDay, m_everyWeek, m_custom}) group->addButton(button);
    // Checked before the signals are connected, so no Update runs here; the call at the end of the
    // constructor does the first one.
    m_everyDay->setChecked(true);

    auto* lineBox = new QGroupBox(QStringLiteral("Crontab line"), this);
    auto* lineLayout = new QVBoxLayout(lineBox);
    m_lineEdit = new QLineEdit(lineBox);
    m_lineEdit->setObjectName(QStringLiteral("edtCrontabLine"));
    m_lineEdit->setAccessibleName(QStringLiteral("Crontab line"));
    m_lineEdit->setReadOnly(true);
    m_lineEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_lineEdit->setMinimumWidth(m_lineEdit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 64);
    lineLayout->addWidget(m_lineEdit);
    m_status = new QLabel(lineBox);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);
    lineLayout->addWidget(m_status);
    layout->addWidget(lineBox);

    auto* buttons = new QDialogButtonBox(this);
    m_install = buttons->addButton(QStringLiteral("Install"), QDialogButtonBox::AcceptRole);
    m_install->setObjectName(QStringLiteral("btnInstall"));
    m_copy = buttons->addButton(QStringLiteral("Copy"), QDialogButtonBox::ActionRole);
    m_copy->setObjectName(QStringLiteral("btnCopy"));
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_install->setDefault(true);
    layout->addWidget(buttons);

    connect(m_install, &QPushButton::clicked, this, [this] { Guarded([this] { Install(); }); });
    connect(m_copy, &QPushButton::clicked, this, [this] { Guarded([this] { Copy(); }); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // buttonToggled fires for both the button turned off and the one turned on; Update reads only
    // the widgets, so running it twice gives the same result.
    connect(group, &QButtonGroup::buttonToggled, this, [this] { Update(); });
    connect(m_hourMinute, &QSpinBox::valueChanged, this, [this] { Update(); });
    connect(m_dayTime, &QTimeEdit::timeChanged, this, [this] { Update(); });
    connect(m_weekTime, &QTimeEdit::timeChanged, this, [this] { Update(); });
    connect(m_weekDay, &QComboBox::currentIndexChanged, this, [this] { Update(); });
    connect(m_customFields, &QLineEdit::textChanged, this, [this] { Update(); });

    Update();
    adjustSize();
    Guarded([this] { RestoreWindowGeometry(*this, UserStateStore()); });
}

void TScheduleTaskDlg::done(int result) {
    Guarded([this] { SaveWindowGeometry(*this, UserStateStore()); });
    QDialog::done(result);
}

// Fields the chosen kind does not use keep TCronSchedule's defaults; when none of the first three
// buttons is checked, the kind is Custom.
TCronSchedule TScheduleTaskDlg::Schedule() const {
    TCronSchedule schedule;
    if (m_everyHour->isChecked()) {
        schedule.Kind = TCronSchedule::TKind::EveryHour;
        schedule.Minute = m_hourMinute->value();
    } else if (m_everyDay->isChecked()) {
        schedule.Kind = TCronSchedule::TKind::EveryDay;
        schedule.Hour = m_dayTime->time().hour();
        schedule.Minute = m_dayTime->time().minute();
    } else if (m_everyWeek->isChecked()) {
        schedule.Kind = TCronSchedule::TKind::EveryWeek;
        schedule.Hour = m_weekTime->time().hour();
        schedule.Minute = m_weekTime->time().minute();
        schedule.DayOfWeek = m_weekDay->currentData().toInt();
    } else {
        schedule.Kind = TCronSchedule::TKind::Custom;
        schedule.Custom = m_customFields->text();
    }
    return schedule;
}

// Rebuilds the line from the widgets and enables or disables Install and Copy; every control
// change calls it.
void TScheduleTaskDlg::Update() {
    m_hourMinute->setEnabled(m_everyHour->isChecked());
    m_dayTime->setEnabled(m_everyDay->isChecked());
    m_weekDay->setEnabled(m_everyWeek->isChecked());
    m_weekTime->setEnabled(m_everyWeek->isChecked());
    m_customFields->setEnabled(m_custom->isChecked());
    const TCronSchedule schedule = Schedule();
    // A custom expression is checked first so the status gives the specific reason; the other
    // kinds need no check.
    std::optional<QString> problem =
        schedule.Kind == TCronSchedule::TKind::Custom ? CheckCustomCronFields(schedule.Custom) : std::nullopt;
    // Cleared first, so any failure leaves the line empty and Install and Copy disabled.
    m_line.clear();
    if (!problem) {
        try {
            // CronLine can still throw, for example when the batch file name holds a line break,
            // which CronCommand refuses; its message then becomes the status.
            m_line = CronLine(schedule, m_batchFile);
        } catch (const std::exception& error) {
            problem = QString::fromStdString(error.what());
        }
    }
    m_lineEdit->setText(m_line);
    m_lineEdit->setCursorPosition(0);
    // Looked up again on every Update.
    const bool crontab = TCrontab::Available();
    // A problem takes the status first; otherwise the text tells whether Install can work on this
    // machine.
    m_status->setText(problem ? *problem
                      : crontab
                          ? QStringLiteral("\"Install\" adds this line to your crontab, marked by a comment line.")
                          : QStringLiteral("The crontab program is not installed on this machine; copy the line "
                                           "into your scheduler."));
    m_install->setEnabled(!m_line.isEmpty() && crontab);
    m_copy->setEnabled(!m_line.isEmpty());
}

bool TScheduleTaskDlg::Install() {
    if (m_line.isEmpty()) return false;
    try {
        // Read, change and write back: WithEntry replaces this file's earlier entry instead of
        // adding a second, and the lines around it keep their bytes.
        const QByteArray crontab = TCrontab::Read();
        TCrontab::Write(WithEntry(crontab, m_batchFile, m_line));
    } catch (const ECrontabMissing& missing) {
        // Install stays disabled until the next Update checks for the crontab program again.
        m_install->setEnabled(false);
        m_status->setText(QString::fromStdString(missing.what()));
        Prompt().Error(QString::fromStdString(missing.what()));
        return false;
    } catch (const std::exception& error) {
        Prompt().Error(QString::fromStdString(error.what()));
        return false;
    }
    Prompt().Inform(QStringLiteral("Task scheduled:\n") + m_line);
    // Returns true only after crontab accepted the new text; the dialog then closes.
    accept();
    return true;
}

void TScheduleTaskDlg::Copy() {
    if (m_line.isEmpty()) return;
    QApplication::clipboard()->setText(m_line);
    // This status text lasts until the next Update replaces it.
    m_status->setText(QStringLiteral("The line is copied to the clipboard."));
}

}  // namespace ostrella::ui
