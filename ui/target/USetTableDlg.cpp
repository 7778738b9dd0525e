// The destination page.
#include "ui/target/USetTableDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/kit/UFileEdits.h"
#include "ui/target/UFieldMapModel.h"
#include "ui/target/UKeyListComboBox.h"

namespace ostrella::ui {

namespace {

// Sets the object name and hands back the same pointer, so a control can be created, named and
// stored in one expression. The packages' Bind methods later find these controls by exactly these
// names.
template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The buddy lets the label's & mnemonic move focus to its control. Pass a name only for labels
// that a package looks up, such as lblDestSchema and lblUpdateKey.
QLabel* Label(const QString& text, QWidget* buddy, QWidget* parent, const char* name = nullptr) {
    auto* label = new QLabel(text, parent);
    if (name) label->setObjectName(QString::fromLatin1(name));
    label->setBuddy(buddy);
    return label;
}

// The button has an icon and no text, so the hint is used both as its tooltip and as its
// accessible name. The icon comes from the parent's style, and autoRaise draws the button flat
// until it is hovered.
QToolButton* SpeedButton(QStyle::StandardPixmap icon, const QString& hint, const char* name, QWidget* parent) {
    auto* button = Named(new QToolButton(parent), name);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

// Every control is parented to ContentArea() and named after its member, because the destination
// packages bind to these names.
TSetTableDlg::TSetTableDlg(QWidget* parent) : TWizardDlg(parent) {
    setObjectName(QStringLiteral("SetTableDlg"));
    QWidget* area = ContentArea();

    cbbDestSchema = Named(new QComboBox(area), "cbbDestSchema");
    lblDestSchema = Label(QStringLiteral("&Schema"), cbbDestSchema, area, "lblDestSchema");
    cbbDestTable = Named(new QComboBox(area), "cbbDestTable");
    // Lets the drop-down show 20 tables before it scrolls.
    cbbDestTable->setMaxVisibleItems(20);
    btnNewTable = SpeedButton(QStyle::SP_FileDialogNewFolder, QStringLiteral("Create New Table"), "btnNewTable", area);
    btnRefreshTables = SpeedButton(QStyle::SP_BrowserReload, QStringLiteral("Refresh Tables"), "btnRefreshTables", area);
    cbbLoadType = Named(new QComboBox(area), "cbbLoadType");
    // TDestTableView matches these texts case-insensitively against "update" and "upsert" to show
    // the key fields, and it starts on index 0, so "Append" is the default.
    cbbLoadType->addItems({QStringLiteral("Append"), QStringLiteral("Replace"), QStringLiteral("Update"),
                           QStringLiteral("Upsert")});
    cbbUpdateKey = Named(new TKeyListComboBox(area), "cbbUpdateKey");
    lblUpdateKey = Label(QStringLiteral("&Update Key"), cbbUpdateKey, area, "lblUpdateKey");
    chkSaveToSql = Named(new QCheckBox(QStringLiteral("Save To S&QL File"), area), "chkSaveToSql");
    // The SQL file edit and the encoding box start disabled. TDestTableView::EnableSqlFile enables
    // both together when chkSaveToSql is checked.
    edtSqlFile = Named(new TFileNameEdit(area), "edtSqlFile");
    edtSqlFile->SetFilter(QStringLiteral("SQL files (*.sql)|*.sql"));
    edtSqlFile->SetForSaving(true);
    edtSqlFile->setAccessibleName(QStringLiteral("SQL File"));
    edtSqlFile->LineEdit()->setAccessibleName(QStringLiteral("SQL File"));
    edtSqlFile->setEnabled(false);
    cbbEncoding = Named(new QComboBox(area), "cbbEncoding");
    // When a saved encoding matches none of these entries, loading falls back to index 0, the
    // first one.
    cbbEncoding->addItems({QStringLiteral("ANSI"), QStringLiteral("UTF-8"), QStringLiteral("UTF-8 + BOM"),
                           QStringLiteral("Unicode")});
    cbbEncoding->setEnabled(false);
    grdFields = Named(new TFieldMapGrid(area), "grdFields");
    grdFields->setAccessibleName(QStringLiteral("Columns Map"));
    btnSelectAll = Named(new QPushButton(QStringLiteral("Select &All"), area), "btnSelectAll");
    btnSelectNone = Named(new QPushButton(QStringLiteral("Select &None"), area), "btnSelectNone");

    // Lays out four columns as label/control pairs. Only the control columns, 1 and 3, stretch.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->addWidget(lblDestSchema, 0, 0);
    grid->addWidget(cbbDestSchema, 0, 1);
    grid->addWidget(Label(QStringLiteral("&Table"), cbbDestTable, area, "lblDestTable"), 0, 2);
    auto* tableRow = new QHBoxLayout;
    tableRow->setSpacing(2);
    tableRow->addWidget(cbbDestTable, 1);
    tableRow->addWidget(btnNewTable);
    tableRow->addWidget(btnRefreshTables);
    grid->addLayout(tableRow, 0, 3);
    grid->addWidget(Label(QStringLiteral("&Load Type "), cbbLoadType, area, "lblLoadType"), 1, 0);
    grid->addWidget(cbbLoadType, 1, 1);
    grid->addWidget(lblUpdateKey, 1, 2);
    grid->addWidget(cbbUpdateKey, 1, 3);
    // The script's file name takes the whole row: paths are long.
    grid->addWidget(chkSaveToSql, 2, 0);
    // Spans columns 1 to 3.
    grid->addWidget(edtSqlFile, 2, 1, 1, 3);
    grid->addWidget(Label(QStringLiteral("&Encoding"), cbbEncoding, area, "lblEncoding"), 3, 0);
    grid->addWidget(cbbEncoding, 3, 1);
    // Columns 1 and 3 share any extra width equally, so the two control columns grow while the
    // labels keep their natural width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSelectAll);
    buttons->addWidget(btnSelectNone);
    buttons->addStretch(1);

    // The area's layout has zero margins.
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addWidget(Label(QStringLiteral("Columns &Map"), grdFields, area, "lblFields"));
    // A stretch factor of 1 gives the column map all the height left over after the grid and the
    // buttons.
    layout->addWidget(grdFields, 1);
    layout->addLayout(buttons);

    // This chain pins keyboard focus to reading order: first the grid rows left to right, then the
    // column map, then its two buttons.
    setTabOrder(cbbDestSchema, cbbDestTable);
    setTabOrder(cbbDestTable, btnNewTable);
    setTabOrder(btnNewTable, btnRefreshTables);
    setTabOrder(btnRefreshTables, cbbLoadType);
    setTabOrder(cbbLoadType, cbbUpdateKey);
    setTabOrder(cbbUpdateKey, chkSaveToSql);
    setTabOrder(chkSaveToSql, edtSqlFile);
    setTabOrder(edtSqlFile, cbbEncoding);
    setTabOrder(cbbEncoding, grdFields);
    setTabOrder(grdFields, btnSelectAll);
    setTabOrder(btnSelectAll, btnSelectNone);
}

}  // namespace ostrella::ui
