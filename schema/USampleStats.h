// Column tests over sample rows: what the first rows of a source say about each column.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrella {

// Sample rows: rows in source order, each a list of cell texts in source column order.
using TSampleRows = std::vector<std::vector<std::string>>;

// What the usable values of one column showed. A value is usable unless it is empty (after
// trimming blanks) or "N/A" in any letter case.
struct TSampleStats {
    std::size_t usableCount = 0;
    std::size_t maxLength = 0;  // characters (not bytes) of the longest value, usable or not
    // Number figures, meaningful when every usable value reads as a number:
    std::size_t maxIntDigits = 0;     // digits before the point, leading zeros not counted
    std::size_t maxScale = 0;         // digits after the point
    std::size_t maxSignificant = 0;   // digits without leading zeros
    bool hasExponent = false;         // some value is written with an exponent
    bool hasLeadingZero = false;      // some value starts with "0" followed by a digit ("007")
};

// True when the value is skipped by the column tests: empty after trimming, or "N/A".
bool IsSkippedSampleValue(std::string_view value);

// Every usable value reads wholly as a number: optional sign, digits with an optional "."
// fraction, optional exponent; blanks around it are allowed. At least one usable value.
bool IsNumericColumn(const TSampleRows& rows, std::size_t column);
// Likewise, every usable value is an integer within the 32-bit signed range.
bool IsIntegerColumn(const TSampleRows& rows, std::size_t column);
// Likewise, every usable value is an integer within the 64-bit signed range.
bool IsLargeintColumn(const TSampleRows& rows, std::size_t column);
// Likewise, every usable value reads as a finite floating-point number ("." is the decimal
// separator; a value beyond the double range does not read) or as a 64-bit integer.
bool IsFloatColumn(const TSampleRows& rows, std::size_t column);
// Some value of the column, usable or not, has 256 or more characters.
bool IsMemoColumn(const TSampleRows& rows, std::size_t column);

// The figures of a column (all zero when there are no rows or the first row lacks the column).
TSampleStats ColumnSampleStats(const TSampleRows& rows, std::size_t column);

// Length in characters of UTF-8 text (continuation bytes not counted).
std::size_t Utf8Length(std::string_view text);

}  // namespace ostrella
