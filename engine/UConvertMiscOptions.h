// Error limit, the log file of window-mode runs, and whether absent values are written as NULL.
#pragma once

#include <cstdint>
#include <string>

#include "persistence/UDataConvertModel.h"

namespace ostrella {

class TConvertMiscOptions : public TDataConvertModel {
public:
    // Most rejected rows of an item; 0 means no limit. A new object holds 0; a session file
    // without the key gives 50.
    int64_t ErrorsToAllow = 0;
    std::string LogFile;
    // "AbsentAsNull": a column that the record does not have at all (an element or attribute
    // missing from it) is written as NULL instead of the empty text; an element that is there but
    // empty (<a></a>, <a/>) stays the empty text. Off by default and when the key is absent.
    bool AbsentAsNull = false;

    void SaveToFile(TIniFile& file, std::string_view section) override;
    void LoadFromFile(const TIniFile& file, std::string_view section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    std::string GetDescription() const override;
    std::string ClassName() const override { return "TConvertMiscOptions"; }
};

}  // namespace ostrella
