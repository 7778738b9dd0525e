// The database browser: tree, schema box and the tree's pop-up commands.
#include "ui/browser/UDBObjectView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QStyle>
#include <QTreeWidget>

#include "app/UDBObjectFactory.h"
#include "connection/UDBLogon.h"
#include "connection/UUniSqlExecutor.h"
#include "schema/UDBDictionary.h"
#include "ui/kit/UBusyCursor.h"
#include "ui/kit/UExceptionGuard.h"
#include "ui/kit/UPrompt.h"
#include "ui/kit/UReadOnlyTextDialog.h"
#include "connection/UMysqlConnection.h"

namespace ostrella::ui {
namespace {

// Folder captions used both to build the folders and to find them again by text. A table named
// "Views" is told apart only by sitting under the Tables folder.
const QString kTables = QStringLiteral("Tables");
const QString kViews = QStringLiteral("Views");

// Turns a std::string into a QString, reading the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Builds a parentless node with the icon for the image and the image number in Qt::UserRole, where
// the tests read it.
QTreeWidgetItem* NewNode(const QString& text, int image) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setIcon(0, DBObjectIcon(image));
    item->setData(0, Qt::UserRole, image);
    return item;
}

// Level of a node: 0 for the root.
int Level(const QTreeWidgetItem* item) {
    // Counts parents: the root is 0, folders are 1, and tables and views are 2.
    int level = 0;
    for (const QTreeWidgetItem* p = item->parent(); p != nullptr; p = p->parent()) ++level;
    return level;
}

}  // namespace

QIcon DBObjectIcon(int image) {
    struct TPicture {
        const char* theme;
        QStyle::StandardPixmap fallback;
    };
    static const TPicture pictures[] = {{"server-database", QStyle::SP_DriveHDIcon},
                                        {"folder", QStyle::SP_DirIcon},
                                        {"folder", QStyle::SP_DirLinkIcon},
                                        {"x-office-spreadsheet", QStyle::SP_FileIcon},
                                        {"document-preview", QStyle::SP_FileDialogContentsView}};
    // The picture table is indexed directly by the image value. Any value outside its five entries
    // gives a null icon.
    if (image < 0 || image > 4) return {};
    const TPicture& picture = pictures[image];
    // The two folders share a theme picture; the views' folder keeps the style's linked folder
    // so the two can be told apart.
    if (image != imgViews && QIcon::hasThemeIcon(QLatin1String(picture.theme)))
        return QIcon::fromTheme(QLatin1String(picture.theme));
    // Used when the theme has no such picture, and always for the views' folder.
    return QApplication::style()->standardIcon(picture.fallback);
}

TDBObjectView::TDBObjectView(QTreeWidget* tree, QLabel* schemaLabel, QComboBox* schemaBox, QMenu* popup,
                             QObject* parent)
    : QObject(parent),
      m_tree(tree),
      m_lblSchema(schemaLabel),
      m_cbbSchema(schemaBox),
      m_popup(popup),
      m_executor(std::make_unique<TUniSqlExecutor>()) {
    m_lblSchema->setText(QStringLiteral("Schema"));
    // The buddy gives the label's mnemonic to the schema box.
    m_lblSchema->setBuddy(m_cbbSchema);
    m_cbbSchema->setEditable(false);
    m_cbbSchema->setEnabled(false);
    m_tree->setHeaderHidden(true);
    // CustomContextMenu makes the tree emit customContextMenuRequested, which the handler below
    // answers by placing the menu.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // `activated` comes only from the user's pick, so filling the box is never taken for one.
    connect(m_cbbSchema, &QComboBox::activated, this, [this](int index) { Guarded([&] { SchemaActivated(index); }); });
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    // Every double-click calls OnViewTableData, when set, whatever the node's kind.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) {
        if (OnViewTableData) Guarded([&] { OnViewTableData(); });
    });
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A right-click selects the node under the mouse first, as the commands act on it.
        if (QTreeWidgetItem* item = m_tree->itemAt(at)) m_tree->setCurrentItem(item);
        // The point comes in viewport coordinates, so it is mapped from the viewport to global
        // coordinates.
        m_popup->popup(m_tree->viewport()->mapToGlobal(at));
    });
}

TDBObjectView::~TDBObjectView() = default;

