#include "source/UXmlByteSource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "source/UPackedTestFiles.h"
#include "testsupport/UTestSupport.h"
#include "util/UErrors.h"

namespace ostrella {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

const std::string& Text() {
    // About 4.3 MiB that packs poorly, so that even the packed file spans several pieces of the
    // file; not a whole number of pieces.
    static const std::string text = test::PoorlyPackingRecords(7000, 640, 7);
    return text;
}

// Text() packed as `kind`, packed once for every test (xz and 7z pack slowly).
const std::string& PackedText(const std::string& kind) {
    static const test::TTempDir dir;
    static std::map<std::string, std::string> packed;
    auto found = packed.find(kind);
    if (found == packed.end()) {
        const auto path = dir.Path() / ("r." + kind);
        test::WritePacked(path, kind, {{"r.xml", Text()}});
        found = packed.emplace(kind, test::ReadFileBytes(path)).first;
    }
    return found->second;
}

// What one reading saw: its bytes, and its error (empty when it reached the end).
struct TReading {
    std::string bytes;
    std::string error;
    std::vector<int64_t> offsets;  // FileOffset after every read
};

// Reads with requests of odd sizes, as the text window asks for whatever room it has.
TReading ReadOddSizes(TXmlByteSource& source) {
    static const size_t kSizes[] = {1, 7, 4093, 65536, kMiB + 3, 300000};
    TReading reading;
    std::string buffer(kMiB + 3, '\0');
    for (size_t i = 0;; ++i) {
        const size_t n = source.Read(buffer.data(), kSizes[i % std::size(kSizes)]);
        if (n == 0) break;
        reading.bytes.append(buffer.data(), n);
        reading.offsets.push_back(source.FileOffset());
    }
    return reading;
}

// Reads whole pieces of 1 MiB, keeping the bytes read before an error.
TReading ReadPieces(TXmlByteSource& source) {
    TReading reading;
    std::string buffer(kMiB, '\0');
    try {
        for (;;) {
            const size_t n = source.Read(buffer.data(), buffer.size());
            if (n == 0) break;
            reading.bytes.append(buffer.data(), n);
        }
    } catch (const EConvertError& e) {
        reading.error = e.what();
    }
    return reading;
}

class XmlByteSourceReadAhead : public testing::TestWithParam<std::string> {};

// Unpacked on a thread of its own, a packed file gives the very bytes, checksums and offsets of
// the reading in the calling thread, and a second reading checks against the first.
TEST_P(XmlByteSourceReadAhead, SameBytesAsReadDirectly) {
    test::TTempDir dir;
    const auto path = dir.Write("r.xml.packed", PackedText(GetParam())).string();
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
    ASSERT_GT(size, static_cast<int64_t>(kMiB)) << "the packed file must span several pieces";

    TByteLedger direct;
    TXmlByteSource plainReading(path, &direct, false);
    EXPECT_FALSE(plainReading.ReadsAhead());
    const TReading expected = ReadOddSizes(plainReading);
    ASSERT_EQ(expected.bytes.size(), Text().size());
    ASSERT_TRUE(expected.bytes == Text());
    EXPECT_TRUE(direct.complete);

    TByteLedger ahead;
    TXmlByteSource aheadReading(path, &ahead, false, true);
    EXPECT_TRUE(aheadReading.ReadsAhead());
    const TReading got = ReadOddSizes(aheadReading);
    EXPECT_EQ(got.bytes.size(), Text().size());
    EXPECT_TRUE(got.bytes == Text());
    EXPECT_TRUE(ahead.complete);
    EXPECT_EQ(ahead.pieces, direct.pieces);
    EXPECT_EQ(aheadReading.FileOffset(), plainReading.FileOffset());
    for (size_t i = 1; i < got.offsets.size(); ++i) EXPECT_GE(got.offsets[i], got.offsets[i - 1]);
    EXPECT_LE(got.offsets.back(), size);

    // The second pass of an import: read ahead again, checked against the first reading.
    TXmlByteSource checking(path, &ahead, true, true);
    EXPECT_TRUE(ReadPieces(checking).bytes == Text());
}

// Text of a whole number of pieces: the file's last pieces (a zip's directory, a gzip trailer)
// may be read after the last byte was handed over; they are in the ledger all the same.
TEST_P(XmlByteSourceReadAhead, WholePiecesLedgerAsReadDirectly) {
    test::TTempDir dir;
    const std::string text = Text().substr(0, 2 * kMiB);
    const auto path = (dir.Path() / "r.xml.packed").string();
    test::WritePacked(path, GetParam(), {{"r.xml", text}});
    TByteLedger direct;
    TXmlByteSource plainReading(path, &direct, false);
    ASSERT_TRUE(ReadPieces(plainReading).bytes == text);
    TByteLedger ahead;
    {
        TXmlByteSource aheadReading(path, &ahead, false, true);
        EXPECT_TRUE(ReadPieces(aheadReading).bytes == text);
    }
    EXPECT_TRUE(ahead.complete);
    EXPECT_EQ(ahead.pieces, direct.pieces);
    TXmlByteSource checking(path, &ahead, true, true);
    const TReading second = ReadPieces(checking);
    EXPECT_EQ(second.error, "");
    EXPECT_TRUE(second.bytes == text);
}

INSTANTIATE_TEST_SUITE_P(Kinds, XmlByteSourceReadAhead, testing::Values("gzip", "bzip2", "xz", "zstd", "zip", "7z"),
                         [](const testing::TestParamInfo<std::string>& p) { return p.param; });

TEST(XmlByteSourceReadAheadPlain, PlainFileIsReadDirectly) {
    test::TTempDir dir;
    const auto path = dir.Write("r.xml", "<r><o/></r>").string();
    TXmlByteSource source(path, nullptr, false, true);
    EXPECT_FALSE(source.ReadsAhead());
    EXPECT_EQ(ReadPieces(source).bytes, "<r><o/></r>");
}

struct TDamageCase {
    std::string name;
    std::string kind;
    int64_t cut;   // bytes cut off the end (0: none)
    int64_t flip;  // the byte flipped, from the middle (< 0: none)
};
void PrintTo(const TDamageCase& c, std::ostream* os) { *os << c.name; }

class XmlByteSourceReadAheadDamaged : public testing::TestWithParam<TDamageCase> {};

// An error of the unpacking thread is raised in the reading thread after the same bytes as when
// read directly, with the same message (naming the file and the offset).
TEST_P(XmlByteSourceReadAheadDamaged, SameErrorAfterTheSameBytes) {
    const TDamageCase& c = GetParam();
    test::TTempDir dir;
    const auto path = dir.Path() / "bad.xml.packed";
    std::string bytes = PackedText(c.kind);
    if (c.cut > 0) bytes.resize(bytes.size() - static_cast<size_t>(c.cut));
    if (c.flip >= 0) bytes[bytes.size() / 2 + static_cast<size_t>(c.flip)] ^= 0x55;
    dir.Write("bad.xml.packed", bytes);

    auto reading = [&](bool readAhead) {
        try {
            TXmlByteSource source(path.string(), nullptr, false, readAhead);
            return ReadPieces(source);
        } catch (const EConvertError& e) {
            return TReading{{}, e.what(), {}};
        }
    };
    const TReading direct = reading(false);
    const TReading ahead = reading(true);
    const std::string start = "File \"" + path.string() + "\" can not be unpacked (" + c.kind + "): ";
    EXPECT_EQ(direct.error.substr(0, start.size()), start) << direct.error;
    EXPECT_EQ(ahead.error, direct.error);
    EXPECT_EQ(ahead.bytes.size(), direct.bytes.size());
    EXPECT_TRUE(ahead.bytes == direct.bytes);
    // A cut stream gives the text up to the cut; a damaged one may hand over damaged bytes before
    // its checksum finds the damage.
    if (c.cut > 0) {
        EXPECT_TRUE(Text().compare(0, ahead.bytes.size(), ahead.bytes) == 0);
    }
}

INSTANTIATE_TEST_SUITE_P(All, XmlByteSourceReadAheadDamaged,
                         testing::Values(TDamageCase{"TruncatedGzip", "gzip", 2000, -1},
                                         TDamageCase{"TruncatedBzip2", "bzip2", 2000, -1},
                                         TDamageCase{"TruncatedXz", "xz", 2000, -1},
                                         TDamageCase{"TruncatedZstd", "zstd", 2000, -1},
                                         TDamageCase{"DamagedGzip", "gzip", 0, 0},
                                         TDamageCase{"DamagedBzip2", "bzip2", 0, 0},
                                         TDamageCase{"DamagedXz", "xz", 0, 0},
                                         TDamageCase{"DamagedZstd", "zstd", 0, 0}),
                         [](const testing::TestParamInfo<TDamageCase>& p) { return p.param.name; });

// A reading given up midway (a stop, an error of the text) ends the unpacking thread with it,
// whether the thread waits for room or is unpacking.
TEST(XmlByteSourceReadAheadStop, GivingUpMidwayEndsTheThread) {
    test::TTempDir dir;
    const auto path = (dir.Path() / "r.xml.bz2").string();
    test::WritePacked(path, "bzip2", {{"r.xml", Text() + Text() + Text()}});
    for (size_t read : {size_t{0}, size_t{1}, kMiB, 5 * kMiB}) {
        SCOPED_TRACE(read);
        TByteLedger ledger;
        {
            TXmlByteSource source(path, &ledger, false, true);
            std::string buffer(read, '\0');
            size_t got = 0;
            while (got < read) {
                const size_t n = source.Read(buffer.data() + got, read - got);
                ASSERT_GT(n, 0u);
                got += n;
            }
            EXPECT_TRUE(buffer == (Text() + Text()).substr(0, read));
        }
        // Joined: the ledger is no longer written to, and the reading did not reach the end.
        EXPECT_FALSE(ledger.complete);
    }
}

// A reading that takes the head of a file and stops has not seen the whole file, even when its
// unpacking thread reached the end: the ledger is complete only once the reading has.
TEST(XmlByteSourceReadAheadStop, LedgerCompleteOnlyWhenTheReadingEnds) {
    test::TTempDir dir;
    const std::string text = "<r><o>1</o></r>\n";
    const auto path = (dir.Path() / "r.xml.gz").string();
    test::WritePacked(path, "gzip", {{"r.xml", text}});
    TByteLedger ledger;
    {
        TXmlByteSource source(path, &ledger, false, true);
        std::string buffer(text.size(), '\0');
        // Handed over in one piece, after its thread met the end.
        ASSERT_EQ(source.Read(buffer.data(), buffer.size()), text.size());
        EXPECT_EQ(buffer, text);
    }
    EXPECT_FALSE(ledger.complete);
    TXmlByteSource source(path, &ledger, false, true);
    EXPECT_EQ(ReadPieces(source).bytes, text);
    EXPECT_TRUE(ledger.complete);
}

}  // namespace
}  // namespace ostrella
