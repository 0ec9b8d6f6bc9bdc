/*
 * Tests the module functions Soap_Connect, UploadData_Execute, Web_Login and TolvexSoap_Web_Login
 * through the shared soapClient() and signInState(), which ServiceFixture resets, with the program
 * folder's settings pointing at the service double. When the SOAP component counts as installed,
 * Soap_Connect puts a new client in soapClient() and returns whether it could read the WSDL.
 * Upload and sign-in first send a connection check: an answer other than "Connected" replaces the
 * client and stops the call, while a transport failure only logs. Results are read from the single
 * line each trap writes to the day's log, from the dialogs the folder records, and from the
 * caller's out arguments and signInState().
 */
#include "ServiceFixture.h"

#include "ScriptedDialogs.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tolvex::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The message Web_Login gives when the connection check fails or the call cannot complete, as
// opposed to one of the status messages.
constexpr const char* kNetworkLogin = "Login 중 발생한 오류입니다. 인터넷망을 확인해 주세요.";

// A port on loopback where nothing listens.
std::string deadHost() {
    // Starting a double takes a free loopback port, and stopping it leaves that port unserved, so
    // the returned host setting points where nothing listens.
    SoapServiceDouble probe;
    std::string host = probe.hostSetting();
    probe.stop();
    return host;
}

// Holds the six out arguments UploadData_Execute writes and its return value, so a test can seed
// them and see which ones a failure touched.
struct Upload {
    std::int32_t first = 0, second = 0, accepted = 0, refused = 0, third = 0;
    std::string resultCode;
    bool answer = false;

    void run(const XmlDocumentPtr& document, const std::string& group) {
        answer = UploadData_Execute(document, group, first, second, accepted, refused, third,
                                    resultCode);
    }
};

// ---- Soap_Connect ---------------------------------------------------------------------------

using SoapConnectTest = ServiceFixture;

// A first Soap_Connect builds a client with a 90 s time-out on the settings file's host, fetches
// the WSDL once, and neither logs nor shows anything.
TEST_F(SoapConnectTest, CreatesTheClientFromTheWsdl) {
    EXPECT_TRUE(Soap_Connect());
    ASSERT_NE(soapClient(), nullptr);
    EXPECT_TRUE(soapClient()->initialised());
    EXPECT_EQ(soapClient()->timeoutMs(), 90000);
    EXPECT_EQ(service->wsdlFetches(), 1);
    EXPECT_EQ(soapWsdlUrl(),
              "http://" + service->hostSetting() + "/WebService_TolvexUpload_vb6.asmx?wsdl");
    EXPECT_TRUE(log().empty());
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

// Each call builds a fresh client and fetches the WSDL again, even when the previous client
// worked.
TEST_F(SoapConnectTest, EveryCallReplacesTheClient) {
    connect();
    SoapClient* first = soapClient().get();
    connect();
    EXPECT_NE(soapClient().get(), first);
    EXPECT_EQ(service->wsdlFetches(), 2);
}

// Log lines start with the number in brackets, then [procedure---module] and a tab, followed by
// the transport's own message text.
TEST_F(SoapConnectTest, UnreachableHostLogsOneLine) {
    useHost(deadHost());
    EXPECT_FALSE(Soap_Connect());
    auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("[10007] [Soap_Connect---basMerrowSoap] \t"));
    EXPECT_THAT(lines[0], HasSubstr("Couldn't connect to server"));
    // The new client stays, uninitialised: later calls fail in their own traps.
    ASSERT_NE(soapClient(), nullptr);
    EXPECT_FALSE(soapClient()->initialised());
    EXPECT_TRUE(folder.dialogs().messages.empty());
}

// Padding by the whole bound makes the WSDL too large. Soap_Connect logs one line and leaves an
// uninitialised client, as it does for an unreachable host.
TEST_F(SoapConnectTest, WsdlLargerThanTheBoundLogsOneLine) {
    service->script([](SoapScript& s) { s.wsdlPadding = SoapClient::kMaxWsdlBytes; });
    EXPECT_FALSE(Soap_Connect());
    auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("[10063] [Soap_Connect---basMerrowSoap] \tMaximum file size "
                                     "exceeded (WSDL larger than"));
    ASSERT_NE(soapClient(), nullptr);
    EXPECT_FALSE(soapClient()->initialised());
}

