#pragma once

#include "ScriptedDialogs.h"
#include "SoapServiceDouble.h"
#include "TempProgramFolder.h"
#include "TestHelpers.h"
#include "platform/Dialogs.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the upload's tests share with and without windows: the member tables of the SQL Server
// double and the dialogs that note, at every message box, whether the splash program runs.
namespace tolvex::upload_tests {

inline const char* const kSending = "Tolvex 주소록 전송중........        잠시만기다려 주세요....";

inline const char* const kBrenvoTable = R"(CREATE TABLE Member (Hphone varchar(20) NULL,
  Name varchar(30) NULL, ReceiveSMS char(1) NULL, CurPoint int NULL, TotalPoint int NULL,
  RegDate datetime NULL, LastUseDate datetime NULL)
GO
)";

inline const char* const kVantorTable = R"(CREATE TABLE Member (mem_cel varchar(20) NULL,
  mem_name varchar(30) NULL, mem_apply int NULL, mem_status int NULL, mem_point int NULL,
  mem_pointsum int NULL, mem_rdate datetime NULL, mem_hdate datetime NULL)
GO
)";

inline const char* const kTwoMembers = R"(
INSERT INTO Member VALUES
  ('010-1234-5678', '김철수', 'Y', 0, 0, NULL, NULL),
  ('010-9876-5432', '이영희', 'Y', 0, 0, NULL, NULL)
)";

using Rows = std::vector<std::vector<std::string>>;

// The members of the last upload the double received.
inline Rows uploadedRecords(const testing::SoapServiceDouble& soap) {
    auto calls = soap.calls("QarinSoap_UploadM");
    return calls.empty() ? Rows{} : calls.back().members.records;
}

// The error log's lines without their time stamp.
inline std::vector<std::string> untimedLog(const testing::TempProgramFolder& folder) {
    std::vector<std::string> lines;
    for (const auto& line : folder.logLines())
        lines.push_back(line.size() > 18 ? line.substr(18) : line);
    return lines;
}

inline std::string resultLine(const std::string& accepted, const std::string& refused) {
    return "유효 UPLOAD회원자료    성공: " + accepted + "명 / 실패 : " + refused + "명";
}

// The scripted answers, and at every message box whether the splash is up; atBox runs there
// too.
class RecordingDialogs final : public DialogsPort {
public:
    RecordingDialogs(ScriptedDialogs& inner, std::string splash)
        : inner_(inner), splash_(std::move(splash)) {}
    MsgResult messageBox(const MessageBoxRequest& request) override {
        splashUpAtBox.push_back(testing::runningCopies(splash_) > 0);
        if (atBox)
            atBox();
        return inner_.messageBox(request);
    }
    std::optional<std::string> inputBox(const InputBoxRequest& r) override {
        return inner_.inputBox(r);
    }
    std::optional<std::string> openFile(const OpenFileRequest& r) override {
        return inner_.openFile(r);
    }
    std::vector<bool> splashUpAtBox;
    std::function<void()> atBox;

private:
    ScriptedDialogs& inner_;
    std::string splash_;
};

} // namespace tolvex::upload_tests
