// The row of tabs above the main window's child windows: one tab per child, the tab carrying
// its child's sub-window; selecting or right-clicking a tab brings its child to the front, the
// tab's pop-up closes or renames it, and the row is shown only while children exist.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTabBar;
class QWidget;

namespace ostrella::ui {

class TMDIPager : public QObject {
    Q_OBJECT
public:
    // The area and the tab bar belong to the main window and must outlive the pager.
    TMDIPager(QMdiArea* area, QTabBar* tabs, QObject* parent = nullptr);

    // Opens a child: `create` builds the form (parented later to its sub-window); the child is
    // shown maximised with a tab of the caption. When `create` throws or gives nothing, the
    // "System Error" box reports "Form create error" and no tab is added; returns null then.
    QWidget* OpenChild(const std::function<QWidget*()>& create, const QString& caption, const QIcon& icon = {});

    int TabCount() const;
    // Brings the child of the tab to the front and selects the tab.
    void ActivateTab(int index);
    // Asks the child of the tab to close (it may refuse: a changed SQL text kept).
    void CloseTab(int index);
    // Closes every child; false when one refused (the others stay closed).
    bool CloseAll();
    // "Rename Tab Name" for the tab; a new name that is blank after trimming changes nothing.
    void RenameTab(int index);
    // Gives the tab and its child the caption (used by RenameTab).
    void SetTabCaption(int index, const QString& caption);

    QString TabCaption(int index) const;
    QWidget* ChildOfTab(int index) const;
    QMdiSubWindow* SubWindowOfTab(int index) const;
    QTabBar* TabBar() const { return m_tabs; }
    QMenu* TabMenu() const { return m_tabMenu; }
    // Support address named in the "System Error" text (empty: none named).
    void SetSupportAddress(const QString& address) { m_supportAddress = address; }

    // Asked before a child closes (false keeps it open); the form's own check.
    std::function<bool(QWidget* form)> CanCloseChild;

signals:
    // The number of tabs changed (a child opened or closed).
    void countChanged(int count);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    int IndexOf(const QMdiSubWindow* window) const;
    void ChildGone(QMdiSubWindow* window);
    void SubWindowActivated(QMdiSubWindow* window);
    void ShowTabMenu(const QPoint& at);

    // Guarded: the window's widgets go before the pager when the window is destroyed.
    QPointer<QMdiArea> m_area;
    QPointer<QTabBar> m_tabs;
    QMenu* m_tabMenu;
    int m_menuTab = -1;
    QString m_supportAddress;
};

}  // namespace ostrella::ui