// An https host setting is used as it stands for the WSDL URL. Soap_Connect passes no extra
// certificate file, so the handshake is refused and the double never sees a WSDL request.
TEST_F(SoapConnectTest, HttpsHostSettingIsTakenAsItIsAndCertificatesAreChecked) {
    auto cert = writeTestCertificate(folder.path());
    SoapServiceDouble::Options options;
    options.certFile = cert.certFile;
    options.keyFile = cert.keyFile;
    SoapServiceDouble secure(options);
    useHost(secure.hostSetting());
    EXPECT_EQ(soapWsdlUrl(), secure.wsdlUrl());
    // The double's certificate is self-signed, so the system's trust refuses it.
    EXPECT_FALSE(Soap_Connect());
    auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("[10060] [Soap_Connect---basMerrowSoap] \t"));
    EXPECT_EQ(secure.wsdlFetches(), 0);
}

// With the component reported missing and no installer in the program folder, Soap_Connect shows
// the two messages in this order, each with the program title, no icon and an OK button. It
// returns false without replacing the working client or fetching the WSDL again.
TEST_F(SoapConnectTest, MissingComponentWithoutInstaller) {
    connect();
    SoapClient* before = soapClient().get();
    setSoapComponentInstalledForTesting(false);
    EXPECT_FALSE(Soap_Connect());
    const auto& messages = folder.dialogs().messages;
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text,
              "다음에 실행되는 SOAP Toolkit 3.0 설치프로그램을 반드시 설치해야 합니다.");
    EXPECT_EQ(messages[1].text,
              "SOAP Toolkit 3.0 설치프로그램이 존재하지 않습니다. 관리자에게 문의해 주세요.");
    for (const auto& m : messages) {
        EXPECT_EQ(m.title, "Tolvex_Upload");
        EXPECT_EQ(m.icon, MsgIcon::None);
        EXPECT_EQ(m.buttons, MsgButtons::Ok);
    }
    EXPECT_EQ(soapClient().get(), before);
    EXPECT_EQ(service->wsdlFetches(), 1);
    EXPECT_TRUE(log().empty());
}

// With the component missing and an installer present, Soap_Connect must show the first message,
// start the installer and end the process with code 0 before the child can print or exit with 3.
TEST_F(SoapConnectTest, MissingComponentStartsTheInstallerAndEnds) {
    // The child must see this program folder; it touches no other thread's state.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The installer writes the marker only after the go file exists, and the test creates go only
    // after the child has ended, so the marker shows the installer outlived the program.
    const std::string marker = folder.file("installer-ran");
    const std::string go = folder.file("program-ended");
    // An installer that takes a moment: it goes on only once the program has ended.
    folder.writeFile("soapsdk.exe", "#!/bin/sh\nfor i in $(seq 1000); do [ -e '" + go +
                                        "' ] && break; sleep 0.01; done\necho ran > '" + marker +
                                        "'\n");
    // The script must be executable to be started. owner_all gives the owner read, write and
    // execute and clears every other bit.
    std::filesystem::permissions(folder.file("soapsdk.exe"), std::filesystem::perms::owner_all);
    setSoapComponentInstalledForTesting(false);
    // Without a dialogs port the message goes to stderr, where the death test reads it.
    EXPECT_EXIT(
        {
            setDialogs(nullptr);
            Soap_Connect();
            std::fprintf(stderr, "still running\n");
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0),
        "다음에 실행되는 SOAP Toolkit 3.0 설치프로그램을 반드시 설치해야 합니다");
    // Creating go releases the waiting installer. It must come after EXPECT_EXIT has returned,
    // that is, once the child has ended.
    std::ofstream(go).put('\n');
    // Waits at most 500 × 10 ms = 5 s, half of the installer's own 1000 × 10 ms wait, so a marker
    // found here was written after the installer saw go rather than after it gave up waiting.
    for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(marker)) << "the installer did not run";
}

// ---- connection check -----------------------------------------------------------------------

class ConnectionCheckTest : public ServiceFixture,
                            public ::testing::WithParamInterface<const char*> {};

