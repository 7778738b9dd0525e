/*
 * Runs a modal dialog where the user sets a schema, a table name, column rows and index rows,
 * previews the SQL and creates the table. The caller hands in a dictionary for the schema list and
 * a creator that supplies types, name checks and the SQL. It then fills the grids with
 * SetProposedColumns or ShowTableInfo, both of which clear them first. OK commits any open cell
 * edit, runs Validate, turns the rows into a TTableInfo with BuildTableInfo and lends it to the
 * creator only while the table is made; the outcome and the SQL go to a message form.
 */
#include "ui/schema/UCreateTableDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "logging/ULog.h"
#include "schema/UDBDictionary.h"
#include "schema/UTableCreator.h"
#include "schema/UTableInfo.h"
#include "ui/kit/UPrompt.h"
#include "ui/schema/UCreateTableGridModel.h"
#include "ui/schema/USqlMessageForm.h"
#include "ui/sql/USqlHighlighter.h"
#include "util/UUnicode.h"

namespace ostrella::ui {

namespace {

// These are compared by value as well as shown. kAutoDetect is put first in the field-type box by
// SetCreator, the index-type cells hold kUnique or kNonUnique, and the view button's text names
// the view currently on screen.
const QString kAutoDetect = QStringLiteral("Auto Detect");
const QString kUnique = QStringLiteral("UNIQUE");
const QString kNonUnique = QStringLiteral("NON_UNIQUE");
const QString kViewSql = QStringLiteral("View SQL");
const QString kViewForm = QStringLiteral("View Form");

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Both grids share one setup. A single cell is current at a time, and typing or a click on the
// selected cell opens its editor. Tab leaves the grid instead of walking its cells, so the
// dialog's tab order holds. Rows are the font height plus 10 pixels tall.
QTableView* NewGrid(QWidget* parent, const QString& name, const QString& accessibleName, TCreateTableGridModel* model) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setAccessibleName(accessibleName);
    grid->setModel(model);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    grid->setTabKeyNavigation(false);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 10);
    grid->horizontalHeader()->setHighlightSections(false);
    return grid;
}

QPushButton* NewButton(QWidget* parent, const QString& name, const QString& caption, const QString& hint) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    // Without auto-default, a focused row button does not take Enter, which stays with the default
    // OK button.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// Derives the next candidate name for UniqueFieldName, keeping the last 4 positions for a
// zero-padded "_NNN" counter. When the name already reaches into those positions and they read as
// "_" plus a number, that number is raised; otherwise the counter starts at 1. With maxLength 12,
// "Name" gives "Name_001", "Name_001" gives "Name_001_001" and that gives "Name_001_002". With
// maxLength of at least 4 and a counter up to 999, the result fits in maxLength code points.
std::string NextFieldName(const std::string& name, int maxLength) {
    // Works in UCS-4 code points, so the cut never splits a surrogate pair.
    const QList<uint> chars = Q(name).toUcs4();
    const qsizetype keep = std::max(0, maxLength - 4);
    QString head = name.empty() ? QString() : QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.data()),
                                                                  std::min(keep, chars.size()));
    int number = 1;
    if (chars.size() > keep) {
        const QString cut = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.data() + keep), chars.size() - keep);
        bool isNumber = false;
        const int written = cut.mid(1).toInt(&isNumber);
        // Only a tail past the kept head that is "_" followed by a number of 0 or more continues
        // the count; a tail like "_abc", or one without the underscore, restarts at 1.
        if (cut.startsWith(u'_') && cut.size() > 1 && isNumber && written >= 0) number = written + 1;
    }
    return S(head + QStringLiteral("_%1").arg(number, 3, 10, QLatin1Char('0')));
}

