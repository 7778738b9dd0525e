// The controllers of the summary page.
#include "ui/target/USummaryControllers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "source/USourceOptions.h"
#include "ui/kit/UExceptionGuard.h"
#include "ui/kit/UFileEdits.h"
#include "ui/kit/UPrompt.h"
#include "util/UErrors.h"
#include "util/UUserFolders.h"
#include "writer/UTableDestOptions.h"

namespace ostrella::ui {

namespace {

// Narrows a 64-bit option value into a spin box's int range. Negative values become 0, and
// anything above INT_MAX, for example 5000000000, becomes 2147483647.
int ToSpin(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, 0, std::numeric_limits<int>::max()));
}

}  // namespace

// Widths only grow, except that a width already above the cap is cut down to it. With fontSize 9:
// width 64 and length 12 give wanted 108, so the result is 108. Length 30 gives 270, capped to
// 200. Width 250 is not grown and returns 200.
int PreviewColumnWidth(int width, int fontSize, int length) {
    const int wanted = fontSize * length;
    if (width <= kPreviewColumnCap && width < wanted) width = wanted;
    return std::min(width, kPreviewColumnCap);
}

// ---------------------------------------------------------------------------------------------
void TConvertRowsSelectUIPackage::Bind(QWidget& form) {
    // Required and Optional look the controls up by the object names that the form's constructor
    // set.
    cbbConvertRows = Required<QComboBox>(form, QStringLiteral("cbbConvertRows"));
    edtConvertRows = Required<QSpinBox>(form, QStringLiteral("edtConvertRows"));
    edtSkipRows = Required<QSpinBox>(form, QStringLiteral("edtSkipRows"));
    lblSkipRows = Required<QLabel>(form, QStringLiteral("lblSkipRows"));
}

void TConvertMiscUIPackage::Bind(QWidget& form) {
    edtErrorsToAllow = Required<QSpinBox>(form, QStringLiteral("edtErrorsToAllow"));
    edtLogFile = Required<TFileNameEdit>(form, QStringLiteral("edtLogFile"));
    // This control may be absent, leaving the pointer null, so SaveOptions and LoadOptions test it
    // before use.
    chkAbsentAsNull = Optional<QCheckBox>(form, QStringLiteral("chkAbsentAsNull"));
}

void TGridPreviewUIPackage::Bind(QWidget& form) {
    grdPreview = Required<QTableView>(form, QStringLiteral("grdPreview"));
}

// ---------------------------------------------------------------------------------------------
TConvertRowsSelectView::TConvertRowsSelectView(TConvertRowsSelectUIPackage& package) : m_package(package) {
    // Any entry past index 0 shows the count and skip fields. LoadOptions instead decides by the
    // saved text being "part".
    RegisterEvent(package.cbbConvertRows, QStringLiteral("OnChange"), &QComboBox::currentIndexChanged, [this] {
        ShowPart(m_package.cbbConvertRows->currentIndex() > 0);
        NotifyChange(m_package.cbbConvertRows);
    });
    RegisterEvent(package.edtConvertRows, QStringLiteral("OnChange"), &QSpinBox::valueChanged,
                  [this] { NotifyChange(m_package.edtConvertRows); });
    RegisterEvent(package.edtSkipRows, QStringLiteral("OnChange"), &QSpinBox::valueChanged,
                  [this] { NotifyChange(m_package.edtSkipRows); });
    // The initial selection is made under the mute guard, so the registered handlers do not report
    // it as an edit.
    const TMuteGuard muted(*this);
    m_package.cbbConvertRows->setCurrentIndex(0);
    ShowPart(false);
}

void TConvertRowsSelectView::ShowPart(bool part) {
    m_package.edtConvertRows->setVisible(part);
    m_package.lblSkipRows->setVisible(part);
    m_package.edtSkipRows->setVisible(part);
}

// Returns null when the bound options are of another type. Every caller then does nothing.
TConvertRowsSelectOptions* TConvertRowsSelectController::Typed() const {
    return dynamic_cast<TConvertRowsSelectOptions*>(m_options);
}

void TConvertRowsSelectController::CreateView() {
    SetView(std::make_unique<TConvertRowsSelectView>(PackageAs<TConvertRowsSelectUIPackage>("TConvertRowsSelectUIPackage")));
}

