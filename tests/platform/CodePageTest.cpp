#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

using namespace tolvex;

namespace {

TEST(CodePage, RecognisesUtf8) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ascii", true},
        {"홍길동", true},
        {"\xC8\xAB\xB1\xE6\xB5\xBF", false}, // 홍길동 in CP949
        {"\xC0\xAF", false},                 // overlong
        {"\xED\xA0\x80", false},             // surrogate
        {"\xEA\xB0", false},                 // cut short
        {"\xF0\x9F\x98\x80", true},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(isValidUtf8(text), valid) << text;
}

TEST(CodePage, ConvertsKoreanBothWays) {
    EXPECT_EQ(cp949ToUtf8("\xC8\xAB\xB1\xE6\xB5\xBF"), "홍길동");
    EXPECT_EQ(utf8ToCp949("홍길동 A1"), "\xC8\xAB\xB1\xE6\xB5\xBF A1");
    // A syllable outside KS X 1001 exists in CP949's extension.
    auto extended = utf8ToCp949("똠");
    ASSERT_TRUE(extended);
    EXPECT_EQ(cp949ToUtf8(*extended), "똠");
    EXPECT_FALSE(utf8ToCp949("\xF0\x9F\x98\x80")); // no emoji in CP949
    EXPECT_FALSE(cp949ToUtf8("\xC8"));             // lead byte without trail
}

struct Conversion {
    const char* from;
    const char* to;
    std::string text;
};

// More directions than a thread keeps converters for, stateful ones among them (a byte-order
// mark, shift sequences), and inputs that fail half-way.
const Conversion kConversions[] = {
    {"UTF-8", "CP949", "홍길동 A1"},
    {"CP949", "UTF-8", "\xC8\xAB\xB1\xE6\xB5\xBF"},
    {"CP949", "UTF-8", "\xC8\xAB\xC8"},
    {"UTF-8", "UTF-16LE", "가A"},
    {"UTF-16LE", "UTF-8", std::string("\x00\xAC\x41\x00", 4)},
    {"UTF-8", "UTF-16", "가A"},
    {"UTF-8", "ISO-2022-KR", "A가B"},
    {"UTF-8", "ISO-2022-KR", "가\xFF"},
    {"UTF-8", "ISO-2022-KR", "A"},
    {"UTF-8", "EUC-KR", "똠"},
    {"UTF-8", "JOHAB", "한글"},
    {"UTF-8", "UTF-32", "가"},
    {"UTF-8", "ISO-8859-1", "é가"},
    {"UTF-8", "ISO-8859-1", "é"},
    {"UTF-8", "NO-SUCH-ENCODING", "a"},
};

// What a converter opened for the one conversion gives: the first use in a new thread.
std::optional<std::string> freshConversion(const Conversion& c) {
    std::optional<std::string> out;
    std::thread([&] { out = convertEncoding(c.text, c.from, c.to); }).join();
    return out;
}

// Converters kept between calls give what a new one gives, whatever they converted before
// and in however many threads.
TEST(CodePage, AConversionGivesTheSameWhateverCameBefore) {
    std::vector<std::optional<std::string>> expected;
    for (const Conversion& c : kConversions)
        expected.push_back(freshConversion(c));
    EXPECT_EQ(expected[0], std::string("\xC8\xAB\xB1\xE6\xB5\xBF A1"));
    EXPECT_EQ(expected[1], std::string("홍길동"));
    EXPECT_EQ(expected[2], std::nullopt);
    EXPECT_EQ(expected.back(), std::nullopt);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (std::size_t t = 0; t < mismatches.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round)
                for (std::size_t i = 0; i < std::size(kConversions); ++i) {
                    // Each thread in its own order.
                    std::size_t k = (i * (2 * t + 1) + round) % std::size(kConversions);
                    const Conversion& c = kConversions[k];
                    if (convertEncoding(c.text, c.from, c.to) != expected[k])
                        ++mismatches[t];
                }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(mismatches.size(), 0));
}

struct LegacyCase {
    const char* text; // as the file means it
    bool writtenInCp949;
};

class LegacyText : public ::testing::TestWithParam<LegacyCase> {};

// Korean syllables whose code-page bytes are also valid UTF-8 ("짱" is C2 AF, UTF-8 of "¯")
// are read as Korean; Korean written in UTF-8 stays UTF-8.
TEST_P(LegacyText, IsReadAsTheFileMeantIt) {
    const auto& c = GetParam();
    std::string bytes = c.text;
    if (c.writtenInCp949) {
        auto legacy = utf8ToCp949(c.text);
        ASSERT_TRUE(legacy) << c.text;
        bytes = *legacy;
    }
    EXPECT_EQ(decodeLegacyText(bytes), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyText,
    ::testing::Values(LegacyCase{"홍길동", true},              // not UTF-8 at all
                      LegacyCase{"/data/짱.mdb", true},        // look-alike: "/data/¯.mdb"
                      LegacyCase{"치킨", true},                // look-alike: "ġŲ"
                      LegacyCase{"D:\\회\\트 홍화.mdb", true}, // look-alikes among ASCII
                      LegacyCase{"킴", true},                  // look-alike: "Ŵ"
                      LegacyCase{"홍길동", false}, LegacyCase{"회원목록", false},
                      LegacyCase{"C:\\Users\\홍길동\\매장.mdb", false},
                      LegacyCase{"바다", false}, // UTF-8 that also decodes as CP949
                      LegacyCase{"길구", false}, // ... even to two common syllables
                      LegacyCase{"서버\\SQL 2008", false}, LegacyCase{"plain", false}));

TEST(CodePage, LookAlikeBytesAreValidUtf8) {
    for (const char* word : {"/data/짱.mdb", "치킨", "킴"}) {
        auto legacy = utf8ToCp949(word);
        ASSERT_TRUE(legacy);
        EXPECT_TRUE(isValidUtf8(*legacy)) << word;
    }
    EXPECT_EQ(*utf8ToCp949("짱"), "\xC2\xAF");
}

TEST(CodePage, ByteOrderMarkMeansUtf8) {
    EXPECT_EQ(decodeLegacyText("\xEF\xBB\xBF\xC2\xAF"), "\xEF\xBB\xBF\xC2\xAF");
}

TEST(CodePage, CutsWithoutSplittingACharacter) {
    EXPECT_EQ(cutUtf8("abc", 5), "abc");
    EXPECT_EQ(cutUtf8("a가나", 4), "a가");
    EXPECT_EQ(cutUtf8("a가나", 3), "a");
    EXPECT_EQ(cutUtf8("가", 2), "");
}

} // namespace
