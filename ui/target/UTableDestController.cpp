// The destination area of the table wizards.
#include "ui/target/UTableDestController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "connection/UDBLogon.h"
#include "connection/UMysqlConnection.h"
#include "schema/UDBDictionary.h"
#include "source/USourceOptions.h"
#include "ui/kit/UBusyCursor.h"
#include "ui/kit/UFileEdits.h"
#include "ui/kit/UPrompt.h"
#include "ui/sql/USqlForm.h"
#include "ui/target/UKeyListComboBox.h"
#include "ui/target/UTargetContext.h"
#include "util/UErrors.h"
#include "util/UStringUtils.h"
#include "writer/UTableDestOptions.h"

namespace ostrella::ui {

namespace {

// Converts a std::string to a QString.
QString Q(const std::string& text) { return QString::fromStdString(text); }

QStringList ToList(const std::vector<std::string>& names) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(names.size()));
    for (const auto& name : names) list << Q(name);
    return list;
}

// True only for a dictionary whose connection exists and is connected. Otherwise the schema and
// table lists stay empty.
bool Usable(const TDBDictionary* dictionary) {
    return dictionary != nullptr && dictionary->Connection() != nullptr && dictionary->Connection()->Connected();
}

// Selects the entry equal to `text` without regard to case; -1 (nothing) when there is none.
int SelectText(QComboBox& box, const QString& text) {
    // An empty text or an unmatched text selects -1, which clears the box's selection instead of
    // keeping the previous one.
    const int at = text.isEmpty() ? -1 : box.findText(text, Qt::MatchFixedString);
    box.setCurrentIndex(at);
    return at;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void TDestSchemaUIPackage::Bind(QWidget& form) {
    lblDestSchema = Required<QLabel>(form, QStringLiteral("lblDestSchema"));
    cbbDestSchema = Required<QComboBox>(form, QStringLiteral("cbbDestSchema"));
}

void TDestTableUIPackage::Bind(QWidget& form) {
    cbbDestTable = Required<QComboBox>(form, QStringLiteral("cbbDestTable"));
    btnNewTable = Required<QToolButton>(form, QStringLiteral("btnNewTable"));
    btnRefreshTables = Required<QToolButton>(form, QStringLiteral("btnRefreshTables"));
    // These two buttons may be missing from a form, leaving their pointers null.
    btnShowTableData = Optional<QToolButton>(form, QStringLiteral("btnShowTableData"));
    btnShowTableCount = Optional<QToolButton>(form, QStringLiteral("btnShowTableCount"));
    cbbLoadType = Required<QComboBox>(form, QStringLiteral("cbbLoadType"));
    lblUpdateKey = Required<QLabel>(form, QStringLiteral("lblUpdateKey"));
    cbbUpdateKey = Required<TKeyListComboBox>(form, QStringLiteral("cbbUpdateKey"));
    chkSaveToSql = Required<QCheckBox>(form, QStringLiteral("chkSaveToSql"));
    edtSqlFile = Required<TFileNameEdit>(form, QStringLiteral("edtSqlFile"));
    cbbEncoding = Required<QComboBox>(form, QStringLiteral("cbbEncoding"));
}

void TTableDestUIPackage::Bind(QWidget& form) {
    // A single form holds the controls of both parts.
    Schema.Bind(form);
    Table.Bind(form);
}

// ---------------------------------------------------------------------------------------------
std::optional<std::string> TDestTableCreator::Execute() const {
    // Without a CreateTable hook the result is nullopt. Otherwise the hook returns the new table's
    // name, with Schema and Source set beforehand by the caller.
    const auto& create = TargetHooks().CreateTable;
    if (!create) return std::nullopt;
    return create(Schema, Source);
}

// ---------------------------------------------------------------------------------------------
TDestSchemaView::TDestSchemaView(TDestSchemaUIPackage& package, TDBDictionary* dictionary)
    : m_package(package), m_dictionary(dictionary) {
    RegisterEvent(package.cbbDestSchema, QStringLiteral("OnChange"), &QComboBox::currentIndexChanged,
                  [this] { NotifyChange(m_package.cbbDestSchema); });
    FillSchemas();
}

void TDestSchemaView::FillSchemas() {
    // Muted so that clearing and refilling the box does not notify listeners. When the dictionary
    // is unusable, the list is left empty and its visibility unchanged.
    const TMuteGuard muted(*this);
    m_package.cbbDestSchema->clear();
    if (!Usable(m_dictionary)) return;
    // The schema label and box are hidden for databases without schemas, but the names are still
    // filled in.
    const bool schemas = m_dictionary->HasSchemas();
    m_package.lblDestSchema->setVisible(schemas);
    m_package.cbbDestSchema->setVisible(schemas);
    m_package.cbbDestSchema->addItems(ToList(m_dictionary->GetSchemaNames()));
    SelectSchema(Q(m_dictionary->GetCurrentSchema()));
}

void TDestSchemaView::SelectSchema(const QString& name) {
    const TMuteGuard muted(*this);
    // A name that matches nothing falls back to the first schema. An empty list stays unselected.
    if (SelectText(*m_package.cbbDestSchema, name) < 0 && m_package.cbbDestSchema->count() > 0)
        m_package.cbbDestSchema->setCurrentIndex(0);
}

void TDestSchemaView::SelectCurrentSchema() {
    if (Usable(m_dictionary)) SelectSchema(Q(m_dictionary->GetCurrentSchema()));
}

QString TDestSchemaView::SchemaName() const { return m_package.cbbDestSchema->currentText(); }

// ---------------------------------------------------------------------------------------------
TDestTableView::TDestTableView(TDestTableUIPackage& package, TDBDictionary* dictionary)
    : m_package(package), m_dictionary(dictionary) {
    // A new table reloads the update-key names first, so listeners see the matching key list.
    RegisterEvent(package.cbbDestTable, QStringLiteral("OnChange"), &QComboBox::currentIndexChanged, [this] {
        SelectTable(m_package.cbbDestTable->currentText());
        NotifyChange(m_package.cbbDestTable);
    });
    RegisterEvent(package.cbbLoadType, QStringLiteral("OnChange"), &QComboBox::currentIndexChanged, [this] {
        ShowLoadType(m_package.cbbLoadType->currentText());
        NotifyChange(m_package.cbbLoadType);
    });
    RegisterEvent(package.cbbUpdateKey, QStringLiteral("OnChange"), &TKeyListComboBox::keysChanged,
                  [this] { NotifyChange(m_package.cbbUpdateKey); });
    RegisterEvent(package.chkSaveToSql, QStringLiteral("OnClick"), &QCheckBox::toggled, [this] {
        EnableSqlFile(m_package.chkSaveToSql->isChecked());
        NotifyChange(m_package.chkSaveToSql);
    });
    RegisterEvent(package.edtSqlFile, QStringLiteral("OnChange"), &TFileNameEdit::textChanged,
                  [this] { NotifyChange(m_package.edtSqlFile); });
    RegisterEvent(package.cbbEncoding, QStringLiteral("OnChange"), &QComboBox::currentIndexChanged,
                  [this] { NotifyChange(m_package.cbbEncoding); });
    RegisterEvent(package.btnNewTable, QStringLiteral("OnClick"), &QToolButton::clicked, [this] { CreateNewTable(); });
    // Reports a change only when the selected name differs afterwards, for example when the table
    // is gone and the selection is now empty.
    RegisterEvent(package.btnRefreshTables, QStringLiteral("OnClick"), &QToolButton::clicked, [this] {
        const QString before = TableName();
        RefreshTables();
        if (TableName() != before) NotifyChange(m_package.cbbDestTable);
    });
    const TMuteGuard muted(*this);
    m_package.cbbLoadType->setCurrentIndex(0);
    ShowLoadType(m_package.cbbLoadType->currentText());
    EnableSqlFile(false);
}

// The current table stays selected only when the new schema has a table of that name, compared
// without case. Otherwise the selection is empty.
void TDestTableView::SetSchema(const QString& schema) {
    m_schema = schema;
    FillTables(TableName());
}

void TDestTableView::RefreshTables() { FillTables(TableName()); }

// The list stays empty without a usable dictionary or with an empty schema. A busy cursor is shown
// during the dictionary queries.
void TDestTableView::FillTables(const QString& keep) {
    const TMuteGuard muted(*this);
    const TBusyCursor busy;
    m_package.cbbDestTable->clear();
    if (Usable(m_dictionary) && !m_schema.isEmpty())
        m_package.cbbDestTable->addItems(ToList(m_dictionary->GetTableNames(m_schema.toStdString())));
    SelectTable(keep);
}

// Builds the key list as the unique-key fields first, then every other field not already listed,
// ignoring case. Key ID with fields id and NAME gives ID, NAME. The list is empty when no table is
// selected.
void TDestTableView::SelectTable(const QString& name) {
    const TMuteGuard muted(*this);
    SelectText(*m_package.cbbDestTable, name);
    QStringList keys;
    const QString table = TableName();
    if (!table.isEmpty() && Usable(m_dictionary)) {
        const std::string schema = m_schema.toStdString();
        keys = ToList(m_dictionary->GetUniqueKeyFields(schema, table.toStdString()));
        for (const auto& entry : m_dictionary->GetDBFieldTypes(schema, table.toStdString())) {
            const QString field = Q(entry.name);
            if (!keys.contains(field, Qt::CaseInsensitive)) keys << field;
        }
    }
    m_package.cbbUpdateKey->SetNames(keys);
}

QString TDestTableView::TableName() const { return m_package.cbbDestTable->currentText(); }

void TDestTableView::ShowLoadType(const QString& loadType) {
    const QString t = loadType.toLower();
    // Only Update and Upsert loads need a key.
    const bool keyed = t == QLatin1String("update") || t == QLatin1String("upsert");
    m_package.lblUpdateKey->setVisible(keyed);
    m_package.cbbUpdateKey->setVisible(keyed);
}

void TDestTableView::EnableSqlFile(bool enabled) {
    m_package.edtSqlFile->setEnabled(enabled);
    m_package.cbbEncoding->setEnabled(enabled);
}

// Checks run in order, and the first failure informs the user, focuses its control and returns
// false.
bool TDestTableView::Validate() {
    const auto fail = [](const char* message, QWidget* control) {
        Prompt().Inform(QString::fromLatin1(message));
        control->setFocus();
        return false;
    };
    if (TableName().trimmed().isEmpty()) return fail("select table name", m_package.cbbDestTable);
    const QString loadType = m_package.cbbLoadType->currentText();
    if (loadType.isEmpty()) return fail("select load type", m_package.cbbLoadType);
    const QString t = loadType.toLower();
    if ((t == QLatin1String("update") || t == QLatin1String("upsert")) &&
        m_package.cbbUpdateKey->CheckedText().isEmpty())
        return fail("select update key", m_package.cbbUpdateKey);
    if (m_package.chkSaveToSql->isChecked() && m_package.edtSqlFile->text().trimmed().isEmpty())
        return fail("enter SQL file name", static_cast<QWidget*>(m_package.edtSqlFile->LineEdit()));
    return true;
}

void TDestTableView::CreateNewTable() {
    m_creator.Schema = m_schema.toStdString();
    const std::optional<std::string> created = m_creator.Execute();
    // No hook, or an empty returned name, leaves the list as it is.
    if (!created || created->empty()) return;
    FillTables(Q(*created));
    // FillTables runs muted, so the change is reported here.
    NotifyChange(m_package.cbbDestTable);
}

// ---------------------------------------------------------------------------------------------
TDestSchemaOptions* TDestSchemaController::Typed() const { return dynamic_cast<TDestSchemaOptions*>(m_options); }

void TDestSchemaController::CreateView() {
    // The view reads schemas from the dictionary of the current target database.
    SetView(std::make_unique<TDestSchemaView>(PackageAs<TDestSchemaUIPackage>("TDestSchemaUIPackage"),
                                              CurrentTargetDatabase().dictionary));
}

void TDestSchemaController::SaveOptions() {
    if (TDestSchemaOptions* options = Typed()) options->Schema = SchemaView().SchemaName().toStdString();
}

void TDestSchemaController::LoadOptions() {
    TDestSchemaOptions* options = Typed();
    if (!options) return;
    // A session without a schema writes into the logon's database.
    if (Trim(options->Schema).empty()) SchemaView().SelectCurrentSchema();
    else SchemaView().SelectSchema(Q(options->Schema));
}

// ---------------------------------------------------------------------------------------------
TDestTableOptions* TDestTableController::Typed() const { return dynamic_cast<TDestTableOptions*>(m_options); }

// The source is set both here and in SetSourceOptions, because the source options may arrive
// before or after the view exists.
void TDestTableController::CreateView() {
    auto view = std::make_unique<TDestTableView>(PackageAs<TDestTableUIPackage>("TDestTableUIPackage"),
                                                 CurrentTargetDatabase().dictionary);
    view->Creator().Source = m_source;
    SetView(std::move(view));
}

void TDestTableController::SetSourceOptions(TDataConvertModel* options) {
    m_source = dynamic_cast<TSourceOptions*>(options);
    if (View()) TableView().Creator().Source = m_source;
}

void TDestTableController::SetSchema(const std::string& schema) { TableView().SetSchema(Q(schema)); }

// The schema saved is the one the table view was given, not the text in the schema box.
void TDestTableController::SaveOptions() {
    TDestTableOptions* options = Typed();
    if (!options) return;
    const TDestTableUIPackage& p = TableView().Package();
    options->Schema = TableView().Schema().toStdString();
    options->TableName = TableView().TableName().toStdString();
    options->LoadType = p.cbbLoadType->currentText().toStdString();
    options->UpdateKey = p.cbbUpdateKey->CheckedText().toStdString();
    options->SaveToSql = p.chkSaveToSql->isChecked();
    options->SaveToSqlFile = p.edtSqlFile->text().toStdString();
    options->SqlToSqlEncoding = p.cbbEncoding->currentText().toStdString();
}

// The order matters. The schema fills the tables, the table fills the key names, and only then can
// the checked keys be restored. The view is muted, so the load-type and SQL-file state are applied
// by hand.
void TDestTableController::LoadOptions() {
    TDestTableOptions* options = Typed();
    if (!options) return;
    TDestTableView& view = TableView();
    const TMuteGuard muted(view);
    const TDestTableUIPackage& p = view.Package();
    // Without a schema the view keeps the one the schema list shows (the logon's database).
    if (!Trim(options->Schema).empty()) view.SetSchema(Q(options->Schema));
    else view.RefreshTables();
    view.SelectTable(Q(options->TableName));
    SelectText(*p.cbbLoadType, Q(options->LoadType));
    view.ShowLoadType(p.cbbLoadType->currentText());
    p.cbbUpdateKey->SetCheckedText(Q(options->UpdateKey));
    p.chkSaveToSql->setChecked(options->SaveToSql);
    view.EnableSqlFile(options->SaveToSql);
    p.edtSqlFile->setText(Q(options->SaveToSqlFile));
    const QString encoding = Q(options->SqlToSqlEncoding);
    // An unknown or empty encoding falls back to the first entry.
    if (SelectText(*p.cbbEncoding, encoding) < 0) p.cbbEncoding->setCurrentIndex(0);
}

void TDestTableController::SourceChanged() {
    if (!m_source) return;
    TDestTableView& view = TableView();
    // Selects the table named like the source. With no such table the selection is cleared and
    // nothing is reported.
    view.SelectTable(Q(m_source->DisplayName()));
    if (!view.TableName().isEmpty()) ViewChanged(nullptr);
}

// ---------------------------------------------------------------------------------------------
TTableDestController::TTableDestController() {
    // Registers the schema part first, then the table part.
    AddSubController(m_schema);
    AddSubController(m_table);
}

TTableDestController::~TTableDestController() = default;

void TTableDestController::InitUIForSubControllers() {
    auto& package = PackageAs<TTableDestUIPackage>("TTableDestUIPackage");
    m_schema.Init(package.Schema);
    m_table.Init(package.Table);
    // Seeds the table list from the schema shown before any listener is attached.
    m_table.SetSchema(m_schema.SchemaView().SchemaName().toStdString());
    // A schema change reloads the tables, then passes through the table controller, whose listener
    // forwards it to this controller's listeners.
    m_schema.SetChangeListener([this](QObject* sender) {
        m_table.SetSchema(m_schema.SchemaView().SchemaName().toStdString());
        m_table.ViewChanged(sender);
    });
    m_table.SetChangeListener([this](QObject* sender) { NotifyChange(sender); });
}

void TTableDestController::SetOptions(TDataConvertModel* options) {
    auto* typed = dynamic_cast<TTableDestOptions*>(options);
    // Null options are accepted and clear both parts. Any other type throws.
    if (options && !typed)
        throw EOstrellaError(CastErrorText("TDataConvertModel", "TTableDestOptions", options->ClassName()));
    TDataConvertController::SetOptions(options);
    m_schema.SetOptions(typed ? &typed->SchemaOptions() : nullptr);
    m_table.SetOptions(typed ? &typed->TableOptions() : nullptr);
}

void TTableDestController::SetSourceOptions(TDataConvertModel* options) { m_table.SetSourceOptions(options); }

void TTableDestController::ViewResult() {
    auto* options = dynamic_cast<TTableDestOptions*>(m_options);
    if (!options) return;
    const TDestTableOptions& table = options->TableOptions();
    // The SQL file is opened only when saving to SQL was chosen and the file name is not empty.
    // The ViewFile hook takes precedence over the built-in viewer.
    if (table.SaveToSql && !table.SaveToSqlFile.empty()) {
        if (TargetHooks().ViewFile) {
            TargetHooks().ViewFile(table.SaveToSqlFile);
            return;
        }
        QFile file(Q(table.SaveToSqlFile));
        if (!file.open(QIODevice::ReadOnly))
            throw EOstrellaError("Cannot open file \"" + table.SaveToSqlFile + "\". " + file.errorString().toStdString());
        QDialog viewer(QApplication::activeWindow());
        viewer.setWindowTitle(Q(table.SaveToSqlFile));
        auto* text = new QPlainTextEdit(&viewer);
        text->setObjectName(QStringLiteral("memFile"));
        text->setReadOnly(true);
        text->setAccessibleName(QStringLiteral("SQL File"));
        // The file is read whole and decoded as UTF-8.
        text->setPlainText(QString::fromUtf8(file.readAll()));
        auto* layout = new QVBoxLayout(&viewer);
        layout->addWidget(text);
        viewer.resize(760, 520);
        viewer.exec();
        return;
    }
    const TTargetDatabase db = CurrentTargetDatabase();
    // Showing the table's data needs both a logon and a dictionary.
    if (!db.logon || !db.dictionary) throw EOstrellaError("No database connection");
    QDialog window(QApplication::activeWindow());
    window.setObjectName(QStringLiteral("SqlWindow"));
    window.setWindowTitle(QStringLiteral("Query"));
    auto* form = new TSqlForm(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    form->Bind(db.logon->GetConnection());
    form->SetSqlText(Q(db.dictionary->GetSelectAllSql(table.Schema, table.TableName)));
    window.resize(form->sizeHint());
    // The query runs before the window opens, so its results are visible when the modal window
    // appears.
    form->Run();
    window.exec();
}

}  // namespace ostrella::ui
