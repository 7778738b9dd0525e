// The two grids of the create-table dialog: rows of text and check-box cells, and the combo-box
// editor of the "Data Type" and "Index Type" columns.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QVariant>

#include <vector>

namespace ostrella::ui {

// A grid of rows whose cells are texts or check boxes (by column). Each row also carries one
// hidden text (the create-table dialog keeps a column's proposed type there, so that it follows
// the row through renaming, insertion and deletion).
class TCreateTableGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class TCellKind { Text, Check };
    struct TColumn {
        QString title;
        TCellKind kind = TCellKind::Text;
    };

    explicit TCreateTableGridModel(std::vector<TColumn> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Inserts an empty row (empty texts, unticked boxes) at `row` (0..rowCount()).
    void InsertEmptyRow(int row);
    void RemoveRow(int row);
    void Clear();

    QString Text(int row, int column) const;
    void SetText(int row, int column, const QString& text);
    bool Checked(int row, int column) const;
    void SetChecked(int row, int column, bool checked);
    QString Hidden(int row) const { return m_hidden[static_cast<std::size_t>(row)]; }
    void SetHidden(int row, const QString& text) { m_hidden[static_cast<std::size_t>(row)] = text; }

    // A read-only grid shows its rows but takes no edits (the view-only dialog).
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

private:
    bool IsCheck(int column) const { return m_columns[static_cast<std::size_t>(column)].kind == TCellKind::Check; }
    QVariant& Cell(int row, int column) {
        return m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }
    const QVariant& Cell(int row, int column) const {
        return m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }

    std::vector<TColumn> m_columns;
    std::vector<std::vector<QVariant>> m_rows;
    std::vector<QString> m_hidden;
    bool m_readOnly = false;
};

// A combo box as cell editor: editable (the user may type a type of his own) or a pick list.
class TComboBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TComboBoxDelegate(bool editable, QObject* parent = nullptr);
    void SetItems(const QStringList& items) { m_items = items; }
    const QStringList& Items() const { return m_items; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    bool m_editable;
    QStringList m_items;
};

// A check box drawn in the middle of its cell; a click on it, or Space, toggles it.
class TCheckBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    static QRect CheckRect(const QStyleOptionViewItem& option);
};

}  // namespace ostrella::ui
