// Crontab lines, our entries in a crontab, and the crontab program.
#include "ui/batch/UCrontab.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "ui/batch/UBatchOptions.h"

namespace ostrella {

namespace {

const QString kCrontabProgram = QStringLiteral("crontab");
// The same limit applies separately to starting and to finishing, so one run can wait for about
// twice this long before it gives up.
constexpr int kCrontabTimeoutMs = 30000;

QString MissingText() {
    return QStringLiteral("The crontab program is not installed on this machine; copy the line into your scheduler");
}

// Lines of the text, each without its "\n"; a final line without "\n" is a line too.
QList<QByteArray> Lines(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    // Splitting "a\nb\n" gives "a", "b" and an empty piece; dropping that piece yields two lines,
    // the same as "a\nb". Empty text gives no lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// An empty list gives empty text even when a final line break is asked for.
QByteArray Joined(const QList<QByteArray>& lines, bool finalLineBreak) {
    QByteArray text = lines.join('\n');
    if (!lines.isEmpty() && finalLineBreak) text += '\n';
    return text;
}

// Runs crontab with the arguments (and the input, when given); returns its output.
QByteArray RunCrontab(const QStringList& arguments, const QByteArray* input, bool emptyWhenNone) {
    QProcess process;
    process.setProgram(kCrontabProgram);
    process.setArguments(arguments);
    process.start();
    // FailedToStart means the program could not be launched, so the error says crontab is missing;
    // any other start error gets a generic error.
    if (!process.waitForStarted(kCrontabTimeoutMs)) {
        if (process.error() == QProcess::FailedToStart) throw ECrontabMissing(MissingText().toStdString());
        throw EOstrellaError("crontab " + arguments.join(' ').toStdString() + " did not start: " +
                             process.errorString().toStdString());
    }
    if (input != nullptr) process.write(*input);
    // Closing input is needed even when none is written; otherwise crontab could wait for input
    // until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(kCrontabTimeoutMs)) {
        // The process is killed and then waited for before the error is thrown.
        process.kill();
        process.waitForFinished();
        throw EOstrellaError("crontab " + arguments.join(' ').toStdString() + " did not finish");
    }
    const QByteArray output = process.readAllStandardOutput();
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // Success needs both a normal exit and exit code 0; otherwise the error output decides what
    // happens.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return output;
    // "no crontab for <user>": nothing scheduled yet.
    if (emptyWhenNone && errors.contains(QStringLiteral("no crontab for"))) return {};
    throw EOstrellaError("crontab " + arguments.join(' ').toStdString() + " failed" +
                         (errors.isEmpty() ? std::string() : ": " + errors.toStdString()));
}

}  // namespace

std::optional<QString> CheckCustomCronFields(const QString& fields) {
    static const QRegularExpression field(QStringLiteral("^[0-9A-Za-z*,/-]+$"));
    const QStringList parts = fields.split(QRegularExpression(QStringLiteral("[ \\t]+")), Qt::SkipEmptyParts);
    if (parts.size() != 5)
        return QStringLiteral("\"%1\" is not five fields: minute, hour, day of month, month, day of week")
            .arg(fields.trimmed());
    for (const QString& part : parts)
        if (!field.match(part).hasMatch())
            return QStringLiteral("\"%1\" may hold only digits, names, \"*\", \",\", \"-\" and \"/\"").arg(part);
    return std::nullopt;
}

// Preset kinds format their numbers unchecked. Custom fields are checked and then joined with
// single spaces, so "0  3\t* * *" becomes "0 3 * * *".
QString CronFields(const TCronSchedule& schedule) {
    switch (schedule.Kind) {
        case TCronSchedule::TKind::EveryHour: return QStringLiteral("%1 * * * *").arg(schedule.Minute);
        case TCronSchedule::TKind::EveryDay: return QStringLiteral("%1 %2 * * *").arg(schedule.Minute).arg(schedule.Hour);
        case TCronSchedule::TKind::EveryWeek:
            return QStringLiteral("%1 %2 * * %3").arg(schedule.Minute).arg(schedule.Hour).arg(schedule.DayOfWeek);
        case TCronSchedule::TKind::Custom: break;
    }
    if (const auto problem = CheckCustomCronFields(schedule.Custom)) throw EOstrellaError(problem->toStdString());
    return schedule.Custom.split(QRegularExpression(QStringLiteral("[ \\t]+")), Qt::SkipEmptyParts).join(' ');
}

QString CronCommand(const QString& batchFile) {
    // A crontab line ends at a line break, so any control character in the name is refused rather
    // than written out.
    for (const QChar ch : batchFile)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f)
            throw EOstrellaError("The batch file name \"" + batchFile.toStdString() +
                                 "\" holds a line break or another control character; a crontab line cannot carry it");
    QString command = QStringLiteral("/bin/sh ") + QString::fromStdString(ShellQuote(batchFile.toStdString()));
    // Cron turns an unescaped "%" in the command into a line break, so each one is escaped.
    command.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    return command;
}

