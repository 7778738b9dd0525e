// Numbers, Booleans and null tokens in the notations source values arrive in, and the small
// value helpers shared by the writing side (date and elapsed-time texts, date placeholders).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrella {

struct TDateTimeValue;

// Notation of a numeric or Boolean value, in this order.
enum TNumberFormat {
    nfUndefined,   // not yet classified
    nfNethedland,  // decimal comma, or a trailing minus sign
    nfBoolean,     // a Boolean word
    nfHex,         // hexadecimal digits
    nfDollar,      // "$" or "US$" prefix
    nfNumberInt,   // NumberInt(...)
    nfNumberLong,  // NumberLong(...)
    nfNormal       // anything else
};

// Name of a notation as logs show it ("nfNormal").
std::string NumberFormatName(TNumberFormat format);

// How the numbers of one column are written. Decided from the column's sample values
// (DecideNotation); a column the sample leaves open is settled by the first value that shows its
// notation (ReadNumber). Decorations belong to single values and fit every notation: a sign in
// front or a trailing minus ("12,5-"), "$" or "US$", "NumberInt(...)", quotes, and the Boolean
// words, which are 1 and 0.
enum class TNumberNotation {
    Undecided,     // nothing seen yet
    Decimal,       // decimal numbers; no value has shown the decimal mark yet ("250", "2.5")
    DecimalPoint,  // "1,299.00": "." marks the decimals, "," groups thousands
    DecimalComma,  // "1.299,00": "," marks the decimals, "." groups thousands; "2.5" is still 2.5
    Mixed,         // both occur: each value by its own separators; one that reads both ways is refused
    Hex            // hexadecimal ("1A", "FF", "0x1f"); only values that cannot be decimal decide it
};

// Name of a column notation for logs ("nfNethedland" for a decimal comma).
std::string NumberNotationName(TNumberNotation notation);

class TNumberFormatParser {
public:
    // Takes the decimal separator of the process's locale (C locale: ".").
    TNumberFormatParser();
    // With a given decimal separator (another locale, tests).
    explicit TNumberFormatParser(char decimalSeparator);

    char DecimalSeparator() const { return m_DecimalSeparator; }

    // The notation of a value; the first rule that holds decides. A value with both separators
    // has its decimal mark last ("1,299.00" is nfNormal); a decimal number with an exponent
    // ("1E3") is never hexadecimal.
    TNumberFormat Classify(std::string_view value) const;

    // Rewrites a value of the given notation: ReadNumber with the column notation of that value
    // notation (nfNethedland: decimal comma, nfNormal: decimal point, nfHex: hexadecimal, the
    // others: a decimal mark still open).
    std::string Normalize(std::string_view value, TNumberFormat notation, std::string_view target) const;
    static TNumberNotation NotationOf(TNumberFormat format);

    // The notation of a column from its sample values (nulls, null tokens, Boolean words and
    // texts that are no numbers say nothing): hexadecimal when a value can only be hexadecimal
    // and all can be; a decimal point or comma when values show only that one; Mixed when they
    // show both; Decimal when none shows its mark; Undecided without numbers.
    TNumberNotation DecideNotation(const std::vector<std::string_view>& values) const;

    // One value of a column in the column's notation, as a plain number (sign, digits, one
    // decimal mark, exponent) or empty for an empty value. Target "DB": with DecimalSeparator
    // for the program's own number reading; any other target ("SQL"): with "." for SQL literals.
    // An open notation (Undecided, Decimal) is narrowed by a value that shows its decimal mark
    // or is hexadecimal; a value that reads either way ("1,234") is then read as the locale
    // writes numbers. Throws EConvertError naming the value for text ("'x' is not a valid
    // floating point value"), for a value whose decimal mark is not the column's, for a value
    // that reads as two numbers in a Mixed column, and for hexadecimal digits beyond 64 bits.
    std::string ReadNumber(std::string_view value, TNumberNotation& notation, std::string_view target) const;

private:
    char m_DecimalSeparator;
};

// True for the words Classify takes as Boolean ("true", "false", "y", "n", "yes", "no", "是",
// "否"; trimmed, any letter case), and for the true words among them.
bool IsBooleanWord(std::string_view value);
bool IsTrueWord(std::string_view value);

// The empty text, "-", "--" and "N/A" in any letter case.
bool IsNullToken(std::string_view value);

// Dequotes like the run-time library's dequoting: a text that starts with the quote character
// becomes the quoted content (doubled quotes become one); when the closing quote is missing
// and the text does not also end with the quote, the text stays as it is.
std::string DequoteValue(std::string text, char quote);
// Exactly "null" or "(null)" (case-sensitive).
bool IsNullWord(std::string_view value);

// The type name contains "varchar", "(" and ")".
bool IsSizedVarchar(std::string_view typeName);

// "yyyy-mm-dd", "hh:nn:ss", "yyyy-mm-dd hh:nn:ss" with leading zeros.
std::string DateText(const TDateTimeValue& value);
std::string TimeText(const TDateTimeValue& value);
std::string DateTimeText(const TDateTimeValue& value);
// "%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%d" with the fraction as given.
std::string TimeStampText(const TDateTimeValue& value, std::int64_t fraction);
// The same followed by " %.2d:%.2d" (offset hours and minutes).
std::string TimeStampOffsetText(const TDateTimeValue& value, std::int64_t fraction, int offsetHours,
                                int offsetMinutes);

// "hh:mm:ss.zzz" with milliseconds, "hh:mm:ss" (seconds rounded half to even) without.
std::string ElapsedText(bool withMilliseconds, std::int64_t milliseconds);
// elapsed × total ÷ done − elapsed; 0 when done or total is 0.
double RemainingTime(std::int64_t done, std::int64_t total, double elapsed);

// In a text containing "#": "#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#", "#ss#" (any letter case)
// become the parts of `now`.
std::string ExpandDatePlaceholders(std::string_view text, const TDateTimeValue& now);
// The same with the current local time.
std::string ExpandDatePlaceholders(std::string_view text);

// "MsSql" → "SQL Server", "Mysql" → "MySQL", "Postgres" → "PostgreSQL", "Sqlite" → "SQLite".
std::string DatabaseKindDisplayName(std::string_view kind);
// "My" → "Mysql", "Ora" → "Oracle", "PG" → "Postgres", "Sql" → "MsSql", "Mdb" → "Access".
std::string DatabaseKindOfPrefix(std::string_view prefix);
// user@server:port:database, parts left out when empty (port when 0); no final ":".
std::string ConnectionDisplayText(std::string_view user, std::string_view server, int port,
                                  std::string_view database);

}  // namespace ostrella
