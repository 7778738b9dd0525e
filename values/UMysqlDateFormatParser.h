// The MySQL date format parser: native formats as MySQL "%" formats (what users see and session
// files store), the format written into str_to_date calls, and the value rewriting MySQL needs.
#pragma once

#include <string>
#include <string_view>

#include "values/UDateFormatParser.h"

namespace ostrella {

class TMysqlDateFormatParser : public TDateFormatParser {
public:
    TMysqlDateFormatParser();

    std::string ClassName() const override { return "TMysqlDateFormatParser"; }

    void InitConvertFormats() override;
    void ConvertValue() override;
    void AdjustValue() override;
    // yyyy→%Y, yy→%y, mm→%m, mon→%M, dy→%w, dd→%d, hh24→%H, hh→%h, mi→%i, ss→%s, AM→%p,
    // f…→%f; a MySQL format is left as it is.
    std::string TranslateFormat(std::string_view native) const override;
    // The format for str_to_date: ISODate and Excel names become their "%" formats, AM/PM moves
    // behind the time, zone and day-of-week parts are removed; %p beside %H is dropped and a
    // year-month format gets its day ("%Y-%m" → "%Y-%m-%d"), matching the values NormalizeValue
    // sends. Empty for "detect per record" and
    // "Auto Detect" (their values are sent in canonical form without a str_to_date call).
    std::string DbFormatOf(std::string_view format, int fieldType = 0) const override;
};

}  // namespace ostrella
