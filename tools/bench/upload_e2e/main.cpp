// Product A's upload end to end: Korean-named members in an EUC-KR table of a throw-away
// MariaDB, read by the member query through the ODBC driver, made into the member document and
// uploaded to the SOAP service double. The MariaDB command-line client runs the same statement
// in the same run, as the yardstick for the query stage.
//
// Every upload runs in a fresh process of its own (this program again): it starts cold, as the
// program does when the upload button is pressed, and its peak memory (VmHWM, reset per stage
// through /proc/self/clear_refs) is its own, not the double's or the parent's.
//
// The client runs over TCP with the session's code page (euckr), once with the statement and
// once with "SELECT 1": the difference takes away its process start, connection and sign-in.
// Five statements in one session, less one, give the statement's time without any start-up.
// The connector's driver options ask for the compressed protocol, so the client also runs
// with --compress. Client and uploads alternate in order from run to run.
//
//   bench_upload_e2e [members=100000] [runs=7]
//   bench_upload_e2e --hold [members]   keeps the server up to profile one child by hand
#include "MariaDbServer.h"
#include "SoapServiceDouble.h"
#include "TempProgramFolder.h"
#include "common/BenchStats.h"
#include "core/MemberDocument.h"
#include "core/SignInState.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"
#include "pos_sources/odbc/OdbcConnection.h"
#include "pos_sources/odbc/OdbcTranslator.h"
#include "service/modMerrowSoap.h"
#include "upload/queries/MemberQuery.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

using namespace tolvex;
using Clock = std::chrono::steady_clock;

namespace {

using bench::median;
using bench::minimum;

const char* const kUser = "sa";
const char* const kPassword = "KOLAVIRN";
const char* const kGroup = "벤치마크";

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// ---- the members -------------------------------------------------------------------------

// Names of two and three syllables; "똠" and "똘" lie outside EUC-KR, in CP949's extension.
std::string koreanName(long i) {
    static const char* const family[] = {"김", "이", "박", "최", "정", "강", "조",
                                         "윤", "장", "임", "한", "오", "서", "신"};
    static const char* const given[] = {"민준", "서연", "도윤", "하은", "시우", "지유",
                                        "주원", "서윤", "예준", "지우", "건우", "수아",
                                        "현우", "채원", "똠방", "똘이", "준",   "빛나"};
    return std::string(family[i % 14]) + given[(i / 14) % 18];
}

struct Member {
    std::string phone; // as stored, with hyphens or stars
    std::string name;
};

// The stored number of member i, in the shapes shops type them.
std::string storedPhone(long i) {
    char buf[32];
    const long a = 1000 + i / 10000 % 9000, b = i % 10000;
    switch (i % 4) {
    case 0:
        std::snprintf(buf, sizeof buf, "010-%04ld-%04ld", a, b);
        break;
    case 1:
        std::snprintf(buf, sizeof buf, "010%04ld%04ld", a, b);
        break;
    case 2:
        std::snprintf(buf, sizeof buf, "011-%03ld-%04ld", a % 1000, b);
        break;
    default:
        std::snprintf(buf, sizeof buf, "010-%04ld-**%02ld", a, b % 100);
    }
    return buf;
}

std::string withoutHyphensAndStars(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '-' && c != '*')
            out += c;
    return out;
}

std::string sqlQuoted(const std::string& s) {
    return s.empty() ? "NULL" : "'" + s + "'";
}

