// The file viewer with an XML file, and the "Log" window.
#include <QDir>
#include <QFile>

#include "ui/screenshots/UShots.h"
#include "ui/viewers/UFileViewerForm.h"
#include "ui/viewers/ULogViewerForm.h"

using namespace ostrella::ui;
using namespace ostrella::ui::shots;

namespace {

// The sample covers an XML declaration, a comment, attributes in both quote styles, an entity
// reference and a CDATA section, so one shot of the viewer shows how each of them is displayed.
const char* const kOrdersXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- Orders of the first week of November,
     exported by the shop every night -->
<orders exported="2026-11-08T02:00:00">
  <order id="1001" status="shipped">
    <customer>Anna Berg</customer>
    <ordered>2026-11-02 09:14:00</ordered>
    <total currency="EUR">129.90</total>
    <note><![CDATA[gift wrap, "red" ribbon & card]]></note>
  </order>
  <order id="1002" status="open">
    <customer>Bo Lind</customer>
    <ordered>2026-11-02 11:40:12</ordered>
    <total currency="SEK">18.50</total>
  </order>
  <order id="1003" status='shipped'>
    <customer>Carla Nunes &amp; Filhos</customer>
    <ordered>2026-11-03 08:02:47</ordered>
    <total currency="EUR">1045.00</total>
    <note>deliver after 5 pm</note>
  </order>
</orders>
)";

bool ShootViewers(const TShotContext& context) {
    // The XML file is written to the state folder, so it stays out of context.folder, the folder
    // that Save receives.
    const QString path = QDir(context.stateFolder).filePath(QStringLiteral("orders.xml"));
    QFile file(path);
    // If the file cannot be opened or written, the function returns false before either shot is
    // taken.
    if (!file.open(QIODevice::WriteOnly) || file.write(kOrdersXml) < 0) return false;
    file.close();
    TFileViewerForm viewer;
    viewer.LoadFromFile(path);
    bool ok = Save(viewer, context.folder, QStringLiteral("file_viewer_xml"));

    TLogViewerForm log;
    // Each log line holds a time, a level and a message, separated by tabs and ended by CRLF; the
    // levels used are info, debug, warn and error.
    log.SetLogText(QStringLiteral(
        "2026-11-08 09:12:01:114\tinfo\tLogon anna@db.example.org:3306:shop\r\n"
        "2026-11-08 09:12:07:530\tinfo\tTMysqlDBDictionary.GetTableInfo: shop.orders\r\n"
        "2026-11-08 09:12:31:002\tdebug\tcreate table `shop`.`orders` (\r\n"
        "2026-11-08 09:12:31:090\tinfo\tConvert orders.xml: 3 rows read, 3 written, 0 failed\r\n"
        "2026-11-08 09:12:31:091\twarn\tRow 2: \"SEK\" is not among the expected currencies\r\n"
        "2026-11-08 09:12:40:555\terror\tTable 'shop.order_lines' doesn't exist\r\n"));
    // Save runs before the `&& ok`, so the log shot is still taken when the viewer shot failed;
    // the result is false if either shot failed.
    ok = Save(log, context.folder, QStringLiteral("log_viewer")) && ok;
    return ok;
}

// The registration runs during static initialisation and ties both shot names to ShootViewers; the
// bool is never read, hence [[maybe_unused]].
[[maybe_unused]] const bool registered = RegisterShots({"file_viewer_xml", "log_viewer"}, &ShootViewers);

}  // namespace