// Only the plain hourly, daily and weekly forms are described; anything else comes back unchanged.
// "5 * * * *" gives "Every hour at minute 5", and "30 7 * * 1" gives "Every week on Monday at
// 07:30". Day 7 maps to Sunday through "% 7", and an hour of "*" with a set day comes back
// unchanged.
QString DescribeCronFields(const QString& fields) {
    static const QRegularExpression known(
        QStringLiteral("^([0-9]|[1-5][0-9]) (\\*|[0-9]|1[0-9]|2[0-3]) \\* \\* (\\*|[0-7])$"));
    const QRegularExpressionMatch match = known.match(fields);
    if (!match.hasMatch()) return fields;
    const int minute = match.captured(1).toInt();
    if (match.captured(2) == QLatin1String("*"))
        return match.captured(3) == QLatin1String("*") ? QStringLiteral("Every hour at minute %1").arg(minute) : fields;
    const QString time = QStringLiteral("%1:%2").arg(match.captured(2).toInt(), 2, 10, QLatin1Char('0'))
                             .arg(minute, 2, 10, QLatin1Char('0'));
    if (match.captured(3) == QLatin1String("*")) return QStringLiteral("Every day at ") + time;
    static const char* const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return QStringLiteral("Every week on %1 at %2").arg(QLatin1String(days[match.captured(3).toInt() % 7]), time);
}

QString CronLine(const TCronSchedule& schedule, const QString& batchFile) {
    return CronFields(schedule) + QLatin1Char(' ') + CronCommand(batchFile);
}

// With an empty name this gives the prefix shared by every marker, which the readers below use to
// spot any entry.
QString CronMarker(const QString& batchFile) { return QStringLiteral("# Ostrella: ") + batchFile; }

// An "@" shortcut such as "@reboot" is one word; otherwise the first five words form the schedule.
// An empty Line gives an empty string.
QString TCronEntry::Schedule() const {
    const QStringList parts = Line.split(QRegularExpression(QStringLiteral("[ \\t]+")), Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.first().startsWith(QLatin1Char('@'))) return parts.first();
    return parts.mid(0, 5).join(' ');
}

// Each marker line starts an entry, and the next line becomes its cron line unless it is another
// marker, in which case Line stays empty. Entries keep file order, and duplicate markers each give
// an entry.
std::vector<TCronEntry> OstrellaEntries(const QByteArray& crontab) {
    const QByteArray prefix = CronMarker(QString()).toUtf8();
    const QList<QByteArray> lines = Lines(crontab);
    std::vector<TCronEntry> entries;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(prefix)) continue;
        TCronEntry entry;
        entry.BatchFile = QString::fromUtf8(lines[i].mid(prefix.size()));
        if (i + 1 < lines.size() && !lines[i + 1].startsWith(prefix)) entry.Line = QString::fromUtf8(lines[++i]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Drops every line equal to this file's marker, together with the line after it unless that line
// is a marker. With no match the input is returned as it was; otherwise the final line break is
// kept or left out as in the input.
QByteArray WithoutEntry(const QByteArray& crontab, const QString& batchFile) {
    const QByteArray prefix = CronMarker(QString()).toUtf8();
    const QByteArray marker = CronMarker(batchFile).toUtf8();
    const QList<QByteArray> lines = Lines(crontab);
    QList<QByteArray> kept;
    bool changed = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i] != marker) {
            kept.append(lines[i]);
            continue;
        }
        changed = true;
        if (i + 1 < lines.size() && !lines[i + 1].startsWith(prefix)) ++i;  // the entry's line
    }
    if (!changed) return crontab;
    return Joined(kept, crontab.endsWith('\n'));
}

// Any old entry is removed first, so the file never holds two entries for it, and the new entry
// always goes at the end.
QByteArray WithEntry(const QByteArray& crontab, const QString& batchFile, const QString& line) {
    QByteArray text = WithoutEntry(crontab, batchFile);
    if (!text.isEmpty() && !text.endsWith('\n')) text += '\n';
    text += CronMarker(batchFile).toUtf8() + '\n' + line.toUtf8() + '\n';
    return text;
}

// Only searches the executable path; nothing is run.
bool TCrontab::Available() { return !QStandardPaths::findExecutable(kCrontabProgram).isEmpty(); }

QByteArray TCrontab::Read() { return RunCrontab({QStringLiteral("-l")}, nullptr, true); }

// The given text replaces the whole crontab through standard input.
void TCrontab::Write(const QByteArray& crontab) { RunCrontab({QStringLiteral("-")}, &crontab, false); }

}  // namespace ostrella
