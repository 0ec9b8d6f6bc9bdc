// Product E's workbook fill: the member rows of an .xlsx workbook handed one by one to the
// staging table on the SQL Server double, through FreeTDS, as the upload window runs it (the
// window's pass of messages left out). Each workbook row matches one POS member by the last
// four digits of its number and its name; the rows past the member count match members that
// are staged already, so they cost a look-up and no insert, as a second export would.
//
// Reported per row: the fill's time, the time inside the driver's round trips (a wrapper
// around the connection clocks every statement), and the share spent outside them: reading
// the workbook's rows, the fill's own work and the staging procedure's text handling. The
// anchor, in the same run: the same rows handed to the staging procedure straight from
// memory, with no workbook query and no fill around it. Medians of the runs.
//
//   bench_workbook_fill [rows=10000] [members=1000] [runs=5]
#include "TdsServerDouble.h"
#include "TempProgramFolder.h"
#include "common/BenchStats.h"
#include "pos_sources/MemberWorkbookFill.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"
#include "pos_sources/workbook/modExcel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>
#include <xlsxwriter.h>

using namespace tolvex;
using Clock = std::chrono::steady_clock;

namespace {

using bench::median;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Clocks the time spent inside the real connection's calls.
class TimedConnection final : public PosConnection {
public:
    explicit TimedConnection(std::unique_ptr<PosConnection> inner) : inner_(std::move(inner)) {}
    bool isOpen() const override { return inner_->isOpen(); }
    RecordSet query(const std::string& sql, const std::vector<FieldValue>& params) override {
        Timer t(spent);
        ++statements;
        return inner_->query(sql, params);
    }
    std::vector<std::string> queryEach(const std::string& sql,
                                       const std::vector<FieldValue>& params,
                                       const std::function<bool(const Row&)>& onRow) override {
        Timer t(spent);
        ++statements;
        return inner_->queryEach(sql, params, onRow);
    }
    long long execute(const std::string& sql, const std::vector<FieldValue>& params) override {
        Timer t(spent);
        ++statements;
        return inner_->execute(sql, params);
    }

    Clock::duration spent{};
    long statements = 0;

private:
    struct Timer {
        explicit Timer(Clock::duration& total) : total_(total), start_(Clock::now()) {}
        ~Timer() { total_ += Clock::now() - start_; }
        Clock::duration& total_;
        Clock::time_point start_;
    };
    std::unique_ptr<PosConnection> inner_;
};

std::string memberName(long i) {
    static const char* family[] = {"김", "이", "박", "최", "정", "강", "조", "윤"};
    static const char* given[] = {"민준", "서연", "도윤", "하은", "지호", "수아", "예준", "지우"};
    return std::string(family[i % 8]) + given[(i / 8) % 8] + std::to_string(i);
}

std::string lastFour(long i) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04ld", i % 10000);
    return digits;
}

std::string memberTable(long members) {
    std::string sql = "CREATE TABLE MEMBER (mem_code int NULL, mem_cel char(20) NULL, mem_name "
                      "char(20) NULL, mem_point int NULL, mem_pointsum int NULL, mem_rdate "
                      "datetime NULL, mem_hdate datetime NULL, mem_apply int NULL, mem_status "
                      "smallint NULL)\nGO\n";
    for (long i = 0; i < members; i += 500) {
        sql += "INSERT INTO MEMBER VALUES\n";
        for (long j = i; j < std::min(members, i + 500); ++j)
            sql += std::string(j > i ? ",\n" : "") + "  (" + std::to_string(j + 1) +
                   ", '010-****-" + lastFour(j) + "', '" + memberName(j) +
                   "', 0, 0, '2024-01-05', NULL, 0, 1)";
        sql += "\nGO\n";
    }
    return sql;
}

struct WorkbookRow {
    std::string name, mobile;
};

std::vector<WorkbookRow> workbookRows(long rows, long members) {
    std::vector<WorkbookRow> out;
    for (long i = 0; i < rows; ++i) {
        char mobile[16];
        std::snprintf(mobile, sizeof mobile, "010%04ld", 1000 + i % 9000);
        out.push_back({memberName(i % members), mobile + lastFour(i % members)});
    }
    return out;
}

