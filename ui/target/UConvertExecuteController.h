// Running a session from the run page: the outputers that feed the page's progress display
// (TGUIProgressMonitor) and the output text, and the execute controllers of the 1-to-1 and
// N-to-1 wizards.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/UConvertOutputer.h"
#include "engine/UConvertSessionExecutor.h"
#include "ui/kit/UGUIProgressMonitor.h"
#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UUIPackage.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace ostrella::ui {

// The window's outputer: lines go to the output text and (with a file name) to the run log.
class TProgressConvertOutputer : public TConvertOutputer {
public:
    // The memo and the monitor's widgets belong to the page and must outlive the outputer.
    TProgressConvertOutputer(QPlainTextEdit* memo, std::unique_ptr<TGUIProgressMonitor> monitor);
    void Output(std::string_view text) override;
    void Clear() override;
    void HandleError() override;
    void HandleStart() override;
    void HandleEnd() override;
    void HandleProgress() override;
    TGUIProgressMonitor& Monitor() { return *m_monitor; }

private:
    QPlainTextEdit* m_memo;
    std::unique_ptr<TGUIProgressMonitor> m_monitor;
};

// The overall progress of an N-to-1 run: files done of the total.
class TProgressBatchOutputer : public TBatchOutputer {
public:
    TProgressBatchOutputer(std::unique_ptr<TGUIProgressMonitor> monitor, const QString& unitWord);
    void SetItemSource(const std::string& name) override;
    void SetItemStatus(const std::string& status) override;
    void SetItemRows(int64_t) override {}
    void SetItemDest(const std::string& name) override;
    void Start() override;
    void SetItemTotal(int64_t count) override;
    void Finish(int64_t totalRecords) override;
    void Message(const std::string& text) override;
    TGUIProgressMonitor& Monitor() { return *m_monitor; }

private:
    void Update();
    std::unique_ptr<TGUIProgressMonitor> m_monitor;
    std::string m_source;
    std::string m_dest;
    int64_t m_done = 0;
    int64_t m_total = 0;
};

class TOutputUIPackage : public TUIPackage {
public:
    void Bind(QWidget& form) override;
    std::string ClassName() const override { return "TOutputUIPackage"; }
    QProgressBar* pbConvert = nullptr;
    QLabel* lblMessage = nullptr;
    QLabel* lblNotify = nullptr;
    QLabel* lblPercent = nullptr;
    QPlainTextEdit* memOutput = nullptr;
};

class TConvertExecuteUIPackage : public TUIPackage {
public:
    void Bind(QWidget& form) override;
    std::string ClassName() const override { return "TConvertExecuteUIPackage"; }
    TOutputUIPackage Output;
    QPushButton* btnView = nullptr;
};

class TProgressBatchOutputUIPackage : public TUIPackage {
public:
    void Bind(QWidget& form) override;
    std::string ClassName() const override { return "TProgressBatchOutputUIPackage"; }
    QProgressBar* pbBatch = nullptr;
    QLabel* lblBatchMessage = nullptr;
    QLabel* lblBatchNotify = nullptr;
    QLabel* lblBatchPercent = nullptr;
};

class TNItemConvertExecuteUIPackage : public TConvertExecuteUIPackage {
public:
    // The base package, then grdTables (optional); without it the progress package.
    void Bind(QWidget& form) override;
    std::string ClassName() const override { return "TNItemConvertExecuteUIPackage"; }
    QTableWidget* grdTables = nullptr;
    bool GridBound = false;
    TProgressBatchOutputUIPackage Progress;
};

class TConvertSessionExecuteController : public TDataConvertController {
public:
    TConvertSessionExecuteController();
    ~TConvertSessionExecuteController() override;
    // The package must be a TConvertExecuteUIPackage; the outputer gets the page's displays.
    void CreateView() override;
    void SetSession(TConvertSession* session) override;
    std::string ClassName() const override { return "TConvertSessionExecuteController"; }
    // Connection check (nothing runs when it fails), log file, clear, "Converting...", run.
    virtual bool Execute();
    void RunSession() override { Execute(); }
    // The executor's stop; the run page's title becomes "OstrellaConvert Stop".
    void Stop() override;

    TConvertSessionExecutor& Executor() { return m_executor; }
    TProgressConvertOutputer& Outputer() { return *m_outputer; }

protected:
    TConvertSession* m_session = nullptr;
    TConvertSessionExecutor m_executor;
    std::unique_ptr<TProgressConvertOutputer> m_outputer;
    QElapsedTimer m_sinceEvents;
};

class TNItemConvertSessionExecuteController : public TConvertSessionExecuteController {
public:
    TNItemConvertSessionExecuteController();
    ~TNItemConvertSessionExecuteController() override;
    void CreateView() override;
    std::string ClassName() const override { return "TNItemConvertSessionExecuteController"; }

private:
    std::unique_ptr<TBatchOutputer> m_batchOutputer;
};

}  // namespace ostrella::ui