// For any check answer in the list, the upload stops before UploadM and leaves resultCode as it
// was. It replaces the client, which shows as a second WSDL fetch, and logs one line with number
// 0.
TEST_P(ConnectionCheckTest, UploadFailsAndTheClientIsReplaced) {
    connect();
    service->script([&](SoapScript& s) { s.connAnswer = GetParam(); });
    SoapClient* before = soapClient().get();
    Upload upload;
    upload.resultCode = "untouched";
    upload.run(memberDocument({{"01012345678", "홍길동"}}), "그룹");
    EXPECT_FALSE(upload.answer);
    EXPECT_EQ(upload.resultCode, "untouched");
    EXPECT_NE(soapClient().get(), before);
    EXPECT_EQ(service->wsdlFetches(), 2);
    EXPECT_TRUE(service->calls("QarinSoap_UploadM").empty());
    auto checks = service->calls("QarinSoap_IsConnInfo");
    ASSERT_EQ(checks.size(), 1u);
    // The check sends the text "conn" as strConn.
    EXPECT_EQ(checks[0].argument("strConn"), "conn");
    EXPECT_EQ(log(), std::vector<std::string>{"[0] [UploadData_Execute---SOAP] \tSOAP 접속오류"});
}

// A failed check during sign-in gives the network message and clears the ID and password an
// earlier sign-in left. It also replaces the client and never sends CertifyMInfo, even though the
// double would have accepted it.
TEST_P(ConnectionCheckTest, SignInFailsAndTheClientIsReplaced) {
    connect();
    service->script([&](SoapScript& s) {
        s.connAnswer = GetParam();
        s.signInDefault = "R1001|CERT";
    });
    signInState().LoginId = "before";
    signInState().LoginPassword = "before-pw";
    SoapClient* before = soapClient().get();
    std::string message;
    EXPECT_FALSE(Web_Login("member", "pw", message));
    EXPECT_EQ(message, kNetworkLogin);
    EXPECT_EQ(signInState().LoginId, "");
    EXPECT_EQ(signInState().LoginPassword, "");
    EXPECT_NE(soapClient().get(), before);
    EXPECT_TRUE(service->calls("QarinSoap_CertifyMInfo").empty());
    EXPECT_EQ(log(), std::vector<std::string>{"[0] [TolvexSoap_Web_Login---SOAP] \tSOAP 접속오류"});
}

// A change of case, a trailing space, empty text and other words all count as not connected.
INSTANTIATE_TEST_SUITE_P(Answers, ConnectionCheckTest,
                         ::testing::Values("connected", "CONNECTED", "Connected ", "",
                                           "Disconnected", "연결됨"));

// ---- UploadData_Execute ---------------------------------------------------------------------

using UploadTest = ServiceFixture;

