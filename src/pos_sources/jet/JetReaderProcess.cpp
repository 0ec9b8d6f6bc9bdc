#include "JetReaderProcess.h"

#include "CodePage.h"
#include "JetReader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <iconv.h>
#include <new>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TOLVEX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define TOLVEX_SANITIZED 1
#endif
#endif

namespace tolvex::jet {

namespace {

enum Tag : std::uint8_t { kList = 'L', kTable = 'T', kError = 'X', kAlive = 'P' };
enum ValueTag : std::uint8_t { kNull = 0, kInt = 1, kReal = 2, kText = 3 };

// Answers larger than this are no table that fits in an Access file.
constexpr std::size_t kMaxAnswer = std::size_t{4} << 30;

class Writer {
public:
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u32(std::uint32_t v) { out_.append(reinterpret_cast<const char*>(&v), 4); }
    void u64(std::uint64_t v) { out_.append(reinterpret_cast<const char*>(&v), 8); }
    void text(const std::string& s) {
        u32(static_cast<std::uint32_t>(s.size()));
        out_ += s;
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

class Reader {
public:
    explicit Reader(const std::string& in) : in_(in) {}
    std::uint8_t u8() { return static_cast<std::uint8_t>(*take(1)); }
    std::uint32_t u32() { return load<std::uint32_t>(); }
    std::uint64_t u64() { return load<std::uint64_t>(); }
    std::string text() {
        std::uint32_t n = u32();
        return std::string(take(n), n);
    }
    bool atEnd() const { return pos_ == in_.size(); }

private:
    template <typename T> T load() {
        T v;
        std::memcpy(&v, take(sizeof v), sizeof v);
        return v;
    }
    const char* take(std::size_t n) {
        if (n > in_.size() - pos_)
            throw JetReadError("The database reader gave an incomplete answer.");
        const char* p = in_.data() + pos_;
        pos_ += n;
        return p;
    }
    const std::string& in_;
    std::size_t pos_ = 0;
};

void expectTag(Reader& r, Tag expected) {
    std::uint8_t tag = r.u8();
    if (tag == kError)
        throw JetReadError(r.text());
    if (tag != expected)
        throw JetReadError("The database reader gave an answer of another kind.");
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// libmdb converts text with iconv. The converters are loaded here, once and for good, so
// that a child never loads one itself: loading takes a lock that another thread of this
// process may have held at the moment of the fork.
void loadConvertersBeforeForking() {
    static const bool loaded = [] {
        const char* pairs[][2] = {{"UCS-2LE", "UTF-8"},
                                  {"UTF-8", "UCS-2LE"},
                                  {kKoreanCodePage, "UTF-8"},
                                  {"UTF-8", kKoreanCodePage}};
        for (const auto& pair : pairs)
            (void)::iconv_open(pair[0], pair[1]);
        return true;
    }();
    (void)loaded;
}

// What a reader child may take: a damaged chain of pages can make libmdb grow a buffer
// without end, which must not drag the whole computer into swapping first.
rlim_t memoryLimit(const std::string& path) {
    struct stat st {};
    const rlim_t floor = rlim_t{2} << 30;
    if (::stat(path.c_str(), &st) != 0)
        return floor;
    return std::max(floor, static_cast<rlim_t>(st.st_size) * 8);
}

// Runs work in a forked child and answers the bytes it wrote. The child sends its answer
// only when it is complete, so a crash midway leaves an answer that does not decode; before
// that, work may call alive() to show it is still getting on (a long table, not a loop).
std::string runInChild(const std::function<std::string(const std::function<void()>&)>& work,
                       int idleSeconds, rlim_t memory) {
    loadConvertersBeforeForking();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw JetReadError(std::string("Could not start the database reader: ") +
                           std::strerror(errno));
    pid_t pid = ::fork();
    if (pid < 0) {
        int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw JetReadError(std::string("Could not start the database reader: ") + std::strerror(e));
    }
    if (pid == 0) {
        ::close(fds[0]);
        // libmdb reports damage on stderr and dumps damaged pages on stdout; the answer
        // carries what the caller needs.
        int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
#ifndef TOLVEX_SANITIZED
        // (Sanitizers reserve address space far beyond any such limit.)
        rlimit limit{memory, memory};
        ::setrlimit(RLIMIT_AS, &limit);
#else
        (void)memory;
#endif
        auto last = std::chrono::steady_clock::now();
        auto alive = [&] {
            auto now = std::chrono::steady_clock::now();
            if (now - last < std::chrono::seconds(1))
                return;
            last = now;
            if (!writeAll(fds[1], std::string(1, static_cast<char>(kAlive))))
                _exit(1);
        };
        std::string answer;
        try {
            answer = work(alive);
        } catch (const std::exception& e) {
            answer = encodeError(e.what());
        } catch (...) {
            answer = encodeError("The database could not be read.");
        }
        _exit(writeAll(fds[1], answer) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string answer;
    bool killed = false;
    char buffer[65536];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        int ready = ::poll(&p, 1, idleSeconds * 1000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            killed = true;
            break;
        }
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        try {
            answer.append(buffer, static_cast<std::size_t>(n));
        } catch (const std::bad_alloc&) {
            killed = true; // the child must still be ended and waited for
            break;
        }
        if (answer.size() > kMaxAnswer) {
            killed = true;
            break;
        }
    }
    ::close(fds[0]);
    if (killed)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (killed || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw JetReadError("The database is damaged or is not a database file.");
    answer.erase(0, answer.find_first_not_of(static_cast<char>(kAlive)));
    return answer;
}

} // namespace

std::string encodeError(const std::string& message) {
    Writer w;
    w.u8(kError);
    w.text(message);
    return w.take();
}

std::string encodeTableList(const std::vector<std::string>& names) {
    Writer w;
    w.u8(kList);
    w.u32(static_cast<std::uint32_t>(names.size()));
    for (const auto& name : names)
        w.text(name);
    return w.take();
}

std::string encodeTable(const JetTable& table) {
    Writer w;
    w.u8(kTable);
    w.text(table.name);
    w.u32(static_cast<std::uint32_t>(table.columns.size()));
    for (const auto& column : table.columns) {
        w.u8(static_cast<std::uint8_t>(column.kind));
        w.text(column.name);
    }
    w.u64(table.rows.size());
    for (const auto& row : table.rows) {
        for (const auto& value : row) {
            if (const auto* i = std::get_if<std::int64_t>(&value)) {
                w.u8(kInt);
                w.u64(static_cast<std::uint64_t>(*i));
            } else if (const auto* d = std::get_if<double>(&value)) {
                std::uint64_t bits;
                std::memcpy(&bits, d, 8);
                w.u8(kReal);
                w.u64(bits);
            } else if (const auto* s = std::get_if<std::string>(&value)) {
                w.u8(kText);
                w.text(*s);
            } else {
                w.u8(kNull);
            }
        }
    }
    return w.take();
}

std::vector<std::string> decodeTableList(const std::string& bytes) {
    Reader r(bytes);
    expectTag(r, kList);
    std::uint32_t count = r.u32();
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < count; ++i)
        names.push_back(r.text());
    if (!r.atEnd())
        throw JetReadError("The database reader gave an answer with trailing bytes.");
    return names;
}

JetTable decodeTable(const std::string& bytes) {
    Reader r(bytes);
    expectTag(r, kTable);
    JetTable table;
    table.name = r.text();
    std::uint32_t columns = r.u32();
    for (std::uint32_t i = 0; i < columns; ++i) {
        std::uint8_t kind = r.u8();
        if (kind < 1 || kind > 5)
            throw JetReadError("The database reader gave an unknown column kind.");
        table.columns.push_back({r.text(), static_cast<ColumnKind>(kind)});
    }
    std::uint64_t rows = r.u64();
    for (std::uint64_t n = 0; n < rows; ++n) {
        std::vector<FieldValue> row;
        row.reserve(columns);
        for (std::uint32_t i = 0; i < columns; ++i) {
            switch (r.u8()) {
            case kNull:
                row.emplace_back();
                break;
            case kInt:
                row.emplace_back(static_cast<std::int64_t>(r.u64()));
                break;
            case kReal: {
                std::uint64_t bits = r.u64();
                double d;
                std::memcpy(&d, &bits, 8);
                row.emplace_back(d);
                break;
            }
            case kText:
                row.emplace_back(r.text());
                break;
            default:
                throw JetReadError("The database reader gave an unknown value.");
            }
        }
        table.rows.push_back(std::move(row));
    }
    if (!r.atEnd())
        throw JetReadError("The database reader gave an answer with trailing bytes.");
    return table;
}

std::vector<std::string> JetReaderProcess::listTables(const std::string& path) const {
    return decodeTableList(runInChild(
        // The catalog is a few pages: reading it takes far less than a second.
        [&](const auto&) { return encodeTableList(listJetTables(path)); },
        std::min(idleSeconds_, 5), memoryLimit(path)));
}

JetTable JetReaderProcess::readTable(const std::string& path, const std::string& tableName) const {
    return decodeTable(runInChild(
        [&](const std::function<void()>& alive) {
            return encodeTable(readJetTable(path, tableName, alive));
        },
        idleSeconds_, memoryLimit(path)));
}

} // namespace tolvex::jet