void TDBObjectView::AddPopupItems() {
    // The items are made on the first Load only. Later loads reuse them, and Clear leaves them in
    // the menu.
    if (m_actRefresh != nullptr) return;
    // Each action belongs to the menu and carries the hint as both status tip and tooltip.
    // Triggering it runs the member function, captured by value, inside Guarded.
    const auto make = [this](const char* caption, const char* hint, auto handler) {
        auto* action = new QAction(QString::fromLatin1(caption), m_popup);
        action->setStatusTip(QString::fromLatin1(hint));
        action->setToolTip(QString::fromLatin1(hint));
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
        return action;
    };
    m_actRefresh = make("Refresh", "Refresh Object Tree", &TDBObjectView::Refresh);
    m_actCreateTable = make("Create Table", "Create New Table", &TDBObjectView::CreateTable);
    m_actDropTable = make("Drop Table", "Drop Table", &TDBObjectView::DropTable);
    m_actViewTableStruct = make("View Table Struct", "View Table Struct", &TDBObjectView::ViewTableStruct);
    // View Table Data is built by hand because it calls the OnViewTableData callback rather than a
    // member function.
    m_actViewTableData = new QAction(QStringLiteral("View Table Data"), m_popup);
    m_actViewTableData->setStatusTip(QStringLiteral("View Table Data"));
    m_actViewTableData->setToolTip(QStringLiteral("View Table Data"));
    connect(m_actViewTableData, &QAction::triggered, this, [this] {
        if (OnViewTableData) Guarded([&] { OnViewTableData(); });
    });
    const QList<QAction*> existing = m_popup->actions();
    // The items go before the menu's first existing action. When the menu is empty, null appends
    // them.
    QAction* before = existing.isEmpty() ? nullptr : existing.first();
    m_popup->insertActions(before, {m_actRefresh, m_actCreateTable, m_actDropTable, m_actViewTableStruct,
                                    m_actViewTableData});
}

void TDBObjectView::SetItemsEnabled(bool enabled) {
    // The null checks let this run before the items exist, for example when Clear comes before the
    // first Load.
    for (QAction* action : {m_actRefresh, m_actCreateTable, m_actDropTable, m_actViewTableStruct, m_actViewTableData})
        if (action != nullptr) action->setEnabled(enabled);
    // "Create Table" needs the create-table dialog behind it.
    if (m_actCreateTable != nullptr)
        m_actCreateTable->setEnabled(enabled &&
                                     isSignalConnected(QMetaMethod::fromSignal(&TDBObjectView::CreateTableRequested)));
}

void TDBObjectView::Load(TDBObjectFactory& factory) {
    // These pointers are kept until Clear, so the factory must live at least that long.
    m_factory = &factory;
    m_dictionary = &factory.GetDictionary();
    m_executor->SetConnection(&factory.GetConnection());

    m_cbbSchema->clear();
    const bool schemas = m_dictionary->HasSchemas();
    // The label and box are hidden when the dictionary has no schemas. The box then stays empty
    // and GetSchema returns an empty string.
    m_lblSchema->setVisible(schemas);
    m_cbbSchema->setVisible(schemas);
    if (schemas) {
        for (const auto& name : m_dictionary->GetSchemaNames()) m_cbbSchema->addItem(Q(name));
        // setCurrentIndex does not emit activated, so SchemaActivated does not run. If the current
        // schema is not found, the index is -1, the text is empty and the chosen schema becomes
        // empty.
        m_cbbSchema->setCurrentIndex(m_cbbSchema->findText(Q(m_dictionary->GetCurrentSchema()), Qt::MatchExactly));
        m_cbbSchema->setEnabled(true);
        m_dictionary->SetChosenSchema(m_cbbSchema->currentText().toStdString());
    }

    AddPopupItems();
    // The tree is rebuilt from scratch: a root and two folders that show an expand indicator even
    // when empty.
    m_tree->clear();
    QTreeWidgetItem* root = NewNode(Q(m_dictionary->GetDatabaseName()), imgDatabase);
    for (const auto& [text, image] : {std::pair{kTables, int(imgTables)}, std::pair{kViews, int(imgViews)}}) {
        QTreeWidgetItem* folder = NewNode(text, image);
        folder->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        root->addChild(folder);
    }
    m_tree->addTopLevelItem(root);
    // Refresh fills the folders for the box's schema. SelectionChanged then sets Drop and Struct
    // for the new, empty selection.
    Refresh();
    SetItemsEnabled(true);
    SelectionChanged();
}

void TDBObjectView::Clear() {
    m_cbbSchema->clear();
    m_cbbSchema->setEnabled(false);
    m_tree->clear();
    SetItemsEnabled(false);
    // The dictionary's schema and table are reset before the view forgets the dictionary.
    if (m_dictionary != nullptr) {
        m_dictionary->SetChosenSchema({});
        m_dictionary->SetSelectedTable({});
    }
    m_factory = nullptr;
    m_dictionary = nullptr;
    // With no factory or dictionary left, Refresh, SchemaActivated and SelectionChanged do nothing
    // that needs them.
    m_executor->SetConnection(nullptr);
}

QTreeWidgetItem* TDBObjectView::Root() const { return m_tree->topLevelItemCount() > 0 ? m_tree->topLevelItem(0) : nullptr; }