// A full upload: the check, then UploadM with the signed-in ID, the group, the document's XML
// text, fixed flags and zeroed counts. The counts and result code are taken back from the answer.
TEST_F(UploadTest, SendsTheTwelveArgumentsAndReturnsTheCounts) {
    connect();
    signInState().LoginId = "shop01";
    service->script([](SoapScript& s) {
        s.firstCount = 11, s.secondCount = 12, s.acceptedCount = 3, s.refusedCount = 1;
        s.thirdCount = 13;
    });
    // The rows mix separators, markup characters, quotes, Korean, control bytes and CRLF, so the
    // double's parse of the member XML can be compared row by row.
    const std::vector<std::vector<std::string>> rows = {
        {"01012345678", "홍길동"},
        {"010-1111-2222", "Kim & <Lee>"},
        {"01033334444", "\"따옴표\" 'single'"},
        {"01055556666", "tab\tcontrol\x01\x1f end"},
        {"01077778888", "줄\r\n바꿈"},
    };
    auto document = memberDocument(rows);
    Upload upload;
    // "stale" going in and "" coming out shows the result code is overwritten from the answer even
    // when the service leaves it empty.
    upload.resultCode = "stale";
    upload.run(document, "단골 & VIP");
    EXPECT_TRUE(upload.answer);
    EXPECT_EQ(upload.first, 11);
    EXPECT_EQ(upload.second, 12);
    EXPECT_EQ(upload.accepted, 3);
    EXPECT_EQ(upload.refused, 1);
    EXPECT_EQ(upload.third, 13);
    EXPECT_EQ(upload.resultCode, "") << "the service left nothing in the result code";
    EXPECT_TRUE(log().empty());

    auto calls = service->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].operation, "QarinSoap_IsConnInfo");
    const auto& sent = calls[1];
    EXPECT_EQ(sent.operation, "QarinSoap_UploadM");
    // The arguments in WSDL order as the double parsed them. The counts go out as Upload's initial
    // zeros, bRegister and bOverwrite as true, and bTestMode as false.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"strUserID", "shop01"},
        {"strGroupName", "단골 & VIP"},
        {"strXmlData", std::string(XmlDocumentText(*document))},
        {"bRegister", "true"},
        {"bOverwrite", "true"},
        {"nTotalCount", "0"},
        {"nDupCount", "0"},
        {"nSuccessCount", "0"},
        {"nFailCount", "0"},
        {"bTestMode", "false"},
        {"nEtcCount", "0"},
        {"strResultCode", ""},
    };
    EXPECT_EQ(sent.arguments, expected);
    // The double also parses strXmlData. The root must be Root, the column names must be in order,
    // the document must open with an XML declaration and a stylesheet instruction, and each field
    // must survive.
    ASSERT_TRUE(sent.members.parsed) << sent.members.error;
    EXPECT_EQ(sent.members.rootName, "Root");
    EXPECT_TRUE(sent.members.columnNamesInOrder);
    ASSERT_EQ(sent.members.processingInstructions.size(), 2u);
    EXPECT_EQ(sent.members.processingInstructions[0], "xml version='1.0'");
    EXPECT_THAT(sent.members.processingInstructions[1], StartsWith("xml-stylesheet "));
    auto carried = rows;
    carried[3][1] = "tab\tcontrol end"; // controls XML 1.0 cannot carry are left out
    EXPECT_EQ(sent.members.records, carried);
}

// A false answer with code B5310 is an ordinary refusal, not a fault: the upload returns false
// with the code and nothing is logged.
TEST_F(UploadTest, ExistingGroupAnswersB5310) {
    connect();
    service->script([](SoapScript& s) {
        s.uploadResult = false;
        s.uploadResultCode = "B5310";
    });
    Upload upload;
    upload.run(memberDocument({{"01012345678", "홍길동"}}), "기본그룹");
    EXPECT_FALSE(upload.answer);
    EXPECT_EQ(upload.resultCode, "B5310");
    EXPECT_TRUE(log().empty());
}

TEST_F(UploadTest, ServiceMayRewriteTheSignedInId) {
    // The ID goes by reference, so whatever the service answers in its place is kept.
    connect();
    signInState().LoginId = "shop01";
    service->script([](SoapScript& s) { s.echoedUserId = "SHOP01"; });
    Upload upload;
    upload.run(memberDocument({{"01012345678", "홍길동"}}), "g");
    EXPECT_TRUE(upload.answer);
    EXPECT_EQ(signInState().LoginId, "SHOP01");
}

// Names the row, the behaviour the double uses for UploadM, and how the single log line must
// begin.
struct UploadFault {
    const char* name;
    SoapBehaviour behaviour;
    const char* logStart;
};

class UploadFaultTest : public ServiceFixture, public ::testing::WithParamInterface<UploadFault> {};

// A fault in the upload answer fails the call and clears the result code. The counts keep their
// old values (accepted stays 42 although the double would answer 5), the same client stays without
// a new WSDL fetch, and one line is logged.
TEST_P(UploadFaultTest, FailsWithOneLogLineAndKeepsTheClient) {
    connect();
    service->script([&](SoapScript& s) {
        s.behaviour["QarinSoap_UploadM"] = GetParam().behaviour;
        s.acceptedCount = 5;
        s.answerPadding = SoapClient::kMaxAnswerBytes; // the Padded row only
    });
    SoapClient* before = soapClient().get();
    Upload upload;
    upload.accepted = 42;
    upload.resultCode = "stale";
    upload.run(memberDocument({{"01012345678", "홍길동"}}), "g");
    EXPECT_FALSE(upload.answer);
    EXPECT_EQ(upload.resultCode, "");
    EXPECT_EQ(upload.accepted, 42);
    EXPECT_EQ(soapClient().get(), before);
    EXPECT_EQ(service->wsdlFetches(), 1);
    auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith(GetParam().logStart));
}

