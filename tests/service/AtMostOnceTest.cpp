/*
 * Checks that sign-in and upload reach the service at most once: when the proxy drops their
 * answer, the client reports failure and does not send them again, while a connection check whose
 * answer is lost is simply asked again. Each test drives the client's calls, then compares three
 * records: the service's own calls, the requests the proxy passed on, and the log lines written.
 */
#include "FaultProxy.h"
#include "ServiceFixture.h"

namespace tolvex::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The client reaches the service through a proxy that can lose an answer after the request
// reached the service, closing the kept-alive connection without a byte of it.
class AtMostOnceTest : public ServiceFixture {
protected:
    // The proxy is built on the service's port before the body runs, and useHost comes before
    // connect so that the client's connection goes through the proxy rather than straight to the
    // service.
    AtMostOnceTest() : proxy(service->port()) {
        useHost(proxy.hostSetting());
        connect();
    }

    // Picks requests by a substring of their head, so each operation is counted by its name as it
    // appears there, whichever connection carried it.
    std::vector<FaultProxy::Request> requestsFor(const std::string& operation) const {
        std::vector<FaultProxy::Request> out;
        for (const auto& r : proxy.requests())
            if (r.head.find(operation) != std::string::npos)
                out.push_back(r);
        return out;
    }

    FaultProxy proxy;
};

TEST_F(AtMostOnceTest, UploadWhoseAnswerIsLostReachesTheServiceOnceAndFails) {
    signInState().LoginId = "shop01";
    proxy.loseAnswers("QarinSoap_UploadM");
    std::int32_t first = 0, second = 0, accepted = 0, refused = 0, third = 0;
    std::string resultCode;
    EXPECT_FALSE(UploadData_Execute(memberDocument({{"01011112222", "홍길동"}}), "group", first,
                                    second, accepted, refused, third, resultCode));
    // Both counts are one: after the lost answer the upload was not sent again, neither to the
    // service nor through the proxy.
    EXPECT_EQ(service->calls("QarinSoap_UploadM").size(), 1u);
    EXPECT_EQ(requestsFor("QarinSoap_UploadM").size(), 1u);
    auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    // The failure leaves exactly one log line, with code 10052, and the outputs keep the values
    // they had before the call.
    EXPECT_THAT(lines[0], StartsWith("[10052] [UploadData_Execute---] \t"));
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(resultCode, "");
}

TEST_F(AtMostOnceTest, SignInWhoseAnswerIsLostReachesTheServiceOnceAndFails) {
    service->script([](SoapScript& s) { s.signInAnswers[{"shop01", "pw"}] = "R1001|C"; });
    proxy.loseAnswers("QarinSoap_CertifyMInfo");
    std::string message;
    EXPECT_FALSE(Web_Login("shop01", "pw", message));
    EXPECT_EQ(message, "Login 중 발생한 오류입니다. 인터넷망을 확인해 주세요.");
    EXPECT_EQ(service->calls("QarinSoap_CertifyMInfo").size(), 1u);
    auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("[10052] [TolvexSoap_Web_Login---basMerrowSoap] \t"));
}

TEST_F(AtMostOnceTest, SignInAndUploadGoOutOnANewConnection) {
    service->script([](SoapScript& s) { s.signInAnswers[{"shop01", "pw"}] = "R1001|C"; });
    std::string message;
    ASSERT_TRUE(Web_Login("shop01", "pw", message));
    std::int32_t first = 0, second = 0, accepted = 0, refused = 0, third = 0;
    std::string resultCode;
    ASSERT_TRUE(UploadData_Execute(memberDocument({{"01011112222", "홍길동"}}), "group", first,
                                   second, accepted, refused, third, resultCode));
    for (const char* operation : {"QarinSoap_CertifyMInfo", "QarinSoap_UploadM"}) {
        auto requests = requestsFor(operation);
        ASSERT_EQ(requests.size(), 1u) << operation;
        // An order of one means each of the two was the first request on its connection.
        EXPECT_EQ(requests[0].orderOnConnection, 1) << operation;
    }
    // The checks, which change nothing, still use the kept connection.
    auto checks = requestsFor("QarinSoap_IsConnInfo");
    ASSERT_EQ(checks.size(), 2u);
    // The first check comes after another request on the same connection, so the checks use the
    // kept connection.
    EXPECT_GT(checks[0].orderOnConnection, 1);
}

TEST_F(AtMostOnceTest, ConnectionCheckWhoseAnswerIsLostIsAskedAgain) {
    proxy.loseAnswers("QarinSoap_IsConnInfo");
    std::int32_t first = 0, second = 0, accepted = 0, refused = 0, third = 0;
    std::string resultCode;
    EXPECT_TRUE(UploadData_Execute(memberDocument({{"01011112222", "홍길동"}}), "group", first,
                                   second, accepted, refused, third, resultCode));
    // Two calls: the check whose answer was lost and its repeat. The upload then goes out once,
    // and nothing is logged.
    EXPECT_EQ(service->calls("QarinSoap_IsConnInfo").size(), 2u);
    EXPECT_EQ(service->calls("QarinSoap_UploadM").size(), 1u);
    EXPECT_TRUE(log().empty());
}

} // namespace
} // namespace tolvex::testing
