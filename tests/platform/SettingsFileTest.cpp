#include "TestHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DataProtection.h"
#include "platform/FileProblems.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "platform/RegistryStore.h"
#include "platform/UserFolders.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvex;
namespace fs = std::filesystem;
using tolvex::testing::runInChild;

namespace {

ProgramOptions cutAt(std::vector<std::string> args) {
    ProgramOptions options;
    options.args = std::move(args);
    return options;
}

const char* const kKey = "SOFTWARE\\QARIN\\Tolvex";

class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::temp_directory_path() / "tolvex-files-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(templ.data()));
        dir = templ;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    static void put(const std::string& file, const std::string& content) {
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }
    static std::string get(const std::string& file) {
        return readWholeFile(file).value_or("<none>");
    }

    fs::path dir;
    std::vector<std::string> problems;
    ScopedFileProblemListener listener{[this](const std::string& d) { problems.push_back(d); }};
};

// --- reading: regular files only, with a size bound -------------------------------------

struct BadFile {
    const char* what;
    std::function<void(const std::string&)> make;
};

const BadFile kBadFiles[] = {
    {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
    {"device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
    {"folder", [](const std::string& p) { fs::create_directory(p); }},
    {"huge", // sparse: takes no disk, but reading it whole would take 3 GB of memory
     [](const std::string& p) {
         int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::ftruncate(fd, 3LL * 1024 * 1024 * 1024), 0);
         ::close(fd);
     }},
};

struct Reader {
    const char* store;
    // Reads the store whose file is `file`; true when it answered "nothing there".
    std::function<bool(const std::string& file)> readsNothing;
};

const Reader kReaders[] = {
    {"ini", [](const std::string& f) { return !IniFile(f).read("POS", "PROGRAM_ID"); }},
    {"registry",
     [](const std::string& f) {
         RegistryStore store(fs::path(f).parent_path().string());
         return !store.read(RegRoot::LocalMachine, "", "WINAUTO");
     }},
    {"protection key",
     [](const std::string& f) {
         DataProtection protection(f, "machine-A");
         return !protection.protect("secret");
     }},
};

std::string storeFile(const Reader& reader, const fs::path& dir) {
    if (std::string(reader.store) == "registry")
        return RegistryStore(dir.string()).fileFor(RegRoot::LocalMachine, "");
    return (dir / "store").string();
}

TEST_F(SettingsFiles, WhatIsNotASmallRegularFileIsRefusedAtOnceWithOneReport) {
    for (const auto& reader : kReaders) {
        for (const auto& bad : kBadFiles) {
            const fs::path sub = dir / (std::string(reader.store) + "-" + bad.what);
            fs::create_directories(sub);
            const std::string file = storeFile(reader, sub);
            fs::create_directories(fs::path(file).parent_path());
            bad.make(file);
            // In a child with a deadline: before, a FIFO hung the reader for good.
            int code = runInChild(
                [&] {
                    std::vector<std::string> seen;
                    ScopedFileProblemListener l([&](const std::string& d) { seen.push_back(d); });
                    if (!reader.readsNothing(file))
                        return 2;
                    if (seen.size() != 1 || seen[0].find(file) == std::string::npos)
                        return 3;
                    return 0;
                },
                20);
            EXPECT_EQ(code, 0) << reader.store << " / " << bad.what;
        }
    }
}

TEST_F(SettingsFiles, ASmallRegularFileIsReadAndAMissingOneIsNoProblem) {
    put(path("a.ini"), "[POS]\r\nPROGRAM_ID=2\r\n");
    auto read = readSettingsFile(path("a.ini"));
    EXPECT_TRUE(read.read());
    EXPECT_EQ(read.content, "[POS]\r\nPROGRAM_ID=2\r\n");
    EXPECT_EQ(readSettingsFile(path("missing")).status, SettingsFileRead::Status::Missing);
    EXPECT_EQ(readSettingsFile(path("a.ini"), 5).status, SettingsFileRead::Status::Refused);
    EXPECT_EQ(problems.size(), 1u);
}

// --- the registry store: unreadable, hand-edited, unparseable ----------------------------

TEST_F(SettingsFiles, RegistryStoreThatCannotBeReadIsLeftAloneAndTheWriteFails) {
    RegistryStore store(dir.string());
    const std::string file = store.fileFor(RegRoot::LocalMachine, kKey);
    const std::string content = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QARIN\\Tolvex]\r\n"
                                "\"WINAUTO\"=\"1\"\r\n\"WINID\"=\"abc\"\r\n";
    put(file, content);
    // As after one run with sudo: the store belongs to root and nobody else may read it, in a
    // folder the user may write.
    fs::permissions(file, fs::perms::none);
    for (fs::path p = file; p != dir.parent_path(); p = p.parent_path())
        if (p != file)
            fs::permissions(p, fs::perms::all);
    int code = runInChild(
        [&] {
            std::vector<std::string> seen;
            ScopedFileProblemListener l([&](const std::string& d) { seen.push_back(d); });
            if (store.write(RegRoot::LocalMachine, kKey, "WINAUTO",
                            {REG_SZ, std::string("0\0", 2)}))
                return 2;
            if (seen.size() != 1 || seen[0].find(file) == std::string::npos)
                return 3;
            return 0;
        },
        20, true);
    EXPECT_EQ(code, 0);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(get(file), content);
}

