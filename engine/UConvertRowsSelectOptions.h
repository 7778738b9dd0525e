// The row window of a session: all rows, or LoadRows rows after SkipRows.
#pragma once

#include <cstdint>
#include <string>

#include "persistence/UDataConvertModel.h"

namespace ostrella {

class TConvertRowsSelectOptions : public TDataConvertModel {
public:
    std::string LoadRowsType;  // "All" or "Part"; only "part" (any case) selects a window
    int64_t LoadRows = 0;
    int64_t SkipRows = 0;

    void SaveToFile(TIniFile& file, std::string_view section) override;
    void LoadFromFile(const TIniFile& file, std::string_view section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    std::string GetDescription() const override;
    std::string ClassName() const override { return "TConvertRowsSelectOptions"; }

    // True when LoadRowsType selects a window of rows.
    bool IsPart() const;
};

}  // namespace ostrella
