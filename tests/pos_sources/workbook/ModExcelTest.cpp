/*
 * Drives the module-level Excel import entry points through a temporary program folder whose
 * dialogs are recorded and answered from queues. Each test fixes the clock, writes an INI naming
 * the workbook folder and lays out workbook files made by fixture writers. It then checks the
 * returned table name, the dialog requests and messages, and the global ExcelConn. SetUp and
 * TearDown reset ExcelConn and the spreadsheet program override, so neither carries into the next
 * test.
 */
#include "pos_sources/workbook/modExcel.h"
#include "JetFixtures.h"
#include "TempProgramFolder.h"
#include "TestHelpers.h"
#include "WorkbookFixtures.h"
#include "platform/Clock.h"
#include "pos_sources/workbook/LibreOfficeResave.h"
#include "pos_sources/workbook/WorkbookConnection.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tolvex::testing {
namespace {

// The open member workbook as its provider's connection.
const workbook::WorkbookConnection& workbookConnection() {
    // The static cast does no check: call this only while ExcelConn is set and holds a
    // WorkbookConnection.
    return static_cast<const workbook::WorkbookConnection&>(*ExcelConn);
}

// These are the expected title and refusal texts, compared byte for byte with what the recorded
// dialogs show.
constexpr const char* kTitle = "Excel불러오기오류";
constexpr const char* kUnreadable = "인식할 수 없는 파일이거나 비밀번호로 보호된 파일입니다.";
constexpr const char* kProcessingError = "엑셀파일 처리중 발생한 오류 입니다.";
constexpr const char* kNotExcel = "Excel파일형식이 아닙니다. ";
constexpr const char* kFilter =
    "All Files (*.*)|*.*|Excel 97-2003 Files(*.xls)|*.xls|Excel 2007 Files(*.xlsx)|*.xlsx";

class ModExcel : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed clock fixes the date stamp in the day's export name. Fixture files named with
        // that stamp count as today's, and those with another stamp do not.
        setClockForTesting([] { return localTime(2024, 1, 5, 10, 30); });
        ExcelConn.reset();
        // The exports folder must exist before any test writes workbooks into it.
        std::filesystem::create_directories(folder.file("exports"));
    }
    void TearDown() override {
        ExcelConn.reset();
        // An empty path restores the default spreadsheet program after tests that point it at a
        // missing or fake one.
        workbook::setSpreadsheetProgramForTesting({});
    }
    void setWorkbookFolder(const std::string& value) {
        // This replaces the whole INI. The value is written raw, so trailing separators and
        // whitespace reach the code as given.
        folder.writeFile("Tolvex.INI", "[VANTOR]\r\nEXCELFILEPATH=" + value + "\r\n");
    }
    std::string members(Writer writer, const std::string& name) {
        // Returns the full path of the written file, which tests pass to dialog answers or connect
        // calls.
        return writeWorkbook(memberWorkbook(), writer, folder.file("exports"), name);
    }
    void expectOnlyMessage(const std::string& text) {
        // The ASSERT guards the [0] index below. Because exactly one message is required, a second
        // dialog also fails the test.
        ASSERT_EQ(folder.dialogs().messages.size(), 1u);
        EXPECT_EQ(folder.dialogs().messages[0].text, text);
        EXPECT_EQ(folder.dialogs().messages[0].title, kTitle);
        EXPECT_EQ(folder.dialogs().messages[0].icon, MsgIcon::Information);
    }

    TempProgramFolder folder;
};

// Today's file is chosen over the earlier day's and over an .xlsx, without a dialog. The table
// name is the sheet name with a trailing dollar sign.
TEST_F(ModExcel, TheDaysExportIsOpenedWithoutADialogAlsoFromAFolderWithAClosingSeparator) {
    setWorkbookFolder(folder.file("exports") + "/");
    members(Writer::Xlwt, "회원목록(20240105).xls");
    members(Writer::Xlwt, "회원목록(20240104).xls");
    members(Writer::Openpyxl, "other.xlsx");

    std::string table;
    ASSERT_TRUE(ExcelFile_Open(table));
    EXPECT_EQ(table, "회원목록$");
    EXPECT_TRUE(folder.dialogs().openFiles.empty());
    EXPECT_TRUE(folder.dialogs().messages.empty());
    ASSERT_TRUE(ExcelConn && ExcelConn->isOpen());
    // The doubled separator reaches the file system as it is.
    EXPECT_EQ(workbookConnection().connectionString(),
              "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=" + folder.file("exports") +
                  "//회원목록(20240105).xls; Extended Properties=\"Excel 8.0;HDR=YES;IMEX=1\";");
    // The count of 5 comes from memberWorkbook's data, so change the two together.
    EXPECT_EQ(
        ExcelConn->query("SELECT * From [회원목록$] WHERE LEN([휴대전화]) > 8", {}).rows.size(),
        5u);
}

