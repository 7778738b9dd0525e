// "Select Convert Type": where the 1 To 1 import reads its XML from ("File" or "Url").
#pragma once

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QRadioButton;

namespace ostrella::ui {

class TSelectSourceFileTypeDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSelectSourceFileTypeDlg(QWidget* parent = nullptr);

    // Selects "File" again (the dialog is reused for every import).
    void Reset();
    // The selected "From" item's text: "File" or "Url".
    QString SelectedFrom() const;
    // Whether the user left the dialog with OK.
    bool Confirmed() const { return m_confirmed; }
    QRadioButton* FileButton() const { return m_rbFile; }
    QRadioButton* UrlButton() const { return m_rbUrl; }
    // The "Format" group: on the form, hidden in this program.
    QGroupBox* FormatGroup() const { return m_grpFormat; }

    int exec() override;
    QSize sizeHint() const override { return {340, QDialog::sizeHint().height()}; }

private:
    QRadioButton* m_rbFile;
    QRadioButton* m_rbUrl;
    QGroupBox* m_grpFormat;
    bool m_confirmed = false;
};

}  // namespace ostrella::ui
