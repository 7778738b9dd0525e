// The column map of the target page: one row per source column with "Include", "File Column",
// "Table Field", "Date/Number Format" and "NULLIF"; the editors of the two pick-list columns are
// delegates, so a map of hundreds of columns stays fast.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>

#include <vector>

namespace ostrella::ui {

struct TFieldMapRow {
    bool include = true;
    QString column;
    QString field;
    QString format;
    QString nullIf = QStringLiteral("NULL");
};

class TFieldMapModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colInclude, colFileColumn, colTableField, colFormat, colNullIf, colCount };

    explicit TFieldMapModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A user's edit: emits edited after the change.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Programmatic changes (no edited signal).
    void SetRows(std::vector<TFieldMapRow> rows);
    const std::vector<TFieldMapRow>& Rows() const { return m_rows; }
    TFieldMapRow& Row(int row) { return m_rows.at(static_cast<std::size_t>(row)); }
    // Tells the views that every cell may have changed.
    void Refresh();

    // The pick lists of the two combo columns.
    QStringList FieldNames;
    QStringList FormatChoices;

    // The cell of the last user edit.
    int EditedRow() const { return m_editedRow; }
    int EditedColumn() const { return m_editedColumn; }

signals:
    void edited();

private:
    std::vector<TFieldMapRow> m_rows;
    int m_editedRow = -1;
    int m_editedColumn = -1;
};

// The editor of "Table Field" (a fixed list with an empty entry first) and of
// "Date/Number Format" (a list that also takes typed text).
class TFieldMapComboDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TFieldMapComboDelegate(TFieldMapModel& model, bool editable, QObject* parent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    TFieldMapModel& m_model;
    bool m_editable;
};

// The grid: Space toggles "Include" of the current row, F2 or typing edits a cell.
class TFieldMapGrid : public QTableView {
    Q_OBJECT
public:
    explicit TFieldMapGrid(QWidget* parent = nullptr);
    TFieldMapModel& Model() const { return *m_model; }
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TFieldMapModel* m_model;
};

}  // namespace ostrella::ui
