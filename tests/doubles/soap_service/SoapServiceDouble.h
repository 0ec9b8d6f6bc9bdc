#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tolvex::testing {

// How the double answers one operation.
enum class SoapBehaviour {
    Answer,          // a normal SOAP answer
    Fault,           // HTTP 500 with a SOAP fault
    HttpError,       // HTTP 503 with an HTML page
    MalformedXml,    // HTTP 200 with text that is not XML
    TruncatedXml,    // HTTP 200 with the answer cut in the middle
    CloseConnection, // headers, part of the body, then the connection is closed
    WrongType,       // numbers and Booleans answered as words
    Padded,          // a normal answer with answerPadding blanks after its XML declaration
};

// The member document of an upload, as the double parsed it.
struct ReceivedMembers {
    bool parsed = false;
    std::string error;
    std::string text;                                // the document's XML text as it arrived
    std::vector<std::string> processingInstructions; // "name value" each
    std::string rootName;
    std::vector<std::vector<std::string>> records; // Column0, Column1, ... texts per Record
    bool columnNamesInOrder = true;                // every field named Column<index>
};

struct RecordedCall {
    std::string operation; // local name of the request's wrapper element
    std::string soapAction;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> arguments; // in arrival order
    std::string rawBody;                                        // kept when the script says so
    ReceivedMembers members;                                    // uploads only

    // The argument of that name, or the empty text.
    std::string argument(const std::string& name) const;
    bool hasArgument(const std::string& name) const;
};

struct SoapScript {
    // QarinSoap_IsConnInfo
    std::string connAnswer = "Connected";
    // QarinSoap_CertifyMInfo: the answer per (ID, password); others get signInDefault.
    std::map<std::pair<std::string, std::string>, std::string> signInAnswers;
    std::string signInDefault = "R9999";
    // QarinSoap_UploadM
    bool uploadResult = true;
    bool acceptAllRecords = false; // accepted count = records in the document, refused 0
    std::int32_t firstCount = 0, secondCount = 0, acceptedCount = 0, refusedCount = 0,
                 thirdCount = 0;
    std::string uploadResultCode;
    std::string echoedUserId; // when set, answered in place of the ID that came in
    // Per operation name; missing means Answer.
    std::map<std::string, SoapBehaviour> behaviour;
    std::string faultString = "Server was unable to process request.";
    bool faultQuotesRequest = false; // the fault text goes on with the request as it came
    int delayMs = 0;                 // before every operation's answer
    bool keepRawBodies = false;
    // Blanks after the XML declaration of a Padded answer and of the WSDL, streamed as they
    // are asked for (never held whole); chunked: without a Content-Length; announcedOnly: the
    // Content-Length counts them, but only the text comes, then the connection is closed.
    std::size_t answerPadding = 0;
    std::size_t wsdlPadding = 0;
    bool paddingChunked = false;
    bool paddingAnnouncedOnly = false;
    // The WSDL
    bool wsdlAvailable = true;
    std::set<std::string> wsdlOmits;   // operations left out of the WSDL
    std::string parameterSuffix;       // appended to every parameter name in the WSDL
    bool reverseResponseOrder = false; // answer the response elements in reverse order
    bool unqualifiedElements = false;  // the schema's elementFormDefault="unqualified"
    bool publishPlainHttp = false;     // the WSDL names an http:// address also under TLS
};

struct ServiceParameter {
    std::string name;
    std::string type; // s:string, s:boolean, s:int
    bool byRef;
};

// The service's SOAP web service on loopback, on cpp-httplib: publishes a WSDL the way an
// ASP.NET service does (document/literal wrapped, SOAP 1.1 and 1.2 bindings) and answers the
// three operations as scripted; records every call.
class SoapServiceDouble {
public:
    struct Options {
        std::string bindAddress = "127.0.0.1";
        int port = 0;                  // 0: any free port
        std::string certFile, keyFile; // both set: https
    };

    SoapServiceDouble();
    explicit SoapServiceDouble(const Options& options);
    ~SoapServiceDouble();
    SoapServiceDouble(const SoapServiceDouble&) = delete;
    SoapServiceDouble& operator=(const SoapServiceDouble&) = delete;

    int port() const { return port_; }
    // The SOAP host setting that reaches this double ("127.0.0.1:port" or "https://...").
    std::string hostSetting() const;
    std::string wsdlUrl() const;

    void script(const std::function<void(SoapScript&)>& edit);
    SoapScript script() const;

    std::vector<RecordedCall> calls() const;
    std::vector<RecordedCall> calls(const std::string& operation) const;
    int wsdlFetches() const;
    void clear();

    // Called on the server's thread after each call is recorded (the demo prints them).
    void onCall(std::function<void(const RecordedCall&)> callback);

    void stop();

    // The parameters the WSDL publishes for an operation, in order (suffix applied).
    static std::vector<ServiceParameter> parameters(const std::string& operation,
                                                    const std::string& suffix);

private:
    struct Server;
    std::unique_ptr<Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool tls_ = false;
    std::string bindAddress_;
    mutable std::mutex mutex_;
    SoapScript script_;
    std::vector<RecordedCall> calls_;
    int wsdlFetches_ = 0;
    std::function<void(const RecordedCall&)> onCall_;
    std::atomic<bool> stopping_{false};

    friend struct SoapServiceHandlers;
};

// Parses a member document the way the service reads it.
ReceivedMembers parseMemberDocument(const std::string& text);

// A self-signed certificate for 127.0.0.1 and localhost, written as PEM into folder.
struct TestCertificate {
    std::string certFile;
    std::string keyFile;
};
TestCertificate writeTestCertificate(const std::string& folder);

// A fresh test authority and a server certificate it issued for `hostName` with the subject
// alternative names `altNames` ("DNS:other.example"), written as PEM into folder.
struct IssuedCertificate {
    std::string authorityFile;
    std::string certFile;
    std::string keyFile;
};
IssuedCertificate writeIssuedCertificate(const std::string& folder, const std::string& hostName,
                                         const std::string& altNames);

} // namespace tolvex::testing
