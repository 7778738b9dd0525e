// The column map grid.
#include "ui/target/UFieldMapModel.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QKeyEvent>
#include <QLineEdit>

namespace ostrella::ui {

TFieldMapModel::TFieldMapModel(QObject* parent) : QAbstractTableModel(parent) {}

int TFieldMapModel::rowCount(const QModelIndex& parent) const {
    // The model is a flat table, so any valid parent has no children and only the root reports one
    // row per entry of m_rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TFieldMapModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : colCount; }

QVariant TFieldMapModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid indexes and rows past the end, so a view asking about a stale index after
    // SetRows gets an empty value instead of reading outside m_rows.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TFieldMapRow& row = m_rows[static_cast<std::size_t>(index.row())];
    // The Include column answers only its check state and a spoken text, so it shows a bare check
    // box with no display text.
    if (index.column() == colInclude) {
        if (role == Qt::CheckStateRole) return row.include ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::AccessibleTextRole) return row.include ? tr("Included") : tr("Left out");
        return {};
    }
    // The tooltip returns the same text as the cell, so a long name cut off by a narrow column can
    // still be read in full.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
        case colFileColumn: return row.column;
        case colTableField: return row.field;
        case colFormat: return row.format;
        case colNullIf: return row.nullIf;
        default: return {};
    }
}

QVariant TFieldMapModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    // The order of these names must match TColumn, because a section number indexes this array
    // directly.
    static const char* const names[] = {"Include", "File Column", "Table Field", "Date/Number Format", "NULLIF"};
    return section >= 0 && section < colCount ? QString::fromLatin1(names[section]) : QVariant();
}

Qt::ItemFlags TFieldMapModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // File Column is read-only: it gets no editable flag, and setData also rejects it.
    if (index.column() == colInclude) flags |= Qt::ItemIsUserCheckable;
    else if (index.column() != colFileColumn) flags |= Qt::ItemIsEditable;
    return flags;
}

// Returns false for the wrong role or the File Column, and then emits nothing and leaves EditedRow
// and EditedColumn unchanged.
bool TFieldMapModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rowCount()) return false;
    TFieldMapRow& row = m_rows[static_cast<std::size_t>(index.row())];
    if (index.column() == colInclude) {
        if (role != Qt::CheckStateRole) return false;
        // Only Qt::Checked counts as included, so a partially checked value clears the flag.
        row.include = value.toInt() == Qt::Checked;
    } else {
        if (role != Qt::EditRole) return false;
        const QString text = value.toString();
        if (index.column() == colTableField) row.field = text;
        else if (index.column() == colFormat) row.format = text;
        else if (index.column() == colNullIf) row.nullIf = text;
        else return false;
    }
    // The last edited cell is recorded before the signals go out, so an edited() handler can read
    // EditedRow and EditedColumn.
    m_editedRow = index.row();
    m_editedColumn = index.column();
    // The whole row is reported as changed, from column 0 to colCount - 1, and not just the one
    // cell.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), colCount - 1));
    emit edited();
    return true;
}

// A full reset makes attached views drop their indexes and open editors. It does not clear
// EditedRow or EditedColumn and does not emit edited().
void TFieldMapModel::SetRows(std::vector<TFieldMapRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void TFieldMapModel::Refresh() {
    // With no rows, index(0, 0) would be invalid, so nothing is emitted.
    if (!m_rows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, colCount - 1));
}

// ---------------------------------------------------------------------------------------------
TFieldMapComboDelegate::TFieldMapComboDelegate(TFieldMapModel& model, bool editable, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_editable(editable) {}

QWidget* TFieldMapComboDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* box = new QComboBox(parent);
    box->setEditable(m_editable);
    if (m_editable) {
        // The free-text Format editor lists FormatChoices and accepts typed text. The Table Field
        // editor puts an empty entry first, so a field can be left unmapped.
        box->addItems(m_model.FormatChoices);
    } else {
        box->addItem(QString());
        box->addItems(m_model.FieldNames);
    }
    box->setMaxVisibleItems(20);
    return box;
}

void TFieldMapComboDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    // Qt::MatchFixedString compares without regard to case, so "id" selects an entry "ID".
    const int at = box->findText(text, Qt::MatchFixedString);
    // If no entry matches, the Format editor keeps the cell's text as typed text. The fixed list
    // falls back to entry 0, the empty one.
    if (at >= 0) box->setCurrentIndex(at);
    else if (m_editable) box->setEditText(text);
    else box->setCurrentIndex(0);
}

void TFieldMapComboDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    const QString text = m_editable ? box->currentText() : box->currentText();
    // Writing only when the text differs means closing an editor without a change neither emits
    // edited() nor moves EditedRow.
    if (text != index.data(Qt::EditRole).toString()) model->setData(index, text, Qt::EditRole);
}

// ---------------------------------------------------------------------------------------------
TFieldMapGrid::TFieldMapGrid(QWidget* parent) : QTableView(parent), m_model(new TFieldMapModel(this)) {
    setModel(m_model);
    // Both combo delegates get this grid as parent and a reference to the model, which the grid
    // also owns, so they live exactly as long as the model they read their lists from.
    setItemDelegateForColumn(TFieldMapModel::colTableField, new TFieldMapComboDelegate(*m_model, false, this));
    setItemDelegateForColumn(TFieldMapModel::colFormat, new TFieldMapComboDelegate(*m_model, true, this));
    // With AnyKeyPressed, typing a character on a cell opens its editor. Space is caught earlier
    // in keyPressEvent.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    // Tab moves focus out of the grid instead of from cell to cell.
    setTabKeyNavigation(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row heights of font height plus 10 leave room for the combo editors and keep scrolling
    // cheap for large maps.
    const int rowHeight = fontMetrics().height() + 10;
    verticalHeader()->setDefaultSectionSize(rowHeight);
    // The two name columns share the width; the others are as wide as their headers.
    QHeaderView* header = horizontalHeader();
    // Widths are measured in the bold header font, so the header text is not cut off.
    QFont bold = header->font();
    bold.setBold(true);
    const QFontMetrics headerMetrics(bold);
    const int ch = fontMetrics().averageCharWidth();
    for (int column : {int(TFieldMapModel::colFileColumn), int(TFieldMapModel::colTableField)})
        header->setSectionResizeMode(column, QHeaderView::Stretch);
    setColumnWidth(TFieldMapModel::colFormat, headerMetrics.horizontalAdvance(QStringLiteral("Date/Number Format")) + ch);
    header->setSectionResizeMode(TFieldMapModel::colInclude, QHeaderView::Fixed);
    header->setSectionResizeMode(TFieldMapModel::colNullIf, QHeaderView::Fixed);
    setColumnWidth(TFieldMapModel::colInclude, headerMetrics.horizontalAdvance(QStringLiteral("Include")) + ch);
    // NULLIF gets three average characters of padding instead of one, so values such as the
    // default "NULL" fit.
    setColumnWidth(TFieldMapModel::colNullIf, headerMetrics.horizontalAdvance(QStringLiteral("NULLIF")) + 3 * ch);
    // Wide enough that the two name columns keep a dozen characters each.
    setMinimumWidth(columnWidth(TFieldMapModel::colInclude) + columnWidth(TFieldMapModel::colFormat) +
                    columnWidth(TFieldMapModel::colNullIf) + 2 * headerMetrics.horizontalAdvance(QStringLiteral("Table Field__")) +
                    fontMetrics().horizontalAdvance(QStringLiteral("000")) + verticalScrollBar()->sizeHint().width() + 4 * frameWidth());
}

QSize TFieldMapGrid::sizeHint() const {
    // Room for the five columns and ten rows, from the font (so it scales).
    const int ch = fontMetrics().averageCharWidth();
    // The width is 9 + 16 + 16 + 24 + 8 = 73 average characters plus the row header and frames.
    // The height is the header plus ten default rows.
    return {9 * ch + 16 * ch + 16 * ch + 24 * ch + 8 * ch + verticalHeader()->sizeHint().width() + 4 * frameWidth(),
            horizontalHeader()->sizeHint().height() + 10 * verticalHeader()->defaultSectionSize() + 2 * frameWidth()};
}

void TFieldMapGrid::keyPressEvent(QKeyEvent* event) {
    // Space with no modifier, when no editor is open and a row is current, toggles Include of that
    // row whatever column holds the focus.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && state() != EditingState &&
        currentIndex().isValid()) {
        const QModelIndex check = m_model->index(currentIndex().row(), TFieldMapModel::colInclude);
        const bool on = check.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // Going through setData records the Include cell as edited and emits edited(), just as a
        // click on the check box would.
        m_model->setData(check, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return;
    }
    // Every other key, including Space while an editor is open, gets the normal handling of
    // QTableView.
    QTableView::keyPressEvent(event);
}

}  // namespace ostrella::ui
