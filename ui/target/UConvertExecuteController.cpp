// Running a session from the run page.
#include "ui/target/UConvertExecuteController.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

#include "app/UConvertSessionObjectFactory.h"
#include "connection/UDBLogon.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertStatus.h"
#include "engine/UConvertTypeOptions.h"
#include "ui/target/UOutputDlg.h"
#include "ui/target/UTargetContext.h"

namespace ostrella::ui {

namespace {

// Converts through fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The run lets the window take its events at most this often (Stop, repainting), so a row
// costs nothing extra.
constexpr qint64 kEventsEveryMs = 30;

}  // namespace

// ---------------------------------------------------------------------------------------------
TProgressConvertOutputer::TProgressConvertOutputer(QPlainTextEdit* memo, std::unique_ptr<TGUIProgressMonitor> monitor)
    : m_memo(memo), m_monitor(std::move(monitor)) {}

// Shows the line in the memo when one was given, then hands it to the base outputer.
void TProgressConvertOutputer::Output(std::string_view text) {
    if (m_memo) m_memo->appendPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    TOutputer::Output(text);
}

void TProgressConvertOutputer::Clear() {
    if (m_memo) m_memo->clear();
    // The monitor is set in the constructor, so it is not null here.
    m_monitor->Reset();
}

// Sends the last error through Output, so it lands in the memo like any other line.
void TProgressConvertOutputer::HandleError() { Output(m_status->LastError); }

void TProgressConvertOutputer::HandleStart() {
    m_monitor->Start();
    m_monitor->SetTotal(m_status->TotalRows);
    // The bar's step comes from the row total; the bar then starts at zero.
    m_monitor->SetStep(ProgressStep(m_status->TotalRows));
    m_monitor->Progress(0);
}

void TProgressConvertOutputer::HandleProgress() { m_monitor->Progress(m_status->ProcessedRows); }

// Builds the summary line, for example "1200 rows,    Elapsed: …" with a unit word of "rows".
// Source and destination are added only when both are known. The error count is added only when
// above zero.
void TProgressConvertOutputer::HandleEnd() {
    const TConvertStatus& s = *m_status;
    m_monitor->SetTotal(s.TotalRows);
    m_monitor->Finish(s.ProcessedRows);
    std::string text = std::to_string(s.ProcessedRows) + " " + m_monitor->UnitWord().toStdString() +
                       ",    Elapsed: " + ElapsedText(s.Elapsed(), true);
    if (!s.SourceDesc.empty() && !s.DestDesc.empty()) text += ".    " + s.SourceDesc + ",    " + s.DestDesc;
    text += ".    ";
    if (s.ErrorCount > 0) text += std::to_string(s.ErrorCount) + " rows can not convert.";
    m_monitor->SetStatus(Q(text));
    Output(text);
    // The message label changes only when there is an error or a last message. Otherwise it keeps
    // its earlier text.
    std::string message = s.LastError.empty() ? "" : "Error, please see log.    ";
    message += s.LastMessage;
    if (!message.empty()) m_monitor->SetMessageText(Q(message));
}

// ---------------------------------------------------------------------------------------------
TProgressBatchOutputer::TProgressBatchOutputer(std::unique_ptr<TGUIProgressMonitor> monitor, const QString& unitWord)
    : m_monitor(std::move(monitor)) {
    m_monitor->SetUnitWord(unitWord);
    // Each finished item moves the bar until SetItemTotal picks a coarser step.
    m_monitor->SetStep(1);
}

// Resets the monitor and the counters before each batch, so a second run starts from zero.
void TProgressBatchOutputer::Start() {
    m_monitor->Reset();
    m_monitor->Start();
    m_source.clear();
    m_dest.clear();
    m_done = 0;
    m_total = 0;
}

void TProgressBatchOutputer::SetItemTotal(int64_t count) {
    m_monitor->SetTotal(count);
    m_total = count;
    // Large batches update about a hundred times. For 2500 items the step is (2500+99)/100 = 25,
    // while 1000 or fewer items step by one.
    m_monitor->SetStep(count > 1000 ? (count + 99) / 100 : 1);
}

void TProgressBatchOutputer::SetItemSource(const std::string& name) {
    m_source = name;
    // A new source clears the old destination, so Update waits until this item's destination
    // arrives.
    m_dest.clear();
}

void TProgressBatchOutputer::SetItemStatus(const std::string& status) {
    // Any status except "Failed" counts as done.
    if (status != "Failed") ++m_done;
    Update();
}

void TProgressBatchOutputer::SetItemDest(const std::string& name) {
    m_dest = name;
    Update();
}

void TProgressBatchOutputer::Update() {
    // Reports only once both names are known. A status that comes before SetItemDest is counted
    // now and shown when the destination is set.
    if (!m_source.empty() && !m_dest.empty()) m_monitor->Progress(m_done);
}

void TProgressBatchOutputer::Finish(int64_t totalRecords) {
    // Adds the record total to the status text rather than replacing it.
    m_monitor->AppendStatus(QStringLiteral("Total Records: ") + QString::number(totalRecords));
}

void TProgressBatchOutputer::Message(const std::string& text) { m_monitor->SetMessage(text); }

// ---------------------------------------------------------------------------------------------
void TOutputUIPackage::Bind(QWidget& form) {
    // Each widget is found on the form by its object name.
    pbConvert = Required<QProgressBar>(form, QStringLiteral("pbConvert"));
    lblMessage = Required<QLabel>(form, QStringLiteral("lblMessage"));
    lblNotify = Required<QLabel>(form, QStringLiteral("lblNotify"));
    lblPercent = Required<QLabel>(form, QStringLiteral("lblPercent"));
    memOutput = Required<QPlainTextEdit>(form, QStringLiteral("memOutput"));
}

void TConvertExecuteUIPackage::Bind(QWidget& form) {
    Output.Bind(form);
    btnView = Required<QPushButton>(form, QStringLiteral("btnView"));
}

void TProgressBatchOutputUIPackage::Bind(QWidget& form) {
    pbBatch = Required<QProgressBar>(form, QStringLiteral("pbBatch"));
    lblBatchMessage = Required<QLabel>(form, QStringLiteral("lblBatchMessage"));
    lblBatchNotify = Required<QLabel>(form, QStringLiteral("lblBatchNotify"));
    lblBatchPercent = Required<QLabel>(form, QStringLiteral("lblBatchPercent"));
}

void TNItemConvertExecuteUIPackage::Bind(QWidget& form) {
    TConvertExecuteUIPackage::Bind(form);
    // The grid may be absent. GridBound records which layout the form has, and the progress
    // widgets are bound only when there is no grid.
    grdTables = Optional<QTableWidget>(form, QStringLiteral("grdTables"));
    GridBound = grdTables != nullptr;
    if (!GridBound) Progress.Bind(form);
}

// ---------------------------------------------------------------------------------------------
TConvertSessionExecuteController::TConvertSessionExecuteController() {
    m_executor.Converter().ProcessMessages = [this] {
        // Limits event processing to once per kEventsEveryMs. The first call after the timer is
        // invalidated always goes through. Calls at 0, 10 and 31 ms process events at 0 and 31.
        if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < kEventsEveryMs) return;
        m_sinceEvents.start();
        QCoreApplication::processEvents();
    };
}

