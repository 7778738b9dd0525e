// The row loop of one item.
#include "engine/UGridDataConverter.h"

#include <algorithm>
#include <new>

#include "engine/UBadFileCreator.h"
#include "engine/UConvertSession.h"
#include "logging/ULog.h"
#include "source/UDataReader.h"
#include "util/UErrors.h"
#include "util/UStringUtils.h"
#include "writer/UDataWriter.h"

namespace ostrella {
namespace {

bool g_notCreateEmptyExportFile = false;

void Debug(std::string_view text) { TLog::Global().Debug(text); }

// Running out of memory is not a fault of the row: it fails the item (with a message that says
// what was being done) instead of rejecting row after row.
void RethrowIfOutOfMemory(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) throw;
}

}  // namespace

void SetNotCreateEmptyExportFile(bool value) { g_notCreateEmptyExportFile = value; }

std::string NoRecordsForReplaceText(const std::string& destDesc) {
    return "No records to import: Replace stopped before emptying " + destDesc + ", which keeps the rows it had";
}

void TGridDataConverter::Init() {
    Debug("TGridDataConverter.Init ConvertItem.Prepare");
    m_Item->Prepare();
    Debug("TGridDataConverter.Init DataReader");
    m_Reader = &m_Item->Reader();
    Debug("TGridDataConverter.Init DataWriter");
    m_Writer = &m_Item->Writer();
    Debug("TGridDataConverter.Init BadFileCreator");
    m_BadFile = &m_Item->BadFile();
    m_MaxErrors = m_Item->MaxErrors();
    m_AbsentAsNull = m_Item->AbsentAsNull();
    m_Status->SourceDesc = m_Reader->Description();
    m_Status->DestDesc = m_Writer->GetDescription();
    Debug("TGridDataConverter.SetupNeedDebugOnRecordLevel: -1");
    // What the reader notices without failing a row goes to the run's log.
    m_Reader->SetWarningSink([status = m_Status.get()](const std::string& text) {
        status->LastMessage = text;
        status->FireMessage();
    });
    Debug("TGridDataConverter.Init DataReader.Open");
    m_Reader->Open();
    Debug("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen");
    m_Item->DoAfterDataReaderOpen();
    Debug("TGridDataConverter.Init BadFileCreator.StartCreate");
    m_BadFile->StartCreate();
    m_ColumnCount = m_Reader->ColumnCount();
}

bool TGridDataConverter::SkipConvert() { return m_Reader->TotalRows() == 0 && g_notCreateEmptyExportFile; }

bool TGridDataConverter::IsWriterOwner(bool first) const {
    return !m_Item->IsMultiItem() || (first ? m_Item->IsFirstItem() : m_Item->IsLastItem());
}

void TGridDataConverter::CalcTotalRows() {
    m_Status->TotalRows = m_Reader->TotalRows();
    Debug("CalcTotalRows: " + std::to_string(m_Status->TotalRows));
}

