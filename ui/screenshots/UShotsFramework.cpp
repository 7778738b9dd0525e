// The wizard frame with a page of the kind the import wizards show.
#include <QComboBox>
#include <QFormLayout>
#include <QSpinBox>

#include "ui/framework/UWizardDlg.h"
#include "ui/kit/UFileEdits.h"
#include "ui/screenshots/UShots.h"

using namespace ostrella;
using namespace ostrella::ui;
using namespace ostrella::ui::shots;

namespace {

bool ShootWizardPage(const TShotContext& context) {
    const QString& folder = context.folder;
    TWizardHost host;
    auto* page = new TWizardDlg;
    page->setObjectName(QStringLiteral("FixturePage"));
    // The form layout is installed on the page's content area. Each field added below is
    // reparented into that area.
    auto* form = new QFormLayout(page->ContentArea());
    auto* file = new TFileNameEdit;
    file->setText(QStringLiteral("/home/anna/imports/orders-2026-11.xml"));
    file->setAccessibleName(QStringLiteral("XML File"));
    // A string label makes addRow create a QLabel with the field as its buddy, so the & marks the
    // mnemonic that focuses the field.
    form->addRow(QStringLiteral("&XML File"), file);
    auto* record = new QComboBox;
    record->addItems({QStringLiteral("order"), QStringLiteral("line")});
    form->addRow(QStringLiteral("&Record On"), record);
    auto* levels = new QSpinBox;
    levels->setValue(1);
    form->addRow(QStringLiteral("&Sublevel"), levels);
    auto* folderEdit = new TFolderEdit;
    folderEdit->setText(QStringLiteral("/home/anna/imports/done"));
    form->addRow(QStringLiteral("Move &done files to"), folderEdit);
    // Four step pairs, plus the number 1 passed with them.
    page->SetSteps({{QStringLiteral("Source"), QStringLiteral("Open Source")},
                    {QStringLiteral("Target"), QStringLiteral("Set Target")},
                    {QStringLiteral("Summary"), QStringLiteral("Summary")},
                    {QStringLiteral("Convert"), QStringLiteral("Convert Data")}},
                   1);
    // The page is added to the host and shown. Only the host window is saved, with the page inside
    // it.
    host.AddPage(page);
    host.ShowPage(page);
    // The group's result is this one Save, false when the PNG could not be written.
    return Save(host, folder, QStringLiteral("wizard_fixture_page"));
}


// Registered at static initialisation under the single name that --check expects.
[[maybe_unused]] const bool registered = RegisterShots({"wizard_fixture_page"}, &ShootWizardPage);

}  // namespace
