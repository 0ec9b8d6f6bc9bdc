/*
 * Tests User_Password, which reads and writes named values under one LocalMachine key of a
 * file-backed registry store. It also tests RegistryStore, which keeps each key as a
 * REGEDIT4-format file in the program folder's config area. User_Password answers the stored text,
 * "OK" after a write, or "0" when a value is missing or of an unusable type. WINCLASS is kept in
 * DataProtection form and must decode on the same machine. Tests plant raw values through
 * folder.registry() or Registry_WR, read through User_Password, then inspect the store file, the
 * log lines and any files set aside.
 */
#include "TempProgramFolder.h"
#include "TestHelpers.h"
#include "core/RegistryPrimitive.h"
#include "core/basEnvironment.h"
#include "platform/AtomicFile.h"
#include "platform/DataProtection.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tolvex;

namespace {

// The one key that all of these tests' values are stored and checked under.
const char* kKey = "SOFTWARE\\QARIN\\Tolvex";

// ASSERT_TRUE inside a void helper only returns from the helper, so the calling test keeps running
// after a failed write.
void storeRaw(TempProgramFolder& folder, const std::string& name, RegValue value) {
    ASSERT_TRUE(folder.registry().write(RegRoot::LocalMachine, kKey, name, value));
}

// Whole text of the key's file, or empty when it cannot be read.
std::string storeFile(TempProgramFolder& folder) {
    return readWholeFile(folder.registry().fileFor(RegRoot::LocalMachine, kKey)).value_or("");
}

struct StoredCase {
    const char* name;
    RegValue stored;
    const char* expected;
};

TEST(UserPassword, ReadsStoredValuesByTheirRules) {
    // Only REG_SZ is read: the data stops at its first NUL, blanks are trimmed, and "-1" answers
    // "0". A missing terminator still reads, while DWORD, binary and expandable strings answer
    // "0".
    const StoredCase cases[] = {
        {"plain", {REG_SZ, std::string("1\0", 2)}, "1"},
        {"empty string", {REG_SZ, std::string("\0", 1)}, ""},
        {"blanks around", {REG_SZ, std::string("  abc  \0", 8)}, "abc"},
        {"minus one", {REG_SZ, std::string("-1\0", 3)}, "0"},
        {"bytes after NUL", {REG_SZ, std::string("abc\0def\0", 8)}, "abc"},
        {"no terminating NUL", {REG_SZ, "xyz"}, "xyz"},
        {"dword", {REG_DWORD, std::string("\x01\0\0\0", 4)}, "0"},
        {"binary", {REG_BINARY, "abc"}, "0"},
        {"expand string", {REG_EXPAND_SZ, std::string("abc\0", 4)}, "0"},
        {"korean", {REG_SZ, "홍길동" + std::string(1, '\0')}, "홍길동"},
    };
    for (const auto& c : cases) {
        TempProgramFolder folder;
        storeRaw(folder, "WINID", c.stored);
        EXPECT_EQ(User_Password("SYSTEM", "WINID", "", "R"), c.expected) << c.name;
    }
}

// A never-written value answers "0" while one written empty answers "", so the two states stay
// apart; writing WINID leaves WINAUTO missing.
TEST(UserPassword, NeverWrittenReadsZeroAndEmptyWrittenReadsEmpty) {
    TempProgramFolder folder;
    EXPECT_EQ(User_Password("SYSTEM", "WINAUTO", "", "R"), "0");
    EXPECT_EQ(User_Password("SYSTEM", "WINID", "", "W"), "OK");
    EXPECT_EQ(User_Password("SYSTEM", "WINID", "", "R"), "");
    EXPECT_EQ(User_Password("SYSTEM", "WINAUTO", "", "R"), "0");
}

// The section argument is ignored and names match regardless of case, so "winauto" overwrites
// WINAUTO. The file shows one key block with its values in the order first written.
TEST(UserPassword, WrittenValuesReadBackAndTheSectionIsIgnored) {
    TempProgramFolder folder;
    EXPECT_EQ(User_Password("SYSTEM", "WINAUTO", "1", "W"), "OK");
    EXPECT_EQ(User_Password("ANYTHING", "WINAUTO", "", "R"), "1");
    EXPECT_EQ(User_Password("", "winauto", "0", "W"), "OK");
    EXPECT_EQ(User_Password("SYSTEM", "WINAUTO", "", "R"), "0");
    EXPECT_EQ(User_Password("SYSTEM", "WINIDSAV", "1", "W"), "OK");
    // One file in the REGEDIT4 format, as a registry export writes it.
    EXPECT_EQ(storeFile(folder), "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QARIN\\Tolvex]\r\n"
                                 "\"WINAUTO\"=\"0\"\r\n\"WINIDSAV\"=\"1\"\r\n\r\n");
}

// Modes are case-sensitive: "r" and "w" answer "0", and the final read of "1" shows that the "w"
// call changed nothing.
TEST(UserPassword, OtherModesAnswerZero) {
    TempProgramFolder folder;
    User_Password("SYSTEM", "WINAUTO", "1", "W");
    EXPECT_EQ(User_Password("SYSTEM", "WINAUTO", "", "r"), "0");
    EXPECT_EQ(User_Password("SYSTEM", "WINAUTO", "0", "w"), "0");
    EXPECT_EQ(User_Password("SYSTEM", "WINAUTO", "", "R"), "1");
}

// The raw value must carry DataProtection's mark, and the plain number must appear nowhere in the
// file, yet User_Password returns it. An empty write stores an empty raw value, and none of this
// logs.
TEST(UserPassword, PasswordIsStoredProtectedAndReadsBack) {
    TempProgramFolder folder;
    const std::string encoded = "4390123456789876";
    EXPECT_EQ(User_Password("SYSTEM", "WINCLASS", encoded, "W"), "OK");
    std::string raw = Registry_WR(RegRoot::LocalMachine, kKey, "WINCLASS", "", "R");
    EXPECT_TRUE(DataProtection::isProtected(raw));
    EXPECT_EQ(storeFile(folder).find(encoded), std::string::npos);
    EXPECT_EQ(User_Password("SYSTEM", "WINCLASS", "", "R"), encoded);

    EXPECT_EQ(User_Password("SYSTEM", "WINCLASS", "", "W"), "OK");
    EXPECT_EQ(Registry_WR(RegRoot::LocalMachine, kKey, "WINCLASS", "", "R"), "");
    EXPECT_EQ(User_Password("SYSTEM", "WINCLASS", "", "R"), "");
    EXPECT_TRUE(folder.logLines().empty());
}

// A raw value without the protection mark comes back as stored, with the blanks trimmed.
TEST(UserPassword, PasswordStoredBeforeProtectionIsReadAsStored) {
    TempProgramFolder folder;
    Registry_WR(RegRoot::LocalMachine, kKey, "WINCLASS", " 4390123456789876 ", "W");
    EXPECT_EQ(User_Password("SYSTEM", "WINCLASS", "", "R"), "4390123456789876");
}

// Both blocks must answer "" rather than "0" and log once. switchMachine changes the machine the
// data was protected for, and the second block flips one character three from the end of the
// stored text.
TEST(UserPassword, PasswordFromAnotherComputerOrAlteredReadsEmptyWithOneLogLine) {
    {
        TempProgramFolder folder;
        User_Password("SYSTEM", "WINCLASS", "4390123456789876", "W");
        folder.switchMachine("machine-B");
        EXPECT_EQ(User_Password("SYSTEM", "WINCLASS", "", "R"), "");
        ASSERT_EQ(folder.logLines().size(), 1u);
        EXPECT_NE(folder.logLines()[0].find("[Tolvex_Upload---User_Password] \t"),
                  std::string::npos);
    }
    {
        TempProgramFolder folder;
        User_Password("SYSTEM", "WINCLASS", "4390123456789876", "W");
        std::string raw = Registry_WR(RegRoot::LocalMachine, kKey, "WINCLASS", "", "R");
        raw[raw.size() - 3] = raw[raw.size() - 3] == 'A' ? 'B' : 'A';
        Registry_WR(RegRoot::LocalMachine, kKey, "WINCLASS", raw, "W");
        EXPECT_EQ(User_Password("SYSTEM", "WINCLASS", "", "R"), "");
        EXPECT_EQ(folder.logLines().size(), 1u);
    }
}

// The file is cut off inside WINID's quoted value. Both reads answer "0", but only the first logs,
// because the file is moved aside when first met.
TEST(UserPassword, StoreEditedIntoGarbageReadsAsMissingAndIsKeptAside) {
    TempProgramFolder folder;
    User_Password("SYSTEM", "WINAUTO", "1", "W");
    User_Password("SYSTEM", "WINID", "123", "W");
    const std::string file = folder.registry().fileFor(RegRoot::LocalMachine, kKey);
    const std::string garbage = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QARIN\\Tolvex]\r\n"
                                "\"WINAUTO\"=\"1\"\r\n\"WINID\"=\"12";
    ASSERT_TRUE(writeFileAtomically(file, garbage));
    EXPECT_EQ(User_Password("SYSTEM", "WINAUTO", "", "R"), "0");
    EXPECT_EQ(User_Password("SYSTEM", "WINID", "", "R"), "0");
    // Moved aside when first met, with one line that says where it went.
    ASSERT_EQ(folder.logLines().size(), 1u);
    EXPECT_NE(folder.logLines()[0].find("[Tolvex_Upload---User_Password] \t"), std::string::npos);
    EXPECT_NE(folder.logLines()[0].find("Tolvex.reg.corrupt-"), std::string::npos);

