// The destination side of a session: the field mapping (names, date formats, NULLIF texts) and
// the writer the row loop writes through.
#pragma once

#include <string>
#include <string_view>

#include "persistence/UDataConvertModel.h"
#include "util/UNameValueList.h"

namespace ostrella {

class TDataWriter;

struct TDestItemInfo {
    std::string Name;
    std::string DateFormat;
    std::string NullIf;
    bool Flag = false;
};

class TDestOptions : public TDataConvertModel {
public:
    TDestOptions() = default;
    std::string ClassName() const override { return "TDestOptions"; }

    // The three mapping lists (field names, date formats, NULLIF texts) are equal as texts.
    bool SameAs(const TDataConvertModel& other) const override;

    // Virtual operations of the destination, in their fixed order.
    virtual void CreateWriters() = 0;
    virtual void FreeWriters() { m_CurrentWriter = nullptr; }
    virtual void ChooseWriter() = 0;
    virtual bool NeedRefreshAfterNTo1First() const { return false; }
    virtual void RefreshAfterNTo1First(const TStringList& columns) = 0;
    virtual bool NeedWriteData() const { return true; }
    virtual std::string GetDestDescription() const = 0;
    virtual std::string GetDestItemName() const = 0;
    virtual void FillDefaultFieldMap() = 0;

    // A mapping entry from the mapping page: the date format is kept only for a date column.
    void AddItem(const TDestItemInfo& item);
    // A mapping entry from a session file: any non-empty date format is kept.
    void AddLoadedItem(const TDestItemInfo& item);
    std::size_t ItemCount() const { return m_FieldNames.Count(); }
    const std::string& FieldNameOf(std::size_t i) const { return m_FieldNames[i]; }
    std::string DateFormatOf(std::size_t i) const { return m_DateFormats.Value(m_FieldNames[i]); }
    std::string NullIfOf(std::size_t i) const { return m_NullIfValues.Value(m_FieldNames[i]); }
    bool IsFlagged(std::size_t i) const { return m_FlaggedFields.Contains(m_FieldNames[i]); }
    void ClearItems();

    const TStringList& FieldNames() const { return m_FieldNames; }
    const TNameValueList& DateFormats() const { return m_DateFormats; }
    const TNameValueList& NullIfValues() const { return m_NullIfValues; }
    // The writer the row loop uses (owned by the subclass); null before ChooseWriter.
    TDataWriter* CurrentWriter() const { return m_CurrentWriter; }

    bool IsMultiItem = false;
    bool IsFirstItem = false;
    bool IsLastItem = false;

protected:
    // Whether the field is a date column of the target (the date format matcher's answer).
    virtual bool IsDateColumn(std::string_view fieldName) const = 0;

    TStringList m_FieldNames;
    TNameValueList m_DateFormats;
    TNameValueList m_NullIfValues;
    TStringList m_FlaggedFields;
    TDataWriter* m_CurrentWriter = nullptr;
};

}  // namespace ostrella