// Here the module part after "---" is empty, unlike the lines from the check and from
// Soap_Connect. The numbers match those the client itself throws for the same behaviours.
INSTANTIATE_TEST_SUITE_P(
    Faults, UploadFaultTest,
    ::testing::Values(
        UploadFault{"SoapFault", SoapBehaviour::Fault,
                    "[500] [UploadData_Execute---] \tSOAP fault soap:Server: Server was unable"},
        UploadFault{"HttpError", SoapBehaviour::HttpError, "[503] [UploadData_Execute---] \t"},
        UploadFault{"Malformed", SoapBehaviour::MalformedXml, "[1001] [UploadData_Execute---] \t"},
        UploadFault{"Truncated", SoapBehaviour::TruncatedXml, "[1001] [UploadData_Execute---] \t"},
        UploadFault{"Closed", SoapBehaviour::CloseConnection, "[10018] [UploadData_Execute---] \t"},
        UploadFault{"WrongType", SoapBehaviour::WrongType,
                    "[13] [UploadData_Execute---] \tType mismatch"},
        UploadFault{"Oversize", SoapBehaviour::Padded,
                    "[10063] [UploadData_Execute---] \tMaximum file size exceeded"}),
    [](const auto& info) { return std::string(info.param.name); });

// connectWithTimeout puts in a client with a 300 ms time-out instead of Soap_Connect's 90 s, so
// the delayed answer fails the upload quickly.
TEST_F(UploadTest, TimeOutFailsWithOneLogLine) {
    connectWithTimeout(300);
    service->script([](SoapScript& s) { s.delayMs = 5000; });
    Upload upload;
    upload.run(memberDocument({{"01012345678", "홍길동"}}), "g");
    EXPECT_FALSE(upload.answer);
    auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("[10028] [UploadData_Execute---] \tTimeout was reached"));
}

// With the double stopped after connect, the upload cannot reach the service. That failure logs
// 10007 under UploadData_Execute and, unlike a wrong check answer, does not replace the client.
TEST_F(UploadTest, UnreachableHostKeepsTheClient) {
    connect();
    SoapClient* before = soapClient().get();
    service->stop();
    Upload upload;
    upload.run(memberDocument({{"01012345678", "홍길동"}}), "g");
    EXPECT_FALSE(upload.answer);
    EXPECT_EQ(soapClient().get(), before);
    auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0],
                StartsWith("[10007] [UploadData_Execute---] \tCouldn't connect to server"));
}

// With no client at all, the upload fails with 91 in its trap and sends nothing.
TEST_F(UploadTest, WithoutAnUsableClientEveryCallFails) {
    Upload upload;
    upload.run(memberDocument({{"01012345678", "홍길동"}}), "g");
    EXPECT_FALSE(upload.answer);
    // A replacement that could not read the WSDL: still failing, and never replaced again.
    useHost(deadHost());
    EXPECT_FALSE(Soap_Connect());
    SoapClient* broken = soapClient().get();
    upload.run(memberDocument({{"01012345678", "홍길동"}}), "g");
    EXPECT_FALSE(upload.answer);
    EXPECT_EQ(soapClient().get(), broken);
    auto lines = log();
    // Three lines: the first upload, Soap_Connect's own failure in between, and the second upload.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], StartsWith("[91] [UploadData_Execute---] \t"));
    EXPECT_THAT(lines[2], StartsWith("[91] [UploadData_Execute---] \t"));
    EXPECT_TRUE(service->calls().empty());
}

// A null document fails with 91 inside the upload's trap before UploadM is sent.
TEST_F(UploadTest, MissingDocumentFailsInTheTrap) {
    connect();
    Upload upload;
    upload.run(nullptr, "g");
    EXPECT_FALSE(upload.answer);
    EXPECT_TRUE(service->calls("QarinSoap_UploadM").empty());
    auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("[91] [UploadData_Execute---] \t"));
}

