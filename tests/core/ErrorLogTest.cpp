#include "Clock.h"
#include "TempProgramFolder.h"
#include "TestHelpers.h"
#include "basEnvironment.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

using namespace tolvex;

namespace {

using tolvex::testing::localTime;

TEST(ErrorLog, FirstLineCreatesFolderAndDayFileAndNextLineAppends) {
    TempProgramFolder folder;
    setClockForTesting([] { return localTime(2026, 3, 7, 9, 5, 1); });
    Error_Log("-2147467259", "DataBase_Connect", "SELECT 1", "연결할 수 없습니다");
    Error_Log("0", "DataBase_Connect1", "", "");
    EXPECT_EQ(
        folder.readFile("log/e20260307.log"),
        "26-03-07 09:05:01 [-2147467259] [DataBase_Connect---SELECT 1] \t연결할 수 없습니다\r\n"
        "26-03-07 09:05:01 [0] [DataBase_Connect1---] \t\r\n");
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

TEST(ErrorLog, LinesAfterMidnightGoToTheNewDaysFile) {
    TempProgramFolder folder;
    std::time_t now = localTime(2026, 12, 31, 23, 59, 59);
    setClockForTesting([&] { return now; });
    Error_Log("1", "A", "", "before");
    now = localTime(2027, 1, 1, 0, 0, 1);
    Error_Log("2", "B", "", "after");
    EXPECT_EQ(folder.readFile("log/e20261231.log"), "26-12-31 23:59:59 [1] [A---] \tbefore\r\n");
    EXPECT_EQ(folder.readFile("log/e20270101.log"), "27-01-01 00:00:01 [2] [B---] \tafter\r\n");
}

TEST(ErrorLog, PasswordValuesInTheContextAreMasked) {
    const std::pair<const char*, const char*> cases[] = {
        {"Provider=sqloledb;Data Source=(local),1433;Initial Catalog=ZELT;User Id=sa;Password=mrob",
         "Provider=sqloledb;Data Source=(local),1433;Initial Catalog=ZELT;User "
         "Id=sa;Password=****"},
        {"DRIVER={MySQL ODBC 3.51 Driver};SERVER=localhost;DATABASE=hmiy;UID=sa;PWD=KOLAVIRN;"
         "OPTION=18475;STMT=SET NAMES EUCKR",
         "DRIVER={MySQL ODBC 3.51 Driver};SERVER=localhost;DATABASE=hmiy;UID=sa;PWD=****;"
         "OPTION=18475;STMT=SET NAMES EUCKR"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;DATA SOURCE = C:\\pos.mdb; Jet OLEDB:Database "
         "Password=4827;",
         "Provider=Microsoft.Jet.OLEDB.4.0;DATA SOURCE = C:\\pos.mdb; Jet OLEDB:Database "
         "Password=****;"},
        {"password=a;pwd=b;PassWord=c", "password=****;pwd=****;PassWord=****"},
        {"UID=x;PWD={p;w};SERVER=h", "UID=x;PWD=****;SERVER=h"},
        // "}}" is a "}" inside the braces: the value runs on to the single closing brace.
        {"UID=x;PWD={p;w}};z};SERVER=h", "UID=x;PWD=****;SERVER=h"},
        {"UID=x;PWD={a}}}};SERVER=h", "UID=x;PWD=****"}, // never closed: all of it
        {"UID=x;PWD={a}}};SERVER=h", "UID=x;PWD=****;SERVER=h"},
        {"UID=x;PWD={p;w}};z", "UID=x;PWD=****"},
        // A raw password that only starts with a brace is masked up to its ";" as any other.
        {"UID=sa;PWD={ab}cd;OPTION=3", "UID=sa;PWD=****;OPTION=3"},
        {"Password=", "Password=****"},
        {"Provider=SQLOLEDB; Data Source=(local); Initial Catalog= ZELT; Integrated Security=SSPI;",
         "Provider=SQLOLEDB; Data Source=(local); Initial Catalog= ZELT; Integrated "
         "Security=SSPI;"},
        {"", ""},
    };
    for (const auto& [context, expected] : cases)
        EXPECT_EQ(maskPasswords(context), expected) << context;

    TempProgramFolder folder;
    Error_Log("0", "DataBase_Connect1", "User Id=admin;Password=pulan5302#", "");
    ASSERT_EQ(folder.logLines().size(), 1u);
    EXPECT_EQ(folder.logLines()[0].find("pulan5302#"), std::string::npos);
    EXPECT_NE(folder.logLines()[0].find("[DataBase_Connect1---User Id=admin;Password=****] \t"),
              std::string::npos);
}

TEST(ErrorLog, LineLayoutUsesTheLocalClock) {
    TempProgramFolder folder;
    Error_Log("5", "CertRandomXOR", "", "Invalid procedure call or argument");
    auto lines = folder.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(R"(\d\d-\d\d-\d\d \d\d:\d\d:\d\d \[5\] )"
                             R"(\[CertRandomXOR---\] \tInvalid procedure call or argument)")))
        << lines[0];
}

TEST(ErrorLog, UnwritableLogShowsTheCriticalMessageForEveryLine) {
    TempProgramFolder folder;
    folder.writeFile("log", "a file where the folder should be");
    Error_Log("1", "A", "", "x");
    Error_Log("2", "B", "", "y");
    ASSERT_EQ(folder.dialogs().messages.size(), 2u);
    for (const auto& box : folder.dialogs().messages) {
        EXPECT_EQ(box.text, "[Error_Log] 에러 로그 기록중 오류가 발생하였습니다.");
        EXPECT_EQ(box.title, "Tolvex_Upload");
        EXPECT_EQ(box.icon, MsgIcon::Critical);
        EXPECT_EQ(box.buttons, MsgButtons::Ok);
    }
    EXPECT_EQ(folder.readFile("log"), "a file where the folder should be");
}

TEST(ErrorLog, DayFileThatCannotBeOpenedShowsTheCriticalMessage) {
    TempProgramFolder folder;
    setClockForTesting([] { return localTime(2026, 5, 1, 12, 0, 0); });
    std::filesystem::create_directories(folder.file("log/e20260501.log"));
    Error_Log("1", "A", "", "x");
    EXPECT_EQ(folder.dialogs().messages.size(), 1u);
}

} // namespace
