// The main window logged off and logged on (tree and two SQL windows), and its dialogs: start,
// "Select Convert Type", options, database information, tab rename and the log window.
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UDBObjectFactory.h"
#include "ui/browser/UDBObjectView.h"
#include "ui/kit/UReadOnlyTextDialog.h"
#include "ui/main/UDBInfoDlg.h"
#include "ui/main/UFormManager.h"
#include "ui/main/ULoadOptionDlg.h"
#include "ui/main/UMDIPager.h"
#include "ui/main/UMainForm.h"
#include "ui/main/USelectSourceFileTypeDlg.h"
#include "ui/main/UStartTaskDlg.h"
#include "ui/main/UTabRenameDlg.h"
#include "ui/screenshots/UShots.h"
#include "ui/sql/USqlForm.h"
#include "ui/sql/USqlRunner.h"

using namespace ostrella;
using namespace ostrella::ui;
using namespace ostrella::ui::shots;

namespace {

// A server that knows two small tables.
class TSalesSession : public ISqlSession {
public:
    // Every statement reports one affected row and does nothing.
    uint64_t Execute(const std::string&) override { return 1; }
    // Any SQL containing "customers" gets the four customer rows. Every other query gets the five
    // order rows.
    std::unique_ptr<ISqlCursor> Query(const std::string& sql) override {
        if (sql.find("customers") != std::string::npos)
            return std::make_unique<TTextCursor>(
                QStringList{"id", "name", "city", "since"},
                std::vector<QStringList>{{"1", "Anna Berg", "Uppsala", "2019-04-02"},
                                         {"2", "Bo Lind", "Malmö", "2020-11-17"},
                                         {"3", "Carla Nunes", "Porto", "2021-01-09"},
                                         {"4", "Dmitri Sokolov", "Tartu", "2023-06-30"}});
        return std::make_unique<TTextCursor>(
            QStringList{"id", "customer_id", "ordered", "total"},
            std::vector<QStringList>{{"1001", "1", "2026-11-02 09:14:00", "129.90"},
                                     {"1002", "2", "2026-11-02 11:40:12", "18.50"},
                                     {"1003", "3", "2026-11-03 08:02:47", "1045.00"},
                                     {"1004", "4", "2026-11-03 16:21:05", "72.35"},
                                     {"1005", "1", "2026-11-04 10:55:31", "310.00"}});
    }
    // Counts use the same test as Query, so they match its row counts: 4 and 5.
    uint64_t Count(const std::string& sql) override { return sql.find("customers") != std::string::npos ? 4 : 5; }
    void Reconnect() override {}
    // No table has a primary key, and reconnecting or changing the default database does nothing.
    std::vector<QString> PrimaryKey(const QString&, const QString&) override { return {}; }
    uint64_t ExecuteBound(const std::string&, const std::vector<std::optional<std::string>>&) override { return 1; }
    void SetDefaultDatabase(const std::string&) override {}
};

// The tree as a logon to the "shop" database shows it.
void FillTree(TMainForm& form) {
    QTreeWidget* tree = form.Tree();
    tree->clear();
    // Each item is created without a parent; addChild and addTopLevelItem hand it to the tree.
    const auto node = [](const QString& text, int image) {
        auto* item = new QTreeWidgetItem(QStringList{text});
        item->setIcon(0, DBObjectIcon(image));
        return item;
    };
    QTreeWidgetItem* root = node(QStringLiteral("shop"), imgDatabase);
    QTreeWidgetItem* tables = node(QStringLiteral("Tables"), imgTables);
    QTreeWidgetItem* views = node(QStringLiteral("Views"), imgViews);
    // Five tables listed in this order, so child index 2 below is "orders".
    for (const char* name : {"customers", "order_lines", "orders", "products", "select"})
        tables->addChild(node(QString::fromLatin1(name), imgTable));
    views->addChild(node(QStringLiteral("open_orders"), imgView));
    root->addChild(tables);
    root->addChild(views);
    tree->addTopLevelItem(root);
    tree->expandAll();
    // Selects "orders", the third child of Tables.
    tree->setCurrentItem(tables->child(2));
    form.SchemaBox()->clear();
    form.SchemaBox()->addItems({QStringLiteral("archive"), QStringLiteral("shop")});
    // Index 1 is "shop", matching the root node's database.
    form.SchemaBox()->setCurrentIndex(1);
    form.SchemaBox()->setEnabled(true);
}

TSqlForm* OpenSqlTab(TMainForm& form, const QString& caption, const QString& sql) {
    // The lambda makes a TSqlForm bound to a fresh fake session, and the widget OpenChild returns
    // is cast back to that type.
    auto* sqlForm = static_cast<TSqlForm*>(form.Pager().OpenChild(
        [] {
            auto* f = new TSqlForm;
            f->Bind(std::make_unique<TSalesSession>());
            return f;
        },
        caption));
    sqlForm->SetSqlText(sql);
    // The statement runs on the window's own thread; the shot waits for its rows.
    sqlForm->Run();
    while (sqlForm->Running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return sqlForm;
}

bool Take(const TShotContext& context) {
    const QString& folder = context.folder;
    // The Mysql classes are registered before a factory is built from that kind name.
    RegisterMysqlClasses();
    TDBObjectFactory factory("Mysql");
    TMainFormContext formContext;
    formContext.dbFactory = &factory;
    // A fixed text with \r\n line breaks, read again later by the database-information dialog.
    formContext.destDBInfo = [] { return std::string("DB Type: Mysql\r\nVersion: 10.11.6-MariaDB-0+deb12u1"); };
    bool ok = true;
    {
        TMainForm form(formContext);
        // Save resizes the window again to its size hint, limited by the screen, so this size is
        // only the starting point.
        form.resize(1000, 640);
        form.setWindowTitle(QString::fromLatin1(kNotLoggedOnCaption));
        ok = Save(form, folder, QStringLiteral("main_logged_off")) && ok;

        // The second shot reuses the same form, switched to logged on, with a new title, the
        // filled tree and two SQL tabs.
        form.ApplyLogonState(true);
        form.setWindowTitle(QString::fromLatin1(kMainCaption));
        FillTree(form);
        OpenSqlTab(form, QStringLiteral(" select * from `shop`.`customers`"),
                   QStringLiteral("select * from `shop`.`customers`"));
        OpenSqlTab(form, QStringLiteral(" select * from `shop`.`orders`"),
                   QStringLiteral("select * from `shop`.`orders`"));
        ok = Save(form, folder, QStringLiteral("main_logged_on")) && ok;

        // The rename dialog starts from the caption of pager tab 1 and is parented to the main
        // form.
        TTabRenameDlg rename(form.Pager().TabCaption(1), &form);
        rename.NewNameEdit()->setText(QStringLiteral("Orders of November"));
        ok = Save(rename, folder, QStringLiteral("main_tab_rename")) && ok;
        // Tabs are closed while the form still exists, before the block ends and destroys it.
        form.Pager().CloseAll();
    }

    // Two files in the first list and one in the second.
    TStartTaskDlg start({"/home/anna/Documents/Ostrella/orders.xif", "/home/anna/Documents/Ostrella/customers.xif"},
                        {"/home/anna/Documents/Ostrella/daily_feeds.xin"});
    ok = Save(start, folder, QStringLiteral("main_start_dialog")) && ok;

    TSelectSourceFileTypeDlg select;
    ok = Save(select, folder, QStringLiteral("main_select_convert_type")) && ok;

    TLoadOptionDlg options({"varchar(255)", "varchar(1000)", "text", "mediumtext", "longtext"}, "varchar(255)");
    ok = Save(options, folder, QStringLiteral("main_options")) && ok;

    TDBInfoDlg info;
    // A single section that pairs a heading with the destDBInfo text set above.
    info.ShowInfo({{QStringLiteral("[Target DB]"), formContext.destDBInfo()}});
    ok = Save(info, folder, QStringLiteral("main_database_information")) && ok;

    // The log dialog is created without a parent, so the unique_ptr deletes it when Take returns.
    std::unique_ptr<QWidget> log(NewReadOnlyTextDialog(
        nullptr, QStringLiteral("Log"),
        QStringLiteral("[2026-12-13 09:14:02:117] debug\tStart ostrella\n"
                       "[2026-12-13 09:14:09:530] info\tLogon root@127.0.0.1:3306/shop\n"
                       "[2026-12-13 09:14:12:004] info\tTDBDictionary.GetFieldNames: select * from `shop`.`orders` "
                       "where 1=0\n"
                       "[2026-12-13 09:15:40:871] debug\tselect * from `shop`.`customers`\n"
                       "[2026-12-13 09:16:03:290] error\tTable 'shop.order_line' doesn't exist\n"),
        QStringLiteral("LogViewerForm")));
    // ok collects every Save result, so one failed shot does not stop the ones after it.
    ok = Save(*log, folder, QStringLiteral("main_log_window")) && ok;
    return ok;
}

// All eight names are registered for --check, and one function takes them all.
[[maybe_unused]] const bool registered =
    RegisterShots({"main_logged_off", "main_logged_on", "main_tab_rename", "main_start_dialog",
                   "main_select_convert_type", "main_options", "main_database_information", "main_log_window"},
                  &Take);

}  // namespace