// A missing INI, a key holding only spaces, and a key holding 0 all count as having no workbook
// folder.
TEST_F(ModExcel, WithoutAWorkbookFolderTheDialogStartsInTheProgramFolder) {
    for (const std::string& ini : {std::string(), std::string("[VANTOR]\r\nEXCELFILEPATH=   \r\n"),
                                   std::string("[VANTOR]\r\nEXCELFILEPATH=0\r\n")}) {
        folder.writeFile("Tolvex.INI", ini);
        folder.dialogs().openFiles.clear();
        std::string table = "unchanged";
        // A nullopt answer makes the dialog return as cancelled. The table argument must then keep
        // its previous value.
        folder.dialogs().openFileAnswers.push_back(std::nullopt);
        EXPECT_FALSE(ExcelFile_Open(table));
        EXPECT_EQ(table, "unchanged");
        ASSERT_EQ(folder.dialogs().openFiles.size(), 1u);
        const OpenFileRequest& request = folder.dialogs().openFiles[0];
        EXPECT_EQ(request.title, "Excel파일불러오기");
        EXPECT_EQ(request.filter, kFilter);
        EXPECT_EQ(request.filterIndex, 2);
        EXPECT_EQ(request.initialFolder, folder.path());
        EXPECT_TRUE(request.cancelError);
    }
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

// With no INI, the program folder is searched for the day's export, and finding it there skips the
// dialog.
TEST_F(ModExcel, TheDaysExportInTheProgramFolderIsFound) {
    writeWorkbook(memberWorkbook(), Writer::Xlwt, folder.path(), "회원목록(20240105).xls");
    std::string table;
    EXPECT_TRUE(ExcelFile_Open(table));
    EXPECT_EQ(table, "회원목록$");
    EXPECT_TRUE(folder.dialogs().openFiles.empty());
}

TEST_F(ModExcel, CancellingTheDialogLeavesTheConnectionAsItWas) {
    setWorkbookFolder(folder.file("exports"));
    std::string xls = members(Writer::Xlwt, "earlier.xls");
    ASSERT_TRUE(ExcelFile_ConnectXls(xls));
    // The raw pointer identifies the connection, so an equal pointer afterwards shows it was
    // neither replaced nor reset.
    auto* before = ExcelConn.get();
    folder.dialogs().openFileAnswers.push_back(std::nullopt);
    std::string table;
    EXPECT_FALSE(ExcelFile_Open(table));
    EXPECT_EQ(ExcelConn.get(), before);
    EXPECT_TRUE(folder.dialogs().messages.empty());
    // There is no export of the day in exports, so the dialog opens, starting in the configured
    // folder.
    EXPECT_EQ(folder.dialogs().openFiles.at(0).initialFolder, folder.file("exports"));
}

// An .xlsx chosen in the dialog is connected directly, and no converted copy is made.
TEST_F(ModExcel, AChosenXlsxIsOpenedAsItIs) {
    setWorkbookFolder(folder.file("exports"));
    folder.dialogs().openFileAnswers.push_back(members(Writer::LibXlsxWriter, "chosen.xlsx"));
    std::string table;
    ASSERT_TRUE(ExcelFile_Open(table));
    EXPECT_EQ(table, "회원목록$");
    EXPECT_TRUE(folder.dialogs().messages.empty());
    EXPECT_EQ(
        workbookConnection().connectionString(),
        "Provider=Microsoft.ACE.OLEDB.12.0; Data Source=" + folder.file("exports/chosen.xlsx") +
            "; Extended Properties=\"Excel 12.0 Xml;HDR=YES\";");
    EXPECT_FALSE(std::filesystem::exists(convertedCopyPath()));
}

// Describes one refused dialog choice: the file name, how its content is made, and the one message
// it must raise.
struct ChosenFileCase {
    const char* name;
    const char* content; // nullptr: the member workbook by xlwt
    const char* message;
};

// Extensions are compared with their letter case; an .xlsx that does not open is never
// re-saved.
TEST_F(ModExcel, ChosenFilesThatAreRefused) {
    setWorkbookFolder(folder.file("exports"));
    writeCompoundFile(folder.file("exports/protected.xlsx"),
                      {{"EncryptionInfo", std::string(200, '\x04')},
                       {"EncryptedPackage", std::string(4096, '\x55')}});
    // protected.xlsx has empty content, so the loop keeps the compound file written above instead
    // of overwriting it.
    const ChosenFileCase cases[] = {
        {"upper.XLS", nullptr, kNotExcel},   {"upper.XLSX", nullptr, kNotExcel},
        {"members.csv", "a,b", kNotExcel},   {"garbage.xlsx", "not a workbook at all", kUnreadable},
        {"protected.xlsx", "", kUnreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // nullptr writes the fixture workbook, non-empty text writes those bytes, and an empty
        // string leaves the existing file alone.
        if (!c.content)
            members(Writer::Xlwt, c.name);
        else if (*c.content)
            folder.writeFile(std::string("exports/") + c.name, c.content);
        // Messages are cleared each round, so expectOnlyMessage sees only this case's message.
        folder.dialogs().messages.clear();
        folder.dialogs().openFileAnswers.push_back(folder.file(std::string("exports/") + c.name));
        std::string table;
        EXPECT_FALSE(ExcelFile_Open(table));
        expectOnlyMessage(c.message);
        EXPECT_FALSE(std::filesystem::exists(convertedCopyPath()));
    }
}

TEST_F(ModExcel, WithoutTheSpreadsheetProgramAnUnreadableXlsIsAProcessingError) {
    // Pointing the program at a path that does not exist makes the conversion step fail.
    workbook::setSpreadsheetProgramForTesting(folder.file("no-such-program"));
    setWorkbookFolder(folder.file("exports"));
    // HTML under the day's .xls name cannot be read directly and must be converted, which fails
    // without the program.
    folder.writeFile("exports/회원목록(20240105).xls", "<html><table><tr><td>x</td></tr></table>");
    folder.writeFile("회원정보.xls", "an earlier copy");
    std::string table;
    EXPECT_FALSE(ExcelFile_Open(table));
    expectOnlyMessage(kProcessingError);
    EXPECT_EQ(ExcelConn, nullptr);
    // The earlier copy is gone before the program is asked.
    EXPECT_FALSE(std::filesystem::exists(convertedCopyPath()));
}

// Reading a FIFO waits for a writer that never comes: it is refused before anything reads it.
TEST_F(ModExcel, AChosenFileThatIsNoRegularFileIsRefusedAtOnce) {
    setWorkbookFolder(folder.file("exports"));
    for (const char* name : {"pipe.xls", "pipe.xlsx"}) {
        SCOPED_TRACE(name);
        const std::string fifo = folder.file(std::string("exports/") + name);
        // mkfifo makes a named pipe. Opening it for reading would block until some writer opens
        // it.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        folder.dialogs().messages.clear();
        folder.dialogs().openFileAnswers.push_back(fifo);
        // The open runs in a child with a 30-second limit, so a hang fails this case instead of
        // stalling the whole run. The child exits with 0 only for a refusal with exactly one
        // kUnreadable message.
        const int ended = runInChild(
            [&] {
                std::string table;
                const bool opened = ExcelFile_Open(table);
                const auto& messages = folder.dialogs().messages;
                return !opened && messages.size() == 1 && messages[0].text == kUnreadable ? 0 : 1;
            },
            30);
        EXPECT_EQ(ended, 0) << "124: blocked on the FIFO";
        // Clears any answer left in this process's queue before the next name.
        folder.dialogs().openFileAnswers.clear();
    }
}

// Connecting the same .xls file as xlsx fails and drops the earlier connection. A missing file
// also fails and leaves none.
TEST_F(ModExcel, ConnectFailuresLeaveNoConnection) {
    std::string xls = members(Writer::Xlwt, "ok.xls");
    ASSERT_TRUE(ExcelFile_ConnectXls(xls));
    EXPECT_FALSE(ExcelFile_ConnectXlsx(xls));
    EXPECT_EQ(ExcelConn, nullptr);
    EXPECT_FALSE(ExcelFile_ConnectXls(folder.file("missing.xls")));
    EXPECT_EQ(ExcelConn, nullptr);
    // A null connection gives an empty first-table name.
    EXPECT_EQ(ExcelFile_FirstTable(nullptr), "");
}

// The name is the folder, a slash and the dated base name with no trimming, so "/w/" gives a
// doubled slash.
TEST_F(ModExcel, DayExportNameUsesTodaysDate) {
    setClockForTesting([] { return localTime(2025, 12, 31, 23, 59); });
    EXPECT_EQ(dayExportFileName("/w"), "/w/회원목록(20251231).xls");
    EXPECT_EQ(dayExportFileName("/w/"), "/w//회원목록(20251231).xls");
    // The converted copy has a fixed name in the program folder, whatever the clock says.
    EXPECT_EQ(convertedCopyPath(), folder.file("회원정보.xls"));
}

} // namespace
} // namespace tolvex::testing
