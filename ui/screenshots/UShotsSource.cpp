// The source pages of the import wizards: the XML page on the demo sample (as a tree and as
// text), the URL page while a download runs, and the folder page with its hint.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

#include "source/UXmlSourceOptions.h"
#include "source/UFolderChoiceOptions.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/kit/UFileEdits.h"
#include "ui/kit/UGUIProgressMonitor.h"
#include "ui/kit/UPrompt.h"
#include "ui/screenshots/UShots.h"
#include "ui/source/UFolderChoiceController.h"
#include "ui/source/UOpenFolderDlg.h"
#include "ui/source/UOpenUrlDlg.h"
#include "ui/source/UOpenXmlDlg.h"
#include "ui/source/UPreviewSheetModel.h"
#include "ui/source/UXmlSourceController.h"

using namespace ostrella;
using namespace ostrella::ui;
using namespace ostrella::ui::shots;

namespace {

const std::vector<TWizardStep> kFileSteps{{QStringLiteral("Source"), QStringLiteral("Open Source")},
                                          {QStringLiteral("Target"), QStringLiteral("Set Target")},
                                          {QStringLiteral("Summary"), QStringLiteral("Summary")},
                                          {QStringLiteral("Convert"), QStringLiteral("Convert Data")}};
const std::vector<TWizardStep> kUrlSteps{{QStringLiteral("Url"), QStringLiteral("Open Url")},
                                         {QStringLiteral("Source"), QStringLiteral("Config Source")},
                                         {QStringLiteral("Target"), QStringLiteral("Set Target")},
                                         {QStringLiteral("Summary"), QStringLiteral("Summary")},
                                         {QStringLiteral("Convert"), QStringLiteral("Convert Data")}};
const std::vector<TWizardStep> kSetSteps{{QStringLiteral("Open Source"), QStringLiteral("Open Source Set")},
                                         {QStringLiteral("Source Config"), QStringLiteral("Config Source")},
                                         {QStringLiteral("Target"), QStringLiteral("Set Target")},
                                         {QStringLiteral("Summary"), QStringLiteral("Summary")},
                                         {QStringLiteral("Convert"), QStringLiteral("Convert Data")}};

// The demo sample, copied where the shots keep their files.
QString DemoSample(const TShotContext& context) {
    const QString target = QDir(context.stateFolder).filePath(QStringLiteral("orders.xml"));
    if (!QFile::exists(target)) QFile::copy(QStringLiteral(OSTRELLA_SOURCE_DIR "/examples/orders.xml"), target);
    return target;
}

// The XML page of a one-file wizard on the demo sample, its record element chosen.
struct TXmlPageShot {
    TWizardHost host;
    TOpenXmlDlg* page = new TOpenXmlDlg;
    TXmlSourceUIPackage package;
    TXmlSourceOptions options;
    TXmlSourceController controller;
    TScriptedPrompt prompt;
    TPromptOverride usePrompt{prompt};

