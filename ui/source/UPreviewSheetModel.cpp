// Preview rows as a table model.
#include "ui/source/UPreviewSheetModel.h"

namespace ostrella::ui {

TPreviewSheetModel::TPreviewSheetModel(QObject* parent) : QAbstractTableModel(parent) {}

// Taken by value and moved in. The reset around the swap makes attached views drop all their
// indexes, and Clear uses the same path with empty content.
void TPreviewSheetModel::SetContent(QStringList names, std::vector<QStringList> rows) {
    beginResetModel();
    m_names = std::move(names);
    m_rows = std::move(rows);
    endResetModel();
}

void TPreviewSheetModel::Clear() { SetContent({}, {}); }

int TPreviewSheetModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TPreviewSheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_names.size());
}

// left() returns the whole string when it is shorter; a 1000-character value shows as its first
// 600.
QString TPreviewSheetModel::CellText(const QString& value) { return value.left(kCellLimit); }

QString TPreviewSheetModel::Value(int row, int column) const {
    // A row shorter than the names gives an empty string for its missing columns.
    if (row < 0 || row >= rowCount() || column < 0) return {};
    const QStringList& values = m_rows[static_cast<std::size_t>(row)];
    return column < values.size() ? values[column] : QString();
}

QVariant TPreviewSheetModel::data(const QModelIndex& index, int role) const {
    // Cells past columnCount are never reported, so surplus values in long rows stay out of the
    // grid.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const QString value = Value(index.row(), index.column());
    if (role == Qt::DisplayRole) return CellText(value);
    // The whole value, which the cell may show only in part.
    if (role == Qt::ToolTipRole && !value.isEmpty()) return value;
    return {};
}

QVariant TPreviewSheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return section >= 0 && section < m_names.size() ? m_names[section] : QString();
    // Row numbers count from 1: section 0 shows 1.
    return section + 1;
}

}  // namespace ostrella::ui
