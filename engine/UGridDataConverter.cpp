// The row loop of one item.
#include "engine/UGridDataConverter.h"

#include <algorithm>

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

}  // namespace

void SetNotCreateEmptyExportFile(bool value) { g_notCreateEmptyExportFile = value; }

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
    m_Status->SourceDesc = m_Reader->Description();
    m_Status->DestDesc = m_Writer->GetDescription();
    Debug("TGridDataConverter.SetupNeedDebugOnRecordLevel: -1");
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
        // An earlier item of a folder run may have failed before it opened the writer.
        if (!m_WriterOpen) {
            m_Writer->SetExpectedRowCount(m_Status->TotalRows);
            Debug("TGridDataConverter.StartConvert DataWriter.BeforeWork");
            m_Writer->BeforeWork();
            m_WriterOpen = true;
        }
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
            Debug("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" + std::to_string(i) + ")");
            ++m_Status->ErrorCount;
            ReportError("Read Data Error, at: " + m_Reader->PositionText(), e);
            UpdateErrorAllowance();
            return;
        }
        try {
            m_Writer->SetValue(i, value);
        } catch (const std::exception& e) {
            Debug("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + std::to_string(i) + ")");
            ++m_Status->ErrorCount;
            m_BadFile->WriteCurrentRow();
            ReportError("Set Value Error, at " + m_Reader->PositionText() + ", Col: " + std::to_string(i) + " [" +
                            m_Reader->ColumnName(i) + "], Value: " + std::string(value),
                        e);
            UpdateErrorAllowance();
            return;
        }
    }
    try {
        m_Writer->Write();
    } catch (const std::exception& e) {
        if (m_Status->ErrorCount < 20)
            Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write " + m_Reader->PositionText() + ": " + e.what());
        else if (m_Status->ErrorCount == 20)
            Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20");
        HandleWriteError(e);
    }
}

void TGridDataConverter::HandleWriteError(const std::exception& e) {
    std::string text;
    const auto* aborted = dynamic_cast<const EWriteAborted*>(&e);
    if (m_Writer->IsBatchWrite()) {
        m_Status->ErrorCount += m_Writer->GetErrorCount();
        text = m_Writer->GetErrorMessage();
        if (!aborted || m_Writer->GetErrorCount() > 0) m_BadFile->WriteTextBlock(m_Writer->GetErrorRows());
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
            text += "Col: " + std::to_string(i) + "  Value: " + std::string(value) +
                    "  Length: " + std::to_string(value.size()) + "\r\n";
        }
        m_BadFile->WriteCurrentRow();
    }
    ReportError(text, e);
    UpdateErrorAllowance();
}

void TGridDataConverter::EndLoop() {
    if (!m_Writer->IsBatchWrite()) return;
    try {
        m_Writer->FlushBatch();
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
    if (m_BadFile) m_BadFile->Finish();
    if (m_Reader) m_Reader->Close();
}

}  // namespace ostrella