    // A write after that starts a fresh store, and exactly one aside copy must still hold the
    // garbage bytes.
    EXPECT_EQ(User_Password("SYSTEM", "WINAUTO", "0", "W"), "OK");
    EXPECT_EQ(User_Password("SYSTEM", "WINAUTO", "", "R"), "0");
    // The hand-edited content is not lost: it sits beside the store.
    int keptAside = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(file).parent_path())) {
        if (entry.path().filename().string().rfind("Tolvex.reg.corrupt-", 0) == 0) {
            ++keptAside;
            EXPECT_EQ(readWholeFile(entry.path().string()), garbage);
        }
    }
    EXPECT_EQ(keptAside, 1);
}

// A blank after a closing quote is accepted: both reads succeed and nothing is logged.
TEST(UserPassword, StoreEditedByHandWithTrailingBlanksIsRead) {
    TempProgramFolder folder;
    const std::string file = folder.registry().fileFor(RegRoot::LocalMachine, kKey);
    ASSERT_TRUE(writeFileAtomically(
        file, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QARIN\\Tolvex]\r\n"
              "\"WINAUTO\"=\"1\" \r\n\"WINID\"=\"123\"\r\n"));
    EXPECT_EQ(User_Password("SYSTEM", "WINAUTO", "", "R"), "1");
    EXPECT_EQ(User_Password("SYSTEM", "WINID", "", "R"), "123");
    EXPECT_TRUE(folder.logLines().empty());
}

