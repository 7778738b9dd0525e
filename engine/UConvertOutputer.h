// Where a run reports: the run log file, and the events of the row loop turned into report lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ostrella {

class TConvertStatus;

// Writes report lines; with a file name each line is appended to that file with a time stamp
// (the same file may be the command line's log file).
class TOutputer {
public:
    virtual ~TOutputer() = default;
    std::filesystem::path FileName;

    virtual void AttachToStatus() {}
    virtual void Clear() {}
    // Throws EInOutError when the log file cannot be written.
    virtual void Output(std::string_view text);
};

// Listens to the status of the row loop.
class TConvertOutputer : public TOutputer {
public:
    void SetStatus(TConvertStatus* status) { m_status = status; }
    TConvertStatus* Status() const { return m_status; }

    // Binds the status events OnError, OnMessage, OnStart, OnEnd and OnProgress to the handlers.
    void AttachToStatus() override;
    virtual void HandleError() {}
    virtual void HandleMessage() {}
    virtual void HandleStart() {}
    virtual void HandleEnd() {}
    virtual void HandleProgress() {}

protected:
    TConvertStatus* m_status = nullptr;  // the converter's; lives as long as the executor
};

// The command line's outputer: errors, stop reasons and the per-item summary go to the log file.
class TLogConvertOutputer : public TConvertOutputer {
public:
    void HandleError() override;
    void HandleMessage() override;
    void HandleEnd() override;
};

// Per-item results of a run over several items (N To 1).
class TBatchOutputer {
public:
    virtual ~TBatchOutputer() = default;
    virtual void SetItemSource(const std::string& name) = 0;
    virtual void SetItemStatus(const std::string& status) = 0;
    virtual void SetItemRows(int64_t rows) = 0;
    virtual void SetItemDest(const std::string& name) = 0;
    virtual void Start() = 0;
    virtual void SetItemTotal(int64_t count) = 0;
    virtual void Finish(int64_t totalRecords) = 0;
    virtual void Message(const std::string& text) = 0;
};

}  // namespace ostrella
