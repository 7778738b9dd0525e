// The row loop over a reader and a writer: hands every value of every row to the writer, counts
// and reports rejected rows, copies them to the rejected-rows file.
#pragma once

#include <string>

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
    // Ends the open writer's work: AfterWork, or with `abort` AbortWork. Returns true when the
    // rows written through it were undone (a Replace rolled back, or its commit failed).
    // Throws what AfterWork throws, after the writer is closed.
    bool CloseWriter(bool abort);
    // True once rows of this run were undone; cleared by ResetRun.
    bool RowsUndone() const { return m_RowsUndone; }
    // Called by the session executor before the first item of a run.
    void ResetRun() {
        m_WriterOpen = false;
        m_RowsUndone = false;
        m_WriterOpened = false;
        m_ReplaceWithoutRecords = false;
    }
    // True when items of this run had no records for a writer that would have emptied the
    // target, and no item opened it: the target kept its rows and the run must say so.
    bool ReplaceWithoutRecords() const { return m_ReplaceWithoutRecords && !m_WriterOpened; }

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
    // Writes the warnings the writer collected to the run's log.
    void ReportWriterWarnings();
    bool IsWriterOwner(bool first) const;

    TConvertItem* m_Item = nullptr;
    TDataReader* m_Reader = nullptr;
    TDataWriter* m_Writer = nullptr;
    TBadFileCreator* m_BadFile = nullptr;
    int m_ColumnCount = 0;
    bool m_WriterOpen = false;
    bool m_RowsUndone = false;
    bool m_WriterOpened = false;
    bool m_ReplaceWithoutRecords = false;
};

// Whether an empty source skips the conversion ("NotCreateEmptyExportFile"); off unless set.
void SetNotCreateEmptyExportFile(bool value);

// The message of a Replace that had no records to write (the target keeps its rows).
std::string NoRecordsForReplaceText(const std::string& destDesc);

}  // namespace ostrella