// The table holds `members` rows the statement selects and a few it leaves out.
std::string tableScript(long members, std::vector<std::pair<std::string, std::string>>& expected) {
    std::ostringstream sql;
    sql << "CREATE DATABASE hmiy;\n"
           "CREATE USER 'sa'@'%' IDENTIFIED BY 'KOLAVIRN';\n"
           "GRANT ALL ON hmiy.* TO 'sa'@'%';\n"
           "CREATE TABLE hmiy.kp_mem (mem_no int PRIMARY KEY, mem_hp varchar(20), "
           "mem_nm varchar(20), mem_sout char(1)) DEFAULT CHARSET=euckr;\n";
    const long leftOut = members / 50;
    const long total = members + leftOut;
    long no = 0;
    for (long first = 0; first < total; first += 2000) {
        sql << "INSERT INTO hmiy.kp_mem VALUES ";
        for (long i = first; i < std::min(total, first + 2000); ++i) {
            std::string phone = storedPhone(i), name = koreanName(i), sout = "1";
            if (i % 51 == 50) { // one in 51: a member the statement leaves out
                static const char* const outPhones[] = {"", "010-123", "010-1234-5678-90123"};
                if (i % 4 == 0)
                    sout = "0";
                else
                    phone = outPhones[i % 3];
            }
            std::string withoutHyphens;
            for (char c : phone)
                if (c != '-')
                    withoutHyphens += c;
            if (sout == "1" && withoutHyphens.size() >= 10 && withoutHyphens.size() <= 13)
                expected.emplace_back(withoutHyphensAndStars(phone), name);
            sql << (i == first ? "" : ",") << "(" << ++no << "," << sqlQuoted(phone) << ",'" << name
                << "','" << sout << "')";
        }
        sql << ";\n";
    }
    return sql.str();
}

// ---- the upload in a child process --------------------------------------------------------

// Forwards to the real connection and keeps the time spent reading the statement's rows.
class TimedConnection final : public PosConnection {
public:
    explicit TimedConnection(std::unique_ptr<PosConnection> inner) : inner_(std::move(inner)) {}
    bool isOpen() const override { return inner_->isOpen(); }
    RecordSet query(const std::string& sql, const std::vector<FieldValue>& params) override {
        return inner_->query(sql, params);
    }
    std::vector<std::string> queryEach(const std::string& sql,
                                       const std::vector<FieldValue>& params,
                                       const std::function<bool(const Row&)>& onRow) override {
        const auto t0 = Clock::now();
        bool first = true;
        auto names = inner_->queryEach(sql, params, [&](const Row& row) {
            if (first) {
                firstRowMs = ms(Clock::now() - t0);
                first = false;
            }
            return onRow(row);
        });
        queryMs = ms(Clock::now() - t0);
        return names;
    }
    long long execute(const std::string& sql, const std::vector<FieldValue>& params) override {
        return inner_->execute(sql, params);
    }
    double queryMs = 0;
    double firstRowMs = 0;

private:
    std::unique_ptr<PosConnection> inner_;
};

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// Starts a new peak (VmHWM) from the present resident size.
bool resetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

struct StageMemory {
    long startKb = 0; // resident at the stage's start
    long peakKb = 0;  // highest resident during the stage
    long endKb = 0;   // resident at its end
};

struct UploadRun {
    bool ok = false;
    std::string error;
    double connect = 0, query = 0, firstRow = 0, document = 0, upload = 0, whole = 0;
    std::int32_t count = 0, accepted = 0;
    StageMemory memory[4]; // connect, query, document, upload
    long processPeakKb = 0;
    bool peakResets = false;
};

