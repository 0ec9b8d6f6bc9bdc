/*
 * Exercises SoapClient directly against the loopback SOAP service double that ServiceFixture
 * starts. Each test scripts the double, builds a client with a time-out (and sometimes a trusted
 * certificate file), calls initialise with the WSDL URL, then makes calls and compares what came
 * back with what the double recorded. A client is useful only after a successful initialise; a
 * failed initialise leaves it uninitialised, and later calls fail with a number of their own.
 * Errors come out as SoapError exceptions whose number() and what() are checked against fixed
 * values. Two parameterised suites cover the size bounds on the WSDL and answers, and the ways an
 * answer can fail.
 */
#include "ServiceFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>

namespace tolvex::testing {
namespace {

using ClientTest = ServiceFixture;

// Runs a call that is expected to throw and returns the SoapError it threw. If the call returns
// normally, it records a non-fatal failure and hands back an error with number 0, so the caller's
// number check fails as well instead of the test stopping. args is taken by value because call may
// write by-reference values back into it.
SoapError callError(SoapClient& client, const std::string& operation, std::vector<SoapArg> args) {
    try {
        client.call(operation, args);
    } catch (const SoapError& e) {
        return e;
    }
    ADD_FAILURE() << operation << " did not fail";
    return SoapError(0, "");
}

// Checks what initialise learns about one operation from the WSDL: endpoint, SOAPAction,
// namespace, the wrapper element names and the typed inputs. The inputs are compared by name with
// the double's own published list, so the two cannot drift apart unnoticed.
TEST_F(ClientTest, LearnsEveryOperationFromTheWsdl) {
    SoapClient client(5000);
    client.initialise(service->wsdlUrl());
    ASSERT_TRUE(client.initialised());
    const SoapOperation* upload = client.operation("QarinSoap_UploadM");
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->endpoint,
              "http://" + service->hostSetting() + "/WebService_TolvexUpload_vb6.asmx");
    EXPECT_EQ(upload->soapAction, "http://tolvex.example.com/webservices/QarinSoap_UploadM");
    EXPECT_EQ(upload->elementNamespace, "http://tolvex.example.com/webservices/");
    EXPECT_EQ(upload->requestElement, "QarinSoap_UploadM");
    EXPECT_EQ(upload->responseElement, "QarinSoap_UploadMResponse");
    std::vector<std::string> inputs;
    for (const auto& p : upload->inputs)
        inputs.push_back(p.name);
    std::vector<std::string> expected;
    for (const auto& p : SoapServiceDouble::parameters("QarinSoap_UploadM", ""))
        expected.push_back(p.name);
    EXPECT_EQ(inputs, expected);
    // Twelve inputs matches the twelve arguments the upload sends. Inputs 3 and 5 are checked as
    // Boolean and Integer to show that the schema types are read, not only the names.
    ASSERT_EQ(upload->inputs.size(), 12u);
    EXPECT_EQ(upload->inputs[3].type, SoapType::Boolean);
    EXPECT_EQ(upload->inputs[5].type, SoapType::Integer);
    EXPECT_EQ(upload->outputs.front().name, "QarinSoap_UploadMResult");
    EXPECT_NE(client.operation("QarinSoap_IsConnInfo"), nullptr);
    EXPECT_NE(client.operation("QarinSoap_CertifyMInfo"), nullptr);
    // An unknown operation name gives a null pointer rather than an exception.
    EXPECT_EQ(client.operation("QarinSoap_Unknown"), nullptr);
}

// The client knows parameter names only from the WSDL: other names and another answer order
// still map every by-reference argument back by its name.
TEST_F(ClientTest, ParameterNamesComeOnlyFromTheWsdl) {
    // Every parameter is renamed with the suffix, and the by-reference outputs are answered in
    // reverse order. The counts get the distinct values 1 to 5, so a value written back into the
    // wrong argument shows up as a mismatch.
    service->script([](SoapScript& s) {
        s.parameterSuffix = "_v2";
        s.reverseResponseOrder = true;
        s.firstCount = 1, s.secondCount = 2, s.acceptedCount = 3, s.refusedCount = 4;
        s.thirdCount = 5, s.uploadResultCode = "OK9";
    });
    SoapClient client(5000);
    client.initialise(service->wsdlUrl());
    // The flag marks an argument as by-reference: indices 5 to 8, 10 and 11 must be overwritten
    // from the answer, while index 2, flagged false, must keep its value. The order follows the
    // twelve WSDL inputs.
    std::vector<SoapArg> args{{std::string("id"), true},
                              {std::string("g"), true},
                              {std::string("<Root/>"), false},
                              {true, false},
                              {true, false},
                              {std::int32_t{0}, true},
                              {std::int32_t{0}, true},
                              {std::int32_t{0}, true},
                              {std::int32_t{0}, true},
                              {false, false},
                              {std::int32_t{0}, true},
                              {std::string(), true}};
    // The call returns the operation's result and updates args in place, which is why args is a
    // named vector and not a temporary.
    SoapValue result = client.call("QarinSoap_UploadM", args);
    EXPECT_EQ(result, SoapValue(true));
    EXPECT_EQ(args[5].value, SoapValue(std::int32_t{1}));
    EXPECT_EQ(args[6].value, SoapValue(std::int32_t{2}));
    EXPECT_EQ(args[7].value, SoapValue(std::int32_t{3}));
    EXPECT_EQ(args[8].value, SoapValue(std::int32_t{4}));
    EXPECT_EQ(args[10].value, SoapValue(std::int32_t{5}));
    EXPECT_EQ(args[11].value, SoapValue(std::string("OK9")));
    EXPECT_EQ(args[2].value, SoapValue(std::string("<Root/>"))) << "by-value argument untouched";

    // The double records parameter names as they were sent, so the sent list matches the suffixed
    // names only if the client took them from the WSDL.
    auto calls = service->calls("QarinSoap_UploadM");
    ASSERT_EQ(calls.size(), 1u);
    std::vector<std::string> sent;
    for (const auto& [name, value] : calls[0].arguments)
        sent.push_back(name);
    std::vector<std::string> published;
    for (const auto& p : SoapServiceDouble::parameters("QarinSoap_UploadM", "_v2"))
        published.push_back(p.name);
    EXPECT_EQ(sent, published);
    // The SOAPAction header goes out wrapped in double quotes, while the value the client learnt
    // from the WSDL has none.
    EXPECT_EQ(calls[0].soapAction, "\"http://tolvex.example.com/webservices/QarinSoap_UploadM\"");
    EXPECT_EQ(calls[0].contentType, "text/xml; charset=utf-8");
}

// With an unqualified schema, only the wrapper element carries the namespace prefix and the child
// strConn goes without one. keepRawBodies keeps the exact bytes the client sent, so the substring
// match checks the prefixes and not just the values.
TEST_F(ClientTest, UnqualifiedSchemaPutsOnlyTheWrapperInTheNamespace) {
    service->script([](SoapScript& s) {
        s.unqualifiedElements = true;
        s.keepRawBodies = true;
    });
    SoapClient client(5000);
    client.initialise(service->wsdlUrl());
    std::vector<SoapArg> args{{std::string("conn"), true}};
    EXPECT_EQ(client.call("QarinSoap_IsConnInfo", args), SoapValue(std::string("Connected")));
    auto calls = service->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_THAT(calls[0].rawBody,
                ::testing::HasSubstr("<m:QarinSoap_IsConnInfo "
                                     "xmlns:m=\"http://tolvex.example.com/webservices/\">"
                                     "<strConn>conn</strConn></m:QarinSoap_IsConnInfo>"));
}

// Sends each text as the user ID of a sign-in call and checks the text the double parsed. The
// texts cover markup characters, quotes, Korean, whitespace controls, a CDATA end marker, text
// that already looks like an entity, and the empty string.
TEST_F(ClientTest, TextsArriveIntact) {
    const std::vector<std::string> texts = {
        "plain",
        "a & b < c > d",
        "\"quoted\" and 'single'",
        "홍길동 김철수",
        "tab\there, line\nfeed, carriage\rreturn, crlf\r\n",
        "control \x01\x02\x1f end",
        "]]> <![CDATA[ x ]]>",
        "&amp; stays as typed",
        "",
    };
    SoapClient client(5000);
    client.initialise(service->wsdlUrl());
    for (const auto& text : texts) {
        std::vector<SoapArg> args{{text, true}, {std::string("pw"), true}};
        client.call("QarinSoap_CertifyMInfo", args);
    }
    auto calls = service->calls("QarinSoap_CertifyMInfo");
    ASSERT_EQ(calls.size(), texts.size());
    // Controls that XML 1.0 cannot carry are left out; tab, CR and LF arrive.
    auto carried = [](std::string text) {
        std::erase_if(text, [](char c) {
            return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
        });
        return text;
    };
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(calls[i].argument("strUserID"), carried(texts[i])) << "case " << i;
}

// A text that escapes to several of libcurl's upload buffers: the entities of "<", ">", "&"
// and CR (four and five bytes) follow in an irregular order, so that whatever the buffer's
// size and wherever the markup before the text leaves off, entities are cut at the ends of
// buffers, and must arrive whole.
TEST_F(ClientTest, EntitiesCutAtTheEndOfAnUploadBufferArriveWhole) {
    // 1536 KiB of characters, each of which must be escaped, so the request body grows several
    // times over and crosses many upload buffers.
    std::string text(1536 * 1024, '<');
    // A fixed-seed linear congruential generator gives an irregular order that is the same on
    // every run. Bits 16 and 17 of the state pick one of the four characters.
    std::uint32_t state = 12345;
    for (auto& c : text) {
        state = state * 1103515245u + 12345u;
        c = "<>&\r"[(state >> 16) & 3];
    }
    // A 30 second time-out leaves room for a body of several megabytes.
    SoapClient client(30000);
    client.initialise(service->wsdlUrl());
    std::vector<SoapArg> args{{text, true}};
    try {
        client.call("QarinSoap_IsConnInfo", args);
    } catch (const SoapError& e) {
        // A body shorter than it said leaves the service waiting for the rest.
        FAIL() << "the request did not arrive whole: " << e.what();
    }
    auto calls = service->calls("QarinSoap_IsConnInfo");
    ASSERT_EQ(calls.size(), 1u);
    const std::string received = calls[0].argument("strConn");
    // Compared byte by byte without printing megabytes.
    EXPECT_EQ(received.size(), text.size());
    // std::mismatch over both ranges stops at the first differing byte or at the end of the
    // shorter range. Only when every byte agrees and the sizes match does the distance equal
    // text.size().
    const auto [at, _] = std::mismatch(text.begin(), text.end(), received.begin(), received.end());
    EXPECT_EQ(at - text.begin(), static_cast<std::ptrdiff_t>(text.size()))
        << "first difference at this byte";
}

// When the double refuses the WSDL, initialise throws with the HTTP status (404) as its number and
// the client stays uninitialised. A later call then fails with number 91 instead of being
// attempted.
TEST_F(ClientTest, WsdlThatCannotBeReadLeavesTheClientUninitialised) {
    service->script([](SoapScript& s) { s.wsdlAvailable = false; });
    SoapClient client(5000);
    try {
        client.initialise(service->wsdlUrl());
        FAIL() << "initialise succeeded";
    } catch (const SoapError& e) {
        EXPECT_EQ(e.number(), 404);
    }
    EXPECT_FALSE(client.initialised());
    EXPECT_EQ(callError(client, "QarinSoap_IsConnInfo", {{std::string("conn"), true}}).number(),
              91);
}

// With the operation left out of the WSDL, call throws 438 before sending anything, which the
// double's empty call list confirms.
TEST_F(ClientTest, OperationMissingFromTheWsdl) {
    service->script([](SoapScript& s) { s.wsdlOmits = {"QarinSoap_UploadM"}; });
    SoapClient client(5000);
    client.initialise(service->wsdlUrl());
    EXPECT_EQ(callError(client, "QarinSoap_UploadM", {}).number(), 438);
    EXPECT_TRUE(service->calls().empty());
}

// Other tests send CertifyMInfo two arguments. Passing one makes call throw 450 rather than send a
// short request.
TEST_F(ClientTest, WrongNumberOfArguments) {
    SoapClient client(5000);
    client.initialise(service->wsdlUrl());
    EXPECT_EQ(callError(client, "QarinSoap_CertifyMInfo", {{std::string("id"), true}}).number(),
              450);
}

// The double waits 5 s before answering and the client allows 300 ms. The call must fail with
// 10028, and the 4 s bound on the elapsed time shows it did not wait for the delayed answer.
TEST_F(ClientTest, TimeOutEndsTheCall) {
    service->script([](SoapScript& s) { s.delayMs = 5000; });
    SoapClient client(300);
    client.initialise(service->wsdlUrl());
    auto start = std::chrono::steady_clock::now();
    SoapError error = callError(client, "QarinSoap_IsConnInfo", {{std::string("conn"), true}});
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error.number(), 10028) << error.what();
    EXPECT_LT(elapsed, std::chrono::milliseconds(4000)) << "the call waited for the answer";
}

