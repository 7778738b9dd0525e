// The logic of the XML source page: the package binds its ten controls, the view drives them
// with a reader of its own (tree of elements filled on demand, Record On candidates, preview of
// the first rows), the controller moves the choices between the view and the XML source options.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UDataConvertView.h"
#include "ui/framework/UUIPackage.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace ostrella {
class TXmlReader;
class TXmlSourceOptions;
}  // namespace ostrella

namespace ostrella::ui {

class TFileNameEdit;
class TPreviewSheetModel;

class TXmlSourceUIPackage : public TUIPackage {
public:
    // Binds the ten controls; on a page of a set (not "SetType1To1") the file edit is disabled:
    // the file comes from the folder page.
    void Bind(QWidget& form) override;
    std::string ClassName() const override { return "TXmlSourceUIPackage"; }
    void SetSetType(const std::string& setType) override { m_setType = setType; }
    const std::string& SetType() const { return m_setType; }

    TFileNameEdit* edtDataFile = nullptr;
    QComboBox* cbbShowAs = nullptr;
    QTreeWidget* tvNodes = nullptr;
    QPlainTextEdit* edtFileContent = nullptr;
    QComboBox* cbbSublevel = nullptr;
    QComboBox* cbbRecordOn = nullptr;
    QLabel* lblValueNode = nullptr;
    QLabel* lblRows = nullptr;
    QTableView* grdSheet = nullptr;
    QStackedWidget* stkShowAs = nullptr;  // optional: what "Show As" switches
    // Optional: the progress of reading a big file, its "Stop", and the page's message line.
    QProgressBar* prgRead = nullptr;
    QPushButton* btnStop = nullptr;
    QLabel* lblMessage = nullptr;

private:
    std::string m_setType = "SetType1To1";
};

class TXmlSourceView : public TDataConvertView {
public:
    // The package's controls must outlive the view.
    explicit TXmlSourceView(TXmlSourceUIPackage& package);
    ~TXmlSourceView() override;

    // Sets the file: "Xml File: "<name>" not exists." when it is missing; otherwise the file
    // pane, the tree with its top node (and its only child when the top node gives no columns;
    // for a file read on the worker or streamed: its only child, without reading the whole
    // document as one record), the Record On list and the preview. Reports the change. False
    // when the file is missing or its reading was stopped.
    bool SetFile(const QString& fileName);
    // Selects the stored path "<a>|<b>|<c>" node by node; a missing one shows
    // "Node: "<b>" not exists." and leaves the deepest found node selected. Then the preview.
    void SelectPath(const QString& path);
    // "Can not set SubLevel to "<n>"." when n is not in the list; then the Record On list.
    void SetSublevel(int sublevel);
    // "Can not set Record On "<text>"." when it is not in the list; then the preview.
    void SetRecordOn(const QString& recordOn);
    // "Please select data file." when the file edit is enabled and empty; a file whose reading
    // was stopped is refused until it is read again.
    bool Validate() override;

    QString FileName() const;
    const QString& SelectedPath() const { return m_selectedPath; }
    int Sublevel() const;
    QString RecordOn() const;
    bool FileEditEnabled() const;
    void SetFileText(const QString& fileName);
    TPreviewSheetModel& Sheet() const { return *m_model; }

    // The path of a tree node: the node texts from the top down, joined by "|".
    static QString PathOf(const QTreeWidgetItem* item);
    // Files from this size on are read on a worker thread while the window keeps repainting
    // (user input waits); smaller ones are read at once. 8 MB unless changed (tests).
    static void SetBackgroundThreshold(int64_t bytes);
    // True while the reader works on a worker thread.
    bool Busy() const { return m_busy; }
    // Ends the streamed reading under way ("Stop", Esc, closing the window). The page is then
    // left without a file ("Reading stopped."), and Validate refuses until a file is read.
    void StopReading() { m_stopRequested = true; }
    // Whether the last reading of the file was stopped before its end.
    bool ReadStopped() const { return m_readStopped; }
    // The widest a preview column is made by its values, in pixels.
    static constexpr int kColumnLimit = 300;

private:
    void OnFileEdited();
    void OnExpanded(QTreeWidgetItem* item);
    void FillChildren(QTreeWidgetItem* item);
    void RefillRecordOn();
    // False when it read nothing (no file or node, or the top node of a streamed file).
    bool RefreshPreview();
    void PointReader();
    // Runs a reader step that may read the whole file: see SetBackgroundThreshold; packed files
    // always go to the worker. A `streamed` reading shows its progress and can be stopped; its
    // end by Stop is EReadStopped, any other failure reaches the caller as it is.
    void RunReaderWork(const std::function<void()>& work, bool streamed);
    // Runs a step of the page that may read the file. A reading stopped inside ends the step
    // quietly (false); once the outermost step has ended the page is cleared, so that no step
    // goes on over nodes that are gone.
    bool Stoppable(const std::function<void()>& work);
    void ThrowIfStopped() const;
    void ClearAfterStop();
    // Empties the tree, the Record On list, the preview and its labels.
    void ClearShown();
    static bool ReadsOnWorker(const QString& file);
    void ShowMessage(const QString& text);

    TXmlSourceUIPackage& m_package;
    QObject m_connections;  // context of the view's own connections: they end with the view
    std::unique_ptr<TXmlReader> m_reader;
    TPreviewSheetModel* m_model;  // owned by the grid
    QString m_selectedPath;
    QString m_file;  // the file the tree shows
    bool m_refilling = false;
    bool m_busy = false;
    // Stop asked for (set on the window's thread, read by the reading thread).
    std::atomic<bool> m_stopRequested{false};
    // The streamed reading's progress, from the reading thread.
    std::atomic<int64_t> m_passDone{0};
    std::atomic<int64_t> m_passTotal{0};
    int m_stepDepth = 0;
    bool m_stopPending = false;  // stopped; the page is cleared when the outermost step ends
    bool m_readStopped = false;
};

class TXmlSourceController : public TDataConvertController {
public:
    void SaveOptions() override;
    void LoadOptions() override;
    // Accepts only a TXmlSourceUIPackage.
    void CreateView() override;
    std::string ClassName() const override { return "TXmlSourceController"; }
    // A downloaded file (URL page) or the first file of a set (folder page): set as the file.
    // The same file again keeps the page as it is.
    void SetDataFile(const std::string& fileName, const std::string& url) override;

    TXmlSourceView& XmlView() const;

private:
    TXmlSourceOptions* XmlOptions() const;
};

}  // namespace ostrella::ui