TCreateTableDlg::TCreateTableDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CreateTableDlg"));
    setWindowTitle(QStringLiteral("Create Table"));

    m_lblSchema = new QLabel(QStringLiteral("&Schema"), this);
    m_lblSchema->setObjectName(QStringLiteral("lblSchema"));
    m_cbbSchema = new QComboBox(this);
    m_cbbSchema->setObjectName(QStringLiteral("cbbSchema"));
    m_cbbSchema->setMinimumContentsLength(16);
    m_cbbSchema->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_lblSchema->setBuddy(m_cbbSchema);
    auto* lblTableName = new QLabel(QStringLiteral("&Table Name"), this);
    lblTableName->setObjectName(QStringLiteral("lblTableName"));
    m_edtTableName = new QLineEdit(this);
    m_edtTableName->setObjectName(QStringLiteral("edtTableName"));
    lblTableName->setBuddy(m_edtTableName);
    auto* lblFieldType = new QLabel(QStringLiteral("Field T&ype "), this);
    lblFieldType->setObjectName(QStringLiteral("lblFieldTypeMode"));
    m_cbbFieldTypeMode = new QComboBox(this);
    m_cbbFieldTypeMode->setObjectName(QStringLiteral("cbbFieldTypeMode"));
    m_cbbFieldTypeMode->setMinimumContentsLength(14);
    lblFieldType->setBuddy(m_cbbFieldTypeMode);

    // The cc and ic constants used below address these headings by position, so their order and
    // the constants must stay in step; the three Check columns hold flags rather than text.
    m_columns = new TCreateTableGridModel({{QStringLiteral("Field Name")},
                                           {QStringLiteral("Data Type")},
                                           {QStringLiteral("Default ")},
                                           {QStringLiteral("Not Null"), TCreateTableGridModel::TCellKind::Check},
                                           {QStringLiteral("Primary Key"), TCreateTableGridModel::TCellKind::Check},
                                           {QStringLiteral("Auto Increament"), TCreateTableGridModel::TCellKind::Check}},
                                          this);
    m_indexes = new TCreateTableGridModel(
        {{QStringLiteral("Index Name")}, {QStringLiteral("Columns")}, {QStringLiteral("Index Type")}}, this);
    // The data-type list is filled from the creator in SetCreator; the index-type list is fixed to
    // the two values that ShowTableInfo writes and BuildTableInfo compares.
    m_dataTypeDelegate = new TComboBoxDelegate(true, this);
    m_indexTypeDelegate = new TComboBoxDelegate(false, this);
    m_indexTypeDelegate->SetItems({kUnique, kNonUnique});
    m_checkDelegate = new TCheckBoxDelegate(this);

    m_views = new QStackedWidget(this);
    m_pgcTable = new QTabWidget(m_views);
    m_pgcTable->setObjectName(QStringLiteral("pgcTable"));
    m_pgcTable->setAccessibleName(QStringLiteral("Columns and indexes"));

    auto* columnsPage = new QWidget(m_pgcTable);
    m_grdColumns = NewGrid(columnsPage, QStringLiteral("grdColumns"), QStringLiteral("Columns"), m_columns);
    m_grdColumns->setItemDelegateForColumn(ccDataType, m_dataTypeDelegate);
    // Widths are counted in average characters so they scale with the dialog font.
    const int charWidth = fontMetrics().averageCharWidth();
    m_grdColumns->setColumnWidth(ccFieldName, charWidth * 28);
    m_grdColumns->setColumnWidth(ccDataType, charWidth * 22);
    m_grdColumns->setColumnWidth(ccDefault, charWidth * 18);
    for (int c : {ccNotNull, ccPrimaryKey, ccAutoIncrement}) {
        m_grdColumns->setItemDelegateForColumn(c, m_checkDelegate);
        m_grdColumns->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    m_btnInsertColumn = NewButton(columnsPage, QStringLiteral("btnInsertColumn"), QStringLiteral("&Insert Column"),
                                  QStringLiteral("Insert Column"));
    m_btnDeleteColumn = NewButton(columnsPage, QStringLiteral("btnDeleteColumn"), QStringLiteral("&Delete Column"),
                                  QStringLiteral("Delete Column"));
    auto* columnButtons = new QVBoxLayout;
    columnButtons->addWidget(m_btnInsertColumn);
    columnButtons->addWidget(m_btnDeleteColumn);
    columnButtons->addStretch();
    auto* columnsLayout = new QHBoxLayout(columnsPage);
    columnsLayout->addWidget(m_grdColumns, 1);
    columnsLayout->addLayout(columnButtons);
    m_pgcTable->addTab(columnsPage, QStringLiteral("Columns"));

    auto* indexesPage = new QWidget(m_pgcTable);
    m_grdIndexes = NewGrid(indexesPage, QStringLiteral("grdIndexes"), QStringLiteral("Indexes"), m_indexes);
    m_grdIndexes->setItemDelegateForColumn(icIndexType, m_indexTypeDelegate);
    m_grdIndexes->setColumnWidth(icIndexName, charWidth * 30);
    m_grdIndexes->setColumnWidth(icColumns, charWidth * 40);
    m_grdIndexes->horizontalHeader()->setStretchLastSection(true);
    m_btnInsertIndex = NewButton(indexesPage, QStringLiteral("btnInsertIndex"), QStringLiteral("I&nsert Index"),
                                 QStringLiteral("Insert Index"));
    m_btnDeleteIndex = NewButton(indexesPage, QStringLiteral("btnDeleteIndex"), QStringLiteral("D&elete Index"),
                                 QStringLiteral("Delete Index"));
    auto* indexButtons = new QVBoxLayout;
    indexButtons->addWidget(m_btnInsertIndex);
    indexButtons->addWidget(m_btnDeleteIndex);
    indexButtons->addStretch();
    auto* indexesLayout = new QHBoxLayout(indexesPage);
    indexesLayout->addWidget(m_grdIndexes, 1);
    indexesLayout->addLayout(indexButtons);
    m_pgcTable->addTab(indexesPage, QStringLiteral("Indexes"));

    m_edtSql = new QPlainTextEdit(m_views);
    m_edtSql->setObjectName(QStringLiteral("edtSql"));
    m_edtSql->setAccessibleName(QStringLiteral("SQL"));
    m_edtSql->setReadOnly(true);
    m_edtSql->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edtSql->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    new TSqlHighlighter(m_edtSql->document());
    // Page 0 of the stack is the form and page 1 the SQL text; ShowsSql tells them apart by the
    // current widget.
    m_views->addWidget(m_pgcTable);
    m_views->addWidget(m_edtSql);

    m_btnView = new QToolButton(this);
    m_btnView->setObjectName(QStringLiteral("btnView"));
    // With MenuButtonPopup, the main part emits clicked, which is handled below as a toggle, while
    // the arrow opens the menu of both views.
    m_btnView->setPopupMode(QToolButton::MenuButtonPopup);
    m_btnView->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_btnView->setText(kViewForm);
    m_btnView->setAccessibleName(QStringLiteral("View"));
    m_btnView->setFocusPolicy(Qt::StrongFocus);
    auto* viewMenu = new QMenu(m_btnView);
    viewMenu->setObjectName(QStringLiteral("pmView"));
    QAction* actViewSql = viewMenu->addAction(kViewSql);
    actViewSql->setObjectName(QStringLiteral("actViewSql"));
    QAction* actViewForm = viewMenu->addAction(kViewForm);
    actViewForm->setObjectName(QStringLiteral("actViewForm"));
    m_btnView->setMenu(viewMenu);
    m_btnOK = new QPushButton(QStringLiteral("OK"), this);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    // As the default button, OK is pressed by Enter anywhere in the dialog.
    m_btnOK->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->setAutoDefault(false);

    m_sqlMessage = new TSqlMessageForm(this);

    auto* top = new QGridLayout;
    top->addWidget(m_lblSchema, 0, 0);
    top->addWidget(m_cbbSchema, 0, 1);
    top->addWidget(lblTableName, 0, 2);
    top->addWidget(m_edtTableName, 0, 3);
    top->addWidget(lblFieldType, 1, 0);
    top->addWidget(m_cbbFieldTypeMode, 1, 1);
    top->setColumnStretch(3, 1);
    top->setColumnMinimumWidth(2, 12);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_btnView);
    bottom->addStretch();
    bottom->addWidget(m_btnOK);
    bottom->addWidget(m_btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_views, 1);
    layout->addLayout(bottom);

    // The order runs through the top row, the tab bar, each grid before its own buttons, the SQL
    // view, then the bottom buttons.
    setTabOrder(m_cbbSchema, m_edtTableName);
    setTabOrder(m_edtTableName, m_cbbFieldTypeMode);
    setTabOrder(m_cbbFieldTypeMode, m_pgcTable);
    setTabOrder(m_pgcTable, m_grdColumns);
    setTabOrder(m_grdColumns, m_btnInsertColumn);
    setTabOrder(m_btnInsertColumn, m_btnDeleteColumn);
    setTabOrder(m_btnDeleteColumn, m_grdIndexes);
    setTabOrder(m_grdIndexes, m_btnInsertIndex);
    setTabOrder(m_btnInsertIndex, m_btnDeleteIndex);
    setTabOrder(m_btnDeleteIndex, m_edtSql);
    setTabOrder(m_edtSql, m_btnView);
    setTabOrder(m_btnView, m_btnOK);
    setTabOrder(m_btnOK, m_btnCancel);

    // Ctrl+Ins and Ctrl+Del in a grid insert and delete rows (Del alone stays the cell's).
    const auto shortcut = [this](QTableView* grid, const QKeySequence& keys, void (TCreateTableDlg::*action)()) {
        // The shortcut is bound to one grid with WidgetWithChildrenShortcut, so the keys act only
        // while focus is inside that grid, an open editor included, and each grid reaches only its
        // own rows. The m_viewOnly test matters because view-only mode hides the row buttons but
        // leaves these shortcuts in place.
        auto* s = new QShortcut(keys, grid, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, [this, action] {
            if (!m_viewOnly) (this->*action)();
        });
    };
    shortcut(m_grdColumns, QKeySequence(Qt::CTRL | Qt::Key_Insert), &TCreateTableDlg::InsertColumn);
    shortcut(m_grdColumns, QKeySequence(Qt::CTRL | Qt::Key_Delete), &TCreateTableDlg::DeleteColumn);
    shortcut(m_grdIndexes, QKeySequence(Qt::CTRL | Qt::Key_Insert), &TCreateTableDlg::InsertIndex);
    shortcut(m_grdIndexes, QKeySequence(Qt::CTRL | Qt::Key_Delete), &TCreateTableDlg::DeleteIndex);

    // These connections need no view-only test, because SetViewOnly hides all four buttons.
    connect(m_btnInsertColumn, &QPushButton::clicked, this, &TCreateTableDlg::InsertColumn);
    connect(m_btnDeleteColumn, &QPushButton::clicked, this, &TCreateTableDlg::DeleteColumn);
    connect(m_btnInsertIndex, &QPushButton::clicked, this, &TCreateTableDlg::InsertIndex);
    connect(m_btnDeleteIndex, &QPushButton::clicked, this, &TCreateTableDlg::DeleteIndex);
    connect(m_btnOK, &QPushButton::clicked, this, &TCreateTableDlg::accept);
    connect(m_btnCancel, &QPushButton::clicked, this, &TCreateTableDlg::reject);
    connect(actViewSql, &QAction::triggered, this, &TCreateTableDlg::ViewSql);
    connect(actViewForm, &QAction::triggered, this, &TCreateTableDlg::ViewForm);
    // The button itself switches to the other view; its menu names both.
    connect(m_btnView, &QToolButton::clicked, this, [this] { ShowsSql() ? ViewForm() : ViewSql(); });
    // activated fires only on a user choice, so ClearGrids setting index 0 does not rewrite the
    // types.
    connect(m_cbbFieldTypeMode, &QComboBox::activated, this,
            [this](int index) { ApplyFieldTypeMode(m_cbbFieldTypeMode->itemText(index)); });
    // Unchecking Not Null clears the same row's key marks through OnColumnChanged.
    connect(m_columns, &QAbstractItemModel::dataChanged, this, &TCreateTableDlg::OnColumnChanged);

    resize(sizeHint());
}

