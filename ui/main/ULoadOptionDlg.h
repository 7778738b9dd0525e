// "Options": the default column type of text columns in new tables, saved to config.ini.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;

namespace ostrella::ui {

class TLoadOptionDlg : public QDialog {
    Q_OBJECT
public:
    // `types`: the column types the table creator of the target kind offers; `current`: its
    // current default type (the setting when one is set).
    TLoadOptionDlg(const std::vector<std::string>& types, const std::string& current, QWidget* parent = nullptr);

    QComboBox* FieldTypeBox() const { return m_cbbFieldType; }
    // OK: stores the chosen type as the default field type and saves config.ini (a file that
    // cannot be written shows "Unable to write to ..." and keeps the dialog open).
    void accept() override;
    QSize sizeHint() const override { return {420, QDialog::sizeHint().height()}; }

private:
    QComboBox* m_cbbFieldType;
};

}  // namespace ostrella::ui
