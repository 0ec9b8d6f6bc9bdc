// The re-saving path through the real LibreOffice. LibreOffice is slow to start: every case
// here is one run, and the profile is kept in the build folder between runs.
#include "TempProgramFolder.h"
#include "TestHelpers.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DoEvents.h"
#include "platform/Process.h"
#include "pos_sources/workbook/LibreOfficeResave.h"
#include "pos_sources/workbook/OfficeRun.h"
#include "pos_sources/workbook/ResaveMacro.h"
#include "pos_sources/workbook/WorkbookConnection.h"
#include "pos_sources/workbook/modExcel.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tolvex::testing {
namespace {

// The open member workbook as its provider's connection.
const workbook::WorkbookConnection& workbookConnection() {
    // The static cast does no check: valid only while ExcelConn is set and holds a
    // WorkbookConnection.
    return static_cast<const workbook::WorkbookConnection&>(*ExcelConn);
}

// Reads the sheet that the conversion names 회원 and keeps only rows whose 휴대전화 has more than 8
// characters.
constexpr const char* kQuery = "SELECT * From [회원$] WHERE LEN([휴대전화]) > 8";

using Members = std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>;

// Maps a field to the form the tests compare. Null gives nullopt and text gives the string. Any
// other kind gives a marker string, so a number where text was expected fails visibly instead of
// matching.
std::optional<std::string> text(const FieldValue& v) {
    if (isNull(v))
        return std::nullopt;
    const auto* s = std::get_if<std::string>(&v);
    return s ? *s : std::string("<not text>");
}

// Builds an HTML member table with a header row and four members; only the third member's name
// varies. Tests use it to tell two conversions apart or to carry a CP949-only syllable. Under
// kQuery, members 1 to 3 pass (their phones are 11, 13 and 10 characters long) and member 4 fails
// (0101234 is 7 characters).
std::string htmlMembers(const std::string& head, const std::string& thirdName) {
    return "<html><head>" + head +
           "</head><body><table border=1>"
           "<tr><td>번호</td><td>회원코드</td><td>성명</td><td>성별</td><td>생일</td>"
           "<td>전화번호</td><td>주소</td><td>휴대전화</td></tr>"
           "<tr><td>1</td><td>0001</td><td>홍길동</td><td>남</td><td></td><td>02-123-4567</td>"
           "<td>서울시</td><td>01012345678</td></tr>"
           "<tr><td>2</td><td>0002</td><td>김철수</td><td>남</td><td></td><td></td><td></td>"
           "<td>010-9876-5432</td></tr>"
           "<tr><td>3</td><td>0003</td><td>" +
           thirdName +
           "</td><td>여</td><td>2024-01-05</td><td></td><td></td><td>1012345678</td></tr>"
           "<tr><td>4</td><td>0004</td><td>박</td><td></td><td></td><td></td><td></td>"
           "<td>0101234</td></tr>"
           "</table></body></html>";
}

// index writes ss:Index so that a cell can jump to column 8. An index of 0 and an empty formula
// leave those attributes out. For example, xmlCell("Number", "1") gives <Cell><Data
// ss:Type="Number">1</Data></Cell>.
std::string xmlCell(const std::string& type, const std::string& value, int index = 0,
                    const std::string& formula = "") {
    return std::string("<Cell") + (index ? " ss:Index=\"" + std::to_string(index) + "\"" : "") +
           (formula.empty() ? "" : " ss:Formula=\"" + formula + "\"") + "><Data ss:Type=\"" + type +
           "\">" + value + "</Data></Cell>";
}

// Builds the same members as an XML Spreadsheet 2003 workbook, with a second sheet named 기타. The
// phone cells cover a string, a plain number and a number with a formula. Member 4 has no phone,
// so it fails the length filter.
std::string xml2003Members() {
    std::string header;
    for (const char* h :
         {"번호", "회원코드", "성명", "성별", "생일", "전화번호", "주소", "휴대전화"})
        header += xmlCell("String", h);
    return "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
           "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
           "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
           "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
           "<Worksheet ss:Name=\"회원목록\"><Table>\n<Row>" +
           header + "</Row>\n<Row>" + xmlCell("Number", "1") + xmlCell("String", "0001") +
           xmlCell("String", "홍길동") + xmlCell("String", "01012345678", 8) + "</Row>\n<Row>" +
           xmlCell("Number", "2") + xmlCell("String", "0002") + xmlCell("String", "김철수") +
           xmlCell("Number", "1012345678", 8) + "</Row>\n<Row>" + xmlCell("Number", "3") +
           xmlCell("String", "0003") + xmlCell("String", "이영희") +
           xmlCell("Number", "1012345678", 8, "=1012340000+5678") + "</Row>\n<Row>" +
           xmlCell("Number", "4") + xmlCell("String", "0004") + xmlCell("String", "정") +
           "</Row>\n</Table></Worksheet>\n"
           "<Worksheet ss:Name=\"기타\"><Table><Row>" +
           xmlCell("String", "a") + "</Row></Table></Worksheet>\n</Workbook>\n";
}

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The tests start this LibreOffice binary directly, so cases that need it assume this install
// path.
constexpr const char* kOffice = "/usr/lib/libreoffice/program/soffice.bin";
constexpr const char* kProcessingError = "엑셀파일 처리중 발생한 오류 입니다.";

// Shared by every case and kept between runs, so that LibreOffice fills a profile once.
std::string sharedProfileRoot() {
    // The profile lives in the build folder rather than a temporary one, so it survives between
    // test runs.
    return testBinaryDir() + "/workbook-resave-profile";
}

std::string fileText(const std::string& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened yields an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// This user's processes whose command line mentions `text`.
std::vector<pid_t> processesMentioning(const std::string& text) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Skips entries of /proc that are not all digits, and skips the test process itself.
        if (name.find_first_not_of("0123456789") != std::string::npos ||
            std::stol(name) == ::getpid())
            continue;
        struct stat st {};
        // Only processes of the current user are considered, so another user's LibreOffice never
        // matches.
        if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != ::getuid())
            continue;
        // cmdline separates arguments with NUL bytes, so text that spans two arguments does not
        // match.
        if (fileText(entry.path().string() + "/cmdline").find(text) != std::string::npos)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

bool within(int seconds, const std::function<bool()>& condition) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    // The condition is checked before the deadline, so it runs at least once and one already true
    // returns at once. Otherwise it polls every 100 ms.
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The paths of the sockets a process listens on or holds.
std::vector<std::string> socketsOf(pid_t pid) {
    std::set<std::string> inodes;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string link = fs::read_symlink(fd.path(), ec).string();
        if (link.rfind("socket:[", 0) == 0)
            inodes.insert(link.substr(8, link.size() - 9));
    }
    std::vector<std::string> paths;
    std::istringstream table(fileText("/proc/net/unix"));
    std::string line;
    // The first line of /proc/net/unix is a column header.
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode, path;
        fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path;
        // The eighth field is the path. Unnamed sockets leave it empty and abstract ones start
        // with @, so only paths starting with / are files on disk.
        if (!path.empty() && path[0] == '/' && inodes.count(inode))
            paths.push_back(path);
    }
    return paths;
}