// A second double serves HTTPS with a test certificate. A client given that certificate file
// trusts the double and learns an https endpoint from its WSDL.
TEST_F(ClientTest, HttpsWithATrustedCertificate) {
    auto cert = writeTestCertificate(folder.path());
    SoapServiceDouble::Options options;
    options.certFile = cert.certFile;
    options.keyFile = cert.keyFile;
    SoapServiceDouble secure(options);
    EXPECT_EQ(secure.hostSetting().rfind("https://127.0.0.1:", 0), 0u);

    SoapClient trusting(5000, cert.certFile);
    trusting.initialise(secure.wsdlUrl());
    EXPECT_EQ(trusting.operation("QarinSoap_IsConnInfo")->endpoint.rfind("https://", 0), 0u);
    std::vector<SoapArg> args{{std::string("conn"), true}};
    EXPECT_EQ(trusting.call("QarinSoap_IsConnInfo", args), SoapValue(std::string("Connected")));

    // A plain address in a WSDL that came over TLS is not taken as it stands.
    secure.script([](SoapScript& s) { s.publishPlainHttp = true; });
    // The double now publishes http endpoints inside a WSDL fetched over https. The client must
    // use the WSDL URL's own address (the part before '?') as the endpoint, so the call still goes
    // over TLS.
    SoapClient upgraded(5000, cert.certFile);
    upgraded.initialise(secure.wsdlUrl());
    EXPECT_EQ(upgraded.operation("QarinSoap_IsConnInfo")->endpoint,
              secure.wsdlUrl().substr(0, secure.wsdlUrl().find('?')));
    EXPECT_EQ(upgraded.call("QarinSoap_IsConnInfo", args), SoapValue(std::string("Connected")));

    // Without the certificate among the trusted ones the peer is refused.
    SoapClient checking(5000);
    // A client without the certificate file relies on the default trust, which does not hold the
    // double's certificate, so initialise fails with 10060.
    try {
        checking.initialise(secure.wsdlUrl());
        FAIL() << "an untrusted certificate was accepted";
    } catch (const SoapError& e) {
        EXPECT_EQ(e.number(), 10060) << e.what();
    }
}

