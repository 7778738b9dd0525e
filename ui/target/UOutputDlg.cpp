// The run pages.
#include "ui/target/UOutputDlg.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrella::ui {

namespace {

// Sets the object name and returns the same pointer, so a widget can be created and named in one
// expression.
template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QProgressBar* Bar(QWidget* parent, const char* name, const QString& accessible) {
    auto* bar = Named(new QProgressBar(parent), name);
    // The bars work in percent (0 to 100). Their own text is hidden because the label beside them
    // shows the value.
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setAccessibleName(accessible);
    return bar;
}

QLabel* Percent(QWidget* parent, const char* name) {
    auto* label = Named(new QLabel(parent), name);
    // The label is always wide enough for "100 %" plus 8 pixels, so its width does not jump as the
    // value grows.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 8);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

}  // namespace

QLabel* NewHintLabel(QWidget* parent, const char* name, const QString& accessible) {
    auto* label = Named(new QLabel(parent), name);
    label->setAccessibleName(accessible);
    label->setWordWrap(true);
    // The text can be selected and copied with the mouse but not edited.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void SetHintText(QLabel& label, const QString& text) {
    label.setText(text);
    // The tooltip shows the full text when word wrap or the layout cuts it short.
    label.setToolTip(text);
}

TOutputDlg::TOutputDlg(QWidget* parent) : TWizardDlg(parent) {
    setObjectName(QStringLiteral("OutputDlg"));
    // The page brings its own Back, Stop and Close buttons, so the standard wizard buttons are
    // hidden.
    SetStandardButtonsVisible(false);
    QWidget* area = ContentArea();

    lblNotify = NewHintLabel(area, "lblNotify", QStringLiteral("Message"));
    QPalette blue = lblNotify->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    lblNotify->setPalette(blue);
    pbConvert = Bar(area, "pbConvert", QStringLiteral("Rows converted"));
    lblPercent = Percent(area, "lblPercent");
    lblMessage = NewHintLabel(area, "lblMessage", QStringLiteral("Status"));
    memOutput = Named(new QPlainTextEdit(area), "memOutput");
    memOutput->setReadOnly(true);
    memOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    // No wrapping and an ever-present scroll bar keep each output line on one row and the layout
    // steady as text arrives.
    memOutput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* lblOutput = new QLabel(QStringLiteral("&Output"), area);
    lblOutput->setObjectName(QStringLiteral("lblOutput"));
    // The buddy makes Alt+O move the focus to the output.
    lblOutput->setBuddy(memOutput);

    btnBack = Named(new QPushButton(QStringLiteral("< &Back"), area), "btnBack");
    btnBack->setAccessibleName(QStringLiteral("Back"));
    btnStop = Named(new QPushButton(QStringLiteral("&Stop"), area), "btnStop");
    // Stop and View start disabled. SetRunning enables Stop during a run, and View once a run has
    // ended.
    btnStop->setEnabled(false);
    btnClose = Named(new QPushButton(QStringLiteral("&Close"), area), "btnClose");
    btnClose->setToolTip(QStringLiteral("Close wizard and see import results"));
    btnSaveConfig = Named(new QPushButton(QStringLiteral("Save S&ession"), area), "btnSaveConfig");
    btnView = Named(new QPushButton(QStringLiteral("&View"), area), "btnView");
    btnView->setEnabled(false);
    // With auto-default off on every button, only Close reacts to Enter, whichever button has the
    // focus.
    for (QPushButton* b : {btnBack, btnStop, btnClose, btnSaveConfig, btnView}) b->setAutoDefault(false);
    btnClose->setDefault(true);

    auto* bar = new QHBoxLayout;
    bar->addWidget(pbConvert, 1);
    bar->addWidget(lblPercent);
    // This layout is kept in a member so TOutputAllDlg can append its second progress display
    // after the first.
    m_progressLayout = new QVBoxLayout;
    m_progressLayout->setSpacing(4);
    m_progressLayout->addWidget(lblNotify);
    m_progressLayout->addLayout(bar);
    m_progressLayout->addWidget(lblMessage);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSaveConfig);
    buttons->addWidget(btnView);
    buttons->addStretch(1);
    buttons->addWidget(btnBack);
    buttons->addWidget(btnStop);
    buttons->addWidget(btnClose);

    auto* line = new QFrame(area);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_progressLayout);
    layout->addSpacing(6);
    layout->addWidget(lblOutput);
    layout->addWidget(memOutput, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);

    connect(btnBack, &QPushButton::clicked, this, &TWizardDlg::backClicked);
    // Stop re-enables only Close, and only here. Back and Save Session stay disabled until
    // SetRunning(false) is called.
    connect(btnStop, &QPushButton::clicked, this, [this] {
        emit stopClicked();
        memOutput->appendPlainText(QStringLiteral("Stopped"));
        btnClose->setEnabled(true);
    });
    connect(btnClose, &QPushButton::clicked, this, &TWizardDlg::closeClicked);
    connect(btnSaveConfig, &QPushButton::clicked, this, &TWizardDlg::saveSessionClicked);
    connect(btnView, &QPushButton::clicked, this, &TWizardDlg::viewClicked);
}

void TOutputDlg::SetRunning(bool running) {
    m_running = running;
    // Any idle call sets m_ran for good, so View stays available from then on.
    if (!running) m_ran = true;
    btnBack->setEnabled(!running);
    btnClose->setEnabled(!running);
    btnSaveConfig->setEnabled(!running);
    btnView->setEnabled(!running && m_ran);
    btnStop->setEnabled(running);
    if (running) {
        // A new run: the title the last Stop left (see the execute controller) goes.
        if (window() != this) window()->setWindowTitle(windowTitle());
        btnStop->setFocus();
        return;
    }
    // When idle, Close becomes the default and focused button, and the window is raised and
    // activated so the result is seen.
    btnClose->setDefault(true);
    btnClose->setFocus();
    window()->raise();
    window()->activateWindow();
}

// ---------------------------------------------------------------------------------------------
TOutputAllDlg::TOutputAllDlg(QWidget* parent) : TOutputDlg(parent) {
    setObjectName(QStringLiteral("OutputAllDlg"));
    QWidget* area = ContentArea();
    lblBatchNotify = NewHintLabel(area, "lblBatchNotify", QStringLiteral("Files message"));
    QPalette blue = lblBatchNotify->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    lblBatchNotify->setPalette(blue);
    pbBatch = Bar(area, "pbBatch", QStringLiteral("Files converted"));
    lblBatchPercent = Percent(area, "lblBatchPercent");
    lblBatchMessage = NewHintLabel(area, "lblBatchMessage", QStringLiteral("Files status"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(pbBatch, 1);
    bar->addWidget(lblBatchPercent);
    // The base constructor has already built m_progressLayout, so the folder display is added
    // below the single-file one, 8 pixels apart.
    m_progressLayout->addSpacing(8);
    m_progressLayout->addWidget(lblBatchNotify);
    m_progressLayout->addLayout(bar);
    m_progressLayout->addWidget(lblBatchMessage);
}

}  // namespace ostrella::ui