void TGridDataConverter::StartConvert() {
    TIterativeConverter::StartConvert();
    try {
        // The server rolled back the run's one transaction in an earlier item: a new one would
        // replace the table's rows with only the later items' rows.
        if (m_RowsUndone)
            throw EOstrellaError("Not written: the run's transaction was rolled back in an earlier item, " +
                                 m_Status->DestDesc + " keeps the rows it had before");
        // A source without records never reaches a writer that would empty the target first: a
        // single item fails and the table keeps its rows; in a run of several items a later item
        // with records opens the writer. An earlier item of a folder run may also have failed
        // before it opened the writer.
        const bool noRecords = !m_Reader->TotalRowsUnknown() && m_Reader->TotalRows() == 0;
        if (!m_WriterOpen && noRecords && m_Writer->EmptiesTarget()) {
            if (!m_Item->IsMultiItem()) throw EOstrellaError(NoRecordsForReplaceText(m_Status->DestDesc));
            m_ReplaceWithoutRecords = true;
        } else if (!m_WriterOpen) {
            m_WriteCount = 0;
            m_Writer->SetExpectedRowCount(m_Status->TotalRows);
            // A Replace empties the table once a run: a writer closed after an earlier item (its
            // line broke, or it gave up) starts again without emptying what that item kept.
            if (m_RestartWriter || m_WriterOpened) {
                Debug("TGridDataConverter.StartConvert DataWriter.RestartWork");
                m_Writer->RestartWork();
            } else {
                Debug("TGridDataConverter.StartConvert DataWriter.BeforeWork");
                m_Writer->BeforeWork();
            }
            m_RestartWriter = false;
            m_WriterOpen = true;
            m_WriterOpened = true;
        }
        m_WriteRows.clear();
        UpdateErrorAllowance();
        Debug("TGridDataConverter.StartConvert DataReader.GotoIndex");
        if (!m_Reader->TotalRowsUnknown() && m_Reader->TotalRows() > 0) m_Reader->GotoIndex(1);
        Debug("TGridDataConverter.StartConvert Done");
    } catch (const std::exception& e) {
        ReportException(e);
        throw EOstrellaError(e.what());
    }
}

bool TGridDataConverter::HasNext() { return m_Reader->HasNext(); }

void TGridDataConverter::Next() {
    try {
        m_Reader->Next();
    } catch (const std::exception& e) {
        ++m_Status->ErrorCount;
        ReportError("Read Data Error, at: " + m_Reader->PositionText(), e);
        UpdateErrorAllowance();
    }
}

void TGridDataConverter::UpdateErrorAllowance() {
    m_Writer->SetErrorAllowance(m_MaxErrors > 0 ? std::max<int64_t>(0, m_MaxErrors - m_Status->ErrorCount) : -1);
}

bool TGridDataConverter::TotalRowsUnknown() const { return m_Reader->TotalRowsUnknown(); }

int64_t TGridDataConverter::RowNo() const { return m_Reader->RowNo(); }

void TGridDataConverter::ConvertOneRecord() {
    m_Writer->NewRow();
    for (int i = 0; i < m_ColumnCount; ++i) {
        std::string_view value;
        try {
            value = m_Reader->FilteredValue(i);
        } catch (const std::exception& e) {
            RethrowIfOutOfMemory(e);
            Debug("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" + std::to_string(i) + ")");
            ++m_Status->ErrorCount;
            ReportError("Read Data Error, at: " + m_Reader->PositionText(), e);
            UpdateErrorAllowance();
            return;
        }
        try {
            // Only an empty value can stand for a column the record does not have.
            if (value.empty() && m_AbsentAsNull && m_Reader->IsAbsent(i))
                m_Writer->SetNull(i);
            else
                m_Writer->SetValue(i, value);
        } catch (const std::exception& e) {
            RethrowIfOutOfMemory(e);
            Debug("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + std::to_string(i) + ")");
            ++m_Status->ErrorCount;
            m_BadFile->WriteCurrentRow();
            // The rejected-rows file keeps the whole value; the log shows a long one cut short.
            ReportError("Set Value Error, at " + m_Reader->PositionText() + ", Col: " + std::to_string(i) + " [" +
                            m_Reader->ColumnName(i) + "], Field: [" + TargetFieldName(i) + "], Value: " + CutForLog(value),
                        EOstrellaError(CutValueInText(e.what(), value)));
            UpdateErrorAllowance();
            return;
        }
    }
    // The writer numbers its rows by writes; the reader's number differs once rows were rejected
    // before their write. Only the changes are kept, so a clean item keeps one pair.
    ++m_WriteCount;
    const int64_t rowNo = m_Reader->RowNo();
    if (m_WriteRows.empty() || rowNo - m_WriteCount != m_WriteRows.back().second - m_WriteRows.back().first)
        m_WriteRows.emplace_back(m_WriteCount, rowNo);
    try {
        m_Writer->Write();
        ReportWriterWarnings();
    } catch (const std::exception& e) {
        RethrowIfOutOfMemory(e);
        if (m_Status->ErrorCount < 20)
            Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write " + m_Reader->PositionText() + ": " + e.what());
        else if (m_Status->ErrorCount == 20)
            Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20");
        HandleWriteError(e);
    }
}

