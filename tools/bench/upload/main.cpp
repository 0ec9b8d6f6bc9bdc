// Uploads a member document of 100,000 members through UploadData_Execute, and posts the very
// same envelope bytes with plain libcurl in the same run, to show what the SOAP client adds to
// the transfer. Both go to a sink that reads each request and answers the reply the service
// double gave to the same request once, so neither side pays for the double's own parsing
// and call log.
#include "SoapServiceDouble.h"
#include "TempProgramFolder.h"
#include "common/BenchStats.h"
#include "core/MemberRowsToXml.h"
#include "core/SignInState.h"
#include "service/SoapClient.h"
#include "service/modMerrowSoap.h"

#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace tolvex;
using Clock = std::chrono::steady_clock;

namespace {

using bench::median;
using bench::minimum;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Builds a name from three parts of i: family i % 8, given name (i / 8) % 8, and i % 1000 as a
// suffix. For example, i = 14 takes family 6, given name 1 and "14"; two of the given names hold
// "&", "<" and ">" to exercise escaping.
std::string koreanName(long i) {
    static const char* const family[] = {"김", "이", "박", "최", "정", "강", "조", "윤"};
    static const char* const given[] = {"민준", "서연", "도윤", "하은",
                                        "시우", "지유", "& 주", "<예>"};
    return std::string(family[i % 8]) + given[(i / 8) % 8] + std::to_string(i % 1000);
}

// Reports every byte as consumed, because libcurl treats a smaller return as an error and stops
// the transfer.
size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Each member gets two fields: a phone made of "010" plus 10000000 + r (eight digits for r below
// 90,000,000), and a koreanName. ArrayToXml's result is not checked here; the recording caller
// tests the document for null.
XmlDocumentPtr memberDocument(long members) {
    ValueArray records(members - 1, 1);
    for (long r = 0; r < members; ++r) {
        records.at(r, 0) = "010" + std::to_string(10000000 + r);
        records.at(r, 1) = koreanName(r);
    }
    XmlDocumentPtr document;
    ArrayToXml(records, document);
    return document;
}

// WRITEDATA must point to a std::string, which grows by each chunk libcurl delivers.
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

struct Reply {
    std::string body;
    std::string contentType;
};

// One request with plain libcurl: the answer's body and content type.
Reply fetch(const std::string& url, const std::vector<std::string>& headerLines,
            const std::string* postBody) {
    // Uses a fresh handle per request, so the recorded requests share no connection.
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    for (const auto& h : headerLines)
        headers = curl_slist_append(headers, h.c_str());
    Reply reply;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (postBody) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(postBody->size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    const CURLcode code = curl_easy_perform(curl);
    char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    // When the answer names no content type, the sink will still send one.
    reply.contentType = type ? type : "text/xml; charset=utf-8";
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // Throws only after the header list and handle have been freed.
    if (code != CURLE_OK)
        throw std::runtime_error("recording a reply failed");
    return reply;
}

// Answers every GET with the recorded WSDL and every POST with the reply recorded for its
// SOAPAction; reads each request whole and keeps nothing of it.
class ReplySink {
public:
    // The answer's headers and body leave in two writes: with Nagle's algorithm on, the body
    // waits for the acknowledgement of the headers, which a client in delayed-acknowledgement
    // mode (a kept-alive connection, as the plain post's) holds back for 40 ms.
    explicit ReplySink(bool nagle) {
        // Nagle's algorithm stays off unless "nagle" is asked for.
        http_.set_tcp_nodelay(!nagle);
        // Binds at construction, so the port is known before the ini file naming it is written;
        // nothing is served until start.
        port_ = http_.bind_to_any_port("127.0.0.1");
    }
    ~ReplySink() {
        // Stopping the server lets listen_after_bind return so the thread can be joined; a sink
        // that was never started has no thread to join.
        http_.stop();
        if (thread_.joinable())
            thread_.join();
    }
    int port() const { return port_; }
    // Must be called once, with the replies complete. The handlers read wsdl_ and replies_ from
    // the server thread without locks, so neither may change afterwards.
    void start(Reply wsdl, std::map<std::string, Reply> replies) {
        wsdl_ = std::move(wsdl);
        replies_ = std::move(replies);
        http_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(wsdl_.body, wsdl_.contentType);
        });
        http_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            // Replies are keyed by the exact SOAPAction header; an action never recorded gets a
            // 500 with no body.
            auto it = replies_.find(req.get_header_value("SOAPAction"));
            if (it == replies_.end()) {
                res.status = 500;
                return;
            }
            res.set_content(it->second.body, it->second.contentType);
        });
        thread_ = std::thread([this] { http_.listen_after_bind(); });
        // Waits until the server thread reports running, so the Soap_Connect that follows finds it
        // serving.
        while (!http_.is_running())
            std::this_thread::yield();
    }