    explicit TXmlPageShot(const TShotContext& context) {
        host.AddPage(page);
        page->SetSteps(kFileSteps, 0);
        page->BackButton()->hide();
        host.ShowPage(page);
        package.Bind(*page);
        controller.Init(package);
        controller.SetOptions(&options);
        options.SetSourceFile(DemoSample(context).toStdString());
        options.SetDataItem("<orders>|<order>");
        controller.LoadSessionOptions();
    }
};

bool ShootXmlPage(const TShotContext& context) {
    TXmlPageShot shot(context);
    TWizardHost& host = shot.host;
    TOpenXmlDlg* page = shot.page;
    TXmlSourceController& controller = shot.controller;
    // The record's parts opened, the record selected, one row per order line.
    QTreeWidgetItem* order = page->NodesTree()->topLevelItem(0)->child(0);
    for (int i = 0; i < order->childCount(); ++i)
        if (order->child(i)->text(0) == QLatin1String("<address>")) page->NodesTree()->expandItem(order->child(i));
    page->NodesTree()->setCurrentItem(order);
    page->SublevelCombo()->setCurrentText(QStringLiteral("2"));
    page->RecordOnCombo()->setCurrentText(QStringLiteral("lines/line"));
    // Shown under the name a user would see rather than the scratch copy's.
    controller.XmlView().SetFileText(QStringLiteral("/home/anna/imports/orders.xml"));
    bool ok = Save(host, context.folder, QStringLiteral("source_xml_struct"));
    page->ShowAsCombo()->setCurrentText(QStringLiteral("File"));
    ok = Save(host, context.folder, QStringLiteral("source_xml_file")) && ok;
    return ok;
}

// The XML page while the first pass over a big file runs: the page has gone below the top node
// and waits for the records to be counted; the bar and "Stop" stand at the bottom.
bool ShootXmlPageReading(const TShotContext& context) {
    TXmlPageShot shot(context);
    TWizardHost& host = shot.host;
    TOpenXmlDlg* page = shot.page;
    TXmlSourceController& controller = shot.controller;
    controller.XmlView().SetFileText(QStringLiteral("/home/anna/imports/orders-2026.xml.gz"));
    // What the pass has not given yet: the rows, the Record On candidates, the file's head.
    controller.XmlView().Sheet().Clear();
    page->RowsLabel()->clear();
    page->ValueNodeLabel()->clear();
    {
        const QSignalBlocker quiet(page->RecordOnCombo());
        page->RecordOnCombo()->clear();
        page->RecordOnCombo()->addItem(QString());
    }
    page->FileContent()->clear();
    page->ReadProgress()->setValue(42);
    page->ReadProgress()->show();
    page->StopButton()->show();
    return Save(host, context.folder, QStringLiteral("source_xml_reading"));
}

bool ShootUrlPage(const TShotContext& context) {
    TWizardHost host;
    auto* page = new TOpenUrlDlg(QStringLiteral("Xml"));
    host.AddPage(page);
    page->SetSteps(kUrlSteps, 0);
    page->BackButton()->hide();  // the first page of its wizard
    host.ShowPage(page);
    page->UrlEdit()->setText(QStringLiteral("https://data.example.org/exports/orders-2026-11.xml"));
    page->SaveToEdit()->setText(QStringLiteral("/home/anna/.config/Ostrella/orders-2026-11.xml"));
    // A download under way: the state the page is in while the bytes arrive.
    TGUIProgressMonitor& monitor = page->Monitor();
    monitor.SetTotal(8421376);
    monitor.Start();
    monitor.Progress(3158016);
    page->SaveFileButton()->setEnabled(false);
    page->StopButton()->setEnabled(true);
    page->NextButton()->setEnabled(false);
    return Save(host, context.folder, QStringLiteral("source_url_download"));
}

bool ShootFolderPage(const TShotContext& context) {
    TWizardHost host;
    auto* page = new TOpenFolderDlg(QStringLiteral("*.xml;*.*"));
    host.AddPage(page);
    page->SetSteps(kSetSteps, 0);
    host.ShowPage(page);
    TFolderChoiceUIPackage package;
    package.Bind(*page);
    TFolderChoiceOptions options;
    TFolderChoiceController controller;
    controller.Init(package);
    controller.SetOptions(&options);
    page->DataFolderEdit()->setText(QStringLiteral("/home/anna/imports/incoming"));
    page->FileNameAsColumnBox()->click();

    // The hint is a window of its own, placed on the screen next to the button.
    const QSize room = QGuiApplication::primaryScreen()->availableSize();
    host.resize(host.sizeHint().expandedTo(host.minimumSizeHint()).boundedTo(room));
    host.move(0, 0);
    host.show();
    Settle();
    page->RecursiveBox()->click();  // a change after the folder was chosen: the hint shows
    // Let the tooltip window appear and paint.
    QEventLoop wait;
    QTimer::singleShot(400, &wait, &QEventLoop::quit);
    wait.exec();
    Settle();
    // The window, with the tooltip window painted where it stands over it.
    QPixmap shot = host.grab();
    QPainter painter(&shot);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            painter.drawPixmap(top->geometry().topLeft() - host.geometry().topLeft(), top->grab());
    painter.end();
    const QString file = QDir(context.folder).filePath(QStringLiteral("source_folder_hint.png"));
    const bool saved = shot.save(file);
    std::fprintf(stderr, "%s %s\n", saved ? "saved" : "FAILED", qPrintable(file));
    host.hide();
    return saved;
}

[[maybe_unused]] const bool registeredXml =
    RegisterShots({"source_xml_struct", "source_xml_file"}, &ShootXmlPage);
[[maybe_unused]] const bool registeredXmlReading = RegisterShots({"source_xml_reading"}, &ShootXmlPageReading);
[[maybe_unused]] const bool registeredUrl = RegisterShots({"source_url_download"}, &ShootUrlPage);
[[maybe_unused]] const bool registeredFolder = RegisterShots({"source_folder_hint"}, &ShootFolderPage);

}  // namespace
