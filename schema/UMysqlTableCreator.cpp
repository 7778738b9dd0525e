// MySQL specifics of table creation.
#include "schema/UMysqlTableCreator.h"

#include "connection/UMysqlDBHelper.h"
#include "util/UUnicode.h"

namespace ostrella {

namespace {

// A value MySQL reads as a Boolean or bit default without quotes.
bool IsPlainBooleanDefault(std::string_view value) {
    // Case is ignored only for true and false. Any other accepted value is a nonempty run of ASCII
    // digits, so "1" and "10" pass, while "-1", "1.0" or " 1" fail and end up quoted.
    const std::string lower = LowerCase(value);
    if (lower == "true" || lower == "false") return true;
    if (value.empty()) return false;
    for (const char c : value)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// While this constructor runs, virtual calls, such as any that Initialize makes, reach this
// class's overrides; a call from a base constructor would not.
TMysqlTableCreator::TMysqlTableCreator() { Initialize(); }

std::unique_ptr<TDBHelper> TMysqlTableCreator::CreateDBHelper() const { return std::make_unique<TMysqlDBHelper>(); }

std::string TMysqlTableCreator::GetDefaultClause() const {
    const TFieldInfo& field = CurrentField();
    const std::string& type = field.DataType;
    // Date and time types ignore DefaultValue and default to the current time. Only boolean and
    // bit can emit the value unquoted; every other value goes through the helper's escaping inside
    // single quotes.
    if (type == "timestamp") return " DEFAULT CURRENT_TIMESTAMP ";
    if (type == "date" || type == "datetime") return " DEFAULT NOW() ";
    const std::string value = field.DefaultValue;
    if ((type == "boolean" || type == "bit") && IsPlainBooleanDefault(value)) return " DEFAULT " + value + " ";
    return " DEFAULT '" + DBHelper().EscapeStringValue(value) + "' ";
}

void TMysqlTableCreator::FillDataTypes() {
    m_dataTypes = {"bigint",   "binary(50)",     "bit",      "blob",       "bool",      "boolean",    "char(255)",
                   "date",     "datetime",       "decimal(18, 2)", "double", "enum",      "float",      "int",
                   "longblob", "longtext",       "mediumblob", "mediumint", "mediumtext", "numeric(18, 2)", "real",
                   "set",      "smallint",       "text",     "time",       "timestamp", "tinyblob",   "tinyint",
                   "tinytext", "varbinary(50)",  "varchar(255)", "year"};
    m_defaultDataType = "varchar(255)";
}

// The entries carry no length suffix, unlike binary(50) and varbinary(50) in the data type list.
void TMysqlTableCreator::FillLobTypes() {
    m_lobTypes = {"binary", "blob", "tinyblob", "mediumblob", "longblob", "text", "tinytext", "mediumtext",
                  "longtext", "varbinary"};
}

std::string TMysqlTableCreator::CaseName(std::string_view name) const { return LowerCase(name); }

}  // namespace ostrella
