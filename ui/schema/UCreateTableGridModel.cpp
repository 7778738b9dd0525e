/*
 * Backs the create-table grids with a row-major store of QVariant cells, where each column's kind
 * decides whether its cells hold a bool (check) or a QString (text), plus a parallel vector of one
 * hidden string per row. Reads and writes go through data and setData, which accept only the role
 * matching the column kind and emit dataChanged for the single cell, so the Text/SetText and
 * Checked/SetChecked helpers reach views by the same path as a user edit. Row insertion and
 * removal change m_rows and m_hidden together, so both stay the same length. The combo-box
 * delegate edits text cells from a fixed item list, and the check-box delegate paints and toggles
 * check cells itself, writing through setData with Qt::CheckStateRole.
 */
#include "ui/schema/UCreateTableGridModel.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace ostrella::ui {

// The column list fixes the column count and each column's kind for the model's whole life; rows
// start empty.
TCreateTableGridModel::TCreateTableGridModel(std::vector<TColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns)) {}

// A flat table: only the invisible root has rows, and any valid parent gets 0, as Qt's table-model
// contract and QAbstractItemModelTester require.
int TCreateTableGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TCreateTableGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

// Check columns answer only Qt::CheckStateRole, mapping the stored bool to Checked or Unchecked,
// and return an empty QVariant for display, so no "true"/"false" text is drawn. Text columns
// answer DisplayRole and EditRole with the same string.
QVariant TCreateTableGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const QVariant& cell = Cell(index.row(), index.column());
    if (IsCheck(index.column())) {
        if (role == Qt::CheckStateRole) return cell.toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) return cell.toString();
    return {};
}

// A write is accepted only in the role matching the column kind; any other role returns false and
// leaves the cell as it was. A check value counts as ticked only when its int equals Qt::Checked,
// so Qt::PartiallyChecked is stored as false.
bool TCreateTableGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) return false;
    if (IsCheck(index.column())) {
        if (role != Qt::CheckStateRole) return false;
        Cell(index.row(), index.column()) = value.toInt() == Qt::Checked;
    } else {
        if (role != Qt::EditRole) return false;
        Cell(index.row(), index.column()) = value.toString();
    }
    // The role travels with the signal, so a listener can tell a tick from a text edit without
    // reading the cell again.
    emit dataChanged(index, index, {role});
    return true;
}

