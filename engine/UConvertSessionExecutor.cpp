// Session execution: items one after another, each item's status, the totals of the run.
#include "engine/UConvertSessionExecutor.h"

#include <filesystem>
#include <new>
#include "engine/UBadFileCreator.h"

#include "engine/UConvertOutputer.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UConvertStatus.h"
#include "logging/ULog.h"
#include "source/UDataReader.h"
#include "source/USourceOptions.h"
#include "util/UFileUtils.h"
#include "util/UStringUtils.h"
#include "writer/UDBWriter.h"
#include "writer/UDataWriter.h"
#include "writer/UDestOptions.h"
#include "writer/UTableDestOptions.h"

namespace ostrella {

TConvertSessionExecutor::TConvertSessionExecutor() = default;
TConvertSessionExecutor::~TConvertSessionExecutor() = default;

// The converter is pointed at the session's single item object, which ConfigOne re-targets for
// each index, so ConfigOne must run before every converter Execute; a null session leaves the
// converter without an item.
void TConvertSessionExecutor::SetSession(TConvertSession* session) {
    m_Session = session;
    m_Converter.SetItem(session ? &session->Item() : nullptr);
}

// The flag is what StopWanted and the item loop read, so once set no further item starts; it stays
// set until ConvertAll copies it into the summary and clears it at the end of the run.
void TConvertSessionExecutor::Stop() {
    m_Stopped = true;
    m_Converter.Stop();
    if (m_Outputer) m_Outputer->Output("Stopped");
}

// Every message goes to the debug log, and to the outputer only when one was set.
void TConvertSessionExecutor::Report(const std::string& text) {
    if (m_Outputer) m_Outputer->Output(text);
    TLog::Global().Debug(text);
}

// Returns true even when items failed, because ConvertAll catches item failures itself; false only
// when an exception escapes, for example from ItemCount, the outputers' start-up, the closing
// steps or AfterConvertAll.
bool TConvertSessionExecutor::Execute() {
    // Resetting the summary keeps counts from an earlier Execute or Check on the same executor out
    // of this run.
    m_Summary = {};
    try {
        m_Summary.ItemCount = m_Session->ItemCount();
        if (m_BatchOutputer) {
            m_BatchOutputer->Start();
            m_BatchOutputer->SetItemTotal(m_Summary.ItemCount);
        }
        if (m_Outputer) {
            // The outputer is attached to the converter's status before the loop starts, so it
            // follows the rows while they are converted.
            m_Outputer->SetStatus(&m_Converter.Status());
            m_Outputer->AttachToStatus();
        }
        ConvertAll();
        return true;
    } catch (const std::exception& e) {
        if (m_Outputer) {
            // This inner try keeps a failing outputer from skipping the error log line and the
            // false return below.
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
    // Without a batch outputer nothing is sent. The row count is sent for every status except
    // "Failed".
    if (!m_BatchOutputer) return;
    m_BatchOutputer->SetItemSource(m_Session->GetItemSourceName());
    m_BatchOutputer->SetItemStatus(status);
    if (status != "Failed") m_BatchOutputer->SetItemRows(m_Converter.Status().ProcessedRows);
    m_BatchOutputer->SetItemDest(m_Session->GetItemDestName());
}

// Example: place "GridDataConverter.Execute" with step "Extract" and LoopIndex 41 gives
// "converting row 42 of the source file"; step "Init" gives "loading the source file"; any other
// place gives "preparing the item".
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
        // The error_code overload of file_size does not throw, so a source that is no local file
        // only loses the size part of the text.
        const auto size = std::filesystem::file_size(file, ec);
        if (!ec) text += " (" + FileSizeText(static_cast<std::int64_t>(size), '.') + ")";
    }
    return text + ": the file needs more memory than the system could give";
}

void TConvertSessionExecutor::ItemFailure(const std::exception& e, const std::string& place) {
    // A std::bad_alloc carries no useful what() text, so it is replaced by the out-of-memory
    // message built from the place.
    const std::string message = dynamic_cast<const std::bad_alloc*>(&e) ? OutOfMemoryText(place) : e.what();
    Report("Convert Failed");
    Report("ConvertSessionExecutor.Convert " + place + " Exception");
    Report(message);
    // Only the first error of an item is kept, and an empty Items vector is skipped because
    // CurrentItem reads back().
    if (!m_Summary.Items.empty() && CurrentItem().Error.empty()) CurrentItem().Error = message;
    // The message is trimmed before comparing, so "I/O error 32" with surrounding spaces still
    // gets the hint.
    if (Trim(message) == "I/O error 32") Report("Please close data file if it is opened in other application.");
    ReportItemStatus("Failed");
    TLog::Global().Error("In " + place + ", " + message);
}

bool TConvertSessionExecutor::StopWanted() {
    // The external StopRequested is asked only until a stop happens; calling Stop also tells the
    // converter and the outputer, and later calls return true without asking again.
    if (!m_Stopped && StopRequested && StopRequested()) Stop();
    return m_Stopped;
}

bool TConvertSessionExecutor::ConnectionReady(int index) {
    if (!CheckConnection) return true;
    // Starting from Lost means a check that throws counts as a lost connection.
    TConnectionCheck state = TConnectionCheck::Lost;
    try {
        state = CheckConnection();
    } catch (const std::exception& e) {
        Report(e.what());
    }
    if (state == TConnectionCheck::Alive) return true;
    const std::string dest = m_Converter.Status().DestDesc;
    // After a reconnect the writer resumes unless it keeps its work in one transaction; a failure
    // while resuming is reported as an item failure, yet the run goes on.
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
            // The true argument closes the writer with its work undone.
            m_Converter.CloseWriter(true);
        } catch (const std::exception& e) {
            TLog::Global().Debug(std::string("CloseWriter: ") + e.what());
        }
    }
    if (m_Converter.RowsUndone())
        Report("Rolled back: the connection to the database server was lost before item " + std::to_string(index + 1) +
               ", " + dest + " keeps the rows it had before");
    // A Reconnected state reaches this line only for a one-transaction writer, which gets the
    // shorter message.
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
    // The row loop polls the same StopWanted, so an external stop ends the current item as well as
    // the item loop.
    m_Converter.StopRequested = [this] { return StopWanted(); };
    int attempted = 0, notRun = 0;
    for (int i = 0; i < m_Summary.ItemCount && !StopWanted(); ++i) {
        // The connection is checked only between items, never before the first one.
        if (i > 0 && !ConnectionReady(i)) {
            // The items that cannot run any more are listed as failed.
            for (int j = i; j < m_Summary.ItemCount; ++j) {
                std::string name;
                try {
                    // ConfigOne is called here only to name the item that will not run; when it
                    // throws, the item is listed by its index and the batch outputer is not told.
                    m_Session->ConfigOne(j);
                    name = m_Session->Item().SourceOptions->SourceDisplayName();
                    ReportItemStatus("Failed");
                } catch (const std::exception&) {
                    // A file that cannot even be named is listed by its place.
                }
                // Example: an item at index 3 that cannot be named is listed as "Item on index: 3
                // (not converted)"; the index here starts at 0.
                failed.push_back((name.empty() ? "Item on index: " + std::to_string(j) : name) + " (not converted)");
                m_Summary.Items.emplace_back();
                CurrentItem().Source = name;
                CurrentItem().Status = "Failed";
                CurrentItem().Error = "Not converted: the run ended before this file";
                // notRun keeps these items out of the Succeeded total reported at the end.
                ++notRun;
            }
            break;
        }
        ++attempted;
        std::string name;
        // The result entry exists before ConfigOne, so ItemFailure can store the error in it.
        m_Summary.Items.emplace_back();
        try {
            m_Session->ConfigOne(i);
            name = m_Session->Item().SourceOptions->SourceDisplayName();
            CurrentItem().Source = name;
            CurrentItem().Target = m_Session->GetItemDestName();
        } catch (const std::exception& e) {
            CurrentItem().Status = "Failed";
            ItemFailure(e, "ConvertSession.ConfigOne(" + std::to_string(i) + ")");
            // A file that could not be read is still named by its file.
            if (name.empty()) name = m_Session->ItemSourceDisplayName(i);
            if (name.empty()) name = "Item on index: " + std::to_string(i);
            failed.push_back(name);
            // A configuration failure counts as attempted and failed, and AfterConvertOne is
            // skipped.
            continue;
        }
        // An item that is not ready skips the row loop but is still finished and counted below.
        if (m_Session->IsItemReady()) {
            try {
                m_Converter.Execute();
            } catch (const std::exception& e) {
                // For the debug line the converter's current step is preferred over the exception
                // text.
                const std::string reason = m_Converter.CurrentStep().empty() ? e.what() : m_Converter.CurrentStep();
                TLog::Global().Debug("MaybeExceptReason: " + reason +
                                     " , DataIndex: " + std::to_string(m_Converter.LoopIndex()) + ". ");
                // The failed item's rejected and unknown rows still enter the totals, but its
                // processed rows do not: RowsWritten stays 0 and TotalRecords is unchanged.
                m_Summary.RejectedRows += m_Converter.Status().ErrorCount;
                m_Summary.UnknownRows += m_Converter.Status().UnknownRows;
                CurrentItem().Status = "Failed";
                CurrentItem().RowsRejected = m_Converter.Status().ErrorCount;
                // Example: 90 processed rows plus 10 rejected rows give RowsRead 100.
                CurrentItem().RowsRead = m_Converter.Status().ProcessedRows + m_Converter.Status().ErrorCount;
                if (m_Session->Item().BadFile().HasRecords())
                    CurrentItem().RejectedFile = m_Session->Item().BadFile().FileName();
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
        TItemResult& item = CurrentItem();
        item.RowsWritten = status.ProcessedRows;
        item.RowsRejected = status.ErrorCount;
        item.RowsRead = status.ProcessedRows + status.ErrorCount;
        if (m_Session->Item().BadFile().HasRecords()) item.RejectedFile = m_Session->Item().BadFile().FileName();
        // A stop, an aborted writer, any rejected row or any row of unknown outcome makes the item
        // not a success. Example: 0 processed rows and 5 errors give "Failed"; 95 processed rows
        // and 5 errors give "Partly" and "(partly: 95 rows loaded)".
        if (m_Converter.IsStopped() || m_Converter.WriterAborted() || status.ErrorCount > 0 || status.UnknownRows > 0) {
            // An item that loaded no row at all failed; one that loaded some did so partly.
            const bool none = status.ProcessedRows == 0;
            item.Status = none ? "Failed" : "Partly";
            // An error already stored for the item is kept; otherwise the status's last message is
            // used, trimmed.
            if (item.Error.empty()) item.Error = Trim(status.LastMessage);
            failed.push_back(name + (none ? " (failed: no row loaded)"
                                          : " (partly: " + std::to_string(status.ProcessedRows) + " rows loaded)"));
            ReportItemStatus(none ? "Failed" : "Partly");
        } else {
            item.Status = "Success";
            succeeded.push_back(name);
            ReportItemStatus("Success");
        }
    }
    // A Replace whose files held no records never emptied the table: not a success.
    if (m_Converter.ReplaceWithoutRecords()) {
        Report(NoRecordsForReplaceText(m_Converter.Status().DestDesc));
        // The moved names raise the failed count and leave AfterConvertAll with no succeeded file.
        for (auto& name : succeeded) failed.push_back(std::move(name));
        succeeded.clear();
    }
    // The writer is still open when the last item failed or the run was stopped before it: its
    // work ends here. A single item that failed undoes its work when the writer can.
    if (m_Converter.WriterOpen()) {
        try {
            // Undo is asked for when the run was stopped or the session has at most one item; a
            // true result means the rows were rolled back.
            if (m_Converter.CloseWriter(m_Stopped || m_Summary.ItemCount <= 1))
                Report("Rolled back: the run did not complete, " + m_Converter.Status().DestDesc +
                       " keeps the rows it had before");
        } catch (const std::exception& e) {
            // ItemFailure records the error on the last item's result.
            ItemFailure(e, "DataWriter.AfterWork");
            // The destination is added to the failed list unless some item already failed and the
            // rows were undone.
            if (failed.empty() || !m_Converter.RowsUndone()) failed.push_back(m_Converter.Status().DestDesc);
        }
    }
    // Rows undone are not in the table, whichever item wrote them; the rejected-rows files of
    // the run say so.
    if (m_Converter.RowsUndone() || m_Converter.RowsUnknown() > 0) {
        m_Summary.TotalRecords = 0;
        for (auto& item : m_Summary.Items) {
            item.RowsWritten = 0;
            if (item.Status == "Success") item.Status = "Failed";
            if (item.Error.empty()) item.Error = "Rolled back: the run did not complete";
        }
        for (auto& name : succeeded) failed.push_back(std::move(name));
        succeeded.clear();
    }
    if (m_Converter.RowsUndone()) m_Converter.NoteUndoneInBadFiles();
    m_Summary.Stopped = m_Stopped;
    // The flag is cleared so the next Execute does not start out stopped.
    m_Stopped = false;
    m_Summary.Attempted = attempted;
    // Failed counts entries of the failed list: items that did not run, moved successes and
    // possibly the destination name.
    m_Summary.Failed = static_cast<int>(failed.size());
    // The converter's run-wide unknown rows are added on top of the per-item counts summed in the
    // loop.
    m_Summary.UnknownRows += m_Converter.RowsUnknown();
    Report("Total Convert Records: " + std::to_string(m_Summary.TotalRecords));
    // Rows the broken connection leaves in doubt are counted apart: neither converted nor
    // rejected (see the item's messages for their rows).
    if (m_Summary.UnknownRows > 0) Report("Records with unknown outcome: " + std::to_string(m_Summary.UnknownRows));
    Report("End Convert");
    if (m_Summary.ItemCount > 1) {
        Report("Total " + std::to_string(m_Summary.ItemCount) + " " + setWord);
        Report("Converted " + std::to_string(attempted) + " " + setWord);
        // Example: 5 items, 3 attempted, 2 not run and 3 failed entries give 3 - (3 - 2) = 2
        // succeeded.
        Report("Succeeded " + std::to_string(attempted - (m_Summary.Failed - notRun)) + " " + setWord);
        Report("Failed (partly) " + std::to_string(m_Summary.Failed) + " " + setWord);
        if (m_Summary.Failed > 0) {
            Report("Failed (partly) " + setWord + ":");
            for (const auto& name : failed) Report(name);
        }
    }
    if (m_BatchOutputer) m_BatchOutputer->Finish(m_Summary.TotalRecords);
    // Only the names that stayed successful after the Replace and rollback checks reach the
    // session.
    m_Session->AfterConvertAll(succeeded);
}

// ---- the dry run ----

namespace {

// "id -> order_id (int(11), format %Y-%m-%d)" for written field i; the source column is column i
// of the reader.
std::string MappingLine(TDataReader& reader, TDataWriter& writer, int i) {
    const TStringList fields = writer.GetFieldNames();
    std::string line = "  " + reader.ColumnName(i) + " -> ";
    // Columns and fields are paired by position; a reader with 5 columns and a writer with 4
    // fields reports column 4 as "(no target field)".
    if (static_cast<std::size_t>(i) >= fields.Count()) return line + "(no target field)";
    const std::string& field = fields[static_cast<std::size_t>(i)];
    line += field;
    std::vector<std::string> details;
    // Type, date format and null-if details come only from a database writer that has a table
    // structure; any other writer shows "text".
    if (const auto* dbWriter = dynamic_cast<const TDBWriter*>(&writer); dbWriter && dbWriter->TableStruct()) {
        const TTableStruct& table = *dbWriter->TableStruct();
        if (const std::string type = table.FieldDBTypes.Value(field); !type.empty()) details.push_back(type);
        if (const std::string format = table.DateFormats.Value(field); !format.empty())
            details.push_back("format " + format);
        if (table.NullIfValues.Contains(field)) details.push_back("null if \"" + table.NullIfValues.Value(field) + "\"");
    }
    if (details.empty()) details.push_back("text");
    line += " (";
    // The details are joined with ", ", for example "(int(11), format %Y-%m-%d)".
    for (std::size_t d = 0; d < details.size(); ++d) line += (d ? ", " : "") + details[d];
    return line + ")";
}

}  // namespace

bool TConvertSessionExecutor::Check() {
    // Check resets the summary as Execute does; an empty session is reported failed but still gets
    // the totals and the verdict.
    m_Summary = {};
    bool ok = true;
    try {
        m_Summary.ItemCount = m_Session->ItemCount();
        Report("Check: nothing is written");
        if (m_Summary.ItemCount == 0) {
            Report("Check failed: the session has no source file");
            ok = false;
        }
        for (int i = 0; i < m_Summary.ItemCount; ++i) {
            ++m_Summary.Attempted;
            // Every item is checked even after one fails, so the report lists all problems.
            if (!CheckOne(i)) {
                ok = false;
                ++m_Summary.Failed;
            }
        }
    } catch (const std::exception& e) {
        Report(std::string("Check failed: ") + e.what());
        ok = false;
    }
    Report("Total records found: " + std::to_string(m_Summary.TotalRecords));
    Report(ok ? "Check passed: the run could go ahead" : "Check failed: the run would not go ahead");
    return ok;
}

bool TConvertSessionExecutor::CheckOne(int index) {
    // The result entry exists before ConfigOne, so a failure in any later step is stored in it.
    m_Summary.Items.emplace_back();
    TItemResult& item = CurrentItem();
    TDataReader* reader = nullptr;
    try {
        m_Session->ConfigOne(index);
        TConvertItem& work = m_Session->Item();
        item.Source = work.SourceOptions->SourceDisplayName();
        item.Target = m_Session->GetItemDestName();
        Report("Source: " + item.Source);
        // What the row loop does before its first row: the reader opened on the source, the
        // writer chosen with the target's columns, the formats detected from the sample, the
        // column counts compared. The rejected-rows file is only named, never opened.
        work.Prepare();
        // The reader pointer is taken only after Prepare succeeds, so the catch closes only a
        // reader that Prepare provided.
        reader = &work.Reader();
        TDataWriter& writer = work.Writer();
        Report("Target: " + writer.GetDescription());
        if (auto* table = dynamic_cast<TTableDestOptions*>(work.DestOptions)) {
            static constexpr const char* kLoadTypes[] = {"Append", "Replace", "Update", "Upsert"};
            // LoadTypeNumber values 0 to 3 select a name; any other value shows the option text as
            // it is. Example: 3 with UpdateKey "id" reports "Upsert on id".
            const int loadType = LoadTypeNumber(table->TableOptions().LoadType);
            std::string text = loadType >= 0 && loadType <= 3 ? kLoadTypes[loadType] : table->TableOptions().LoadType;
            // The key is shown only for Update and Upsert.
            if (loadType >= 2 && !table->TableOptions().UpdateKey.empty())
                text += " on " + table->TableOptions().UpdateKey;
            Report("Load type: " + text);
            if (table->TableOptions().SaveToSql && !table->TableOptions().SaveToSqlFile.empty())
                Report("SQL script: " + table->TableOptions().SaveToSqlFile);
        }
        reader->Open();
        // This step comes after Open because it checks the writer against the columns the open
        // reader has.
        work.DoAfterDataReaderOpen();
        Report("Column mapping (source -> target field):");
        for (int c = 0; c < reader->ColumnCount(); ++c) Report(MappingLine(*reader, writer, c));
        Report("Rejected rows would go to: " + reader->BadFileName());
        int64_t records = reader->TotalRows();
        // When the reader gives no usable total, the rows are counted by walking from index 1 with
        // HasNext and Next; a TotalRows of 0 skips the walk and leaves 0.
        if (reader->TotalRowsUnknown() || records < 0) {
            records = 0;
            if (reader->TotalRows() != 0) {
                reader->GotoIndex(1);
                while (reader->HasNext()) {
                    ++records;
                    reader->Next();
                }
            }
        }
        item.RowsRead = records;
        m_Summary.TotalRecords += records;
        Report("Records found: " + std::to_string(records));
        item.Status = "Ready";
        reader->Close();
        return true;
    } catch (const std::exception& e) {
        item.Status = "Failed";
        item.Error = e.what();
        // An item that could not be named is reported by its index.
        if (item.Source.empty()) item.Source = "Item on index: " + std::to_string(index);
        Report("Check failed: " + item.Source);
        Report(e.what());
        TLog::Global().Error(std::string("In TConvertSessionExecutor.Check, ") + e.what());
        if (reader) {
            try {
                reader->Close();
            } catch (const std::exception&) {
                // The reader's own failure is already the item's error.
            }
        }
        return false;
    }
}

}  // namespace ostrella