std::string TGridDataConverter::TargetFieldName(int fieldIndex) const {
    const TStringList names = m_Writer->GetFieldNames();
    return fieldIndex >= 0 && static_cast<std::size_t>(fieldIndex) < names.Count() ? names[static_cast<std::size_t>(fieldIndex)]
                                                                                   : std::string();
}

void TGridDataConverter::ReportWriterWarnings() {
    for (std::string& text : m_Writer->TakeWarnings()) {
        m_Status->LastMessage = std::move(text);
        m_Status->FireMessage();
    }
}

void TGridDataConverter::HandleWriteError(const std::exception& e) {
    ReportWriterWarnings();
    std::string text;
    const auto* aborted = dynamic_cast<const EWriteAborted*>(&e);
    if (m_Writer->IsBatchWrite()) {
        m_Status->ErrorCount += m_Writer->GetErrorCount();
        text = m_Writer->GetErrorMessage();
        if (!aborted || m_Writer->GetErrorCount() > 0) {
            // A writer that cannot name its failed rows leaves its own text of them.
            if (!CopyFailedBatchRows() && !m_Writer->GetErrorRows().empty())
                m_BadFile->WriteTextBlock(m_Writer->GetErrorRows());
        }
    }
    if (aborted) {
        // The writer cannot go on: rows known not to be written count as not converted, rows
        // whose outcome is unknown as neither, and none of them goes to the rejected-rows file
        // (re-importing rows that may be in the table would double them). The loop ends here.
        m_Status->ErrorCount += aborted->NotWrittenRows();
        m_Status->UnknownRows += aborted->UnknownRows();
        m_WriterAborted = true;
        if (text.empty()) text = "Write Data Error, at: " + m_Reader->PositionText();
    } else if (!m_Writer->IsBatchWrite()) {
        ++m_Status->ErrorCount;
        text = "Write Data Error, at: " + m_Reader->PositionText() + "\r\n";
        for (int i = 0; i < m_ColumnCount; ++i) {
            const std::string_view value = Trim(m_Reader->Value(i));
            text += "Col: " + std::to_string(i) + "  Value: " + CutForLog(value) +
                    "  Length: " + std::to_string(value.size()) + "\r\n";
        }
        m_BadFile->WriteCurrentRow();
    }
    ReportError(text, e);
    UpdateErrorAllowance();
}

int64_t TGridDataConverter::RowOfWrite(int64_t writeNo) const {
    auto it = std::upper_bound(m_WriteRows.begin(), m_WriteRows.end(), writeNo,
                               [](int64_t n, const std::pair<int64_t, int64_t>& entry) { return n < entry.first; });
    if (it == m_WriteRows.begin()) return 0;
    --it;
    return it->second + (writeNo - it->first);
}

bool TGridDataConverter::CopyFailedBatchRows() {
    const std::vector<int64_t> numbers = m_Writer->GetErrorRowNumbers();
    if (numbers.empty()) return false;
    // The rows are read again from the source, so the file holds the source's values; the
    // reader then returns to where the loop stands.
    const int64_t current = m_Reader->RowNo();
    for (const int64_t writeNo : numbers) {
        const int64_t row = RowOfWrite(writeNo);
        if (row < 1 || m_Reader->TotalRowsUnknown()) {
            m_BadFile->CountLost("row " + std::to_string(writeNo) + " of the batch is no longer in the source");
            continue;
        }
        try {
            m_Reader->GotoIndex(row);
            m_BadFile->WriteCurrentRow();
        } catch (const std::exception& e) {
            RethrowIfOutOfMemory(e);
            m_BadFile->CountLost(std::string("row ") + std::to_string(row) + " could not be read again: " + e.what());
        }
    }
    m_Reader->GotoIndex(current);
    return true;
}

