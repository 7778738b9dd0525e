#include "ui/sql/UPanDBGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>

namespace ostrella::ui {

void TSqlResultModel::SetRows(std::shared_ptr<ISqlRows> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    m_shown = m_rows ? std::min(m_rows->RowCount(), kBatch) : 0;
    endResetModel();
}

int TSqlResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_shown; }

int TSqlResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_rows ? 0 : m_rows->ColumnCount();
}

QVariant TSqlResultModel::data(const QModelIndex& index, int role) const {
    if (!m_rows || !index.isValid()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return m_rows->Value(index.row(), index.column());
    return {};
}

QVariant TSqlResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!m_rows || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal) return m_rows->ColumnName(section);
    return section + 1;  // the record number
}

bool TSqlResultModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_rows && m_shown < m_rows->RowCount();
}

void TSqlResultModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    const int count = std::min(kBatch, m_rows->RowCount() - m_shown);
    beginInsertRows({}, m_shown, m_shown + count - 1);
    m_shown += count;
    endInsertRows();
}

TPanDBGrid::TPanDBGrid(QWidget* parent) : QTableView(parent), m_model(new TSqlResultModel(this)) {
    setModel(m_model);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setCornerButtonEnabled(true);
    horizontalHeader()->setSectionsClickable(true);
    verticalHeader()->setSectionsClickable(true);
    verticalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Rows as high as a line of text needs, not the style's roomy default.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TPanDBGrid::SelectColumnMode);
    connect(verticalHeader(), &QHeaderView::sectionClicked, this, &TPanDBGrid::SelectRowMode);
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { SelectCellMode(index.row(), index.column()); });
    // The corner button selects everything by itself; the mode follows it.
    if (auto* corner = findChild<QAbstractButton*>()) connect(corner, &QAbstractButton::clicked, this, &TPanDBGrid::SelectAllMode);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TPanDBGrid::UpdateIndicatorWidth);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TPanDBGrid::UpdateIndicatorWidth);
    UpdateIndicatorWidth();
}

void TPanDBGrid::SetRows(std::shared_ptr<ISqlRows> rows) {
    m_mode = TGridSelectMode::None;
    m_selectedColumn = -1;
    m_model->SetRows(std::move(rows));
}

void TPanDBGrid::SelectColumnMode(int column) {
    if (!Rows()) return;
    m_mode = TGridSelectMode::Column;
    m_selectedColumn = column;
    selectColumn(column);
}

void TPanDBGrid::SelectRowMode(int row) {
    if (!Rows()) return;
    m_mode = TGridSelectMode::Row;
    m_selectedColumn = -1;
    selectRow(row);
}

void TPanDBGrid::SelectCellMode(int row, int column) {
    if (!Rows()) return;
    m_mode = TGridSelectMode::Cell;
    m_selectedColumn = column;
    setCurrentIndex(m_model->index(row, column));
}

void TPanDBGrid::SelectAllMode() {
    if (!Rows()) return;
    if (m_mode != TGridSelectMode::All) {
        m_mode = TGridSelectMode::All;
        m_selectedColumn = -1;
    }
    selectAll();
}

int TPanDBGrid::CurrentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : 0;
}

QString TPanDBGrid::SelectionText() const {
    const ISqlRows* rows = Rows();
    if (!rows || rows->RowCount() == 0) return {};
    const QString crlf = QStringLiteral("\r\n");
    const QChar tab = u'\t';
    QString text;
    // Column and all modes read every record from the result itself, also those the view has
    // not reached yet.
    switch (m_mode) {
    case TGridSelectMode::None:
        return {};
    case TGridSelectMode::Column:
        if (m_selectedColumn < 0 || m_selectedColumn >= rows->ColumnCount()) return {};
        text = rows->ColumnName(m_selectedColumn) + crlf;
        for (int r = 0; r < rows->RowCount(); ++r) text += rows->Value(r, m_selectedColumn) + crlf;
        return text;
    case TGridSelectMode::Row:
        for (int c = 0; c < rows->ColumnCount(); ++c) {
            if (c > 0) text += tab;
            text += rows->Value(CurrentRow(), c);
        }
        return text;
    case TGridSelectMode::Cell:
        if (m_selectedColumn < 0 || m_selectedColumn >= rows->ColumnCount()) return {};
        return rows->Value(CurrentRow(), m_selectedColumn);
    case TGridSelectMode::All:
        for (int c = 0; c < rows->ColumnCount(); ++c) {
            if (c > 0) text += tab;
            text += rows->ColumnName(c);
        }
        text += crlf;
        for (int r = 0; r < rows->RowCount(); ++r) {
            for (int c = 0; c < rows->ColumnCount(); ++c) {
                if (c > 0) text += tab;
                text += rows->Value(r, c);
            }
            text += crlf;
        }
        return text;
    }
    return {};
}

void TPanDBGrid::CopySelection() const {
    const QString text = SelectionText();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TPanDBGrid::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TPanDBGrid::UpdateIndicatorWidth() {
    // Wide enough for the largest record number shown, with room for the header's margins.
    const int digits = static_cast<int>(QString::number(m_model->rowCount()).size());
    const int needed = verticalHeader()->fontMetrics().horizontalAdvance(QString(digits, u'9')) + 11 +
                       2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, verticalHeader());
    if (needed > m_indicatorWidth) m_indicatorWidth = needed;
    verticalHeader()->setFixedWidth(m_indicatorWidth);
}

}  // namespace ostrella::ui
