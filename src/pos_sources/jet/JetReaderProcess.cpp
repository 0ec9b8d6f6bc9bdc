#include "JetReaderProcess.h"

#include "JetAnswer.h"
#include "Process.h"
#include "ProgramFolder.h"

#include <algorithm>
#include <cstdint>
#include <sys/stat.h>

namespace tolvex::jet {

namespace {

// Answers larger than this are no table that fits in an Access file.
constexpr std::uint64_t kMaxAnswer = std::uint64_t{4} << 30;

[[noreturn]] void damaged() {
    throw JetReadError("The database is damaged or is not a database file.");
}

// What a reader may take: a damaged chain of pages can make libmdb grow a buffer without
// end, which must not drag the whole computer into swapping first.
std::uint64_t memoryLimit(const std::string& path) {
    struct stat st {};
    const std::uint64_t floor = std::uint64_t{2} << 30;
    if (::stat(path.c_str(), &st) != 0)
        return floor;
    return std::max(floor, static_cast<std::uint64_t>(st.st_size) * 8);
}

// Runs the reader with args and feeds its answer to reader until the answer is whole.
void runReader(const std::vector<std::string>& args, JetAnswerReader& reader, int idleSeconds) {
    Process child;
    ProgramOptions options;
    options.args = args;
    options.output = StreamTo::Pipe;
    if (!child.start(joinPath(programFolder(), kJetReaderProgram), options))
        throw JetReadError("Could not start the database reader: " + child.errorText());
    std::string chunk;
    std::uint64_t total = 0;
    for (;;) {
        chunk.clear();
        Process::Read read = child.readSome(chunk, idleSeconds * 1000);
        if (read == Process::Read::End)
            break;
        if (read != Process::Read::Data)
            damaged(); // a loop or a broken pipe; the child is killed on the way out
        total += chunk.size();
        if (total > kMaxAnswer)
            damaged();
        reader.feed(chunk);
    }
    // A reader that crashed or was ended by its memory limit left no whole answer; one that
    // closed its output but does not end is ended on the way out.
    if (!child.wait(idleSeconds * 1000) || !child.succeeded() || !reader.complete())
        damaged();
}

} // namespace

std::vector<std::string> JetReaderProcess::listTables(const std::string& path) const {
    std::vector<std::string> names;
    JetAnswerReader reader(
        {[&](std::vector<std::string> list) { names = std::move(list); }, {}, {}});
    // The catalog is a few pages: reading it takes far less than a second.
    runReader({"list", std::to_string(memoryLimit(path)), path}, reader, std::min(idleSeconds_, 5));
    return names;
}

void JetReaderProcess::readTable(
    const std::string& path, const std::string& tableName,
    const std::function<void(const std::vector<JetColumn>&)>& onColumns,
    const std::function<void(const JetRow&)>& onRow) const {
    JetAnswerReader reader({{}, onColumns, onRow});
    runReader({"table", std::to_string(memoryLimit(path)), path, tableName}, reader, idleSeconds_);
}

} // namespace tolvex::jet
