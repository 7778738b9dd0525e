// The XML source page.
#include "ui/source/UOpenXmlDlg.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/kit/UFileEdits.h"
#include "ui/source/ULastFolders.h"
#include "ui/viewers/UHighlighters.h"

namespace ostrella::ui {

// Only builds the widgets: a top row with the file edit and Show As, a splitter with the tree or
// text on the left and the record options and preview on the right, a hidden status row, then the
// tab order. Nothing is read here. The XML source package finds the controls by the object names
// given below, so renaming one breaks that binding. The tests look up some of the same names as
// well.
TOpenXmlDlg::TOpenXmlDlg(QWidget* parent) : TWizardDlg(parent) {
    setObjectName(QStringLiteral("OpenXmlDlg"));
    setWindowTitle(QStringLiteral("Open a XML file"));
    QWidget* area = ContentArea();
    auto* layout = new QVBoxLayout(area);
    // The content area adds no margins of its own around the page's controls.
    layout->setContentsMargins(0, 0, 0, 0);

    // File and "Show As" on one line.
    auto* top = new QHBoxLayout;
    auto* lblDataFile = new QLabel(QStringLiteral("Open a XML file"), area);
    lblDataFile->setObjectName(QStringLiteral("lblDataFile"));
    m_dataFile = new TFileNameEdit(area);
    m_dataFile->setObjectName(QStringLiteral("edtDataFile"));
    // The filter is a plain char constant made of "label|patterns" pairs, so it is converted as
    // Latin-1 before it reaches the edit.
    m_dataFile->SetFilter(QString::fromLatin1(kFileFilter));
    m_dataFile->setAccessibleName(QStringLiteral("Open a XML file"));
    // The chooser opens in the folder last remembered under the "XmlFile" key, which may have been
    // set by an earlier page.
    m_dataFile->SetStartFolder(LastFolder(QStringLiteral("XmlFile")));
    // The buddy is the inner line edit, not the compound file edit, so focus moved through the
    // label lands where a path is typed.
    lblDataFile->setBuddy(m_dataFile->LineEdit());
    // After a pick in the chooser, the file's folder is stored under "XmlFile" and read back at
    // once. The next chooser, on this page or on one made later, then starts there.
    connect(m_dataFile, &TFileNameEdit::fileChosen, this, [this](const QString& file) {
        RememberFolder(QStringLiteral("XmlFile"), file, false);
        m_dataFile->SetStartFolder(LastFolder(QStringLiteral("XmlFile")));
    });
    auto* lblShowAs = new QLabel(QStringLiteral("Show &As"), area);
    m_showAs = new QComboBox(area);
    m_showAs->setObjectName(QStringLiteral("cbbShowAs"));
    // Index 0 is "Struct" and index 1 is "File". This matches the order of the stack's pages
    // below, and the splitter handler tests for index 1 to mean the file's text.
    m_showAs->addItems({QStringLiteral("Struct"), QStringLiteral("File")});
    lblShowAs->setBuddy(m_showAs);
    top->addWidget(lblDataFile);
    // A stretch of 1 lets the file edit take all the spare width of the row.
    top->addWidget(m_dataFile, 1);
    top->addSpacing(12);
    top->addWidget(lblShowAs);
    top->addWidget(m_showAs);
    layout->addLayout(top);

    auto* splitter = new QSplitter(Qt::Horizontal, area);
    // Neither pane can be dragged down to nothing.
    splitter->setChildrenCollapsible(false);
    // Left: the element tree, or the file's text.
    m_stack = new QStackedWidget(splitter);
    m_stack->setObjectName(QStringLiteral("stkShowAs"));
    m_nodes = new QTreeWidget(m_stack);
    m_nodes->setObjectName(QStringLiteral("tvNodes"));
    m_nodes->setHeaderHidden(true);
    m_nodes->setAccessibleName(QStringLiteral("Elements"));
    // With uniform rows the view measures one row instead of each row, which keeps big trees
    // cheap.
    m_nodes->setUniformRowHeights(true);
    // At least about 26 average characters wide, so element names stay readable when the splitter
    // is narrowed.
    m_nodes->setMinimumWidth(m_nodes->fontMetrics().averageCharWidth() * 26);
    // Deep paths scroll sideways instead of cutting the names.
    m_nodes->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Without this the single column would be held to the viewport width, and ResizeToContents
    // could not make it wider than the view to give the horizontal scroll bar.
    m_nodes->header()->setStretchLastSection(false);
    m_content = new QPlainTextEdit(m_stack);
    m_content->setObjectName(QStringLiteral("edtFileContent"));
    m_content->setReadOnly(true);
    // No wrapping, so each line of the file stays on one row in the fixed-width font.
    m_content->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_content->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_content->setAccessibleName(QStringLiteral("File content"));
    // No pointer is kept: the highlighter is tied to the text document of the content pane.
    new TXmlHighlighter(m_content->document());
    // The tree is added first (page 0) and the text second (page 1), matching the Show As items.
    m_stack->addWidget(m_nodes);
    m_stack->addWidget(m_content);

    // Right: how the records are cut, and the first rows.
    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* options = new QGridLayout;
    options->setHorizontalSpacing(8);
    auto* lblSublevel = new QLabel(QStringLiteral("To &Sublevel"), right);
    m_sublevel = new QComboBox(right);
    m_sublevel->setObjectName(QStringLiteral("cbbSublevel"));
    // Items "1" to "10": the item index is the level minus one, and "1" is current by default. A
    // stored level outside this list cannot be selected.
    for (int level = 1; level <= 10; ++level) m_sublevel->addItem(QString::number(level));
    lblSublevel->setBuddy(m_sublevel);
    auto* lblRecordOn = new QLabel(QStringLiteral("&Record On"), right);
    m_recordOn = new QComboBox(right);
    m_recordOn->setObjectName(QStringLiteral("cbbRecordOn"));
    // The combo keeps room for at least 16 characters whatever its items are, so paths such as
    // "lines/line" stay visible.
    m_recordOn->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_recordOn->setMinimumContentsLength(16);
    lblRecordOn->setBuddy(m_recordOn);
    auto* captionValueNode = new QLabel(QStringLiteral("Value Node:"), right);
    m_valueNode = new QLabel(right);
    m_valueNode->setObjectName(QStringLiteral("lblValueNode"));
    // The value node's text can be selected and copied but not edited.
    m_valueNode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_valueNode->setAccessibleName(QStringLiteral("Value Node"));
    auto* captionRows = new QLabel(QStringLiteral("Records:"), right);
    m_rows = new QLabel(right);
    m_rows->setObjectName(QStringLiteral("lblRows"));
    m_rows->setAccessibleName(QStringLiteral("Records"));
    options->addWidget(lblSublevel, 0, 0);
    options->addWidget(m_sublevel, 0, 1);
    options->addWidget(lblRecordOn, 0, 2);
    options->addWidget(m_recordOn, 0, 3);
    options->addWidget(captionValueNode, 1, 0);
    // The value node and the record count span columns 1 to 3 of the grid.
    options->addWidget(m_valueNode, 1, 1, 1, 3);
    options->addWidget(captionRows, 2, 0);
    options->addWidget(m_rows, 2, 1, 1, 3);
    // Column 3, the Record On combo, takes the extra width.
    options->setColumnStretch(3, 1);
    rightLayout->addLayout(options);
    m_sheet = new QTableView(right);
    m_sheet->setObjectName(QStringLiteral("grdSheet"));
    m_sheet->setAccessibleName(QStringLiteral("Preview"));
    // The preview is read-only.
    m_sheet->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_sheet->setWordWrap(false);
    // Every row gets the same fixed height: the font height plus 6 pixels. For example, a 16-pixel
    // font gives 22-pixel rows, and no row is measured on its own.
    m_sheet->verticalHeader()->setDefaultSectionSize(m_sheet->fontMetrics().height() + 6);
    m_sheet->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    rightLayout->addWidget(m_sheet, 1);
    splitter->addWidget(m_stack);
    splitter->addWidget(right);
    // When the splitter grows, the right side gets three parts of the extra width for every one
    // part the left side gets.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    layout->addWidget(splitter, 1);

    // The reading of a big file: its progress and "Stop" while it runs, then what became of it.
    auto* status = new QHBoxLayout;
    // The message, bar and Stop all start hidden; they are shown only while a big file is read or
    // after a read was stopped.
    m_message = new QLabel(area);
    m_message->setObjectName(QStringLiteral("lblMessage"));
    m_message->setVisible(false);
    m_progress = new QProgressBar(area);
    m_progress->setObjectName(QStringLiteral("prgRead"));
    m_progress->setAccessibleName(QStringLiteral("Reading the file"));
    // This is the percent range. A range of 0 to 0 would turn the bar into a busy indicator with
    // no value.
    m_progress->setRange(0, 100);
    m_progress->setVisible(false);
    m_stop = new QPushButton(QStringLiteral("S&top"), area);
    m_stop->setObjectName(QStringLiteral("btnStop"));
    m_stop->setToolTip(QStringLiteral("Stop reading the file"));
    // Enter pressed in another control does not trigger Stop.
    m_stop->setAutoDefault(false);
    m_stop->setVisible(false);
    // With stretches 1 and 2, the message gets one third and the bar two thirds of the free width;
    // Stop keeps its own size.
    status->addWidget(m_message, 1);
    status->addWidget(m_progress, 2);
    status->addWidget(m_stop);
    layout->addLayout(status);
    // The file's text wants room: the pane takes most of the width while it shows it.
    connect(m_showAs, &QComboBox::currentIndexChanged, splitter, [splitter](int index) {
        const int total = splitter->width();
        // Integer division: at a width of 800, "File" gives 480 and 320, and "Struct" gives 200
        // and 600.
        splitter->setSizes(index == 1 ? QList<int>{total * 3 / 5, total * 2 / 5} : QList<int>{total / 4, total * 3 / 4});
    });

    // The chain includes the text pane and Stop, but Tab skips widgets that are hidden. With the
    // tree page shown and no read running, focus goes from the tree straight to the sublevel, and
    // from the grid straight to Back.
    setTabOrder(m_dataFile->LineEdit(), m_dataFile->Button());
    setTabOrder(m_dataFile->Button(), m_showAs);
    setTabOrder(m_showAs, m_nodes);
    setTabOrder(m_nodes, m_content);
    setTabOrder(m_content, m_sublevel);
    setTabOrder(m_sublevel, m_recordOn);
    setTabOrder(m_recordOn, m_sheet);
    setTabOrder(m_sheet, m_stop);
    setTabOrder(m_stop, BackButton());
    setTabOrder(BackButton(), NextButton());
    setTabOrder(NextButton(), CancelButton());
}

}  // namespace ostrella::ui
