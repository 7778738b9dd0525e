// Copies a table definition from a source database table to a target kind, with its defaults
// and indexes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "schema/UDBFieldTypeMap.h"

namespace ostrella {

class TDBDictionary;
class TTableInfo;

class TTableInfoMapper {
public:
    // `sourceDictionary` answers for the source database; not owned, must outlive Map.
    explicit TTableInfoMapper(TDBDictionary& sourceDictionary) : m_source(sourceDictionary) {}

    // The source table's definition with the destination schema and table, its defaults and
    // types converted to the destination kind, and indexes over large objects left out; every
    // auto-increment column belongs to the primary key. Throws what the dictionary throws.
    std::unique_ptr<TTableInfo> Map(std::string_view sourceKind, std::string_view sourceSchema,
                                    std::string_view sourceTable, std::string_view destKind,
                                    std::string_view destSchema, std::string_view destTable);

private:
    TDBDictionary& m_source;
    TDBFieldTypeMap m_map;
};

// A default as a database reports it reduced to its value: "(x)" -> x, "'abc'::character varying"
// -> abc, "nextval(...seq...)" -> empty, "N'abc'" -> abc, "'it''s'" -> it's.
std::string SimplifyDefaultValue(std::string_view value);

}  // namespace ostrella
