// The schedule dialog: when a batch file runs (every hour, every day at, every week on … at, or
// five crontab fields), the exact crontab line, and "Install", "Copy", "Cancel". Only "Install"
// changes the user's crontab.
#pragma once

#include <QDialog>

#include "ui/batch/UCrontab.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

namespace ostrella::ui {

class TScheduleTaskDlg : public QDialog {
    Q_OBJECT
public:
    TScheduleTaskDlg(QString batchFile, QWidget* parent = nullptr);

    // The schedule the controls describe.
    TCronSchedule Schedule() const;
    // The line "Install" adds; empty while the custom fields cannot be used.
    QString CrontabLine() const { return m_line; }

    QRadioButton* EveryHourButton() const { return m_everyHour; }
    QRadioButton* EveryDayButton() const { return m_everyDay; }
    QRadioButton* EveryWeekButton() const { return m_everyWeek; }
    QRadioButton* CustomButton() const { return m_custom; }
    QSpinBox* HourMinuteSpin() const { return m_hourMinute; }
    QTimeEdit* DayTimeEdit() const { return m_dayTime; }
    QComboBox* WeekDayCombo() const { return m_weekDay; }
    QTimeEdit* WeekTimeEdit() const { return m_weekTime; }
    QLineEdit* CustomEdit() const { return m_customFields; }
    QLineEdit* LineEdit() const { return m_lineEdit; }
    QLabel* StatusLabel() const { return m_status; }
    QPushButton* InstallButton() const { return m_install; }
    QPushButton* CopyButton() const { return m_copy; }

    // Adds the line to the user's crontab (replacing an earlier entry of this batch file). On
    // success the dialog closes; a missing crontab program or a failure is said, and "Copy" stays.
    bool Install();
    // Puts the line on the clipboard.
    void Copy();

protected:
    // Remembers the window's size.
    void done(int result) override;

private:
    void Update();

    QString m_batchFile;
    QString m_line;
    QRadioButton* m_everyHour;
    QRadioButton* m_everyDay;
    QRadioButton* m_everyWeek;
    QRadioButton* m_custom;
    QSpinBox* m_hourMinute;
    QTimeEdit* m_dayTime;
    QComboBox* m_weekDay;
    QTimeEdit* m_weekTime;
    QLineEdit* m_customFields;
    QLineEdit* m_lineEdit;
    QLabel* m_status;
    QPushButton* m_install;
    QPushButton* m_copy;
    QPushButton* m_cancel;
};

}  // namespace ostrella::ui
