// A hint shown for a while next to a control (the tooltip window), found by name like the
// controls of a page.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace ostrella::ui {

class TBalloonHint : public QObject {
    Q_OBJECT
public:
    explicit TBalloonHint(QObject* parent = nullptr);
    // Shows `text` below the middle of `anchor` for `milliseconds`.
    void Show(QWidget* anchor, const QString& text, int milliseconds);
    void Hide();
    // The text while the hint is shown, else empty.
    QString ShownText() const { return m_shown ? m_text : QString(); }

private:
    QString m_text;
    bool m_shown = false;
    QTimer m_timer;
};

}  // namespace ostrella::ui