// Adds the column header's length to the vertical header, frame and scroll-bar widths. It then
// adds room for the row buttons and a margin of four average characters plus 40 pixels. The height
// is 26 text lines, and expandedTo keeps the layout's own hint as a floor.
QSize TCreateTableDlg::sizeHint() const {
    // Wide enough for every column of the "Columns" grid beside its buttons.
    const QFontMetrics metrics(font());
    const int grid = m_grdColumns->verticalHeader()->sizeHint().width() + m_grdColumns->horizontalHeader()->length() +
                     2 * m_grdColumns->frameWidth() + m_grdColumns->verticalScrollBar()->sizeHint().width();
    const int width = grid + m_btnDeleteColumn->sizeHint().width() + 4 * metrics.averageCharWidth() + 40;
    return QSize(width, metrics.height() * 26).expandedTo(QDialog::sizeHint());
}

TCreateTableDlg::~TCreateTableDlg() {
    // A cell editor still open hands its text over while the children go; this part of the
    // dialog is gone by then.
    disconnect(m_columns, nullptr, this, nullptr);
}

// Refills the schema box on every call. Without a dictionary, or with one that has no schemas, the
// label and box are hidden and left empty, so GetSchema yields an empty text and ShowTableInfo
// skips its schema. Otherwise the chosen schema, or failing that the dictionary's current one, is
// selected without regard to case; no match or an empty name leaves nothing selected.
void TCreateTableDlg::SetDictionary(TDBDictionary* dictionary, const std::string& chosenSchema) {
    m_dictionary = dictionary;
    m_cbbSchema->clear();
    const bool hasSchemas = dictionary != nullptr && dictionary->HasSchemas();
    m_lblSchema->setVisible(hasSchemas);
    m_cbbSchema->setVisible(hasSchemas);
    if (!hasSchemas) return;
    for (const auto& name : dictionary->GetSchemaNames()) m_cbbSchema->addItem(Q(name));
    const std::string wanted = chosenSchema.empty() ? dictionary->GetCurrentSchema() : chosenSchema;
    m_cbbSchema->setCurrentIndex(wanted.empty() ? -1 : m_cbbSchema->findText(Q(wanted), Qt::MatchFixedString));
}

