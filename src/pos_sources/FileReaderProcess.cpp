#include "pos_sources/FileReaderProcess.h"

#include "platform/ProgramFolder.h"
#include "pos_sources/ReaderFrames.h"

#include <algorithm>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvex {

namespace {

// Answers larger than this are no table that fits in a file we read.
constexpr std::uint64_t kMaxAnswer = std::uint64_t{4} << 30;
// A Jet table, as a worksheet read as Jet reads it, has at most 255 columns.
constexpr std::size_t kReaderColumns = 255;

// The text a file's tables may bring into this process, all answers together: what the file
// could hold written out plainly many times over, never less than any small file's tables
// need, and never more than a share of this computer's memory. A file that unpacks far past
// this (one long text repeated, a crafted answer) is refused, not held.
std::uint64_t textLimit(const std::string& path) {
    struct stat st {};
    std::uint64_t limit = std::uint64_t{128} << 20;
    if (::stat(path.c_str(), &st) == 0)
        limit = std::max(limit, static_cast<std::uint64_t>(st.st_size) * 64);
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        limit = std::min(limit, static_cast<std::uint64_t>(pages) *
                                    static_cast<std::uint64_t>(pageSize) / 4);
    return std::min(limit, kMaxAnswer);
}

// What a reader may take: a damaged file can make a library grow a buffer without end,
// which must not drag the whole computer into swapping first.
std::uint64_t memoryLimit(const std::string& path) {
    struct stat st {};
    const std::uint64_t floor = std::uint64_t{1} << 30;
    if (::stat(path.c_str(), &st) != 0)
        return floor;
    return std::max(floor, static_cast<std::uint64_t>(st.st_size) * 8);
}

const char* kindArgument(ReadFileKind kind) {
    switch (kind) {
    case ReadFileKind::Mdb:
        return "mdb";
    case ReadFileKind::Xls:
        return "xls";
    case ReadFileKind::Xlsx:
        break;
    }
    return "xlsx";
}

} // namespace

FileReaderProcess::FileReaderProcess(std::string path, ReadFileKind kind, std::string damagedText,
                                     int idleSeconds)
    : path_(std::move(path)), kind_(kind), damagedText_(std::move(damagedText)),
      idleSeconds_(idleSeconds), textLeft_(textLimit(path_)) {}

void FileReaderProcess::damaged() {
    child_.end();
    throw TableReadError(damagedText_);
}

void FileReaderProcess::ask(const std::string& request, tolvex::AnswerReader& answer) {
    if (!child_.running()) {
        ProgramOptions options;
        options.args = {std::to_string(memoryLimit(path_)), kindArgument(kind_), path_};
        options.input = StreamTo::Pipe;
        options.output = StreamTo::Pipe;
        if (!child_.start(joinPath(programFolder(), kFileReaderProgram), options))
            throw TableReadError("Could not start the file reader: " + child_.errorText());
    }
    if (!child_.writeInput(request))
        damaged();
    answer.limitColumns(kReaderColumns);
    answer.limitText(textLeft_);
    std::string chunk;
    std::uint64_t total = 0;
    try {
        while (!answer.complete()) {
            chunk.clear();
            if (child_.readSome(chunk, idleSeconds_ * 1000) != Process::Read::Data)
                damaged(); // a loop, a crash, the memory limit or a broken pipe
            total += chunk.size();
            if (total > kMaxAnswer)
                damaged();
            answer.feed(chunk);
        }
    } catch (...) {
        // What the reader still sends of this answer must not run into the next one.
        child_.end();
        try {
            throw;
        } catch (const GarbledAnswer&) {
            throw TableReadError(damagedText_);
        }
    }
    // A failed answer's rows are dropped with its table: only a whole answer stays held.
    textLeft_ -= std::min(textLeft_, answer.textBytes());
}

std::vector<std::string> FileReaderProcess::tableNames() {
    std::vector<std::string> names;
    tolvex::AnswerReader answer(
        {[&](std::vector<std::string> list) { names = std::move(list); }, {}, {}});
    ask(encodeRequest(Request::List), answer);
    return names;
}

void FileReaderProcess::readTable(
    const std::string& name, const std::function<void(const std::vector<TableColumn>&)>& onColumns,
    const std::function<void(const TableRow&)>& onRow) {
    tolvex::AnswerReader answer({{}, onColumns, onRow});
    ask(encodeRequest(Request::Table, name), answer);
}

bool FileReaderProcess::readAtOpen(TablesSink& sink, std::vector<std::string>& names) {
    std::string name;
    AnswerReader answer(
        {[&](std::vector<std::string> list) { names = std::move(list); },
         [&](const std::vector<TableColumn>& columns) { sink.table(name, columns); },
         [&](const TableRow& row) { sink.row(row); }},
        {[&](const std::string& table) { name = table; },
         [&](const std::vector<TableColumn>& columns) { sink.widen(columns); },
         [&] { sink.tableEnd(); }, [&] { sink.restart(); }});
    ask(encodeRequest(Request::AtOpen), answer);
    return true;
}

} // namespace tolvex
