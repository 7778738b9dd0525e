// Wizard pages and their host window.
#include "ui/framework/UWizardDlg.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QListWidgetItem>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui_UWizardDlg.h"
#include "ui/kit/UExceptionGuard.h"
#include "ui/kit/UWindowGeometry.h"

namespace ostrella::ui {

TWizardDlg::TWizardDlg(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::WizardDlg>()) {
    ui->setupUi(this);
    // The step title is bold and 1.25 times the inherited size; for example, a 9 pt font becomes
    // 11.25 pt.
    QFont bold = ui->lblStepTitle->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    ui->lblStepTitle->setFont(bold);
    // The page does not act on its buttons itself. It re-emits them as its own signals, and the
    // owner of the wizard decides what to do.
    connect(ui->btnBack, &QPushButton::clicked, this, &TWizardDlg::backClicked);
    connect(ui->btnNext, &QPushButton::clicked, this, &TWizardDlg::nextClicked);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TWizardDlg::closeClicked);
}

TWizardDlg::~TWizardDlg() = default;

QWidget* TWizardDlg::ContentArea() const { return ui->pnlContent; }
QPushButton* TWizardDlg::BackButton() const { return ui->btnBack; }
QPushButton* TWizardDlg::NextButton() const { return ui->btnNext; }
QPushButton* TWizardDlg::CancelButton() const { return ui->btnCancel; }

void TWizardDlg::SetStandardButtonsVisible(bool visible) {
    ui->btnBack->setVisible(visible);
    ui->btnNext->setVisible(visible);
    ui->btnCancel->setVisible(visible);
    // The separator line is hidden with the buttons, so no stray rule is left under the content.
    ui->linButtons->setVisible(visible);
}

void TWizardDlg::SetSteps(const std::vector<TWizardStep>& steps, int index) {
    // The index is stored even when it is out of range. In that case no entry is bold and the
    // caption is left unchanged.
    m_stepIndex = index;
    ui->lstSteps->clear();
    int widest = 0;
    const QFontMetrics plain(ui->lstSteps->font());
    QFont boldFont = ui->lstSteps->font();
    boldFont.setBold(true);
    const QFontMetrics boldMetrics(boldFont);
    for (int i = 0; i < static_cast<int>(steps.size()); ++i) {
        const auto& step = steps[static_cast<std::size_t>(i)];
        // Entries are numbered from 1, for example "1. Source".
        auto* item = new QListWidgetItem(QString::number(i + 1) + QLatin1String(". ") + step.name, ui->lstSteps);
        item->setToolTip(step.comment);
        item->setData(Qt::AccessibleDescriptionRole, step.comment);
        if (i == index) item->setFont(boldFont);
        // Every entry is measured in bold, not only the current one, so the list keeps its width
        // when the bold step moves to another page.
        widest = std::max(widest, boldMetrics.horizontalAdvance(item->text()));
    }
    // Wide enough for the longest step in bold, from the font (so it follows the scaling).
    const int frame = 2 * ui->lstSteps->frameWidth() + 4 * plain.averageCharWidth();
    // With an average character width of 7 and a frame of 1, frame = 2 + 28 = 30. The longest
    // entry at 150 then gives 180. The floor is 84 (12 characters), which applies when the list is
    // empty or short.
    ui->lstSteps->setFixedWidth(std::max(widest + frame, 12 * plain.averageCharWidth()));
    if (index >= 0 && index < static_cast<int>(steps.size())) {
        const auto& step = steps[static_cast<std::size_t>(index)];
        setWindowTitle(step.name);
        ui->lblStepTitle->setText(step.comment);
    }
}

QStringList TWizardDlg::StepTexts() const {
    QStringList texts;
    for (int i = 0; i < ui->lstSteps->count(); ++i) texts << ui->lstSteps->item(i)->text();
    return texts;
}

// Returns the first bold entry. It returns -1 when SetSteps was given an index outside the list.
int TWizardDlg::BoldStep() const {
    for (int i = 0; i < ui->lstSteps->count(); ++i)
        if (ui->lstSteps->item(i)->font().bold()) return i;
    return -1;
}

// The default lets "Next" proceed on every page that downloads nothing.
bool TWizardDlg::FetchUrl(std::string&, std::string&) { return true; }

void TWizardDlg::ShowUrl(const std::string&, const std::string&) {}

// ---------------------------------------------------------------------------------------------
TWizardHost::TWizardHost(QWidget* parent) : QDialog(parent), m_stack(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("WizardHost"));
    auto* layout = new QVBoxLayout(this);
    // Without margins, the visible page fills the whole dialog.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    setSizeGripEnabled(true);
}

void TWizardHost::AddPage(TWizardDlg* page) { m_stack->addWidget(page); }

void TWizardHost::ShowPage(TWizardDlg* page) {
    m_stack->setCurrentWidget(page);
    setWindowTitle(page->windowTitle());
    // Makes Return press "Next" on the page just shown.
    page->NextButton()->setDefault(true);
}

// Null when the stack is empty or when its current widget is not a page.
TWizardDlg* TWizardHost::CurrentPage() const { return qobject_cast<TWizardDlg*>(m_stack->currentWidget()); }

void TWizardHost::Finish() {
    // The geometry is saved before the dialog closes. QDialog::reject is called directly because
    // the overridden reject would only emit closeRequested again.
    if (m_store) SaveWindowGeometry(*this, *m_store);
    QDialog::reject();
}

// Esc arrives here. Only the signal is emitted and the dialog stays open until the owner calls
// Finish.
void TWizardHost::reject() { emit closeRequested(); }

QSize TWizardHost::sizeHint() const {
    const QFontMetrics metrics(font());
    // For an average character width of 7 and a line height of 16, the dialog is at least 784 ×
    // 416, and larger if its contents need more.
    return QDialog::sizeHint().expandedTo(QSize(metrics.averageCharWidth() * 112, metrics.height() * 26));
}

void TWizardHost::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open. The owner answers closeRequested and calls Finish
    // if it agrees to close.
    event->ignore();
    emit closeRequested();
}

void TWizardHost::showEvent(QShowEvent* event) {
    // Geometry is restored only on the first show. m_restored is set first, so later shows keep
    // whatever size the user has given the window.
    if (!m_restored && m_store) {
        m_restored = true;
        RestoreWindowGeometry(*this, *m_store);
    }
    QDialog::showEvent(event);
}

}  // namespace ostrella::ui
