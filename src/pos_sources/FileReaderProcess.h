#pragma once

#include "platform/Process.h"
#include "pos_sources/ReaderFrames.h"
#include "pos_sources/TableSource.h"

#include <cstdint>
#include <string>

namespace tolvex {

// The reader program, in the program folder beside the program.
inline constexpr const char* kFileReaderProgram = "tolvex_file_reader";

// The kinds of file the reader program reads, as its command line names them.
enum class ReadFileKind { Mdb, Xls, Xlsx };

// A file's tables read by the reader program: the libraries of outside formats run there,
// never in this process. One reader serves every request of a connection, started at the
// first; a file that makes a library crash, loop or eat memory ends that reader (ended after
// a silence of idleSeconds while an answer is awaited, or at its own memory limit), never
// this process. A failed reader is ended and the next request starts another. Throws
// TableReadError, with damagedText for a reader that gave no whole answer, an answer that
// does not decode, or more than this process may hold.
class FileReaderProcess final : public TableSource {
public:
    FileReaderProcess(std::string path, ReadFileKind kind, std::string damagedText,
                      int idleSeconds = 15);

    std::vector<std::string> tableNames() override;
    void readTable(const std::string& name,
                   const std::function<void(const std::vector<TableColumn>&)>& onColumns,
                   const std::function<void(const TableRow&)>& onRow) override;
    // Workbooks only: an Access file's tables are read as they are used.
    bool readAtOpen(TablesSink& sink, std::vector<std::string>& names) override;

    // A table read shows its progress at least once a second, so a silence this long means
    // a loop.
    void setIdleSeconds(int seconds) { idleSeconds_ = seconds; }
    // The reader's process id; -1 when none runs.
    pid_t readerPid() const { return child_.running() ? child_.pid() : -1; }

private:
    void ask(const std::string& request, AnswerReader& answer);
    [[noreturn]] void damaged();

    std::string path_;
    ReadFileKind kind_;
    std::string damagedText_;
    int idleSeconds_;
    Process child_;
    // The text the tables may still bring into this process.
    std::uint64_t textLeft_;
};

} // namespace tolvex
