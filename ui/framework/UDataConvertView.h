// Views drive the controls of one package: they fill them, read them and report user edits to
// their controller. A view mutes its registered events while it fills controls itself, so that
// filling does not look like a user edit.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrella::ui {

class TDataConvertView {
public:
    TDataConvertView();
    virtual ~TDataConvertView();
    TDataConvertView(const TDataConvertView&) = delete;
    TDataConvertView& operator=(const TDataConvertView&) = delete;

    // Connects `signal` of `control` to `handler` and registers the connection under the key
    // control name + "." + `eventName` (a later registration under the same key replaces it).
    // The handler runs inside the exception guard.
    template <class TControl, class TSignal, class THandler>
    void RegisterEvent(TControl* control, const QString& eventName, TSignal signal, THandler handler) {
        TEvent event;
        event.control = control;
        event.connect = [this, control, signal, handler]() {
            return QObject::connect(control, signal, &m_context, [handler]() { RunHandler(handler); });
        };
        Register(control->objectName() + QLatin1Char('.') + eventName, std::move(event));
    }
    // Detaches every registered handler (Qt's own signals still run); nothing when muted.
    void MuteEvents();
    // Reattaches them.
    void UnmuteEvents();
    bool Muted() const { return m_muted; }
    // Keys of the registered events, sorted.
    std::vector<QString> EventKeys() const;

    // Calls the change callback when one is set.
    void NotifyChange(QObject* sender);
    void SetOnChange(std::function<void(QObject*)> onChange) { m_onChange = std::move(onChange); }
    // True unless a view says otherwise (after showing its own message).
    virtual bool Validate() { return true; }

private:
    struct TEvent {
        QObject* control = nullptr;
        std::function<QMetaObject::Connection()> connect;
        QMetaObject::Connection connection;
    };
    void Register(const QString& key, TEvent event);
    static void RunHandler(const std::function<void()>& handler);

    QObject m_context;  // receiver of the registered connections; they end with the view
    std::map<QString, TEvent> m_events;
    bool m_muted = false;
    std::function<void(QObject*)> m_onChange;
};

// Mutes a view's events for the life of the object (unmutes on every way out). A view that
// was already muted stays muted.
class TMuteGuard {
public:
    explicit TMuteGuard(TDataConvertView& view);
    ~TMuteGuard();
    TMuteGuard(const TMuteGuard&) = delete;
    TMuteGuard& operator=(const TMuteGuard&) = delete;

private:
    TDataConvertView& m_view;
    bool m_wasMuted;
};

}  // namespace ostrella::ui
