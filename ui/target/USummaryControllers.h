// The controllers of the summary page: the row window ("Convert Rows "), the error limit, the
// absent-as-NULL switch and the log file, and the preview of the sample rows under the names of
// the fields they are mapped to.
#pragma once

#include <QAbstractTableModel>
#include <QMetaObject>
#include <QStringList>

#include <string>
#include <vector>

#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UDataConvertView.h"
#include "ui/framework/UUIPackage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QTableView;

namespace ostrella {
class TConvertMiscOptions;
class TConvertRowsSelectOptions;
class TSourceOptions;
class TTableDestOptions;
}  // namespace ostrella

namespace ostrella::ui {

class TFileNameEdit;

// The widest a preview column grows (the full value is the cell's tooltip).
inline constexpr int kPreviewColumnCap = 200;

// The width of a preview column after a text of `length` characters was written into it, with
// the grid's font size: grown to fontSize × length when narrower, never above the cap.
int PreviewColumnWidth(int width, int fontSize, int length);

class TConvertRowsSelectUIPackage : public TUIPackage {
public:
    void Bind(QWidget& form) override;
    std::string ClassName() const override { return "TConvertRowsSelectUIPackage"; }
    QComboBox* cbbConvertRows = nullptr;
    QSpinBox* edtConvertRows = nullptr;
    QSpinBox* edtSkipRows = nullptr;
    QLabel* lblSkipRows = nullptr;
};

class TConvertMiscUIPackage : public TUIPackage {
public:
    void Bind(QWidget& form) override;
    std::string ClassName() const override { return "TConvertMiscUIPackage"; }
    QSpinBox* edtErrorsToAllow = nullptr;
    TFileNameEdit* edtLogFile = nullptr;
    QCheckBox* chkAbsentAsNull = nullptr;  // optional
};

class TGridPreviewUIPackage : public TUIPackage {
public:
    void Bind(QWidget& form) override;
    std::string ClassName() const override { return "TGridPreviewUIPackage"; }
    QTableView* grdPreview = nullptr;
};

class TConvertRowsSelectView : public TDataConvertView {
public:
    // Mutes itself, selects "All" and hides the window's two fields and the skip label.
    explicit TConvertRowsSelectView(TConvertRowsSelectUIPackage& package);
    // The two spin edits and the skip label are shown exactly when "Part" is selected.
    void ShowPart(bool part);
    TConvertRowsSelectUIPackage& Package() const { return m_package; }

private:
    TConvertRowsSelectUIPackage& m_package;
};

class TConvertRowsSelectController : public TDataConvertController {
public:
    void SaveOptions() override;
    void LoadOptions() override;
    void CreateView() override;
    std::string ClassName() const override { return "TConvertRowsSelectController"; }

private:
    TConvertRowsSelectOptions* Typed() const;
};

// Drives its controls without a view: their edits reach the options when the wizard saves all
// controllers.
class TConvertMiscController : public TDataConvertController {
public:
    ~TConvertMiscController() override;
    void SaveOptions() override;
    void LoadOptions() override;
    // Switches typing into the log file edit off, hooks the write test and sets the default
    // log file: the per-user folder + yyyymmdd + ".log".
    void CreateView() override;
    std::string ClassName() const override { return "TConvertMiscController"; }
    // Opens the file for appending (created when missing, never emptied). When that fails:
    // "Can not create log file "<name>": <error>, please select another file." and the name
    // is emptied.
    void TestLogFile();

private:
    TConvertMiscOptions* Typed() const;
    TConvertMiscUIPackage* m_package = nullptr;
    QMetaObject::Connection m_logFileChanged;
};

// The preview grid's cells: column 0 numbers the rows, column c + 1 holds source column c.
class TPreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Reset(int columns, std::vector<QStringList> rows);
    void SetHeader(int column, const QString& text);
    QString Header(int column) const;
    QString Cell(int row, int column) const;

private:
    int m_columns = 2;
    QStringList m_headers;
    std::vector<QStringList> m_rows;
};

class TGridPreviewController : public TDataConvertController {
public:
    void LoadOptions() override;
    void CreateView() override;
    // Takes the TTableDestOptions; the source options come through SetSourceOptions.
    void SetOptions(TDataConvertModel* options) override;
    void SetSourceOptions(TDataConvertModel* options) override;
    std::string ClassName() const override { return "TGridPreviewController"; }
    // Selects the whole column and scrolls it to the left edge when the columns are wider
    // than the grid.
    void ShowColumn(int index);
    // The rows.
    void SourceChanged() override;
    // The header row, then hiding.
    void FieldMapChanged() override;

    void FillRows();
    void FillHeader();
    void HideUnselected();
    TPreviewModel& Model() const { return *m_model; }
    QTableView& Grid() const { return *m_grid; }

private:
    void Widen(int column, const QString& text);
    QTableView* m_grid = nullptr;
    TPreviewModel* m_model = nullptr;  // owned by the grid
    TSourceOptions* m_source = nullptr;
    TTableDestOptions* m_dest = nullptr;
};

}  // namespace ostrella::ui
