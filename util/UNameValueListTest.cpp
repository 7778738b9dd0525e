// Tests of the name lists.
#include "util/UNameValueList.h"

#include <gtest/gtest.h>

namespace ostrella {
namespace {

using TLines = std::vector<std::string>;

TEST(NameValueListTest, LooksUpNamesWithoutRegardToCase) {
    TNameValueList list;
    list.SetValue("OrderDate", "yyyy-mm-dd");
    list.SetValue("Größe", "10");
    // The three names cover ASCII with capitals, a non-ASCII name whose key must also match
    // "GRÖSSE", and an accented upper-case name.
    list.SetValue("ÉTÉ", "summer");
    const std::pair<const char*, const char*> cases[] = {
        {"orderdate", "yyyy-mm-dd"}, {"ORDERDATE", "yyyy-mm-dd"}, {"OrderDate", "yyyy-mm-dd"},
        {"GRÖSSE", "10"},            {"größe", "10"},             {"été", "summer"},
        {"order", ""},               {"", ""},
    };
    for (const auto& [name, value] : cases) {
        EXPECT_EQ(list.Value(name), value) << name;
        // A non-empty expected value means the name must be found; "order" is only a prefix of
        // "orderdate" and "" matches no key, so both yield the empty text and Contains false.
        EXPECT_EQ(list.Contains(name), *value != '\0') << name;
    }
    // "ÉTÉ" was the third name set, so its index is 2 whatever case is asked.
    EXPECT_EQ(list.IndexOfName("été"), 2);
    EXPECT_EQ(list.IndexOfName("missing"), -1);
}

TEST(NameValueListTest, RespectsCaseWhenAsked) {
    TNameValueList list(TNameCase::Respect);
    list.SetValue("Name", "1");
    // Under Respect these are two distinct names, so the second call appends instead of
    // overwriting.
    list.SetValue("name", "2");
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Value("Name"), "1");
    EXPECT_EQ(list.Value("name"), "2");
    EXPECT_EQ(list.Find("NAME"), nullptr);
}

TEST(NameValueListTest, SettingKeepsPlaceAndTakesLatestSpelling) {
    TNameValueList list;
    list.SetValue("a", "1");
    list.SetValue("B", "2");
    list.SetValue("c", "3");
    // "b" gives the key of "B", so the value changes in place at index 1 and the spelling becomes
    // "b".
    list.SetValue("b", "20");
    EXPECT_EQ(list.Lines(), (TLines{"a=1", "b=20", "c=3"}));
}

TEST(NameValueListTest, EmptyValueRemovesTheName) {
    TNameValueList list;
    for (const char* name : {"a", "b", "c", "d"}) list.SetValue(name, name);
    list.SetValue("B", "");
    // Removing an absent name with an empty value must leave the list untouched.
    list.SetValue("missing", "");
    EXPECT_EQ(list.Lines(), (TLines{"a=a", "c=c", "d=d"}));
    // Positions after the removed entry still resolve.
    EXPECT_EQ(list.IndexOfName("d"), 2);
    EXPECT_EQ(list.Value("C"), "c");
    // Removal at index 0 moves "d" from 2 to 1, and a later SetValue of "a" appends at the end
    // rather than taking its old place.
    list.Remove("A");
    EXPECT_EQ(list.Lines(), (TLines{"c=c", "d=d"}));
    EXPECT_EQ(list.IndexOfName("D"), 1);
    list.SetValue("a", "again");
    EXPECT_EQ(list.Lines(), (TLines{"c=c", "d=d", "a=again"}));
}

TEST(NameValueListTest, SetLineSplitsAtFirstEquals) {
    TNameValueList list;
    const std::pair<const char*, TLines> cases[] = {
        {"session=a.xif", {"session=a.xif"}},
        {"sql=select a=1", {"session=a.xif", "sql=select a=1"}},
        {"no equals sign", {"session=a.xif", "sql=select a=1"}},
        {"SESSION=", {"sql=select a=1"}},
        {"=value", {"sql=select a=1", "=value"}},
    };
    // Cases run in order on one list, each expecting the list as it stands after its own line: a
    // line without "=" changes nothing, "SESSION=" removes "session" regardless of case, and
    // "=value" adds an entry with an empty name.
    for (const auto& [line, expected] : cases) {
        list.SetLine(line);
        EXPECT_EQ(list.Lines(), expected) << line;
    }
}

TEST(NameValueListTest, ComparesAndClears) {
    TNameValueList a, b;
    a.SetValue("x", "1");
    b.SetValue("x", "1");
    EXPECT_TRUE(a == b);
    // Same key with a new spelling, so b holds "X=1" and equality, which compares spelling, fails.
    b.SetValue("X", "1");
    EXPECT_FALSE(a == b);  // the spelling differs
    // The copy holds its own entries and index, so adding "y" leaves a with one pair.
    TNameValueList copy = a;
    copy.SetValue("y", "2");
    EXPECT_EQ(a.Count(), 1u);
    EXPECT_EQ(copy.Value("Y"), "2");
    a.Clear();
    EXPECT_TRUE(a.Empty());
    EXPECT_EQ(a.Find("x"), nullptr);
}

TEST(StringListTest, IndexOfFindsFirstEqualTextWithoutRegardToCase) {
    // "ALPHA" duplicates "Alpha" once case is ignored, so every case of alpha resolves to index 0
    // while each item keeps its own spelling.
    TStringList list{"Alpha", "beta", "ALPHA", "Ünïcode"};
    const std::pair<const char*, std::ptrdiff_t> cases[] = {
        {"alpha", 0}, {"ALPHA", 0}, {"BETA", 1}, {"ünÏCODE", 3}, {"gamma", -1}, {"", -1},
    };
    for (const auto& [text, index] : cases) EXPECT_EQ(list.IndexOf(text), index) << text;
    EXPECT_EQ(list[2], "ALPHA");  // texts keep their spelling
}

TEST(StringListTest, IndexFollowsEdits) {
    TStringList list{"a", "b", "c"};
    list.Delete(0);
    EXPECT_EQ(list.IndexOf("c"), 1);
    EXPECT_EQ(list.IndexOf("a"), -1);
    list.Insert(0, "z");
    EXPECT_EQ(list.IndexOf("b"), 1);
    // Replacing "b" by "B2" drops the old key from the rebuilt index.
    list.Set(1, "B2");
    EXPECT_EQ(list.IndexOf("b"), -1);
    EXPECT_EQ(list.IndexOf("b2"), 1);
    list.Add("z");
    // The added "z" at index 3 duplicates index 0, which keeps the key.
    EXPECT_EQ(list.IndexOf("Z"), 0);
    EXPECT_EQ(list.Items(), (TLines{"z", "B2", "c", "z"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_FALSE(list.Contains("z"));
}

TEST(StringListTest, RespectsCaseWhenAsked) {
    TStringList list({"Abc"}, TNameCase::Respect);
    EXPECT_EQ(list.IndexOf("Abc"), 0);
    EXPECT_EQ(list.IndexOf("abc"), -1);
}

}  // namespace
}  // namespace ostrella
