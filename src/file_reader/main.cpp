// The file reader: runs the libraries of outside file formats (libmdb for Access files,
// libgsf for .xls, liborcus for .xlsx) on one file for the program, in a process
// of its own, so that a damaged file that makes a library crash, loop or eat memory ends
// this process only.
//   tolvex_file_reader MEMORY_LIMIT mdb|xls|xlsx FILE
// Requests come on standard input and answers go to standard output, both framed as
// ReaderFrames.h lays them out; the reader ends at the end of its input. MEMORY_LIMIT is the
// address space in bytes this process may take.
#include "platform/AtomicFile.h"
#include "pos_sources/ReaderFrames.h"
#include "pos_sources/jet/JetReader.h"
#include "pos_sources/workbook/BiffWorkbook.h"
#include "pos_sources/workbook/WorkbookTables.h"
#include "pos_sources/workbook/XlsxReader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TOLVEX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define TOLVEX_SANITIZED 1
#endif
#endif

namespace {

using namespace tolvex;

void limitMemory(const char* text) {
#ifndef TOLVEX_SANITIZED
    // (Sanitizers reserve address space far beyond any such limit.)
    char* end = nullptr;
    unsigned long long bytes = std::strtoull(text, &end, 10);
    if (end != text && *end == '\0' && bytes > 0) {
        rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        ::setrlimit(RLIMIT_AS, &limit);
    }
#else
    (void)text;
#endif
}

// The file, opened before anything reads it, and read only through this descriptor: the file
// checked is the file read, whatever becomes of its name meanwhile. Without blocking, so that
// a FIFO does not wait for a writer; anything but a regular file counts as not opened.
class OpenedFile {
public:
    explicit OpenedFile(const std::string& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        size_ = fd_ >= 0 ? static_cast<std::size_t>(st.st_size) : 0;
    }
    ~OpenedFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    const std::string& path() const { return path_; }
    // -1 when the file did not open as a regular file.
    int fd() const { return fd_; }
    std::size_t size() const { return size_; }

private:
    std::string path_;
    int fd_ = -1;
    std::size_t size_ = 0;
};

// The bytes of an opened file, mapped for as long as this lives.
class MappedFile {
public:
    explicit MappedFile(const OpenedFile& file) : size_(file.size()) {
        if (size_ > 0) {
            map_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file.fd(), 0);
            if (map_ == MAP_FAILED)
                throw TableReadError("External table is not in the expected format.");
        }
    }
    ~MappedFile() {
        if (map_)
            ::munmap(map_, size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::string_view bytes() const { return {static_cast<const char*>(map_), map_ ? size_ : 0}; }

private:
    std::size_t size_;
    void* map_ = nullptr;
};

// One file's tables, read in this process.
class FileTables {
public:
    virtual ~FileTables() = default;
    virtual std::vector<std::string> names() = 0;
    virtual void write(const std::string& name, AnswerWriter& out) = 0;
    // The tables sent at the open, then the list of every table; the others are asked for by
    // name. A file read table by table sends none.
    virtual void writeAtOpen(AnswerWriter& out) { out.tableList(names()); }
    // The text for a file that turned out damaged midway.
    virtual const char* damagedText() const = 0;
};

class AccessTables final : public FileTables {
public:
    explicit AccessTables(const OpenedFile& file) : file_(file) {}
    std::vector<std::string> names() override {
        opened();
        return jet::listJetTables(file_.path(), file_.fd());
    }
    void write(const std::string& name, AnswerWriter& out) override {
        opened();
        jet::readJetTable(file_.path(), name, out, file_.fd());
    }
    const char* damagedText() const override {
        return "The database is damaged or is not a database file.";
    }

private:
    void opened() const {
        if (file_.fd() < 0)
            throw TableReadError("Could not find file '" + file_.path() + "'.");
    }
    const OpenedFile& file_;
};

class WorkbookTables final : public FileTables {
public:
    WorkbookTables(const OpenedFile& file, bool xlsx) : file_(file), xlsx_(xlsx) {}
    std::vector<std::string> names() override { return workbook::workbookTableNames(read()); }
    void write(const std::string& name, AnswerWriter& out) override {
        workbook::WorkbookSheet* sheet = workbook::sheetOfTable(read(), name);
        // A table is asked for once; asked again, the workbook is read again.
        if (sheet && sent_.count(name)) {
            workbook_.reset();
            sent_.clear();
            sheet = workbook::sheetOfTable(read(), name);
        }
        if (!sheet)
            throw TableReadError("External table is not in the expected format.");
        workbook::writeSheetTable(*sheet, out);
        sheet->clear();
        sent_.insert(name);
    }
    // The first sheet goes out as the file is read, no sheet held; a file whose first sheet's
    // cells come out of order is read whole and that sheet sent again.
    void writeAtOpen(AnswerWriter& out) override {
        try {
            workbook::TableStreamer streamer(out);
            readInto(streamer);
            out.tableList(streamer.finish());
            return;
        } catch (const workbook::CellsOutOfOrder&) {
            out.restart();
        }
        std::vector<std::string> list = names();
        if (!list.empty())
            write(list.front(), out);
        out.tableList(list);
    }
    const char* damagedText() const override {
        return "External table is not in the expected format.";
    }

private:
    void readInto(workbook::CellSink& sink) {
        // Not a regular file (a pipe, a device): nothing to read, and no wait for it.
        if (file_.fd() < 0)
            throw TableReadError("External table is not in the expected format.");
        try {
            MappedFile mapped(file_);
            if (xlsx_)
                workbook::readXlsxBytes(mapped.bytes(), sink);
            else
                workbook::readWorkbookStreamBytes(mapped.bytes(), [&](std::string_view stream) {
                    workbook::readBiffWorkbook(stream, sink);
                });
        } catch (const workbook::WorkbookReadError& e) {
            throw TableReadError(e.what());
        }
    }

    workbook::Workbook& read() {
        if (!workbook_) {
            workbook::WorkbookBuilder builder;
            readInto(builder);
            workbook_ = builder.take();
        }
        return *workbook_;
    }

    const OpenedFile& file_;
    bool xlsx_;
    std::optional<workbook::Workbook> workbook_;
    std::set<std::string> sent_;
};

std::unique_ptr<FileTables> tablesOf(const std::string& kind, const OpenedFile& file) {
    if (kind == "mdb")
        return std::make_unique<AccessTables>(file);
    if (kind == "xls" || kind == "xlsx")
        return std::make_unique<WorkbookTables>(file, kind == "xlsx");
    return nullptr;
}

// Answers one request; false when the answer could not be sent.
bool answer(FileTables& tables, Request request, const std::string& name, AnswerWriter& out) {
    try {
        if (request == Request::List)
            out.tableList(tables.names());
        else if (request == Request::AtOpen)
            tables.writeAtOpen(out);
        else
            tables.write(name, out);
    } catch (const TableReadError& e) {
        out.error(e.what());
    } catch (const std::bad_alloc&) {
        out.error(tables.damagedText());
    } catch (...) {
        out.error(tables.damagedText());
    }
    return out.sent();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const OpenedFile file(argv[3]);
    std::unique_ptr<FileTables> tables = tablesOf(argv[2], file);
    if (!tables)
        return 2;
    // libmdb dumps damaged pages on standard output: the answers keep a descriptor of their own.
    int answers = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (answers < 0 || devNull < 0 || ::dup2(devNull, STDOUT_FILENO) < 0)
        return 1;
    limitMemory(argv[1]);

    AnswerWriter out([answers](std::string_view bytes) { return writeAll(answers, bytes); });
    workbook::setCellProgress([&out] { out.alive(); });
    std::string pending;
    char buffer[4096];
    for (;;) {
        Request request;
        std::string name;
        try {
            if (takeRequest(pending, request, name)) {
                if (!answer(*tables, request, name, out))
                    return 1;
                continue;
            }
        } catch (const TableReadError&) {
            return 1; // the program sent something else: nothing to answer
        }
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return pending.empty() ? 0 : 1;
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}