void writeXlsx(const std::string& path, const std::vector<WorkbookRow>& rows) {
    static const char* header[] = {"번호", "회원코드", "성명", "성별",
                                   "생일", "전화번호", "주소", "휴대전화"};
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(book, "회원목록");
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), header[c], nullptr);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto r = static_cast<lxw_row_t>(i + 1);
        worksheet_write_number(ws, r, 0, static_cast<double>(i + 1), nullptr);
        worksheet_write_string(ws, r, 1, std::to_string(100000 + i).c_str(), nullptr);
        worksheet_write_string(ws, r, 2, rows[i].name.c_str(), nullptr);
        worksheet_write_string(ws, r, 3, i % 2 ? "남" : "여", nullptr);
        worksheet_write_string(ws, r, 5, "02-123-4567", nullptr);
        worksheet_write_string(ws, r, 6, "서울시 중구", nullptr);
        worksheet_write_string(ws, r, 7, rows[i].mobile.c_str(), nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("cannot write " + path);
}

long staged() {
    return static_cast<long>(PosConn->query("SELECT mem_code FROM Member_ZQ", {}).rows.size());
}

} // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 10000;
    const long members = argc > 2 ? std::atol(argv[2]) : 1000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    if (rows < 1 || members < 1 || members > 10000 || runs < 1) {
        std::fprintf(stderr, "bench_workbook_fill [rows] [members 1..10000] [runs]\n");
        return 2;
    }
    try {
        testing::TempProgramFolder folder;
        const std::vector<WorkbookRow> data = workbookRows(rows, members);
        const std::string file = folder.file("members.xlsx");
        writeXlsx(file, data);

        testing::TdsDoubleOptions options;
        options.databases = {"vantor"};
        options.setupSql = memberTable(members);
        auto server = testing::TdsServerDouble::onDefaultPort(options);
        if (!DataBase_Connect(server->host(), "vantor", "admin", "pulan5302#", false) ||
            !Create_Table_Member_ZQ())
            throw std::runtime_error("no connection to the double");
        auto* timed = new TimedConnection(std::move(PosConn));
        PosConn.reset(timed);

        MemberWorkbookFillView view;
        view.progress = [](bool, std::int64_t, std::int64_t) {};
        view.total = [](std::int64_t) {};
        view.letMessagesThrough = [] { return true; };

        std::printf("%ld workbook rows, %ld POS members, %d runs (medians)\n", rows, members, runs);
        std::vector<double> fillMs, fillTripMs, openMs, anchorMs, anchorTripMs;
        long fillStatements = 0, anchorStatements = 0;
        for (int run = 0; run < runs; ++run) {
            // The fill, its workbook opened as the upload opens it.
            auto start = Clock::now();
            if (!ExcelFile_ConnectXlsx(file))
                throw std::runtime_error("the workbook does not open");
            const std::string sheet = ExcelFile_FirstTable(ExcelConn.get());
            openMs.push_back(ms(Clock::now() - start));
            timed->spent = {};
            timed->statements = 0;
            start = Clock::now();
            if (fillMemberZqFromWorkbook(sheet, view) != FillResult::Filled)
                throw std::runtime_error("the fill failed; see the error log");
            fillMs.push_back(ms(Clock::now() - start));
            fillTripMs.push_back(ms(timed->spent));
            fillStatements = timed->statements;
            if (staged() != std::min(rows, members))
                throw std::runtime_error("the staging table does not hold every member");

            // The anchor: the same rows straight from memory.
            PosConn->execute("Delete from Member_ZQ", {});
            timed->spent = {};
            timed->statements = 0;
            start = Clock::now();
            for (const auto& row : data)
                POST_Member_ZQ(row.name, row.mobile);
            anchorMs.push_back(ms(Clock::now() - start));
            anchorTripMs.push_back(ms(timed->spent));
            anchorStatements = timed->statements;
        }

        const double fill = median(fillMs), trips = median(fillTripMs);
        const double anchor = median(anchorMs), anchorTrips = median(anchorTripMs);
        const double perRow = 1000.0 / static_cast<double>(rows); // ms to µs per row
        std::printf("workbook open and first table: %.1f ms\n", median(openMs));
        std::printf("fill:   %.1f ms, %.1f µs a row; round trips %.1f µs a row (%ld statements);"
                    " outside them %.1f µs a row = %.2f%% of the fill\n",
                    fill, fill * perRow, trips * perRow, fillStatements, (fill - trips) * perRow,
                    100.0 * (fill - trips) / fill);
        std::printf("anchor: %.1f ms, %.1f µs a row; round trips %.1f µs a row (%ld statements);"
                    " outside them %.1f µs a row = %.2f%%\n",
                    anchor, anchor * perRow, anchorTrips * perRow, anchorStatements,
                    (anchor - anchorTrips) * perRow, 100.0 * (anchor - anchorTrips) / anchor);
        std::printf("fill / anchor: %.3f\n", fill / anchor);
        PosConn.reset();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_workbook_fill: %s\n", e.what());
        return 1;
    }
}
