// Tests of loading big files: the two halves read at once, the lines counted on the way, and the
// UTF-8 check split over two cores, which must answer exactly as one pass would.
#include "source/UXmlDom.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "source/UFileLineCountCache.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"
#include "util/UTxtFileLineCounter.h"

namespace ostrella {
namespace {

// A well-formed text of about `size` bytes, of lines of two-byte characters, so that any offset
// is as likely a character's second byte as its first.
std::string BigText(size_t size) {
    std::string text = "<r>\n";
    const std::string line = "<v>" + [] {
        std::string s;
        for (int i = 0; i < 60; ++i) s += "\xC3\xA9";  // é
        return s;
    }() + "</v>\n";
    while (text.size() + line.size() < size) text += line;
    return text + "</r>";  // no line break at the end: the last line counts too
}

TEST(FileBytes, BigFileIsReadWholeAndItsLinesAreCountedOnTheWay) {
    test::TTempDir dir;
    const std::string text = BigText((size_t{33} << 20) + 12345);
    const auto path = dir.Write("big.xml", text);
    const int64_t countsBefore = TFileLineCountCache::CountsTaken();
    TFileBytes bytes = TFileBytes::Read(path);
    ASSERT_EQ(bytes.Size(), text.size());
    EXPECT_TRUE(std::string_view(bytes.Data(), bytes.Size()) == text);
    EXPECT_EQ(bytes.Data()[bytes.Size()], '\0');
    EXPECT_EQ(TFileLineCountCache::GetLineCount(path), CountLines(path));
    EXPECT_EQ(TFileLineCountCache::CountsTaken(), countsBefore);  // served from the read
}

TEST(FileBytes, AFileChangedAfterItsReadIsCountedAnew) {
    test::TTempDir dir;
    const auto path = dir.Write("small.xml", "<r>\n<v/>\n</r>\n");
    TFileBytes::Read(path);
    EXPECT_EQ(TFileLineCountCache::GetLineCount(path), 3);
    dir.Write("small.xml", "<r>\n<v/>\n<v/>\n</r>\n");
    EXPECT_EQ(TFileLineCountCache::GetLineCount(path), 4);
}

// Where the UTF-8 check of a big text splits it, and a bad byte placed around there.
struct TBadByteCase {
    const char* label;
    long offsetFromMiddle;  // where the bad byte goes, from the middle of the text
    bool secondBadFarBehind;  // another bad byte near the end, which must not be the one reported
};

class BigFileUtf8 : public testing::TestWithParam<TBadByteCase> {};

TEST_P(BigFileUtf8, TheFirstBadByteIsReportedWherePassesSplit) {
    test::TTempDir dir;
    std::string text = BigText((size_t{33} << 20) + 777);
    const size_t at = text.size() / 2 + static_cast<size_t>(GetParam().offsetFromMiddle);
    // A character whose second byte is broken is reported at its first.
    const size_t bad = (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80 ? at - 1 : at;
    text[at] = '\xFF';
    if (GetParam().secondBadFarBehind) text[text.size() - 20] = '\xFE';
    const auto path = dir.Write("bad.xml", text);
    try {
        TXmlDocument::LoadFromFile(path);
        FAIL() << "loaded";
    } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "File \"" + path.string() + "\" is not valid UTF-8 text: bad byte sequence at offset " +
                                             std::to_string(bad) + ".");
    }
}

INSTANTIATE_TEST_SUITE_P(Places, BigFileUtf8,
                         testing::Values(TBadByteCase{"well_before_the_middle", -5000, true},
                                         TBadByteCase{"just_before_the_middle", -1, true},
                                         TBadByteCase{"at_the_middle", 0, false},
                                         TBadByteCase{"just_after_the_middle", 1, false},
                                         TBadByteCase{"after_the_middle", 3, true},
                                         TBadByteCase{"far_after_the_middle", 100000, false}),
                         [](const auto& p) { return std::string(p.param.label); });

// A text whose middle byte is the second byte of a character loads like any other.
TEST(BigFileUtf8, ACharacterAcrossTheMiddleIsNoFault) {
    test::TTempDir dir;
    std::string text = BigText((size_t{33} << 20) + 1);
    if ((static_cast<unsigned char>(text[text.size() / 2]) & 0xC0) != 0x80) text.insert(0, " ");
    ASSERT_EQ(static_cast<unsigned char>(text[text.size() / 2]) & 0xC0, 0x80);
    const auto path = dir.Write("good.xml", text);
    auto doc = TXmlDocument::LoadFromFile(path);
    EXPECT_EQ(doc->Text().size(), text.size());
}

}  // namespace
}  // namespace ostrella
