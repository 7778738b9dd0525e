/*
 * Runs the scanner over a table of small XML texts. For each case the test checks whether the scan
 * is refused, then the container flag, then the record texts cut out of the returned spans. A
 * separate test checks the list of record names kept when every child is a record.
 */
#include "source/UXmlRecordScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrella {
namespace {

struct TScanCase {
    std::string name;
    std::string xml;
    std::vector<std::string> path;
    std::string record;
    // The text of every record found; empty with `refused` when the tree must be built.
    std::vector<std::string> records;
    bool refused = false;
    // containerFound defaults to true and is checked only for scans that are not refused.
    bool containerFound = true;
};

class XmlRecordScanner : public testing::TestWithParam<TScanCase> {};

TEST_P(XmlRecordScanner, FindsRecordsOrRefuses) {
    const TScanCase& c = GetParam();
    TXmlRecordScanner scanner(c.path, c.record);
    bool scanned = scanner.Scan(c.xml);
    ASSERT_EQ(scanned, !c.refused);
    // After a refusal the outputs carry no answer, so nothing more is compared.
    if (c.refused) return;
    EXPECT_EQ(scanner.ContainerFound(), c.containerFound);
    std::vector<std::string> texts;
    // A span runs from the record's '<' to one past its closing '>', so end - begin is the record
    // text length; for "<p/>" that is 4.
    for (const TXmlSpan& span : scanner.Records()) texts.push_back(c.xml.substr(span.begin, span.end - span.begin));
    EXPECT_EQ(texts, c.records);
}

// The last argument names each test after its case name, which therefore has to be unique and a
// valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Texts, XmlRecordScanner,
    testing::Values(
        TScanCase{"ChildrenOfTheRoot", "<?xml version='1.0'?>\n<r>\n <o a='1'>x</o>\n <p/>\n <O/>\n</r>\n", {}, "o",
                  {"<o a='1'>x</o>", "<O/>"}},
        TScanCase{"FirstMatchingContainerOnly", "<s><c><o>1</o></c><C><o>2</o></C></s>", {"c"}, "o", {"<o>1</o>"}},
        TScanCase{"NestedNamesAreNotRecords", "<r><o><o>in</o></o><x><o/></x></r>", {}, "o", {"<o><o>in</o></o>"}},
        TScanCase{"MarkupInsideCommentsCdataAndValues",
                  "<!DOCTYPE r [<!ENTITY e \"]>\"> <!-- ] > -->]>\n<r><!-- <o>no</o> --><o v='a>b' w=\"<\"><![CDATA[</o><o>]]></o>"
                  "<?pi <o> ?></r>",
                  {},
                  "o",
                  {"<o v='a>b' w=\"<\"><![CDATA[</o><o>]]></o>"}},
        TScanCase{"EveryChildWhenNoRecordName", "<r><a/><b>t</b></r>", {}, "", {"<a/>", "<b>t</b>"}},
        TScanCase{"MissingContainer", "<r><a/></r>", {"b"}, "o", {}, false, false},
        TScanCase{"MismatchedTags", "<r><o></p></r>", {}, "o", {}, true},
        TScanCase{"EndTagLongerThanTheOpenName", "<r><o></oo></r>", {}, "o", {}, true},
        TScanCase{"EndTagShorterThanTheOpenName", "<r><oo></o></r>", {}, "oo", {}, true},
        TScanCase{"EndTagWithBlanksBeforeItsClose", "<r><o>1</o \n ></r >", {}, "o", {"<o>1</o \n >"}},
        TScanCase{"EndTagCutAtTheEnd", "<r><o/></r", {}, "o", {}, true},
        TScanCase{"Truncated", "<r><o>1</o><o>", {}, "o", {}, true},
        TScanCase{"TwoTopLevelElements", "<r/><r/>", {}, "o", {}, true},
        TScanCase{"TextOutsideTheRoot", "<r/>tail", {}, "o", {}, true},
        TScanCase{"UnquotedAttribute", "<r><o a=1/></r>", {}, "o", {}, true},
        TScanCase{"AttributesWithoutSpace", "<r><o a='1'b='2'/></r>", {}, "o", {}, true},
        // A lookup by name meets attributes before children, and text nodes under their kind names.
        TScanCase{"ContainerAttributeNamedLikeTheRecord", "<r o='x'><o/></r>", {}, "o", {}, true},
        TScanCase{"ChainAttributeNamedLikeTheNextItem", "<r c='x'><c><o/></c></r>", {"c"}, "o", {}, true},
        TScanCase{"KindNameAsRecordName", "<r>text</r>", {}, "CharData", {}, true},
        TScanCase{"NoRoot", "<!-- nothing -->", {}, "o", {}, true}),
    [](const testing::TestParamInfo<TScanCase>& p) { return p.param.name; });

// Root r and container c form the chain, so with an empty record name all three children are
// records. Their names are listed in document order with the repeated a kept.
TEST(XmlRecordScannerNames, ListsEveryChildName) {
    TXmlRecordScanner scanner({"c"}, "");
    std::string xml = "<r><c><a/><b/><a/></c></r>";
    ASSERT_TRUE(scanner.Scan(xml));
    EXPECT_EQ(scanner.RecordNames(), (std::vector<std::string_view>{"a", "b", "a"}));
}

}  // namespace
}  // namespace ostrella