void TDBObjectView::FillFolder(const QString& folderText, const std::vector<std::string>& names, int image) {
    QTreeWidgetItem* root = Root();
    if (root == nullptr) return;
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem* folder = root->child(i);
        if (folder->text(0) != folderText) continue;
        // takeChildren detaches the old nodes and qDeleteAll frees them before the new names are
        // added.
        qDeleteAll(folder->takeChildren());
        for (const auto& name : names) folder->addChild(NewNode(Q(name), image));
        return;
    }
}

void TDBObjectView::Refresh() {
    // Without a dictionary, that is before Load or after Clear, there is nothing to read.
    if (m_dictionary == nullptr) return;
    const TBusyCursor busy;
    const std::string schema = GetSchema().toStdString();
    FillFolder(kTables, m_dictionary->GetTableNames(schema), imgTable);
    FillFolder(kViews, m_dictionary->GetViewNames(schema), imgView);
    if (QTreeWidgetItem* root = Root()) {
        root->setExpanded(true);
        for (int i = 0; i < root->childCount(); ++i) root->child(i)->setExpanded(true);
    }
    m_tree->scrollToTop();
    // The old nodes were deleted, so the selection state is worked out again.
    SelectionChanged();
}

void TDBObjectView::SchemaActivated(int index) {
    // Returns when not loaded or when there is no valid index.
    if (m_factory == nullptr || index < 0) return;
    const QString schema = m_cbbSchema->itemText(index);
    // The root is renamed and the logon's database switched before Refresh reads the names. The
    // chosen schema is stored afterwards.
    if (QTreeWidgetItem* root = Root()) root->setText(0, schema);
    m_factory->GetLogon().SetDatabase(schema.toStdString());
    Refresh();
    m_dictionary->SetChosenSchema(schema.toStdString());
}

void TDBObjectView::SelectionChanged() {
    const QString table = GetSelectedTable();
    if (m_actDropTable != nullptr) {
        m_actDropTable->setEnabled(m_dictionary != nullptr && !table.isEmpty());
        m_actViewTableStruct->setEnabled(m_dictionary != nullptr && !table.isEmpty());
    }
    // The selected table, or an empty name, is copied into the dictionary on every selection
    // change.
    if (m_dictionary != nullptr) m_dictionary->SetSelectedTable(table.toStdString());
}

QString TDBObjectView::GetSelectedTable() const {
    const QTreeWidgetItem* item = m_tree->currentItem();
    // A table only when the current item is also selected, sits at level 2, and its parent is the
    // Tables folder. A current but unselected item gives an empty name.
    if (item == nullptr || !item->isSelected() || Level(item) != 2 || item->parent()->text(0) != kTables) return {};
    return item->text(0);
}

QString TDBObjectView::GetSelectedObject() const {
    const QTreeWidgetItem* item = m_tree->currentItem();
    // Any level-2 node counts, whether a table or a view.
    if (item == nullptr || !item->isSelected() || Level(item) != 2) return {};
    return item->text(0);
}

QString TDBObjectView::GetSchema() const { return m_cbbSchema->currentText(); }

void TDBObjectView::CreateTable() {
    // Refresh runs after the emit returns, so a table made by a directly connected receiver
    // appears in the tree.
    emit CreateTableRequested(GetSchema());
    Refresh();
}

void TDBObjectView::DropTable() {
    const QString table = GetSelectedTable();
    if (table.isEmpty()) {
        Prompt().Inform(QStringLiteral("Please select a table."));
        return;
    }
    // A cancel returns before any SQL runs or the tree is read again.
    if (!Prompt().Confirm(QStringLiteral("Drop table ") + table + QStringLiteral("?"), TConfirmButtons::OkCancel))
        return;
    // The dictionary builds the drop statement from the schema and the raw name, and the quoting
    // is done there. The test with a backtick in the name depends on it.
    m_executor->Execute(m_dictionary->GetDropTableSql(GetSchema().toStdString(), table.toStdString()));
    Refresh();
}

void TDBObjectView::ViewTableStruct() {
    const QString table = GetSelectedTable();
    if (table.isEmpty()) {
        Prompt().Inform(QStringLiteral("Please select a table."));
        return;
    }
    // When a receiver is connected, it takes the request and no query runs here.
    if (isSignalConnected(QMetaMethod::fromSignal(&TDBObjectView::ViewTableStructRequested))) {
        emit ViewTableStructRequested(GetSchema(), table);
        return;
    }
    // Until the view-only create-table dialog takes this over: the server's own CREATE text.
    const std::string sql =
        "show create table " + m_dictionary->GetQualifiedTableName(GetSchema().toStdString(), table.toStdString());
    const auto result = m_factory->GetConnection().Query(sql);
    // The CREATE text is read from column 1 of the first row. With no row the dialog shows empty
    // text.
    const QString text = result.RowCount() > 0 ? Q(result.Value(0, 1)) : QString();
    // The text dialog is parented to the tree's window.
    ShowReadOnlyText(m_tree->window(), QStringLiteral("View Table Struct"), text, QStringLiteral("TableStructView"));
}

}  // namespace ostrella::ui
