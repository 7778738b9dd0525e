// Session keys "ErrorsToAllow" and "LogFile".
#include "engine/UConvertMiscOptions.h"

#include "persistence/UIniFile.h"

namespace ostrella {

void TConvertMiscOptions::SaveToFile(TIniFile& file, std::string_view section) {
    file.WriteInteger(section, "ErrorsToAllow", ErrorsToAllow);
    file.WriteString(section, "LogFile", LogFile);
}

void TConvertMiscOptions::LoadFromFile(const TIniFile& file, std::string_view section) {
    ErrorsToAllow = file.ReadInteger(section, "ErrorsToAllow", 50);
    LogFile = file.ReadString(section, "LogFile", "");
}

bool TConvertMiscOptions::SameAs(const TDataConvertModel& other) const {
    const auto* o = dynamic_cast<const TConvertMiscOptions*>(&other);
    return o && o->ErrorsToAllow == ErrorsToAllow && o->LogFile == LogFile;
}

std::string TConvertMiscOptions::GetDescription() const {
    return "TConvertMiscOptions ErrorsToAllow: " + std::to_string(ErrorsToAllow) + ", LogFile: " + LogFile;
}

}  // namespace ostrella
