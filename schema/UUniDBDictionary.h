// What every provider of the database-access layer shares: the connection text.
#pragma once

#include "schema/UDBDictionary.h"

namespace ostrella {

class TUniDBDictionary : public TDBDictionary {
public:
    std::string ClassName() const override { return "TUniDBDictionary"; }
    // User + "@" (when set), server + ":" (when set), port + ":" (when above 0), database (when
    // set); a final ":" is removed. Empty without a connection.
    std::string GetConnectionText() const override;
};

}  // namespace ostrella
