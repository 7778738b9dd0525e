// Scheduled runs through the user's crontab: the line for a schedule, our entries in a crontab
// text (marked by a comment "# Ostrella: <batch file>" on the line before), and reading and
// writing the crontab with the crontab program. Every line that is not ours stays as it is,
// byte for byte.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "util/UErrors.h"

namespace ostrella {

// When a scheduled batch file runs.
struct TCronSchedule {
    enum class TKind { EveryHour, EveryDay, EveryWeek, Custom };
    TKind Kind = TKind::EveryDay;
    int Hour = 0;       // 0..23, for EveryDay and EveryWeek
    int Minute = 0;     // 0..59
    int DayOfWeek = 1;  // 0 = Sunday .. 6 = Saturday, for EveryWeek
    QString Custom;     // five fields: minute hour day-of-month month day-of-week
};

// The five time fields ("30 6 * * 1"). Throws EOstrellaError naming the expression when a
// custom one is not five fields of digits, letters, "*", ",", "-" and "/".
QString CronFields(const TCronSchedule& schedule);
// Nothing when the custom expression can be used, otherwise why not.
std::optional<QString> CheckCustomCronFields(const QString& fields);

// The command cron runs: /bin/sh with the batch file in single quotes, and every "%" written
// "\%" (cron turns a bare "%" into a line break). Throws EOstrellaError naming the file when it
// holds a line break or another control character, which no crontab line can carry.
QString CronCommand(const QString& batchFile);
// In words, for the three schedules of the dialog ("Every day at 06:30"); other fields as they
// are.
QString DescribeCronFields(const QString& fields);
// Fields, a blank, the command.
QString CronLine(const TCronSchedule& schedule, const QString& batchFile);
// "# Ostrella: " + batch file.
QString CronMarker(const QString& batchFile);

// One of our entries in a crontab.
struct TCronEntry {
    QString BatchFile;  // from the marker
    QString Line;       // the line after the marker
    // The time fields of the line (the first five fields, or an "@" word).
    QString Schedule() const;
    // The time fields in words (DescribeCronFields).
    QString Description() const { return DescribeCronFields(Schedule()); }
};

// Our entries, in crontab order.
std::vector<TCronEntry> OstrellaEntries(const QByteArray& crontab);
// The crontab without the entry of this batch file (the marker and the line after it).
QByteArray WithoutEntry(const QByteArray& crontab, const QString& batchFile);
// The crontab with this batch file's entry replaced by (or, when there was none, appended as)
// the marker and `line`.
QByteArray WithEntry(const QByteArray& crontab, const QString& batchFile, const QString& line);

// The crontab program is not on this machine.
class ECrontabMissing : public EOstrellaError {
public:
    using EOstrellaError::EOstrellaError;
};

// The user's crontab, through the crontab program (found on PATH, run with argument lists and
// never through a shell).
class TCrontab {
public:
    // True when a crontab program is found on PATH.
    static bool Available();
    // "crontab -l"; a user without a crontab has an empty one. Throws ECrontabMissing, or
    // EOstrellaError with crontab's own message.
    static QByteArray Read();
    // "crontab -" with the text on its input. Throws as Read.
    static void Write(const QByteArray& crontab);
};

}  // namespace ostrella
