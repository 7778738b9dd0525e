// Date format matchers: the per-destination policy that preselects a date format for a target
// field from sample rows and offers the format choices.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "values/UDateFormatParser.h"

namespace ostrella {

class TDateFormatMatcher {
public:
    // `parser` is not owned and must outlive the matcher; it may be null.
    explicit TDateFormatMatcher(TDateFormatParser* parser = nullptr) : m_Parser(parser) {}
    virtual ~TDateFormatMatcher() = default;

    // Virtual operations in their fixed order.
    virtual TDateFormatParser* Parser() { return m_Parser; }
    virtual std::string MatchFormat(std::size_t column, const TSampleRows& rows);
    virtual bool IsEnabled() const { return false; }
    virtual bool AppliesTo(std::string_view fieldName) const;

protected:
    TDateFormatParser* m_Parser;
};

// For a destination table. The table description lives above this layer, so it is reached
// through two callbacks set by the destination options: its parser (the MySQL parser once the
// database kind is known) and whether a field has a date or time type.
class TTableDateFormatMatcher : public TDateFormatMatcher {
public:
    TTableDateFormatMatcher(std::function<TDateFormatParser*()> parser,
                            std::function<bool(std::string_view fieldName)> isDateField);

    TDateFormatParser* Parser() override;
    // DetectColumnDbFormat of the parser (empty without a parser).
    std::string MatchFormat(std::size_t column, const TSampleRows& rows) override;
    bool IsEnabled() const override { return true; }
    bool AppliesTo(std::string_view fieldName) const override;

private:
    std::function<TDateFormatParser*()> m_ParserOf;
    std::function<bool(std::string_view)> m_IsDateField;
};

// For file destinations: applies to every field; Excel formats, "yyyymm" and undetectable
// columns get no format.
class TFileDateFormatMatcher : public TDateFormatMatcher {
public:
    explicit TFileDateFormatMatcher(TDateFormatParser* parser) : TDateFormatMatcher(parser) {}

    std::string MatchFormat(std::size_t column, const TSampleRows& rows) override;
    bool IsEnabled() const override { return true; }
    bool AppliesTo(std::string_view) const override { return true; }
};

// The format to preselect for a field: empty when there is no matcher, it is not enabled, does not
// apply to the field or has no parser; otherwise its MatchFormat.
std::string MatchDateFormat(TDateFormatMatcher* matcher, std::string_view fieldName, std::size_t column,
                            const TSampleRows& rows);

// The parser's format choices, or an empty list when there is no matcher or parser.
std::vector<std::string> DateFormatChoices(TDateFormatMatcher* matcher);

}  // namespace ostrella
