// The connection text shared by every provider.
#include "schema/UUniDBDictionary.h"

#include "connection/UMysqlConnection.h"

namespace ostrella {

std::string TUniDBDictionary::GetConnectionText() const {
    if (Connection() == nullptr) return {};
    const TMysqlConnectParams& params = Connection()->Params();
    std::string text;
    if (!params.user.empty()) text += params.user + "@";
    if (!params.host.empty()) text += params.host + ":";
    if (params.port > 0) text += std::to_string(params.port) + ":";
    if (!params.database.empty()) text += params.database;
    // A trailing colon is left only when the database is empty: user "u", host "h", port 3306 and
    // no database build "u@h:3306:", which is trimmed here to "u@h:3306".
    if (!text.empty() && text.back() == ':') text.pop_back();
    return text;
}

}  // namespace ostrella
