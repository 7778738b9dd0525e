// The SQL window's result grid: a table view over a result, record numbers in the vertical
// header (a column that widens with the numbers and never narrows again), four selection
// modes and "Copy" of the selection as tab-separated text.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>

#include <memory>

#include "ui/sql/USqlRunner.h"

namespace ostrella::ui {

// A result for the view, handed out in batches as the view scrolls (canFetchMore/fetchMore),
// so a large result shows at once and costs the view only the rows it has reached.
class TSqlResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kBatch = 256;

    explicit TSqlResultModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void SetRows(std::shared_ptr<ISqlRows> rows);
    const ISqlRows* Rows() const { return m_rows.get(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    std::shared_ptr<ISqlRows> m_rows;
    int m_shown = 0;
};

enum class TGridSelectMode { None, Column, Row, Cell, All };

class TPanDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TPanDBGrid(QWidget* parent = nullptr);

    // Shows `rows` (null: nothing); the selection mode starts again at none.
    void SetRows(std::shared_ptr<ISqlRows> rows);
    const ISqlRows* Rows() const { return m_model->Rows(); }

    TGridSelectMode SelectMode() const { return m_mode; }
    int SelectedColumn() const { return m_selectedColumn; }
    // What a user's click does: a column title, a record number, a data cell, the corner.
    void SelectColumnMode(int column);
    void SelectRowMode(int row);
    void SelectCellMode(int row, int column);
    void SelectAllMode();

    // The text Copy puts on the clipboard (empty: nothing is copied): column mode the label and
    // every record's value, each followed by CR LF; row mode the current record's values joined
    // by TAB; cell mode the current record's value of the column; all mode the labels joined by
    // TAB and CR LF, then every record likewise.
    QString SelectionText() const;
    void CopySelection() const;

    // Width of the record-number column: 30 at first, wider when the numbers need it, never narrower.
    int IndicatorWidth() const { return m_indicatorWidth; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateIndicatorWidth();
    int CurrentRow() const;

    TSqlResultModel* m_model;
    TGridSelectMode m_mode = TGridSelectMode::None;
    int m_selectedColumn = -1;
    int m_indicatorWidth = 30;
};

}  // namespace ostrella::ui
