// The SQL window's result grid: a table view over a result, record numbers in the vertical
// header (a column that widens with the numbers and never narrows again), four selection
// modes and "Copy" of the selection as tab-separated text.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "ui/sql/USqlRunner.h"

namespace ostrella::ui {

// A result for the view. Its rows arrive in batches as the view scrolls (canFetchMore/fetchMore):
// read from the server on the session's thread when FetchElsewhere is set (AppendRows then brings
// them), else at once from the cursor. A result of one table with its primary key is editable:
// each changed value is written by that key (UpdateElsewhere, EditDone) and put back when the
// server refuses it.
class TSqlResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr std::size_t kBatch = 256;

    explicit TSqlResultModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    // The result's first rows are taken over; null shows nothing.
    void SetResult(std::shared_ptr<TSqlResult> result);
    const TSqlResult* Result() const { return m_result.get(); }
    const TSqlColumn& Column(int column) const { return m_result->columns.at(static_cast<std::size_t>(column)); }
    // A value as the server sent it; nothing for NULL.
    const std::optional<QByteArray>& RawValue(int row, int column) const;
    // What a cell shows (and Copy takes): the text; bytes as hexadecimal digits; empty for NULL.
    QString DisplayText(int row, int column) const;
    bool AtEnd() const { return m_atEnd; }
    bool Editable() const { return m_result && m_result->Editable(); }
    // Waits (the window live meanwhile) until every row is here.
    void FetchAll();
    // Sets a value of an editable result (a cell edit or "Paste"); false when the result is
    // read-only or the column holds bytes.
    bool SetValue(int row, int column, const QString& text);

    // Fetch `count` further rows of `result` elsewhere; AppendRows follows.
    std::function<void(std::shared_ptr<TSqlResult> result, std::size_t count)> FetchElsewhere;
    // Write one value elsewhere by the key (`sql` with the value, then the key's values bound);
    // EditDone follows.
    std::function<void(std::shared_ptr<TSqlResult> result, std::string sql, std::vector<std::optional<std::string>> values,
                       int row, int column)>
        UpdateElsewhere;
    // A failed fetch or edit: the server's message.
    std::function<void(const QString& message)> OnError;

    // Rows fetched elsewhere for `from` (ignored when another result is shown by now); `error`
    // not empty when the fetch failed (no more rows are asked for then).
    void AppendRows(const TSqlResult* from, std::vector<TSqlRow> rows, bool atEnd, const QString& error);
    // The outcome of an UpdateElsewhere: on an error the cell gets its value back.
    void EditDone(const TSqlResult* from, int row, int column, const QString& error);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    void FetchFinished();

private:
    void Insert(std::vector<TSqlRow> rows);
    void Fetch(std::size_t count);

    std::shared_ptr<TSqlResult> m_result;
    std::vector<TSqlRow> m_rows;
    // Values of cells whose edit is on its way to the server, to put back on failure.
    std::map<std::pair<int, int>, std::optional<QByteArray>> m_pendingEdits;
    bool m_atEnd = true;
    bool m_fetching = false;
};

enum class TGridSelectMode { None, Column, Row, Cell, All };

class TPanDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TPanDBGrid(QWidget* parent = nullptr);

    // Shows `result` (null: nothing); the selection mode starts again at none.
    void SetResult(std::shared_ptr<TSqlResult> result);
    // A fixed table of texts (a null QString is NULL).
    void SetRows(const QStringList& columns, std::vector<QStringList> rows);
    TSqlResultModel* ResultModel() const { return m_model; }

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
    // Column and all modes take the rows fetched so far; CopySelection fetches the rest first.
    QString SelectionText() const;
    void CopySelection();

    // The cell editor that is open (if any): its value written, or dropped.
    void CommitEdit();
    void CancelEdit();
    bool Editing() const { return state() == EditingState; }

    // Width of the record-number column: 30 at first, wider when the numbers need it, never narrower.
    int IndicatorWidth() const { return m_indicatorWidth; }

signals:
    // A double-click or Enter on a cell of a memo or of bytes: show its whole value.
    void ShowValue(int row, int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void UpdateIndicatorWidth();
    int CurrentRow() const;
    bool HasResult() const { return m_model->Result() != nullptr; }
    bool IsViewerColumn(int column) const;

    TSqlResultModel* m_model;
    QPointer<QWidget> m_editor;
    TGridSelectMode m_mode = TGridSelectMode::None;
    int m_selectedColumn = -1;
    int m_indicatorWidth = 30;
};

}  // namespace ostrella::ui
