/*
 * Exercises IniFile_WR, which reads or writes one key of the settings file Tolvex.INI in a
 * temporary program folder. It answers the trimmed value, "OK" after a write, or "0" for anything
 * missing, empty, failed or in an unknown mode. Each test makes its own TempProgramFolder, so
 * files and log lines never carry over between tests. Reads cover line endings, letter case, byte
 * order marks, quotes, NUL bytes and legacy-encoded files. Writes cover in-place replacement,
 * truncation, line breaks in values and paths that are not regular files.
 */
#include "TempProgramFolder.h"
#include "TestHelpers.h"
#include "core/InstallSettings.h"
#include "core/basEnvironment.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tolvex;

namespace {

// One read scenario: the file's bytes (null for no file at all), the section and key asked for,
// and the exact answer expected.
struct ReadCase {
    const char* fileContent;
    const char* section;
    const char* key;
    const char* expected;
};

class IniFileRead : public ::testing::TestWithParam<ReadCase> {};

// A null fileContent leaves the folder without Tolvex.INI, so the first case reads from a missing
// file; the empty value argument plays no part in mode "R".
TEST_P(IniFileRead, AnswersTrimmedValueOrZero) {
    TempProgramFolder folder;
    const auto& c = GetParam();
    if (c.fileContent)
        folder.writeFile("Tolvex.INI", c.fileContent);
    EXPECT_EQ(IniFile_WR(c.section, c.key, "", "R"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileRead,
    ::testing::Values(
        ReadCase{nullptr, "POS", "PROGRAM_ID", "0"}, // no file at all
        ReadCase{"[POS]\r\nPROGRAM_ID=2\r\n", "POS", "PROGRAM_ID", "2"},
        ReadCase{"[POS]\r\nOTHER=2\r\n", "POS", "PROGRAM_ID", "0"},         // missing key
        ReadCase{"[POS]\r\nPROGRAM_ID=\r\n", "POS", "PROGRAM_ID", "0"},     // empty value
        ReadCase{"[POS]\r\nPROGRAM_ID=    \r\n", "POS", "PROGRAM_ID", "0"}, // only blanks
        ReadCase{"[POS]\r\nPROGRAM_ID=0\r\n", "POS", "PROGRAM_ID", "0"},
        ReadCase{"[POS]\r\nPROGRAM_ID=  6  \r\n", "POS", "PROGRAM_ID", "6"}, // trimmed
        ReadCase{"[pos]\nprogram_id=3\n", "POS", "PROGRAM_ID", "3"},         // letter case, LF only
        ReadCase{"[A]\r\nK=1\r\n[B]\r\nK=2\r\n", "B", "K", "2"},             // right section
        ReadCase{"[A]\r\nK=1\r\n", "B", "K", "0"},                           // other section only
        ReadCase{"[A]\r\nK=\"  quoted  \"\r\n", "A", "K", "quoted"},         // quotes dropped
        ReadCase{"[VANTOR]\r\nDBSERVERIP=서버\\SQL 2008\r\n", "VANTOR", "DBSERVERIP",
                 "서버\\SQL 2008"},
        ReadCase{"\xEF\xBB\xBF[POS]\r\nPROGRAM_ID=5\r\n", "POS", "PROGRAM_ID", "5"})); // BOM

TEST(IniFileWR, NulCharactersInTheValueAreRemoved) {
    TempProgramFolder folder;
    // The explicit length of 14 keeps the NUL between "ab" and "cd"; built from the bare literal,
    // the string would stop at it.
    folder.writeFile("Tolvex.INI", std::string("[A]\r\nK=ab\0cd\r\n", 14));
    EXPECT_EQ(IniFile_WR("A", "K", "", "R"), "abcd");
}

// Sections and keys match without regard to letter case, and a replaced key keeps its place and
// its first spelling. The lowercase write on the fourth call changes only DBSERVERIP's value, and
// the sections stay in the order first written.
TEST(IniFileWR, WriteCreatesFileSectionAndKeyAndReplacesInPlace) {
    TempProgramFolder folder;
    EXPECT_EQ(IniFile_WR("VANTOR", "DBSERVERIP", "10.0.0.5", "W"), "OK");
    EXPECT_EQ(IniFile_WR("VANTOR", "ENCRYPTION", "1", "W"), "OK");
    EXPECT_EQ(IniFile_WR("POS", "PROGRAM_ID", "1", "W"), "OK");
    EXPECT_EQ(IniFile_WR("vantor", "dbserverip", "(local)", "W"), "OK");
    EXPECT_EQ(folder.readFile("Tolvex.INI"),
              "[VANTOR]\r\nDBSERVERIP=(local)\r\nENCRYPTION=1\r\n[POS]\r\nPROGRAM_ID=1\r\n");
    EXPECT_EQ(IniFile_WR("VANTOR", "DBSERVERIP", "", "R"), "(local)");
}

// Each value holds non-ASCII text or a backslash, and must read back byte for byte right after
// being written, so neither side's encoding step may alter it.
TEST(IniFileWR, TextWrittenByTheProgramReadsBackUnchanged) {
    TempProgramFolder folder;
    for (const char* value : {"/data/회원목록/짱.mdb", "서버\\SQL 2008", "짱 and ¯"}) {
        ASSERT_EQ(IniFile_WR("LUMORAPOS", "DBFILEPATH", value, "W"), "OK");
        EXPECT_EQ(IniFile_WR("LUMORAPOS", "DBFILEPATH", "", "R"), value);
    }
}

TEST(IniFileWR, AWriteLeavesTheOtherKeysOfAFileWithByteOrderMarksReadingAsBefore) {
    TempProgramFolder folder;
    // An editor that adds its mark to a file that already had one.
    folder.writeFile("Tolvex.INI", "\xEF\xBB\xBF\xEF\xBB\xBF[VANTOR]\r\nDBSERVERIP=10.0.0.5\r\n");
    // Two marks in a row come before the first section; the read taken before the write is the
    // reference that the read after it must match.
    const std::string before = IniFile_WR("VANTOR", "DBSERVERIP", "", "R");
    ASSERT_EQ(IniFile_WR("POS", "PROGRAM_ID", "1", "W"), "OK");
    EXPECT_EQ(IniFile_WR("VANTOR", "DBSERVERIP", "", "R"), before);
    EXPECT_EQ(before, "10.0.0.5");
}

// Writing an empty value answers "OK" and keeps the "MDBPASSWORD=" line, yet a read of it answers
// "0", the same as a missing key.
TEST(IniFileWR, EmptyTextWrittenReadsAsZeroButKeyStays) {
    TempProgramFolder folder;
    IniFile_WR("LUMORAPOS", "MDBPASSWORD", "secret", "W");
    EXPECT_EQ(IniFile_WR("LUMORAPOS", "MDBPASSWORD", "", "W"), "OK");
    EXPECT_EQ(IniFile_WR("LUMORAPOS", "MDBPASSWORD", "", "R"), "0");
    EXPECT_NE(folder.readFile("Tolvex.INI").find("MDBPASSWORD=\r\n"), std::string::npos);
}

TEST(IniFileWR, OtherModesAnswerZeroAndTouchNothing) {
    TempProgramFolder folder;
    folder.writeFile("Tolvex.INI", "[POS]\r\nPROGRAM_ID=2\r\n");
    // Only exactly "R" and "W" are modes; lowercase, empty and combined strings all answer "0",
    // and the unchanged file proves none of them wrote the "9".
    for (const char* mode : {"r", "w", "", "RW", "X"}) {
        EXPECT_EQ(IniFile_WR("POS", "PROGRAM_ID", "9", mode), "0") << mode;
    }
    EXPECT_EQ(folder.readFile("Tolvex.INI"), "[POS]\r\nPROGRAM_ID=2\r\n");
}

// Bytes in the old code page are converted on read, and any write saves the whole file in UTF-8.
// The untouched EXCELFILEPATH line therefore changes its bytes but still reads the same.
TEST(IniFileWR, LegacyKoreanCodePageFileIsReadAndRewrittenInUtf8) {
    TempProgramFolder folder;
    // "[VANTOR]" / EXCELFILEPATH=C:\회원목록\ written by the old program in CP949.
    folder.writeFile("Tolvex.INI",
                     "[VANTOR]\r\nEXCELFILEPATH=C:\\\xC8\xB8\xBF\xF8\xB8\xF1\xB7\xCF\\\r\n");
    EXPECT_EQ(IniFile_WR("VANTOR", "EXCELFILEPATH", "", "R"), "C:\\회원목록\\");
    EXPECT_EQ(IniFile_WR("VANTOR", "ENCRYPTION", "1", "W"), "OK");
    EXPECT_EQ(folder.readFile("Tolvex.INI"),
              "[VANTOR]\r\nEXCELFILEPATH=C:\\회원목록\\\r\nENCRYPTION=1\r\n");
    EXPECT_EQ(IniFile_WR("VANTOR", "EXCELFILEPATH", "", "R"), "C:\\회원목록\\");
}

// Worked numbers: the value is 1 + 400 × 3 = 1201 bytes. A cut at 1023 would leave 1022 bytes
// after the "a", which is 340 whole characters and 2 stray bytes, so the read keeps 1 + 340 × 3 =
// 1021 bytes. Plain ASCII has no such boundary and keeps all 1023.
TEST(IniFileWR, LongValueIsCutAt1023BytesWithoutSplittingACharacter) {
    TempProgramFolder folder;
    std::string value = "a";
    for (int i = 0; i < 400; ++i)
        value += "가"; // 3 bytes each: byte 1023 falls inside a character
    ASSERT_EQ(IniFile_WR("A", "K", value, "W"), "OK");
    std::string read = IniFile_WR("A", "K", "", "R");
    EXPECT_EQ(read.size(), 1u + 340u * 3u);
    EXPECT_EQ(read, value.substr(0, read.size()));

    std::string ascii(1500, 'x');
    IniFile_WR("A", "L", ascii, "W");
    EXPECT_EQ(IniFile_WR("A", "L", "", "R"), std::string(1023, 'x'));
}

// Both the write and the later read fail on the directory, and each adds one log line with the
// "[0]" prefix and the file's path; hence exactly two lines.
TEST(IniFileWR, FailedWriteAnswersZero) {
    TempProgramFolder folder;
    // A folder where the file should be: nothing can be written there.
    std::filesystem::create_directory(folder.iniPath());
    EXPECT_EQ(IniFile_WR("POS", "PROGRAM_ID", "1", "W"), "0");
    EXPECT_EQ(IniFile_WR("POS", "PROGRAM_ID", "", "R"), "0");
    // One line for each refused access, naming the file.
    const auto lines = folder.logLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_NE(line.find("[0] [Tolvex_Upload---IniFile_WR] \t"), std::string::npos) << line;
        EXPECT_NE(line.find(folder.iniPath()), std::string::npos) << line;
    }
}

// The FIFO has no writer, so a blocking open would never return. runInChild's code tells the
// outcome: 2 for a wrong answer, 3 for a wrong line count.
TEST(IniFileWR, FifoAtTheSettingsPathFailsAtOnceWithOneLogLine) {
    TempProgramFolder folder;
    ASSERT_EQ(::mkfifo(folder.iniPath().c_str(), 0600), 0);
    // In a child with a deadline: before, the read waited for a writer forever.
    int code = tolvex::testing::runInChild([&] {
        if (IniFile_WR("POS", "PROGRAM_ID", "", "R") != "0")
            return 2;
        return folder.logLines().size() == 1 ? 0 : 3;
    });
    EXPECT_EQ(code, 0);
}

// soapHost reads TolvexSite.ini. When that path is a FIFO, it must answer its default host and
// port and log one line naming the file; the codes 2 and 3 tell which check failed.
TEST(InstallSettings, FifoAtTheSiteFileGivesTheDefaultAtOnceWithOneLogLine) {
    TempProgramFolder folder;
    ASSERT_EQ(::mkfifo(folder.file("TolvexSite.ini").c_str(), 0600), 0);
    int code = tolvex::testing::runInChild([&] {
        if (soapHost() != "127.0.0.1:8731")
            return 2;
        const auto lines = folder.logLines();
        if (lines.size() != 1 || lines[0].find("TolvexSite.ini") == std::string::npos)
            return 3;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

// Valid UTF-8 alone does not settle the file's encoding here: the legacy reading wins, and a later
// write saves the file as UTF-8 text that reads the same.
TEST(IniFileWR, LegacyFileWhoseKoreanLooksLikeUtf8IsReadAsKorean) {
    TempProgramFolder folder;
    // "/data/짱.mdb" in CP949: "짱" is C2 AF, which is also UTF-8 for "¯".
    folder.writeFile("Tolvex.INI", "[LUMORAPOS]\r\nDBFILEPATH=/data/\xC2\xAF.mdb\r\n");
    EXPECT_EQ(IniFile_WR("LUMORAPOS", "DBFILEPATH", "", "R"), "/data/짱.mdb");
    EXPECT_EQ(IniFile_WR("LUMORAPOS", "DB_KIND", "False", "W"), "OK");
    EXPECT_EQ(folder.readFile("Tolvex.INI"),
              "[LUMORAPOS]\r\nDBFILEPATH=/data/짱.mdb\r\nDB_KIND=False\r\n");
    EXPECT_EQ(IniFile_WR("LUMORAPOS", "DBFILEPATH", "", "R"), "/data/짱.mdb");
}

// CR and LF are taken out of a written value, so the text after them stays part of K and no
// section B comes into being.
TEST(IniFileWR, LineBreaksInAValueCannotSplitTheFile) {
    TempProgramFolder folder;
    IniFile_WR("A", "K", "one\r\n[B]\r\nX=two", "W");
    EXPECT_EQ(IniFile_WR("B", "X", "", "R"), "0");
    EXPECT_EQ(IniFile_WR("A", "K", "", "R"), "one[B]X=two");
}

} // namespace
