#include "CodePage.h"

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

TEST(CodePage, LegacyTextIsReadAsKoreanOnlyWhenNotUtf8) {
    EXPECT_EQ(decodeLegacyText("\xC8\xAB\xB1\xE6\xB5\xBF"), "홍길동");
    EXPECT_EQ(decodeLegacyText("홍길동"), "홍길동");
}

TEST(CodePage, CutsWithoutSplittingACharacter) {
    EXPECT_EQ(cutUtf8("abc", 5), "abc");
    EXPECT_EQ(cutUtf8("a가나", 4), "a가");
    EXPECT_EQ(cutUtf8("a가나", 3), "a");
    EXPECT_EQ(cutUtf8("가", 2), "");
}

} // namespace