TConvertSessionExecuteController::~TConvertSessionExecuteController() = default;

void TConvertSessionExecuteController::CreateView() {
    // Throws with the package's actual class name, or "nil", when the page gave the wrong package.
    auto* package = dynamic_cast<TConvertExecuteUIPackage*>(Package());
    if (package == nullptr)
        throw EOstrellaError(CastErrorText("TPartUIPackage", "TConvertExecuteUIPackage",
                                           Package() ? Package()->ClassName() : "nil"));
    const TOutputUIPackage& p = package->Output;
    m_outputer = std::make_unique<TProgressConvertOutputer>(
        p.memOutput, std::make_unique<TGUIProgressMonitor>(p.pbConvert, p.lblMessage, p.lblPercent, p.lblNotify));
    // The executor gets only a raw pointer, and the controller keeps ownership.
    m_executor.SetOutputer(m_outputer.get());
}

void TConvertSessionExecuteController::SetSession(TConvertSession* session) {
    m_session = session;
    m_executor.SetSession(session);
}

bool TConvertSessionExecuteController::Execute() {
    // Nothing runs before SetSession and CreateView have both been called.
    if (!m_session || !m_outputer) return false;
    TDBLogon* logon = CurrentTargetDatabase().logon;
    // Runs without a check when there is no logon. A failed check returns before the output is
    // cleared.
    if (logon && !logon->CheckConnection()) return false;
    m_outputer->FileName = m_session->Misc().LogFile;
    m_outputer->Clear();
    m_outputer->Output("Converting...");
    // Invalidating the timer lets the run's first callback process events at once.
    m_sinceEvents.invalidate();
    return m_executor.Execute();
}

void TConvertSessionExecuteController::Stop() {
    m_executor.Stop();
    // No taskbar entry to retitle here: the run page's window shows it until the next run.
    if (auto* package = dynamic_cast<TConvertExecuteUIPackage*>(Package()); package && package->btnView)
        package->btnView->window()->setWindowTitle(QStringLiteral("OstrellaConvert Stop"));
}

// ---------------------------------------------------------------------------------------------
TNItemConvertSessionExecuteController::TNItemConvertSessionExecuteController() = default;

TNItemConvertSessionExecuteController::~TNItemConvertSessionExecuteController() {
    // The derived member m_batchOutputer is destroyed before the base's m_executor, so the
    // executor must let go of it first.
    m_executor.SetBatchOutputer(nullptr);
}

void TNItemConvertSessionExecuteController::CreateView() {
    auto* package = dynamic_cast<TNItemConvertExecuteUIPackage*>(Package());
    if (package == nullptr)
        throw EOstrellaError(CastErrorText("TPartUIPackage", "TNItemConvertExecuteUIPackage",
                                           Package() ? Package()->ClassName() : "nil"));
    // With a grid, no batch outputer is made and the executor gets none.
    if (!package->GridBound) {
        const TProgressBatchOutputUIPackage& b = package->Progress;
        const std::string word =
            TConvertSessionObjectFactory::GetSetItemsWord(m_session ? m_session->TypeOptions().SourceType : "XmlSet");
        m_batchOutputer = std::make_unique<TProgressBatchOutputer>(
            std::make_unique<TGUIProgressMonitor>(b.pbBatch, b.lblBatchMessage, b.lblBatchPercent, b.lblBatchNotify),
            Q(word));
        m_executor.SetBatchOutputer(m_batchOutputer.get());
    }
    // The base cast succeeds because this package derives from TConvertExecuteUIPackage, and the
    // base builds the row outputer from the shared output widgets.
    TConvertSessionExecuteController::CreateView();
}

}  // namespace ostrella::ui