TEST_F(SettingsFiles, RegistryStoreEditedByHandIsRead) {
    RegistryStore store(dir.string());
    const std::string file = store.fileFor(RegRoot::LocalMachine, kKey);
    // Trailing blanks, blanks around "=", indented lines, blank lines of blanks, a comment,
    // a byte-order mark and letter case as a person editing the file may leave them.
    put(file, "\xEF\xBB\xBFREGEDIT4 \r\n  \r\n; stored account\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QARIN\\Tolvex] \r\n"
              "\"WINAUTO\"=\"1\" \r\n"
              "  \"WINID\" = \"abc\"\t\r\n"
              "\"Count\"=DWORD:0000000a\r\n"
              "\"Big\"=hex:01,02,\\ \r\n   03 \r\n");
    auto winauto = store.read(RegRoot::LocalMachine, kKey, "WINAUTO");
    ASSERT_TRUE(winauto);
    EXPECT_EQ(winauto->data, std::string("1\0", 2));
    auto winid = store.read(RegRoot::LocalMachine, kKey, "WINID");
    ASSERT_TRUE(winid);
    EXPECT_EQ(winid->data, std::string("abc\0", 4));
    auto count = store.read(RegRoot::LocalMachine, kKey, "Count");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->data, std::string("\x0a\0\0\0", 4));
    auto big = store.read(RegRoot::LocalMachine, kKey, "Big");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->data, "\x01\x02\x03");
    EXPECT_TRUE(problems.empty());
}

TEST_F(SettingsFiles, RegistryStoreThatCannotBeParsedIsMovedAsideWithOneReport) {
    RegistryStore store(dir.string());
    const std::string file = store.fileFor(RegRoot::LocalMachine, kKey);
    const std::string garbage = "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QARIN\\Tolvex]\r\n"
                                "\"WINID\"=\"12";
    put(file, garbage);
    EXPECT_FALSE(store.read(RegRoot::LocalMachine, kKey, "WINID"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_FALSE(fs::exists(file));
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path()))
        if (entry.path().filename().string().rfind("Tolvex.reg.corrupt-", 0) == 0) {
            ++aside;
            EXPECT_EQ(get(entry.path().string()), garbage);
            EXPECT_NE(problems[0].find(entry.path().string()), std::string::npos) << problems[0];
        }
    EXPECT_EQ(aside, 1);
    EXPECT_TRUE(store.write(RegRoot::LocalMachine, kKey, "WINID", {REG_SZ, std::string("9\0", 2)}));
    EXPECT_EQ(problems.size(), 1u);
}

// Garbled twice in the same second: both garbled files are kept, neither replaces the other.
TEST_F(SettingsFiles, ACopyKeptAsideIsNeverReplaced) {
    setClockForTesting([] { return std::time_t{1700000000}; });
    RegistryStore store(dir.string());
    const std::string file = store.fileFor(RegRoot::LocalMachine, kKey);
    const std::vector<std::string> garbled = {"REGEDIT4\r\n[first", "REGEDIT4\r\n[second",
                                              "REGEDIT4\r\n[third"};
    for (const auto& content : garbled) {
        put(file, content);
        EXPECT_FALSE(store.read(RegRoot::LocalMachine, kKey, "WINID"));
    }
    setClockForTesting({});
    std::set<std::string> kept;
    for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path()))
        if (entry.path().filename().string().rfind("Tolvex.reg.corrupt-", 0) == 0)
            kept.insert(get(entry.path().string()));
    EXPECT_EQ(kept, std::set<std::string>(garbled.begin(), garbled.end()));
    EXPECT_EQ(problems.size(), garbled.size());
}

