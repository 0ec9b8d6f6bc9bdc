#include "platform/CodePage.h"

#include <gtest/gtest.h>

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
