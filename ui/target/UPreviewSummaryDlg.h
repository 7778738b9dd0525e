// The summary page of both import wizards: what will be imported, a preview of the sample rows
// under their target field names, and the row window, the error limit and the run's log file.
#pragma once

#include "ui/framework/UWizardDlg.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;
class QTableView;

namespace ostrella::ui {

class TFileNameEdit;

class TPreviewSummaryDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TPreviewSummaryDlg(QWidget* parent = nullptr);
    // memSummary := the session's description.
    void SetSession(TConvertSession* session) override;

    QPlainTextEdit* memSummary;
    QTableView* grdPreview;
    QComboBox* cbbConvertRows;
    QSpinBox* edtConvertRows;
    QLabel* lblSkipRows;
    QSpinBox* edtSkipRows;
    QSpinBox* edtErrorsToAllow;
    QCheckBox* chkAbsentAsNull;
    TFileNameEdit* edtLogFile;
};

}  // namespace ostrella::ui