// --- the user's settings folder -----------------------------------------------------------

// Runs `body` in a child that is user 4242, who has no account (no passwd entry), in a user
// namespace of its own; files of any user but this one's show as another user's there.
int asUserWithoutAccount(const std::function<int()>& body) {
    return runInChild([&] {
        const uid_t outside = ::getuid();
        if (::getpwuid(4242) || ::unshare(CLONE_NEWUSER) != 0)
            return 90;
        {
            std::ofstream map("/proc/self/uid_map");
            map << "4242 " << outside << " 1\n";
        }
        if (::getuid() != 4242 || ::getpwuid(4242))
            return 91;
        ::unsetenv("HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("TOLVEX_CONFIG_DIR");
        return body();
    });
}

// With no home folder the settings folder is not put in a shared place (it was
// /tmp/.config/QARIN, whoever made it), nor is a folder of another user used: the stores then
// read nothing and save nothing, and that is told.
TEST_F(SettingsFiles, NoSharedOrForeignSettingsFolderIsUsed) {
    fs::path foreign = dir / "foreign";
    fs::create_directories(foreign / "registry");
    if (::chown(foreign.c_str(), tolvex::testing::nobodyUid(), static_cast<gid_t>(-1)) != 0)
        foreign = "/"; // not run as root: a folder of root's stands in
    const bool sharedBefore = fs::exists("/tmp/.config/QARIN");
    struct Case {
        const char* what;
        std::string configDir; // empty: none set, and no home
    };
    for (const Case& c : {Case{"no home", ""}, Case{"another user's folder", foreign.string()}}) {
        const int code = asUserWithoutAccount([&] {
            if (!c.configDir.empty())
                ::setenv("TOLVEX_CONFIG_DIR", c.configDir.c_str(), 1);
            if (!userConfigFolder().empty())
                return 1;
            if (!userConfigFolder().empty() || problems.size() != 1)
                return 2; // told once, not at every use
            RegistryStore store;
            if (store.read(RegRoot::LocalMachine, kKey, "WINAUTO") ||
                store.write(RegRoot::LocalMachine, kKey, "WINAUTO", {REG_SZ, {"1", 2}}))
                return 3;
            if (DataProtection::instance().protect("secret"))
                return 4;
            return 0;
        });
        EXPECT_EQ(code, 0) << c.what;
    }
    EXPECT_EQ(fs::exists("/tmp/.config/QARIN"), sharedBefore);
    EXPECT_TRUE(fs::is_empty(dir / "foreign" / "registry"));
}

// A folder of the user's own is made private: made so when missing, and no longer writable by
// others when it was.
TEST_F(SettingsFiles, TheUsersOwnSettingsFolderIsMadePrivate) {
    const fs::path loose = dir / "loose";
    fs::create_directories(loose);
    fs::permissions(loose, fs::perms::all);
    const char* set = std::getenv("TOLVEX_CONFIG_DIR");
    const std::optional<std::string> saved = set ? std::optional<std::string>(set) : std::nullopt;
    for (const fs::path& folder : {loose, dir / "missing" / "QARIN"}) {
        ::setenv("TOLVEX_CONFIG_DIR", folder.c_str(), 1);
        EXPECT_EQ(userConfigFolder(), folder.string());
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 022, 0u) << folder;
    }
    if (saved)
        ::setenv("TOLVEX_CONFIG_DIR", saved->c_str(), 1);
    else
        ::unsetenv("TOLVEX_CONFIG_DIR");
    EXPECT_TRUE(problems.empty());
}

// --- atomic replace -----------------------------------------------------------------------

struct SavedStore {
    const char* store;
    // Saves the store's first content in `folder`; answers where the helper saves (file or
    // folder) and the file that holds the store.
    std::function<std::pair<std::string, std::string>(const fs::path& folder)> prepare;
};

