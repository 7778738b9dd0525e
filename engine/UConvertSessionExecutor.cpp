// Session execution: items one after another, each item's status, the totals of the run.
#include "engine/UConvertSessionExecutor.h"

#include <filesystem>
#include <new>

#include "engine/UConvertOutputer.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UConvertStatus.h"
#include "logging/ULog.h"
#include "source/USourceOptions.h"
#include "util/UFileUtils.h"
#include "util/UStringUtils.h"

namespace ostrella {

TConvertSessionExecutor::TConvertSessionExecutor() = default;
TConvertSessionExecutor::~TConvertSessionExecutor() = default;

void TConvertSessionExecutor::SetSession(TConvertSession* session) {
    m_Session = session;
    m_Converter.SetItem(session ? &session->Item() : nullptr);
}

void TConvertSessionExecutor::Stop() {
    m_Stopped = true;
    m_Converter.Stop();
    if (m_Outputer) m_Outputer->Output("Stopped");
}

void TConvertSessionExecutor::Report(const std::string& text) {
    if (m_Outputer) m_Outputer->Output(text);
    TLog::Global().Debug(text);
}

bool TConvertSessionExecutor::Execute() {
    m_Summary = {};
    try {
        m_Summary.ItemCount = m_Session->ItemCount();
        if (m_BatchOutputer) {
            m_BatchOutputer->Start();
            m_BatchOutputer->SetItemTotal(m_Summary.ItemCount);
        }
        if (m_Outputer) {
            m_Outputer->SetStatus(&m_Converter.Status());
            m_Outputer->AttachToStatus();
        }
        ConvertAll();
        return true;
    } catch (const std::exception& e) {
        if (m_Outputer) {
            try {
                m_Outputer->Output(e.what());
            } catch (const std::exception&) {
                // The log itself failed; the error still reaches the diagnostics log below.
            }
        }
        TLog::Global().Error(std::string("In TConvertSessionExecutor.Execute, ") + e.what());
        return false;
    }
}

void TConvertSessionExecutor::ReportItemStatus(const std::string& status) {
    if (!m_BatchOutputer) return;
    m_BatchOutputer->SetItemSource(m_Session->GetItemSourceName());
    m_BatchOutputer->SetItemStatus(status);
    if (status != "Failed") m_BatchOutputer->SetItemRows(m_Converter.Status().ProcessedRows);
    m_BatchOutputer->SetItemDest(m_Session->GetItemDestName());
}

std::string TConvertSessionExecutor::OutOfMemoryText(const std::string& place) {
    std::string file;
    try {
        if (m_Session->Item().SourceOptions) file = m_Session->Item().SourceOptions->SourceDisplayName();
    } catch (const std::exception&) {
        // Without a name the message still says what was being done.
    }
    std::string doing = "preparing the item";
    if (place == "GridDataConverter.Execute")
        doing = m_Converter.CurrentStep() == "Init"
                    ? "loading the source file"
                    : "converting row " + std::to_string(m_Converter.LoopIndex() + 1) + " of the source file";
    std::string text = "Out of memory while " + doing;
    if (!file.empty()) {
        text += " \"" + file + "\"";
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        if (!ec) text += " (" + FileSizeText(static_cast<std::int64_t>(size), '.') + ")";
    }
    return text + ": the file needs more memory than the system could give";
}

void TConvertSessionExecutor::ItemFailure(const std::exception& e, const std::string& place) {
    const std::string message = dynamic_cast<const std::bad_alloc*>(&e) ? OutOfMemoryText(place) : e.what();
    Report("Convert Failed");
    Report("ConvertSessionExecutor.Convert " + place + " Exception");
    Report(message);
    if (Trim(message) == "I/O error 32") Report("Please close data file if it is opened in other application.");
    ReportItemStatus("Failed");
    TLog::Global().Error("In " + place + ", " + message);
}

bool TConvertSessionExecutor::StopWanted() {
    if (!m_Stopped && StopRequested && StopRequested()) Stop();
    return m_Stopped;
}

bool TConvertSessionExecutor::ConnectionReady(int index) {
    if (!CheckConnection) return true;
    TConnectionCheck state = TConnectionCheck::Lost;
    try {
        state = CheckConnection();
    } catch (const std::exception& e) {
        Report(e.what());
    }
    if (state == TConnectionCheck::Alive) return true;
    const std::string dest = m_Converter.Status().DestDesc;
    if (state == TConnectionCheck::Reconnected && !m_Converter.WriterInOneTransaction()) {
        try {
            m_Converter.WriterReconnected();
        } catch (const std::exception& e) {
            ItemFailure(e, "DataWriter.AfterWork");
        }
        return true;
    }
    // The writer's transaction went with the connection (or the server is gone): what it held
    // is undone, and no later item can complete the run.
    if (m_Converter.WriterOpen()) {
        try {
            m_Converter.CloseWriter(true);
        } catch (const std::exception& e) {
            TLog::Global().Debug(std::string("CloseWriter: ") + e.what());
        }
    }
    if (m_Converter.RowsUndone())
        Report("Rolled back: the connection to the database server was lost before item " + std::to_string(index + 1) +
               ", " + dest + " keeps the rows it had before");
    Report(state == TConnectionCheck::Lost
               ? "The connection to the database server is lost: the remaining files are not converted"
               : "The remaining files are not converted");
    return false;
}

void TConvertSessionExecutor::ConvertAll() {
    const std::string setWord = "files";
    std::vector<std::string> failed, succeeded;
    Report("Start Convert");
    m_Converter.ResetRun();
    m_Converter.StopRequested = [this] { return StopWanted(); };
    int attempted = 0, notRun = 0;
    for (int i = 0; i < m_Summary.ItemCount && !StopWanted(); ++i) {
        if (i > 0 && !ConnectionReady(i)) {
            // The items that cannot run any more are listed as failed.
            for (int j = i; j < m_Summary.ItemCount; ++j) {
                std::string name;
                try {
                    m_Session->ConfigOne(j);
                    name = m_Session->Item().SourceOptions->SourceDisplayName();
                    ReportItemStatus("Failed");
                } catch (const std::exception&) {
                    // A file that cannot even be named is listed by its place.
                }
                failed.push_back((name.empty() ? "Item on index: " + std::to_string(j) : name) + " (not converted)");
                ++notRun;
            }
            break;
        }
        ++attempted;
        std::string name;
        try {
            m_Session->ConfigOne(i);
            name = m_Session->Item().SourceOptions->SourceDisplayName();
        } catch (const std::exception& e) {
            ItemFailure(e, "ConvertSession.ConfigOne(" + std::to_string(i) + ")");
            // A file that could not be read is still named by its file.
            if (name.empty()) name = m_Session->ItemSourceDisplayName(i);
            if (name.empty()) name = "Item on index: " + std::to_string(i);
            failed.push_back(name);
            continue;
        }
        if (m_Session->IsItemReady()) {
            try {
                m_Converter.Execute();
            } catch (const std::exception& e) {
                const std::string reason = m_Converter.CurrentStep().empty() ? e.what() : m_Converter.CurrentStep();
                TLog::Global().Debug("MaybeExceptReason: " + reason +
                                     " , DataIndex: " + std::to_string(m_Converter.LoopIndex()) + ". ");
                m_Summary.RejectedRows += m_Converter.Status().ErrorCount;
                m_Summary.UnknownRows += m_Converter.Status().UnknownRows;
                ItemFailure(e, "GridDataConverter.Execute");
                failed.push_back(name);
                continue;
            }
        }
        m_Session->AfterConvertOne(i);
        const TConvertStatus& status = m_Converter.Status();
        m_Summary.TotalRecords += status.ProcessedRows;
        m_Summary.RejectedRows += status.ErrorCount;
        m_Summary.UnknownRows += status.UnknownRows;
        if (m_Converter.IsStopped() || m_Converter.WriterAborted() || status.ErrorCount > 0 || status.UnknownRows > 0) {
            // An item that loaded no row at all failed; one that loaded some did so partly.
            const bool none = status.ProcessedRows == 0;
            failed.push_back(name + (none ? " (failed: no row loaded)"
                                          : " (partly: " + std::to_string(status.ProcessedRows) + " rows loaded)"));
            ReportItemStatus(none ? "Failed" : "Partly");
        } else {
            succeeded.push_back(name);
            ReportItemStatus("Success");
        }
    }
    // A Replace whose files held no records never emptied the table: not a success.
    if (m_Converter.ReplaceWithoutRecords()) {
        Report(NoRecordsForReplaceText(m_Converter.Status().DestDesc));
        for (auto& name : succeeded) failed.push_back(std::move(name));
        succeeded.clear();
    }
    // The writer is still open when the last item failed or the run was stopped before it: its
    // work ends here. A single item that failed undoes its work when the writer can.
    if (m_Converter.WriterOpen()) {
        try {
            if (m_Converter.CloseWriter(m_Stopped || m_Summary.ItemCount <= 1))
                Report("Rolled back: the run did not complete, " + m_Converter.Status().DestDesc +
                       " keeps the rows it had before");
        } catch (const std::exception& e) {
            ItemFailure(e, "DataWriter.AfterWork");
            if (failed.empty() || !m_Converter.RowsUndone()) failed.push_back(m_Converter.Status().DestDesc);
        }
    }
    // Rows undone are not in the table, whichever item wrote them; the rejected-rows files of
    // the run say so.
    if (m_Converter.RowsUndone() || m_Converter.RowsUnknown() > 0) {
        m_Summary.TotalRecords = 0;
        for (auto& name : succeeded) failed.push_back(std::move(name));
        succeeded.clear();
    }
    if (m_Converter.RowsUndone()) m_Converter.NoteUndoneInBadFiles();
    m_Summary.Stopped = m_Stopped;
    m_Stopped = false;
    m_Summary.Attempted = attempted;
    m_Summary.Failed = static_cast<int>(failed.size());
    m_Summary.UnknownRows += m_Converter.RowsUnknown();
    Report("Total Convert Records: " + std::to_string(m_Summary.TotalRecords));
    // Rows the broken connection leaves in doubt are counted apart: neither converted nor
    // rejected (see the item's messages for their rows).
    if (m_Summary.UnknownRows > 0) Report("Records with unknown outcome: " + std::to_string(m_Summary.UnknownRows));
    Report("End Convert");
    if (m_Summary.ItemCount > 1) {
        Report("Total " + std::to_string(m_Summary.ItemCount) + " " + setWord);
        Report("Converted " + std::to_string(attempted) + " " + setWord);
        Report("Succeeded " + std::to_string(attempted - (m_Summary.Failed - notRun)) + " " + setWord);
        Report("Failed (partly) " + std::to_string(m_Summary.Failed) + " " + setWord);
        if (m_Summary.Failed > 0) {
            Report("Failed (partly) " + setWord + ":");
            for (const auto& name : failed) Report(name);
        }
    }
    if (m_BatchOutputer) m_BatchOutputer->Finish(m_Summary.TotalRecords);
    m_Session->AfterConvertAll(succeeded);
}

}  // namespace ostrella
