// The row loop over a reader and a writer: hands every value of every row to the writer, counts
// and reports rejected rows, copies them to the rejected-rows file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/UIterativeConverter.h"

namespace ostrella {

class TBadFileCreator;
class TConvertItem;
class TDataReader;
class TDataWriter;

class TGridDataConverter : public TIterativeConverter {
public:
    // The item must be set before Execute and outlive it.
    void SetItem(TConvertItem* item) { m_Item = item; }
    TConvertItem* Item() const { return m_Item; }

    // The writer is open from the BeforeWork of the first item that reaches its loop to the
    // AfterWork of the last one; items of one run share it.
    bool WriterOpen() const { return m_WriterOpen; }
    // The open writer's whole work is one transaction (a Replace of a transactional table).
    bool WriterInOneTransaction() const;
    // Ends the open writer's work: AfterWork, or with `abort` AbortWork. Returns true when the
    // rows written through it were undone (a Replace rolled back, or its commit failed).
    // Throws what AfterWork throws, after the writer is closed.
    bool CloseWriter(bool abort);
    // True once rows of this run were undone; cleared by ResetRun.
    bool RowsUndone() const { return m_RowsUndone; }
    // Rows of this run whose one-transaction commit the connection broke in and that could not
    // be checked afterwards (outcome unknown); cleared by ResetRun.
    int64_t RowsUnknown() const { return m_RowsUnknown; }
    // Called by the session executor before the first item of a run.
    void ResetRun() {
        m_WriterOpen = false;
        m_RowsUndone = false;
        m_RestartWriter = false;
        m_RunBadFiles.clear();
        m_WriterOpened = false;
        m_ReplaceWithoutRecords = false;
        m_RowsUnknown = 0;
    }
    // True when items of this run had no records for a writer that would have emptied the
    // target, and no item opened it: the target kept its rows and the run must say so.
    bool ReplaceWithoutRecords() const { return m_ReplaceWithoutRecords && !m_WriterOpened; }
    // The connection was opened anew between two items: the open writer's work (bound to the
    // lost connection) ends, and the next item starts it again without emptying the table.
    // Throws what ending the work throws (the writer is closed either way).
    void WriterReconnected();
    // After the rows of the run were undone: every rejected-rows file the run wrote says so at
    // its top, so that nobody takes its rows for the only ones missing.
    void NoteUndoneInBadFiles();

protected:
    void Init() override;
    void StartConvert() override;
    void EndLoop() override;
    void EndConvert() override;
    void Finish() override;
    bool SkipConvert() override;
    bool HasNext() override;
    void Next() override;
    void ConvertOneRecord() override;
    bool TotalRowsUnknown() const override;
    void CalcTotalRows() override;
    int64_t RowNo() const override;

private:
    void HandleWriteError(const std::exception& e);
    // The writer's name of field number fieldIndex; empty when it has none.
    std::string TargetFieldName(int fieldIndex) const;
    // Writes the warnings the writer collected to the run's log.
    void ReportWriterWarnings();
    // Keeps the writer's error allowance at the rows that may still fail within MaxErrors.
    void UpdateErrorAllowance();
    bool IsWriterOwner(bool first) const;
    // Copies the rows of a failed batch, found again in the reader by their numbers, to the
    // rejected-rows file; false when the writer named none.
    bool CopyFailedBatchRows();
    // The reader's row of the n-th write since the writer's work started; 0 when not of this item.
    int64_t RowOfWrite(int64_t writeNo) const;

    TConvertItem* m_Item = nullptr;
    TDataReader* m_Reader = nullptr;
    TDataWriter* m_Writer = nullptr;
    TBadFileCreator* m_BadFile = nullptr;
    int m_ColumnCount = 0;
    bool m_AbsentAsNull = false;
    bool m_WriterOpen = false;
    bool m_RowsUndone = false;
    bool m_RestartWriter = false;
    // Writes since the writer's work started, and for this item the reader row of every write
    // where the distance between the two changed (rows rejected before their write).
    int64_t m_WriteCount = 0;
    std::vector<std::pair<int64_t, int64_t>> m_WriteRows;
    std::vector<std::string> m_RunBadFiles;  // rejected-rows files written in this run
    bool m_WriterOpened = false;
    bool m_ReplaceWithoutRecords = false;
    int64_t m_RowsUnknown = 0;
};

// Whether an empty source skips the conversion ("NotCreateEmptyExportFile"); off unless set.
void SetNotCreateEmptyExportFile(bool value);

// The message of a Replace that had no records to write (the target keeps its rows).
std::string NoRecordsForReplaceText(const std::string& destDesc);

}  // namespace ostrella
