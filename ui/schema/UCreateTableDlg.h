// The "Create Table" dialog: schema, table name, columns and indexes of a new table, a preview of
// its CREATE statements, and their execution through a table creator. The database browser also
// uses it view-only to show an existing table's structure.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <string>

#include "schema/UTableCreateHelper.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QToolButton;

namespace ostrella {
class TDBDictionary;
class TTableCreator;
class TTableInfo;
}  // namespace ostrella

namespace ostrella::ui {

class TCheckBoxDelegate;
class TComboBoxDelegate;
class TCreateTableGridModel;
class TSqlMessageForm;

class TCreateTableDlg : public QDialog {
    Q_OBJECT
public:
    // Columns of the "Columns" grid and of the "Indexes" grid.
    enum TColumnsColumn { ccFieldName, ccDataType, ccDefault, ccNotNull, ccPrimaryKey, ccAutoIncrement };
    enum TIndexesColumn { icIndexName, icColumns, icIndexType };

    explicit TCreateTableDlg(QWidget* parent = nullptr);
    ~TCreateTableDlg() override;
    QSize sizeHint() const override;

    // The dictionary (not owned; must outlive the dialog's use). Shows the schema choice only when
    // the database kind has schemas, fills it with the schema names and selects
    // `chosenSchema`, or the current schema when that is empty. Throws what the dictionary throws.
    void SetDictionary(TDBDictionary* dictionary, const std::string& chosenSchema = {});
    // The table creator (not owned; must outlive the dialog's use): its data types, field-type
    // modes and what it shows.
    void SetCreator(TTableCreator* creator);
    // Fills the dialog with proposed columns (name=type; an empty type takes the creator's
    // default data type). Names are cleaned by the creator and made unique without regard to
    // case ("id", "id" -> "id", "id_001"). Needs the creator.
    void SetProposedColumns(const TColumnTypeList& columns);
    // Fills the dialog from a table definition. View-only, names are shown as the database
    // has them; otherwise they are cleaned and made unique as proposed names are.
    void ShowTableInfo(const TTableInfo& info);
    // Hides the insert and delete buttons and makes everything read-only; "OK" only closes.
    void SetViewOnly(bool viewOnly = true);
    bool IsViewOnly() const { return m_viewOnly; }

    QString GetTableName() const;
    void SetTableName(const QString& name);
    QString GetSchema() const;
    // True after "OK" created the table.
    bool TableCreated() const { return m_created; }

    // The definition the grids describe (trimmed names, types and defaults).
    std::unique_ptr<TTableInfo> BuildTableInfo() const;
    // Checks the dialog in its fixed order. On the first failure it selects the cell concerned
    // (or focuses the control), shows the message through the prompt and returns false.
    bool Validate();

    // The user's actions, callable by the window's owner and by tests.
    void InsertColumn();
    void DeleteColumn();
    void InsertIndex();
    void DeleteIndex();
    void ViewSql();
    void ViewForm();
    // "Field Type ": "Auto Detect" restores each row's proposed type, another choice puts that
    // type into every row.
    void ApplyFieldTypeMode(const QString& mode);
    bool ShowsSql() const;

    // "OK": validates, creates the table, reports through "Sql Message" and closes only when the
    // table was created (view-only: closes).
    void accept() override;

    // Controls, for the window's owner and tests.
    QComboBox* SchemaBox() const { return m_cbbSchema; }
    QLineEdit* TableNameEdit() const { return m_edtTableName; }
    QComboBox* FieldTypeModeBox() const { return m_cbbFieldTypeMode; }
    QTabWidget* Pages() const { return m_pgcTable; }
    QTableView* ColumnsGrid() const { return m_grdColumns; }
    QTableView* IndexesGrid() const { return m_grdIndexes; }
    TCreateTableGridModel* ColumnsModel() const { return m_columns; }
    TCreateTableGridModel* IndexesModel() const { return m_indexes; }
    TComboBoxDelegate* DataTypeDelegate() const { return m_dataTypeDelegate; }
    TComboBoxDelegate* IndexTypeDelegate() const { return m_indexTypeDelegate; }
    QPushButton* InsertColumnButton() const { return m_btnInsertColumn; }
    QPushButton* DeleteColumnButton() const { return m_btnDeleteColumn; }
    QPushButton* InsertIndexButton() const { return m_btnInsertIndex; }
    QPushButton* DeleteIndexButton() const { return m_btnDeleteIndex; }
    QPushButton* OkButton() const { return m_btnOK; }
    QPushButton* CancelButton() const { return m_btnCancel; }
    QToolButton* ViewButton() const { return m_btnView; }
    QPlainTextEdit* SqlEdit() const { return m_edtSql; }
    TSqlMessageForm* SqlMessageForm() const { return m_sqlMessage; }

private:
    void ClearGrids();
    // Hands a cell editor's text to its grid.
    void CommitEdits();
    // A column name not yet used by the rows before `rows` (compared without regard to case).
    std::string UniqueFieldName(std::string name, int rows) const;
    int AddColumnRow(const std::string& name, const std::string& type);
    void OnColumnChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void SelectCell(QTableView* grid, int page, int row, int column);
    void Fail(const QString& message);
    void InsertRow(QTableView* grid, TCreateTableGridModel* model);
    void DeleteRow(QTableView* grid, TCreateTableGridModel* model, const QString& message);

    TDBDictionary* m_dictionary = nullptr;
    TTableCreator* m_creator = nullptr;
    bool m_viewOnly = false;
    bool m_created = false;

    QLabel* m_lblSchema;
    QComboBox* m_cbbSchema;
    QLineEdit* m_edtTableName;
    QComboBox* m_cbbFieldTypeMode;
    QStackedWidget* m_views;
    QTabWidget* m_pgcTable;
    QTableView* m_grdColumns;
    QTableView* m_grdIndexes;
    TCreateTableGridModel* m_columns;
    TCreateTableGridModel* m_indexes;
    TComboBoxDelegate* m_dataTypeDelegate;
    TComboBoxDelegate* m_indexTypeDelegate;
    TCheckBoxDelegate* m_checkDelegate;
    QPushButton* m_btnInsertColumn;
    QPushButton* m_btnDeleteColumn;
    QPushButton* m_btnInsertIndex;
    QPushButton* m_btnDeleteIndex;
    QPushButton* m_btnOK;
    QPushButton* m_btnCancel;
    QToolButton* m_btnView;
    QPlainTextEdit* m_edtSql;
    TSqlMessageForm* m_sqlMessage;
};

// The name a proposed column takes when `name` is already used: its first `maxLength` - 4
// characters, "_" and a three-digit number (1, or one more than the number of a "_<digits>"
// ending that the cut removed): "id" -> "id_001", "id_001" -> "id_001_001".
std::string NextFieldName(const std::string& name, int maxLength);

}  // namespace ostrella::ui
