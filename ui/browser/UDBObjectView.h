// The database browser of the main window's left pane: the connected database as a tree (the
// database, the folders "Tables" and "Views", their names), a schema box that chooses the schema
// shown and makes it the connection's default database, and the tree's pop-up commands
// (refresh, create, drop, view structure, view data).
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace ostrella {
class TDBDictionary;
class TDBObjectFactory;
class TUniSqlExecutor;
}  // namespace ostrella

namespace ostrella::ui {

// The pictures of the tree's levels, by the index each node carries (Qt::UserRole).
enum TDBObjectImage { imgDatabase = 0, imgTables = 1, imgViews = 2, imgTable = 3, imgView = 4 };

// The five pictures (theme icons, with the style's own pictures where the theme has none).
QIcon DBObjectIcon(int image);

class TDBObjectView : public QObject {
    Q_OBJECT
public:
    // The controls belong to the main window and must outlive the view; `popup` already holds
    // the two import actions, above which the view inserts its five items on the first load.
    TDBObjectView(QTreeWidget* tree, QLabel* schemaLabel, QComboBox* schemaBox, QMenu* popup,
                  QObject* parent = nullptr);
    ~TDBObjectView() override;

    // Called for "View Table Data" (the pop-up item and a double-click).
    std::function<void()> OnViewTableData;

    // Takes the factory's dictionary, points the executor at its connection and builds the tree
    // (the factory must outlive the view or the next Clear). Throws what reading names throws.
    void Load(TDBObjectFactory& factory);
    // Empties the schema box and the tree and disables the five items.
    void Clear();
    // Reads the table and view names of the shown schema again.
    void Refresh();

    // The selected node's text when it is a table (level 2 under "Tables"); else empty.
    QString GetSelectedTable() const;
    // The selected node's text when it is a table or a view; else empty.
    QString GetSelectedObject() const;
    QString GetSchema() const;

    // The dictionary the tree was loaded from (null before the first load and after Clear).
    TDBDictionary* Dictionary() const { return m_dictionary; }

    // The five pop-up items, in their order (null before the first load).
    QAction* RefreshAction() const { return m_actRefresh; }
    QAction* CreateTableAction() const { return m_actCreateTable; }
    QAction* DropTableAction() const { return m_actDropTable; }
    QAction* ViewTableStructAction() const { return m_actViewTableStruct; }
    QAction* ViewTableDataAction() const { return m_actViewTableData; }

    // "Drop Table" and "View Table Struct" on the selected table (public for tests).
    void DropTable();
    void ViewTableStruct();
    void CreateTable();

signals:
    // "View Table Struct" on a table: the view-only create-table dialog shows its definition.
    // Without a receiver the server's CREATE TABLE text is shown in a read-only window.
    void ViewTableStructRequested(const QString& schema, const QString& table);
    // "Create Table": the create-table dialog for a new table in the schema; the tree is read
    // again when the handler returns, whatever it did. The item is enabled (at Load) only when
    // a receiver is connected.
    void CreateTableRequested(const QString& schema);

private:
    void AddPopupItems();
    void SetItemsEnabled(bool enabled);
    void SchemaActivated(int index);
    void SelectionChanged();
    void FillFolder(const QString& folder, const std::vector<std::string>& names, int image);
    QTreeWidgetItem* Root() const;

    QTreeWidget* m_tree;
    QLabel* m_lblSchema;
    QComboBox* m_cbbSchema;
    QMenu* m_popup;
    TDBObjectFactory* m_factory = nullptr;
    TDBDictionary* m_dictionary = nullptr;
    std::unique_ptr<TUniSqlExecutor> m_executor;
    QAction* m_actRefresh = nullptr;
    QAction* m_actCreateTable = nullptr;
    QAction* m_actDropTable = nullptr;
    QAction* m_actViewTableStruct = nullptr;
    QAction* m_actViewTableData = nullptr;
};

}  // namespace ostrella::ui