// A null creator only clears m_creator and leaves the grids' earlier setup as it was. Otherwise
// the creator's flags hide unsupported grid columns and the Indexes tab (page 1). The field-type
// box is rebuilt with Auto Detect at index 0 ahead of the creator's modes, which ClearGrids relies
// on when it resets to index 0.
void TCreateTableDlg::SetCreator(TTableCreator* creator) {
    m_creator = creator;
    if (creator == nullptr) return;
    QStringList types;
    for (const auto& type : creator->DataTypes()) types << Q(type);
    m_dataTypeDelegate->SetItems(types);
    m_grdColumns->setColumnHidden(ccAutoIncrement, !creator->ShowAutoIncrement());
    m_grdColumns->setColumnHidden(ccDefault, !creator->ShowDefaultValue());
    m_grdColumns->setColumnHidden(ccNotNull, !creator->ShowNotNull());
    m_pgcTable->setTabVisible(1, creator->ShowIndexes());
    m_cbbFieldTypeMode->clear();
    m_cbbFieldTypeMode->addItem(kAutoDetect);
    for (const auto& mode : creator->FieldTypeModes()) m_cbbFieldTypeMode->addItem(Q(mode));
}

// Resets what both filling paths start from: empty grids, Auto Detect, the Columns tab and the
// form view. The table name and schema are left to the caller.
void TCreateTableDlg::ClearGrids() {
    m_columns->Clear();
    m_indexes->Clear();
    m_cbbFieldTypeMode->setCurrentIndex(0);
    m_pgcTable->setCurrentIndex(0);
    if (ShowsSql()) ViewForm();
}

