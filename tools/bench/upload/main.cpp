// Uploads a member document of 100,000 members to the SOAP service double through
// UploadData_Execute, and posts the very same envelope bytes with plain libcurl in the same
// run, to show what the SOAP client adds to the transfer.
#include "SignInState.h"
#include "SoapClient.h"
#include "SoapServiceDouble.h"
#include "TempProgramFolder.h"
#include "basPublicFunction.h"
#include "modMerrowSoap.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tolvex;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string koreanName(long i) {
    static const char* const family[] = {"김", "이", "박", "최", "정", "강", "조", "윤"};
    static const char* const given[] = {"민준", "서연", "도윤", "하은",
                                        "시우", "지유", "& 주", "<예>"};
    return std::string(family[i % 8]) + given[(i / 8) % 8] + std::to_string(i % 1000);
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

} // namespace

int main(int argc, char** argv) {
    const long members = argc > 1 ? std::atol(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;

    testing::TempProgramFolder folder;
    testing::SoapServiceDouble service;
    folder.writeFile("TolvexSite.ini", "[SERVICE]\r\nSOAP_HOST=" + service.hostSetting() + "\r\n");
    service.script([](testing::SoapScript& s) {
        s.acceptAllRecords = true;
        s.keepRawBodies = true;
    });
    if (!Soap_Connect()) {
        std::fprintf(stderr, "Soap_Connect failed\n");
        return 1;
    }
    signInState().LoginId = "bench01";

    ValueArray records(members - 1, 1);
    for (long r = 0; r < members; ++r) {
        records.at(r, 0) = "010" + std::to_string(10000000 + r);
        records.at(r, 1) = koreanName(r);
    }
    XmlDocumentPtr document;
    if (!ArrayToXml(records, document))
        return 1;
    const std::string documentText = XmlDocumentText(*document);

    std::int32_t c1 = 0, c2 = 0, accepted = 0, refused = 0, c3 = 0;
    std::string code;
    // Warm-up, and the envelope the client posted, to post it again with plain libcurl.
    if (!UploadData_Execute(document, "벤치마크", c1, c2, accepted, refused, c3, code) ||
        accepted != members) {
        std::fprintf(stderr, "upload failed or incomplete (%d accepted)\n", accepted);
        return 1;
    }
    auto uploads = service.calls("QarinSoap_UploadM");
    const std::string envelope = uploads.back().rawBody;
    const std::string action = uploads.back().soapAction;
    const std::string endpoint = soapClient()->operation("QarinSoap_UploadM")->endpoint;
    service.script([](testing::SoapScript& s) { s.keepRawBodies = false; });

    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, ("SOAPAction: " + action).c_str());
    headers = curl_slist_append(headers, "Expect:");
    long uploadBuffer = 0; // 0: libcurl's default
    auto plainPost = [&] {
        curl_easy_setopt(curl, CURLOPT_URL, endpoint.c_str());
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
    plainPost();

    auto uploadArgs = [&] {
        std::vector<SoapArg> args(12);
        const SoapValue values[12] = {signInState().LoginId,
                                      std::string("벤치마크"),
                                      XmlDocumentText(*document),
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
        return args;
    };
    // The order changes from run to run so that neither side always follows the other.
    std::vector<double> execute, call, plain, plainBig, text, check;
    for (int i = 0; i < runs; ++i) {
        auto timed = [](auto&& f) {
            auto t0 = Clock::now();
            f();
            return ms(Clock::now() - t0);
        };
        auto runPlain = [&] {
            uploadBuffer = 0;
            plain.push_back(timed(plainPost));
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
        text.push_back(timed([&] { XmlDocumentText(*document); }));
        check.push_back(timed([&] { Connection_Check("bench"); }));
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    // The machine may be busy with other work: the fastest run shows the cost itself, the
    // median what a user would see.
    auto row = [&](const char* name, const std::vector<double>& v, bool ratio) {
        const double best = *std::min_element(v.begin(), v.end()), mid = median(v);
        std::printf("%-28s %8.1f ms best %8.1f ms median", name, best, mid);
        if (ratio)
            std::printf("   %.2fx / %.2fx", best / *std::min_element(plain.begin(), plain.end()),
                        mid / median(plain));
        std::printf("\n");
    };
    std::printf("members                      %ld\n", members);
    std::printf("member document              %zu bytes\n", documentText.size());
    std::printf("SOAP envelope                %zu bytes\n", envelope.size());
    std::printf("runs                         %d\n", runs);
    row("plain libcurl post", plain, false);
    row("  same, 512 KiB upload buffer", plainBig, true);
    row("SoapClient call", call, true);
    row("UploadData_Execute", execute, true);
    row("  document text alone", text, false);
    row("  connection check alone", check, false);
    std::printf("goal                         UploadData_Execute <= 1.20x plain libcurl\n");
    return 0;
}