// What LibreOffice of this process id made in /tmp: its sockets and its temporary folders
// ("lu" and the process id).
std::vector<std::string> tmpEntriesOf(pid_t pid, const std::vector<std::string>& sockets) {
    std::vector<std::string> found;
    for (const auto& socket : sockets)
        if (fs::exists(fs::symlink_status(socket)))
            found.push_back(socket);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/tmp", ec))
        if (entry.path().filename().string().rfind("lu" + std::to_string(pid), 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

// A LibreOffice on `profile` that stays at work (a macro without end), as one that a program
// which was ended left: its profile filled, as every profile of ours is before it is used.
const char* const kEndlessModule = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="TolvexEndless" script:language="StarBasic">
Sub Main
    Dim n As Integer
    n = FreeFile
    Open Environ(&quot;TOLVEX_TEST_READY&quot;) For Output As #n
    Print #n, &quot;running&quot;
    Close #n
    Do
        Wait 1000
    Loop
End Sub
</script:module>
)";

// Gives the profile a copy of the filled user folder and adds the endless module to its Standard
// library. It then starts LibreOffice with TMPDIR set to temporary, so LibreOffice's temporary
// entries land there. The function returns once the macro has written the ready file, and fails if
// LibreOffice ends first.
void startEndlessOffice(Process& office, const fs::path& profile, const fs::path& filled,
                        const fs::path& temporary) {
    fs::create_directories(profile);
    fs::create_directories(temporary);
    // Removing any earlier user folder first keeps the copy from meeting files of a previous run.
    fs::remove_all(profile / "user");
    fs::copy(filled / "user", profile / "user", fs::copy_options::recursive);
    const fs::path standard = profile / "user" / "basic" / "Standard";
    {
        // The inner scope closes both streams, so the files are complete before LibreOffice
        // starts.
        std::ofstream(standard / "TolvexEndless.xba") << kEndlessModule;
        std::ofstream(standard / "script.xlb") << workbook::standardLibrary("TolvexEndless");
    }
    const fs::path ready = temporary / "running";
    ProgramOptions options;
    options.args = workbook::officeArguments(profile, "Standard.TolvexEndless.Main");
    // The macro opens the ready path it reads through Environ, so the path is handed over as a
    // file URL.
    options.environment = {"TOLVEX_TEST_READY=" + workbook::fileUrl(ready.string()),
                           "TMPDIR=" + temporary.string()};
    ASSERT_TRUE(office.start(kOffice, options));
    // Waits up to 300 seconds for either the ready file or the end of the process, polling the
    // process without blocking.
    ASSERT_TRUE(within(300, [&] { return fs::exists(ready) || office.wait(0); }));
    ASSERT_TRUE(fs::exists(ready)) << "LibreOffice ended with " << office.exitCode();
    // The process must still be running, like one left at work.
    ASSERT_FALSE(office.wait(0));
}

// Writes a workbook protected by a password, through LibreOffice.
const char* const kProtectModule = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="TolvexProtect" script:language="StarBasic">
Sub Main
    Dim doc As Object
    Dim loadArgs(0) As New com.sun.star.beans.PropertyValue
    loadArgs(0).Name = &quot;Hidden&quot; : loadArgs(0).Value = True
    doc = StarDesktop.loadComponentFromURL(&quot;private:factory/scalc&quot;, &quot;_blank&quot;, 0, loadArgs())
    doc.Sheets.getByIndex(0).getCellByPosition(0, 0).String = &quot;휴대전화&quot;
    doc.Sheets.getByIndex(0).getCellByPosition(0, 1).String = &quot;01012345678&quot;
    Dim storeArgs(1) As New com.sun.star.beans.PropertyValue
    storeArgs(0).Name = &quot;FilterName&quot; : storeArgs(0).Value = &quot;MS Excel 97&quot;
    storeArgs(1).Name = &quot;Password&quot; : storeArgs(1).Value = &quot;secret&quot;
    doc.storeToURL(Environ(&quot;TOLVEX_TEST_TARGET&quot;), storeArgs())
    doc.close(True)
    StarDesktop.terminate()
End Sub
</script:module>
)";

class Resave : public ::testing::Test {
protected:
    void SetUp() override {
        // Every case shares the profile kept in the build folder, so LibreOffice fills it only on
        // the first run.
        workbook::setResaveProfileFolderForTesting(sharedProfileRoot());
        setClockForTesting([] { return localTime(2024, 1, 5, 10, 30); });
        // The workbook folder is the program folder itself, which is where openDaysExport writes
        // the day's export.
        folder.writeFile("Tolvex.INI", "[VANTOR]\r\nEXCELFILEPATH=" + folder.path() + "\r\n");
        // An earlier upload's copy is replaced.
        folder.writeFile("회원정보.xls", "an earlier copy");
        ExcelConn.reset();
    }
    void TearDown() override {
        ExcelConn.reset();
        workbook::setResaveProfileFolderForTesting({});
        workbook::setSpreadsheetProgramForTesting({});
        // These zero and empty values undo the overrides that individual cases set.
        workbook::setResaveTimeoutForTesting(0);
        setDoEventsHook({});
    }

    // One re-save in a program of ours, from a source to a target in the program folder.
    bool startResave(Process& program, const std::string& source, const std::string& target) {
        // Runs the TOLVEX_RESAVE_ONCE helper with the profile root, source and target, so a
        // conversion runs in a process the test can kill.
        ProgramOptions options;
        options.args = {sharedProfileRoot(), folder.file(source), folder.file(target)};
        return program.start(TOLVEX_RESAVE_ONCE, options);
    }

    // The day's export with the given bytes goes through ExcelFile_Open.
    void openDaysExport(const std::string& bytes) {
        // Writing under the day's export name lets ExcelFile_Open find the file without a dialog.
        folder.writeFile("회원목록(20240105).xls", bytes);
        std::string table;
        ASSERT_TRUE(ExcelFile_Open(table));
        EXPECT_TRUE(folder.dialogs().messages.empty());
        // The table name comes from the sheet name the conversion gives the copy.
        EXPECT_EQ(table, "회원$");
        ASSERT_TRUE(ExcelConn);
        // The connection reads the converted copy in the program folder, not the export, and reads
        // it as an Excel 8.0 workbook.
        EXPECT_EQ(workbookConnection().connectionString(),
                  "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=" + folder.file("회원정보.xls") +
                      "; Extended Properties=\"Excel 8.0;HDR=YES;IMEX=1\";");
    }

    // Returns the name (column 2) and mobile phone (column 7) of each row passing kQuery. With no
    // open connection it returns an empty list.
    Members fill() {
        Members got;
        if (!ExcelConn)
            return got;
        for (const auto& row : ExcelConn->query(kQuery, {}).rows)
            got.emplace_back(text(row.at(2)), text(row.at(7)));
        return got;
    }

    TempProgramFolder folder;
};

// Besides the filter, this checks that code 0001, the dashed phone number and the date survive the
// conversion as typed text. It also checks that an empty birthday cell reads as null.
TEST_F(Resave, HtmlInUtf8WithItsMetaTag) {
    openDaysExport(htmlMembers(
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">", "이영희"));
    EXPECT_EQ(fill(), (Members{{"홍길동", "01012345678"},
                               {"김철수", "010-9876-5432"},
                               {"이영희", "1012345678"}}));
    ASSERT_TRUE(ExcelConn);
    RecordSet all = ExcelConn->query("SELECT * FROM [회원$]", {});
    ASSERT_EQ(all.rows.size(), 4u);
    EXPECT_EQ(text(all.rows[0][1]), "0001");
    EXPECT_EQ(text(all.rows[0][5]), "02-123-4567");
    EXPECT_EQ(text(all.rows[2][4]), "2024-01-05");
    EXPECT_EQ(text(all.rows[0][4]), std::nullopt);
}

TEST_F(Resave, HtmlInEucKrWithoutAMetaTag) {
    // "똠" is outside EUC-KR proper: only CP949 has it.
    openDaysExport(*utf8ToCp949(htmlMembers("<title>회원</title>", "김똠방")));
    EXPECT_EQ(fill(), (Members{{"홍길동", "01012345678"},
                               {"김철수", "010-9876-5432"},
                               {"김똠방", "1012345678"}}));
}

// The numeric phones read back as their digits. The formula 1012340000+5678 reads as its value,
// 1012345678. Both sheets are kept, in their order.
TEST_F(Resave, XmlSpreadsheet2003) {
    openDaysExport(xml2003Members());
    EXPECT_EQ(
        fill(),
        (Members{{"홍길동", "01012345678"}, {"김철수", "1012345678"}, {"이영희", "1012345678"}}));
    ASSERT_TRUE(ExcelConn);
    EXPECT_EQ(workbookConnection().tableNames(), (std::vector<std::string>{"회원$", "기타$"}));
}

// Also an empty file and HTML without a table, of which LibreOffice would make an empty sheet.
TEST_F(Resave, FilesThatAreNoWorkbookAreRefusedAndLeaveNoCopy) {
    for (const char* content : {"이것은 엑셀 파일이 아닙니다\r\n01012345678\r\n", "",
                                "<html><body><p>회원 없음</p></body></html>"}) {
        SCOPED_TRACE(content);
        folder.dialogs().messages.clear();
        folder.writeFile("회원목록(20240105).xls", content);
        std::string table;
        EXPECT_FALSE(ExcelFile_Open(table));
        ASSERT_EQ(folder.dialogs().messages.size(), 1u);
        EXPECT_EQ(folder.dialogs().messages[0].text,
                  "인식할 수 없는 파일이거나 비밀번호로 보호된 파일입니다.");
        EXPECT_EQ(folder.dialogs().messages[0].title, "Excel불러오기오류");
        EXPECT_EQ(ExcelConn, nullptr);
        // The earlier copy planted in SetUp is removed even though no new copy replaces it.
        EXPECT_FALSE(std::filesystem::exists(folder.file("회원정보.xls")));
    }
}

TEST_F(Resave, TwoConversionsAtOnceKeepTheirOwnWorkbooks) {
    // The two sources differ only in the third name, so each copy shows which source it came from.
    folder.writeFile("a.xls", htmlMembers("", "AAAA"));
    folder.writeFile("b.xls", htmlMembers("", "BBBB"));
    Process first, second;
    ASSERT_TRUE(startResave(first, "a.xls", "a-copy.xls"));
    // The second helper starts half a second after the first, so the two conversions overlap.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(startResave(second, "b.xls", "b-copy.xls"));
    // Each wait allows 600000 ms, or ten minutes, for a cold LibreOffice start.
    ASSERT_TRUE(first.wait(600000));
    ASSERT_TRUE(second.wait(600000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(second.exitCode(), 0);
    const std::string a = fileText(folder.file("a-copy.xls"));
    const std::string b = fileText(folder.file("b-copy.xls"));
    // Each copy must hold its own marker and not the other's, so the two runs did not mix their
    // documents.
    EXPECT_NE(a.find("AAAA"), std::string::npos);
    EXPECT_EQ(a.find("BBBB"), std::string::npos);
    EXPECT_NE(b.find("BBBB"), std::string::npos);
    EXPECT_EQ(b.find("AAAA"), std::string::npos);
}

TEST_F(Resave, AConversionWorksAfterTheProgramWasKilledInOne) {
    // LibreOffice is found by the profile root's URL in its command line, which ties it to this
    // test's profile.
    const std::string root = workbook::fileUrl(sharedProfileRoot());
    folder.writeFile("c.xls", htmlMembers("", "CCCC"));
    Process killed;
    ASSERT_TRUE(startResave(killed, "c.xls", "c-copy.xls"));
    // LibreOffice is at work on the killed program's conversion.
    pid_t office = -1;
    std::vector<std::string> sockets;
    // Once the LibreOffice process holds sockets, it is taken to be at work, and only then is the
    // helper killed.
    ASSERT_TRUE(within(300, [&] {
        const auto found = processesMentioning(root);
        office = found.empty() ? -1 : found.front();
        sockets = office > 0 ? socketsOf(office) : std::vector<std::string>{};
        return !sockets.empty();
    }));
    ::kill(killed.pid(), SIGKILL);
    ASSERT_TRUE(killed.wait(10000));
    // Its LibreOffice ends with it.
    EXPECT_TRUE(within(20, [&] { return processesMentioning(root).empty(); }));

    // The next conversion runs in this process through ExcelFile_Open and must succeed despite the
    // killed run.
    openDaysExport(htmlMembers("", "이영희"));
    EXPECT_EQ(fill().size(), 3u);
    EXPECT_TRUE(processesMentioning(root).empty());
    // The killed run never got as far as writing its copy.
    EXPECT_FALSE(fs::exists(folder.file("c-copy.xls")));
    // The killed run's folder went with the next run, and what its LibreOffice left in /tmp.
    std::error_code ec;
    // is_empty with an error code returns false on failure, so a missing runs folder also fails
    // this check.
    EXPECT_TRUE(fs::is_empty(sharedProfileRoot() + "/runs", ec));
    EXPECT_EQ(tmpEntriesOf(office, sockets), std::vector<std::string>{});
}

// A LibreOffice that stops making progress (stopped here, as a hung one uses no processor
// time) is ended, and what it made outside the run's folder goes with it, also where the
// folder's name holds characters that LibreOffice writes otherwise in its URLs.
TEST_F(Resave, AHungLibreOfficeIsEndedAndLeavesNothingInTmp) {
    // The space, plus, semicolon, equals sign and parentheses in the folder name test the matching
    // of the URLs LibreOffice writes.
    const std::string root = folder.file("회원 프로필+a;b=(c)");
    workbook::setResaveProfileFolderForTesting(root);
    // A five-second bound on silence lets the stopped LibreOffice count as hung quickly.
    workbook::setResaveTimeoutForTesting(5);
    const std::string runs = workbook::fileUrl(root) + "/runs/";
    folder.writeFile("e.xls", htmlMembers("", "EEEE"));
    pid_t office = -1;
    std::vector<std::string> sockets;
    // The stopper polls every 5 ms, for up to five minutes, for a LibreOffice on a run folder of
    // this root. Once it holds sockets, the stopper stops it with SIGSTOP, so the conversion below
    // is already waiting on it.
    std::thread stopper([&] {
        const auto end = Clock::now() + std::chrono::minutes(5);
        while (sockets.empty() && Clock::now() < end) {
            const auto found = processesMentioning(runs);
            office = found.empty() ? -1 : found.front();
            if (office > 0)
                sockets = socketsOf(office);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!sockets.empty())
            ::kill(office, SIGSTOP);
    });
    // Runs on the main thread while the stopper watches. It returns once the silence bound ends
    // the stopped LibreOffice.
    const auto outcome =
        workbook::resaveAsExcel97(folder.file("e.xls"), folder.file("e-copy.xls"), "회원");
    stopper.join();
    // The stopper's variables are read only after join, so the two threads never touch them at
    // once.
    ASSERT_FALSE(sockets.empty());
    EXPECT_EQ(outcome, workbook::ResaveOutcome::ProgramFailed);
    // The stopped process itself must be gone, not only the conversion given up.
    EXPECT_FALSE(testing::processRunning(office));
    EXPECT_EQ(tmpEntriesOf(office, sockets), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(folder.file("e-copy.xls")));
}

// LibreOffice left running by a program that was ended: on the folder of a run and, as an
// earlier version kept it, on the private folder itself. The one on a run is ended with what
// it left in /tmp; the one on the private folder is not ours to end and does no harm.
TEST_F(Resave, ALibreOfficeLeftOnOurProfilesDoesNotStopAConversionAndIsEnded) {
    const fs::path root = sharedProfileRoot();
    {
        // The template that startEndlessOffice copies must exist first, so a run is prepared and
        // dropped here.
        workbook::OfficeRun filled; // the profile every run copies is there
        ASSERT_TRUE(filled.prepare(kOffice, root, Clock::now() + std::chrono::minutes(10)));
    }
    const fs::path leftRun = root / "runs" / "run-left";
    Process onRun, onRoot;
    // One stray LibreOffice sits on a run folder and the other on the root itself, both looping in
    // their macro.
    startEndlessOffice(onRun, leftRun / "profile", root / "template", leftRun / "tmp");
    startEndlessOffice(onRoot, root, root / "template", root / "left-tmp");
    // The sockets are read now, since they disappear with the process.
    const std::vector<std::string> sockets = socketsOf(onRun.pid());
    ASSERT_FALSE(sockets.empty());

    // The conversion must finish despite both leftovers.
    openDaysExport(htmlMembers("", "이영희"));
    EXPECT_EQ(fill().size(), 3u);
    ASSERT_TRUE(onRun.wait(10000));
    EXPECT_EQ(onRun.exitCode(), -1); // ended by a signal
    // The whole run folder is removed, its profile and its tmp included.
    EXPECT_FALSE(fs::exists(leftRun));
    EXPECT_EQ(tmpEntriesOf(onRun.pid(), sockets), std::vector<std::string>{});
    // The LibreOffice on the root must still be running.
    EXPECT_FALSE(onRoot.wait(0));

    // The root is cleaned by hand, ending the endless process and removing its socket and the
    // files it made, so later runs find the root as they expect.
    onRoot.end();
    workbook::removeOfficeSocket(root);
    for (const char* made : {"user", "left-tmp", ".lock"})
        fs::remove_all(root / made);
}

TEST_F(Resave, APasswordProtectedWorkbookIsAProcessingError) {
    const std::string file = folder.file("회원목록(20240105).xls");
    {
        // A LibreOffice macro writes a password-protected Excel 97 workbook at the day's export
        // path. The scope disposes of the maker run before the import starts.
        const auto deadline = Clock::now() + std::chrono::minutes(10);
        workbook::OfficeRun maker;
        ASSERT_TRUE(maker.prepare(kOffice, sharedProfileRoot(), deadline));
        ASSERT_TRUE(maker.addModule("TolvexProtect", kProtectModule));
        maker.runMacro(kOffice, "Standard.TolvexProtect.Main",
                       {"TOLVEX_TEST_TARGET=" + workbook::fileUrl(file)}, deadline);
    }
    ASSERT_TRUE(fs::is_regular_file(file));
    std::string table;
    // This protected .xls must end in the processing error and leave no converted copy.
    EXPECT_FALSE(ExcelFile_Open(table));
    ASSERT_EQ(folder.dialogs().messages.size(), 1u);
    EXPECT_EQ(folder.dialogs().messages[0].text, kProcessingError);
    EXPECT_EQ(ExcelConn, nullptr);
    EXPECT_FALSE(fs::exists(folder.file("회원정보.xls")));
}

// A LibreOffice that never finishes starting costs one time-out per conversion, the first start
// included, and the window is repainted meanwhile.
TEST_F(Resave, EveryWaitEndsAtTheTimeOutAndLetsWindowMessagesThrough) {
    const std::string office = folder.file("office");
    // The fake office is a shell script that only sleeps for 60 seconds, so it never starts
    // working.
    folder.writeFile("office", "#!/bin/sh\nexec sleep 60\n");
    ::chmod(office.c_str(), 0755);
    folder.writeFile("d.xls", htmlMembers("", "DDDD"));
    workbook::setSpreadsheetProgramForTesting(office);
    workbook::setResaveProfileFolderForTesting(folder.file("profile"));
    // With a two-second bound, each of the two conversions must end in under six seconds, the
    // first start included.
    workbook::setResaveTimeoutForTesting(2);
    int letThrough = 0;
    // The hook counts how often waiting lets window messages through. At least 20 are required
    // across the two conversions.
    setDoEventsHook([&] { ++letThrough; });
    for (int conversion = 0; conversion < 2; ++conversion) {
        const auto start = Clock::now();
        EXPECT_EQ(
            workbook::resaveAsExcel97(folder.file("d.xls"), folder.file("d-copy.xls"), "회원"),
            workbook::ResaveOutcome::ProgramFailed);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(6)) << conversion;
    }
    EXPECT_GE(letThrough, 20);
    EXPECT_FALSE(fs::exists(folder.file("d-copy.xls")));
    // No process on the test profile may be left behind.
    EXPECT_TRUE(processesMentioning(workbook::fileUrl(folder.file("profile"))).empty());
}

// Only a LibreOffice that stops using the processor is ended: one that keeps working past the
// bound on silence (a slow machine) finishes, one that never finishes is ended at the bound on
// the whole conversion.
TEST_F(Resave, OnlyALibreOfficeThatStopsMakingProgressIsEnded) {
    struct Case {
        const char* office;
        int silentSeconds;
        int wholeSeconds;
        workbook::ResaveOutcome outcome;
        int atMostSeconds; // far below the 15 minutes it would run without the bound under test
    };
    // Each case names a behaviour that the fake office reads from TOLVEX_FAKE_OFFICE. busy:3000
    // must save despite the two-second silence bound. silent must be ended by that bound. spin
    // must be ended by the five-second bound on the whole conversion.
    const Case cases[] = {
        {"busy:3000", 2, 0, workbook::ResaveOutcome::Saved, 600},
        {"silent", 2, 0, workbook::ResaveOutcome::ProgramFailed, 60},
        {"spin", 2, 5, workbook::ResaveOutcome::ProgramFailed, 60},
    };
    folder.writeFile("f.xls", htmlMembers("", "FFFF"));
    workbook::setSpreadsheetProgramForTesting(TOLVEX_FAKE_OFFICE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.office);
        ::setenv("TOLVEX_FAKE_OFFICE", c.office, 1);
        // Each case starts with no profile and no copy, so it cannot see what an earlier case
        // left.
        fs::remove_all(folder.file("profile"));
        fs::remove(folder.file("f-copy.xls"));
        workbook::setResaveProfileFolderForTesting(folder.file("profile"));
        workbook::setResaveTimeoutForTesting(c.silentSeconds, c.wholeSeconds);
        const auto start = Clock::now();
        EXPECT_EQ(
            workbook::resaveAsExcel97(folder.file("f.xls"), folder.file("f-copy.xls"), "회원"),
            c.outcome);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(c.atMostSeconds));
        // A copy must exist exactly when the outcome is Saved.
        EXPECT_EQ(fs::exists(folder.file("f-copy.xls")),
                  c.outcome == workbook::ResaveOutcome::Saved);
        EXPECT_TRUE(processesMentioning(workbook::fileUrl(folder.file("profile"))).empty());
    }
    ::unsetenv("TOLVEX_FAKE_OFFICE");
}

