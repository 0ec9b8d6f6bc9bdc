/*
 * Checks that every connector fails cleanly while the data module file is missing from the program
 * folder, and that dataEngines loads once the module is linked in. The fixture removes the module
 * before each test and resets the global PosConn and ExcelConn after it. Each connector case
 * expects failure and a closed PosConn. It also expects either one new error log line or none.
 */
#include "TempProgramFolder.h"
#include "core/LogSecrets.h"
#include "pos_sources/DataEngines.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"
#include "pos_sources/workbook/modExcel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace tolvex {
namespace {

constexpr const char* kNotInstalled = "Provider cannot be found. It may not be properly installed.";

// Runs in a test program of its own: the module must not have been loaded before.
class DataModule : public ::testing::Test {
protected:
    // Removing the file from the temporary program folder makes each test start without the
    // module.
    void SetUp() override { std::filesystem::remove(folder.file(kDataModuleName)); }
    void TearDown() override {
        PosConn.reset();
        ExcelConn.reset();
    }
    TempProgramFolder folder;
};

TEST_F(DataModule, WithoutItEveryConnectorFailsAsWithAProviderNotInstalled) {
    const std::string host = "127.0.0.1";
    const std::string sqlServer = "Provider=sqloledb;Data Source=" + host +
                                  ";Initial Catalog=vantor;User Id=admin;Password=pw";
    struct Case {
        const char* what;
        std::function<bool()> connect;
        std::string logged; // the error log line's procedure and context; none: no line
    };
    const Case cases[] = {
        {"SQL Server", [&] { return DataBase_Connect(host, "vantor", "admin", "pw", false); },
         "DataBase_Connect---" +
             maskPasswords(sqlServer.substr(0, sqlServer.find(";Init")) + ",1433" +
                           sqlServer.substr(sqlServer.find(";Init")))},
        {"SQL Server, no port",
         [&] { return DataBase_Connect1(host, "vantor", "admin", "pw", false); },
         "DataBase_Connect1---" + maskPasswords(sqlServer)},
        {"MySQL", [&] { return DataBase_ConnectMySql(host, "hmiy", "sa", "pw"); }, ""},
        {"Access", [&] { return DataBase_ConnectMdb(folder.path() + "/", "member.mdb", ""); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counting lines before each connect lets the checks look only at what this case added.
        const std::size_t linesBefore = folder.logLines().size();
        EXPECT_FALSE(c.connect());
        ASSERT_TRUE(PosConn);
        EXPECT_FALSE(PosConn->isOpen());
        const auto lines = folder.logLines();
        if (c.logged.empty()) {
            EXPECT_EQ(lines.size(), linesBefore);
            continue;
        }
        ASSERT_EQ(lines.size(), linesBefore + 1);
        // The line must hold code 3706, the bracketed procedure and context, a tab, then the
        // provider-not-installed text.
        EXPECT_NE(lines.back().find("[3706] [" + c.logged + "] \t" + kNotInstalled),
                  std::string::npos)
            << lines.back();
    }
    // The workbook connector fails too but leaves ExcelConn null, whereas PosConn stays set but
    // closed.
    EXPECT_FALSE(ExcelFile_ConnectXls(folder.file("members.xls")));
    EXPECT_EQ(ExcelConn, nullptr);
}

TEST_F(DataModule, LoadsOnceItIsThere) {
    // dataEngines throws DbError until the built module is symlinked under kDataModuleName; the
    // test expects the same call to succeed afterwards.
    EXPECT_THROW(dataEngines(), DbError);
    std::filesystem::create_symlink(std::filesystem::path(TOLVEX_DATA_MODULE),
                                    folder.file(kDataModuleName));
    EXPECT_NO_THROW(dataEngines());
}

} // namespace
} // namespace tolvex
