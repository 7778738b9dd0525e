// The "Sql Message" window: a message (black, or red for a failure) over the SQL it concerns.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ostrella::ui {

class TSqlMessageForm : public QDialog {
    Q_OBJECT
public:
    explicit TSqlMessageForm(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // Fills the window: `message` at the top (red when `isError`), `sql` in the editor.
    void SetMessage(const QString& message, const QString& sql, bool isError);
    // SetMessage, then shows the window modally until "Close".
    void ShowMessage(const QString& message, const QString& sql, bool isError);

    QLabel* Message() const { return m_lblMessage; }
    QPlainTextEdit* Sql() const { return m_edtSql; }
    QPushButton* CloseButton() const { return m_btnClose; }
    bool IsError() const { return m_isError; }

private:
    QLabel* m_lblMessage;
    QPlainTextEdit* m_edtSql;
    QPushButton* m_btnClose;
    bool m_isError = false;
};

}  // namespace ostrella::ui
