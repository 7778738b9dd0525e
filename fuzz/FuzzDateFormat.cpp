// Fuzz target: date formats and date values: format translation for MySQL, detection of a
// value's format, and the canonical text a value becomes for the database.
//
// Input: byte 0 picks where the format comes from (the input's first line, or one of the
// system's own format names, or what detection finds); the rest is one value per line. Every
// date text handed to the database must be a real date and time in the canonical form.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/UFuzzSupport.h"
#include "util/UErrors.h"
#include "values/UDateFormatParser.h"
#include "values/UMysqlDateFormatParser.h"

namespace {

using namespace ostrella;

constexpr std::array<std::string_view, 8> kSpecialFormats = {
    "Auto Detect", "detect per record", "ISODate", "Excel Date", "Excel Time", "Excel DateTime",
    "yyyy-mm-dd hh24:mi:ss", "%d/%m/%Y %H:%i:%s"};

bool Digits(std::string_view text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool CanonicalDate(std::string_view text) {
    int y = 0, m = 0, d = 0;
    return text.size() == 10 && Digits(text, 0, 4, y) && text[4] == '-' && Digits(text, 5, 2, m) && text[7] == '-' &&
           Digits(text, 8, 2, d) && IsValidDate(y, m, d);
}

bool CanonicalTime(std::string_view text) {
    int h = 0, mi = 0, s = 0, f = 0;
    if (text.size() != 8 && text.size() != 15) return false;
    if (!(Digits(text, 0, 2, h) && text[2] == ':' && Digits(text, 3, 2, mi) && text[5] == ':' && Digits(text, 6, 2, s)))
        return false;
    if (text.size() == 15 && !(text[8] == '.' && Digits(text, 9, 6, f))) return false;
    return h < 24 && mi < 60 && s < 60;
}

void CheckCanonical(const TDbDateValue& result, std::string_view value, std::string_view format) {
    bool good = false;
    switch (result.Kind) {
        case TDateValueKind::Null: good = result.Text.empty(); break;
        case TDateValueKind::Date: good = CanonicalDate(result.Text); break;
        case TDateValueKind::Time: good = CanonicalTime(result.Text); break;
        case TDateValueKind::DateTime:
            good = result.Text.size() > 11 && result.Text[10] == ' ' && CanonicalDate(result.Text.substr(0, 10)) &&
                   CanonicalTime(result.Text.substr(11));
            break;
    }
    if (!good)
        fuzz::Fail("a date value becomes no canonical date text",
                   "value '" + std::string(value) + "', format '" + std::string(format) + "' -> '" + result.Text + "'");
}

// A canonical text reads back unchanged with the database format that comes with it, where
// that format is one the parser says it reads.
void CheckReadsBack(TDateFormatParser& parser, const TDbDateValue& result, std::string_view value,
                    std::string_view format) {
    if (result.Kind == TDateValueKind::Null || result.DbFormat.empty()) return;
    const std::string dbFormat(result.DbFormat);
    if (!parser.IsCanonicalFormat(dbFormat)) return;
    TDbDateValue again;
    try {
        again = parser.DbDateValue(result.Text, dbFormat);
    } catch (const EConvertError& e) {
        fuzz::Fail("a canonical date text is refused by its own format",
                   result.Text + " with " + dbFormat + " (from '" + std::string(value) + "', format '" +
                       std::string(format) + "'): " + e.what());
    }
    if (again.Kind != result.Kind || again.Text != result.Text)
        fuzz::Fail("a canonical date text reads back otherwise",
                   result.Text + " -> " + again.Text + " with " + dbFormat + " (from '" + std::string(value) +
                       "', format '" + std::string(format) + "')");
}

void Convert(TDateFormatParser& parser, std::string_view value, std::string_view format) {
    try {
        const TDbDateValue result = parser.DbDateValue(value, format);
        CheckCanonical(result, value, format);
        CheckReadsBack(parser, result, value, format);
    } catch (const EConvertError&) {
    }
    try {
        (void)parser.NormalizeValue(value, format);
    } catch (const EConvertError&) {
    }
    try {
        (void)parser.ParseDateTime(value, format);
    } catch (const EConvertError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)fuzz::WorkDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TMysqlDateFormatParser parser;
    fuzz::TInputCursor input(data, size);
    const uint8_t choice = input.Byte();
    std::string format = std::string(input.Line());
    if (choice % 3 == 1) format = kSpecialFormats[(choice / 3) % kSpecialFormats.size()];

    (void)parser.TranslateFormat(format);
    (void)parser.DbFormatOf(format);
    (void)parser.IsCanonicalFormat(format);
    (void)parser.NativeOfDbFormat(format);
    (void)parser.IsoDateFormat(format);
    (void)parser.PatternOf(format);

    TSampleRows rows;
    while (!input.Rest().empty()) {
        const std::string value(input.Line());
        rows.push_back({value});
        const std::string detected = parser.Detect(value);
        (void)parser.DetectDbFormat(value);
        Convert(parser, value, choice % 3 == 2 ? detected : format);
        if (detected != kCannotDetect) {
            // A value in a detected format either converts or is refused as no real date.
            Convert(parser, value, detected);
            Convert(parser, value, parser.TranslateFormat(detected));
        }
    }
    (void)parser.DetectColumnFormat(rows, 0);
    (void)parser.DetectColumnDbFormat(rows, 0);
    return 0;
}
