// Progress over a bar and labels.
#include "ui/kit/UGUIProgressMonitor.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <climits>

#include "engine/UConvertStatus.h"

namespace ostrella::ui {

namespace {

QString Elapsed(double milliseconds) { return QString::fromStdString(ElapsedText(milliseconds, false)); }

void SetLabel(QLabel* label, const QString& text, bool withTip) {
    if (label == nullptr) return;
    label->setText(text);
    // The status and message labels carry their text as a tooltip too, so a clipped line can still
    // be read; the percentage does not.
    if (withTip) label->setToolTip(text);
}

}  // namespace

TGUIProgressMonitor::TGUIProgressMonitor(QProgressBar* bar, QLabel* status, QLabel* percent, QLabel* message)
    : m_bar(bar), m_status(status), m_percent(percent), m_message(message) {
    if (m_message) {
        QPalette palette = m_message->palette();
        // The message label draws its text in blue.
        palette.setColor(QPalette::WindowText, QColor(0, 0, 0xC0));
        m_message->setPalette(palette);
    }
    // The timer runs from construction, so ElapsedMs has a value even if Start is never called.
    m_started.start();
}

int TGUIProgressMonitor::Clamp(int64_t value) {
    // Negative values become 0, and values above INT_MAX become INT_MAX.
    return static_cast<int>(std::clamp<int64_t>(value, 0, INT_MAX));
}

void TGUIProgressMonitor::Reset() {
    if (m_bar) m_bar->setValue(0);
    SetLabel(m_status, QString(), true);
    SetLabel(m_percent, QString(), false);
    SetLabel(m_message, QString(), true);
}

void TGUIProgressMonitor::SetTotal(int64_t total) {
    m_totalUnknown = total == -1;
    m_total = total;
    // For a total of 5,000,000,000: 5e9 / 2,147,483,647 = 2, so the scale is 3 and the bar's
    // maximum is 1,666,666,666.
    m_scale = !m_totalUnknown && total > INT_MAX ? total / INT_MAX + 1 : 1;
    if (m_bar) {
        m_bar->setMinimum(0);
        // A range of 0..0 makes Qt show a busy bar until SetBar widens the maximum.
        m_bar->setMaximum(m_totalUnknown ? 0 : Clamp(total / m_scale));
    }
}

void TGUIProgressMonitor::Start() { m_started.restart(); }

int64_t TGUIProgressMonitor::ElapsedMs() const { return m_started.elapsed(); }

void TGUIProgressMonitor::SetBar(int64_t position) {
    if (!m_bar) return;
    // With an unknown total, the maximum stays one above the position, so the bar grows but never
    // shows full until Finish.
    if (m_totalUnknown) m_bar->setMaximum(Clamp(position + 1));
    m_bar->setValue(std::clamp(Clamp(position / m_scale), m_bar->minimum(), m_bar->maximum()));
}

void TGUIProgressMonitor::Progress(int64_t position) {
    // Position 0 always passes this check. m_step is never 0, because SetStep keeps it at 1 or
    // above.
    if (position % m_step != 0) return;
    SetBar(position);
    QString totalText;
    if (m_total > 0) {
        // For example, 250 of 1000 shows "25 %".
        SetLabel(m_percent, QString::asprintf("%.0f %%", static_cast<double>(position) * 100.0 / static_cast<double>(m_total)),
                 false);
        totalText = QString::number(m_total);
    } else {
        // A total of 0 or -1 shows "> position" as the total.
        totalText = QStringLiteral("> ") + QString::number(position);
    }
    const double elapsed = static_cast<double>(ElapsedMs());
    double remaining = 0;
    if (position > 0 && m_total > 0)
        remaining = elapsed / (static_cast<double>(position) / static_cast<double>(m_total)) - elapsed;
    SetLabel(m_status,
             QString::number(position) + QLatin1Char(' ') + m_unitWord + QStringLiteral(" / ") + totalText +
                 QLatin1Char(' ') + m_unitWord + QStringLiteral("    Elapsed: ") + Elapsed(elapsed) +
                 QStringLiteral("    Remaining: ") + Elapsed(std::max(0.0, remaining)),
             true);
}

void TGUIProgressMonitor::Finish(int64_t position) {
    // Finish ignores the step. With an unknown total, the maximum becomes the final position, so
    // the bar ends full.
    if (m_bar && m_totalUnknown) m_bar->setMaximum(Clamp(position));
    if (m_bar) m_bar->setValue(std::clamp(Clamp(position / m_scale), m_bar->minimum(), m_bar->maximum()));
    if (m_total > 0)
        SetLabel(m_percent, QString::asprintf("%.0f %%", static_cast<double>(position) * 100.0 / static_cast<double>(m_total)),
                 false);
}

void TGUIProgressMonitor::SetMessage(const std::string& text) { SetMessageText(QString::fromStdString(text)); }

void TGUIProgressMonitor::SetMessageText(const QString& text) { SetLabel(m_message, text, true); }

void TGUIProgressMonitor::SetStatus(const QString& text) { SetLabel(m_status, text, true); }

void TGUIProgressMonitor::AppendStatus(const QString& text) {
    SetStatus((m_status ? m_status->text() : QString()) + QStringLiteral("    ") + text);
}

void TGUIProgressMonitor::ProcessMessages() {
    // A download reports thousands of steps a second; repainting for each would slow it down.
    if (m_lastEvents.isValid() && m_lastEvents.elapsed() < 50) return;
    m_lastEvents.restart();
    QCoreApplication::processEvents();
}

}  // namespace ostrella::ui
