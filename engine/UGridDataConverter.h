// The row loop over a reader and a writer: hands every value of every row to the writer, counts
// and reports rejected rows, copies them to the rejected-rows file.
#pragma once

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
    // Rows of this run whose one-transaction commit the connection broke in and that could not
    // be checked afterwards (outcome unknown); cleared by ResetRun.
    int64_t RowsUnknown() const { return m_RowsUnknown; }
    // Called by the session executor before the first item of a run.
    void ResetRun() {
        m_WriterOpen = false;
        m_RowsUndone = false;
        m_RowsUnknown = 0;
    }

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
    // Keeps the writer's error allowance at the rows that may still fail within MaxErrors.
    void UpdateErrorAllowance();
    bool IsWriterOwner(bool first) const;

    TConvertItem* m_Item = nullptr;
    TDataReader* m_Reader = nullptr;
    TDataWriter* m_Writer = nullptr;
    TBadFileCreator* m_BadFile = nullptr;
    int m_ColumnCount = 0;
    bool m_WriterOpen = false;
    bool m_RowsUndone = false;
    int64_t m_RowsUnknown = 0;
};

// Whether an empty source skips the conversion ("NotCreateEmptyExportFile"); off unless set.
void SetNotCreateEmptyExportFile(bool value);

}  // namespace ostrella
