// Base of every source option object: owns the source reader, reads the source's column names and
// a small sample of rows, holds the user's column selection and hands out the reader a conversion
// must use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "persistence/UDataConvertModel.h"
#include "source/UDataReader.h"

namespace ostrella {

class TIniFile;
class TTableStruct;

// The set kinds a source option object can belong to.
inline constexpr std::string_view kSetType1To1 = "SetType1To1";
inline constexpr std::string_view kSetTypeNTo1 = "SetTypeNTo1";
inline constexpr std::string_view kSetTypeNToN = "SetTypeNToN";

// A list of text items (ordinals, names), in order.
using TTextList = std::vector<std::string>;

class TSourceOptions : public TDataConvertModel {
public:
    // Sets SetType to "SetType1To1" and creates the column adapter. The reader is created on first
    // use of Reader() through the subclass's CreateReader (a C++ constructor cannot reach it).
    TSourceOptions();
    ~TSourceOptions() override;

    std::string ClassName() const override { return "TSourceOptions"; }

    // --- option-object operations ---
    // Writes "Columns" (selected ordinals + 1 joined with "|"), "SelectedColumnNames" (joined with
    // "|") and "MapColumns".
    void SaveToFile(TIniFile& file, std::string_view section) override;
    // Reads "MapColumns" (default false), then "Columns" (each item lowered by 1) and
    // "SelectedColumnNames" when present. Splitting trims the whole text, then cuts at each "|".
    void LoadFromFile(const TIniFile& file, std::string_view section) override;
    // Equal SelectedColumns text, SelectedColumnNames text and MapColumns.
    bool SameAs(const TDataConvertModel& other) const override;
    // ReadSourceSample.
    void AfterLoad() override;
    // The base description + CR LF + "Source:" + SourceDisplayName.
    std::string GetDescription() const override;

    // --- source-option operations, in contract order ---
    // Creates TableStruct, the description of the source columns for type inference (a new, empty
    // one replaces the old). The constructor makes the first one.
    virtual void CreateTableStruct();
    // The reader the conversion uses: Reader itself when every column is selected in source
    // order, otherwise a TPartColumnDataReader over it (owned by the column adapter).
    virtual TDataReader& DataReader();
    // Creates the source reader.
    virtual std::unique_ptr<TDataReader> CreateReader() = 0;
    // Passes the options into the reader.
    virtual void ConfigureReader() = 0;
    // Calls ConfigureReader.
    virtual void PrepareReader();
    // Gives SelectedColumnNames to the table description as its field names (TableStruct's
    // FieldNames and StructFieldNames).
    virtual void ApplySelectionToStruct();
    // For each item of SelectedColumns the name at that ordinal in OriginColumnNames (empty
    // when outside).
    virtual TTextList GetSelectedColumnNames() const;
    // Clears SelectedColumns when any item is above OriginColumnCount - 1.
    virtual void ValidateSelection();
    // True in every class of this system.
    virtual bool CompareSelectionByNames() const { return true; }
    // Hook before PrepareConvert; does nothing.
    virtual void BeforePrepare() {}
    // Ordinal of the name in OriginColumnNames (without regard to case), -1 when absent.
    virtual int IndexOfColumn(std::string_view name) const;
    // Calls ApplySelectionToStruct.
    virtual void RefreshTableStruct();
    virtual std::string SourceDisplayName() const = 0;
    virtual std::string SourceName() const = 0;
    virtual void SetSource(std::string_view name) = 0;
    virtual void SetParam(std::string_view name, std::string_view value) = 0;
    virtual std::string GetParam(std::string_view name) const = 0;

    // --- non-virtual operations ---
    // BeforePrepare, ReadSourceSample, ValidateSelection, SelectAllColumns when nothing is
    // selected, ApplySelectionToStruct, ConfigureReader.
    void PrepareConvert();
    // Empties the sample (and clears TableStruct), PrepareReader, OpenFirst(10), column names and up to 10 rows, Close.
    void ReadSourceSample();
    void SelectAllColumns();
    int SelectedColumnCount() const { return static_cast<int>(m_SelectedColumns.size()); }
    int OriginColumnCount() const { return static_cast<int>(m_OriginColumnNames.size()); }
    void ClearSampleData();
    // Rebuilds SelectedColumns from SelectedColumnNames through IndexOfColumn ("-1" when gone).
    void ResolveSelectionByNames();
    bool IsAllColumnsInOrder() const;
    bool IsColumnSelected(int ordinal) const;
    int SelectedPositionOf(int ordinal) const;
    // Clears the selection unless MapColumns.
    void DropSelectionUnlessMapped();
    void AddSelectedColumn(int ordinal, std::string_view name);

    // --- fields ---
    const std::string& SetType() const { return m_SetType; }
    void SetSetType(std::string_view value) { m_SetType = value; }
    const std::string& ObjectName() const { return m_ObjectName; }
    void SetObjectName(std::string_view value) { m_ObjectName = value; }
    const std::string& DisplayName() const { return m_DisplayName; }
    void SetDisplayName(std::string_view value) { m_DisplayName = value; }
    bool MapColumns() const { return m_MapColumns; }
    void SetMapColumns(bool value) { m_MapColumns = value; }
    TTextList& SelectedColumns() { return m_SelectedColumns; }
    const TTextList& SelectedColumns() const { return m_SelectedColumns; }
    TTextList& SelectedColumnNames() { return m_SelectedColumnNames; }
    const TTextList& SelectedColumnNames() const { return m_SelectedColumnNames; }
    const TTextList& OriginColumnNames() const { return m_OriginColumnNames; }
    const std::vector<TTextList>& SampleRows() const { return m_SampleRows; }
    // The field names last given to the table description by ApplySelectionToStruct.
    const TTextList& StructFieldNames() const { return m_StructFieldNames; }
    // The source reader, created through CreateReader on first use; owned.
    TDataReader& Reader();
    TPartColumnDataReaderAdapter& ColumnAdapter() { return *m_ColumnAdapter; }
    bool HasTableStruct() const { return m_TableStruct != nullptr; }
    TTableStruct& TableStruct() { return *m_TableStruct; }
    const TTableStruct& TableStruct() const { return *m_TableStruct; }

protected:
    // Rebuilds the folded-name index of OriginColumnNames (after they change).
    void RebuildOriginIndex();

    std::string m_SetType;
    std::string m_ObjectName;
    std::string m_DisplayName;
    bool m_MapColumns = false;
    TTextList m_SelectedColumns;
    TTextList m_SelectedColumnNames;
    TTextList m_OriginColumnNames;
    std::vector<TTextList> m_SampleRows;
    TTextList m_StructFieldNames;
    // Folded name -> first ordinal in OriginColumnNames.
    std::unordered_map<std::string, int> m_OriginIndex;
    std::unique_ptr<TTableStruct> m_TableStruct;
    std::unique_ptr<TDataReader> m_Reader;
    std::unique_ptr<TPartColumnDataReaderAdapter> m_ColumnAdapter;
};

}  // namespace ostrella
