/*
 * Keeps a SQL result for display and editing and shows it in a table view. TSqlResultModel owns
 * the rows taken from the result and gets more in batches, either straight from the cursor or
 * through FetchElsewhere, whose answer returns in AppendRows. Cell edits go out through
 * UpdateElsewhere, with each cell's old value held in m_pendingEdits until EditDone. Answers carry
 * the result pointer they were made for and are dropped when another result is shown by then.
 * TPanDBGrid records which selection mode the user's last click chose, turns it into clipboard
 * text, and sends double-click or Enter on memo and byte cells to ShowValue.
 */
#include "ui/sql/UPanDBGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace ostrella::ui {

namespace {

// Byte cells show this many bytes, two hex digits each.
constexpr int kShownBytes = 64;
// Memo cells are cut at four times this many bytes.
constexpr int kShownChars = 500;

}  // namespace

void TSqlResultModel::SetResult(std::shared_ptr<TSqlResult> result) {
    beginResetModel();
    m_result = std::move(result);
    m_rows.clear();
    m_pendingEdits.clear();
    m_fetching = false;
    // The first rows move into the model; later batches are appended to m_rows, never to the
    // result.
    if (m_result) m_rows = std::move(m_result->rows);
    // A result without a cursor already holds all its rows.
    m_atEnd = !m_result || !m_result->cursor;
    endResetModel();
}

const std::optional<QByteArray>& TSqlResultModel::RawValue(int row, int column) const {
    // at() throws for a row or column outside the loaded rows.
    return m_rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
}

QString TSqlResultModel::DisplayText(int row, int column) const {
    const std::optional<QByteArray>& value = RawValue(row, column);
    if (!value) return {};
    if (Column(column).binary) {
        // The first bytes; the "Text" viewer shows them all.
        QString hex = QString::fromLatin1(value->left(kShownBytes).toHex().toUpper());
        if (value->size() > kShownBytes) hex += QStringLiteral("...");
        return hex;
    }
    // Example: a 3000-byte memo shows its first 2000 bytes decoded plus "..."; memos of up to 2000
    // bytes show whole.
    if (Column(column).longText && value->size() > kShownChars * 4) return QString::fromUtf8(value->left(kShownChars * 4)) + QStringLiteral("...");
    return QString::fromUtf8(*value);
}

int TSqlResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TSqlResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_result ? 0 : static_cast<int>(m_result->columns.size());
}

QVariant TSqlResultModel::data(const QModelIndex& index, int role) const {
    if (!m_result || !index.isValid()) return {};
    if (role == Qt::DisplayRole) {
        QString text = DisplayText(index.row(), index.column());
        // Only the display flattens memo line breaks, so a memo keeps to one row; EditRole keeps
        // them.
        if (Column(index.column()).longText) text.replace(u'\n', u' ');
        return text;
    }
    if (role == Qt::EditRole) return DisplayText(index.row(), index.column());
    return {};
}

Qt::ItemFlags TSqlResultModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Memos and bytes open in the viewer; their cells are not edited in place.
    if (Editable() && index.isValid() && !Column(index.column()).binary && !Column(index.column()).longText)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TSqlResultModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Going through flags means read-only results, byte columns and memo columns all refuse
    // in-place edits.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable)) return false;
    return SetValue(index.row(), index.column(), value.toString());
}

