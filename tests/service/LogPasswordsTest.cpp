#include "MariaDbServer.h"
#include "ServiceFixture.h"
#include "TdsServerDouble.h"
#include "core/LogSecrets.h"
#include "pos_sources/PosConnection.h"
#include "pos_sources/basDatabase.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace tolvex::testing {
namespace {

namespace fs = std::filesystem;

// Passwords full of the characters of XML, connection strings and URLs.
const std::string kSignInPassword = "Ti&ger<9>;\"Li'on}%5302#";
const std::string kSqlServerPassword = "pu;lan5302#&<x>'\"";
const std::string kWrongSqlServerPassword = "pu;lan}5302#&<y>'";
const std::string kMySqlPassword = "Ko;la&<vi>rn'\"#";
const std::string kWrongMySqlPassword = "Ko;la&<vi>rn'\"#!";

std::string percentEncoded(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string sqlText(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

std::string xmlEscaped(const std::string& text) {
    std::string out;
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
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// What a reader could learn a password from, written down here on its own rather than taken
// from the masking code, so that a form the masking forgets is still looked for: the text as
// typed, XML-escaped, percent-encoded, and each piece that cutting it at ";" or "}" leaves.
std::vector<std::string> formsToLookFor(const std::string& password) {
    std::vector<std::string> pieces{password};
    std::size_t start = 0;
    for (std::size_t i = 0; i <= password.size(); ++i) {
        if (i == password.size() || password[i] == ';' || password[i] == '}') {
            pieces.push_back(password.substr(start, i - start));
            start = i + 1;
        }
    }
    std::vector<std::string> forms;
    for (const auto& piece : pieces) {
        forms.push_back(piece);
        forms.push_back(xmlEscaped(piece));
        forms.push_back(percentEncoded(piece));
    }
    for (auto& form : secretForms(password))
        forms.push_back(std::move(form));
    return forms;
}

bool couldBeOrdinaryText(const std::string& form) {
    for (unsigned char c : form)
        if (!std::isalnum(c) && c != ' ' && c != '_' && c < 0x80)
            return false;
    return true;
}

std::string readWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The log and everything written to standard output and error while it runs land in the
// program folder.
class LogPasswords : public ServiceFixture {
protected:
    LogPasswords() {
        clearLogSecretsForTesting();
        capture(1, "stdout.txt");
        capture(2, "stderr.txt");
    }
    ~LogPasswords() override {
        std::fflush(stdout);
        std::fflush(stderr);
        for (auto [fd, saved] : saved_) {
            ::dup2(saved, fd);
            ::close(saved);
        }
        PosConn.reset();
    }

    void capture(int fd, const std::string& name) {
        std::fflush(fd == 1 ? stdout : stderr);
        saved_.emplace_back(fd, ::dup(fd));
        int file = ::open(folder.file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, fd);
        ::close(file);
    }

    std::vector<std::pair<int, int>> saved_;
};

TEST_F(LogPasswords, NoPasswordReachesAnyFileInAnyForm) {
    // Sign-in: the service's fault quotes the request back, the password percent-encoded and
    // a piece of it as a parser left it; the text runs over several lines.
    service->script([](SoapScript& s) {
        s.behaviour["QarinSoap_CertifyMInfo"] = SoapBehaviour::Fault;
        s.behaviour["QarinSoap_UploadM"] = SoapBehaviour::Fault;
        s.faultQuotesRequest = true;
        s.faultString = "Login refused: pw=" + percentEncoded(kSignInPassword) +
                        "\r\nnear \"Li'on}%5302#\nraw " + kSignInPassword + "\r\n";
    });
    connect();
    std::string message;
    EXPECT_FALSE(Web_Login("shop01", kSignInPassword, message));
    EXPECT_EQ(service->calls("QarinSoap_CertifyMInfo").size(), 1u);
    // What the window shows.
    std::ofstream(folder.file("shown.txt"), std::ios::binary) << message;

    // Upload: the same fault after a sign-in that kept the password.
    signInState().LoginId = "shop01";
    signInState().LoginPassword = kSignInPassword;
    std::int32_t first = 0, second = 0, accepted = 0, refused = 0, third = 0;
    std::string resultCode;
    EXPECT_FALSE(UploadData_Execute(memberDocument({{"01011112222", "홍길동"}}), "group", first,
                                    second, accepted, refused, third, resultCode));

    // SQL Server: the connection string is logged on success and on failure.
    TdsDoubleOptions tdsOptions;
    tdsOptions.password = kSqlServerPassword;
    TdsServerDouble tds(tdsOptions);
    const std::string tdsServer = "127.0.0.1," + std::to_string(tds.port());
    EXPECT_TRUE(DataBase_Connect1(tdsServer, "vantor", "admin", kSqlServerPassword, false));
    EXPECT_FALSE(DataBase_Connect1(tdsServer, "vantor", "admin", kWrongSqlServerPassword, false));
    EXPECT_FALSE(
        DataBase_Connect(randomLoopbackAddress(), "vantor", "admin", kSqlServerPassword, false));

    // MySQL: a real server, a login that works and one that is refused.
    MariaDbServer maria;
    maria.run("CREATE DATABASE hmiy; CREATE USER 'sa'@'%' IDENTIFIED BY " +
              sqlText(kMySqlPassword) + "; GRANT ALL ON hmiy.* TO 'sa'@'%';");
    EXPECT_TRUE(DataBase_ConnectMySql(maria.host(), "hmiy", "sa", kMySqlPassword));
    EXPECT_FALSE(DataBase_ConnectMySql(maria.host(), "hmiy", "sa", kWrongMySqlPassword));
    PosConn.reset();
    std::fflush(stdout);
    std::fflush(stderr);

    // Sign-in fault, upload fault, SQL Server success and two failures: one line each.
    auto lines = folder.logLines();
    ASSERT_EQ(lines.size(), 5u);
    const std::regex layout(
        R"(\d\d-\d\d-\d\d \d\d:\d\d:\d\d \[-?\d+\] \[[A-Za-z_0-9]+---.*\] \t.*)");
    for (const auto& line : lines)
        EXPECT_TRUE(std::regex_match(line, layout)) << line;
    EXPECT_NE(lines[0].find("Login refused: pw=****"), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find(";Password=****"), std::string::npos) << lines[2];

    std::size_t scanned = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        if (!entry.is_regular_file())
            continue;
        ++scanned;
        const std::string content = readWhole(entry.path());
        for (const auto& password : {kSignInPassword, kSqlServerPassword, kWrongSqlServerPassword,
                                     kMySqlPassword, kWrongMySqlPassword}) {
            for (const auto& form : formsToLookFor(password)) {
                if (form.size() < 4 || couldBeOrdinaryText(form))
                    continue;
                EXPECT_EQ(content.find(form), std::string::npos)
                    << entry.path() << " holds " << form << "\n"
                    << content;
            }
        }
    }
    EXPECT_GE(scanned, 4u); // the day's log, the shown message, the output captures
}

} // namespace
} // namespace tolvex::testing
