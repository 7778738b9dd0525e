// Date formats: the native token language, the hub that detects, translates and rewrites date
// values (`TDateFormatParser`), the locale's month and AM/PM words (`TDateLocaleTranslator`),
// and the canonical date text that is sent to the database.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "values/UDateFormatDetector.h"

namespace ostrella {

// A broken-down date and time as read from a value.
struct TDateTimeValue {
    int Year = 1900;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Microsecond = 0;
    bool operator==(const TDateTimeValue&) const = default;
};

// True for a real calendar day (proleptic Gregorian, years 1 to 9999).
bool IsValidDate(int year, int month, int day);

// "yyyy-mm-dd", "hh:mm:ss", "yyyy-mm-dd hh:mm:ss" and the same with ".ffffff" (six digits).
std::string DateTextOf(const TDateTimeValue& value);
std::string TimeTextOf(const TDateTimeValue& value);
std::string DateTimeTextOf(const TDateTimeValue& value, bool withFraction = false);

// A spreadsheet serial day count (day 0 is 1899-12-30, the fraction is the time of day, rounded
// to the millisecond) as a date-time; nothing when it lies outside 0001-01-01 .. 9999-12-31.
std::optional<TDateTimeValue> DateTimeFromSerial(double serial);

// Sample rows of a source: row → cells (texts); a missing cell is a shorter row.
using TSampleRows = std::vector<std::vector<std::string>>;

// What a date value becomes for the database.
enum class TDateValueKind { Null, Date, Time, DateTime };

// The canonical form of one date value: Text is "yyyy-mm-dd", "hh:mm:ss[.ffffff]" or
// "yyyy-mm-dd hh:mm:ss[.ffffff]" (six fraction digits when the format has a fraction), which the server reads as it is for DATE, TIME, DATETIME and
// TIMESTAMP columns, so it is bound as a plain parameter (no string-to-date call around it).
// DbFormat is the database format that reads Text (points into the parser; for a string-to-date
// call when a caller still wants one). Kind Null: an empty or null-token value, Text is empty.
struct TDbDateValue {
    TDateValueKind Kind = TDateValueKind::Null;
    std::string Text;
    std::string_view DbFormat;
};

// The locale's month and AM/PM words and their English forms. Words are taken when the
// translator is created; the default words are the English ones of the C locale.
class TDateLocaleTranslator {
public:
    TDateLocaleTranslator();
    TDateLocaleTranslator(std::array<std::string, 2> amPmWords, std::array<std::string, 12> localMonthNames);
    virtual ~TDateLocaleTranslator() = default;

    const std::array<std::string, 2>& AmPmWords() const { return m_AmPmWords; }
    const std::array<std::string, 12>& LocalMonthNames() const { return m_LocalMonthNames; }
    static const std::array<std::string_view, 12>& EnglishMonthNames();

    // The text contains the AM word or the PM word (case-sensitive).
    bool ContainsAmPmWord(std::string_view text) const;
    // First AM word → "AM", then first PM word → "PM".
    std::string ReplaceAmPmWords(std::string_view text) const;
    // The text contains any local month name (case-sensitive).
    bool ContainsMonthWord(std::string_view text) const;
    // For each month in order, the first occurrence of its local name becomes its English name.
    std::string ReplaceMonthWords(std::string_view text) const;
    // ReplaceMonthWords, then, month by month, the lower-cased text's first English name becomes
    // the month number ("Jun" → "6").
    std::string MonthWordToNumber(std::string_view text) const;
    // Month number 1..12 of a whole word: a local name, an English abbreviation or an English full
    // name (any letter case), "Sept" too; nothing for any other word.
    std::optional<int> MonthOfWord(std::string_view word) const;
    // 0 for an AM word, 1 for a PM word (the locale's or English, any letter case, "A.M."
    // and "P.M." too), nothing otherwise.
    std::optional<int> AmPmOfWord(std::string_view word) const;

private:
    std::array<std::string, 2> m_AmPmWords;
    std::array<std::string, 12> m_LocalMonthNames;
};

// How a group of a detection pattern is read.
enum class TGroupRole {
    None, Year4, Year2, Century, YearInCentury, Month, MonthWord, Day, Hour, Minute, Second,
    Fraction, AmPm, ZoneHour, ZoneMinute
};

// What the parser knows about one native format of the detection table.
struct TDateFormatInfo {
    std::string Native;
    int TableIndex = -1;               // row of the detection table
    std::vector<TGroupRole> Roles;     // role of capture group i+1
    bool HasDate = false;
    bool HasTime = false;
    bool HasFraction = false;
};

class TDateFormatParser {
public:
    TDateFormatParser();
    virtual ~TDateFormatParser() = default;
    TDateFormatParser(const TDateFormatParser&) = delete;
    TDateFormatParser& operator=(const TDateFormatParser&) = delete;

