// Set objects by the conversion's shape.
#include "engine/USessionObjectFactory.h"

#include "engine/UConvertTypeOptions.h"
#include "engine/USetOptions.h"
#include "source/USourceOptions.h"
#include "source/USourceSetChoiceOptions.h"
#include "util/UErrors.h"
#include "writer/UDestOptions.h"

namespace ostrella {
namespace {

// Builds the message from the operation name and the shape's description. Being [[noreturn]], it
// lets each factory method below end on this call without a return statement.
[[noreturn]] void ShapeError(std::string_view operation, const TConvertTypeOptions& options) {
    throw EOstrellaError("TConvertSessionObjectFactory." + std::string(operation) +
                         " Error ConvertTypeOptions: " + options.GetDescription());
}

}  // namespace

std::unique_ptr<TSourceSetOptions> TSessionObjectFactory::NewSourceSetOptions(const TConvertTypeOptions& options) {
    // A one-to-one shape uses SourceType as it stands. The N shapes below first reduce it with
    // BaseType, so the source options and the choice options are both created for the base type,
    // and the set-type constant tells N-to-1 apart from N-to-N.
    if (options.IsOneToOne())
        return std::make_unique<T1ItemSourceSetOptions>(options.SourceType, NewSourceOptions(options.SourceType));
    if (options.IsNToOne() || options.IsNToN()) {
        const std::string base = TConvertTypeOptions::BaseType(options.SourceType);
        const std::string setType(options.IsNToOne() ? kSetTypeNTo1 : kSetTypeNToN);
        return std::make_unique<TNItemSourceSetOptions>(base, setType, NewSourceOptions(base),
                                                        NewSourceSetChoiceOptions(base));
    }
    ShapeError("NewSourceSetOptions", options);
}

std::unique_ptr<TDestSetOptions> TSessionObjectFactory::NewDestSetOptions(const TConvertTypeOptions& options) {
    // N-to-1 still gets a one-item destination, because every source item is written into the same
    // target. Any other shape, N-to-N included, falls through to ShapeError.
    if (options.IsOneToOne() || options.IsNToOne())
        return std::make_unique<T1ItemDestSetOptions>(options.DestType, NewDestOptions(options.DestType));
    // Sets of targets (N To N) are not offered by this system.
    ShapeError("NewDestSetOptions", options);
}

std::unique_ptr<TItemMapOptions> TSessionObjectFactory::NewItemMapOptions(const TConvertTypeOptions& options) {
    // Only one-to-one and N-to-1 have an item map. An N-to-N shape throws here even though
    // NewSourceSetOptions accepts it.
    if (options.IsOneToOne()) return std::make_unique<T1To1ItemMapOptions>();
    if (options.IsNToOne()) return std::make_unique<TNTo1ItemMapOptions>();
    ShapeError("NewItemMapOptions", options);
}

}  // namespace ostrella
