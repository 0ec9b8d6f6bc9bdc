/*
 * Checks how the Jet connection handles its separate reader program, the tolvex_file_reader link
 * in the program folder. StandInReader swaps that link for a shell script that answers the table
 * list and then misbehaves on the table request. Each test connects, queries, expects the
 * damaged-file DbError, and then checks with kill(pid, 0) that the script's process is gone. The
 * destructor puts the original link back, so a later connect in the same test reads the file
 * normally again.
 */
#include "JetFixtures.h"
#include "TempProgramFolder.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/ReaderFrames.h"
#include "pos_sources/basDatabase.h"
#include "pos_sources/jet/JetConnection.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

using namespace tolvex;
namespace tt = tolvex::testing;
namespace fs = std::filesystem;

namespace {

// A layout with no version or password: one People table of two rows, which the scripts answer
// for.
const char* kPeople = R"({"tables": [{"name": "People", "columns": [{"name": "Id", "type": "long"}],
    "rows": [[1], [2]]}]})";

// Puts a stand-in for the reader program in the program folder: it answers the list of
// tables as the real reader does for kPeople, then runs tableScript once the table request
// comes, after noting its process id.
class StandInReader {
public:
    // The link's target is read before the link is removed, so the destructor can restore it. The
    // script records its pid, discards the list request by its exact encoded size, and answers
    // with the stored table list. It then waits for one byte of the next request and only then
    // runs tableScript.
    StandInReader(tt::TempProgramFolder& folder, const std::string& tableScript)
        : link_(folder.file("tolvex_file_reader")), real_(fs::read_symlink(link_)),
          pidFile_(folder.file("reader.pid")) {
        fs::remove(link_);
        folder.writeFile("tables.answer", encodeTableList({"People"}));
        folder.writeFile("tolvex_file_reader",
                         "#!/bin/sh\n"
                         "echo $$ > '" +
                             pidFile_ + "'\n" + "head -c " +
                             std::to_string(encodeRequest(Request::List).size()) +
                             " >/dev/null\n"
                             "cat '" +
                             folder.file("tables.answer") +
                             "'\n"
                             "head -c 1 >/dev/null\n" +
                             tableScript + "\n");
        // Makes the script executable, so the connection can start it as the reader.
        fs::permissions(link_, fs::perms::owner_all);
    }
    // Removes the script and recreates the symlink to the saved target.
    ~StandInReader() {
        fs::remove(link_);
        fs::create_symlink(real_, link_);
    }
    // The stand-in's process id, once it ran.
    pid_t pid() const { return static_cast<pid_t>(std::stol(tt::readBytes(pidFile_))); }

private:
    // Path of the reader link inside the program folder.
    std::string link_;
    // Where the link pointed before the script replaced it.
    fs::path real_;
    std::string pidFile_;
};

// Runs one query that must fail with exactly the damaged-file message; what labels any failure
// with its case.
void expectDamaged(const std::string& what) {
    try {
        PosConn->query("SELECT Id FROM People", {});
        ADD_FAILURE() << what << ": the query answered";
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "The database is damaged or is not a database file.") << what;
    }
}

TEST(JetReaderProgram, AReaderThatDiesMidwayFailsTheQueryAndLeavesNoProcess) {
    // After the table request, each script fails differently: it sends part of a frame and is
    // killed, crashes, exits cleanly with no output, or sends a whole head frame and exits with
    // code 3.
    struct Case {
        const char* what;
        const char* script;
    } cases[] = {
        {"killed after half a frame", "printf 'T\\005\\000'; kill -9 $$"},
        {"crashed at once", "kill -SEGV $$"},
        {"ended without a word", "exit 0"},
        {"a whole head, then gone", "printf 'T\\025\\000\\000\\000\\006\\000\\000\\000People"
                                    "\\001\\000\\000\\000\\001\\002\\000\\000\\000Id'; exit 3"},
    };
    tt::TempProgramFolder folder;
    std::string file = tt::writeJetFile(folder.path(), "p.mdb", kPeople);
    for (const auto& c : cases) {
        {
            // The inner block ends the reader object before the reconnect below, restoring the
            // real reader program.
            StandInReader reader(folder, c.script);
            ASSERT_TRUE(DataBase_ConnectMdb(file, "", "")) << c.what;
            expectDamaged(c.what);
            EXPECT_EQ(::kill(reader.pid(), 0), -1) << c.what; // reaped, no zombie
        }
        // The program goes on: with the reader back, the same file reads.
        ASSERT_TRUE(DataBase_ConnectMdb(file, "", ""));
        // Reconnecting with the real reader shows that a failed reader leaves nothing behind that
        // breaks later opens.
        EXPECT_EQ(PosConn->query("SELECT count(*) FROM People", {}).rows,
                  (std::vector<Row>{{std::int64_t{2}}}));
    }
}

