// The logic of the XML source page.
#include "ui/source/UXmlSourceController.h"

#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableView>
#include <QThread>
#include <QTreeWidget>

#include <algorithm>
#include <exception>
#include <filesystem>

#include "source/UFileLineCountCache.h"
#include "source/UXmlReader.h"
#include "source/UXmlSourceOptions.h"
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

QTreeWidgetItem* NewNode(const QString& name) {
    auto* item = new QTreeWidgetItem(QStringList{QLatin1Char('<') + name + QLatin1Char('>')});
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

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
    RegisterEvent(m_package.edtDataFile, QStringLiteral("OnChange"), &TFileNameEdit::editingFinished,
                  [this] { OnFileEdited(); });
    RegisterEvent(m_package.edtDataFile, QStringLiteral("OnChoose"), &TFileNameEdit::fileChosen,
                  [this] { OnFileEdited(); });
    RegisterEvent(m_package.tvNodes, QStringLiteral("OnChange"), &QTreeWidget::currentItemChanged, [this] {
        RefillRecordOn();
        NotifyChange(m_package.tvNodes);
    });
    RegisterEvent(m_package.cbbSublevel, QStringLiteral("OnChange"), &QComboBox::currentIndexChanged, [this] {
        RefillRecordOn();
        NotifyChange(m_package.cbbSublevel);
    });
    RegisterEvent(m_package.cbbRecordOn, QStringLiteral("OnChange"), &QComboBox::currentIndexChanged, [this] {
        RefreshPreview();
        NotifyChange(m_package.cbbRecordOn);
    });
}

TXmlSourceView::~TXmlSourceView() = default;

void TXmlSourceView::SetBackgroundThreshold(int64_t bytes) { g_backgroundThreshold = bytes; }

void TXmlSourceView::RunReaderWork(const std::function<void()>& work) {
    if (QFileInfo(m_file).size() < g_backgroundThreshold) {
        work();
        return;
    }
    // The window repaints meanwhile; mouse and keys wait, so nothing else on this thread reaches
    // the document cache or this view's reader while the worker uses them.
    std::exception_ptr failure;
    QEventLoop loop;
    const std::unique_ptr<QThread> thread(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    m_busy = true;
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    m_busy = false;
    if (failure) std::rethrow_exception(failure);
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
    {
        const TBusyCursor busy;
        // The steps run here rather than through the tree's handlers, so that a file the reader
        // cannot read fails once, with one message.
        const TMuteGuard muted(*this);
        const auto path = FsPath(fileName);
        m_file = fileName;
        m_package.edtFileContent->clear();
        // The head of the file comes after the reader: it counts the lines while it loads the
        // file, so the count is taken from the cache instead of another pass over a big file.
        // A file the reader refuses still shows its text.
        const auto showHead = [this, &path] {
            m_package.edtFileContent->setPlainText(
                QString::fromStdString(FileHeadText(path, TFileLineCountCache::GetLineCount(path))));
        };
        try {
            QTreeWidget* tree = m_package.tvNodes;
            tree->clear();
            m_selectedPath.clear();
            m_model->Clear();
            m_reader->Close();
            m_reader->SetFileName(fileName.toStdString());
            m_reader->ReadRootName();
            QTreeWidgetItem* top = NewNode(QString::fromStdString(m_reader->RootName()));
            tree->addTopLevelItem(top);
            tree->setCurrentItem(top);
            RefillRecordOn();
            FillChildren(top);
            tree->expandItem(top);
            if (m_model->columnCount() == 0 && top->childCount() == 1) {
                tree->setCurrentItem(top->child(0));
                RefillRecordOn();
            }
            tree->scrollToTop();
        } catch (...) {
            showHead();
            throw;
        }
        showHead();
    }
    // Filled from the options (muted), the page reports nothing: the options are the source.
    if (!quiet) NotifyChange(m_package.edtDataFile);
    return true;
}

void TXmlSourceView::OnExpanded(QTreeWidgetItem* item) {
    if (item->childCount() == 0) FillChildren(item);
    m_package.tvNodes->setCurrentItem(item);
}

void TXmlSourceView::FillChildren(QTreeWidgetItem* item) {
    if (m_file.isEmpty()) return;
    const TBusyCursor busy;
    m_reader->Close();
    m_reader->SetFileName(m_file.toStdString());
    m_reader->SetDataItem(PathOf(item).toStdString());
    RunReaderWork([this] { m_reader->ListChildElementNames(); });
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

void TXmlSourceView::RefreshPreview() {
    if (m_file.isEmpty() || m_selectedPath.isEmpty()) return;
    const TBusyCursor busy;
    PointReader();
    TXmlReader& reader = *m_reader;
    RunReaderWork([&reader] { reader.Open(); });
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
}

void TXmlSourceView::RefillRecordOn() {
    m_refilling = true;
    try {
        RefreshPreview();
    } catch (...) {
        m_refilling = false;
        throw;
    }
    QComboBox* combo = m_package.cbbRecordOn;
    const QSignalBlocker blocked(combo);
    combo->clear();
    if (!m_file.isEmpty() && !m_selectedPath.isEmpty())
        for (const std::string& candidate : m_reader->RecordOnCandidates()) combo->addItem(QString::fromStdString(candidate));
    else
        combo->addItem(QString());
    combo->setCurrentIndex(0);
    m_refilling = false;
}

void TXmlSourceView::SelectPath(const QString& path) {
    QTreeWidget* tree = m_package.tvNodes;
    if (tree->topLevelItemCount() == 0) return;
    QTreeWidgetItem* node = tree->topLevelItem(0);
    tree->expandItem(node);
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
        tree->setCurrentItem(node);
    }
    tree->scrollToItem(node);
    RefreshPreview();
}

void TXmlSourceView::SetSublevel(int sublevel) {
    QComboBox* combo = m_package.cbbSublevel;
    const int index = combo->findText(QString::number(sublevel), Qt::MatchExactly);
    if (index < 0) {
        Prompt().Inform(QStringLiteral("Can not set SubLevel to ") + Quoted(QString::number(sublevel)) + QLatin1Char('.'));
    } else {
        const QSignalBlocker blocked(combo);
        combo->setCurrentIndex(index);
    }
    RefillRecordOn();
}

void TXmlSourceView::SetRecordOn(const QString& recordOn) {
    QComboBox* combo = m_package.cbbRecordOn;
    const int index = combo->findText(recordOn, Qt::MatchExactly);
    if (index < 0) {
        Prompt().Inform(QStringLiteral("Can not set Record On ") + Quoted(recordOn) + QLatin1Char('.'));
    } else {
        const QSignalBlocker blocked(combo);
        combo->setCurrentIndex(index);
    }
    RefreshPreview();
}

bool TXmlSourceView::Validate() {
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
    view.SelectPath(QString::fromStdString(options->DataItem()));
    view.SetSublevel(options->Sublevel());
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
