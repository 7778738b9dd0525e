// Base of the option objects that choose the items of a source set (the folder of an N-to-1 import).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "persistence/UDataConvertModel.h"

namespace ostrella {

class TSourceOptions;

// Chooses the sources of a set and points an item's source options at one of them. The set's
// source-set options own one and call it in this order: LoadFromFile, AfterLoad (which finds the
// items), ConfigureItemSource per item, AfterConvertAll after the run.
class TSourceSetChoiceOptions : public TDataConvertModel {
public:
    std::string ClassName() const override { return "TSourceSetChoiceOptions"; }

    // A source's path relative to the set's folder.
    virtual std::string RelativeName(std::string_view path) const = 0;
    // The full path of a relative name.
    virtual std::string FullPath(std::string_view name) const = 0;
    // The first non-empty source of the set (its columns stand for the set's); empty when none.
    virtual std::string FirstFile() const = 0;
    // Number of sources found.
    virtual int FileCount() const = 0;
    // Points the item's source options at source number index (from 0).
    virtual void ConfigureItemSource(TSourceOptions& itemOptions, int index) = 0;
    // Position of a source (relative or full) among those found; -1 when absent.
    virtual int IndexOfFile(std::string_view name) const = 0;
    // The sources' relative names, in order.
    virtual std::vector<std::string> GetRelativeNames() const = 0;
    virtual std::string GetDataFolder() const = 0;
    // The name an item is shown and reported under.
    virtual std::string ItemName(std::string_view path) const = 0;
    // Called after a run with the sources that were converted without failure.
    virtual void AfterConvertAll(const std::vector<std::string>& paths) = 0;
    // The text describing the set for the session's description.
    virtual std::string GetDisplayText() const = 0;
};

}  // namespace ostrella
