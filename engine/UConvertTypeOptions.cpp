// Conversion type: its split into source and destination type, its session keys and shape.
#include "engine/UConvertTypeOptions.h"

#include "persistence/UIniFile.h"

namespace ostrella {
namespace {

void SplitType(std::string_view name, std::string& source, std::string& dest) {
    const auto pos = name.find("To");
    if (pos == std::string_view::npos) {
        source = std::string(name);
        dest.clear();
        return;
    }
    source = std::string(name.substr(0, pos));
    dest = std::string(name.substr(pos + 2));
}

bool HasSet(const std::string& type) { return type.find("Set") != std::string::npos; }

}  // namespace

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::FromConvertType(std::string_view name) {
    auto options = std::make_unique<TConvertTypeOptions>();
    options->ConvertType = std::string(name);
    SplitType(name, options->SourceType, options->DestType);
    return options;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::FromSessionFile(const TIniFile& file) {
    const std::string section = FindMainSection(file);
    if (section.empty()) return nullptr;
    auto options = std::make_unique<TConvertTypeOptions>();
    options->LoadFromFile(file, section);
    if (options->SourceType.empty() || options->DestType.empty()) return nullptr;
    return options;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::Copy(const TConvertTypeOptions& options) {
    auto copy = std::make_unique<TConvertTypeOptions>(options);
    if (copy->SourceType.empty() || copy->DestType.empty()) SplitType(copy->ConvertType, copy->SourceType, copy->DestType);
    return copy;
}

void TConvertTypeOptions::SaveToFile(TIniFile& file, std::string_view section) {
    file.WriteString(section, "ConvertType", ConvertType);
    file.WriteString(section, "SourceType", SourceType);
    file.WriteString(section, "DestType", DestType);
    file.WriteString(section, "SourceStoreType", SourceStoreType);
}

void TConvertTypeOptions::LoadFromFile(const TIniFile& file, std::string_view section) {
    // A session file without these keys keeps the type its extension gave (".xif": XmlToTable):
    // the item then samples its source before writing, as with the keys. A ConvertType alone
    // names the source and destination types too, so the three never disagree.
    if (const std::string convertType = file.ReadString(section, "ConvertType", ""); !convertType.empty()) {
        ConvertType = convertType;
        SourceType = file.ReadString(section, "SourceType", "");
        DestType = file.ReadString(section, "DestType", "");
        if (SourceType.empty() || DestType.empty()) SplitType(ConvertType, SourceType, DestType);
    } else {
        SourceType = file.ReadString(section, "SourceType", SourceType);
        DestType = file.ReadString(section, "DestType", DestType);
    }
    SourceStoreType = file.ReadString(section, "SourceStoreType", SourceStoreType);
    // Sessions written by the command line leave the store type empty; a source with a URL is
    // still one that is fetched from the web (the window opens it at its URL page).
    if (SourceStoreType.empty() && !HasSet(SourceType) && !file.ReadString(section, "SourceUrl", "").empty())
        SourceStoreType = "Url";
}

bool TConvertTypeOptions::SameAs(const TDataConvertModel& other) const {
    const auto* o = dynamic_cast<const TConvertTypeOptions*>(&other);
    return o && o->ConvertType == ConvertType && o->SourceType == SourceType && o->DestType == DestType &&
           o->SourceStoreType == SourceStoreType;
}

bool TConvertTypeOptions::IsOneToOne() const { return !HasSet(SourceType) && !HasSet(DestType); }
bool TConvertTypeOptions::IsNToOne() const { return HasSet(SourceType) && !HasSet(DestType); }
bool TConvertTypeOptions::IsNToN() const { return HasSet(SourceType) && HasSet(DestType); }

std::string TConvertTypeOptions::BaseType(std::string_view type) {
    const auto pos = type.find("Set");
    return std::string(pos == std::string_view::npos ? type : type.substr(0, pos));
}

std::string TConvertTypeOptions::GetShapeText() const {
    return "ConvertType: " + ConvertType + ", SourceType: " + SourceType + ", DestType: " + DestType +
           ", SourceStoreType: " + SourceStoreType;
}

}  // namespace ostrella