// Only the first rows rows are compared, so a caller adding rows one by one passes the count
// before the new row. Names are compared with SameText, and the length limit falls back to 64
// without a creator. Example with limit 64: if "Id" and "Id_001" are taken, "Id" becomes "Id_001",
// then "Id_001_001".
std::string TCreateTableDlg::UniqueFieldName(std::string name, int rows) const {
    const int limit = m_creator != nullptr ? m_creator->GetMaxFieldNameLength() : 64;
    const auto used = [&](const std::string& candidate) {
        for (int r = 0; r < rows; ++r)
            if (SameText(S(m_columns->Text(r, ccFieldName)), candidate)) return true;
        return false;
    };
    while (used(name)) name = NextFieldName(name, limit);
    return name;
}

// Appends a row, fills in its name and type, and also stores the type as the row's hidden value,
// which Auto Detect restores; returns the new row's number.
int TCreateTableDlg::AddColumnRow(const std::string& name, const std::string& type) {
    const int row = m_columns->rowCount();
    m_columns->InsertEmptyRow(row);
    m_columns->SetText(row, ccFieldName, Q(name));
    m_columns->SetText(row, ccDataType, Q(type));
    m_columns->SetHidden(row, Q(type));
    return row;
}

// Each proposed name is cleaned by the creator and made unique against the rows already added; an
// empty type falls back to the creator's default.
void TCreateTableDlg::SetProposedColumns(const TColumnTypeList& columns) {
    ClearGrids();
    m_created = false;
    for (const auto& [name, type] : columns) {
        const std::string cleaned = m_creator != nullptr ? m_creator->CleanFieldName(name) : name;
        const std::string proposedType =
            type.empty() && m_creator != nullptr ? m_creator->DefaultDataType() : type;
        AddColumnRow(UniqueFieldName(cleaned, m_columns->rowCount()), proposedType);
    }
}

// Fills the form from an existing definition. A schema missing from the box is appended and
// selected; with the box hidden, the schema is ignored. Names are cleaned and deduplicated only in
// an editable dialog with a creator, while view-only mode shows them as stored. Defaults, flags
// and non-primary indexes are copied for each field and each index.
void TCreateTableDlg::ShowTableInfo(const TTableInfo& info) {
    ClearGrids();
    m_created = false;
    if (!info.Schema.empty() && !m_cbbSchema->isHidden()) {
        int found = m_cbbSchema->findText(Q(info.Schema), Qt::MatchFixedString);
        if (found < 0) {
            m_cbbSchema->addItem(Q(info.Schema));
            found = m_cbbSchema->count() - 1;
        }
        m_cbbSchema->setCurrentIndex(found);
    }
    const bool clean = !m_viewOnly && m_creator != nullptr;
    m_edtTableName->setText(Q(clean ? m_creator->CleanTableName(info.TableName) : info.TableName));
    for (const auto& field : info.FieldNames) {
        std::string type = info.FieldTypes.Value(field);
        if (type.empty() && m_creator != nullptr) type = m_creator->DefaultDataType();
        const std::string name = clean ? UniqueFieldName(m_creator->CleanFieldName(field), m_columns->rowCount()) : field;
        const int row = AddColumnRow(name, type);
        m_columns->SetText(row, ccDefault, Q(info.Defaults.Value(field)));
        m_columns->SetChecked(row, ccNotNull, info.IsNotNull(field));
        m_columns->SetChecked(row, ccPrimaryKey, info.IsPrimaryKey(field));
        m_columns->SetChecked(row, ccAutoIncrement, info.IsAutoIncrement(field));
    }
    for (const auto& entry : info.Indexes) {
        // The key is shown by the columns' "Primary Key" marks.
        if (entry.name == "PRIMARY") continue;
        QStringList columns;
        // Index columns are cleaned the same way as field names, so they keep matching the column
        // rows.
        for (const auto& column : info.IndexColumns(entry.name))
            columns << Q(clean ? m_creator->CleanFieldName(column) : column);
        const int row = m_indexes->rowCount();
        m_indexes->InsertEmptyRow(row);
        m_indexes->SetText(row, icIndexName, Q(entry.name));
        m_indexes->SetText(row, icColumns, columns.join(u','));
        // Any recorded type other than exactly "UNIQUE" shows as NON_UNIQUE.
        m_indexes->SetText(row, icIndexType, info.IndexTypes.Value(entry.name) == "UNIQUE" ? kUnique : kNonUnique);
    }
}