void TConvertRowsSelectController::SaveOptions() {
    TConvertRowsSelectOptions* options = Typed();
    if (!options) return;
    // This cast relies on CreateView having installed a TConvertRowsSelectView.
    const TConvertRowsSelectUIPackage& p = static_cast<TConvertRowsSelectView*>(View())->Package();
    const QString type = p.cbbConvertRows->currentText();
    options->LoadRowsType = type.toStdString();
    // The count is stored only when the type is not exactly "All". Otherwise 0 is stored, so a
    // stale number from the hidden spin box is not saved.
    options->LoadRows = type != QLatin1String("All") ? p.edtConvertRows->value() : 0;
    options->SkipRows = p.edtSkipRows->value();
}

void TConvertRowsSelectController::LoadOptions() {
    TConvertRowsSelectOptions* options = Typed();
    if (!options) return;
    auto& view = *static_cast<TConvertRowsSelectView*>(View());
    const TMuteGuard muted(view);
    const TConvertRowsSelectUIPackage& p = view.Package();
    // An empty type gives -1, which leaves the current entry selected. findText with
    // MatchFixedString ignores case.
    const int at = options->LoadRowsType.empty()
                       ? -1
                       : p.cbbConvertRows->findText(QString::fromStdString(options->LoadRowsType), Qt::MatchFixedString);
    if (at >= 0) p.cbbConvertRows->setCurrentIndex(at);
    // The skip and count fields are shown by the saved text compared case-insensitively with
    // "part", even when no entry matched it.
    view.ShowPart(QString::fromStdString(options->LoadRowsType).toLower() == QLatin1String("part"));
    p.edtConvertRows->setValue(ToSpin(options->LoadRows));
    p.edtSkipRows->setValue(ToSpin(options->SkipRows));
}

// ---------------------------------------------------------------------------------------------
TConvertMiscController::~TConvertMiscController() { QObject::disconnect(m_logFileChanged); }

TConvertMiscOptions* TConvertMiscController::Typed() const { return dynamic_cast<TConvertMiscOptions*>(m_options); }

void TConvertMiscController::CreateView() {
    // The controller keeps no view, so the package is kept here. SaveOptions and LoadOptions do
    // nothing until this has run.
    m_package = &PackageAs<TConvertMiscUIPackage>("TConvertMiscUIPackage");
    // The name cannot be typed in, so it changes only through the edit's other means and through
    // setText.
    m_package->edtLogFile->LineEdit()->setReadOnly(true);
    // The connection is kept because the lambda captures this while its context object is the
    // edit. The destructor disconnects it so the edit cannot call into a destroyed controller.
    m_logFileChanged = QObject::connect(m_package->edtLogFile, &TFileNameEdit::textChanged, m_package->edtLogFile,
                                        [this] { Guarded([this] { TestLogFile(); }); });
    // Builds the day's stem in yyyyMMdd form plus ".log".
    const QString name = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
    // The folder string and the name are joined with no separator added here. setText fires
    // textChanged, so the default name is also tested for writing.
    m_package->edtLogFile->setText(QString::fromStdString(GetUserDataFolder("Ostrella").string()) + name);
}

void TConvertMiscController::TestLogFile() {
    const QString name = m_package->edtLogFile->text();
    // The empty check matters for the failure path below: clearing the name fires textChanged
    // again and lands here, which ends the cycle.
    if (name.isEmpty()) return;
    // Appending proves the file can be written and keeps what earlier runs wrote into it.
    std::FILE* file = std::fopen(name.toLocal8Bit().constData(), "a");
    if (file != nullptr) {
        std::fclose(file);
        return;
    }
    // errno is read right after the failed fopen, before other calls can overwrite it.
    const QString error = QString::fromLocal8Bit(std::strerror(errno));
    Prompt().Inform(QStringLiteral("Can not create log file \"") + name + QStringLiteral("\": ") + error +
                    QStringLiteral(", please select another file."));
    m_package->edtLogFile->setText(QString());
}

void TConvertMiscController::SaveOptions() {
    TConvertMiscOptions* options = Typed();
    if (!options || !m_package) return;
    // Without the optional check box, AbsentAsNull keeps whatever value the options already hold.
    options->ErrorsToAllow = m_package->edtErrorsToAllow->value();
    options->LogFile = m_package->edtLogFile->text().toStdString();
    if (m_package->chkAbsentAsNull) options->AbsentAsNull = m_package->chkAbsentAsNull->isChecked();
}

