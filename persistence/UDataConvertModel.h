// Base of every option object of a session: saved to and loaded from a session file section.
#pragma once

#include <string>
#include <string_view>

#include "util/UClassRegistry.h"

namespace ostrella {

class TIniFile;

// An option object: each writes its own keys into one section of the session file, reads them
// back (applying its defaults), compares itself with another object of its class and describes
// itself for the log. Option classes are created by name through the class registry.
class TDataConvertModel : public TObjectBase {
public:
    ~TDataConvertModel() override = default;

    // Writes the object's keys into the named section of the session file.
    virtual void SaveToFile(TIniFile& file, std::string_view section) = 0;
    // Reads them back, applying the defaults of the session-file format.
    virtual void LoadFromFile(const TIniFile& file, std::string_view section) = 0;
    // Reads the saved values only, without the work a load does afterwards (no source read, no
    // database asked): for telling whether a session differs from its file. LoadFromFile here;
    // objects whose LoadFromFile also prepares what they hold say otherwise.
    virtual void LoadValuesFromFile(const TIniFile& file, std::string_view section) { LoadFromFile(file, section); }
    // True when `other` is of the same class and holds the same settings.
    virtual bool SameAs(const TDataConvertModel& other) const = 0;
    // Called by the session after LoadFromFile; does nothing here.
    virtual void AfterLoad() {}
    // "DataConvertModel class " + the class name, unless a subclass says more.
    virtual std::string GetDescription() const { return "DataConvertModel class " + ClassName(); }

    // The class name ("TXmlSourceOptions"), used in descriptions and diagnostics.
    std::string ClassName() const override = 0;

    // The main section of a session file: "Load" when its text (lower-cased) contains "[load]",
    // else "Unload", "Import", "Export" or "Convert" for theirs; else the empty text.
    static std::string FindMainSection(const TIniFile& file);
};

}  // namespace ostrella
