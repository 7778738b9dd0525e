// The form managers of the main window: they open its child windows (SQL windows) through the
// tab pager, activate, count and close them. TFormManager states the operations,
// TMDIFormManager does them with a TMDIPager, TConvertFormManager adds the log window and
// TDBConvertFormManager the SQL windows.
#pragma once

#include <QString>

#include <functional>

class QIcon;
class QWidget;

namespace ostrella {
class TMysqlConnection;
}

namespace ostrella::ui {

class TMDIPager;
class TSqlForm;

class TFormManager {
public:
    virtual ~TFormManager() = default;
    // Opens a child window built by `create` under the tab caption; null when it failed.
    virtual QWidget* OpenForm(const std::function<QWidget*()>& create, const QString& caption,
                              const QIcon& icon) = 0;
    virtual void ActivateTab(int index) = 0;
    // The child in front; null without children.
    virtual QWidget* ActiveForm() const = 0;
    virtual int TabCount() const = 0;
    // Closes every child; false when one refused to close.
    virtual bool CloseAll() = 0;
};

class TMDIFormManager : public TFormManager {
public:
    // The pager must outlive the manager.
    explicit TMDIFormManager(TMDIPager& pager) : m_pager(pager) {}
    QWidget* OpenForm(const std::function<QWidget*()>& create, const QString& caption, const QIcon& icon) override;
    void ActivateTab(int index) override;
    QWidget* ActiveForm() const override;
    int TabCount() const override;
    bool CloseAll() override;
    TMDIPager& Pager() const { return m_pager; }

protected:
    TMDIPager& m_pager;
};

class TConvertFormManager : public TMDIFormManager {
public:
    using TMDIFormManager::TMDIFormManager;
    // The modal "Log" window with the text of the in-memory log.
    virtual void OpenLogWindow(QWidget* parent, const QString& text);
};

class TDBConvertFormManager : public TConvertFormManager {
public:
    using TConvertFormManager::TConvertFormManager;
    // The connection must outlive the windows (they are closed at logoff).
    void SetConnection(TMysqlConnection* connection) { m_connection = connection; }

    // An empty SQL window (tab " Query").
    TSqlForm* OpenSqlWindow();
    // A SQL window with the file's text (tab " " + the file name without folder).
    TSqlForm* OpenSqlFile(const QString& fileName);
    // A SQL window with the statement, run at once (tab " " + the statement).
    TSqlForm* OpenSqlText(const QString& sql);

private:
    TSqlForm* OpenSql(const QString& caption, const std::function<void(TSqlForm&)>& fill);
    TMysqlConnection* m_connection = nullptr;
};

}  // namespace ostrella::ui