// View-only mode makes the grids and the name read-only, disables both combo boxes and hides the
// row buttons and Cancel. OK then only closes the dialog, because accept rejects in this mode, and
// the row shortcuts check the same flag.
void TCreateTableDlg::SetViewOnly(bool viewOnly) {
    m_viewOnly = viewOnly;
    for (QPushButton* button : {m_btnInsertColumn, m_btnDeleteColumn, m_btnInsertIndex, m_btnDeleteIndex})
        button->setVisible(!viewOnly);
    m_columns->SetReadOnly(viewOnly);
    m_indexes->SetReadOnly(viewOnly);
    m_edtTableName->setReadOnly(viewOnly);
    m_cbbSchema->setEnabled(!viewOnly);
    m_cbbFieldTypeMode->setEnabled(!viewOnly);
    m_btnCancel->setVisible(!viewOnly);
}

QString TCreateTableDlg::GetTableName() const { return m_edtTableName->text(); }

void TCreateTableDlg::SetTableName(const QString& name) { m_edtTableName->setText(name); }

QString TCreateTableDlg::GetSchema() const { return m_cbbSchema->currentText(); }

// Copies the form as it stands, without validation, so ViewSql can show SQL for an unfinished
// form. Every column row becomes a field with trimmed texts. Each index row is split on commas
// into its columns, and each column is added under the index name with the row's uniqueness; "a,
// ,b" yields a and b, and a row with no columns adds nothing.
std::unique_ptr<TTableInfo> TCreateTableDlg::BuildTableInfo() const {
    auto info = std::make_unique<TTableInfo>();
    info->Schema = S(GetSchema());
    info->TableName = S(GetTableName().trimmed());
    for (int r = 0; r < m_columns->rowCount(); ++r)
        info->AddField(S(m_columns->Text(r, ccFieldName).trimmed()), S(m_columns->Text(r, ccDataType).trimmed()),
                       m_columns->Checked(r, ccNotNull), m_columns->Checked(r, ccPrimaryKey),
                       m_columns->Checked(r, ccAutoIncrement), S(m_columns->Text(r, ccDefault).trimmed()));
    for (int r = 0; r < m_indexes->rowCount(); ++r) {
        const std::string name = S(m_indexes->Text(r, icIndexName).trimmed());
        const bool unique = m_indexes->Text(r, icIndexType) == kUnique;
        for (const QString& column : m_indexes->Text(r, icColumns).split(u',', Qt::SkipEmptyParts))
            if (!column.trimmed().isEmpty()) info->AddIndexColumn(name, S(column.trimmed()), unique);
    }
    return info;
}

// Leaves the SQL view if needed, switches to the grid's tab page, and makes one cell current,
// visible and focused, so the user lands on the cell a message is about.
void TCreateTableDlg::SelectCell(QTableView* grid, int page, int row, int column) {
    if (ShowsSql()) ViewForm();
    m_pgcTable->setCurrentIndex(page);
    const QModelIndex index = grid->model()->index(row, column);
    grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    grid->scrollTo(index);
    grid->setFocus();
}

void TCreateTableDlg::Fail(const QString& message) { Prompt().Inform(message); }