void TConvertMiscController::LoadOptions() {
    TConvertMiscOptions* options = Typed();
    if (!options || !m_package) return;
    // Clamped through ToSpin, so a negative limit shows as 0.
    m_package->edtErrorsToAllow->setValue(ToSpin(options->ErrorsToAllow));
    m_package->edtLogFile->setText(QString::fromStdString(options->LogFile));
    if (m_package->chkAbsentAsNull) m_package->chkAbsentAsNull->setChecked(options->AbsentAsNull);
}

// ---------------------------------------------------------------------------------------------
int TPreviewModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: any valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TPreviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns; }

// The tooltip role returns the same text as display, so a cell cut at the width cap shows its
// whole value on hover.
QVariant TPreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    return Cell(index.row(), index.column());
}

QVariant TPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal headers carry text. Vertical sections come back empty.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    return Header(section);
}

// Headers are padded up to the new count but never trimmed. After SetHeader(6) and then Reset(4),
// seven header entries remain.
void TPreviewModel::Reset(int columns, std::vector<QStringList> rows) {
    beginResetModel();
    m_columns = columns;
    while (m_headers.size() < columns) m_headers << QString();
    m_rows = std::move(rows);
    endResetModel();
}

// Grows the list as needed. SetHeader(5, …) on an empty list pads it to six entries.
void TPreviewModel::SetHeader(int column, const QString& text) {
    while (m_headers.size() <= column) m_headers << QString();
    m_headers[column] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

// A column past the list's end reads as an empty header.
QString TPreviewModel::Header(int column) const { return column < m_headers.size() ? m_headers[column] : QString(); }

// Rows out of range and cells missing from a short row both read as empty strings.
QString TPreviewModel::Cell(int row, int column) const {
    if (row < 0 || row >= rowCount()) return {};
    const QStringList& cells = m_rows[static_cast<std::size_t>(row)];
    return column < cells.size() ? cells[column] : QString();
}

// ---------------------------------------------------------------------------------------------
void TGridPreviewController::CreateView() {
    // The model is parented to the grid, so the grid owns it and deletes it.
    m_grid = PackageAs<TGridPreviewUIPackage>("TGridPreviewUIPackage").grdPreview;
    m_model = new TPreviewModel(m_grid);
    m_grid->setModel(m_model);
    // A minimum section size of 0 keeps the header from raising the widths set below, such as the
    // 20-pixel floor of the row-number column.
    m_grid->horizontalHeader()->setMinimumSectionSize(0);
}

// m_dest stays null when the options are not a TTableDestOptions. FillHeader then does nothing.
void TGridPreviewController::SetOptions(TDataConvertModel* options) {
    TDataConvertController::SetOptions(options);
    m_dest = dynamic_cast<TTableDestOptions*>(options);
}

void TGridPreviewController::SetSourceOptions(TDataConvertModel* options) {
    m_source = dynamic_cast<TSourceOptions*>(options);
}

void TGridPreviewController::Widen(int column, const QString& text) {
    const QFont font = m_grid->font();
    // pointSize() is -1 for a font sized in pixels, so pixelSize() is used instead.
    const int size = font.pointSize() > 0 ? font.pointSize() : font.pixelSize();
    m_grid->setColumnWidth(column, PreviewColumnWidth(m_grid->columnWidth(column), size, static_cast<int>(text.size())));
}

void TGridPreviewController::FillRows() {
    // Without a source or with no source columns, the grid shows just the number column and one
    // empty 64-pixel column.
    const int sourceColumns = m_source ? m_source->OriginColumnCount() : 0;
    if (sourceColumns == 0) {
        m_model->Reset(2, {});
        m_grid->setColumnWidth(1, 64);
        return;
    }
    std::vector<QStringList> rows;
    const auto& samples = m_source->SampleRows();
    // At most the first 10 sample rows are shown.
    const std::size_t count = std::min<std::size_t>(samples.size(), 10);
    for (std::size_t r = 0; r < count; ++r) {
        QStringList cells;
        // Column 0 numbers the rows from 1.
        cells << QString::number(r + 1);
        for (int c = 0; c < sourceColumns; ++c) {
            const auto& sample = samples[r];
            // A sample row shorter than the source column count is padded with empty cells.
            cells << (static_cast<std::size_t>(c) < sample.size() ? QString::fromStdString(sample[static_cast<std::size_t>(c)])
                                                                  : QString());
        }
        rows.push_back(std::move(cells));
    }
    m_model->Reset(sourceColumns + 1, std::move(rows));
    // Each source column is unhidden and reset to 64 pixels, then grown to fit its header.
    // LoadOptions and FieldMapChanged hide columns again afterwards, while SourceChanged leaves
    // all of them shown.
    for (int c = 1; c <= sourceColumns; ++c) {
        m_grid->setColumnHidden(c, false);
        m_grid->setColumnWidth(c, 64);
        Widen(c, m_model->Header(c));
    }
    // The number column is at least 20 pixels wide, or the width of "000" if that is larger.
    if (count > 0) m_grid->setColumnWidth(0, std::max(20, m_grid->fontMetrics().horizontalAdvance(QStringLiteral("000"))));
    // Widen only grows a column, so each ends at the widest of its header and cells under the cap.
    // With font size 9 and texts of lengths 5, 12 and 8, the width becomes 108.
    for (int r = 0; r < m_model->rowCount(); ++r)
        for (int c = 1; c <= sourceColumns; ++c) Widen(c, m_model->Cell(r, c));
}

void TGridPreviewController::FillHeader() {
    if (!m_source || !m_dest) return;
    // m is the number of mapped fields and n the number of source columns.
    const int m = static_cast<int>(m_dest->ItemCount());
    const int n = m_source->OriginColumnCount();
    // A position outside [0, m) yields an empty name.
    const auto fieldAt = [this, m](int position) {
        return position >= 0 && position < m ? QString::fromStdString(m_dest->FieldNameOf(static_cast<std::size_t>(position)))
                                             : QString();
    };
    // With equal counts, column i takes the field at its selected position. When that position is
    // -1 it takes field i instead.
    if (m == n) {
        for (int i = 0; i < m; ++i) {
            const int position = m_source->SelectedPositionOf(i);
            const QString header = fieldAt(position >= 0 ? position : i);
            m_model->SetHeader(i + 1, header);
            Widen(i + 1, header);
        }
    } else if (m > 0 && n > 0) {
        for (int i = 0; i < n; ++i) {
            QString header;
            if (m_source->IsColumnSelected(i)) header = fieldAt(m_source->SelectedPositionOf(i));
            m_model->SetHeader(i + 1, header);
            Widen(i + 1, header);
        }
    }
}

void TGridPreviewController::HideUnselected() {
    if (!m_source) return;
    // An empty selection means every column is shown.
    const bool selection = !m_source->SelectedColumns().empty();
    // The column must also exist in the model; index 0 is the number column.
    for (int i = 0; i < m_source->OriginColumnCount() && i + 1 < m_model->columnCount(); ++i)
        m_grid->setColumnHidden(i + 1, selection && !m_source->IsColumnSelected(i));
}

void TGridPreviewController::LoadOptions() {
    // The header comes first because FillRows widens each column to Model().Header(c).
    // HideUnselected comes last because FillRows unhides every column.
    FillHeader();
    FillRows();
    HideUnselected();
}

void TGridPreviewController::SourceChanged() { FillRows(); }

void TGridPreviewController::FieldMapChanged() {
    FillHeader();
    HideUnselected();
}

// The index counts model columns, with 0 being the row numbers.
void TGridPreviewController::ShowColumn(int index) {
    if (index < 0 || index >= m_model->columnCount()) return;
    m_grid->selectColumn(index);
    int total = 0;
    for (int c = 0; c < m_model->columnCount(); ++c) total += m_grid->columnWidth(c);
    // Scrolls only when the columns overflow. The column's viewport position plus the current
    // scroll value is its absolute offset, so it lands at the left edge.
    if (total > m_grid->viewport()->width()) m_grid->horizontalScrollBar()->setValue(m_grid->columnViewportPosition(index) + m_grid->horizontalScrollBar()->value());
}

}  // namespace ostrella::ui
