// The form managers.
#include "ui/main/UFormManager.h"

#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>

#include <memory>

#include "ui/kit/UReadOnlyTextDialog.h"
#include "ui/main/UMDIPager.h"
#include "ui/main/UMainIcons.h"
#include "ui/sql/USqlForm.h"
#include "util/UErrors.h"

namespace ostrella::ui {

QWidget* TMDIFormManager::OpenForm(const std::function<QWidget*()>& create, const QString& caption,
                                   const QIcon& icon) {
    return m_pager.OpenChild(create, caption, icon);
}

void TMDIFormManager::ActivateTab(int index) { m_pager.ActivateTab(index); }

QWidget* TMDIFormManager::ActiveForm() const {
    // With no tabs, currentIndex is -1 and the result is null.
    const int index = m_pager.TabBar()->currentIndex();
    return index >= 0 ? m_pager.ChildOfTab(index) : nullptr;
}

int TMDIFormManager::TabCount() const { return m_pager.TabCount(); }

bool TMDIFormManager::CloseAll() { return m_pager.CloseAll(); }

void TConvertFormManager::OpenLogWindow(QWidget* parent, const QString& text) {
    ShowReadOnlyText(parent, QStringLiteral("Log"), text, QStringLiteral("LogViewerForm"));
}

TSqlForm* TDBConvertFormManager::OpenSql(const QString& caption, const std::function<void(TSqlForm&)>& fill) {
    // The lambda runs inside the pager's OpenChild. A "Not logged on" error or a failing Bind
    // becomes its "Form create error" box and a null result, and the unique_ptr frees the
    // half-built form in that case.
    auto* form = static_cast<TSqlForm*>(OpenForm(
        [&]() -> QWidget* {
            if (m_connection == nullptr) throw EOstrellaError("Not logged on");
            auto sql = std::make_unique<TSqlForm>();
            sql->Bind(*m_connection);
            return sql.release();
        },
        caption, MainIcon(TMainIcon::SqlQuery)));
    // A null form, or a call without a fill step, is returned as is.
    if (form == nullptr || !fill) return form;
    try {
        fill(*form);
    } catch (...) {
        // A file that cannot be read leaves no empty window behind; its message is shown by
        // the caller.
        for (int i = 0; i < m_pager.TabCount(); ++i)
            if (m_pager.ChildOfTab(i) == form) m_pager.CloseTab(i);
        throw;
    }
    return form;
}

TSqlForm* TDBConvertFormManager::OpenSqlWindow() { return OpenSql(QStringLiteral(" Query"), {}); }

TSqlForm* TDBConvertFormManager::OpenSqlFile(const QString& fileName) {
    return OpenSql(QStringLiteral(" ") + QFileInfo(fileName).fileName(),
                   [&](TSqlForm& form) { form.LoadSqlFile(fileName); });
}

TSqlForm* TDBConvertFormManager::OpenSqlText(const QString& sql) {
    // The statement itself is the tab caption. It runs right after being set, and a throw from Run
    // also closes the new window through OpenSql.
    return OpenSql(QStringLiteral(" ") + sql, [&](TSqlForm& form) {
        form.SetSqlText(sql);
        form.Run();
    });
}

}  // namespace ostrella::ui