// The trusted authority's certificate is taken only for the host it names: one issued for
// another host is refused like an untrusted one.
TEST_F(ClientTest, HttpsTakesACertificateOnlyForTheHostItNames) {
    struct Issued {
        const char* hostName;
        const char* altNames;
        bool accepted;
    };
    const Issued issued[] = {
        {"127.0.0.1", "IP:127.0.0.1", true},
        {"other.example", "DNS:other.example", false},
    };
    for (const auto& c : issued) {
        // Each certificate gets its own subfolder, so the files of one row do not overwrite those
        // of the other.
        const std::string sub = folder.path() + "/" + c.hostName;
        std::filesystem::create_directories(sub);
        auto cert = writeIssuedCertificate(sub, c.hostName, c.altNames);
        SoapServiceDouble::Options options;
        options.certFile = cert.certFile;
        options.keyFile = cert.keyFile;
        SoapServiceDouble secure(options);
        // The client trusts the issuing authority rather than the certificate itself, so the
        // second row can be refused only by the host-name check.
        SoapClient client(5000, cert.authorityFile);
        try {
            client.initialise(secure.wsdlUrl());
            EXPECT_TRUE(c.accepted) << "a certificate for " << c.hostName << " was accepted";
        } catch (const SoapError& e) {
            EXPECT_FALSE(c.accepted) << c.hostName << ": " << e.what();
            EXPECT_EQ(e.number(), 10060) << c.hostName << ": " << e.what();
        }
        // A refused handshake must happen before any WSDL request reaches the double, so the fetch
        // count is 1 only for the accepted row.
        EXPECT_EQ(secure.wsdlFetches(), c.accepted ? 1 : 0) << c.hostName;
    }
}

