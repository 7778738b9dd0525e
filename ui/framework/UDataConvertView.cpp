// Views.
#include "ui/framework/UDataConvertView.h"

#include "ui/kit/UExceptionGuard.h"

namespace ostrella::ui {

TDataConvertView::TDataConvertView() = default;

TDataConvertView::~TDataConvertView() = default;

// Registering under a key that is already taken first disconnects the old connection and drops the
// entry, so one key never has two live handlers. While the view is muted, the event is only
// stored; UnmuteEvents connects it later.
void TDataConvertView::Register(const QString& key, TEvent event) {
    const auto old = m_events.find(key);
    if (old != m_events.end()) {
        QObject::disconnect(old->second.connection);
        m_events.erase(old);
    }
    if (!m_muted) event.connection = event.connect();
    m_events.emplace(key, std::move(event));
}

void TDataConvertView::RunHandler(const std::function<void()>& handler) { Guarded(handler); }

// A second call returns early. TMuteGuard reads the flag this sets to decide whether it may
// unmute.
void TDataConvertView::MuteEvents() {
    if (m_muted) return;
    for (auto& [key, event] : m_events) {
        QObject::disconnect(event.connection);
        event.connection = {};
    }
    m_muted = true;
}

void TDataConvertView::UnmuteEvents() {
    if (!m_muted) return;
    // Each event is connected again through its stored connect function, so handlers registered
    // while the view was muted become live here.
    for (auto& [key, event] : m_events) event.connection = event.connect();
    m_muted = false;
}

std::vector<QString> TDataConvertView::EventKeys() const {
    std::vector<QString> keys;
    for (const auto& [key, event] : m_events) keys.push_back(key);
    return keys;
}

void TDataConvertView::NotifyChange(QObject* sender) {
    if (m_onChange) m_onChange(sender);
}

// The guard records whether the view was already muted, so its destructor unmutes only what it
// muted itself. A nested guard therefore leaves an outer mute in place.
TMuteGuard::TMuteGuard(TDataConvertView& view) : m_view(view), m_wasMuted(view.Muted()) { m_view.MuteEvents(); }

TMuteGuard::~TMuteGuard() {
    if (!m_wasMuted) m_view.UnmuteEvents();
}

}  // namespace ostrella::ui
