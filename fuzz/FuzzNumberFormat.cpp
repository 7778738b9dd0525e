// Fuzz target: numbers, Booleans and null tokens as source values arrive, and the date
// placeholders of file names.
//
// Input: one value per line. Every value is classified and rewritten in every notation, for SQL
// and for the program's own reading with "." and with "," as decimal separator. What comes out
// must be a plain number that the C library reads whole, and where both separators accept a
// value of its own notation they must mean the same number.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz/UFuzzSupport.h"
#include "util/UErrors.h"
#include "values/UDateFormatParser.h"
#include "values/UNumberFormatParser.h"

namespace {

using namespace ostrella;

std::optional<std::string> Normalized(const TNumberFormatParser& parser, std::string_view value, TNumberFormat notation,
                                      std::string_view target) {
    try {
        return parser.Normalize(value, notation, target);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

// The number a plain number text means, with the given decimal mark.
double NumberOf(std::string text, char decimal, std::string_view value, std::string_view what) {
    for (char& c : text)
        if (c == decimal) c = '.';
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size())
        fuzz::Fail("a normalized number is no plain number", std::string(what) + ": '" + std::string(value) + "' -> '" + text + "'");
    return number;
}

void CheckValue(std::string_view value) {
    static const TNumberFormatParser point('.');
    static const TNumberFormatParser comma(',');
    const TNumberFormat notation = point.Classify(value);
    (void)NumberFormatName(notation);
    for (int n = nfUndefined; n <= nfNormal; ++n) {
        const auto format = static_cast<TNumberFormat>(n);
        const auto sql = Normalized(point, value, format, "SQL");
        const auto dbPoint = Normalized(point, value, format, "DB");
        const auto dbComma = Normalized(comma, value, format, "DB");
        if (sql && !sql->empty()) {
            const double a = NumberOf(*sql, '.', value, "SQL " + NumberFormatName(format));
            // A plain number is already normal.
            const auto again = Normalized(point, *sql, nfNormal, "SQL");
            if (!again || *again != *sql)
                fuzz::Fail("a normalized number changes when normalized again",
                           "'" + std::string(value) + "' -> '" + *sql + "' -> '" + again.value_or("<refused>") + "'");
            if (format == notation && comma.Classify(value) == notation && dbComma && !dbComma->empty()) {
                const double b = NumberOf(*dbComma, ',', value, "DB with comma");
                if (a != b && !(a != a && b != b))
                    fuzz::Fail("the decimal separator changes a number",
                               NumberFormatName(format) + ": '" + std::string(value) + "' -> '" + *sql + "' and '" +
                                   *dbComma + "'");
            }
        }
        if (dbPoint && !dbPoint->empty()) (void)NumberOf(*dbPoint, '.', value, "DB with point");
    }
    (void)IsBooleanWord(value);
    (void)IsTrueWord(value);
    (void)IsNullToken(value);
    (void)IsNullWord(value);
    (void)DequoteValue(std::string(value), '\'');
    (void)DequoteValue(std::string(value), '"');
    (void)IsSizedVarchar(value);
    TDateTimeValue now;
    now.Year = 2024;
    now.Month = 2;
    now.Day = 29;
    now.Hour = 23;
    (void)ExpandDatePlaceholders(value, now);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TInputCursor input(data, size);
    while (!input.Rest().empty()) CheckValue(input.Line());
    return 0;
}
