// The demo stack's stand-in for the text-message service: one demo account, every upload
// accepted, and what arrived printed to stdout.
#include "SoapServiceDouble.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

using tolvex::testing::RecordedCall;
using tolvex::testing::SoapServiceDouble;

namespace {

// The defaults listed here match the values main starts with.
void usage() {
    std::cerr << "usage: soap_service_double [--bind ADDRESS] [--port PORT] [--id ID]"
                 " [--password PASSWORD] [--cert-code CODE]\n"
                 "  defaults: 127.0.0.1, 8731, demo, demo1234, DEMO-CERT-0001\n";
}

void print(const RecordedCall& call, const std::string& signInAnswer) {
    if (call.operation == "QarinSoap_IsConnInfo") {
        std::cout << "connection check: " << call.argument("strConn") << "\n";
    } else if (call.operation == "QarinSoap_CertifyMInfo") {
        // Only the first five characters are printed, so "R1001|DEMO-CERT-0001" shows as "R1001".
        std::cout << "sign-in: ID " << call.argument("strUserID") << " -> "
                  << signInAnswer.substr(0, 5) << "\n";
    } else if (call.operation == "QarinSoap_UploadM") {
        const auto& members = call.members;
        std::cout << "upload: ID " << call.argument("strUserID") << ", group \""
                  << call.argument("strGroupName") << "\", " << members.records.size() << " members"
                  << (members.parsed ? "" : " (document not readable: " + members.error + ")")
                  << "\n";
        std::size_t shown = 0;
        for (const auto& record : members.records) {
            // At most 20 records are printed; the 21st prints "..." and stops the loop.
            if (++shown > 20) {
                std::cout << "  ...\n";
                break;
            }
            std::cout << " ";
            for (const auto& field : record)
                std::cout << " " << field;
            std::cout << "\n";
        }
    } else {
        std::cout << "unknown operation: " << call.operation << "\n";
    }
    std::cout.flush();
}

} // namespace

int main(int argc, char** argv) {
    SoapServiceDouble::Options options;
    options.port = 8731;
    std::string id = "demo", password = "demo1234", certCode = "DEMO-CERT-0001";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Consumes the argument after the option by advancing i; an option given last without a
        // value exits with status 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--bind")
            options.bindAddress = next();
        else if (arg == "--port")
            options.port = std::atoi(next().c_str());
        else if (arg == "--id")
            id = next();
        else if (arg == "--password")
            password = next();
        else if (arg == "--cert-code")
            certCode = next();
        else {
            usage();
            // --help ends with status 0, and any other unknown argument ends with status 2.
            return arg == "--help" ? 0 : 2;
        }
    }

    // SIGINT and SIGTERM are blocked before the service starts its threads, so the signals stay
    // pending for sigwait below instead of ending the process, and leaving the try block runs the
    // service's destructor.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // the server's threads inherit the mask

    try {
        SoapServiceDouble service(options);
        // The scripted sign-in answer is "R1001|" followed by the certificate code; every other ID
        // and password pair gets the script's default.
        const std::string accepted = "R1001|" + certCode;
        service.script([&](tolvex::testing::SoapScript& s) {
            s.signInAnswers[{id, password}] = accepted;
            s.acceptAllRecords = true;
        });
        // The callback runs on the server's thread. It works out again which sign-in answer the
        // call got, by the same ID and password test, so the printed code matches what was sent.
        service.onCall([&](const RecordedCall& call) {
            bool known = call.argument("strUserID") == id && call.argument("strUserPW") == password;
            print(call, known ? accepted : "R9999");
        });
        std::cout << "SOAP service double on " << service.hostSetting() << " (WSDL "
                  << service.wsdlUrl() << "); demo account " << id << std::endl;
        int received = 0;
        // Blocks until one of the two blocked signals arrives.
        sigwait(&signals, &received);
        std::cout << "stopping" << std::endl;
    } catch (const std::exception& e) {
        // A failure to start or script the service ends with status 1.
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