// The WSDL and the answers are taken only up to a bound far above any real one: past it the
// transfer stops and fails like any other, before the body when a Content-Length announces it.
enum class Sent { WithLength, Chunked, LengthOnly };

// One row of the bounds suite: WSDL or answer, how the padding is sent, and whether the answer
// lands over or under the bound.
struct SizeCase {
    const char* name;
    bool wsdl; // the WSDL, else an operation's answer
    Sent sent;
    bool over; // a little over the bound, else a little under
};

class ClientBounds : public ServiceFixture, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ClientBounds, AnswersLargerThanTheBoundFail) {
    const SizeCase c = GetParam();
    // The bound is taken from the client's own constants, so the test follows them if they change.
    const std::size_t bound = c.wsdl ? SoapClient::kMaxWsdlBytes : SoapClient::kMaxAnswerBytes;
    // The rest of the text takes an answer padded to the bound over it.
    const std::size_t padding = c.over ? bound : bound - 64 * 1024;
    service->script([&](SoapScript& s) {
        s.paddingChunked = c.sent == Sent::Chunked;
        s.paddingAnnouncedOnly = c.sent == Sent::LengthOnly;
        if (c.wsdl) {
            s.wsdlPadding = padding;
        } else {
            s.behaviour["QarinSoap_CertifyMInfo"] = SoapBehaviour::Padded;
            s.answerPadding = padding;
        }
    });
    SoapClient client(30000);
    try {
        client.initialise(service->wsdlUrl());
        std::vector<SoapArg> args{{std::string("shop01"), true}, {std::string("pw"), true}};
        // In WSDL-over rows initialise throws first and this call never runs. In answer rows the
        // padded CertifyMInfo answer must yield R9999 whenever it is under the bound.
        EXPECT_EQ(client.call("QarinSoap_CertifyMInfo", args), SoapValue(std::string("R9999")));
        EXPECT_FALSE(c.over) << "an answer over the bound was taken";
    } catch (const SoapError& e) {
        EXPECT_TRUE(c.over) << e.what();
        // Every over row, however the padding was sent, must fail with 10063 and a message naming
        // the exact bound in bytes.
        EXPECT_EQ(e.number(), 10063) << e.what();
        EXPECT_THAT(e.what(),
                    ::testing::HasSubstr("larger than " + std::to_string(bound) + " bytes"));
    }
    // Only a WSDL over the bound leaves the client uninitialised; an oversize answer does not undo
    // initialise, and the client must still answer the next call.
    EXPECT_EQ(client.initialised(), !(c.wsdl && c.over));
    if (client.initialised()) {
        // The next call goes on a connection of its own.
        std::vector<SoapArg> args{{std::string("conn"), true}};
        EXPECT_EQ(client.call("QarinSoap_IsConnInfo", args), SoapValue(std::string("Connected")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ClientBounds,
    ::testing::Values(SizeCase{"WsdlOver", true, Sent::WithLength, true},
                      SizeCase{"WsdlOverChunked", true, Sent::Chunked, true},
                      SizeCase{"WsdlOverAnnounced", true, Sent::LengthOnly, true},
                      SizeCase{"WsdlUnder", true, Sent::WithLength, false},
                      SizeCase{"WsdlUnderChunked", true, Sent::Chunked, false},
                      SizeCase{"AnswerOver", false, Sent::WithLength, true},
                      SizeCase{"AnswerOverChunked", false, Sent::Chunked, true},
                      SizeCase{"AnswerOverAnnounced", false, Sent::LengthOnly, true},
                      SizeCase{"AnswerUnder", false, Sent::WithLength, false},
                      SizeCase{"AnswerUnderChunked", false, Sent::Chunked, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A way the double fails the upload answer, the error number expected, and a piece of text the
// message must contain. An empty piece always matches, because find("") returns 0.
struct AnswerFault {
    SoapBehaviour behaviour;
    long number;
    const char* description;
};

class ClientFaults : public ServiceFixture, public ::testing::WithParamInterface<AnswerFault> {};

TEST_P(ClientFaults, FailedAnswerIsAnError) {
    const auto fault = GetParam();
    service->script([&](SoapScript& s) {
        s.behaviour["QarinSoap_UploadM"] = fault.behaviour;
        s.faultString = "Server was unable to process request. ---> boom";
    });
    SoapClient client(5000);
    client.initialise(service->wsdlUrl());
    // The by-reference counts start at 7 and the result code at "code", so any write-back from a
    // failed answer would show.
    std::vector<SoapArg> args{{std::string("id"), true},
                              {std::string("g"), true},
                              {std::string("<Root/>"), false},
                              {true, false},
                              {true, false},
                              {std::int32_t{7}, true},
                              {std::int32_t{7}, true},
                              {std::int32_t{7}, true},
                              {std::int32_t{7}, true},
                              {false, false},
                              {std::int32_t{7}, true},
                              {std::string("code"), true}};
    try {
        client.call("QarinSoap_UploadM", args);
        FAIL() << "no error";
    } catch (const SoapError& e) {
        EXPECT_EQ(e.number(), fault.number) << e.what();
        EXPECT_NE(std::string(e.what()).find(fault.description), std::string::npos) << e.what();
    }
    // A failed answer writes nothing back: the arguments keep the 7 and "code" they went in with.
    EXPECT_EQ(args[7].value, SoapValue(std::int32_t{7})) << "nothing written back";
    EXPECT_EQ(args[11].value, SoapValue(std::string("code")));
}

// The expected numbers are the HTTP status for a SOAP fault (500) and for an HTTP error (503),
// 1001 for XML that does not parse whole, 10018 for a closed connection, and 13 for an answer of
// the wrong type.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClientFaults,
    ::testing::Values(AnswerFault{SoapBehaviour::Fault, 500, "---> boom"},
                      AnswerFault{SoapBehaviour::HttpError, 503, "HTTP status 503"},
                      AnswerFault{SoapBehaviour::MalformedXml, 1001, "not well-formed"},
                      AnswerFault{SoapBehaviour::TruncatedXml, 1001, "not well-formed"},
                      AnswerFault{SoapBehaviour::CloseConnection, 10018, ""},
                      AnswerFault{SoapBehaviour::WrongType, 13, "Type mismatch"}));

} // namespace
} // namespace tolvex::testing
