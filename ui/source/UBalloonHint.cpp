// A hint next to a control.
#include "ui/source/UBalloonHint.h"

#include <QToolTip>

namespace ostrella::ui {

TBalloonHint::TBalloonHint(QObject* parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    // The timeout only clears m_shown; the tooltip closes on its own through the duration passed
    // to showText.
    connect(&m_timer, &QTimer::timeout, this, [this] { m_shown = false; });
}

void TBalloonHint::Show(QWidget* anchor, const QString& text, int milliseconds) {
    m_text = text;
    m_shown = true;
    m_timer.start(milliseconds);
    // The state is set before this check, so ShownText reports the text for the whole duration
    // even when there is no anchor or the anchor is hidden and nothing is drawn.
    if (anchor == nullptr || !anchor->isVisible()) return;
    const QPoint below(anchor->width() / 2, anchor->height());
    QToolTip::showText(anchor->mapToGlobal(below), text, anchor, QRect(), milliseconds);
}

void TBalloonHint::Hide() {
    m_shown = false;
    m_timer.stop();
    QToolTip::hideText();
}

}  // namespace ostrella::ui