// Plants symbolic links, at the names of the module file and the library file in the prepared
// profile's Standard library, pointing at files of the user's. addModule must replace the links
// with regular files and leave the targets' contents unchanged.
TEST_F(Resave, AModuleIsWrittenOverALinkPlantedAtItsNameNeverThroughIt) {
    workbook::OfficeRun run;
    ASSERT_TRUE(run.prepare(kOffice, sharedProfileRoot(), Clock::now() + std::chrono::minutes(10)));
    const fs::path standard = run.profile() / "user" / "basic" / "Standard";
    for (const char* name : {"TolvexResave.xba", "script.xlb"}) {
        const std::string victim = folder.file(std::string("victim-") + name);
        folder.writeFile(std::string("victim-") + name, "the user's own file");
        // The prepared files are removed first, because create_symlink fails when the name already
        // exists.
        fs::remove(standard / name);
        fs::create_symlink(victim, standard / name);
    }
    ASSERT_TRUE(run.addModule("TolvexResave", "the module"));
    for (const char* name : {"TolvexResave.xba", "script.xlb"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(folder.readFile(std::string("victim-") + name), "the user's own file");
        // symlink_status examines the entry itself, so a link left in place fails this check even
        // though its target is a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(standard / name)));
    }
    // The new module's content must land in the regular file that replaced the link.
    EXPECT_EQ(fileText((standard / "TolvexResave.xba").string()), "the module");
}

} // namespace
} // namespace tolvex::testing
