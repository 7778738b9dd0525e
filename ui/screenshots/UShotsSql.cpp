// The SQL window with a result and with an error.
#include <memory>

#include "ui/screenshots/UShots.h"
#include "ui/sql/UPanDBGrid.h"
#include "ui/sql/USqlForm.h"
#include "ui/sql/USqlRunner.h"
#include "util/UErrors.h"

using namespace ostrella;
using namespace ostrella::ui;
using namespace ostrella::ui::shots;

namespace {

// statement of a script fails as the server would word it.
class TShopSession : public ISqlSession {
public:
    uint64_t Execute(const std::string& sql) override {
        if (sql.find("order_lines") != std::string::npos)
            throw EDatabaseError(sql + "\r\nTable 'shop.order_lines' doesn't exist");
        return 1;
    }
    std::unique_ptr<ISqlCursor> Query(const std::string&) override {
        return std::make_unique<TTextCursor>(
            QStringList{"id", "customer", "ordered", "total", "note"},
            std::vector<QStringList>{{"1001", "Anna Berg", "2026-11-02 09:14:00", "129.90", "gift wrap"},
                                     {"1002", "Bo Lind", "2026-11-02 11:40:12", "18.50", QString()},
                                     {"1003", "Carla Nunes", "2026-11-03 08:02:47", "1045.00", "deliver after 5 pm"},
                                     {"1004", "Dmitri Sokolov", "2026-11-03 16:21:05", "72.35", QString()},
                                     {"1005", "Eva Holm", "2026-11-04 10:55:31", "310.00", "second delivery"},
                                     {"1006", "Farid Haddad", "2026-11-05 13:08:19", "9.99", QString()}});
    }
    uint64_t Count(const std::string&) override { return 6; }
    void Reconnect() override {}
    std::vector<QString> PrimaryKey(const QString&, const QString&) override { return {}; }
    uint64_t ExecuteBound(const std::string&, const std::vector<std::optional<std::string>>&) override { return 1; }
    void SetDefaultDatabase(const std::string&) override {}
};

bool ShootSqlWindow(const TShotContext& context) {
    const QString& folder = context.folder;
    TSqlForm form;
    form.Bind(std::make_unique<TShopSession>());
    form.resize(860, 560);
    form.SetSqlText(QStringLiteral("-- orders of the first week\nselect id, customer, ordered, total, note\n"
                                   "from orders\nwhere ordered >= '2026-11-01'\norder by id"));
    form.Run();
    form.Grid()->SelectCellMode(2, 1);
    bool ok = Save(form, folder, QStringLiteral("sql_result"));
    form.SetSqlText(QStringLiteral("update orders set note = 'checked' where id = 1002;\n"
                                   "delete from order_lines where order_id = 1002;\n"
                                   "update orders set total = 0 where id = 1002;"));
    form.Run();
    ok = Save(form, folder, QStringLiteral("sql_error")) && ok;
    return ok;
}


[[maybe_unused]] const bool registered = RegisterShots({"sql_result", "sql_error"}, &ShootSqlWindow);

}  // namespace