    virtual std::string ClassName() const { return "TDateFormatParser"; }

    // Virtual operations in their fixed order.
    virtual void InitConvertFormats() {}
    virtual void ConvertValue() {}
    virtual void AdjustValue() {}
    // Native format → database format; the base returns the text unchanged.
    virtual std::string TranslateFormat(std::string_view native) const;
    // Database format of a value: the translation of its detected format, or DefaultDbFormat.
    virtual std::string DetectDbFormat(std::string_view value);
    // The database format written as the second argument of the string-to-date call; the field
    // type is not used. Empty when no string-to-date call is to be written (the value is then
    // already in its canonical form, see NormalizeValue).
    virtual std::string DbFormatOf(std::string_view format, int fieldType = 0) const;

    // Native format of the value or "Cannot Detect"; empties the word caches first.
    std::string Detect(std::string_view value);
    std::string DefaultDbFormat() const { return TranslateFormat("yyyy-mm-dd hh24:mi:ss"); }
    // Native format of a column from its sample rows (the non-empty cells): the common format of
    // the cells (CommonFormat) when there is one, else the last cell's; "CANNOT DETECT" when
    // there is nothing to look at.
    std::string DetectColumnFormat(const TSampleRows& rows, std::size_t column);
    // Database format of a column from its usable (non-empty, not "N/A") cells: the translated
    // common format when there is one, else the last cell's; DefaultDbFormat when that cannot be
    // detected.
    std::string DetectColumnDbFormat(const TSampleRows& rows, std::size_t column);
    // The native format that reads every value as a real date or time, when each value has a
    // detectable format: of those formats, the one the last value detects, else the first in the
    // detection table. Empty when no single format reads them all (the values mix notations) or
    // a value is not detected. Null tokens and null words are left out. "25/12/2024" and
    // "01/02/2024" give "dd/mm/yyyy".
    std::string CommonFormat(const std::vector<std::string_view>& values);

    // Value text for the string-to-date call with DbFormatOf(format). An empty value is returned
    // unchanged. "detect per record" and "Auto Detect" values, ISODate values and values with more
    // than six fraction digits are rewritten into their canonical text (see DbDateValue).
    // Throws EConvertError for a value that matches its format but is no real date or time.
    std::string NormalizeValue(std::string_view value, std::string_view format);

    // Date-time of a value in a native format; 1900-01-01 00:00:00 when the value does not fit the
    // format's pattern. Throws EConvertError when the parts form no valid date and time.
    TDateTimeValue ParseDateTime(std::string_view value, std::string_view nativeFormat);

    // "ISODate" (any case) inside the format becomes "yyyy-mm-ddThh24:mi:ss.fffTZR"; then translated.
    std::string IsoDateFormat(std::string_view format) const;

    void ClearWordCaches();

    // Canonical value for the database (see TDbDateValue). `format` is a native format, a
    // database format of the table (compared case-sensitively: "%m" and "%M" differ), "ISODate",
    // an Excel format, "Auto Detect" or "detect per record" (both: detected from the value).
    // Empty, blank and null-token values ("-", "--", "N/A", "null", "(null)") give kind Null.
    // Throws EConvertError naming the value and format when the value does not fit the format,
    // is no real date or time, or the format is not one of the above (see IsCanonicalFormat).
    TDbDateValue DbDateValue(std::string_view value, std::string_view format);
    // The same into `out`, reusing its buffer.
    void DbDateValue(std::string_view value, std::string_view format, TDbDateValue& out);
    // True when DbDateValue can read values of this format (false for free-form database formats
    // a user typed in, which only the server's string-to-date function can read).
    bool IsCanonicalFormat(std::string_view format) const;