const SavedStore kSavedStores[] = {
    {"ini",
     [](const fs::path& folder) {
         const std::string file = (folder / "Tolvex.INI").string();
         IniFile ini(file);
         EXPECT_TRUE(ini.write("POS", "PROGRAM_ID", "5"));
         EXPECT_TRUE(ini.write("VANTOR", "DB_NAME", "vantor"));
         return std::make_pair(file, file);
     }},
    {"registry",
     [](const fs::path& folder) {
         RegistryStore store(folder.string());
         EXPECT_TRUE(store.write(RegRoot::LocalMachine, kKey, "WINID", {REG_SZ, {"abc", 4}}));
         EXPECT_TRUE(store.write(RegRoot::LocalMachine, kKey, "WINAUTO", {REG_SZ, {"1", 2}}));
         return std::make_pair(folder.string(), store.fileFor(RegRoot::LocalMachine, kKey));
     }},
};

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A save cut short by a full disk, here a file-size limit of a few kilobytes in the saving
// process, must leave the file as it was: it is never rewritten in place.
TEST_F(SettingsFiles, SaveCutShortLeavesTheOldContentWhole) {
    for (const auto& saved : kSavedStores) {
        const fs::path folder = dir / saved.store;
        fs::create_directories(folder);
        const auto [where, file] = saved.prepare(folder);
        const std::string before = get(file);
        const auto namesBefore = namesIn(fs::path(file).parent_path());
        ASSERT_LT(before.size(), 4096u) << saved.store;

        auto cut = runProgram(TOLVEX_CUT_SHORT_SAVE, cutAt({saved.store, where, "4096"}), 60000);
        ASSERT_TRUE(cut.started) << saved.store;
        EXPECT_EQ(cut.exitCode, 1) << saved.store << ": the cut-short save was not told as failed";
        const std::string after = get(file);
        EXPECT_TRUE(after == before) << saved.store << ": " << after.size() << " bytes in place of "
                                     << before.size() << ", beginning " << after.substr(0, 60);
        EXPECT_EQ(namesIn(fs::path(file).parent_path()), namesBefore) << saved.store;

        // Without the limit the same save goes through: the limit was what stopped it.
        auto whole = runProgram(TOLVEX_CUT_SHORT_SAVE, cutAt({saved.store, where, "0"}), 60000);
        EXPECT_EQ(whole.exitCode, 0) << saved.store;
        EXPECT_GT(get(file).size(), 64u * 1024) << saved.store;
    }
    EXPECT_TRUE(problems.empty());
}

// Two copies of the program sharing one settings file (two users of one program folder) save
// keys of their own at the same time: every save that answered success is kept.
TEST_F(SettingsFiles, SavesFromTwoProcessesAtOnceAreAllKept) {
    const int kSaves = 200;
    for (const auto& saved : kSavedStores) {
        const fs::path folder = dir / saved.store;
        fs::create_directories(folder);
        const auto [where, file] = saved.prepare(folder);
        const std::string store = saved.store;
        auto valueOf = [&, where = where, file = file](const std::string& name) {
            if (store == "ini")
                return IniFile(file).read("SAVES", name);
            auto value = RegistryStore(where).read(RegRoot::LocalMachine, kKey, name);
            return value ? std::optional<std::string>(value->data) : std::nullopt;
        };
        Process writers[2];
        const char* const prefixes[2] = {"first", "second"};
        for (int w = 0; w < 2; ++w)
            ASSERT_TRUE(writers[w].start(
                TOLVEX_MANY_SAVES, cutAt({store, where, prefixes[w], std::to_string(kSaves)})))
                << store;
        for (auto& writer : writers) {
            EXPECT_TRUE(writer.wait(300000)) << store;
            EXPECT_EQ(writer.exitCode(), 0) << store << ": a save answered that it failed";
        }
        int lost = 0;
        for (const char* prefix : prefixes)
            for (int n = 0; n < kSaves; ++n) {
                const std::string value =
                    std::to_string(n) + (store == "ini" ? "" : std::string(1, '\0'));
                if (valueOf(std::string(prefix) + "-" + std::to_string(n)) != value)
                    ++lost;
            }
        EXPECT_EQ(lost, 0) << store << ": of " << 2 * kSaves << " saves";
    }
    EXPECT_TRUE(problems.empty());
}