UploadRun uploadOnce(const std::string& host) {
    UploadRun r;
    if (!Soap_Connect()) {
        r.error = "Soap_Connect failed";
        return r;
    }
    signInState().LoginId = "bench01";
    r.peakResets = resetPeak();
    auto stage = [&](int i, auto&& f) {
        resetPeak();
        r.memory[i].startKb = statusKb("VmRSS");
        const auto t0 = Clock::now();
        f();
        const double t = ms(Clock::now() - t0);
        r.memory[i].peakKb = statusKb("VmHWM");
        r.memory[i].endKb = statusKb("VmRSS");
        return t;
    };
    const upload::MemberQuery statement = upload::vardenMemberQuery();
    XmlDocumentPtr document;
    TimedConnection* timed = nullptr;
    bool connected = false, read = false, uploaded = false;
    r.connect = stage(0, [&] {
        connected = DataBase_ConnectMySql(host, "hmiy", kUser, kPassword);
        auto wrapper = std::make_unique<TimedConnection>(std::move(PosConn));
        timed = wrapper.get();
        PosConn = std::move(wrapper);
    });
    if (!connected) {
        r.error = "DataBase_ConnectMySql failed";
        return r;
    }
    const double memberMs =
        stage(1, [&] { read = upload::xml_Member(statement, document, r.count); });
    // xml_Member reads the rows and builds the document in one call: the rows' reading is
    // the query stage, the rest of the call the document stage.
    r.query = timed->queryMs;
    r.firstRow = timed->firstRowMs;
    r.document = memberMs - r.query;
    // The document stage's memory is within xml_Member's; the split is shown by a second
    // reading of the statement alone below.
    r.memory[2] = r.memory[1];
    if (!read || !document) {
        r.error = "xml_Member failed or found no member";
        return r;
    }
    std::int32_t c1 = 0, c2 = 0, refused = 0, c3 = 0;
    std::string code;
    r.upload = stage(3, [&] {
        uploaded = UploadData_Execute(document, kGroup, c1, c2, r.accepted, refused, c3, code);
    });
    if (!uploaded) {
        r.error = "UploadData_Execute failed";
        return r;
    }
    r.whole = r.connect + memberMs + r.upload;
    r.processPeakKb = 0;
    for (const auto& m : r.memory)
        r.processPeakKb = std::max(r.processPeakKb, m.peakKb);
    r.ok = true;
    return r;
}

// The rows alone, kept as xml_Member keeps them before the document: the query stage's own
// peak, apart from the document's.
StageMemory queryAloneMemory(const std::string& host) {
    StageMemory m;
    if (!DataBase_ConnectMySql(host, "hmiy", kUser, kPassword))
        return m;
    resetPeak();
    m.startKb = statusKb("VmRSS");
    std::vector<Row> rows;
    PosConn->queryEach(upload::vardenMemberQuery().sql, {}, [&](const Row& row) {
        rows.push_back(row);
        return true;
    });
    m.peakKb = statusKb("VmHWM");
    m.endKb = statusKb("VmRSS");
    return m;
}

// The query stage as above, but on a session without the compressed protocol that the
// connector's driver options ask for: what that protocol costs.
double optionsQuery(const std::string& host, int options) {
    OdbcTarget target = translateMySql({host, "hmiy", kUser, kPassword});
    const std::string option = "OPTION=" + std::to_string(kMySqlOptions);
    const std::size_t at = target.connectionString.find(option);
    if (at == std::string::npos)
        throw std::runtime_error("no OPTION in the connection string");
    target.connectionString.replace(at, option.size(), "OPTION=" + std::to_string(options));
    OdbcConnection conn(target.text);
    conn.open(target.connectionString);
    std::vector<Row> rows;
    const auto t0 = Clock::now();
    conn.queryEach(upload::vardenMemberQuery().sql, {}, [&](const Row& row) {
        rows.push_back(row);
        return true;
    });
    return ms(Clock::now() - t0);
}

// The statement's rows read and dropped: the query stage alone, as the client's output goes
// to /dev/null.
double queryAlone(const std::string& host) {
    if (!DataBase_ConnectMySql(host, "hmiy", kUser, kPassword))
        throw std::runtime_error("DataBase_ConnectMySql failed");
    const auto t0 = Clock::now();
    PosConn->queryEach(upload::vardenMemberQuery().sql, {}, [](const Row&) { return true; });
    return ms(Clock::now() - t0);
}

