// The target page with a column map, the summary page with its preview, both run pages during
// and after a run, and the save dialog of a session.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>

#include <vector>

#include "schema/UFieldTypes.h"
#include "source/UXmlSourceOptions.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/kit/UFileEdits.h"
#include "ui/screenshots/UShots.h"
#include "ui/target/UFieldMapModel.h"
#include "ui/target/UKeyListComboBox.h"
#include "ui/target/UOutputDlg.h"
#include "ui/target/UPreviewSummaryDlg.h"
#include "ui/target/USaveSessionDlg.h"
#include "ui/target/USetTableDlg.h"
#include "ui/target/USummaryControllers.h"
#include "ui/target/UTableDestController.h"
#include "ui/target/UTableFieldMapController.h"
#include "writer/UTableDestOptions.h"

using namespace ostrella;
using namespace ostrella::ui;
using namespace ostrella::ui::shots;

namespace {

// The steps of a one-file wizard; each page passes its own index into SetSteps: 1 for the target
// page, 2 for the summary page and 3 for the run page.
const std::vector<TWizardStep> kSteps = {{QStringLiteral("Source"), QStringLiteral("Open Source")},
                                         {QStringLiteral("Target"), QStringLiteral("Set Target")},
                                         {QStringLiteral("Summary"), QStringLiteral("Summary")},
                                         {QStringLiteral("Convert"), QStringLiteral("Convert Data")}};
// The steps of a set wizard, five long; the all-files run page uses index 4, its last step.
const std::vector<TWizardStep> kSetSteps = {{QStringLiteral("Open Source"), QStringLiteral("Open Source Set")},
                                            {QStringLiteral("Source Config"), QStringLiteral("Config Source")},
                                            {QStringLiteral("Target"), QStringLiteral("Set Target")},
                                            {QStringLiteral("Summary"), QStringLiteral("Summary")},
                                            {QStringLiteral("Convert"), QStringLiteral("Convert Data")}};

// Five orders, each with id and status attributes, customer, placed time, a nested address and a
// note. The customer names carry non-ASCII letters and an apostrophe, and orders 1003 and 1005
// have empty notes.
const char* const kOrders = R"(<?xml version="1.0" encoding="UTF-8"?>
<orders>
  <order id="1001" status="open"><customer>Åsa Lindqvist</customer><placed>2026-03-04 09:15:00</placed>
    <address><city>Malmö</city><zip>211 22</zip></address><note>Leave at the door</note></order>
  <order id="1002" status="shipped"><customer>Jürgen Groß</customer><placed>2026-03-04 11:02:45</placed>
    <address><city>München</city><zip>80331</zip></address><note>Gift wrap</note></order>
  <order id="1003" status="cancelled"><customer>Zoë O'Brien</customer><placed>2026-03-05 08:40:12</placed>
    <address><city>Cork</city><zip>T12 X70</zip></address><note></note></order>
  <order id="1004" status="open"><customer>Dmitri Sokolov</customer><placed>2026-03-05 16:21:05</placed>
    <address><city>Tallinn</city><zip>10115</zip></address><note>Call before delivery</note></order>
  <order id="1005" status="open"><customer>Eva Holm</customer><placed>2026-03-06 10:55:31</placed>
    <address><city>Bergen</city><zip>5003</zip></address><note></note></order>
</orders>
)";

// The source and target of the shots: a small orders file and an "orders" table described by
// hand (no database in the screenshot program).
struct TOrders {
    TXmlSourceOptions source;
    TTableDestOptions dest;
    // The file is rewritten in the given folder on every construction. If it cannot be opened the
    // write is skipped, but the path is still set and the sample is read from whatever file is
    // there.
    explicit TOrders(const QString& folder) {
        const QString file = QDir(folder).filePath(QStringLiteral("orders.xml"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly)) out.write(kOrders);
        out.close();
        source.SetSourceFile(file.toStdString());
        source.SetDataItem("<orders>|<order>");
        source.SetSublevel(2);
        // The sample is read only after the file, data item and sublevel are set, as it reads with
        // these options.
        source.ReadSourceSample();
        // The table is described by hand with seven fields named like the source columns, with '/'
        // written as '_'; only id and placed get a type set here.
        auto& ts = dest.TableStruct();
        ts.TableName = "orders";
        for (const char* field : {"id", "status", "customer", "placed", "address_city", "address_zip", "note"})
            ts.AllFieldNames.Add(field);
        ts.SetFieldType("id", ftInteger);
        ts.SetFieldType("placed", ftDateTime);
        // The table options carry the same "orders" name as the table structure.
        dest.TableOptions().TableName = "orders";
    }
};