// Read-only cells stay enabled and selectable but lose ItemIsEditable and ItemIsUserCheckable,
// which the check-box delegate tests before toggling. Otherwise a check column is user-checkable
// and a text column editable, never both.
Qt::ItemFlags TCreateTableGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_readOnly) return f;
    return f | (IsCheck(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

// Horizontal headers show the column titles; vertical headers show 1-based row numbers (section 0
// shows 1), the same numbering the validation messages use ("Row: 2" for the second row).
QVariant TCreateTableGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return m_columns[static_cast<std::size_t>(section)].title;
    return section + 1;
}

// beginInsertRows must come before the change and endInsertRows after it, so attached views and
// the model tester see a consistent count. New cells hold false for check columns and an empty
// string for text columns, so data() never meets an invalid variant.
void TCreateTableGridModel::InsertEmptyRow(int row) {
    beginInsertRows({}, row, row);
    std::vector<QVariant> cells;
    for (const auto& column : m_columns)
        cells.emplace_back(column.kind == TCellKind::Check ? QVariant(false) : QVariant(QString()));
    m_rows.insert(m_rows.begin() + row, std::move(cells));
    // The hidden text is inserted at the same position, so each row's hidden text keeps following
    // its row when later rows shift down.
    m_hidden.insert(m_hidden.begin() + row, QString());
    endInsertRows();
}

// `row` must be an existing row; erasing at the same index in both vectors keeps the hidden texts
// aligned with their rows.
void TCreateTableGridModel::RemoveRow(int row) {
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    m_hidden.erase(m_hidden.begin() + row);
    endRemoveRows();
}

// A reset rather than row-by-row removal: views drop all their indexes at once, and the hidden
// texts go with the rows.
void TCreateTableGridModel::Clear() {
    beginResetModel();
    m_rows.clear();
    m_hidden.clear();
    endResetModel();
}

QString TCreateTableGridModel::Text(int row, int column) const { return Cell(row, column).toString(); }

// Goes through setData in EditRole, so views and dataChanged listeners react as to a user edit; on
// a check column the write is refused and nothing changes.
void TCreateTableGridModel::SetText(int row, int column, const QString& text) {
    setData(index(row, column), text, Qt::EditRole);
}

bool TCreateTableGridModel::Checked(int row, int column) const { return Cell(row, column).toBool(); }

// Goes through setData in CheckStateRole, so a programmatic tick raises the same dataChanged a
// click does, and any reaction to it runs too.
void TCreateTableGridModel::SetChecked(int row, int column, bool checked) {
    setData(index(row, column), checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

// Editability is fixed at construction; the item list is set later with SetItems and read each
// time an editor is created.
TComboBoxDelegate::TComboBoxDelegate(bool editable, QObject* parent)
    : QStyledItemDelegate(parent), m_editable(editable) {}

// Each editor takes a copy of the current items, so a later SetItems affects only editors opened
// afterwards.
QWidget* TComboBoxDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* box = new QComboBox(parent);
    box->setEditable(m_editable);
    box->addItems(m_items);
    // With the 32 MySQL data types, the open list shows 16 rows at a time and scrolls for the
    // rest.
    box->setMaxVisibleItems(16);
    // A pick from the list is taken at once; a pick list then closes, so the grid shows it.
    auto* self = const_cast<TComboBoxDelegate*>(this);
    // Emitting commitData and closeEditor needs a non-const delegate inside a const method, hence
    // `self`. The box is the sender, so the connection ends when the editor is destroyed.
    // commitData makes the view call setModelData at once; an editable box stays open for further
    // typing.
    connect(box, &QComboBox::activated, self, [self, box] {
        emit self->commitData(box);
        if (!self->m_editable) emit self->closeEditor(box);
    });
    return box;
}

// Matching ignores case (Qt::MatchFixedString), so a cell holding "VARCHAR(255)" selects the item
// "varchar(255)". With no match, a pick list stays on the first item that addItems made current,
// and that item is what a commit would write.
void TComboBoxDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    const int found = box->findText(text, Qt::MatchFixedString);
    if (found >= 0) box->setCurrentIndex(found);
    // An editable box keeps a type of the user's own as it is.
    if (m_editable) box->setEditText(text);
}

// Always writes currentText; for an editable box that is the text the user typed, even when it is
// in no list.
void TComboBoxDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

// The indicator's size comes from the style's metrics and is centred in the cell, honouring layout
// direction; with no widget the application style is used. paint and editorEvent both call this,
// so the hit area matches the drawn box.
QRect TCheckBoxDelegate::CheckRect(const QStyleOptionViewItem& option) {
    const QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget);
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, QSize(w, h), option.rect);
}

// The item is painted first with the built-in indicator feature removed, so the style draws
// background, selection and focus but no box at the left edge; then one indicator is drawn in the
// middle.
void TCheckBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    const QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);
    QStyleOptionViewItem check(cell);
    check.rect = CheckRect(option);
    // The focus frame is already drawn by the item itself, so it is taken off the indicator to
    // avoid a second frame.
    check.state &= ~QStyle::State_HasFocus;
    check.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    // A cell that is not user-checkable (read-only grid) is drawn with a disabled box, though its
    // tick still shows.
    if (!(index.flags() & Qt::ItemIsUserCheckable)) check.state &= ~QStyle::State_Enabled;
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, option.widget);
}

// Returns true only when it handled the event; false lets the view go on, for example to make the
// clicked cell current.
bool TCheckBoxDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    // Nothing toggles in a read-only grid or a disabled cell.
    if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled)) return false;
    switch (event->type()) {
        // The toggle happens on release, so a press alone, or a press that ends elsewhere, changes
        // nothing.
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A little room around the box, so that a click need not be exact.
            if (mouse->button() != Qt::LeftButton ||
                !CheckRect(option).adjusted(-4, -4, 4, 4).contains(mouse->position().toPoint()))
                return false;
            break;
        }
        // A double click on the box is consumed without toggling, so the view neither starts an
        // editor nor acts on it; a double click elsewhere in the cell passes on.
        case QEvent::MouseButtonDblClick:
            return CheckRect(option).adjusted(-4, -4, 4, 4).contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        // Only Space and Select toggle from the keyboard; every other key goes to the view for
        // navigation.
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
            break;
        }
        default:
            return false;
    }
    // Writes the opposite of the current state through the model and returns its result, so a
    // refused write reports false.
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

}  // namespace ostrella::ui
