// The summary page.
#include "ui/target/UPreviewSummaryDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <limits>

#include "engine/UConvertSession.h"
#include "ui/kit/UFileEdits.h"

namespace ostrella::ui {

namespace {

template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The buddy lets the label's & mnemonic move the focus to the given widget.
QLabel* Label(const QString& text, QWidget* buddy, QWidget* parent, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setBuddy(buddy);
    return label;
}

QSpinBox* Spin(QWidget* parent, const char* name) {
    auto* spin = Named(new QSpinBox(parent), name);
    // The range is 0 to the largest int, so no negative counts can be entered. The group separator
    // is off so large counts show as plain digits.
    spin->setRange(0, std::numeric_limits<int>::max());
    spin->setGroupSeparatorShown(false);
    // Twelve average characters give room for long row counts.
    spin->setMinimumWidth(spin->fontMetrics().averageCharWidth() * 12);
    return spin;
}

}  // namespace

TPreviewSummaryDlg::TPreviewSummaryDlg(QWidget* parent) : TWizardDlg(parent) {
    setObjectName(QStringLiteral("PreviewSummaryDlg"));
    QWidget* area = ContentArea();

    memSummary = Named(new QPlainTextEdit(area), "memSummary");
    memSummary->setReadOnly(true);
    memSummary->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The description has two lines (From, To).
    memSummary->setMaximumHeight(memSummary->fontMetrics().lineSpacing() * 2 + 16);
    grdPreview = Named(new QTableView(area), "grdPreview");
    grdPreview->setAccessibleName(QStringLiteral("Preview"));
    grdPreview->verticalHeader()->setVisible(false);
    grdPreview->verticalHeader()->setDefaultSectionSize(grdPreview->fontMetrics().height() + 6);
    // The preview is read-only, has no row numbers and keeps each value on one line.
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPreview->setAlternatingRowColors(true);
    grdPreview->setWordWrap(false);
    cbbConvertRows = Named(new QComboBox(area), "cbbConvertRows");
    // Index 0 is "All" and index 1 is "Part", and the spin box beside them holds the row count.
    cbbConvertRows->addItems({QStringLiteral("All"), QStringLiteral("Part")});
    edtConvertRows = Spin(area, "edtConvertRows");
    edtConvertRows->setAccessibleName(QStringLiteral("Rows to convert"));
    edtSkipRows = Spin(area, "edtSkipRows");
    lblSkipRows = Label(QStringLiteral("S&kip Rows"), edtSkipRows, area, "lblSkipRows");
    edtErrorsToAllow = Spin(area, "edtErrorsToAllow");
    chkAbsentAsNull = Named(new QCheckBox(QStringLiteral("A&bsent elements as NULL"), area), "chkAbsentAsNull");
    edtLogFile = Named(new TFileNameEdit(area), "edtLogFile");
    // The filter lists description and pattern pairs separated by "|".
    edtLogFile->SetFilter(QStringLiteral("Log files (*.log)|*.log|All files (*.*)|*.*"));
    edtLogFile->SetForSaving(true);
    // The path cannot be typed in, so it changes only through the edit's own file chooser.
    edtLogFile->LineEdit()->setReadOnly(true);

    auto* rows = new QHBoxLayout;
    rows->addWidget(Label(QStringLiteral("&Convert Rows "), cbbConvertRows, area, "lblConvertRows"));
    rows->addWidget(cbbConvertRows);
    rows->addWidget(edtConvertRows);
    rows->addSpacing(12);
    rows->addWidget(lblSkipRows);
    rows->addWidget(edtSkipRows);
    rows->addStretch(1);
    auto* errors = new QHBoxLayout;
    errors->addWidget(Label(QStringLiteral("&Errors to allow"), edtErrorsToAllow, area, "lblErrorsToAllow"));
    errors->addWidget(edtErrorsToAllow);
    errors->addSpacing(12);
    errors->addWidget(chkAbsentAsNull);
    errors->addStretch(1);
    auto* log = new QHBoxLayout;
    // The buddy is the inner line edit rather than the composite widget, so Alt+L puts the focus
    // on the path text.
    QLabel* lblLogFile = Label(QStringLiteral("&Log File"), edtLogFile->LineEdit(), area, "lblLogFile");
    edtLogFile->LineEdit()->setAccessibleName(QStringLiteral("Log File"));
    log->addWidget(lblLogFile);
    log->addWidget(edtLogFile, 1);

    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Label(QStringLiteral("&Summary"), memSummary, area, "lblSummary"));
    layout->addWidget(memSummary);
    layout->addWidget(Label(QStringLiteral("&Preview"), grdPreview, area, "lblPreview"));
    layout->addWidget(grdPreview, 1);
    layout->addLayout(rows);
    layout->addLayout(errors);
    layout->addLayout(log);
}

void TPreviewSummaryDlg::SetSession(TConvertSession* session) {
    // A null session leaves the summary as it was.
    if (!session) return;
    QString text = QString::fromStdString(session->Describe());
    // Windows line ends are turned into "\n" before the text is shown.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memSummary->setPlainText(text);
}

}  // namespace ostrella::ui
