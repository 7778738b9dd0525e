// The create-table dialog (form and SQL view, view-only) and the "Sql Message" window.
#include <QPlainTextEdit>
#include <QTableView>

#include <memory>

#include "schema/UDBDictionary.h"
#include "schema/UMysqlTableCreator.h"
#include "schema/UTableInfo.h"
#include "ui/schema/UCreateTableDlg.h"
#include "ui/schema/UCreateTableGridModel.h"
#include "ui/schema/USqlMessageForm.h"
#include "ui/screenshots/UShots.h"

using namespace ostrella;
using namespace ostrella::ui;
using namespace ostrella::ui::shots;

namespace {

// The schemas of a small server, without a connection.
class TShopDictionary : public TDBDictionary {
public:
    // The dictionary is given a null connection and the name "MySQL", and every override below
    // returns fixed values, so the dialog can list schemas and a current schema without any
    // server.
    TShopDictionary() { SetConnection(nullptr, "MySQL"); }
    std::string GetConnectionText() const override { return "anna@db.example.org:3306:shop"; }
    std::vector<std::string> GetSchemaNames() override { return {"archive", "shop", "staging"}; }
    std::string GetCurrentSchema() override { return "shop"; }
    // Table, view and type lookups return empty results for any schema, and GetTableInfo returns a
    // default-constructed table, so nothing in the shots depends on existing tables.
    std::vector<std::string> GetTableNames(std::string_view) override { return {}; }
    std::vector<std::string> GetViewNames(std::string_view) override { return {}; }
    TNameValueList GetDBFieldTypes(std::string_view, std::string_view) override { return TNameValueList(); }
    std::unique_ptr<TTableInfo> GetTableInfo(std::string_view, std::string_view) override {
        return std::make_unique<TTableInfo>();
    }
};

// What an orders feed proposes, with the key and an index the user added.
void FillOrders(TCreateTableDlg& dialog) {
    using C = TCreateTableDlg;
    dialog.SetTableName(QStringLiteral("orders"));
    // The grid rows follow this list's order, so row 0 is "Order ID", row 2 "ordered" and row 4
    // "currency"; the SetChecked and SetText calls below address rows by these indexes.
    dialog.SetProposedColumns({{"Order ID", "bigint"},
                               {"customer", "varchar(255)"},
                               {"ordered", "datetime"},
                               {"total", "double"},
                               {"currency", "varchar(255)"},
                               {"note", "longtext"}});
    TCreateTableGridModel& m = *dialog.ColumnsModel();
    m.SetChecked(0, C::ccNotNull, true);
    m.SetChecked(0, C::ccPrimaryKey, true);
    m.SetChecked(2, C::ccNotNull, true);
    // The currency column's proposed varchar(255) is replaced in the grid by char(3), and it gets
    // the default "EUR".
    m.SetText(4, C::ccDataType, QStringLiteral("char(3)"));
    m.SetText(4, C::ccDefault, QStringLiteral("EUR"));
    // InsertIndex is called before the index texts are set so that there is a row 0 in the indexes
    // model for them to edit.
    dialog.InsertIndex();
    dialog.IndexesModel()->SetText(0, C::icIndexName, QStringLiteral("ix_customer_ordered"));
    dialog.IndexesModel()->SetText(0, C::icColumns, QStringLiteral("customer,ordered"));
    // The customer row's field-name cell is made current, so the form shot shows a selected row.
    dialog.ColumnsGrid()->setCurrentIndex(m.index(1, C::ccFieldName));
}

// Each later Save sits left of "&& ok", so it still runs after an earlier failure; the result is
// false if any of the five images failed.
bool ShootCreateTable(const TShotContext& context) {
    TShopDictionary dictionary;
    TMysqlTableCreator creator;
    TCreateTableDlg dialog;
    // The creator and dictionary are declared before both dialogs, so they are destroyed after the
    // dialogs that point to them.
    dialog.SetCreator(&creator);
    dialog.SetDictionary(&dictionary);
    FillOrders(dialog);
    bool ok = Save(dialog, context.folder, QStringLiteral("create_table_form"));
    // The same filled dialog is switched to its SQL view, so the second image shows the SQL for
    // the columns of the first.
    dialog.ViewSql();
    ok = Save(dialog, context.folder, QStringLiteral("create_table_sql")) && ok;

    TCreateTableDlg viewOnly;
    // A second dialog is used for the view-only mode, leaving the editable one and its filled
    // columns untouched for the SQL message below.
    viewOnly.SetViewOnly();
    viewOnly.SetCreator(&creator);
    viewOnly.SetDictionary(&dictionary);
    TTableInfo info;
    info.Schema = "shop";
    info.TableName = "Order Lines";
    info.AddField("order_id", "bigint", true, true);
    info.AddField("line_no", "int", true, true);
    info.AddField("article", "varchar(40)", true);
    info.AddField("quantity", "decimal(10,2)", true, false, false, "1.00");
    info.AddField("added", "timestamp", false, false, false, "current_timestamp()");
    viewOnly.ShowTableInfo(info);
    ok = Save(viewOnly, context.folder, QStringLiteral("create_table_view_only")) && ok;

    TSqlMessageForm message;
    // The creator holds the table pointer only for BuildSql; it is reset right away because the
    // table is declared after the creator and is destroyed first.
    const auto table = dialog.BuildTableInfo();
    creator.SetTableInfo(table.get());
    creator.BuildSql();
    creator.SetTableInfo(nullptr);
    // Both messages show the same generated SQL and differ only in their text and the final flag.
    message.SetMessage(QStringLiteral("Table created."), QString::fromStdString(creator.GetSqlText()), false);
    ok = Save(message, context.folder, QStringLiteral("sql_message")) && ok;
    message.SetMessage(QStringLiteral("Table create failed.\nTable 'orders' already exists"),
                       QString::fromStdString(creator.GetSqlText()), true);
    ok = Save(message, context.folder, QStringLiteral("sql_message_failed")) && ok;
    return ok;
}

// Registration runs at static initialisation; all five image names lead to the one function, which
// writes all five files in a single call.
[[maybe_unused]] const bool registered = RegisterShots(
    {"create_table_form", "create_table_sql", "create_table_view_only", "sql_message", "sql_message_failed"},
    &ShootCreateTable);

}  // namespace
