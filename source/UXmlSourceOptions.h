// Option object of an XML source: the file plus the record element, the flattening depth and the
// repeated element that splits records into rows.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "source/UFileSourceOptions.h"
#include "source/UXmlReader.h"

namespace ostrella {

// Session keys (after those of the file source options): "DataItem", "Sublevel" (default 1),
// "RecordOn"; a session without "DataItem" but with the legacy "RecordTag" = name loads DataItem
// "|" + name. DisplayName follows DataItem: the name of the element that holds the records, which
// the target table page proposes as the table name.
class TXmlSourceOptions : public TFileSourceOptions {
public:
    TXmlSourceOptions() = default;

    std::string ClassName() const override { return "TXmlSourceOptions"; }

    void SaveToFile(TIniFile& file, std::string_view section) override;
    void LoadFromFile(const TIniFile& file, std::string_view section) override;
    // Equal DataItem, Sublevel and RecordOn (exact text) and equal file source options.
    bool SameAs(const TDataConvertModel& other) const override;

    std::unique_ptr<TDataReader> CreateReader() override;
    // File part (file-name column flags, the file itself), then DataItem (for sets of type
    // "SetTypeNToN" probed in each file, falling back to the root's first child element as the
    // record), Sublevel and RecordOn; DisplayName from the reader's DataItem.
    void ConfigureReader() override;
    // The name's position in OriginColumnNames; when absent, "name^1" for a name without "^", or
    // the part before the first "^" for a name with one; -1 when both fail.
    int IndexOfColumn(std::string_view name) const override;

    const std::string& DataItem() const { return m_DataItem; }
    // Sets DataItem; a non-empty path also sets DisplayName to ContainerName(path).
    void SetDataItem(std::string_view path);
    int Sublevel() const { return m_Sublevel; }
    void SetSublevel(int value) { m_Sublevel = value; }
    // The "Sublevel" key's text as a level: empty gives 1; 0, a negative number or a text that is
    // not a whole number throws EConvertError naming the key and the value.
    static int ParseSublevel(std::string_view text);
    const std::string& RecordOn() const { return m_RecordOn; }
    void SetRecordOn(std::string_view value) { m_RecordOn = value; }
    // The owned XML reader (also the options' Reader).
    TXmlReader& XmlReader();

    // The name of the element that contains the records: "<orders>|<order>" and
    // "<shop>|<orders>|<order>" give "orders", "<orders>" gives "orders", "|order" stays "|order".
    static std::string ContainerName(std::string_view path);

private:
    std::string m_DataItem;
    int m_Sublevel = 1;
    std::string m_RecordOn;
    TXmlReader* m_XmlReader = nullptr;  // owned through m_Reader
};

}  // namespace ostrella
