// The MySQL table creator. Registered and created by the name
// "UMysqlTableCreator.TMysqlTableCreator".
#pragma once

#include "schema/UTableCreator.h"

namespace ostrella {

class TMysqlTableCreator : public TTableCreator {
public:
    TMysqlTableCreator();
    std::string ClassName() const override { return "TMysqlTableCreator"; }

    std::unique_ptr<TDBHelper> CreateDBHelper() const override;
    // timestamp: " DEFAULT CURRENT_TIMESTAMP "; date, datetime: " DEFAULT NOW() "; boolean, bit:
    // " DEFAULT " + value + " " when the value is a number, true or false, else quoted; any
    // other type: " DEFAULT '" + escaped value + "' ".
    std::string GetDefaultClause() const override;
    std::string GetAutoIncrementClause() const override { return " AUTO_INCREMENT"; }
    // utf8mb4, so that every Unicode character (also beyond the first plane) is stored.
    std::string GetTableOptions() const override { return " default charset utf8mb4 COLLATE utf8mb4_general_ci"; }
    // MyISAM: rows of 65535 bytes (large objects not counted) and 4096 columns, where InnoDB
    // stops near 8 KB and 1017 columns.
    std::string GetWideTableOptions() const override { return " ENGINE=MyISAM"; }
    void FillDataTypes() override;
    void FillLobTypes() override;
    int GetMaxTableNameLength() const override { return 64; }
    int GetMaxFieldNameLength() const override { return 64; }
    std::string CaseName(std::string_view name) const override;
    bool ShowAutoIncrement() const override { return true; }
};

}  // namespace ostrella