// Checks in a fixed order and stops at the first failure, which moves focus to the offending
// control and shows a message. The order is: table name, at least one column, then for each column
// row its name, the creator's name check, its type, a large-object type marked as key, and
// duplicates of earlier rows; index rows get the same kind of checks. A creator check reports a
// fault by returning a non-empty message, and row numbers in messages count from 1.
bool TCreateTableDlg::Validate() {
    const auto nameFails = [this](const QString& message) {
        if (ShowsSql()) ViewForm();
        m_edtTableName->setFocus();
        m_edtTableName->selectAll();
        Fail(message);
        return false;
    };
    const QString tableName = GetTableName().trimmed();
    if (tableName.isEmpty()) return nameFails(QStringLiteral("Please input Table Name"));
    if (m_creator != nullptr) {
        const std::string message = m_creator->CheckTableName(S(tableName));
        if (!message.empty()) return nameFails(Q(message));
    }
    if (m_columns->rowCount() == 0) {
        if (ShowsSql()) ViewForm();
        m_pgcTable->setCurrentIndex(0);
        m_grdColumns->setFocus();
        Fail(QStringLiteral("No Field, Please add"));
        return false;
    }
    const auto cellFails = [this](QTableView* grid, int page, int row, int column, const QString& message) {
        SelectCell(grid, page, row, column);
        Fail(message);
        return false;
    };
    for (int row = 0; row < m_columns->rowCount(); ++row) {
        const QString r = QString::number(row + 1);
        const QString name = m_columns->Text(row, ccFieldName).trimmed();
        const QString type = m_columns->Text(row, ccDataType).trimmed();
        if (name.isEmpty())
            return cellFails(m_grdColumns, 0, row, ccFieldName, QStringLiteral("Please input Field Name, Row: ") + r);
        if (m_creator != nullptr) {
            const std::string message = m_creator->CheckFieldName(S(name));
            if (!message.empty())
                return cellFails(m_grdColumns, 0, row, ccFieldName, Q(message) + QStringLiteral(" Row: ") + r);
        }
        if (type.isEmpty())
            return cellFails(m_grdColumns, 0, row, ccDataType, QStringLiteral("Please select Data Type, Row: ") + r);
        // This case also unchecks the key mark itself, so pressing OK again passes this check; the
        // whole row is selected rather than one cell.
        if (m_creator != nullptr && m_creator->IsLobType(S(type)) && m_columns->Checked(row, ccPrimaryKey)) {
            m_columns->SetChecked(row, ccPrimaryKey, false);
            if (ShowsSql()) ViewForm();
            m_pgcTable->setCurrentIndex(0);
            m_grdColumns->selectionModel()->setCurrentIndex(m_columns->index(row, ccPrimaryKey),
                                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            m_grdColumns->setFocus();
            Fail(QStringLiteral("can not set primary key to data type ") + type);
            return false;
        }
        // Each row is compared with all earlier rows using SameText on trimmed names, so the
        // message names the first earlier match.
        for (int earlier = 0; earlier < row; ++earlier)
            if (SameText(S(m_columns->Text(earlier, ccFieldName).trimmed()), S(name)))
                return cellFails(m_grdColumns, 0, row, ccFieldName,
                                 QStringLiteral("Duplicate column name \"%1\" at row %2 and row %3")
                                     .arg(name).arg(earlier + 1).arg(row + 1));
    }
    for (int row = 0; row < m_indexes->rowCount(); ++row) {
        const QString r = QString::number(row + 1);
        const QString name = m_indexes->Text(row, icIndexName).trimmed();
        if (name.isEmpty())
            return cellFails(m_grdIndexes, 1, row, icIndexName, QStringLiteral("Please input Index Name, Row: ") + r);
        if (m_creator != nullptr) {
            const std::string message = m_creator->CheckIndexName(S(name));
            if (!message.empty())
                return cellFails(m_grdIndexes, 1, row, icIndexName, Q(message) + QStringLiteral(" Row: ") + r);
        }
        if (m_indexes->Text(row, icColumns).trimmed().isEmpty())
            return cellFails(m_grdIndexes, 1, row, icColumns, QStringLiteral("Please input Columns, Row: ") + r);
        for (int earlier = 0; earlier < row; ++earlier)
            if (SameText(S(m_indexes->Text(earlier, icIndexName).trimmed()), S(name)))
                return cellFails(m_grdIndexes, 1, row, icIndexName,
                                 QStringLiteral("Duplicate index name \"%1\" at row %2 and row %3")
                                     .arg(name).arg(earlier + 1).arg(row + 1));
    }
    return true;
}

// Only check-state changes whose range covers the Not Null column are handled. For each changed
// row whose Not Null is now clear, the Primary Key and Auto Increment marks are cleared too;
// checking a key does not set Not Null here.
void TCreateTableDlg::OnColumnChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                      const QList<int>& roles) {
    if (!roles.contains(Qt::CheckStateRole) || topLeft.column() > ccNotNull || bottomRight.column() < ccNotNull) return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        if (m_columns->Checked(row, ccNotNull)) continue;
        // A key or auto-increment column cannot take NULL.
        if (m_columns->Checked(row, ccPrimaryKey)) m_columns->SetChecked(row, ccPrimaryKey, false);
        if (m_columns->Checked(row, ccAutoIncrement)) m_columns->SetChecked(row, ccAutoIncrement, false);
    }
}

// Auto Detect restores each row's hidden proposed type, and rows without one keep their own type;
// any other mode text is written as the type of every row, including rows the user added.
void TCreateTableDlg::ApplyFieldTypeMode(const QString& mode) {
    for (int row = 0; row < m_columns->rowCount(); ++row) {
        if (mode == kAutoDetect) {
            // A row the user added has no proposed type and keeps its own.
            if (!m_columns->Hidden(row).isEmpty()) m_columns->SetText(row, ccDataType, m_columns->Hidden(row));
        } else {
            m_columns->SetText(row, ccDataType, mode);
        }
    }
}

// Inserts below the current row, or at the end when no cell is current; an empty grid gets row 0.
// Example: with 3 rows and row 0 current, the new row is 1; with none current, it is 3. New column
// rows get the creator's default type but no hidden type, new index rows are NON_UNIQUE, and the
// first cell of the new row becomes current.
void TCreateTableDlg::InsertRow(QTableView* grid, TCreateTableGridModel* model) {
    const int count = model->rowCount();
    int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : count - 1;
    if (row >= count) row = count - 1;
    const int inserted = count == 0 ? 0 : row + 1;
    model->InsertEmptyRow(inserted);
    if (model == m_columns && m_creator != nullptr)
        m_columns->SetText(inserted, ccDataType, Q(m_creator->DefaultDataType()));
    if (model == m_indexes) m_indexes->SetText(inserted, icIndexType, kNonUnique);
    const QModelIndex first = model->index(inserted, 0);
    grid->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
    grid->setFocus();
}

