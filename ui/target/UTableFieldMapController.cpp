// The column map of the table wizards.
#include "ui/target/UTableFieldMapController.h"

#include <QCheckBox>
#include <QPushButton>

#include <algorithm>
#include <unordered_map>

#include "source/USourceOptions.h"
#include "ui/kit/UPrompt.h"
#include "ui/target/UFieldMapModel.h"
#include "util/UErrors.h"
#include "util/UStringUtils.h"
#include "util/UUnicode.h"
#include "values/UDateFormatMatcher.h"
#include "writer/UTableDestOptions.h"

namespace ostrella::ui {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

bool IsKeyedLoadType(const std::string& loadType) {
    const std::string t = LowerCase(loadType);
    return t == "update" || t == "upsert";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void TFieldMapUIPackage::Bind(QWidget& form) {
    // The grid and both buttons are required on the form, while cbMapColumns may be missing; in
    // that case MapOn treats the map as always switched on and no toggle handler is registered.
    grdFields = Required<TFieldMapGrid>(form, QStringLiteral("grdFields"));
    btnSelectAll = Required<QPushButton>(form, QStringLiteral("btnSelectAll"));
    btnSelectNone = Required<QPushButton>(form, QStringLiteral("btnSelectNone"));
    cbMapColumns = Optional<QCheckBox>(form, QStringLiteral("cbMapColumns"));
}

// ---------------------------------------------------------------------------------------------
TTableFieldMapView::TTableFieldMapView(TFieldMapUIPackage& package) : m_package(package) {
    TFieldMapModel& model = Model();
    model.setObjectName(QStringLiteral("grdFieldsModel"));
    // Only an edit in the table-field column calls OnFieldPicked, and that happens before
    // NotifyChange, so a format proposed for the picked field is already in the row when listeners
    // hear of the change.
    RegisterEvent(&model, QStringLiteral("OnEdited"), &TFieldMapModel::edited, [this] {
        TFieldMapModel& m = Model();
        if (m.EditedColumn() == TFieldMapModel::colTableField && OnFieldPicked) OnFieldPicked(m.EditedRow());
        NotifyChange(m_package.grdFields);
    });
    RegisterEvent(package.btnSelectAll, QStringLiteral("OnClick"), &QPushButton::clicked, [this] { SelectAll(true); });
    RegisterEvent(package.btnSelectNone, QStringLiteral("OnClick"), &QPushButton::clicked, [this] { SelectAll(false); });
    if (package.cbMapColumns) {
        // Unticking cbMapColumns hides the grid and both select buttons; Validate, SaveOptions and
        // ValidateOptions then skip the map entirely.
        RegisterEvent(package.cbMapColumns, QStringLiteral("OnClick"), &QCheckBox::toggled, [this] {
            const bool on = m_package.cbMapColumns->isChecked();
            m_package.grdFields->setVisible(on);
            m_package.btnSelectAll->setVisible(on);
            m_package.btnSelectNone->setVisible(on);
            NotifyChange(m_package.cbMapColumns);
        });
    }
}

TFieldMapModel& TTableFieldMapView::Model() const { return m_package.grdFields->Model(); }

bool TTableFieldMapView::MapOn() const { return m_package.cbMapColumns == nullptr || m_package.cbMapColumns->isChecked(); }

void TTableFieldMapView::Focus(int row, int column) const {
    m_package.grdFields->setFocus();
    // A negative row only gives the grid the focus and leaves its current cell where it was;
    // Validate uses this when no row is ticked at all.
    if (row >= 0) m_package.grdFields->setCurrentIndex(Model().index(row, column));
}

// Three passes in a fixed order: some row ticked, each ticked row has a field, and no two ticked
// rows share a field; the first failure reports, focuses and returns false.
bool TTableFieldMapView::Validate() {
    if (!MapOn()) return true;
    const auto& rows = Model().Rows();
    const int count = static_cast<int>(rows.size());
    const auto at = [&rows](int i) -> const TFieldMapRow& { return rows[static_cast<std::size_t>(i)]; };
    int first = -1;
    for (int i = 0; i < count && first < 0; ++i)
        if (at(i).include) first = i;
    if (first < 0) {
        Prompt().Inform(QStringLiteral("please select table fields."));
        Focus(-1, 0);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        // The field is trimmed first, so a ticked row whose field is only spaces fails as
        // unconfigured.
        if (at(i).include && at(i).field.trimmed().isEmpty()) {
            Prompt().Inform(QStringLiteral("please config field #") + QString::number(i + 1));
            Focus(i, TFieldMapModel::colTableField);
            return false;
        }
    }
    // Only ticked rows are compared, case-insensitively, and j runs over every other row, so the
    // lower row is always i: with rows at indexes 1 and 4 both mapped to "ID", i=1 meets j=4 and
    // the message reads "field #5 should not same as field #2", focusing row 5.
    for (int i = 0; i < count; ++i) {
        if (!at(i).include) continue;
        for (int j = 0; j < count; ++j) {
            if (j == i || !at(j).include) continue;
            if (at(j).field.compare(at(i).field, Qt::CaseInsensitive) == 0) {
                Prompt().Inform(QStringLiteral("field #") + QString::number(j + 1) +
                                QStringLiteral(" should not same as field #") + QString::number(i + 1) +
                                QStringLiteral(" please change it."));
                Focus(j, TFieldMapModel::colTableField);
                return false;
            }
        }
    }
    return true;
}

void TTableFieldMapView::AfterSetFormats() {
    // With no format choices, for example when no destination options are set, the format column
    // is hidden.
    m_package.grdFields->setColumnHidden(TFieldMapModel::colFormat, Model().FormatChoices.isEmpty());
}

QString TTableFieldMapView::GetTableField(int row) const { return Model().Rows().at(static_cast<std::size_t>(row)).field; }

// Matching is case-insensitive but the pick list's spelling is stored: "customer_id" becomes
// "CUSTOMER_ID" when the list holds that name, and a name not in the list clears the cell.
void TTableFieldMapView::SetTableField(int row, const QString& name) {
    const QStringList& names = Model().FieldNames;
    QString field;
    for (const QString& candidate : names)
        if (candidate.compare(name, Qt::CaseInsensitive) == 0) {
            field = candidate;
            break;
        }
    Model().Row(row).field = field;
}

void TTableFieldMapView::SelectAll(bool on) {
    // Every row is changed first, then the model is refreshed once and a single change is
    // reported.
    for (int i = 0; i < Model().rowCount(); ++i) Model().Row(i).include = on;
    Model().Refresh();
    NotifyChange(m_package.grdFields);
}

// ---------------------------------------------------------------------------------------------
TTableFieldMapController::TTableFieldMapController() {
    // Both callbacks read m_dest when the matcher calls them, not when it is built, so options set
    // later through SetOptions are seen; with no options the date-field test answers false.
    m_matcher = std::make_unique<TTableDateFormatMatcher>(
        [this]() -> TDateFormatParser* {
            // Without a table there is nothing to format for.
            if (!m_dest || m_dest->TableStruct().TableName.empty()) return nullptr;
            return &m_dest->TableStruct().DateFormatParser();
        },
        [this](std::string_view field) { return m_dest && m_dest->TableStruct().IsDateField(field); });
}

TTableFieldMapController::~TTableFieldMapController() = default;

void TTableFieldMapController::CreateView() {
    auto view = std::make_unique<TTableFieldMapView>(PackageAs<TFieldMapUIPackage>("TFieldMapUIPackage"));
    // Picking a field proposes a date format for that row and refreshes the grid so the new format
    // shows.
    view->OnFieldPicked = [this](int row) {
        ProposeFormat(row);
        MapView().Model().Refresh();
    };
    SetView(std::move(view));
    MapView().AfterSetFormats();
}

void TTableFieldMapController::SetOptions(TDataConvertModel* options) {
    // A null options pointer is accepted and clears m_dest; a non-null one of another type throws
    // before the base class or m_dest is touched.
    auto* typed = dynamic_cast<TTableDestOptions*>(options);
    if (options && !typed)
        throw EOstrellaError(CastErrorText("TDataConvertModel", "TTableDestOptions", options->ClassName()));
    TDataConvertController::SetOptions(options);
    m_dest = typed;
}

void TTableFieldMapController::SetSourceOptions(TDataConvertModel* options) {
    // Unlike SetOptions, a model of the wrong type is not rejected here; m_source simply becomes
    // null, which FillRows, AutoMap and SaveOptions treat as having no source.
    m_source = dynamic_cast<TSourceOptions*>(options);
}

void TTableFieldMapController::FillRows() {
    // The rows are built anew, one per origin column with only the column name set, so earlier
    // ticks, fields and formats are dropped; without a source the grid is left empty.
    std::vector<TFieldMapRow> rows;
    if (m_source) {
        rows.reserve(m_source->OriginColumnNames().size());
        for (const auto& name : m_source->OriginColumnNames()) {
            TFieldMapRow row;
            row.column = Q(name);
            rows.push_back(std::move(row));
        }
    }
    MapView().Model().SetRows(std::move(rows));
}

void TTableFieldMapController::FillPickList() {
    TFieldMapModel& model = MapView().Model();
    model.FieldNames.clear();
    model.FormatChoices.clear();
    if (m_dest) {
        for (const auto& name : m_dest->TableStruct().AllFieldNames) model.FieldNames << Q(name);
        for (const auto& format : DateFormatChoices(m_matcher.get())) model.FormatChoices << Q(format);
    }
    MapView().AfterSetFormats();
}

void TTableFieldMapController::ProposeFormat(int row) {
    TFieldMapRow& r = MapView().Model().Row(row);
    // The proposal overwrites the row's format, and the row index is passed as the column's
    // position within the sample rows.
    if (!m_source || r.field.isEmpty()) return;
    r.format = Q(MatchDateFormat(m_matcher.get(), r.field.toStdString(), static_cast<std::size_t>(row),
                                 m_source->SampleRows()));
}

void TTableFieldMapController::AutoMap() {
    TFieldMapModel& model = MapView().Model();
    const int rows = model.rowCount();
    const QStringList& fields = model.FieldNames;
    // Mapping is skipped, leaving the rows as they are, when the table has no fields, the grid has
    // no rows, there is no source, or the source has fewer origin columns than the grid has rows.
    if (fields.isEmpty() || rows == 0 || !m_source || m_source->OriginColumnCount() < rows) return;
    std::unordered_map<std::string, QString> byName;
    // Keys are case-folded table field names; emplace keeps the first field when two names fold to
    // the same key.
    for (const QString& field : fields) byName.emplace(FoldCase(field.toStdString()), field);
    const auto find = [&byName](const QString& name) -> QString {
        const auto it = byName.find(FoldCase(name.toStdString()));
        return it == byName.end() ? QString() : it->second;
    };
    for (int i = 0; i < rows; ++i) {
        TFieldMapRow& row = model.Row(i);
        row.field.clear();
        row.format.clear();
        // Each row is reset before matching: field and format are cleared and the NULLIF text is
        // set to "NULL".
        row.nullIf = QStringLiteral("NULL");
        const QString name = row.column.trimmed();
        QString field = find(name);
        if (field.isEmpty()) {
            // A second try with '.', ':', '\' and '/' replaced by '_', so a column named
            // "order.id" can match the field "order_id".
            QString replaced = name;
            for (const QChar c : {QLatin1Char('.'), QLatin1Char(':'), QLatin1Char('\\'), QLatin1Char('/')})
                replaced.replace(c, QLatin1Char('_'));
            field = find(replaced);
        }
        // Position is used as a last resort only when there are exactly as many table fields as
        // rows: row i then takes field i.
        if (field.isEmpty() && fields.size() == rows) field = fields[i];
        row.field = field;
        if (!field.isEmpty()) ProposeFormat(i);
    }
    model.Refresh();
}

void TTableFieldMapController::SourceChanged() {
    FillRows();
    AutoMap();
}

void TTableFieldMapController::DestChanged() {
    // The options are prepared before the refill, as LoadOptions also does when TableStruct has no
    // table name, since FillPickList and the matcher read TableStruct.
    if (m_dest) m_dest->PrepareConvert();
    FillRows();
    FillPickList();
    AutoMap();
}

void TTableFieldMapController::SaveOptions() {
    if (!m_dest || !m_source || !MapView().MapOn()) return;
    // The source selection and the destination items are cleared and rebuilt in row order, so the
    // n-th selected column pairs with the n-th item, which is the pairing LoadOptions reads back.
    m_source->SelectedColumns().clear();
    m_source->SelectedColumnNames().clear();
    m_dest->ClearItems();
    const auto& rows = MapView().Model().Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TFieldMapRow& row = rows[i];
        // A ticked row still without a field is left out until it has one (Next checks it).
        if (!row.include || row.field.isEmpty()) continue;
        m_source->AddSelectedColumn(static_cast<int>(i), row.column.toStdString());
        m_dest->AddItem({row.field.toStdString(), row.format.toStdString(), row.nullIf.toStdString(), false});
    }
}

void TTableFieldMapController::LoadOptions() {
    const TMuteGuard muted(MapView());
    // The options are prepared only when TableStruct has no table name yet while the options name
    // one, ignoring surrounding spaces.
    if (m_dest && m_dest->TableStruct().TableName.empty() && !Trim(m_dest->TableOptions().TableName).empty())
        m_dest->PrepareConvert();
    FillRows();
    FillPickList();
    if (!m_dest || !m_source) return;
    TFieldMapModel& model = MapView().Model();
    const int rows = model.rowCount();
    // When the source has no selected columns, every row is ticked; otherwise only the selected
    // ones are.
    const bool selection = !m_source->SelectedColumns().empty();
    const std::size_t items = m_dest->ItemCount();
    int ticked = 0;
    for (int j = 0; j < rows; ++j) {
        TFieldMapRow& row = model.Row(j);
        if (selection && !m_source->IsColumnSelected(j)) {
            row.include = false;
            row.field.clear();
            continue;
        }
        row.include = true;
        if (items == 0) continue;
        // By default items are paired in ticked order: with five rows, rows 0, 2 and 3 ticked and
        // three items, row 0 gets item 0, row 2 item 1 and row 3 item 2. With at least as many
        // items as rows, the row's selected position is used instead, falling back to the row
        // index when that position is negative.
        int item = ticked++;
        if (items >= static_cast<std::size_t>(rows)) {
            const int position = m_source->SelectedPositionOf(j);
            item = position >= 0 ? position : j;
        }
        // An item index outside the stored items leaves the row ticked but without a field, so
        // Validate will ask for one.
        if (item < 0 || static_cast<std::size_t>(item) >= items) continue;
        const auto at = static_cast<std::size_t>(item);
        MapView().SetTableField(j, Q(m_dest->FieldNameOf(at)));
        row.format = Q(m_dest->DateFormatOf(at));
        row.nullIf = Q(m_dest->NullIfOf(at));
    }
    model.Refresh();
}

bool TTableFieldMapController::ValidateOptions() {
    if (!m_dest || !MapView().MapOn()) return true;
    const TDestTableOptions& table = m_dest->TableOptions();
    // Only a load type of update or upsert, in any letter case, needs its key fields to be mapped.
    if (!IsKeyedLoadType(table.LoadType)) return true;
    const auto& rows = MapView().Model().Rows();
    // UpdateKey is split on commas with empty parts skipped and each part trimmed, so "ID, Code"
    // checks "ID" and "Code"; each must equal the field of some ticked row exactly, including
    // letter case.
    for (const QString& part : Q(table.UpdateKey).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString key = part.trimmed();
        const bool mapped = std::any_of(rows.begin(), rows.end(),
                                        [&key](const TFieldMapRow& row) { return row.include && row.field == key; });
        if (!mapped) {
            Prompt().Inform(QStringLiteral("Please check Update Key: ") + key);
            return false;
        }
    }
    return true;
}

}  // namespace ostrella::ui
