// The logic of the XML source page.
#include "ui/source/UXmlSourceController.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <exception>
#include <filesystem>

#include "source/UFileLineCountCache.h"
#include "source/UXmlByteSource.h"
#include "source/UXmlReader.h"
#include "source/UXmlSourceOptions.h"
#include "source/UXmlTextStream.h"
#include "ui/kit/UBusyCursor.h"
#include "ui/kit/UExceptionGuard.h"
#include "ui/kit/UFileEdits.h"
#include "ui/kit/UPrompt.h"
#include "ui/source/UPreviewSheetModel.h"
#include "util/UFileUtils.h"

namespace ostrella::ui {

namespace {

constexpr int kPreviewRows = 20;

int64_t g_backgroundThreshold = 8 * 1024 * 1024;

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

std::filesystem::path FsPath(const QString& name) { return std::filesystem::path(name.toStdString()); }

// The head of a streamed file for the file pane: its first lines, unpacked and decoded. No line
// count and no tail, which would take a pass over the whole file. Empty when the file cannot be
// read as a stream: the reader then says why.
QString StreamHeadText(const std::string& path) {
    constexpr int kLines = 100;
    constexpr size_t kBytes = 100000;
    try {
        const TXmlTextStream text(path, nullptr, false, kBytes);
        const std::string_view window(text.At(text.Begin()), static_cast<size_t>(text.End() - text.Begin()));
        size_t cut = 0;
        for (int line = 0; line < kLines && cut < window.size(); ++line) {
            const size_t feed = window.find('\n', cut);
            cut = feed == std::string_view::npos ? window.size() : feed + 1;
        }
        cut = std::min(cut, kBytes);
        QString head = QString::fromUtf8(window.data(), static_cast<qsizetype>(cut));
        if (cut < window.size() || !text.AtEnd()) head += QStringLiteral("\n...\n");
        return head;
    } catch (const std::exception&) {
        return QString();
    }
}

QTreeWidgetItem* NewNode(const QString& name) {
    auto* item = new QTreeWidgetItem(QStringList{QLatin1Char('<') + name + QLatin1Char('>')});
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

// While a reading runs on the worker the window repaints but takes input only on "Stop" and the
// wizard's "Cancel"; every other click and key is dropped, so nothing else reaches the reader or
// the document cache meanwhile. Esc stops the reading; closing or hiding the window stops it
// first.
class TReadingInputGate : public QObject {
public:
    TReadingInputGate(QWidget* window, QWidget* stop, std::function<void()> onStop)
        : m_window(window), m_stop(stop), m_onStop(std::move(onStop)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TReadingInputGate() override { QCoreApplication::instance()->removeEventFilter(this); }
    TReadingInputGate(const TReadingInputGate&) = delete;
    TReadingInputGate& operator=(const TReadingInputGate&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Close:
            if (watched == m_window) m_onStop();
            return false;
        case QEvent::Hide:
            // Hidden by the program (the wizard closing); a minimised window reads on.
            if (watched == m_window && !event->spontaneous()) m_onStop();
            return false;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && InWindow(watched)) {
                m_onStop();
                return true;
            }
            return InWindow(watched) && !Allowed(watched);
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::InputMethod:
            return InWindow(watched) && !Allowed(watched);
        default:
            return false;
        }
    }

private:
    bool InWindow(QObject* object) const {
        const auto* widget = qobject_cast<QWidget*>(object);
        return widget != nullptr && widget->window() == m_window;
    }
    bool Allowed(QObject* object) const {
        auto* widget = static_cast<QWidget*>(object);
        if (m_stop != nullptr && (widget == m_stop || m_stop->isAncestorOf(widget))) return true;
        return widget->objectName() == QLatin1String("btnCancel");
    }

    QWidget* m_window;
    QWidget* m_stop;
    std::function<void()> m_onStop;
};

// The progress bar, "Stop" and the cursor of one reading on the worker, put back on every way out.
class TReadingDisplay {
public:
    TReadingDisplay(QProgressBar* bar, QPushButton* stop, bool stoppable) : m_bar(bar), m_stop(stop) {
        if (m_bar) {
            // A reading in memory tells no progress: the bar only shows that it goes on.
            m_bar->setRange(0, stoppable ? 100 : 0);
            m_bar->setValue(0);
            m_bar->show();
        }
        if (m_stop && stoppable) {
            m_stop->setEnabled(true);
            m_stop->show();
        }
        // The arrow with the hourglass: the window still takes a click on "Stop".
        QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    }
    ~TReadingDisplay() {
        QApplication::restoreOverrideCursor();
        if (m_bar) m_bar->hide();
        if (m_stop) m_stop->hide();
    }
    TReadingDisplay(const TReadingDisplay&) = delete;
    TReadingDisplay& operator=(const TReadingDisplay&) = delete;

private:
    QProgressBar* m_bar;
    QPushButton* m_stop;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
void TXmlSourceUIPackage::Bind(QWidget& form) {
    edtDataFile = Required<TFileNameEdit>(form, QStringLiteral("edtDataFile"));
    cbbShowAs = Required<QComboBox>(form, QStringLiteral("cbbShowAs"));
    tvNodes = Required<QTreeWidget>(form, QStringLiteral("tvNodes"));
    edtFileContent = Required<QPlainTextEdit>(form, QStringLiteral("edtFileContent"));
    cbbSublevel = Required<QComboBox>(form, QStringLiteral("cbbSublevel"));
    cbbRecordOn = Required<QComboBox>(form, QStringLiteral("cbbRecordOn"));
    lblValueNode = Required<QLabel>(form, QStringLiteral("lblValueNode"));
    lblRows = Required<QLabel>(form, QStringLiteral("lblRows"));
    grdSheet = Required<QTableView>(form, QStringLiteral("grdSheet"));
    stkShowAs = Optional<QStackedWidget>(form, QStringLiteral("stkShowAs"));
    prgRead = Optional<QProgressBar>(form, QStringLiteral("prgRead"));
    btnStop = Optional<QPushButton>(form, QStringLiteral("btnStop"));
    lblMessage = Optional<QLabel>(form, QStringLiteral("lblMessage"));
    if (m_setType != "SetType1To1") edtDataFile->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
TXmlSourceView::TXmlSourceView(TXmlSourceUIPackage& package)
    : m_package(package), m_reader(std::make_unique<TXmlReader>()), m_model(new TPreviewSheetModel(package.grdSheet)) {
    m_package.grdSheet->setModel(m_model);
    // The selected path follows the tree also while the view fills it itself.
    QObject::connect(m_package.tvNodes, &QTreeWidget::currentItemChanged, &m_connections,
                     [this](QTreeWidgetItem* current) { m_selectedPath = PathOf(current); });
    QObject::connect(m_package.tvNodes, &QTreeWidget::itemExpanded, &m_connections,
                     [this](QTreeWidgetItem* item) { Guarded([this, item] { OnExpanded(item); }); });
    QObject::connect(m_package.cbbShowAs, &QComboBox::currentIndexChanged, &m_connections, [this](int index) {
        const bool asFile = index == 1;
        if (m_package.stkShowAs) {
            m_package.stkShowAs->setCurrentWidget(asFile ? static_cast<QWidget*>(m_package.edtFileContent)
                                                         : m_package.tvNodes);
        } else {
            m_package.tvNodes->setVisible(!asFile);
            m_package.edtFileContent->setVisible(asFile);
        }
    });
    if (m_package.btnStop)
        QObject::connect(m_package.btnStop, &QPushButton::clicked, &m_connections, [this] { StopReading(); });
    RegisterEvent(m_package.edtDataFile, QStringLiteral("OnChange"), &TFileNameEdit::editingFinished,
                  [this] { OnFileEdited(); });
    RegisterEvent(m_package.edtDataFile, QStringLiteral("OnChoose"), &TFileNameEdit::fileChosen,
                  [this] { OnFileEdited(); });
    RegisterEvent(m_package.tvNodes, QStringLiteral("OnChange"), &QTreeWidget::currentItemChanged, [this] {
        if (Stoppable([this] { RefillRecordOn(); })) NotifyChange(m_package.tvNodes);
    });
    RegisterEvent(m_package.cbbSublevel, QStringLiteral("OnChange"), &QComboBox::currentIndexChanged, [this] {
        if (Stoppable([this] { RefillRecordOn(); })) NotifyChange(m_package.cbbSublevel);
    });
    RegisterEvent(m_package.cbbRecordOn, QStringLiteral("OnChange"), &QComboBox::currentIndexChanged, [this] {
        if (Stoppable([this] { RefreshPreview(); })) NotifyChange(m_package.cbbRecordOn);
    });
}

TXmlSourceView::~TXmlSourceView() = default;

void TXmlSourceView::SetBackgroundThreshold(int64_t bytes) { g_backgroundThreshold = bytes; }

bool TXmlSourceView::ReadsOnWorker(const QString& file) {
    // A small packed file may hold a big text.
    return QFileInfo(file).size() >= g_backgroundThreshold || TXmlByteSource::IsPacked(file.toStdString());
}

void TXmlSourceView::RunReaderWork(const std::function<void()>& work, bool streamed) {
    ThrowIfStopped();
    if (!ReadsOnWorker(m_file)) {
        work();
        return;
    }
    m_stopRequested = false;
    m_passDone = 0;
    m_passTotal = 0;
    if (streamed)
        m_reader->SetPassWatch([this](int64_t done, int64_t total) {
            m_passDone = done;
            m_passTotal = total;
            return !m_stopRequested.load();
        });
    std::exception_ptr failure;
    {
        const TReadingDisplay display(m_package.prgRead, m_package.btnStop, streamed);
        const TReadingInputGate gate(m_package.tvNodes->window(), m_package.btnStop, [this] { StopReading(); });
        QEventLoop loop;
        QTimer ticker;
        ticker.setInterval(100);
        QObject::connect(&ticker, &QTimer::timeout, &loop, [this, streamed] {
            const int64_t total = m_passTotal.load();
            if (streamed && m_package.prgRead && total > 0)
                m_package.prgRead->setValue(static_cast<int>(std::min<int64_t>(100, m_passDone.load() * 100 / total)));
        });
        const std::unique_ptr<QThread> thread(QThread::create([&work, &failure] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        }));
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
        m_busy = true;
        ticker.start();
        thread->start();
        loop.exec();
        thread->wait();
        m_busy = false;
    }
    m_reader->SetPassWatch({});
    if (!failure) return;
    try {
        std::rethrow_exception(failure);
    } catch (const EReadStopped&) {
        m_stopPending = true;
        throw;
    }
}

bool TXmlSourceView::Stoppable(const std::function<void()>& work) {
    bool stopped = false;
    ++m_stepDepth;
    try {
        work();
    } catch (const EReadStopped&) {
        stopped = true;
    } catch (...) {
        if (--m_stepDepth == 0 && m_stopPending) ClearAfterStop();
        throw;
    }
    const bool cleared = --m_stepDepth == 0 && m_stopPending;
    if (cleared) ClearAfterStop();
    return !stopped && !cleared;
}

void TXmlSourceView::ThrowIfStopped() const {
    if (m_stopPending) throw EReadStopped(m_file.toStdString());
}

void TXmlSourceView::ClearAfterStop() {
    m_stopPending = false;
    m_readStopped = true;
    const TMuteGuard muted(*this);
    ClearShown();
    m_package.edtFileContent->clear();
    m_reader->Close();
    m_file.clear();
    ShowMessage(QStringLiteral("Reading stopped: the file was not read to its end."));
}

void TXmlSourceView::ClearShown() {
    m_package.tvNodes->clear();
    m_selectedPath.clear();
    m_model->Clear();
    {
        const QSignalBlocker blocked(m_package.cbbRecordOn);
        m_package.cbbRecordOn->clear();
        m_package.cbbRecordOn->addItem(QString());
    }
    m_package.lblValueNode->clear();
    m_package.lblRows->clear();
}

void TXmlSourceView::ShowMessage(const QString& text) {
    if (m_package.lblMessage == nullptr) return;
    m_package.lblMessage->setText(text);
    m_package.lblMessage->setVisible(!text.isEmpty());
}

QString TXmlSourceView::PathOf(const QTreeWidgetItem* item) {
    QStringList parts;
    for (; item != nullptr; item = item->parent()) parts.prepend(item->text(0));
    return parts.join(QLatin1Char('|'));
}

QString TXmlSourceView::FileName() const { return m_package.edtDataFile->text(); }

void TXmlSourceView::SetFileText(const QString& fileName) {
    const TMuteGuard muted(*this);
    m_package.edtDataFile->setText(fileName);
}

int TXmlSourceView::Sublevel() const {
    bool ok = false;
    const int level = m_package.cbbSublevel->currentText().toInt(&ok);
    return ok ? level : 1;
}

QString TXmlSourceView::RecordOn() const { return m_package.cbbRecordOn->currentText(); }

bool TXmlSourceView::FileEditEnabled() const { return m_package.edtDataFile->isEnabled(); }

void TXmlSourceView::OnFileEdited() {
    const QString name = FileName().trimmed();
    // Leaving the edit without a change does not read the file again.
    if (name.isEmpty() || name == m_file) return;
    SetFile(name);
}

bool TXmlSourceView::SetFile(const QString& fileName) {
    if (!QFileInfo(fileName).isFile()) {
        Prompt().Inform(QStringLiteral("Xml File: ") + Quoted(fileName) + QStringLiteral(" not exists."));
        if (FileEditEnabled()) m_package.edtDataFile->setFocus();
        return false;
    }
    const bool quiet = Muted();
    m_readStopped = false;
    ShowMessage(QString());
    const bool read = Stoppable([this, &fileName] {
        const TBusyCursor busy;
        // The steps run here rather than through the tree's handlers, so that a file the reader
        // cannot read fails once, with one message.
        const TMuteGuard muted(*this);
        const auto path = FsPath(fileName);
        m_file = fileName;
        m_package.edtFileContent->clear();
        // The head of the file comes after the reader: it counts the lines while it loads the
        // file, so the count is taken from the cache instead of another pass over a big file.
        // A file the reader refuses still shows its text. A streamed file shows only its head.
        const bool streamed = TXmlReader::StreamsFile(path.string());
        const auto showHead = [this, &path, streamed] {
            m_package.edtFileContent->setPlainText(
                streamed ? StreamHeadText(path.string())
                         : QString::fromStdString(FileHeadText(path, TFileLineCountCache::GetLineCount(path))));
        };
        // The preview of the top node reads the whole document as one record, which for a big
        // file takes longer than all the rest (or, streamed, is never done): there the top node
        // is previewed only when the page stays on it.
        const bool big = streamed || ReadsOnWorker(fileName);
        try {
            QTreeWidget* tree = m_package.tvNodes;
            ClearShown();
            m_reader->Close();
            m_reader->SetFileName(fileName.toStdString());
            m_reader->ReadRootName();
            QTreeWidgetItem* top = NewNode(QString::fromStdString(m_reader->RootName()));
            tree->addTopLevelItem(top);
            tree->setCurrentItem(top);
            if (!big) RefillRecordOn();
            FillChildren(top);
            tree->expandItem(top);
            if (top->childCount() == 1 && (big || m_model->columnCount() == 0)) {
                tree->setCurrentItem(top->child(0));
                RefillRecordOn();
            } else if (big) {
                RefillRecordOn();
            }
            tree->scrollToTop();
        } catch (const EReadStopped&) {
            throw;
        } catch (...) {
            showHead();
            throw;
        }
        showHead();
    });
    if (!read) return false;
    // Filled from the options (muted), the page reports nothing: the options are the source.
    if (!quiet) NotifyChange(m_package.edtDataFile);
    return true;
}

void TXmlSourceView::OnExpanded(QTreeWidgetItem* item) {
    Stoppable([this, item] {
        if (item->childCount() == 0) FillChildren(item);
        m_package.tvNodes->setCurrentItem(item);
    });
}

void TXmlSourceView::FillChildren(QTreeWidgetItem* item) {
    if (m_file.isEmpty()) return;
    const TBusyCursor busy;
    m_reader->Close();
    m_reader->SetFileName(m_file.toStdString());
    m_reader->SetDataItem(PathOf(item).toStdString());
    // A big file's tree comes from its head, as a streamed file's does: listing the names in the
    // whole text would take as long again as reading its records.
    const bool headOnly = ReadsOnWorker(m_file);
    m_reader->SetListHeadOnly(headOnly);
    RunReaderWork([this] { m_reader->ListChildElementNames(); }, headOnly || TXmlReader::StreamsFile(m_file.toStdString()));
    const auto& names = m_reader->ChildElementNames();
    m_reader->Close();
    if (names.empty()) {
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        return;
    }
    for (const std::string& name : names) item->addChild(NewNode(QString::fromStdString(name)));
}

void TXmlSourceView::PointReader() {
    m_reader->Close();
    m_reader->SetFileName(m_file.toStdString());
    m_reader->SetDataItem(m_selectedPath.toStdString());
    m_reader->SetSublevel(Sublevel());
    m_reader->SetRecordOn(m_refilling ? std::string() : RecordOn().toStdString());
}

bool TXmlSourceView::RefreshPreview() {
    if (m_file.isEmpty() || m_selectedPath.isEmpty()) return false;
    if (!m_selectedPath.contains(QLatin1Char('|')) && TXmlReader::StreamsFile(m_file.toStdString())) {
        // The top node alone makes the whole document one record, and a streamed file is never
        // held whole: no rows (so a top node with one child goes on to the child).
        m_model->Clear();
        m_package.lblValueNode->setText(m_selectedPath);
        m_package.lblRows->clear();
        ShowMessage(QStringLiteral("A big or packed file is not previewed as one record: choose an element below the top node."));
        return false;
    }
    ShowMessage(QString());
    const TBusyCursor busy;
    PointReader();
    TXmlReader& reader = *m_reader;
    RunReaderWork([&reader] { reader.Open(); }, TXmlReader::StreamsFile(m_file.toStdString()));
    m_package.lblValueNode->setText(QString::fromStdString(reader.ValueNode()));
    m_package.lblRows->setText(QString::number(reader.TotalRows()) + QStringLiteral(" Rows"));
    const int columns = reader.ColumnCount();
    QStringList names;
    for (int c = 0; c < columns; ++c)
        names << (reader.HasColumnNames() ? QString::fromStdString(reader.ColumnName(c)) : QString());
    const int64_t rowCount = std::min<int64_t>(kPreviewRows, reader.TotalRows());
    std::vector<QStringList> rows;
    if (rowCount > 0) reader.GotoIndex(1);
    for (int64_t r = 0; r < rowCount; ++r) {
        if (r > 0) reader.Next();
        QStringList values;
        for (int c = 0; c < columns; ++c) {
            const std::string_view value = reader.Value(c);
            values << QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
        }
        rows.push_back(std::move(values));
    }
    reader.Close();
    m_model->SetContent(names, rows);

    // Widths from the texts as the grid draws them; a value never widens a column past the limit,
    // whichever row it is in (the whole value is the cell's tooltip).
    QTableView* grid = m_package.grdSheet;
    const QFontMetrics metrics(grid->font());
    const QFontMetrics headerMetrics(grid->horizontalHeader()->font());
    const int padding = 2 * metrics.averageCharWidth() + 6;
    for (int c = 0; c < columns; ++c) {
        int width = names[c].isEmpty() ? 0 : headerMetrics.horizontalAdvance(names[c]) + padding;
        for (const QStringList& values : rows)
            width = std::max(width, metrics.horizontalAdvance(TPreviewSheetModel::CellText(values[c])) + padding);
        width = std::min(width, kColumnLimit);
        if (width > 0) grid->horizontalHeader()->resizeSection(c, std::max(width, 4 * metrics.averageCharWidth()));
    }
    return true;
}

void TXmlSourceView::RefillRecordOn() {
    m_refilling = true;
    bool read = false;
    try {
        read = RefreshPreview();
    } catch (...) {
        m_refilling = false;
        throw;
    }
    QComboBox* combo = m_package.cbbRecordOn;
    const QSignalBlocker blocked(combo);
    combo->clear();
    if (read)
        for (const std::string& candidate : m_reader->RecordOnCandidates()) combo->addItem(QString::fromStdString(candidate));
    else
        combo->addItem(QString());
    combo->setCurrentIndex(0);
    m_refilling = false;
}

void TXmlSourceView::SelectPath(const QString& path) {
    Stoppable([this, &path] {
        QTreeWidget* tree = m_package.tvNodes;
        if (tree->topLevelItemCount() == 0) return;
        QTreeWidgetItem* node = tree->topLevelItem(0);
        tree->expandItem(node);
        ThrowIfStopped();
        tree->setCurrentItem(node);
        const QStringList items = path.split(QLatin1Char('|'));
        for (qsizetype i = 1; i < items.size(); ++i) {
            const QString text = items[i].contains(QLatin1Char('<')) ? items[i] : QLatin1Char('<') + items[i] + QLatin1Char('>');
            QTreeWidgetItem* found = nullptr;
            for (int c = 0; c < node->childCount() && found == nullptr; ++c)
                if (node->child(c)->text(0) == text) found = node->child(c);
            if (found == nullptr) {
                Prompt().Inform(QStringLiteral("Node: ") + Quoted(text) + QStringLiteral(" not exists."));
                break;
            }
            node = found;
            tree->expandItem(node);
            ThrowIfStopped();
            tree->setCurrentItem(node);
        }
        tree->scrollToItem(node);
        RefreshPreview();
    });
}

void TXmlSourceView::SetSublevel(int sublevel) {
    Stoppable([this, sublevel] {
        QComboBox* combo = m_package.cbbSublevel;
        const int index = combo->findText(QString::number(sublevel), Qt::MatchExactly);
        if (index < 0) {
            Prompt().Inform(QStringLiteral("Can not set SubLevel to ") + Quoted(QString::number(sublevel)) + QLatin1Char('.'));
        } else {
            const QSignalBlocker blocked(combo);
            combo->setCurrentIndex(index);
        }
        RefillRecordOn();
    });
}

void TXmlSourceView::SetRecordOn(const QString& recordOn) {
    Stoppable([this, &recordOn] {
        QComboBox* combo = m_package.cbbRecordOn;
        const int index = combo->findText(recordOn, Qt::MatchExactly);
        if (index < 0) {
            Prompt().Inform(QStringLiteral("Can not set Record On ") + Quoted(recordOn) + QLatin1Char('.'));
        } else {
            const QSignalBlocker blocked(combo);
            combo->setCurrentIndex(index);
        }
        RefreshPreview();
    });
}

bool TXmlSourceView::Validate() {
    if (m_readStopped) {
        Prompt().Inform(QStringLiteral("Reading of ") + Quoted(FileName()) +
                        QStringLiteral(" was stopped; read the file again or choose another one."));
        if (FileEditEnabled()) m_package.edtDataFile->setFocus();
        return false;
    }
    if (FileEditEnabled() && FileName().trimmed().isEmpty()) {
        Prompt().Inform(QStringLiteral("Please select data file."));
        m_package.edtDataFile->setFocus();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
void TXmlSourceController::CreateView() {
    SetView(std::make_unique<TXmlSourceView>(PackageAs<TXmlSourceUIPackage>("TXmlSourceUIPackage")));
}

TXmlSourceView& TXmlSourceController::XmlView() const { return static_cast<TXmlSourceView&>(*View()); }

TXmlSourceOptions* TXmlSourceController::XmlOptions() const { return dynamic_cast<TXmlSourceOptions*>(m_options); }

void TXmlSourceController::SaveOptions() {
    TXmlSourceOptions* options = XmlOptions();
    if (options == nullptr || View() == nullptr) return;
    const TXmlSourceView& view = XmlView();
    // On the first-file page of a set the file belongs to the set (the folder page chose it).
    if (view.FileEditEnabled()) options->SetSourceFile(view.FileName().trimmed().toStdString());
    options->SetDataItem(view.SelectedPath().toStdString());
    options->SetSublevel(view.Sublevel());
    options->SetRecordOn(view.RecordOn().toStdString());
}

void TXmlSourceController::LoadOptions() {
    TXmlSourceOptions* options = XmlOptions();
    if (options == nullptr || View() == nullptr) return;
    TXmlSourceView& view = XmlView();
    const TMuteGuard muted(view);
    const QString file = QString::fromStdString(options->GetSourceFile());
    view.SetFileText(file);
    if (file.trimmed().isEmpty() || !view.SetFile(file)) return;
    // A reading stopped on the way leaves the page without a file: the rest has nothing to set.
    view.SelectPath(QString::fromStdString(options->DataItem()));
    if (view.ReadStopped()) return;
    view.SetSublevel(options->Sublevel());
    if (view.ReadStopped()) return;
    view.SetRecordOn(QString::fromStdString(options->RecordOn()));
}

void TXmlSourceController::SetDataFile(const std::string& fileName, const std::string&) {
    if (View() == nullptr) return;
    TXmlSourceView& view = XmlView();
    const QString file = QString::fromStdString(fileName);
    // The set's first file again (back on the folder page and on): the user's choices stay. A
    // download may have changed the file behind the same name, so it is always read again.
    if (!view.FileEditEnabled() && file == view.FileName() && !view.SelectedPath().isEmpty()) return;
    view.SetFileText(file);
    view.SetFile(file);
}

}  // namespace ostrella::ui
