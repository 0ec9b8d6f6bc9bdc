// Builds and serialises the member document for 100,000 and 1,000,000 members, against the
// tightest plain writer of the same bytes (sized once, one allocation); medians of the runs. Each
// measurement runs in a child process of its own so that its peak memory is its own.
#include "core/MemberRowsToXml.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>
#include <vector>

using namespace tolvex;

namespace {

ValueArray makeMembers(long count) {
    static const char* names[] = {"홍길동", "김철수",        "이영희",
                                  "박민준", "최서연 & 가족", "Kim <VIP>"};
    // The arguments are the last row and the last field index, as tightWriter reads them back
    // through ubound1 and ubound2. That gives count rows, each with fields 0 and 1.
    ValueArray records(count - 1, 1);
    char phone[32];
    // Field 0 is a phone text and field 1 is one of six names in turn. Names 4 and 5 carry "&",
    // "<" and ">", so both writers must escape them in every sixth record.
    for (long r = 0; r < count; ++r) {
        // The number is zero-padded to eight digits, so member 42 gets "01000000042"; the 32-byte
        // buffer holds this for any long.
        std::snprintf(phone, sizeof phone, "010%08ld", r);
        records.at(r, 0) = std::string(phone);
        records.at(r, 1) = std::string(names[r % 6]);
    }
    return records;
}

// The anchor: the tightest plain writer of the same bytes. It measures the text once, makes
// one allocation of that size and copies every piece into place; field texts are read where
// they lie, without copies.
const std::string* textOf(const FieldValue& value, std::string& scratch) {
    // A string field is returned where it lies. Any other kind is converted into scratch, so the
    // pointer is good only until the next call with the same scratch.
    if (const auto* s = std::get_if<std::string>(&value))
        return s;
    // A field that yields no text becomes empty, and the writer then emits it as a self-closing
    // tag.
    scratch = fieldText(value).value_or(std::string());
    return &scratch;
}

// This must count exactly what putEscaped writes, since the buffer is sized from it and put checks
// no bounds. For example, "Kim <VIP>" is 9 bytes and measures 15, with each angle bracket taking
// 4; control bytes other than tab and newline count 0 because they are dropped.
std::size_t escapedSize(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        if (c == '&' || c == '\r')
            n += 5;
        else if (c == '<' || c == '>')
            n += 4;
        else if (c >= 0x20 || c == '\t' || c == '\n')
            n += 1;
    }
    return n;
}

// Copies a piece and returns the position just past it, so calls chain through one cursor.
char* put(char* out, std::string_view piece) {
    std::memcpy(out, piece.data(), piece.size());
    return out + piece.size();
}

char* putEscaped(char* out, const std::string& text) {
    for (unsigned char c : text) {
        switch (c) {
        case '&':
            out = put(out, "&amp;");
            break;
        case '<':
            out = put(out, "&lt;");
            break;
        case '>':
            out = put(out, "&gt;");
            break;
        case '\r':
            out = put(out, "&#13;");
            break;
        default:
            // Bytes below 0x20 other than tab and newline are dropped. Bytes from 0x80 up, such as
            // UTF-8 Korean, pass through unchanged.
            if (c >= 0x20 || c == '\t' || c == '\n')
                *out++ = static_cast<char>(c);
        }
    }
    return out;
}

// Makes two passes over the same fields: the first sums the exact size, and the second fills one
// string of that size, so it never grows.
std::string tightWriter(const ValueArray& records) {
    // This must match ArrayToXml's text byte for byte; main compares sizes and hashes and warns
    // when they differ.
    constexpr std::string_view head = "<?xml version='1.0'?><?xml-stylesheet type = "
                                      "\"text/xml\" href = \"test.xsl\"?><Root>";
    constexpr std::string_view tail = "</Root>";
    const long lastRecord = records.ubound1(), lastField = records.ubound2();
    // Element names Column0, Column1 and so on are built once rather than per record.
    std::vector<std::string> names;
    for (long f = 0; f <= lastField; ++f)
        names.push_back("Column" + std::to_string(f));

    std::string scratch;
    std::size_t size = head.size() + tail.size();
    for (long r = 0; r <= lastRecord; ++r) {
        size += 17; // <Record></Record>
        for (long f = 0; f <= lastField; ++f) {
            const std::string& text = *textOf(records.at(r, f), scratch);
            const std::size_t name = names[static_cast<std::size_t>(f)].size();
            // An empty field is "<name/>", which is name + 3 bytes; otherwise "<name>text</name>"
            // is 2 × name + 5 plus the escaped text. So "01000000042" under Column0 takes 14 + 5 +
            // 11 = 30.
            size += text.empty() ? name + 3 : 2 * name + 5 + escapedSize(text);
        }
    }

    std::string out(size, '\0');
    char* p = put(out.data(), head);
    for (long r = 0; r <= lastRecord; ++r) {
        p = put(p, "<Record>");
        for (long f = 0; f <= lastField; ++f) {
            const std::string& text = *textOf(records.at(r, f), scratch);
            const std::string& name = names[static_cast<std::size_t>(f)];
            *p++ = '<';
            p = put(p, name);
            if (text.empty()) {
                p = put(p, "/>");
                continue;
            }
            *p++ = '>';
            p = putEscaped(p, text);
            p = put(p, "</");
            p = put(p, name);
            *p++ = '>';
        }
        p = put(p, "</Record>");
    }
    // The cursor should now sit at the end of out, so its return is not needed.
    put(p, tail);
    return out;
}