// A reader's answer that asks for more than a table of the file can need is refused with the
// damaged-file error and its reader ended, before the program holds what it asks for.
TEST(JetReaderProgram, AnAnswerThatAsksForMoreThanATableNeedsIsRefused) {
    // Writes v as four raw bytes in the machine's byte order.
    auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    // Builds a head frame: "T", the payload size, the table name, the claimed column count, then
    // one entry per column. The first entry is a tag byte and the name Id; the others are a
    // different tag byte and an empty name.
    auto head = [&](std::uint32_t columns, std::uint32_t claimed) {
        std::string payload = u32(6) + "People" + u32(claimed) + "\1" + u32(2) + "Id";
        for (std::uint32_t i = 1; i < columns; ++i)
            payload += "\3" + u32(0);
        return "T" + u32(static_cast<std::uint32_t>(payload.size())) + payload;
    };
    // An end frame: "E", a size of 8, and eight zero bytes.
    std::string end = "E" + u32(8) + std::string(8, '\0');
    // The first case sends 256 real column entries; the second claims 20,000,000 columns while
    // sending one. Both exceed what the one-column People table needs.
    const std::pair<const char*, std::string> cases[] = {
        {"256 columns", head(256, 256) + end},
        {"20 million columns claimed", head(1, 20000000) + end},
    };
    tt::TempProgramFolder folder;
    std::string file = tt::writeJetFile(folder.path(), "p.mdb", kPeople);
    for (const auto& [what, answer] : cases) {
        folder.writeFile("table.answer", answer);
        // exec sleep 60 keeps the script's process alive after its answer, so the kill check
        // passes only if the connection ends it.
        StandInReader reader(folder, "cat '" + folder.file("table.answer") + "'; exec sleep 60");
        ASSERT_TRUE(DataBase_ConnectMdb(file, "", "")) << what;
        expectDamaged(what);
        EXPECT_EQ(::kill(reader.pid(), 0), -1) << what;
    }
}

TEST(JetReaderProgram, AReaderThatFallsSilentIsEndedAfterItsIdleTime) {
    tt::TempProgramFolder folder;
    std::string file = tt::writeJetFile(folder.path(), "p.mdb", kPeople);
    StandInReader reader(folder, "exec sleep 60");
    ASSERT_TRUE(DataBase_ConnectMdb(file, "", ""));
    auto* jet = dynamic_cast<jet::JetConnection*>(PosConn.get());
    ASSERT_NE(jet, nullptr);
    // With a one-second idle limit, the silent script must be ended well within the 30-second
    // bound, long before its own 60-second sleep runs out.
    jet->setReaderIdleSeconds(1);
    auto start = std::chrono::steady_clock::now();
    expectDamaged("silent reader");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(::kill(reader.pid(), 0), -1);
    // ESRCH shows that kill failed because no such process exists, not for lack of permission.
    EXPECT_EQ(errno, ESRCH);
}

TEST(JetReaderProgram, AMissingReaderFailsTheOpen) {
    tt::TempProgramFolder folder;
    std::string file = tt::writeJetFile(folder.path(), "p.mdb", kPeople);
    // With the reader link gone, the open itself fails, and PosConn still holds a closed
    // connection.
    fs::remove(folder.file("tolvex_file_reader"));
    EXPECT_FALSE(DataBase_ConnectMdb(file, "", ""));
    ASSERT_TRUE(PosConn);
    EXPECT_FALSE(PosConn->isOpen());
}

} // namespace
