// What kind of conversion a session is: "XmlToTable" (one file) or "XmlSetToTable" (a folder).
#pragma once

#include <memory>
#include <string>

#include "persistence/UDataConvertModel.h"

namespace ostrella {

class TConvertTypeOptions : public TDataConvertModel {
public:
    std::string ConvertType;      // "XmlToTable", "XmlSetToTable"
    std::string SourceType;       // text before the first "To": "Xml", "XmlSet"
    std::string DestType;         // text after the first "To": "Table"
    std::string SourceStoreType;  // kept unchanged

    // The options of a conversion type name, split at its first "To".
    static std::unique_ptr<TConvertTypeOptions> FromConvertType(std::string_view name);
    // The options stored in a session file's main section; null when the file has no main
    // section or names no source and destination type.
    static std::unique_ptr<TConvertTypeOptions> FromSessionFile(const TIniFile& file);
    // A copy; an empty source or destination type is filled from ConvertType.
    static std::unique_ptr<TConvertTypeOptions> Copy(const TConvertTypeOptions& options);

    void SaveToFile(TIniFile& file, std::string_view section) override;
    void LoadFromFile(const TIniFile& file, std::string_view section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    std::string GetDescription() const override { return GetShapeText(); }
    std::string ClassName() const override { return "TConvertTypeOptions"; }

    bool IsOneToOne() const;
    bool IsNToOne() const;
    bool IsNToN() const;
    // The text before "Set" of a set type ("XmlSet" gives "Xml"); the type itself otherwise.
    static std::string BaseType(std::string_view type);
    // "ConvertType: %s, SourceType: %s, DestType: %s, SourceStoreType: %s".
    std::string GetShapeText() const;
};

}  // namespace ostrella