bool TSqlResultModel::SetValue(int row, int column, const QString& text) {
    // Memo columns pass here although flags refuses them in the grid, so Paste can still set them.
    if (!Editable() || Column(column).binary || row < 0 || row >= rowCount()) return false;
    std::optional<QByteArray>& cell = m_rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
    const QByteArray bytes = text.toUtf8();
    // An unchanged value sends nothing and counts as done.
    if (cell && *cell == bytes) return true;
    // Bound in the statement's order: the new value first, then one value per key column, nullopt
    // for a NULL key.
    std::vector<std::optional<std::string>> values{bytes.toStdString()};
    for (const int key : m_result->keyColumns) {
        // The key as the row was read (an edit of the key itself still finds the row).
        const auto pending = m_pendingEdits.find({row, key});
        const std::optional<QByteArray>& keyValue = pending != m_pendingEdits.end() ? pending->second : RawValue(row, key);
        values.push_back(keyValue ? std::optional<std::string>(keyValue->toStdString()) : std::nullopt);
    }
    // emplace keeps an existing entry, so with two edits of one cell in flight a failure restores
    // the value from before the first.
    m_pendingEdits.emplace(std::make_pair(row, column), cell);
    // The cell shows the new value at once; EditDone reverts it if the server refuses.
    cell = bytes;
    emit dataChanged(index(row, column), index(row, column));
    const std::string sql = UpdateByKeySql(*m_result, column);
    if (UpdateElsewhere) {
        UpdateElsewhere(m_result, sql, std::move(values), row, column);
    } else {
        // Without a sender the edit fails at once and reverts through the same path as a server
        // error.
        EditDone(m_result.get(), row, column, QStringLiteral("No connection for edits"));
    }
    return true;
}

void TSqlResultModel::EditDone(const TSqlResult* from, int row, int column, const QString& error) {
    // Answers about a result that is no longer shown are ignored.
    if (from != m_result.get()) return;
    const auto pending = m_pendingEdits.find({row, column});
    if (pending == m_pendingEdits.end()) return;
    if (!error.isEmpty()) {
        // The old value goes back, nullopt included for a NULL cell.
        m_rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) = pending->second;
        emit dataChanged(index(row, column), index(row, column));
        if (OnError) OnError(error);
    }
    // On success the old value is simply forgotten.
    m_pendingEdits.erase(pending);
}

QVariant TSqlResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!m_result || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal) return Column(section).name;
    // Row 0 is shown as record 1.
    return section + 1;  // the record number
}

bool TSqlResultModel::canFetchMore(const QModelIndex& parent) const {
    // m_fetching keeps a second request from going out while one is still on the worker.
    return !parent.isValid() && m_result && !m_atEnd && !m_fetching;
}

void TSqlResultModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent)) Fetch(kBatch);
}

void TSqlResultModel::Fetch(std::size_t count) {
    if (FetchElsewhere) {
        // Stays set until AppendRows for this result arrives.
        m_fetching = true;
        FetchElsewhere(m_result, count);
        return;
    }
    QString error;
    std::vector<TSqlRow> rows;
    try {
        // Without a worker the cursor is read here, on the GUI thread.
        rows = m_result->cursor->Fetch(count);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Both paths end in AppendRows, so FetchFinished is emitted for direct reads too; a failed
    // read counts as the end.
    AppendRows(m_result.get(), std::move(rows), !error.isEmpty() || m_result->cursor->AtEnd(), error);
}

void TSqlResultModel::AppendRows(const TSqlResult* from, std::vector<TSqlRow> rows, bool atEnd, const QString& error) {
    // The null check covers an answer whose result pointer is null while nothing is shown.
    if (from != m_result.get() || !m_result) return;
    m_fetching = false;
    // After an error no further batch is asked for.
    m_atEnd = atEnd || !error.isEmpty();
    Insert(std::move(rows));
    if (!error.isEmpty() && OnError) OnError(error);
    emit FetchFinished();
}

void TSqlResultModel::Insert(std::vector<TSqlRow> rows) {
    // An empty batch changes no rows, but AppendRows still clears m_fetching and emits
    // FetchFinished.
    if (rows.empty()) return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

void TSqlResultModel::FetchAll() {
    constexpr std::size_t kLargeBatch = 20000;
    while (m_result && !m_atEnd) {
        if (!FetchElsewhere) {
            // A direct fetch finishes before it returns, so the loop re-checks m_atEnd right away.
            Fetch(kLargeBatch);
            continue;
        }
        QEventLoop wait;
        // Connected before the fetch is asked for, so whenever the queued answer arrives it ends
        // this wait.
        const auto connection = connect(this, &TSqlResultModel::FetchFinished, &wait, &QEventLoop::quit);
        const TSqlResult* waitingFor = m_result.get();
        // If a scroll has already sent a request, its answer is awaited instead of sending
        // another.
        if (!m_fetching) Fetch(kLargeBatch);
        // Repaints and queued calls run meanwhile; mouse and key input waits.
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        disconnect(connection);
        // When SetResult replaced the result during the wait, m_atEnd and m_fetching describe the
        // new one, so the loop stops.
        if (m_result.get() != waitingFor) return;
    }
}

namespace {

// Tells the grid which editor is open, for the navigator's Post and Cancel.
class TGridDelegate : public QStyledItemDelegate {
public:
    // Holds a reference to the grid's m_editor member, so the delegate is parented to the grid and
    // lives no longer than it.
    TGridDelegate(QObject* parent, QPointer<QWidget>& editor) : QStyledItemDelegate(parent), m_editor(editor) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Each editor opened replaces the last; the QPointer turns null once that editor is
        // destroyed.
        m_editor = editor;
        return editor;
    }

private:
    QPointer<QWidget>& m_editor;
};

}  // namespace

// The model is a child of the view and is deleted with it.
TPanDBGrid::TPanDBGrid(QWidget* parent) : QTableView(parent), m_model(new TSqlResultModel(this)) {
    setModel(m_model);
    setItemDelegate(new TGridDelegate(this, m_editor));
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setCornerButtonEnabled(true);
    horizontalHeader()->setSectionsClickable(true);
    verticalHeader()->setSectionsClickable(true);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Rows as high as a line of text needs, not the style's roomy default.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TPanDBGrid::SelectColumnMode);
    connect(verticalHeader(), &QHeaderView::sectionClicked, this, &TPanDBGrid::SelectRowMode);
    // A click on a data cell switches to cell mode for that cell.
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { SelectCellMode(index.row(), index.column()); });
    // The corner button selects everything by itself; the mode follows it.
    if (auto* corner = findChild<QAbstractButton*>()) connect(corner, &QAbstractButton::clicked, this, &TPanDBGrid::SelectAllMode);
    // The record-number column is re-measured whenever rows arrive or the result changes.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TPanDBGrid::UpdateIndicatorWidth);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TPanDBGrid::UpdateIndicatorWidth);
    UpdateIndicatorWidth();
}

