// Builds and serialises the member document for 100,000 and 1,000,000 members, against a plain
// string-append writer of the same bytes. Each measurement runs in a child process of its own
// so that its peak memory is its own.
#include "basPublicFunction.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace tolvex;

namespace {

ValueArray makeMembers(long count) {
    static const char* names[] = {"홍길동", "김철수",        "이영희",
                                  "박민준", "최서연 & 가족", "Kim <VIP>"};
    ValueArray records(count - 1, 1);
    char phone[32];
    for (long r = 0; r < count; ++r) {
        std::snprintf(phone, sizeof phone, "010%08ld", r);
        records.at(r, 0) = std::string(phone);
        records.at(r, 1) = std::string(names[r % 6]);
    }
    return records;
}

void appendEscaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
}

std::string plainWriter(const ValueArray& records) {
    std::string out = "<?xml version='1.0'?><?xml-stylesheet type = \"text/xml\" href = "
                      "\"test.xsl\"?><Root>";
    for (long r = 0; r <= records.ubound1(); ++r) {
        out += "<Record>";
        for (long f = 0; f <= records.ubound2(); ++f) {
            const std::string name = "Column" + std::to_string(f);
            const std::string text = *fieldText(records.at(r, f));
            if (text.empty()) {
                out += "<" + name + "/>";
                continue;
            }
            out += "<" + name + ">";
            appendEscaped(out, text);
            out += "</" + name + ">";
        }
        out += "</Record>";
    }
    return out + "</Root>";
}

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
    long peakKb;       // peak above the resident size before the build
    std::size_t bytes; // serialised size
};

Result measure(long count, bool document) {
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ValueArray records = makeMembers(count);
        { std::ofstream("/proc/self/clear_refs") << "5"; } // restarts the peak count
        long before = statusKb("VmRSS:");
        auto start = std::chrono::steady_clock::now();
        std::string text;
        if (document) {
            XmlDocumentPtr doc;
            if (!ArrayToXml(records, doc))
                _exit(2);
            text = XmlDocumentText(*doc);
        } else {
            text = plainWriter(records);
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Result r{seconds, statusKb("VmHWM:") - before, text.size()};
        if (write(fds[1], &r, sizeof r) != sizeof r)
            _exit(3);
        _exit(0);
    }
    close(fds[1]);
    Result r{};
    if (read(fds[0], &r, sizeof r) != sizeof r)
        std::exit(1);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return r;
}

} // namespace

int main() {
    std::printf("%10s %12s %12s %10s %14s %12s %10s\n", "members", "document s", "plain s", "ratio",
                "document MB", "peak MB", "peak/doc");
    for (long count : {100000L, 1000000L}) {
        Result best{1e9, 0, 0}, plain{1e9, 0, 0};
        for (int run = 0; run < 3; ++run) {
            Result d = measure(count, true);
            Result p = measure(count, false);
            if (d.seconds < best.seconds)
                best = d;
            if (p.seconds < plain.seconds)
                plain = p;
        }
        if (best.bytes != plain.bytes)
            std::printf("warning: writers differ in size (%zu vs %zu)\n", best.bytes, plain.bytes);
        double docMb = best.bytes / 1048576.0;
        std::printf("%10ld %12.3f %12.3f %9.2fx %14.1f %12.1f %9.2fx\n", count, best.seconds,
                    plain.seconds, best.seconds / plain.seconds, docMb, best.peakKb / 1024.0,
                    best.peakKb / 1024.0 / docMb);
    }
}
