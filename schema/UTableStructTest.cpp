/*
 * Exercises TTableStruct's sampling paths on small hand-made samples: field-type inference, format
 * detection for a database run, formats and number fields for script output, and number notations.
 * Several tests run one sample through more than one path to check that the paths agree. Others
 * cover the errors for fields beyond the sample and for a field without a type, and what Clear
 * resets.
 */
#include "schema/UTableStruct.h"

#include <gtest/gtest.h>

#include "util/UErrors.h"

namespace ostrella {
namespace {

// Builds a one-column sample with one single-cell row per value.
TSampleRows OneColumn(const std::vector<std::string>& values) {
    TSampleRows rows;
    for (const auto& v : values) rows.push_back({v});
    return rows;
}

struct TInferCase {
    const char* label;
    std::vector<std::string> values;
    TFieldType expected;
};
class InferFieldType : public testing::TestWithParam<TInferCase> {};
// The field is looked up as "C" to exercise case-insensitive lookup of "c". Comparing names makes
// a failure print the type names.
TEST_P(InferFieldType, HoldsEverySampledValue) {
    TTableStruct table;
    table.FieldNames.Add("c");
    table.ReadSourceSampleForFieldTypes(OneColumn(GetParam().values));
    EXPECT_EQ(FieldTypeName(table.GetFieldType("C")), FieldTypeName(GetParam().expected));
}
// Skipped cells ("N/A", "n/a", empty) are ignored, and a column of only skipped cells keeps its
// initial ftString. One impossible date (2021-02-30) or one word turns a date column into text.
// Six-digit and small numbers stay numbers, and a whole number beyond 64 bits becomes ftFloat.
INSTANTIATE_TEST_SUITE_P(
    Samples, InferFieldType,
    testing::Values(
        TInferCase{"integers", {"1", "2", "3"}, ftInteger},
        TInferCase{"integer_and_decimal", {"1", "2.5"}, ftFloat},
        TInferCase{"text_among_numbers", {"1", "2.5", "abc"}, ftString},
        TInferCase{"beyond_32_bits", {"9876543210", "12"}, ftLargeint},
        TInferCase{"beyond_64_bits", {"123456789012345678901234567890", "1"}, ftFloat},
        TInferCase{"skipped_cells_between_numbers", {"N/A", "", "4", "n/a", "5"}, ftInteger},
        TInferCase{"only_skipped_cells", {"N/A", "", "n/a"}, ftString},
        TInferCase{"long_text_wins_over_dates", {"2021-03-04", std::string(300, 'x')}, ftMemo},
        TInferCase{"dates_with_milliseconds", {"2021-03-04 10:11:12.345", "2021-03-05 01:02:03.000"}, ftTimeStamp},
        TInferCase{"dates_without_fractions", {"2021-03-04 10:11:12", "2021-12-31 23:59:59"}, ftDateTime},
        TInferCase{"dates_in_mixed_notations", {"2021-03-04", "04/05/2021", "Mar 4, 2021", "12.03.2021"}, ftDateTime},
        TInferCase{"impossible_date", {"2021-03-04", "2021-02-30"}, ftString},
        TInferCase{"date_and_word", {"2021-03-04", "soon"}, ftString},
        TInferCase{"times_of_day", {"10:11:12", "23:59:59"}, ftTime},
        TInferCase{"eight_digit_dates", {"20200115", "20211231"}, ftDateTime},
        TInferCase{"small_numbers_are_no_excel_dates", {"1", "42"}, ftInteger},
        TInferCase{"decimals_are_no_excel_dates", {"3.14", "2.5"}, ftFloat},
        TInferCase{"six_digits", {"123456", "654321"}, ftInteger},
        TInferCase{"leading_zeros_stay_text", {"007", "012"}, ftString},
        TInferCase{"zero_and_fraction", {"0", "0.5", "-0.25"}, ftFloat},
        TInferCase{"exponents", {"1.5e3", "2E-4"}, ftFloat}),
    [](const auto& param) { return std::string(param.param.label); });

// With no rows every field stays ftString, and ReadSourceSample changes no format, so auto
// detection is still needed.
TEST(TableStructSample, NoRowsLeavesEveryFieldTextAndFormatsAlone) {
    TTableStruct table;
    table.FieldNames.Add("a");
    table.FieldNames.Add("b");
    table.DateFormats.SetValue("a", "Auto Detect");
    table.ReadSourceSampleForFieldTypes({});
    EXPECT_EQ(table.GetFieldTypeNames().Lines(), (std::vector<std::string>{"a=ftString", "b=ftString"}));
    table.ReadSourceSample({});
    EXPECT_EQ(table.DateFormats.Value("a"), "Auto Detect");
    EXPECT_TRUE(table.NeedReadSourceSample());
}

// Four fields are checked against a two-column sample. The type and script paths stop at the first
// field beyond it, "extra" at 2. ReadSourceSample checks only auto-detect fields, so it fails at
// "more" at 3.
TEST(TableStructSample, FieldBeyondTheSampleColumnsFailsNamingIt) {
    TTableStruct table;
    for (const char* name : {"a", "b", "extra", "more"}) table.FieldNames.Add(name);
    table.DateFormats.SetValue("more", "auto detect");
    const TSampleRows rows = {{"1", "x"}, {"2", "y"}};
    // Returns the error text, or "no error" when the call returns normally.
    const auto message = [&](auto&& call) -> std::string {
        try {
            call();
        } catch (const EOstrellaError& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(message([&] { table.ReadSourceSampleForFieldTypes(rows); }),
              "TTableStruct.ReadSourceSampleForFieldTypes, FieldName: extra FieldIndex: 2 >  Source Column Count: 2 - 1");
    EXPECT_EQ(message([&] { table.ReadSourceSampleForToFile(rows); }),
              "TTableStruct.ReadSourceSampleForToFile, FieldName: extra FieldIndex: 2 >  Source Column Count: 2 - 1");
    table.DateFormats.SetValue("more", "auto detect");  // script sampling emptied the formats
    EXPECT_EQ(message([&] { table.ReadSourceSample(rows); }),
              "TTableStruct.ReadSourceSample, FieldName: more FieldIndex: 3 >  Source Column Count: 2 - 1");
}

TEST(TableStructSample, FieldTypeNamesAndDateFields) {
    TTableStruct table;
    for (const char* name : {"Price", "Day", "Name"}) table.FieldNames.Add(name);
    table.ReadSourceSampleForFieldTypes({{"1.5", "2021-01-02", "x"}, {"2", "2021-01-03", "y"}});
    EXPECT_EQ(table.GetFieldTypeNames().Lines(),
              (std::vector<std::string>{"Price=ftFloat", "Day=ftDateTime", "Name=ftString"}));
    // Lookup ignores case, and an unknown field is no date field.
    EXPECT_TRUE(table.IsDateField("day"));
    EXPECT_FALSE(table.IsDateField("Price"));
    EXPECT_FALSE(table.IsDateField("missing"));
    // The single decimal of "1.5" gives maxScale 1.
    EXPECT_EQ(table.SampleStats.at("Price").maxScale, 1U);

    // A field added after sampling has no type, so GetFieldTypeNames throws.
    table.FieldNames.Add("Untyped");
    try {
        table.GetFieldTypeNames();
        FAIL() << "no error";
    } catch (const EOstrellaError& e) {
        EXPECT_STREQ(e.what(), "Item not found");
    }
}

TEST(TableStructSample, AutoDetectFormatsForADatabaseRun) {
    TTableStruct table;
    table.SetDBType("Mysql");
    for (const char* name : {"a", "b", "mixed", "word", "fixed"}) table.FieldNames.Add(name);
    table.DateFormats.SetValue("a", "Auto Detect");
    table.DateFormats.SetValue("b", "auto detect");
    table.DateFormats.SetValue("mixed", "AUTO DETECT");
    table.DateFormats.SetValue("word", "auto detect");
    table.DateFormats.SetValue("fixed", "%d.%m.%Y");
    // Column b has one usable value after "N/A", mixed holds dates that no single format reads,
    // and word holds no dates at all. fixed is no auto-detect entry, so it keeps its format.
    const TSampleRows rows = {{"2021-03-04 10:11:12", "N/A", "2021-03-04", "abc", "x"},
                              {"2021-03-05 10:11:12", "12.03.2021", "04/05/2021", "def", "y"}};
    table.ReadSourceSample(rows);
    EXPECT_EQ(table.DateFormats.Value("a"), "%Y-%m-%d %H:%i:%s");
    EXPECT_EQ(table.DateFormats.Value("b"), "%d.%m.%Y");
    EXPECT_EQ(table.DateFormats.Value("mixed"), "detect per record");
    EXPECT_EQ(table.DateFormats.Value("word"), "%Y-%m-%d %H:%i:%s");  // the default format
    EXPECT_EQ(table.DateFormats.Value("fixed"), "%d.%m.%Y");
    // Every auto-detect entry was replaced, so no further sampling is needed.
    EXPECT_FALSE(table.NeedReadSourceSample());
}

TEST(TableStructSample, DatesAndNumbersForScriptOutput) {
    TTableStruct table;
    for (const char* name : {"day", "amount", "serial", "name", "ym"}) table.FieldNames.Add(name);
    // The stale "old" entries must vanish, since script sampling refills both lists.
    table.DateFormats.SetValue("old", "yyyy");
    table.NumberFields.Add("old");
    table.ReadSourceSampleForToFile({{"2021-03-04", "1.5", "42", "x", "202103"}, {"2021-03-05", "2e3", "43", "y", "202104"}});
    // With no SetDBType the generic parser translates, giving "yyyy-mm-dd".
    EXPECT_EQ(table.DateFormats.Lines(), (std::vector<std::string>{"day=yyyy-mm-dd"}));
    // 202103 has no sample date format, so ym counts as a number; name is neither a date nor a
    // number.
    EXPECT_EQ(table.NumberFields.Items(), (std::vector<std::string>{"amount", "serial", "ym"}));
}

// Day-first values side by side with ambiguous ones: every path takes the one format that reads
// them all, so 01/02/2024 is the first of February everywhere.
TEST(TableStructSample, DayFirstColumnHasOneFormatOnEveryPath) {
    const TSampleRows rows = OneColumn({"25/12/2024", "01/02/2024", "13/01/2024", "03/04/2024"});
    TTableStruct run;
    run.SetDBType("Mysql");
    run.FieldNames.Add("d");
    run.DateFormats.SetValue("d", "Auto Detect");
    run.ReadSourceSample(rows);
    EXPECT_EQ(run.DateFormats.Value("d"), "%d/%m/%Y");

    // Beside another column, with an empty value, ten rows as a source samples them.
    TTableStruct wide;
    wide.SetDBType("Mysql");
    wide.FieldNames.Add("id");
    wide.FieldNames.Add("d");
    wide.DateFormats.SetValue("d", "Auto Detect");
    // The id column puts d at position 1, and the empty sixth value is skipped.
    TSampleRows tenRows;
    int id = 0;
    for (const char* v : {"25/12/2024", "01/02/2024", "13/01/2024", "03/04/2024", "05/06/2024", "", "28/02/2024",
                          "01/03/2024", "02/03/2024", "03/03/2024"})
        tenRows.push_back({std::to_string(++id), v});
    wide.ReadSourceSample(tenRows);
    EXPECT_EQ(wide.DateFormats.Value("d"), "%d/%m/%Y");

    // Script output also gets MySQL notation, because SetDBType chose the parser that translates.
    TTableStruct script;
    script.SetDBType("Mysql");
    script.FieldNames.Add("d");
    script.ReadSourceSampleForToFile(rows);
    EXPECT_EQ(script.DateFormats.Value("d"), "%d/%m/%Y");

    // Without SetDBType the generic parser reports its native notation, dd/mm/yyyy, and the type
    // path calls the column ftDateTime.
    TTableStruct proposal;
    proposal.FieldNames.Add("d");
    const auto column = proposal.DetectDateColumn(rows, 0);
    ASSERT_TRUE(column.has_value());
    EXPECT_EQ(column->nativeFormat, "dd/mm/yyyy");
    proposal.ReadSourceSampleForFieldTypes(rows);
    EXPECT_EQ(FieldTypeName(proposal.GetFieldType("d")), "ftDateTime");

    // ISO 8601 stamps with fractions of different lengths, and without one: each read as it is.
    TTableStruct iso;
    iso.SetDBType("Mysql");
    iso.FieldNames.Add("t");
    iso.DateFormats.SetValue("t", "Auto Detect");
    // Three fraction lengths, one of them none, share no single format, so the column is detected
    // per record. The type path sees fractions and picks ftTimeStamp.
    iso.ReadSourceSample(OneColumn({"2024-03-10T12:00:00.123456Z", "2024-03-10T12:00:00.5Z", "2024-03-10T12:00:00Z"}));
    EXPECT_EQ(iso.DateFormats.Value("t"), "detect per record");
    iso.ReadSourceSampleForFieldTypes(OneColumn({"2024-03-10T12:00:00.123456Z", "2024-03-10T12:00:00.5Z"}));
    EXPECT_EQ(FieldTypeName(iso.GetFieldType("t")), "ftTimeStamp");
}

TEST(TableStructSample, NumberNotationsComeFromTheWholeSample) {
    TTableStruct table;
    for (const char* name : {"us", "eu", "sci", "hex", "flag", "text", "beyond"}) table.FieldNames.Add(name);
    // The third row mixes empty, "N/A", "-" and plain values. With six cells per row, the seventh
    // field, beyond, gets no notation.
    table.ReadSourceSample({{"1,299", "1.299,00", "1E3", "1A", "true", "abc"},
                            {"12,500.75", "45,00", "250", "FF", "1", "x"},
                            {"", "N/A", "-", "10", "0", "y"}});
    const auto name = [&](const char* field) { return NumberNotationName(table.NumberNotations.at(field)); };
    EXPECT_EQ(name("us"), NumberNotationName(TNumberNotation::DecimalPoint));
    EXPECT_EQ(name("eu"), NumberNotationName(TNumberNotation::DecimalComma));
    EXPECT_EQ(name("sci"), NumberNotationName(TNumberNotation::Decimal));
    EXPECT_EQ(name("hex"), NumberNotationName(TNumberNotation::Hex));
    EXPECT_EQ(name("flag"), NumberNotationName(TNumberNotation::Decimal));
    EXPECT_EQ(name("text"), NumberNotationName(TNumberNotation::Undecided));
    EXPECT_EQ(table.NumberNotations.count("beyond"), 0U);  // no column of the sample
    // Clear also empties the notations.
    table.Clear();
    EXPECT_TRUE(table.NumberNotations.empty());

    // Script sampling decides notations too: "1,5" beside "2" reads as decimal comma.
    TTableStruct script;
    script.FieldNames.Add("amount");
    script.ReadSourceSampleForToFile({{"1,5"}, {"2"}});
    EXPECT_EQ(NumberNotationName(script.NumberNotations.at("amount")), NumberNotationName(TNumberNotation::DecimalComma));
}

TEST(TableStructLifecycle, ClearEmptiesEverythingAndResetsTheLoadType) {
    TTableStruct table;
    table.FieldNames.Add("a");
    table.SetFieldType("a", ftInteger);
    table.DateFormats.SetValue("a", "x");
    table.Schema = "s";
    table.TableName = "t";
    table.UpdateKey = "a";
    table.LoadType = "Append";
    table.Clear();
    EXPECT_TRUE(table.FieldNames.Empty());
    EXPECT_FALSE(table.HasFieldTypes());
    EXPECT_TRUE(table.DateFormats.Empty());
    EXPECT_EQ(table.Schema + table.TableName + table.UpdateKey, "");
    EXPECT_EQ(table.LoadType, "Replace");
    // With the field types gone, the lookup falls back to ftUnknown.
    EXPECT_EQ(table.GetFieldType("a"), ftUnknown);
}

}  // namespace
}  // namespace ostrella