bool ShootTarget(const TShotContext& context) {
    TOrders orders(context.stateFolder);
    TWizardHost host;
    auto* page = new TSetTableDlg;
    page->SetSteps(kSteps, 1);
    host.AddPage(page);
    host.ShowPage(page);
    TDestTableUIPackage tablePackage;
    tablePackage.Bind(*page);
    TDestTableView tableView(tablePackage, nullptr);
    // The combos are filled directly, and index 1 makes "orders" the chosen table among the three
    // names.
    page->cbbDestSchema->addItems({QStringLiteral("shop"), QStringLiteral("archive")});
    page->cbbDestTable->addItems({QStringLiteral("customers"), QStringLiteral("orders"), QStringLiteral("order_lines")});
    page->cbbDestTable->setCurrentIndex(1);
    page->cbbLoadType->setCurrentText(QStringLiteral("Upsert"));
    page->cbbUpdateKey->SetNames({QStringLiteral("id"), QStringLiteral("status"), QStringLiteral("customer"),
                                  QStringLiteral("placed")});
    page->cbbUpdateKey->SetCheckedText(QStringLiteral("id"));
    TFieldMapUIPackage mapPackage;
    mapPackage.Bind(*page);
    // The map controller gets both option sets before Init, then fills its rows and pick list;
    // AutoMap comes last, after both are filled.
    TTableFieldMapController map;
    map.SetOptions(&orders.dest);
    map.SetSourceOptions(&orders.source);
    map.Init(mapPackage);
    map.FillRows();
    map.FillPickList();
    map.AutoMap();
    // The row's null-if text is written straight into the model's row data, so Refresh is called
    // to bring it into the grid.
    page->grdFields->Model().Row(5).nullIf = QStringLiteral("N/A");
    page->grdFields->Model().Refresh();
    page->grdFields->setCurrentIndex(page->grdFields->Model().index(3, TFieldMapModel::colTableField));
    return Save(host, context.folder, QStringLiteral("target_page"));
}

bool ShootSummary(const TShotContext& context) {
    TOrders orders(context.stateFolder);
    // Every origin column except note is selected and mapped. A field name is the column name with
    // '/' turned into '_', so a column "address/city" becomes the field "address_city".
    TFieldMapRow unused;
    int position = 0;
    for (const auto& name : orders.source.OriginColumnNames()) {
        QString field = QString::fromStdString(name).replace(QLatin1Char('/'), QLatin1Char('_'));
        if (field == QLatin1String("note")) {
            // position is advanced for the skipped column too, so each selected column keeps its
            // source index; if note were at index 2, the next column would be added at 3.
            ++position;
            continue;  // left out of the map: hidden in the preview
        }
        orders.source.AddSelectedColumn(position++, name);
        orders.dest.AddItem({field.toStdString(), "", "NULL", false});
    }
    TWizardHost host;
    auto* page = new TPreviewSummaryDlg;
    page->SetSteps(kSteps, 2);
    host.AddPage(page);
    host.ShowPage(page);
    // The summary text is set by hand, naming the copied sample file as the source.
    page->memSummary->setPlainText(QStringLiteral("From : %1\nTo : DB: shop@127.0.0.1:3306/shop, Table: shop.orders")
                                       .arg(QDir(context.stateFolder).filePath(QStringLiteral("orders.xml"))));
    TGridPreviewUIPackage package;
    package.Bind(*page);
    TGridPreviewController preview;
    preview.SetOptions(&orders.dest);
    preview.SetSourceOptions(&orders.source);
    preview.Init(package);
    // Both change notices come after Init and after the options are set, so the preview is built
    // from the map made above.
    preview.SourceChanged();
    preview.FieldMapChanged();
    // Choosing "Part" alone is followed by showing the row-count, skip-rows label and skip-rows
    // fields by hand, before their values are set.
    page->cbbConvertRows->setCurrentText(QStringLiteral("Part"));
    page->edtConvertRows->setVisible(true);
    page->lblSkipRows->setVisible(true);
    page->edtSkipRows->setVisible(true);
    page->edtConvertRows->setValue(1000);
    page->edtSkipRows->setValue(20);
    page->edtErrorsToAllow->setValue(50);
    page->edtLogFile->setText(QStringLiteral("/home/anna/.config/Ostrella/20261213.log"));
    return Save(host, context.folder, QStringLiteral("summary_page"));
}

