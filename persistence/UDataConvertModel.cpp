// Option object base: the main section of a session file.
#include "persistence/UDataConvertModel.h"

#include "persistence/UIniFile.h"
#include "util/UUnicode.h"

namespace ostrella {

std::string TDataConvertModel::FindMainSection(const TIniFile& file) {
    // The header is searched in the whole text, as the conversion type is detected before
    // any key is read.
    const std::string text = LowerCase(file.ReadText());
    for (const char* section : {"Load", "Unload", "Import", "Export", "Convert"})
        if (text.find("[" + LowerCase(section) + "]") != std::string::npos) return section;
    return "";
}

}  // namespace ostrella