bool TGridDataConverter::WriterInOneTransaction() const {
    return m_WriterOpen && m_Writer && m_Writer->WritesInOneTransaction();
}

void TGridDataConverter::WriterReconnected() {
    if (!m_WriterOpen) return;
    m_RestartWriter = true;
    CloseWriter(false);
}

void TGridDataConverter::NoteUndoneInBadFiles() {
    for (const auto& file : m_RunBadFiles)
        TBadFileCreator::PrependNote(file, "None of the rows of this run were kept: the import was rolled back and the "
                                           "table keeps the rows it had before. The rows below were rejected before that.");
}

void TGridDataConverter::EndLoop() {
    if (!m_WriterOpen || !m_Writer->IsBatchWrite()) return;
    try {
        m_Writer->FlushBatch();
        ReportWriterWarnings();
        UpdateProgress(true);
    } catch (const std::exception& e) {
        HandleWriteError(e);
        UpdateProgress(true);
    }
}

bool TGridDataConverter::CloseWriter(bool abort) {
    if (!m_WriterOpen || !m_Writer) return false;
    m_WriterOpen = false;
    const bool oneTransaction = m_Writer->WritesInOneTransaction();
    if (abort) {
        Debug("TGridDataConverter.EndConvert DataWriter.AbortWork");
        if (m_Writer->AbortWork()) m_RowsUndone = true;
        return m_RowsUndone;
    }
    Debug("TGridDataConverter.EndConvert DataWriter.AfterWork");
    try {
        m_Writer->AfterWork();
    } catch (const EWriteAborted& e) {
        // The commit's outcome is unknown: neither kept nor undone for certain.
        m_RowsUnknown += e.UnknownRows();
        throw;
    } catch (const std::exception& e) {
        if (!oneTransaction) throw;
        m_RowsUndone = true;
        throw EDatabaseError(std::string(e.what()) + "\r\nThe rows of this run were not committed");
    }
    return false;
}

void TGridDataConverter::EndConvert() {
    try {
        // A writer that could not go on is closed with its item, so a later item starts afresh
        // (or, when the run's one transaction was rolled back, is refused).
        if (IsWriterOwner(false) || m_WriterAborted) {
            // A single item that stopped early (by request or after too many rejected rows) did
            // not complete: a writer that can undo its work does so.
            const bool limitExceeded = m_MaxErrors > 0 && m_Status->ErrorCount > m_MaxErrors;
            const bool abort = m_Stopped || m_WriterAborted || (!m_Item->IsMultiItem() && limitExceeded);
            if (CloseWriter(abort))
                throw EOstrellaError("Rolled back: the run did not complete, " + m_Status->DestDesc +
                                     " keeps the rows it had before");
        }
        Debug("TGridDataConverter.EndConvert Done");
    } catch (const std::exception& e) {
        // The writer's last batch or commit failed: rows the loop counted may be missing, so the
        // item must not be reported as a success. Report it here and fail the item.
        if (m_RowsUndone || m_RowsUnknown > 0) m_Status->ProcessedRows = 0;
        ReportException(e);
        throw EOstrellaError(e.what());
    }
    if (m_BadFile->HasRecords()) ReportException(EOstrellaError("Please see the Bad File: " + m_BadFile->FileName() + "."));
    if (m_BadFile->LostCount() > 0)
        ReportException(EOstrellaError("The rejected rows could not be saved to \"" + m_BadFile->FileName() +
                                       "\": " + m_BadFile->LostReason()));
    if (!m_Stopped) m_Status->FixTotal();
    m_Status->End();
}

void TGridDataConverter::Finish() {
    if (m_BadFile) {
        m_BadFile->Finish();
        if (m_BadFile->HasRecords()) m_RunBadFiles.push_back(m_BadFile->FileName());
    }
    if (m_Reader) {
        m_Reader->SetWarningSink(nullptr);
        m_Reader->Close();
    }
}

}  // namespace ostrella
