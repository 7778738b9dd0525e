// What a session asks of the object factory: option objects by source and destination type,
// the file settings of a conversion type, and the set objects chosen by the conversion's shape.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace ostrella {

class IUserStateStore;
class TConvertTypeOptions;
class TDestOptions;
class TDestSetOptions;
class TItemMapOptions;
class TSourceOptions;
class TSourceSetChoiceOptions;
class TSourceSetOptions;

// Settings of a conversion type's session files; all empty for an unknown type.
struct TSessionFileSetting {
    std::string MruSubKey;
    std::string FileFilter;
    std::string DefaultExt;
    std::string SectionName;
};

// The session side of the object factory. The application's factory derives from it and
// creates the source and destination option classes registered for each type; the set objects,
// whose classes the engine knows, are built here from the conversion's shape.
class TSessionObjectFactory {
public:
    virtual ~TSessionObjectFactory() = default;

    virtual std::unique_ptr<TSourceOptions> NewSourceOptions(std::string_view sourceType) = 0;
    virtual std::unique_ptr<TSourceSetChoiceOptions> NewSourceSetChoiceOptions(std::string_view sourceType) = 0;
    virtual std::unique_ptr<TDestOptions> NewDestOptions(std::string_view destType) = 0;
    virtual TSessionFileSetting GetSessionFileSetting(std::string_view convertType) const = 0;
    // Conversion type of a session file extension (with its dot), without regard to case.
    virtual std::string GetConvertTypeByExt(std::string_view ext) const = 0;
    // True when the file name's extension is a registered one, letter case included.
    virtual bool IsSessionFile(std::string_view fileName) const = 0;
    // The per-user store of the recent-session lists; null when none is kept (tests).
    virtual IUserStateStore* StateStore() const { return nullptr; }

    // One-to-one: a one-item source set; N-to-1 and N-to-N: a set over the base source type.
    // Throws EOstrellaError "TConvertSessionObjectFactory.NewSourceSetOptions Error
    // ConvertTypeOptions: " + the shape text for any other shape.
    std::unique_ptr<TSourceSetOptions> NewSourceSetOptions(const TConvertTypeOptions& options);
    std::unique_ptr<TDestSetOptions> NewDestSetOptions(const TConvertTypeOptions& options);
    std::unique_ptr<TItemMapOptions> NewItemMapOptions(const TConvertTypeOptions& options);
};

}  // namespace ostrella
