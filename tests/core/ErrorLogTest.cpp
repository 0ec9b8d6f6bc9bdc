/*
 * Tests Error_Log, which appends one line per call to a day file under log/ in the program folder,
 * and the masking that keeps passwords out of those lines. maskPasswords hides the values of
 * password keys in connection strings. maskLogSecrets hides passwords registered with
 * registerLogSecret wherever they appear, raw, escaped or encoded, and Error_Log masks both the
 * context and the description. The clock is replaced through setClockForTesting where dates
 * matter. The secret registry is shared by the whole process, so tests that fill it clear it
 * before and after.
 */
#include "TempProgramFolder.h"
#include "TestHelpers.h"
#include "core/LogSecrets.h"
#include "core/basEnvironment.h"
#include "platform/Clock.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

using namespace tolvex;

namespace {

using tolvex::testing::localTime;

// Worked: code -2147467259, function DataBase_Connect and context SELECT 1 at 2026-03-07 09:05:01
// give the first line in e20260307.log: two-digit year, function and context joined by ---, a tab
// before the description and CRLF at the end.
TEST(ErrorLog, FirstLineCreatesFolderAndDayFileAndNextLineAppends) {
    TempProgramFolder folder;
    setClockForTesting([] { return localTime(2026, 3, 7, 9, 5, 1); });
    Error_Log("-2147467259", "DataBase_Connect", "SELECT 1", "연결할 수 없습니다");
    // Empty context and description still keep every separator, and the second line is appended to
    // the same file.
    Error_Log("0", "DataBase_Connect1", "", "");
    EXPECT_EQ(
        folder.readFile("log/e20260307.log"),
        "26-03-07 09:05:01 [-2147467259] [DataBase_Connect---SELECT 1] \t연결할 수 없습니다\r\n"
        "26-03-07 09:05:01 [0] [DataBase_Connect1---] \t\r\n");
    // A successful write shows no box.
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

TEST(ErrorLog, LinesAfterMidnightGoToTheNewDaysFile) {
    TempProgramFolder folder;
    std::time_t now = localTime(2026, 12, 31, 23, 59, 59);
    // The clock is read by reference, so moving now between calls moves the time Error_Log sees.
    setClockForTesting([&] { return now; });
    Error_Log("1", "A", "", "before");
    now = localTime(2027, 1, 1, 0, 0, 1);
    Error_Log("2", "B", "", "after");
    EXPECT_EQ(folder.readFile("log/e20261231.log"), "26-12-31 23:59:59 [1] [A---] \tbefore\r\n");
    EXPECT_EQ(folder.readFile("log/e20270101.log"), "27-01-01 00:00:01 [2] [B---] \tafter\r\n");
}

TEST(ErrorLog, PasswordValuesInTheContextAreMasked) {
    // Keys password and pwd match in any letter case; a plain value runs to the next ; or the end,
    // a braced one to its single closing brace, an empty value is masked too, and text without
    // such keys comes back unchanged.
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
    // Error_Log masks the context before writing, so the raw password never reaches the file.
    Error_Log("0", "DataBase_Connect1", "User Id=admin;Password=pulan5302#", "");
    ASSERT_EQ(folder.logLines().size(), 1u);
    EXPECT_EQ(folder.logLines()[0].find("pulan5302#"), std::string::npos);
    EXPECT_NE(folder.logLines()[0].find("[DataBase_Connect1---User Id=admin;Password=****] \t"),
              std::string::npos);
}

// Without a clock override the real local time is used, so only the layout is matched.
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
    // A plain file named log stands where the folder must go, so no day file can be written; each
    // call shows the critical box and the file keeps its text.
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
    // A folder made at the day file's own path makes opening it fail, which gives one box.
    std::filesystem::create_directories(folder.file("log/e20260501.log"));
    Error_Log("1", "A", "", "x");
    EXPECT_EQ(folder.dialogs().messages.size(), 1u);
}

TEST(ErrorLog, LineBreaksInAFieldDoNotStartANewLine) {
    TempProgramFolder folder;
    setClockForTesting([] { return localTime(2026, 3, 7, 9, 5, 1); });
    // CRLF, LF and CR each become one space, so the context reads SELECT a FROM b WHERE c and the
    // description's final LF leaves a space before the line's own CRLF.
    Error_Log("0", "xml_Member", "SELECT a\r\nFROM b\nWHERE c",
              "[FreeTDS]first\r\nsecond\rthird\n");
    EXPECT_EQ(folder.readFile("log/e20260307.log"),
              "26-03-07 09:05:01 [0] [xml_Member---SELECT a FROM b WHERE c] \t"
              "[FreeTDS]first second third \r\n");
}

TEST(ErrorLog, APasswordWithSeparatorsIsMaskedWhole) {
    // The registry is process-wide, so it starts empty here and is emptied again at the end.
    clearLogSecretsForTesting();
    // These secrets hold ; and braces, which stop maskPasswords part way through the value;
    // maskLogSecrets run after it hides what is left.
    registerLogSecret("pulan;5302#");
    registerLogSecret("a{b}c");
    const std::pair<const char*, const char*> cases[] = {
        {"User Id=admin;Password=pulan;5302#", "User Id=admin;Password=****"},
        {"User Id=admin;Password=pulan;5302#;Extra=1", "User Id=admin;Password=****;Extra=1"},
        {"UID=x;PWD={pulan;5302#};SERVER=h", "UID=x;PWD=****;SERVER=h"},
        {"UID=x;PWD={a{b}}c};SERVER=h", "UID=x;PWD=****;SERVER=h"},
        {"UID=x;PWD=a{b}c;SERVER=h", "UID=x;PWD=****;SERVER=h"},
        // Quoted values may hold ";" too.
        {"UID=x;Password=\"p;w\";SERVER=h", "UID=x;Password=****;SERVER=h"},
        {"UID=x;Password='p;w''q';SERVER=h", "UID=x;Password=****;SERVER=h"},
        {"UID=x;PWD = p;SERVER=h", "UID=x;PWD =****;SERVER=h"},
        {"the password of the shop", "the password of the shop"},
    };
    // The two maskers are chained in this order; with "PWD = p" masking starts after =, so the
    // space before it stays, and a bare word password with no = is left alone.
    for (const auto& [context, expected] : cases)
        EXPECT_EQ(maskLogSecrets(maskPasswords(context), "****"), expected) << context;
    clearLogSecretsForTesting();
}

TEST(ErrorLog, RegisteredPasswordsAreMaskedInEveryForm) {
    clearLogSecretsForTesting();
    // One secret holding characters that XML escaping, percent encoding and brace quoting all
    // change, so each encoded form has to be recognised.
    registerLogSecret("Ti&ger<9>;\"Li'on}%53#");
    const std::pair<const char*, const char*> cases[] = {
        {"fault: <strUserPW>Ti&amp;ger&lt;9&gt;;\"Li'on}%53#</strUserPW>",
         "fault: <strUserPW>****</strUserPW>"},
        {"fault: "
         "&lt;strUserPW&gt;Ti&amp;amp;ger&amp;lt;9&amp;gt;;&amp;quot;Li&amp;apos;on}%53#&lt;",
         "fault: &lt;strUserPW&gt;****&lt;"},
        {"pw=Ti%26ger%3C9%3E%3B%22Li%27on%7D%2553%23&x=1", "pw=****&x=1"},
        {"Password=Ti&ger<9>;\"Li'on}%53# was refused", "Password=**** was refused"},
        // The pieces a parser leaves when it cuts the value at ";" or "}".
        {"unknown attribute \"Li'on}%53#", "unknown attribute ****"},
        {"unknown attribute %53#", "unknown attribute ****"},
        {"PWD={Ti&ger<9>;\"Li'on}}%53#}", "PWD=****"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(maskLogSecrets(text, "****"), expected) << text;
    clearLogSecretsForTesting();
}

// A text may quote a password more than once (a fault that repeats the request, a
// connection string beside its parsed pieces): every occurrence is masked, in every form.
TEST(ErrorLog, EveryOccurrenceOfARegisteredPasswordIsMasked) {
    // Server is registered beside the mixed secret to show an ordinary word is still masked only
    // where it stands as a value.
    clearLogSecretsForTesting();
    registerLogSecret("Ti&ger<9>;\"Li'on}%53#");
    registerLogSecret("Server");
    // form names the encoding and is printed when a case fails.
    struct Case {
        const char* form;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"as typed", "first Ti&ger<9>;\"Li'on}%53# then Ti&ger<9>;\"Li'on}%53# end",
         "first **** then **** end"},
        {"XML-escaped",
         "<a>Ti&amp;ger&lt;9&gt;;\"Li'on}%53#</a><b>Ti&amp;ger&lt;9&gt;;\"Li'on}%53#</b>",
         "<a>****</a><b>****</b>"},
        {"XML-escaped with quotes",
         "x=\"Ti&amp;ger&lt;9&gt;;&quot;Li&apos;on}%53#\" "
         "y=\"Ti&amp;ger&lt;9&gt;;&quot;Li&apos;on}%53#\"",
         "x=\"****\" y=\"****\""},
        {"XML character references",
         "<a>Ti&amp;ger&lt;9&gt;;&#34;Li&#39;on}%53#</a>"
         "<a>Ti&amp;ger&lt;9&gt;;&#34;Li&#39;on}%53#</a>",
         "<a>****</a><a>****</a>"},
        {"XML-escaped twice",
         "&lt;p&gt;Ti&amp;amp;ger&amp;lt;9&amp;gt;;&amp;quot;Li&amp;apos;on}%53#&lt;/p&gt; "
         "&lt;p&gt;Ti&amp;amp;ger&amp;lt;9&amp;gt;;&amp;quot;Li&amp;apos;on}%53#&lt;/p&gt;",
         "&lt;p&gt;****&lt;/p&gt; &lt;p&gt;****&lt;/p&gt;"},
        {"percent-encoded",
         "pw=Ti%26ger%3C9%3E%3B%22Li%27on%7D%2553%23&again=Ti%26ger%3C9%3E%3B%22Li%27on%7D%2553%23",
         "pw=****&again=****"},
        {"percent-encoded, small digits",
         "pw=Ti%26ger%3c9%3e%3b%22Li%27on%7d%2553%23&again=Ti%26ger%3c9%3e%3b%22Li%27on%7d%2553%23",
         "pw=****&again=****"},
        {"braced", "PWD={Ti&ger<9>;\"Li'on}}%53#};Retry PWD={Ti&ger<9>;\"Li'on}}%53#}",
         "PWD=****;Retry PWD=****"},
        {"closing braces doubled", "[Ti&ger<9>;\"Li'on}}%53#] [Ti&ger<9>;\"Li'on}}%53#]",
         "[****] [****]"},
        {"a piece", "unknown attribute \"Li'on}%53# near \"Li'on}%53#",
         "unknown attribute **** near ****"},
        {"an ordinary word where it stands as a value",
         "Server was unable; <strUserPW>Server</strUserPW> pw=Server&id=1",
         "Server was unable; <strUserPW>****</strUserPW> pw=****&id=1"},
    };
    // Each case needs every occurrence masked, not only the first.
    for (const auto& c : cases)
        EXPECT_EQ(maskLogSecrets(c.text, "****"), c.expected) << c.form;

    // Both in one line of the log, in the context and in the description.
    TempProgramFolder folder;
    // The context holds the secret twice raw and the description twice XML-escaped; the one
    // written line must mask all four.
    Error_Log("500", "TolvexSoap_Web_Login", "pw=Ti&ger<9>;\"Li'on}%53# pw=Ti&ger<9>;\"Li'on}%53#",
              "<strUserPW>Ti&amp;ger&lt;9&gt;;\"Li'on}%53#</strUserPW> again "
              "<strUserPW>Ti&amp;ger&lt;9&gt;;\"Li'on}%53#</strUserPW>");
    ASSERT_EQ(folder.logLines().size(), 1u);
    EXPECT_NE(folder.logLines()[0].find("[TolvexSoap_Web_Login---pw=**** pw=****] \t"
                                        "<strUserPW>****</strUserPW> again "
                                        "<strUserPW>****</strUserPW>"),
              std::string::npos)
        << folder.logLines()[0];
    clearLogSecretsForTesting();
}

TEST(ErrorLog, APasswordThatIsAnOrdinaryWordIsMaskedOnlyWhereItStandsAsAValue) {
    clearLogSecretsForTesting();
    // Server is an ordinary word in service and database errors: it is masked after =, between
    // tags, in quotes or as the whole text, but not in prose, in brackets or inside longer words.
    registerLogSecret("Server");
    const std::pair<const char*, const char*> cases[] = {
        {"SOAP fault soap:Server: Server was unable to process request.",
         "SOAP fault soap:Server: Server was unable to process request."},
        {"[Microsoft][SQL Server]Login failed", "[Microsoft][SQL Server]Login failed"},
        {"Servers and ServerName", "Servers and ServerName"},
        {"User Id=sa;Password=Server", "User Id=sa;Password=****"},
        {"<strUserPW>Server</strUserPW>", "<strUserPW>****</strUserPW>"},
        {"password 'Server' refused", "password '****' refused"},
        {"pw=Server&id=1", "pw=****&id=1"},
        {"Server", "****"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(maskLogSecrets(text, "****"), expected) << text;

    TempProgramFolder folder;
    // The connection string's Password=Server is masked while the Server words in the driver's
    // message stay readable.
    Error_Log("0", "DataBase_Connect1", "Data Source=h;User Id=sa;Password=Server",
              "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable");
    ASSERT_EQ(folder.logLines().size(), 1u);
    EXPECT_NE(folder.logLines()[0].find("Password=****] \t[FreeTDS][SQL Server]Unable"),
              std::string::npos)
        << folder.logLines()[0];
    clearLogSecretsForTesting();
}

} // namespace