// With UploadM left out of the WSDL, the check still passes and the upload logs the client's 438.
TEST_F(UploadTest, WsdlWithoutTheUploadOperation) {
    service->script([](SoapScript& s) { s.wsdlOmits = {"QarinSoap_UploadM"}; });
    connect();
    Upload upload;
    upload.run(memberDocument({{"01012345678", "홍길동"}}), "g");
    EXPECT_FALSE(upload.answer);
    auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("[438] [UploadData_Execute---] \t"));
}

// ---- sign-in --------------------------------------------------------------------------------

struct SignInCase {
    // The text the double returns for CertifyMInfo.
    const char* answer;
    bool result;
    const char* message;
    // Whether the ID and password stay stored after the call.
    bool keepsAccount;
    // The CertCode expected afterwards; every failing row expects it empty.
    const char* certCode;
};

class WebLoginTest : public ServiceFixture, public ::testing::WithParamInterface<SignInCase> {};

// Every row starts from an earlier account and code, so each expectation shows what the answer
// overwrote. Both the ID and password sent must reach the double unchanged, including the markup
// characters in the password.
TEST_P(WebLoginTest, StatusCodeDecidesMessageAndState) {
    const auto c = GetParam();
    connect();
    service->script([&](SoapScript& s) { s.signInAnswers[{"shop01", "pw&<1>"}] = c.answer; });
    signInState().LoginId = "earlier";
    signInState().LoginPassword = "earlier-pw";
    signInState().CertCode = "EARLIER";
    std::string message = "unset";
    EXPECT_EQ(Web_Login("shop01", "pw&<1>", message), c.result);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(signInState().LoginId, c.keepsAccount ? "shop01" : "");
    EXPECT_EQ(signInState().LoginPassword, c.keepsAccount ? "pw&<1>" : "");
    EXPECT_EQ(signInState().CertCode, c.certCode);
    EXPECT_TRUE(log().empty());
    auto calls = service->calls("QarinSoap_CertifyMInfo");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argument("strUserID"), "shop01");
    EXPECT_EQ(calls[0].argument("strUserPW"), "pw&<1>");
}

// The rows show that the first five characters must equal a status exactly: lower-case "r1001" and
// the short "R100" fail. After R1001 the code follows one separator, whether "|", a space or a
// Korean character. R1002 with a code still stores none, and R1002 to R1006 keep the account while
// unknown statuses clear it.
INSTANTIATE_TEST_SUITE_P(
    Answers, WebLoginTest,
    ::testing::Values(SignInCase{"R1001|CERT-123", true, "회원인증 - 성공", true, "CERT-123"},
                      SignInCase{"R1001", true, "회원인증 - 성공", true, ""},
                      SignInCase{"R1001 X9", true, "회원인증 - 성공", true, "X9"},
                      SignInCase{"R1001가CERT", true, "회원인증 - 성공", true, "CERT"},
                      SignInCase{"R1001|", true, "회원인증 - 성공", true, ""},
                      SignInCase{"R1002|x", false, "회원인증 - 일시정지상태", true, ""},
                      SignInCase{"R1003", false, "회원인증 - 탈퇴대기", true, ""},
                      SignInCase{"R1004|CERT", false, "회원인증 - 휴먼", true, ""},
                      SignInCase{"R1005", false, "회원인증 - 탈퇴", true, ""},
                      SignInCase{"R1006", false, "회원인증 - 가입대기", true, ""},
                      SignInCase{"R9999", false, "회원인증 - 실패", false, ""},
                      SignInCase{"R1007", false, "회원인증 - 실패", false, ""},
                      SignInCase{"r1001|CERT", false, "회원인증 - 실패", false, ""},
                      SignInCase{"R100", false, "회원인증 - 실패", false, ""},
                      SignInCase{"", false, "회원인증 - 실패", false, ""}));

using SignInTest = ServiceFixture;