TEST_F(SettingsFiles, ReplaceNeverWritesThroughALinkPlantedAtTheTemporaryName) {
    const std::string target = path("Tolvex.INI");
    const std::string victim = path("victim");
    put(target, "old");
    put(victim, "precious");
    // The names a temporary file was given before, planted by another local user.
    for (pid_t pid : {::getpid(), ::getpid() + 1})
        fs::create_symlink(victim, target + ".tmp." + std::to_string(pid));
    ASSERT_TRUE(writeFileAtomically(target, "new"));
    EXPECT_EQ(get(victim), "precious");
    EXPECT_EQ(get(target), "new");
    EXPECT_FALSE(fs::is_symlink(target));
}

// A save that cannot take the lock beside its file (here a link planted at the lock's name,
// pointing at a file that must not be made) is not made: answered as failed, told once.
TEST_F(SettingsFiles, ASaveThatCannotLockIsNotMadeAndIsTold) {
    const std::string ini = path("Tolvex.INI");
    put(ini, "[POS]\r\nPROGRAM_ID=5\r\n");
    fs::create_symlink(path("made-by-the-link"), ini + ".lock");
    EXPECT_FALSE(IniFile(ini).write("POS", "PROGRAM_ID", "6"));
    EXPECT_EQ(IniFile(ini).read("POS", "PROGRAM_ID"), "5");
    EXPECT_FALSE(fs::exists(path("made-by-the-link")));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(ini + ".lock"), std::string::npos) << problems[0];
}

// Two users share the program folder: the lock file one made under a strict umask still lets
// the other save.
TEST_F(SettingsFiles, ALockFileMadeUnderAStrictUmaskLetsAnotherUserSave) {
    const std::string ini = path("Tolvex.INI");
    put(ini, "[POS]\r\nPROGRAM_ID=5\r\n");
    fs::permissions(dir, fs::perms::all);
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read |
                             fs::perms::others_write);
    const mode_t saved = ::umask(077);
    const bool first = IniFile(ini).write("POS", "PROGRAM_ID", "6");
    ::umask(saved);
    ASSERT_TRUE(first);
    const int code = runInChild([&] { return IniFile(ini).write("POS", "OTHER", "7") ? 0 : 1; }, 10,
                                /*asNobody=*/true);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(IniFile(ini).read("POS", "OTHER"), "7");
}

TEST_F(SettingsFiles, ReplacedFileKeepsItsPermissionsAndOwner) {
    const std::string target = path("registry.reg");
    put(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(target.c_str(), tolvex::testing::nobodyUid(), 0), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    ASSERT_TRUE(writeFileAtomically(target, "new", 0644));
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(get(target), "new");

    ASSERT_TRUE(writeFileAtomically(path("fresh"), "x", 0600));
    struct stat fresh {};
    ASSERT_EQ(::stat(path("fresh").c_str(), &fresh), 0);
    EXPECT_EQ(fresh.st_mode & 07777, 0600u);
}

TEST_F(SettingsFiles, SettingsFileThatIsALinkIsWrittenThroughToItsTarget) {
    const std::string real = path("shared/Tolvex.INI");
    put(real, "[POS]\r\nPROGRAM_ID=2\r\n");
    const std::string link = path("Tolvex.INI");
    fs::create_symlink(real, link);
    IniFile ini(link);
    ASSERT_TRUE(ini.write("POS", "PROGRAM_ID", "6"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(get(real), "[POS]\r\nPROGRAM_ID=6\r\n");
    EXPECT_EQ(ini.read("POS", "PROGRAM_ID"), "6");
    // Relative and dangling links too: the file is made where the link points.
    fs::create_symlink("sub/made.ini", path("relative.ini"));
    fs::create_directories(dir / "sub");
    ASSERT_TRUE(writeFileAtomically(path("relative.ini"), "x"));
    EXPECT_TRUE(fs::is_symlink(path("relative.ini")));
    EXPECT_EQ(get(path("sub/made.ini")), "x");
    EXPECT_TRUE(problems.empty());
}

TEST_F(SettingsFiles, ReplaceRefusesWhatIsNotARegularFile) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(writeFileAtomically(path("fifo"), "x"));
    EXPECT_TRUE(fs::is_fifo(path("fifo")));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(path("fifo")), std::string::npos);
}

} // namespace
