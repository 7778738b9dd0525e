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
    bool IsWriterOwner(bool first) const;

    TConvertItem* m_Item = nullptr;
    TDataReader* m_Reader = nullptr;
    TDataWriter* m_Writer = nullptr;
    TBadFileCreator* m_BadFile = nullptr;
    int m_ColumnCount = 0;
};

// Whether an empty source skips the conversion ("NotCreateEmptyExportFile"); off unless set.
void SetNotCreateEmptyExportFile(bool value);

}  // namespace ostrella