// BeginRun comes first, then the figures: 52000 of 120000 is 43.3 %, shown as "43 %".
void FillRunning(TOutputDlg& page) {
    page.BeginRun();
    page.pbConvert->setMaximum(120000);
    page.pbConvert->setValue(52000);
    page.lblPercent->setText(QStringLiteral("43 %"));
    SetHintText(*page.lblMessage, QStringLiteral("52000 records / 120000 records    Elapsed: 00:00:07    Remaining: 00:00:09"));
    page.memOutput->setPlainText(QStringLiteral("Converting...\nStart Convert"));
}

// EndRun comes first, then the bar is filled to its maximum; the same summary string goes into the
// message label and the end of the log text.
void FillDone(TOutputDlg& page) {
    page.EndRun();
    page.pbConvert->setMaximum(120000);
    page.pbConvert->setValue(120000);
    page.lblPercent->setText(QStringLiteral("100 %"));
    const QString summary = QStringLiteral(
        "119998 records,    Elapsed: 00:00:16.284.    File: /home/anna/imports/orders-2026-11.xml,    "
        "DB: shop@127.0.0.1:3306/shop, Table: shop.orders.    2 rows can not convert.");
    SetHintText(*page.lblMessage, summary);
    SetHintText(*page.lblNotify, QStringLiteral("Error, please see log.    "));
    page.memOutput->setPlainText(
        QStringLiteral("Converting...\nStart Convert\nRecord 5212, Field: placed\n"
                       "Incorrect datetime value: '2026-02-30 10:00:00' for column `shop`.`orders`.`placed` at row 1\n"
                       "Record 80417, Field: id\nOut of range value for column 'id' at row 1\n") +
        summary + QStringLiteral("\nTotal Convert Records: 119998\nEnd Convert"));
}

bool ShootRun(const TShotContext& context) {
    bool ok = true;
    {
        TWizardHost host;
        auto* page = new TOutputDlg;
        page->SetSteps(kSteps, 3);
        host.AddPage(page);
        host.ShowPage(page);
        FillRunning(*page);
        ok = Save(host, context.folder, QStringLiteral("run_page_running")) && ok;
        FillDone(*page);
        ok = Save(host, context.folder, QStringLiteral("run_page_done")) && ok;
    }
    TWizardHost host;
    auto* page = new TOutputAllDlg;
    page->SetSteps(kSetSteps, 4);
    host.AddPage(page);
    host.ShowPage(page);
    FillRunning(*page);
    // The batch bar adds the file count to the record bar: 1 of 3 files is 33.3 %, shown as "33
    // %".
    page->pbBatch->setMaximum(3);
    page->pbBatch->setValue(1);
    page->lblBatchPercent->setText(QStringLiteral("33 %"));
    SetHintText(*page->lblBatchMessage, QStringLiteral("1 files / 3 files    Elapsed: 00:00:05    Remaining: 00:00:10"));
    ok = Save(host, context.folder, QStringLiteral("run_all_page_running")) && ok;
    FillDone(*page);
    // FillDone does not touch the batch bar, so its maximum of 3 set above still holds and a value
    // of 3 reads as 100 %.
    page->pbBatch->setValue(3);
    page->lblBatchPercent->setText(QStringLiteral("100 %"));
    SetHintText(*page->lblBatchMessage,
                QStringLiteral("3 files / 3 files    Elapsed: 00:00:16    Remaining: 00:00:00    Total Records: 119998"));
    return Save(host, context.folder, QStringLiteral("run_all_page_done")) && ok;
}

bool ShootSaveDialog(const TShotContext& context) {
    TSaveSessionDlg dialog(QStringLiteral("From : /home/anna/imports/orders-2026-11.xml\r\nTo : DB: shop@127.0.0.1:3306/shop, Table: shop.orders"),
                           QStringLiteral("/home/anna/Documents/Ostrella/orders.xif"),
                           QStringLiteral("1 To 1 Xml Import Session (*.xif)|*.xif"), QStringLiteral("xif"), true);
    return Save(dialog, context.folder, QStringLiteral("save_session"));
}

// The four shots run in this order, each call left of "&& ok" so a failed shot does not skip the
// later ones; the result is false if any of them failed.
bool ShootAll(const TShotContext& context) {
    bool ok = ShootTarget(context);
    ok = ShootSummary(context) && ok;
    ok = ShootRun(context) && ok;
    return ShootSaveDialog(context) && ok;
}

// All seven image names lead to ShootAll, so asking for any one of them produces the whole set.
[[maybe_unused]] const bool registered =
    RegisterShots({"target_page", "summary_page", "run_page_running", "run_page_done", "run_all_page_running",
                   "run_all_page_done", "save_session"},
                  &ShootAll);

}  // namespace
