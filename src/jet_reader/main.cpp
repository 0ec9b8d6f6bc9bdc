// The Access file reader: runs libmdb on one file for the program, in a process of its own,
// so that a damaged file that makes libmdb crash, loop or eat memory ends this process only.
//   tolvex_jet_reader list MEMORY_LIMIT FILE
//   tolvex_jet_reader table MEMORY_LIMIT FILE TABLE
// The answer goes to standard output as JetAnswer.h lays it out; MEMORY_LIMIT is the address
// space in bytes this process may take.
#include "pos_sources/jet/JetAnswer.h"
#include "pos_sources/jet/JetReader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TOLVEX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define TOLVEX_SANITIZED 1
#endif
#endif

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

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

} // namespace

int main(int argc, char** argv) {
    using namespace tolvex::jet;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "list" && argc == 4) || (mode == "table" && argc == 5)))
        return 2;
    // libmdb dumps damaged pages on standard output: the answer keeps a descriptor of its own.
    int answer = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (answer < 0 || devNull < 0 || ::dup2(devNull, STDOUT_FILENO) < 0)
        return 1;
    limitMemory(argv[2]);

    JetAnswerWriter out([answer](std::string_view bytes) { return writeAll(answer, bytes); });
    try {
        if (mode == "list")
            out.tableList(listJetTables(argv[3]));
        else
            readJetTable(argv[3], argv[4], out);
    } catch (const JetReadError& e) {
        out.error(e.what());
    } catch (const std::bad_alloc&) {
        out.error("The database is damaged or is not a database file.");
    } catch (...) {
        out.error("The database could not be read.");
    }
    return out.sent() ? 0 : 1;
}
