// The rows of a source preview as a table model: column names in the horizontal header, row
// numbers in the vertical one, each cell's text cut for the grid and the whole value as its
// tooltip.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <vector>

namespace ostrella::ui {

class TPreviewSheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Values longer than this many characters are cut in the grid.
    static constexpr qsizetype kCellLimit = 600;

    explicit TPreviewSheetModel(QObject* parent = nullptr);

    // Replaces the whole content. Rows shorter than the names are padded with empty cells.
    void SetContent(QStringList names, std::vector<QStringList> rows);
    void Clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The text shown for a value: its first kCellLimit characters.
    static QString CellText(const QString& value);
    // The full value of a cell.
    QString Value(int row, int column) const;

private:
    QStringList m_names;
    std::vector<QStringList> m_rows;
};

}  // namespace ostrella::ui
