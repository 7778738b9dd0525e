// Turns a column type of one database kind into a column type of another through a neutral
// type word.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrella {

class TDBFieldTypeMap {
public:
    using TColumnTypes = std::vector<std::pair<std::string, std::string>>;

    TDBFieldTypeMap();

    // Kinds are provider or kind texts ("MySQL", "Microsoft SQL Server"), normalised and
    // lower-cased; a kind outside access, mssql, oracle, mysql, db2, postgres, sqlite and dbf
    // chooses no list.
    void SetSourceDBType(std::string_view kind);
    void SetDestDBType(std::string_view kind);
    const std::string& SourceDBType() const { return m_sourceKind; }
    const std::string& DestDBType() const { return m_destKind; }

    // Different kinds: every type through ConvertType, then (MySQL destination) the dialect's
    // row-size adjustment. The same kind: copied with the kind's fix-ups (MySQL: "enum" becomes
    // "varchar"; Oracle: number(,) becomes number; Postgres: numeric(,) becomes numeric,
    // character varying() becomes character varying(255), a bare character becomes
    // character(255)).
    TColumnTypes ConvertTypes(const TColumnTypes& columns) const;
    // The destination type of one source type; empty when a list is not chosen. A base name the
    // source kind does not know travels as the neutral word "other".
    std::string ConvertType(std::string_view type) const;
    // Size rules of the destination kind (varchar without size gets 255, oversized varchars
    // become large objects).
    std::string FixTypeSize(std::string_view type) const;

private:
    using TWordMap = std::map<std::string, std::string, std::less<>>;
    std::map<std::string, TWordMap, std::less<>> m_toNeutral;
    std::map<std::string, TWordMap, std::less<>> m_fromNeutral;
    const TWordMap* m_sourceList = nullptr;
    const TWordMap* m_destList = nullptr;
    std::string m_sourceKind;
    std::string m_destKind;
};

}  // namespace ostrella
