// The destination page of both import wizards ("Target" / "Set Target"): schema, table (or a
// new one), load type and update key, an optional SQL script file, and the column map.
#pragma once

#include "ui/framework/UWizardDlg.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace ostrella::ui {

class TFieldMapGrid;
class TFileNameEdit;
class TKeyListComboBox;

class TSetTableDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSetTableDlg(QWidget* parent = nullptr);

    // The controls by name (the packages find them by name too).
    QLabel* lblDestSchema;
    QComboBox* cbbDestSchema;
    QComboBox* cbbDestTable;
    QToolButton* btnNewTable;
    QToolButton* btnRefreshTables;
    QComboBox* cbbLoadType;
    QLabel* lblUpdateKey;
    TKeyListComboBox* cbbUpdateKey;
    QCheckBox* chkSaveToSql;
    TFileNameEdit* edtSqlFile;
    QComboBox* cbbEncoding;
    TFieldMapGrid* grdFields;
    QPushButton* btnSelectAll;
    QPushButton* btnSelectNone;
};

}  // namespace ostrella::ui
