// The tab row of the child windows.
#include "ui/main/UMDIPager.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QTabBar>

#include <exception>

#include "ui/main/UTabRenameDlg.h"

namespace ostrella::ui {
namespace {

// The tab's tag: its sub-window's address (compared only, never followed once it is gone).
QVariant Tag(const QMdiSubWindow* window) { return QVariant::fromValue(reinterpret_cast<quintptr>(window)); }

}  // namespace

// The tab row stays hidden until the first child opens. Selecting a tab fronts its window, and a
// window fronted in the area selects its tab. Signal blockers elsewhere keep those two paths from
// re-triggering each other.
TMDIPager::TMDIPager(QMdiArea* area, QTabBar* tabs, QObject* parent)
    : QObject(parent), m_area(area), m_tabs(tabs), m_tabMenu(new QMenu(tabs)) {
    m_tabs->setVisible(false);
    m_tabs->setDocumentMode(true);
    m_tabs->setExpanding(false);
    m_tabs->setElideMode(Qt::ElideMiddle);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tabMenu->setObjectName(QStringLiteral("pmTab"));
    m_tabMenu->addAction(QStringLiteral("Close"), this, [this] {
        if (m_menuTab >= 0) CloseTab(m_menuTab);
    });
    m_tabMenu->addAction(QStringLiteral("Rename"), this, [this] {
        if (m_menuTab >= 0) RenameTab(m_menuTab);
    });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0) ActivateTab(index);
    });
    connect(m_tabs, &QTabBar::customContextMenuRequested, this, &TMDIPager::ShowTabMenu);
    connect(m_area, &QMdiArea::subWindowActivated, this, &TMDIPager::SubWindowActivated);
}

// Only std::exception is caught. Both a throw and a null result show the "System Error" box,
// naming the support address when one is set, and return null.
QWidget* TMDIPager::OpenChild(const std::function<QWidget*()>& create, const QString& caption, const QIcon& icon) {
    QWidget* form = nullptr;
    QString failure;
    try {
        form = create();
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
    }
    if (form == nullptr) {
        QString text = QStringLiteral("Form create error");
        if (!failure.isEmpty()) text += QStringLiteral(": ") + failure;
        text += m_supportAddress.isEmpty()
                    ? QStringLiteral("\n\nPlease write to the support address about this error.")
                    : QStringLiteral("\n\nPlease write to ") + m_supportAddress + QStringLiteral(" about this error.");
        QMessageBox box(QMessageBox::Critical, QStringLiteral("System Error"), text, QMessageBox::Ok,
                        m_area->window());
        box.exec();
        return nullptr;
    }
    form->setWindowTitle(caption);
    QMdiSubWindow* window = m_area->addSubWindow(form);
    // Closing deletes the sub-window. Its destroyed signal then calls ChildGone, which does
    // nothing if CloseTab or CloseAll already removed the tab, since the tag is no longer found.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(caption);
    // The corner of a maximised child shows its picture; without one, a plain document.
    window->setWindowIcon(icon.isNull() ? m_area->style()->standardIcon(QStyle::SP_FileIcon) : icon);
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, [this, window] { ChildGone(window); });
    {
        // Blocked so that currentChanged, which can fire as soon as the tab is added, cannot call
        // ActivateTab before the tab's tag is set.
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_tabs->addTab(caption));
        m_tabs->setTabData(m_tabs->currentIndex(), Tag(window));
        m_tabs->setTabToolTip(m_tabs->currentIndex(), caption);
    }
    m_tabs->setVisible(true);
    window->showMaximized();
    m_area->setActiveSubWindow(window);
    emit countChanged(TabCount());
    return form;
}

int TMDIPager::TabCount() const { return m_tabs->count(); }

int TMDIPager::IndexOf(const QMdiSubWindow* window) const {
    // Tabs are matched by the sub-window's address, stored as its tag.
    const QVariant tag = Tag(window);
    for (int i = 0; i < m_tabs->count(); ++i)
        if (m_tabs->tabData(i) == tag) return i;
    return -1;
}

