// The SQL window with a result, with an error and with a statement at work; the "Text" viewer.
#include <QCoreApplication>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "ui/screenshots/UShots.h"
#include "ui/sql/UPanDBGrid.h"
#include "ui/sql/USqlForm.h"
#include "ui/sql/USqlRunner.h"
#include "ui/viewers/UTextViewerForm.h"
#include "util/UErrors.h"

using namespace ostrella;
using namespace ostrella::ui;
using namespace ostrella::ui::shots;

namespace {

// statement of a script fails as the server would word it; "do sleep(...)" waits until released.
class TShopSession : public ISqlSession {
public:
    // Execute works by substring. Any statement mentioning order_lines throws a server-worded
    // error, and any mentioning sleep blocks until Cancel and then throws. Every other statement
    // reports 1 affected row, so in the error script the first update succeeds and the delete
    // fails.
    uint64_t Execute(const std::string& sql) override {
        if (sql.find("order_lines") != std::string::npos)
            throw EDatabaseError(sql + "\r\nTable 'shop.order_lines' doesn't exist");
        if (sql.find("sleep") != std::string::npos) {
            std::unique_lock lock(m_mutex);
            // The predicate covers spurious wakeups and a Cancel that comes before the wait;
            // m_release is never reset, so a later sleep statement on the same session would not
            // block.
            m_released.wait(lock, [this] { return m_release; });
            // After release the statement ends as an interrupted error rather than as a success.
            throw EDatabaseError(sql + "\r\nQuery execution was interrupted");
        }
        return 1;
    }
    void Cancel() override {
        {
            // The flag is set under the mutex, and the notify comes after the lock scope closes so
            // that the woken waiter can take the lock at once.
            const std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_released.notify_all();
    }
    std::unique_ptr<ISqlCursor> Query(const std::string&) override {
        // The SQL text is ignored: every query yields the same five columns and six rows, and
        // Count below returns 6 to match.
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

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
};

// After Run, the loop keeps processing events in calls of up to 50 ms until Running turns false,
// so the result or error is on screen before the shot.
void RunToEnd(TSqlForm& form) {
    form.Run();
    while (form.Running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool ShootSqlWindow(const TShotContext& context) {
    const QString& folder = context.folder;
    TSqlForm form;
    form.Bind(std::make_unique<TShopSession>());
    form.resize(860, 560);
    form.SetSqlText(QStringLiteral("-- orders of the first week\nselect id, customer, ordered, total, note\n"
                                   "from orders\nwhere ordered >= '2026-11-01'\norder by id"));
    RunToEnd(form);
    form.Grid()->SelectCellMode(2, 1);
    bool ok = Save(form, folder, QStringLiteral("sql_result"));
    form.SetSqlText(QStringLiteral("update orders set note = 'checked' where id = 1002;\n"
                                   "delete from order_lines where order_id = 1002;\n"
                                   "update orders set total = 0 where id = 1002;"));
    // The second statement of this script deletes from order_lines, so the session throws there
    // and the window shows its error.
    RunToEnd(form);
    ok = Save(form, folder, QStringLiteral("sql_error")) && ok;

    // A statement at work: the Stop button is live.
    form.SetSqlText(QStringLiteral("-- the yearly summary\ndo sleep(600);"));
    // Run is called without waiting, so the shot catches the statement still blocked in the
    // session's wait.
    form.Run();
    ok = Save(form, folder, QStringLiteral("sql_running")) && ok;
    // The session's wait ends only through its Cancel; the loop then waits until the form is idle
    // before it is destroyed at return.
    form.Stop();
    while (form.Running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return ok;
}

bool ShootTextViewer(const TShotContext& context) {
    TTextViewerForm viewer;
    QByteArray bytes;
    // A PNG header followed by much more than the viewer shows.
    bytes.append("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // The 16-byte header is appended with an explicit length so its embedded zero bytes are kept.
    // The loop then pads the buffer until it holds 3 MiB (3,145,728 bytes).
    for (int i = 0; bytes.size() < 3 * 1024 * 1024; ++i) bytes.append(static_cast<char>((i * 37 + i / 7) & 0xff));
    viewer.SetBytes(bytes);
    return Save(viewer, context.folder, QStringLiteral("text_viewer_hex"));
}


// Three image names lead to the one SQL-window function and one to the viewer function, each
// registered at static initialisation.
[[maybe_unused]] const bool registered = RegisterShots({"sql_result", "sql_error", "sql_running"}, &ShootSqlWindow);
[[maybe_unused]] const bool registeredViewer = RegisterShots({"text_viewer_hex"}, &ShootTextViewer);

}  // namespace