// A directory with a child sits at the file's path. The write still answers "OK", leaves the
// directory in place and logs one line naming the path.
TEST(UserPassword, StoreThatCannotBeReadIsLeftAloneWithOneLogLine) {
    TempProgramFolder folder;
    const std::string file = folder.registry().fileFor(RegRoot::LocalMachine, kKey);
    // Something at the store's path that cannot be read as a file.
    std::filesystem::create_directories(file + "/kept");
    EXPECT_EQ(User_Password("SYSTEM", "WINAUTO", "1", "W"), "OK"); // answers as the registry does
    EXPECT_TRUE(std::filesystem::exists(file + "/kept"));
    const auto lines = folder.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[Tolvex_Upload---User_Password] \t"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(file), std::string::npos) << lines[0];
}

// The protection key file is a FIFO with no writer. In the child, the protected write logs one
// line naming the key's path, and the read answers "" instead of blocking; codes 3 and 4 tell
// which check failed.
TEST(UserPassword, ProtectionKeyThatIsAFifoFailsAtOnceWithOneLogLine) {
    TempProgramFolder folder;
    const std::string key = folder.configPath() + "/protection.key";
    ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0);
    int code = tolvex::testing::runInChild([&] {
        User_Password("SYSTEM", "WINCLASS", "4390123456789876", "W");
        const auto lines = folder.logLines();
        if (lines.size() != 1 || lines[0].find(key) == std::string::npos)
            return 3;
        return User_Password("SYSTEM", "WINCLASS", "", "R") == "" ? 0 : 4;
    });
    EXPECT_EQ(code, 0);
}

// A second store opened on the same folder must decode what the first wrote, so quotes,
// backslashes, bytes after a NUL, line breaks, a DWORD, a 100-byte binary and a multi-string all
// keep their type and data. The DWORD bytes 78 56 34 12 appear in the file as dword:12345678.
TEST(RegistryStore, ValuesOfEveryTypeSurviveARoundTripThroughTheFile) {
    TempProgramFolder folder;
    const std::pair<const char*, RegValue> values[] = {
        {"quote\"and\\slash", {REG_SZ, std::string("a\"b\\c\0", 6)}},
        {"after nul", {REG_SZ, std::string("abc\0def\0", 8)}},
        {"line break", {REG_SZ, std::string("a\r\nb\0", 5)}},
        {"dword", {REG_DWORD, std::string("\x78\x56\x34\x12", 4)}},
        {"binary long", {REG_BINARY, std::string(100, '\xAB')}},
        {"multi", {REG_MULTI_SZ, std::string("a\0b\0\0", 5)}},
    };
    for (const auto& [name, value] : values)
        storeRaw(folder, name, value);
    RegistryStore reopened(folder.configPath() + "/registry");
    for (const auto& [name, value] : values) {
        auto read = reopened.read(RegRoot::LocalMachine, kKey, name);
        ASSERT_TRUE(read) << name;
        EXPECT_EQ(read->type, value.type) << name;
        EXPECT_EQ(read->data, value.data) << name;
    }
    EXPECT_NE(storeFile(folder).find("\"dword\"=dword:12345678"), std::string::npos);
}

// hex(1) holds string data as bytes and reads up to the first 00, giving "12". "Big" continues
// onto the next line after a trailing backslash, so its 22 bytes on the first line and 2 on the
// next make 24.
TEST(RegistryStore, ReadsAnExportWrittenByWindows) {
    TempProgramFolder folder;
    const std::string file = folder.registry().fileFor(RegRoot::LocalMachine, kKey);
    ASSERT_TRUE(writeFileAtomically(
        file, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QARIN\\Tolvex]\r\n"
              "\"WINAUTO\"=\"1\"\r\n\"WINID\"=hex(1):31,32,00,39,00\r\n"
              "\"Big\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
              "  17,18\r\n\r\n"));
    EXPECT_EQ(User_Password("SYSTEM", "WINAUTO", "", "R"), "1");
    EXPECT_EQ(User_Password("SYSTEM", "WINID", "", "R"), "12");
    auto big = folder.registry().read(RegRoot::LocalMachine, kKey, "Big");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->data.size(), 24u);
}

} // namespace