// Returns the kB figure after a "Label:" prefix in /proc/self/status, such as VmRSS or VmHWM, or 0
// when no line starts with that prefix. stol skips the spaces before the number.
long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return 0;
}

struct Result {
    double seconds;
    double cpuSeconds;  // the child's own processor time: steadier on a busy machine
    long peakKb;        // peak above the resident size before the build
    std::size_t bytes;  // serialised size
    std::uint64_t hash; // of the serialised bytes, to show both writers wrote the same
};

// Standard 64-bit FNV-1a, with its usual offset basis and prime.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// Forks a child that builds the members, times one writer and sends its Result back as raw bytes
// over a pipe. The parent can read the struct directly because both sides run the same program.
Result measure(long count, bool document) {
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The array is built before the peak reset and the VmRSS reading, so the input itself is
        // excluded from peakKb.
        ValueArray records = makeMembers(count);
        { std::ofstream("/proc/self/clear_refs") << "5"; } // restarts the peak count
        long before = statusKb("VmRSS:");
        auto start = std::chrono::steady_clock::now();
        timespec cpu0{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
        std::string tight;
        XmlDocumentPtr doc;
        if (document) {
            if (!ArrayToXml(records, doc))
                _exit(2);
        } else {
            tight = tightWriter(records);
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        timespec cpu1{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
        const double cpu = static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) +
                           static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
        // The document's text is taken after the clock stops, while the VmHWM read next covers
        // everything since the reset.
        const std::string_view text = document ? XmlDocumentText(*doc) : std::string_view(tight);
        Result r{seconds, cpu, statusKb("VmHWM:") - before, text.size(), fnv1a(text)};
        // _exit ends the child without running exit handlers or flushing stdio buffers inherited
        // from the parent.
        if (write(fds[1], &r, sizeof r) != sizeof r)
            _exit(3);
        _exit(0);
    }
    close(fds[1]);
    Result r{};
    // If the child dies before writing, the pipe closes, the read comes back short and the parent
    // exits with 1.
    if (read(fds[0], &r, sizeof r) != sizeof r)
        std::exit(1);
    close(fds[0]);
    // Reaps the child so it does not linger.
    waitpid(pid, nullptr, 0);
    return r;
}

// Takes a copy, sorts it by wall time and returns the whole middle run, so that run's peak and
// size come with it. With 5 runs this is index 2; with 4 it is the upper middle, also index 2.
Result median(std::vector<Result> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const Result& a, const Result& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

Result fastest(const std::vector<Result>& runs) {
    return *std::min_element(runs.begin(), runs.end(), [](const Result& a, const Result& b) {
        return a.seconds < b.seconds;
    });
}

} // namespace

int main(int argc, char** argv) {
    // Sets the runs per writer and size, 5 unless given.
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    std::printf("runs %d each, medians (minimums); peak memory of the median run\n", runs);
    std::printf("%10s %12s %12s %10s %10s %12s %10s %10s\n", "members", "document s", "tight s",
                "ratio", "min ratio", "document MB", "peak MB", "peak/doc");
    for (long count : {100000L, 1000000L}) {
        std::vector<Result> documentRuns, tightRuns;
        // Alternating, so that neither writer always runs on a machine warmed by the other.
        for (int run = 0; run < runs; ++run) {
            documentRuns.push_back(measure(count, true));
            tightRuns.push_back(measure(count, false));
        }
        const Result d = median(documentRuns), t = median(tightRuns);
        // Sorts a copy by processor time, separately from the wall-time median, and returns either
        // the least value or the middle one.
        auto cpuOf = [](std::vector<Result> v, bool least) {
            std::sort(v.begin(), v.end(),
                      [](const Result& a, const Result& b) { return a.cpuSeconds < b.cpuSeconds; });
            return least ? v.front().cpuSeconds : v[v.size() / 2].cpuSeconds;
        };
        std::printf("%10s processor time: document %.3f s, tight %.3f s, ratio %.2fx median, "
                    "%.2fx min\n",
                    "", cpuOf(documentRuns, false), cpuOf(tightRuns, false),
                    cpuOf(documentRuns, false) / cpuOf(tightRuns, false),
                    cpuOf(documentRuns, true) / cpuOf(tightRuns, true));
        if (d.bytes != t.bytes || d.hash != t.hash)
            std::printf("warning: the writers' texts differ (%zu vs %zu bytes)\n", d.bytes,
                        t.bytes);
        // The last column divides peak by document size, so 1.30 means the build's peak exceeded
        // the document by 30%.
        const double docMb = d.bytes / 1048576.0;
        std::printf("%10ld %12.3f %12.3f %9.2fx %9.2fx %12.1f %10.1f %9.2fx\n", count, d.seconds,
                    t.seconds, d.seconds / t.seconds,
                    fastest(documentRuns).seconds / fastest(tightRuns).seconds, docMb,
                    d.peakKb / 1024.0, d.peakKb / 1024.0 / docMb);
    }
    std::printf("goal: document within 1.30x the tight writer, peak within 1.30x the document\n");
}