// Shows that a failing status which keeps the account (R1004 keeps password "2") still clears
// CertCode. Only an answer with no known status, here the unscripted password "3", clears the ID
// and password.
TEST_F(SignInTest, FailedSignInAfterASuccessfulOneClearsTheCode) {
    connect();
    service->script([](SoapScript& s) {
        s.signInAnswers[{"a", "1"}] = "R1001|C1";
        s.signInAnswers[{"a", "2"}] = "R1004";
    });
    std::string message;
    ASSERT_TRUE(Web_Login("a", "1", message));
    EXPECT_EQ(signInState().CertCode, "C1");
    EXPECT_FALSE(Web_Login("a", "2", message));
    EXPECT_EQ(signInState().CertCode, "");
    EXPECT_EQ(signInState().LoginPassword, "2");
    EXPECT_FALSE(Web_Login("a", "3", message));
    EXPECT_EQ(signInState().LoginId, "");
    EXPECT_EQ(signInState().LoginPassword, "");
}

// The Korean ID and the punctuated password must reach the double byte for byte to match its key,
// or the scripted answer would not be chosen.
TEST_F(SignInTest, KoreanAccountArrivesIntact) {
    connect();
    service->script([](SoapScript& s) {
        s.signInAnswers[{"가게01", "비밀번호!@#"}] = "R1001|코드";
    });
    std::string message;
    EXPECT_TRUE(Web_Login("가게01", "비밀번호!@#", message));
    EXPECT_EQ(signInState().CertCode, "코드");
}

// TolvexSoap_Web_Login gives back the raw answer text and reports only whether the call went
// through, so an R1005 answer still returns true. When the call fails, the answer is emptied.
TEST_F(SignInTest, TolvexSoapWebLoginGivesTheAnswerText) {
    connect();
    service->script([](SoapScript& s) { s.signInDefault = "R1005;whatever"; });
    std::string answer = "stale";
    EXPECT_TRUE(TolvexSoap_Web_Login("x", "y", answer));
    EXPECT_EQ(answer, "R1005;whatever");
    service->stop();
    EXPECT_FALSE(TolvexSoap_Web_Login("x", "y", answer));
    EXPECT_EQ(answer, "");
}

// With the double stopped after connect, sign-in fails with the network message, clears the ID,
// password and code, keeps the client, and logs one 10007 line.
TEST_F(SignInTest, UnreachableServiceGivesTheNetworkMessage) {
    connect();
    signInState().LoginId = "earlier";
    signInState().LoginPassword = "earlier-pw";
    signInState().CertCode = "EARLIER";
    SoapClient* before = soapClient().get();
    service->stop();
    std::string message;
    EXPECT_FALSE(Web_Login("shop01", "secret-pw", message));
    EXPECT_EQ(message, kNetworkLogin);
    EXPECT_EQ(signInState().LoginId, "");
    EXPECT_EQ(signInState().LoginPassword, "");
    EXPECT_EQ(signInState().CertCode, "");
    EXPECT_EQ(soapClient().get(), before);
    auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("[10007] [TolvexSoap_Web_Login---basMerrowSoap] \t"));
}

// Each of the three failing answers logs a line. The fault line shows the password replaced by
// ****, and no raw log line, time stamp included, may hold the password.
TEST_F(SignInTest, PasswordNeverReachesTheLog) {
    connect();
    const std::string password = "s3cr3t&<pw>";
    for (auto behaviour :
         {SoapBehaviour::Fault, SoapBehaviour::MalformedXml, SoapBehaviour::CloseConnection}) {
        service->script([&](SoapScript& s) {
            s.behaviour["QarinSoap_CertifyMInfo"] = behaviour;
            s.faultString = "Login failed for user shop01 with password " + password;
        });
        std::string message;
        EXPECT_FALSE(Web_Login("shop01", password, message));
        EXPECT_EQ(message, kNetworkLogin);
    }
    auto lines = log();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[0], StartsWith("[500] [TolvexSoap_Web_Login---basMerrowSoap] \t"));
    EXPECT_THAT(lines[0], HasSubstr("with password ****"));
    for (const auto& line : folder.logLines())
        EXPECT_EQ(line.find(password), std::string::npos) << line;
}

// Before any Soap_Connect there is no client: sign-in fails with 91 in its trap and still shows
// the network message.
TEST_F(SignInTest, SignInBeforeAnyClientFailsInTheTrap) {
    std::string message;
    EXPECT_FALSE(Web_Login("shop01", "pw", message));
    EXPECT_EQ(message, kNetworkLogin);
    auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("[91] [TolvexSoap_Web_Login---basMerrowSoap] \t"));
}

} // namespace
} // namespace tolvex::testing
