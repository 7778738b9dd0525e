// The save dialog of a session: a file name with a browse button, "Save", "Cancel" and, when
// the batch-file creator is connected, "Save && Make Batch File". A native file dialog cannot
// carry the extra button, hence a dialog of our own.
#pragma once

#include <QDialog>

#include <optional>
#include <string>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace ostrella::ui {

class TSaveSessionDlg : public QDialog {
    Q_OBJECT
public:
    // `title`: the display name (CR LF shown as two blanks); `filter` in the "desc|*.ext" form.
    TSaveSessionDlg(const QString& title, const QString& fileName, const QString& filter, const QString& defaultExt,
                    bool offerBatchFile, QWidget* parent = nullptr);

    // The checked file name after "Save" or "Save && Make Batch File".
    const std::string& FileName() const { return m_fileName; }
    bool MakeBatchFile() const { return m_makeBatchFile; }

    QLineEdit* edtFileName;
    QToolButton* btnBrowse;
    QPushButton* btnSave;
    QPushButton* btnSaveBatch;
    QPushButton* btnCancel;

private:
    // The file-name checks; a refused name shows its message and the dialog stays.
    void Accept(bool makeBatchFile);
    QString m_filter;
    std::string m_defaultExt;
    std::string m_fileName;
    bool m_makeBatchFile = false;
};

}  // namespace ostrella::ui
