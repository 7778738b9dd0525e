// Session keys "LoadRowsType", "LoadRows" and "SkipRows".
#include "engine/UConvertRowsSelectOptions.h"

#include "persistence/UIniFile.h"
#include "util/UUnicode.h"

namespace ostrella {

// Writes the three keys under the session's section, with the same names LoadFromFile reads.
void TConvertRowsSelectOptions::SaveToFile(TIniFile& file, std::string_view section) {
    file.WriteString(section, "LoadRowsType", LoadRowsType);
    file.WriteInteger(section, "LoadRows", LoadRows);
    file.WriteInteger(section, "SkipRows", SkipRows);
}

void TConvertRowsSelectOptions::LoadFromFile(const TIniFile& file, std::string_view section) {
    // A missing type gives the empty text, which IsPart treats as all rows, so an older file loads
    // as all rows.
    LoadRowsType = file.ReadString(section, "LoadRowsType", "");
    LoadRows = file.ReadInteger(section, "LoadRows", 0);
    SkipRows = file.ReadInteger(section, "SkipRows", 0);
}

// A model of another type never matches; otherwise all three values must be equal.
bool TConvertRowsSelectOptions::SameAs(const TDataConvertModel& other) const {
    const auto* o = dynamic_cast<const TConvertRowsSelectOptions*>(&other);
    return o && o->LoadRowsType == LoadRowsType && o->LoadRows == LoadRows && o->SkipRows == SkipRows;
}

std::string TConvertRowsSelectOptions::GetDescription() const {
    return "TConvertRowsSelectOptions LoadRowsType: " + LoadRowsType + ", LoadRows: " + std::to_string(LoadRows) +
           ", SkipRows: " + std::to_string(SkipRows);
}

// Compared without regard to case: "Part" or "PART" select a window, while "All" or the empty text
// do not.
bool TConvertRowsSelectOptions::IsPart() const { return SameText(LoadRowsType, "part"); }

}  // namespace ostrella
