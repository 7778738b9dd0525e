// The progress of a long operation over a window's progress bar and labels: a bar, a status
// line (done / total, elapsed and remaining time), a percentage and a message. Downloads report
// to it directly; the run pages drive it from the conversion's events.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <string>

#include "source/UFileDownloader.h"

class QLabel;
class QProgressBar;

namespace ostrella::ui {

class TGUIProgressMonitor : public TDownloadMonitor {
public:
    // Any widget may be null (its part is then not shown). The widgets belong to their window;
    // the monitor forgets one that is destroyed.
    TGUIProgressMonitor(QProgressBar* bar, QLabel* status, QLabel* percent, QLabel* message);

    // The word after the counts, "records" unless the owner sets another ("bytes", "files").
    void SetUnitWord(const QString& word) { m_unitWord = word; }
    const QString& UnitWord() const { return m_unitWord; }
    // Positions between two updates of the bar and labels; never below 1.
    void SetStep(int64_t step) { m_step = step < 1 ? 1 : step; }
    int64_t Step() const { return m_step; }
    int64_t Total() const { return m_total; }
    bool TotalUnknown() const { return m_totalUnknown; }

    // ---- progress operations ----
    // Position 0; status, percentage and message empty.
    void Reset() override;
    // -1: the total is unknown (the bar then grows with the position); otherwise the bar's
    // maximum.
    void SetTotal(int64_t total) override;
    // Takes the start time for the elapsed and remaining times.
    void Start() override;
    // Only when position is a multiple of Step: the bar, the percentage ("%.0f %") and the status
    // "n <unit> / total <unit>    Elapsed: hh:mm:ss    Remaining: hh:mm:ss" ("> n" as total
    // while it is unknown).
    void Progress(int64_t position) override;
    // The bar at position (the maximum too when the total is unknown) and the percentage.
    void Finish(int64_t position) override;
    // The message label (also its tooltip).
    void SetMessage(const std::string& text) override;
    // Lets the window repaint and take a press on Stop, at most every 50 ms.
    void ProcessMessages() override;

    void SetStatus(const QString& text);
    void SetMessageText(const QString& text);
    // Status := status + "    " + text.
    void AppendStatus(const QString& text);
    // Milliseconds since Start.
    int64_t ElapsedMs() const;

private:
    void SetBar(int64_t position);
    static int Clamp(int64_t value);

    QPointer<QProgressBar> m_bar;
    QPointer<QLabel> m_status;
    QPointer<QLabel> m_percent;
    QPointer<QLabel> m_message;
    QString m_unitWord = QStringLiteral("records");
    int64_t m_step = 1;
    int64_t m_total = 0;
    bool m_totalUnknown = false;
    int64_t m_scale = 1;  // a bar counts in int; totals above that are divided
    QElapsedTimer m_started;
    QElapsedTimer m_lastEvents;
};

}  // namespace ostrella::ui