QMdiSubWindow* TMDIPager::SubWindowOfTab(int index) const {
    if (index < 0 || index >= m_tabs->count()) return nullptr;
    const QVariant tag = m_tabs->tabData(index);
    // Only live sub-windows are searched, so the tag of a deleted window never resolves to a
    // window.
    for (QMdiSubWindow* window : m_area->subWindowList())
        if (Tag(window) == tag) return window;
    return nullptr;
}

QWidget* TMDIPager::ChildOfTab(int index) const {
    QMdiSubWindow* window = SubWindowOfTab(index);
    return window != nullptr ? window->widget() : nullptr;
}

QString TMDIPager::TabCaption(int index) const { return m_tabs->tabText(index); }

void TMDIPager::ActivateTab(int index) {
    QMdiSubWindow* window = SubWindowOfTab(index);
    if (window == nullptr) return;
    // Blocked so that currentChanged does not call ActivateTab again.
    if (m_tabs->currentIndex() != index) {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
    if (m_area->activeSubWindow() != window) m_area->setActiveSubWindow(window);
    window->raise();
}

void TMDIPager::SubWindowActivated(QMdiSubWindow* window) {
    // A child fronted another way (a click, Ctrl+Tab) keeps its tab selected.
    if (window == nullptr || m_tabs.isNull()) return;
    const int index = IndexOf(window);
    if (index >= 0 && index != m_tabs->currentIndex()) {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
}

bool TMDIPager::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) {
        auto* window = qobject_cast<QMdiSubWindow*>(watched);
        // When CanCloseChild is set and refuses the child's widget, the close is ignored and the
        // event is consumed, so the window stays open.
        if (window != nullptr && CanCloseChild && window->widget() != nullptr && !CanCloseChild(window->widget())) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TMDIPager::CloseTab(int index) {
    QMdiSubWindow* window = SubWindowOfTab(index);
    if (window == nullptr) return;
    // The tab goes at once; the window itself is deleted when the event loop next turns.
    if (window->close()) ChildGone(window);
}

bool TMDIPager::CloseAll() {
    bool all = true;
    // The window list is taken once before the loop. Every window is asked to close even after one
    // refuses, and any refusal makes the result false.
    for (QMdiSubWindow* window : m_area->subWindowList()) {
        if (window->close()) ChildGone(window);
        else all = false;
    }
    return all;
}

void TMDIPager::ChildGone(QMdiSubWindow* window) {
    // Guards against running after the tab bar or the area is gone, when late destroyed signals
    // arrive.
    if (m_tabs.isNull() || m_area.isNull()) return;
    const int removed = IndexOf(window);
    if (removed < 0) return;
    {
        const QSignalBlocker block(m_tabs);
        m_tabs->removeTab(removed);
    }
    const int remaining = m_tabs->count();
    if (remaining > 0) {
        // The tab before the closed one, or the last one when the first was closed.
        ActivateTab(removed == 0 ? remaining - 1 : removed - 1);
    } else {
        m_tabs->setVisible(false);
    }
    emit countChanged(remaining);
}

void TMDIPager::ShowTabMenu(const QPoint& at) {
    const int index = m_tabs->tabAt(at);
    if (index < 0) return;
    // This call is not blocked, so currentChanged may already activate the tab. ActivateTab covers
    // the case where the tab was already current. The index is kept for the menu's Close and
    // Rename actions.
    m_tabs->setCurrentIndex(index);
    ActivateTab(index);
    m_menuTab = index;
    m_tabMenu->popup(m_tabs->mapToGlobal(at));
}

void TMDIPager::RenameTab(int index) {
    if (index < 0 || index >= m_tabs->count()) return;
    const auto name = TTabRenameDlg::Ask(m_tabs->tabText(index), m_area->window());
    // Cancelling, or entering a blank name, leaves the caption unchanged.
    if (!name || name->trimmed().isEmpty()) return;
    SetTabCaption(index, *name);
}

void TMDIPager::SetTabCaption(int index, const QString& caption) {
    // The tab text, its tooltip, the sub-window title and the child's own title are all kept
    // equal.
    m_tabs->setTabText(index, caption);
    m_tabs->setTabToolTip(index, caption);
    if (QMdiSubWindow* window = SubWindowOfTab(index)) {
        window->setWindowTitle(caption);
        if (window->widget() != nullptr) window->widget()->setWindowTitle(caption);
    }
}

}  // namespace ostrella::ui
