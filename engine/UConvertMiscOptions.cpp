// Session keys "ErrorsToAllow", "LogFile" and "AbsentAsNull".
#include "engine/UConvertMiscOptions.h"

#include "persistence/UIniFile.h"

namespace ostrella {

// Writes the three keys under the session's section, with the same names LoadFromFile reads back.
void TConvertMiscOptions::SaveToFile(TIniFile& file, std::string_view section) {
    file.WriteInteger(section, "ErrorsToAllow", ErrorsToAllow);
    file.WriteString(section, "LogFile", LogFile);
    file.WriteBool(section, "AbsentAsNull", AbsentAsNull);
}

void TConvertMiscOptions::LoadFromFile(const TIniFile& file, std::string_view section) {
    // A missing key gives 50, unlike the 0 of a freshly built object.
    ErrorsToAllow = file.ReadInteger(section, "ErrorsToAllow", 50);
    LogFile = file.ReadString(section, "LogFile", "");
    AbsentAsNull = file.ReadBool(section, "AbsentAsNull", false);
}

// Any other model type yields false through the failed cast; otherwise all three values must
// match.
bool TConvertMiscOptions::SameAs(const TDataConvertModel& other) const {
    const auto* o = dynamic_cast<const TConvertMiscOptions*>(&other);
    return o && o->ErrorsToAllow == ErrorsToAllow && o->LogFile == LogFile && o->AbsentAsNull == AbsentAsNull;
}

// AbsentAsNull is named only when on, so the default description leaves it out.
std::string TConvertMiscOptions::GetDescription() const {
    return "TConvertMiscOptions ErrorsToAllow: " + std::to_string(ErrorsToAllow) + ", LogFile: " + LogFile +
           (AbsentAsNull ? ", AbsentAsNull: 1" : "");
}

}  // namespace ostrella