// Does nothing on an empty grid and asks for a selection when no cell is current. After removal,
// the same column stays current on the row that moved up, or on the new last row; deleting row 4
// of 5 leaves row 3 current.
void TCreateTableDlg::DeleteRow(QTableView* grid, TCreateTableGridModel* model, const QString& message) {
    const int count = model->rowCount();
    if (count == 0) return;
    if (!grid->currentIndex().isValid()) {
        Fail(message);
        return;
    }
    const int row = std::min(grid->currentIndex().row(), count - 1);
    const int column = grid->currentIndex().column();
    model->RemoveRow(row);
    if (model->rowCount() > 0) {
        const QModelIndex next = model->index(std::min(row, model->rowCount() - 1), column);
        grid->selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
    }
    grid->setFocus();
}

void TCreateTableDlg::InsertColumn() { InsertRow(m_grdColumns, m_columns); }

void TCreateTableDlg::DeleteColumn() {
    DeleteRow(m_grdColumns, m_columns, QStringLiteral("Please select the COLUMN you want to delete."));
}

void TCreateTableDlg::InsertIndex() { InsertRow(m_grdIndexes, m_indexes); }

void TCreateTableDlg::DeleteIndex() {
    DeleteRow(m_grdIndexes, m_indexes, QStringLiteral("Please select the INDEX you want to delete."));
}

bool TCreateTableDlg::ShowsSql() const { return m_views->currentWidget() == m_edtSql; }

// Does nothing without a creator. Open cell edits are committed first so the SQL includes them.
// The built info is lent to the creator only around BuildSql and taken back on both the normal and
// the error path, since it is destroyed when the try block ends. On an error the message is shown
// and the view does not change.
void TCreateTableDlg::ViewSql() {
    if (m_creator == nullptr) return;
    CommitEdits();
    QString sql;
    try {
        const auto info = BuildTableInfo();
        m_creator->SetTableInfo(info.get());
        m_creator->BuildSql();
        m_creator->SetTableInfo(nullptr);
        sql = Q(m_creator->GetSqlText());
    } catch (const std::exception& e) {
        m_creator->SetTableInfo(nullptr);
        Prompt().Error(Q(e.what()));
        return;
    }
    m_edtSql->setPlainText(sql);
    m_btnView->setText(kViewSql);
    m_views->setCurrentWidget(m_edtSql);
}

void TCreateTableDlg::ViewForm() {
    m_btnView->setText(kViewForm);
    m_views->setCurrentWidget(m_pgcTable);
}

// Called before the form is read, by both ViewSql and accept.
void TCreateTableDlg::CommitEdits() {
    // Enter in a cell editor reaches the default button before the editor's text reaches the
    // grid; taking the focus away hands it over now.
    QWidget* focus = QApplication::focusWidget();
    for (QTableView* grid : {m_grdColumns, m_grdIndexes})
        if (focus != nullptr && grid->viewport()->isAncestorOf(focus)) grid->setFocus();
}

// In view-only mode OK closes the dialog as rejected, so TableCreated stays false. Without a
// creator, or when Validate fails, the dialog stays open.
void TCreateTableDlg::accept() {
    CommitEdits();
    if (m_viewOnly) {
        QDialog::reject();
        return;
    }
    if (m_creator == nullptr || !Validate()) return;
    const auto info = BuildTableInfo();
    // The info is lent for CreateTable and GetSqlText and taken back before it is destroyed at the
    // end of accept.
    m_creator->SetTableInfo(info.get());
    bool created = false;
    QString error;
    try {
        // A false return without an exception also counts as a failure, with no error text.
        created = m_creator->CreateTable();
    } catch (const std::exception& e) {
        TLog::Global().Error(std::string("Table create failed: ") + e.what());
        // The database's error starts with the statement, which the window shows below anyway.
        std::string text = e.what();
        // Example: an error "CREATE TABLE t (...)\r\nduplicate name" that starts with the create
        // statement becomes "duplicate name". Only the first matching statement is stripped, and
        // an error that starts with none of them stays whole.
        std::vector<std::string> statements{m_creator->CreateSql()};
        statements.insert(statements.end(), m_creator->IndexSqls().begin(), m_creator->IndexSqls().end());
        for (const auto& statement : statements)
            if (!statement.empty() && text.rfind(statement + "\r\n", 0) == 0) {
                text.erase(0, statement.size() + 2);
                break;
            }
        error = Q(text);
    }
    QString sql;
    try {
        sql = Q(m_creator->GetSqlText());
    } catch (const std::exception&) {
        // The statements could not be built; the error says why.
    }
    m_creator->SetTableInfo(nullptr);
    const QString message = created ? QStringLiteral("Table created.")
                                    : QStringLiteral("Table create failed.") +
                                          (error.isEmpty() ? QString() : QStringLiteral("\n") + error);
    m_sqlMessage->ShowMessage(message, sql, !created);
    // A failure keeps the dialog open for changes; success sets the flag that TableCreated reports
    // and closes with Accepted.
    if (!created) return;
    m_created = true;
    done(QDialog::Accepted);
}

}  // namespace ostrella::ui