    // Texts offered for date fields: "Auto Detect" followed by the database formats, table order.
    const std::vector<std::string>& FormatChoices() const { return m_FormatChoices; }
    // Native format of a database format (case-sensitive); the later table entry wins.
    std::optional<std::string> NativeOfDbFormat(std::string_view dbFormat) const;
    // Detection pattern of a native format (empty when it has none).
    std::string_view PatternOf(std::string_view nativeFormat) const;
    // Natives whose values are rewritten by ConvertValue.
    const std::vector<std::string>& ConvertFormats() const { return m_ConvertFormats; }

    TDateLocaleTranslator& Translator() { return *m_Translator; }
    // Replaces the locale words (tests, or a user's own words).
    void SetTranslator(std::unique_ptr<TDateLocaleTranslator> translator);
    TDateFormatDetector& Detector() { return m_Detector; }

    // The value-rewriting steps; they work on ValueText with ResolvedFormat.
    void TranslateMonthWords();
    void TranslateAmPm();
    void UnwrapIsoDate();
    void StripTimeZone();
    void DropDayOfWeek();

    // State of the NormalizeValue call in progress.
    const std::string& ValueText() const { return m_ValueText; }
    const std::string& ResolvedFormat() const { return m_ResolvedFormat; }
    const std::string& RequestedFormat() const { return m_RequestedFormat; }

protected:
    // Fills every table from the detection table; each most-derived constructor calls it so that
    // the tables use its TranslateFormat and InitConvertFormats.
    void Initialize();

    std::string m_ValueText;
    std::string m_ResolvedFormat;
    std::string m_RequestedFormat;
    std::vector<std::string> m_ConvertFormats;
    std::vector<std::string> m_MonthWordFormats;
    std::vector<std::string> m_AmPmWordFormats;

private:
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using TMap = std::unordered_map<std::string, int, THash, std::equal_to<>>;

    const TDateFormatInfo* InfoOfNative(std::string_view native) const;
    // Reads a prepared (trimmed, upper-cased, dequoted) value with the info's pattern; false when
    // the pattern does not match. Throws EConvertError for impossible parts.
    bool ReadParts(const TDateFormatInfo& info, std::string_view prepared, TDateTimeValue& out,
                   std::string_view value, std::string_view format);
    void ReadExcel(int kind, std::string_view value, TDbDateValue& out);
    void ReadIsoDate(std::string_view value, std::string_view format, TDbDateValue& out);
    bool ReadDetected(std::string_view value, std::string_view format, TDbDateValue& out);
    // The format reads the value (prepared as the detector does) as a real date or time.
    bool ReadsPrepared(const TDateFormatInfo& info, std::string_view prepared, std::string_view value);
    void Emit(const TDateFormatInfo& info, const TDateTimeValue& v, TDbDateValue& out) const;
    void ExcelConversion();

    std::unique_ptr<TDateLocaleTranslator> m_Translator;
    TDateFormatDetector m_Detector;
    std::vector<TDateFormatInfo> m_Infos;              // one per table row
    TMap m_FormatIndex;                                // native → info index
    TMap m_DbToNative;                                 // database format → info index (last wins)
    std::unordered_map<std::string, std::vector<int>, THash, std::equal_to<>> m_DbToNatives;  // all
    std::unordered_map<std::string, std::string, THash, std::equal_to<>> m_TokenPatterns;
    std::vector<std::string> m_FormatChoices;
    std::array<std::string, 5> m_CanonicalDbFormats;   // date, time, date-time, with fraction, time with fraction
    std::string m_Prepared;                            // scratch of the prepared value
    TRegexMatch m_Scratch;                             // scratch of the zone match
};

}  // namespace ostrella