private:
    httplib::Server http_;
    int port_ = 0;
    std::thread thread_;
    Reply wsdl_;
    std::map<std::string, Reply> replies_;
};

} // namespace

int main(int argc, char** argv) {
    const long members = argc > 1 ? std::atol(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    // "nagle": the sink as it was, to show the stall.
    const bool nagle = argc > 3 && std::string(argv[3]) == "nagle";

    // Holds TolvexSite.ini, which is first written with the double's host and later rewritten with
    // the sink's.
    testing::TempProgramFolder folder;
    ReplySink sink(nagle);
    std::string envelope, action;
    {
        // Record the double's replies once: the WSDL as the sink's address would be served,
        // and the answer to each request of one upload.
        testing::SoapServiceDouble service;
        folder.writeFile("TolvexSite.ini",
                         "[SERVICE]\r\nSOAP_HOST=" + service.hostSetting() + "\r\n");
        service.script([](testing::SoapScript& s) {
            s.acceptAllRecords = true;
            // Keeps each request's body whole so it can be posted again below.
            s.keepRawBodies = true;
        });
        if (!Soap_Connect()) {
            std::fprintf(stderr, "Soap_Connect failed\n");
            return 1;
        }
        signInState().LoginId = "bench01";
        XmlDocumentPtr document = memberDocument(members);
        std::int32_t c1 = 0, c2 = 0, accepted = 0, refused = 0, c3 = 0;
        std::string code;
        // If fewer members are accepted than sent, the recording would not be of a full upload, so
        // the benchmark stops.
        if (!document ||
            !UploadData_Execute(document, "벤치마크", c1, c2, accepted, refused, c3, code) ||
            accepted != members) {
            std::fprintf(stderr, "upload failed or incomplete (%d accepted)\n", accepted);
            return 1;
        }
        const std::string doubleEndpoint = soapClient()->operation("QarinSoap_UploadM")->endpoint;
        std::map<std::string, Reply> replies;
        // Posts each recorded request to the double again to capture its answer; when calls share
        // a SOAPAction, the last one's reply is kept.
        for (const testing::RecordedCall& call : service.calls()) {
            replies[call.soapAction] = fetch(
                doubleEndpoint,
                {"Content-Type: " + call.contentType, "SOAPAction: " + call.soapAction, "Expect:"},
                &call.rawBody);
            // Keeps the upload's envelope and action for the plain libcurl post.
            if (call.operation == "QarinSoap_UploadM") {
                envelope = call.rawBody;
                action = call.soapAction;
            }
        }
        const std::string sinkHost = "127.0.0.1:" + std::to_string(sink.port());
        // The Host header names the sink, so the WSDL is recorded as it would be served at the
        // sink's address.
        Reply wsdl = fetch(service.wsdlUrl(), {"Host: " + sinkHost}, nullptr);
        sink.start(std::move(wsdl), std::move(replies));
        // Points the service host at the sink before the second Soap_Connect.
        folder.writeFile("TolvexSite.ini", "[SERVICE]\r\nSOAP_HOST=" + sinkHost + "\r\n");
    }
    if (!Soap_Connect()) {
        std::fprintf(stderr, "Soap_Connect to the sink failed\n");
        return 1;
    }
    signInState().LoginId = "bench01";
    const std::string endpoint = soapClient()->operation("QarinSoap_UploadM")->endpoint;
    XmlDocumentPtr document = memberDocument(members);
    const std::string_view documentText = XmlDocumentText(*document);
    std::int32_t c1 = 0, c2 = 0, accepted = 0, refused = 0, c3 = 0;
    std::string code;
    // Makes one untimed upload to the sink first, checked in the same way as the recording.
    if (!UploadData_Execute(document, "벤치마크", c1, c2, accepted, refused, c3, code) ||
        accepted != members) {
        std::fprintf(stderr, "upload to the sink failed (%d accepted)\n", accepted);
        return 1;
    }

    // One handle serves every plain post, so libcurl can keep its connection open between them.
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, ("SOAPAction: " + action).c_str());
    // An empty Expect header stops libcurl from sending "Expect: 100-continue" and waiting for an
    // answer before the large body.
    headers = curl_slist_append(headers, "Expect:");
    long uploadBuffer = 0; // 0: libcurl's default
    auto plainPost = [&] {
        curl_easy_setopt(curl, CURLOPT_URL, endpoint.c_str());
        // Only a nonzero size is applied to the handle.
        if (uploadBuffer)
            curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, uploadBuffer);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(envelope.size()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        if (curl_easy_perform(curl) != CURLE_OK)
            throw std::runtime_error("plain post failed");
    };
    // This untimed first post also opens the connection.
    plainPost();

    auto uploadArgs = [&] {
        // Builds twelve arguments for QarinSoap_UploadM in the order shown; all except indices 2,
        // 3, 4 and 9 are passed by reference.
        std::vector<SoapArg> args(12);
        const SoapValue values[12] = {signInState().LoginId,
                                      std::string("벤치마크"),
                                      std::string(),
                                      true,
                                      true,
                                      std::int32_t{0},
                                      std::int32_t{0},
                                      std::int32_t{0},
                                      std::int32_t{0},
                                      false,
                                      std::int32_t{0},
                                      std::string()};
        for (std::size_t i = 0; i < 12; ++i) {
            args[i].value = values[i];
            args[i].byRef = i != 2 && i != 3 && i != 4 && i != 9;
        }
        // Index 2 carries the document text through view, with the length from escapedLength,
        // while its value stays an empty string.
        args[2].view = SoapTextView{documentText, document->escapedLength()};
        return args;
    };
    // The order changes from run to run so that neither side always follows the other.
    std::vector<double> execute, call, plain, plainBig, text, check;
    // Even runs do the plain posts before the SOAP calls and odd runs after them.
    for (int i = 0; i < runs; ++i) {
        auto timed = [](auto&& f) {
            auto t0 = Clock::now();
            f();
            return ms(Clock::now() - t0);
        };
        auto runPlain = [&] {
            uploadBuffer = 0;
            plain.push_back(timed(plainPost));
            // The second post of each pair runs with a 512 KiB upload buffer set on the handle.
            uploadBuffer = 512L * 1024;
            plainBig.push_back(timed(plainPost));
        };
        if (i % 2 == 0)
            runPlain();
        execute.push_back(timed([&] {
            UploadData_Execute(document, "벤치마크", c1, c2, accepted, refused, c3, code);
        }));
        auto args = uploadArgs();
        call.push_back(timed([&] { soapClient()->call("QarinSoap_UploadM", args); }));
        if (i % 2 == 1)
            runPlain();
        // Times text retrieval and a connection check on their own, to set against the upload's
        // total.
        text.push_back(timed([&] { XmlDocumentText(*document); }));
        check.push_back(timed([&] { Connection_Check("bench"); }));
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    // Medians: the machine may be busy with other work, and the median is what a user sees.
    auto row = [&](const char* name, const std::vector<double>& v, bool ratio) {
        const double mid = median(v);
        const double least = minimum(v);
        std::printf("%-28s %8.1f ms median %8.1f ms min", name, mid, least);
        // Ratios are taken against the plain post with the default buffer, median to median and
        // minimum to minimum.
        if (ratio)
            std::printf("   %.2fx / %.2fx", mid / median(plain), least / minimum(plain));
        std::printf("\n");
    };
    std::printf("members                      %ld\n", members);
    std::printf("member document              %zu bytes\n", documentText.size());
    std::printf("SOAP envelope                %zu bytes\n", envelope.size());
    std::printf("runs                         %d, against a sink answering recorded replies\n",
                runs);
    row("plain libcurl post", plain, false);
    row("  same, 512 KiB upload buffer", plainBig, true);
    row("SoapClient call", call, true);
    row("UploadData_Execute", execute, true);
    row("  document text alone", text, false);
    row("  connection check alone", check, false);
    std::printf("goal                         UploadData_Execute <= 1.20x plain libcurl\n");
    return 0;
}