// Runs this program again as a fresh process in one of the child modes below; its answer is
// the line it prints.
std::string inChild(const std::string& mode, const std::string& host) {
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe");
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execl("/proc/self/exe", "bench_upload_e2e", "--child", mode.c_str(), host.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child process (" + mode + ") failed: " + text);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

std::string encode(const UploadRun& r) {
    std::ostringstream s;
    s << r.ok << ' ' << r.connect << ' ' << r.query << ' ' << r.firstRow << ' ' << r.document << ' '
      << r.upload << ' ' << r.whole << ' ' << r.count << ' ' << r.accepted << ' ' << r.processPeakKb
      << ' ' << r.peakResets;
    for (const auto& m : r.memory)
        s << ' ' << m.startKb << ' ' << m.peakKb << ' ' << m.endKb;
    s << ' ' << r.error;
    return s.str();
}

UploadRun decode(const std::string& text) {
    UploadRun r;
    std::istringstream s(text);
    s >> r.ok >> r.connect >> r.query >> r.firstRow >> r.document >> r.upload >> r.whole >>
        r.count >> r.accepted >> r.processPeakKb >> r.peakResets;
    for (auto& m : r.memory)
        s >> m.startKb >> m.peakKb >> m.endKb;
    std::getline(s, r.error);
    if (!s && !r.ok)
        r.error = text;
    return r;
}

// ---- the command-line client --------------------------------------------------------------

// Runs the client with the statements; its output goes to /dev/null. The wall time in ms.
double client(const std::string& host, const std::string& statements, bool compress) {
    std::vector<std::string> args = {"/usr/bin/mariadb",
                                     "--no-defaults",
                                     "--protocol=TCP",
                                     "--host=" + host,
                                     "--port=3306",
                                     std::string("--user=") + kUser,
                                     "--default-character-set=euckr",
                                     "--batch",
                                     "--database=hmiy",
                                     "--execute=" + statements};
    if (compress)
        args.insert(args.begin() + 2, "--compress");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(std::string("MYSQL_PWD=") + kPassword); // kept off the command line
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start the mariadb client");
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double t = ms(Clock::now() - t0);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the mariadb client failed");
    return t;
}

std::string repeated(const std::string& statement, int times) {
    std::string s;
    for (int i = 0; i < times; ++i)
        s += statement + ";";
    return s;
}

} // namespace

// The child modes: what the connector's session runs with, one upload, the rows alone.
int childMain(const std::string& mode, const std::string& host) {
    std::string answer;
    if (mode == "session") {
        if (!DataBase_ConnectMySql(host, "hmiy", kUser, kPassword))
            return 1;
        RecordSet rs =
            PosConn->query("SELECT @@character_set_results, VARIABLE_VALUE FROM "
                           "information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'COMPRESSION'");
        answer = *fieldText(rs.rows.at(0).at(0)) + " results, compression " +
                 *fieldText(rs.rows.at(0).at(1));
    } else if (mode == "upload") {
        answer = encode(uploadOnce(host));
    } else if (mode == "queryonly") {
        answer = std::to_string(queryAlone(host));
    } else if (mode == "uncompressed") {
        answer = std::to_string(optionsQuery(host, kMySqlOptions & ~2048));
    } else if (mode.rfind("options=", 0) == 0) { // experiments: --child options=N host
        answer = std::to_string(optionsQuery(host, std::stoi(mode.substr(8))));
    } else if (mode == "rows") {
        UploadRun r;
        r.ok = true;
        r.memory[0] = queryAloneMemory(host);
        answer = encode(r);
    } else {
        return 2;
    }
    std::printf("%s\n", answer.c_str());
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        try {
            return childMain(argv[2], argv[3]);
        } catch (const std::exception& e) {
            std::printf("0 %s\n", e.what());
            return 1;
        }
    }
    // --hold: fills the table, prints how to run one child under a profiler, waits for Enter.
    const bool hold = argc > 1 && std::strcmp(argv[1], "--hold") == 0;
    const int first = hold ? 2 : 1;
    const long members = argc > first ? std::atol(argv[first]) : 100000;
    const int runs = argc > first + 1 ? std::atoi(argv[first + 1]) : 7;
    constexpr int kInSession = 5; // statements per client session for the in-session figure

    try {
        testing::TempProgramFolder folder;
        testing::SoapServiceDouble service;
        service.script([](testing::SoapScript& s) { s.acceptAllRecords = true; });
        folder.writeFile("TolvexSite.ini",
                         "[SERVICE]\r\nSOAP_HOST=" + service.hostSetting() + "\r\n");

        std::fprintf(stderr, "starting MariaDB and filling kp_mem...\n");
        testing::MariaDbServer server;
        std::vector<std::pair<std::string, std::string>> expected;
        const auto fill0 = Clock::now();
        server.run(tableScript(members, expected));
        const double fillMs = ms(Clock::now() - fill0);
        std::sort(expected.begin(), expected.end());
        const std::string host = server.host();
        const std::string sql = upload::vardenMemberQuery().sql;

        // What the session runs with, as the connector opens it.
        if (hold) {
            std::printf("TOLVEX_HOME=%s TOLVEX_CONFIG_DIR=%s %s --child upload|rows %s\n"
                        "Enter ends.\n",
                        folder.path().c_str(), folder.configPath().c_str(), argv[0], host.c_str());
            std::fflush(stdout);
            std::getchar();
            return 0;
        }
        const std::string session = inChild("session", host);

        // One cold upload first, checked against the table.
        UploadRun check = decode(inChild("upload", host));
        if (!check.ok)
            throw std::runtime_error("upload failed: " + check.error);
        auto uploads = service.calls("QarinSoap_UploadM");
        if (uploads.empty())
            throw std::runtime_error("the double received no upload");
        auto received = uploads.back().members.records;
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& rec : received)
            got.emplace_back(rec.at(0), rec.at(1));
        std::sort(got.begin(), got.end());
        if (got != expected || check.accepted != static_cast<std::int32_t>(expected.size()))
            throw std::runtime_error("the double received other members than the table holds");
        const std::size_t documentBytes = uploads.back().argument("strXmlData").size();
        service.clear();

        std::vector<double> connect, query, firstRow, document, upload, whole;
        std::vector<double> cQuery, cTrivial, cSession, cQueryZ, cTrivialZ, cSessionZ;
        std::vector<UploadRun> uploadRuns;
        std::vector<double> uncompressed, alone;
        auto runClient = [&] {
            cTrivial.push_back(client(host, "SELECT 1", false));
            cQuery.push_back(client(host, sql, false));
            cSession.push_back(client(host, repeated(sql, kInSession), false));
            cTrivialZ.push_back(client(host, "SELECT 1", true));
            cQueryZ.push_back(client(host, sql, true));
            cSessionZ.push_back(client(host, repeated(sql, kInSession), true));
        };
        // The order changes from run to run so that neither side always follows the other.
        for (int i = 0; i < runs; ++i) {
            if (i % 2 == 0)
                runClient();
            UploadRun r = decode(inChild("upload", host));
            if (!r.ok || r.count != static_cast<std::int32_t>(expected.size()))
                throw std::runtime_error("upload run failed: " + r.error);
            service.clear();
            connect.push_back(r.connect);
            query.push_back(r.query);
            firstRow.push_back(r.firstRow);
            document.push_back(r.document);
            upload.push_back(r.upload);
            whole.push_back(r.whole);
            uploadRuns.push_back(r);
            uncompressed.push_back(std::stod(inChild("uncompressed", host)));
            alone.push_back(std::stod(inChild("queryonly", host)));
            if (i % 2 == 1)
                runClient();
        }
        const StageMemory rowsAlone = decode(inChild("rows", host)).memory[0];

        // Client: the statement's own time is the session's time less the same session with
        // a trivial statement (process start, connection, sign-in); and, without any start-up,
        // the difference between kInSession statements and one in a session.
        std::vector<double> cNet, cNetZ, cPerStatement, cPerStatementZ;
        for (std::size_t i = 0; i < cQuery.size(); ++i) {
            cNet.push_back(cQuery[i] - cTrivial[i]);
            cNetZ.push_back(cQueryZ[i] - cTrivialZ[i]);
            cPerStatement.push_back((cSession[i] - cQuery[i]) / (kInSession - 1));
            cPerStatementZ.push_back((cSessionZ[i] - cQueryZ[i]) / (kInSession - 1));
        }

        auto row = [&](const char* name, const std::vector<double>& v) {
            std::printf("  %-40s %8.1f ms best %8.1f ms median\n", name, minimum(v), median(v));
        };
        std::printf(
            "members selected             %zu of %ld rows (kp_mem, DEFAULT CHARSET=euckr)\n",
            expected.size(), members + members / 50);
        std::printf("table filled in              %.0f ms\n", fillMs);
        std::printf("ODBC session                 %s\n", session.c_str());
        std::printf("runs                         %d (each upload a fresh process)\n", runs);
        std::printf("upload through the program:\n");
        row("connect (DataBase_ConnectMySql)", connect);
        row("query alone (rows read and dropped)", alone);
        row("query + document (rows written as read)", query);
        row("  of which until the first row", firstRow);
        row("document after the last row", document);
        row("upload (UploadData_Execute)", upload);
        row("whole (connect + xml_Member + upload)", whole);
        row("query, session without compression (*)", uncompressed);
        std::printf("mariadb client, same statement, output to /dev/null:\n");
        row("trivial statement (SELECT 1)", cTrivial);
        row("member statement", cQuery);
        row("member statement less trivial", cNet);
        row("per statement, 5 in one session", cPerStatement);
        row("--compress: trivial statement", cTrivialZ);
        row("--compress: member statement", cQueryZ);
        row("--compress: less trivial", cNetZ);
        row("--compress: per statement in a session", cPerStatementZ);
        std::printf("query stage against the client (best / median):\n");
        auto ratio = [&](const char* name, const std::vector<double>& yard) {
            std::printf("  %-40s %6.2fx / %.2fx\n", name, minimum(alone) / minimum(yard),
                        median(alone) / median(yard));
        };
        ratio("vs client less trivial", cNet);
        ratio("vs client per statement in a session", cPerStatement);
        ratio("vs client --compress less trivial", cNetZ);
        ratio("vs client --compress per statement", cPerStatementZ);
        std::printf("  %-40s %6.2fx / %.2fx\n", "(*) vs client less trivial",
                    minimum(uncompressed) / minimum(cNet), median(uncompressed) / median(cNet));
        std::printf("goal                         query alone <= 1.20x the client --compress\n");
        std::printf("(*) an experiment: driver options %d less the compressed protocol (2048)\n",
                    kMySqlOptions);

        // Memory of the process of the run whose whole time is the median, stage by stage.
        std::sort(uploadRuns.begin(), uploadRuns.end(),
                  [](const UploadRun& a, const UploadRun& b) { return a.whole < b.whole; });
        const UploadRun& m = uploadRuns[uploadRuns.size() / 2];
        std::printf("peak memory (VmHWM) of the upload process: %ld KiB%s\n", m.processPeakKb,
                    m.peakResets ? "" : " (peak could not be reset per stage)");
        std::printf("member document %zu bytes; peak %.2fx the document, above the query's "
                    "start %.2fx\n",
                    documentBytes, m.processPeakKb * 1024.0 / documentBytes,
                    (m.processPeakKb - m.memory[1].startKb) * 1024.0 / documentBytes);
        const char* stages[] = {"connect", "xml_Member (query + document)", "", "upload"};
        for (int i : {0, 1, 3})
            std::printf("  %-32s start %7ld KiB  peak %7ld KiB  end %7ld KiB\n", stages[i],
                        m.memory[i].startKb, m.memory[i].peakKb, m.memory[i].endKb);
        std::printf("  %-32s start %7ld KiB  peak %7ld KiB  end %7ld KiB\n",
                    "rows alone (query stage)", rowsAlone.startKb, rowsAlone.peakKb,
                    rowsAlone.endKb);
        if (!folder.logLines().empty())
            std::printf("error log: %s\n", folder.logLines().front().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_upload_e2e: %s\n", e.what());
        return 1;
    }
    return 0;
}