void TPanDBGrid::SetResult(std::shared_ptr<TSqlResult> result) {
    // A new result always starts with no mode, so Copy yields nothing until the user clicks.
    m_mode = TGridSelectMode::None;
    m_selectedColumn = -1;
    m_model->SetResult(std::move(result));
}

void TPanDBGrid::SetRows(const QStringList& columns, std::vector<QStringList> rows) {
    auto result = std::make_shared<TSqlResult>();
    // The texts go through a cursor, so a long table loads in batches like a server result.
    auto cursor = std::make_unique<TTextCursor>(columns, std::move(rows));
    result->columns = cursor->Columns();
    result->rows = cursor->Fetch(TSqlResultModel::kBatch);
    // The cursor is kept only while rows remain: e.g. 300 rows load 256 now and leave 44 to fetch;
    // 100 rows leave no cursor, so the model counts as at its end.
    if (!cursor->AtEnd()) result->cursor = std::move(cursor);
    SetResult(std::move(result));
}

bool TPanDBGrid::IsViewerColumn(int column) const {
    return HasResult() && column >= 0 && column < m_model->columnCount() &&
           (m_model->Column(column).binary || m_model->Column(column).longText);
}

void TPanDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && IsViewerColumn(index.column())) {
        // Memo and byte cells open the viewer instead of an editor.
        emit ShowValue(index.row(), index.column());
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void TPanDBGrid::SelectColumnMode(int column) {
    if (!HasResult()) return;
    m_mode = TGridSelectMode::Column;
    m_selectedColumn = column;
    selectColumn(column);
}

void TPanDBGrid::SelectRowMode(int row) {
    if (!HasResult()) return;
    m_mode = TGridSelectMode::Row;
    m_selectedColumn = -1;
    selectRow(row);
}

void TPanDBGrid::SelectCellMode(int row, int column) {
    if (!HasResult()) return;
    m_mode = TGridSelectMode::Cell;
    m_selectedColumn = column;
    setCurrentIndex(m_model->index(row, column));
}

void TPanDBGrid::SelectAllMode() {
    if (!HasResult()) return;
    // Only entering all mode resets the column; a repeated corner click just selects again.
    if (m_mode != TGridSelectMode::All) {
        m_mode = TGridSelectMode::All;
        m_selectedColumn = -1;
    }
    selectAll();
}

int TPanDBGrid::CurrentRow() const {
    const QModelIndex current = currentIndex();
    // With no current cell, row and cell modes take record 0.
    return current.isValid() ? current.row() : 0;
}

QString TPanDBGrid::SelectionText() const {
    if (!HasResult() || m_model->rowCount() == 0) return {};
    const int rowCount = m_model->rowCount();
    const int columnCount = m_model->columnCount();
    const QString crlf = QStringLiteral("\r\n");
    const QChar tab = u'\t';
    QString text;
    switch (m_mode) {
    case TGridSelectMode::None:
        return {};
    case TGridSelectMode::Column:
        if (m_selectedColumn < 0 || m_selectedColumn >= columnCount) return {};
        text = m_model->Column(m_selectedColumn).name + crlf;
        // Example: column "id" with records 1 and 2 gives "id\r\n1\r\n2\r\n".
        for (int r = 0; r < rowCount; ++r) text += m_model->DisplayText(r, m_selectedColumn) + crlf;
        return text;
    case TGridSelectMode::Row:
        for (int c = 0; c < columnCount; ++c) {
            if (c > 0) text += tab;
            // Row mode takes the current record, not necessarily the header section that was
            // clicked.
            text += m_model->DisplayText(CurrentRow(), c);
        }
        return text;
    case TGridSelectMode::Cell:
        if (m_selectedColumn < 0 || m_selectedColumn >= columnCount) return {};
        return m_model->DisplayText(CurrentRow(), m_selectedColumn);
    case TGridSelectMode::All:
        for (int c = 0; c < columnCount; ++c) {
            if (c > 0) text += tab;
            text += m_model->Column(c).name;
        }
        text += crlf;
        for (int r = 0; r < rowCount; ++r) {
            for (int c = 0; c < columnCount; ++c) {
                if (c > 0) text += tab;
                text += m_model->DisplayText(r, c);
            }
            // Every record, the last one too, ends with CR LF.
            text += crlf;
        }
        return text;
    }
    return {};
}

void TPanDBGrid::CommitEdit() {
    if (state() != EditingState || !m_editor) return;
    // commitData goes through setData, so on an editable result the change is sent to the server.
    commitData(m_editor);
    closeEditor(m_editor, QAbstractItemDelegate::NoHint);
}

void TPanDBGrid::CancelEdit() {
    if (state() != EditingState || !m_editor) return;
    // The editor's text is dropped and the model is not touched.
    closeEditor(m_editor, QAbstractItemDelegate::RevertModelCache);
}

void TPanDBGrid::CopySelection() {
    // Column and all modes copy every record, also those not read from the server yet.
    if (m_mode == TGridSelectMode::Column || m_mode == TGridSelectMode::All) m_model->FetchAll();
    const QString text = SelectionText();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TPanDBGrid::keyPressEvent(QKeyEvent* event) {
    // The Copy key goes through the mode-based copy instead of QTableView's own.
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState &&
        currentIndex().isValid() && IsViewerColumn(currentIndex().column())) {
        emit ShowValue(currentIndex().row(), currentIndex().column());
        return;
    }
    QTableView::keyPressEvent(event);
}

void TPanDBGrid::UpdateIndicatorWidth() {
    // Wide enough for the largest record number shown, with room for the header's margins.
    const int digits = static_cast<int>(QString::number(m_model->rowCount()).size());
    // Example: 1234 records measure "9999" plus fixed padding and two header margins; the width
    // only grows from 30, so clearing the result keeps it.
    const int needed = verticalHeader()->fontMetrics().horizontalAdvance(QString(digits, u'9')) + 11 +
                       2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, verticalHeader());
    if (needed > m_indicatorWidth) m_indicatorWidth = needed;
    verticalHeader()->setFixedWidth(m_indicatorWidth);
}

}  // namespace ostrella::ui
