// "Rename Tab Name": the current caption and a field for the new one.
#pragma once

#include <QDialog>

#include <optional>

class QLineEdit;

namespace ostrella::ui {

class TTabRenameDlg : public QDialog {
    Q_OBJECT
public:
    explicit TTabRenameDlg(const QString& current, QWidget* parent = nullptr);
    QLineEdit* NewNameEdit() const { return m_edtNewName; }
    QString NewName() const;
    QSize sizeHint() const override { return {480, QDialog::sizeHint().height()}; }

    // Shows the dialog; the new name on OK (as typed), nothing on Cancel.
    static std::optional<QString> Ask(const QString& current, QWidget* parent);

private:
    QLineEdit* m_edtNewName;
};

}  // namespace ostrella::ui
