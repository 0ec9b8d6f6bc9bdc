/*
 * Tests enCryption, which turns text into a string of digits and back. From the cases here, each
 * byte becomes three digits and a shuffled ten-digit key is appended, so n bytes encode to 3n+10
 * digits, and decoding maps each digit back through that key. Failures return an empty string and
 * write log lines, which are checked through a temporary program folder.
 */
#include "core/enCryption.h"
#include "TempProgramFolder.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace tolvex;

namespace {

// True when the text holds each of the ten digits exactly once; for example 9876543210 sorts to
// 0123456789.
bool isKey(const std::string& tail) {
    std::string sorted = tail;
    std::sort(sorted.begin(), sorted.end());
    return sorted == "0123456789";
}

TEST(EnCryption, RoundTripsAndKeepsTheStoredFormat) {
    TempProgramFolder folder;
    const std::string texts[] = {"a",           "member01",
                                 "P@ss w0rd!~", std::string("\x01\x09\x1f", 3),
                                 "abc\x7f",     std::string(200, 'z')};
    for (const auto& text : texts) {
        enCryption codec;
        std::string stored = codec.CodeEncryption(text);
        // Worked: "member01" has 8 bytes, giving 8*3+10 = 34 digits.
        ASSERT_EQ(stored.size(), text.size() * 3 + 10) << text;
        EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), ::isdigit)) << stored;
        // The last ten digits are the key drawn for this encoding.
        EXPECT_TRUE(isKey(stored.substr(stored.size() - 10))) << stored;
        // A fresh codec decodes it, so the key travels inside the string and nothing from the
        // encoding codec is needed.
        EXPECT_EQ(enCryption().CodeDecryption(stored), text);
    }
    EXPECT_TRUE(folder.logLines().empty());
}

TEST(EnCryption, DecodesFormsMadeWithAKnownKey) {
    TempProgramFolder folder;
    // "A" is 065, reversed 560; through the identity key it stays 560.
    EXPECT_EQ(enCryption().CodeDecryption("5600123456789"), "A");
    // Through the key 9876543210: 5->4, 6->3, 0->9.
    EXPECT_EQ(enCryption().CodeDecryption("4399876543210"), "A");
    // "Hi": 072 105 -> "072105" reversed "501270".
    EXPECT_EQ(enCryption().CodeDecryption("5012700123456789"), "Hi");
}

TEST(EnCryption, EachEncodingDrawsANewKey) {
    enCryption codec;
    std::string first = codec.CodeEncryption("secret");
    std::string second, third;
    second = codec.CodeEncryption("secret");
    third = enCryption().CodeEncryption("secret");
    // Keys are drawn at random and two draws may match, so the test asks only that not all three
    // agree, and that the later ones still decode.
    EXPECT_FALSE(first == second && second == third);
    EXPECT_EQ(enCryption().CodeDecryption(second), "secret");
    EXPECT_EQ(enCryption().CodeDecryption(third), "secret");
}

TEST(EnCryption, EmptyTextEncodesEmptyWithoutLogLine) {
    TempProgramFolder folder;
    // Empty in, empty out, and unlike the failures below no log line.
    EXPECT_EQ(enCryption().CodeEncryption(""), "");
    EXPECT_TRUE(folder.logLines().empty());
}

TEST(EnCryption, ShortFormsDecodeEmptyWithOneLogLine) {
    // None of these holds ten digits, so there is no key to read; each decodes to empty and logs
    // one line in its own folder.
    for (const char* form : {"", "0", "123456789"}) {
        TempProgramFolder folder;
        EXPECT_EQ(enCryption().CodeDecryption(form), "") << form;
        auto lines = folder.logLines();
        ASSERT_EQ(lines.size(), 1u) << form;
        EXPECT_NE(lines[0].find("[CertRandomXOR---] \t"), std::string::npos) << lines[0];
    }
}

TEST(EnCryption, CharacterOutsideTheSingleByteSetEncodesEmptyWithOneLogLine) {
    // Each of these holds a character that takes more than one byte in UTF-8; any such character
    // makes the whole encoding empty with one log line.
    for (const char* text : {"홍길동", "abc가", "caf\xC3\xA9"}) {
        TempProgramFolder folder;
        EXPECT_EQ(enCryption().CodeEncryption(text), "") << text;
        auto lines = folder.logLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("[CertRandomXOR---] \t"), std::string::npos);
    }
}

TEST(EnCryption, EncodedCharacterMissingFromTheKeyLogsTwoLines) {
    TempProgramFolder folder;
    // x is not a key digit, so the lookup logs first with the key and the missing character, then
    // the decode logs its own line and returns empty.
    EXPECT_EQ(enCryption().CodeDecryption("56x0123456789"), "");
    auto lines = folder.logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[0] [FindFromRandom---TargetString : 0123456789 FindData : x] "
                            "\t암호화모듈랜덤수 위치찾는함수오류"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("[CertRandomXOR---] \t"), std::string::npos);
}

TEST(EnCryption, HandEditedFormsAlwaysAnswerAText) {
    TempProgramFolder folder;
    // 999 -> code above any character; a length that is not a multiple of three; a key with
    // a repeated digit; letters in the key.
    const char* forms[] = {"9990123456789", "56000123456789",    "5601123456789",
                           "560abcdefghij", "00000000000000000", "0123456789"};
    for (const char* form : forms) {
        std::string text = enCryption().CodeDecryption(form);
        (void)text; // any text will do; it must not fail
    }
    // Of those forms, the out-of-range code decodes to ? and a form that is only a key decodes to
    // empty text.
    EXPECT_EQ(enCryption().CodeDecryption("9990123456789"), "?");
    EXPECT_EQ(enCryption().CodeDecryption("0123456789"), "");
}

} // namespace
