// libFuzzer target: what the service sends back, read as the client reads it.
//   SOAP_FUZZ_MODE=wsdl (default): the bytes as a WSDL;
//   SOAP_FUZZ_MODE=answer: the first byte picks the operation and the HTTP status, the rest is
//     the answer's body, read against the operations of the service's WSDL.
#include "service/SoapAnswer.h"
#include "service/SoapWsdl.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

using namespace tolvex;

namespace {

// Read once; an unset variable or any value other than "answer" selects WSDL mode.
bool answerMode() {
    static const bool answer = [] {
        const char* mode = std::getenv("SOAP_FUZZ_MODE");
        return mode && std::strcmp(mode, "answer") == 0;
    }();
    return answer;
}

// Builds an operation as the service's WSDL describes it: the SOAP action is the namespace plus
// the name, and the response element is the name plus "Response".
SoapOperation operation(const char* name, std::vector<SoapParameter> inputs,
                        std::vector<SoapParameter> outputs) {
    SoapOperation op;
    op.name = name;
    op.endpoint = "http://127.0.0.1/WebService_TolvexUpload_vb6.asmx";
    op.soapAction = std::string("http://tolvex.example.com/webservices/") + name;
    op.elementNamespace = "http://tolvex.example.com/webservices/";
    op.requestElement = name;
    op.responseElement = std::string(name) + "Response";
    op.inputs = std::move(inputs);
    op.outputs = std::move(outputs);
    return op;
}

// Built once. The two QarinSoap_UploadM outputs after its result repeat input names, as do six
// more (eight in all), so argumentsFor passes those inputs by reference; the other two operations
// have none.
const std::vector<SoapOperation>& operations() {
    using T = SoapType;
    static const std::vector<SoapOperation> ops = {
        operation("QarinSoap_IsConnInfo", {{"strConn", T::Text}},
                  {{"QarinSoap_IsConnInfoResult", T::Text}}),
        operation("QarinSoap_CertifyMInfo", {{"strUserID", T::Text}, {"strUserPW", T::Text}},
                  {{"QarinSoap_CertifyMInfoResult", T::Text}}),
        operation("QarinSoap_UploadM",
                  {{"strUserID", T::Text},
                   {"strGroupName", T::Text},
                   {"strXmlData", T::Text},
                   {"bRegister", T::Boolean},
                   {"bOverwrite", T::Boolean},
                   {"nTotalCount", T::Integer},
                   {"nDupCount", T::Integer},
                   {"nSuccessCount", T::Integer},
                   {"nFailCount", T::Integer},
                   {"bTestMode", T::Boolean},
                   {"nEtcCount", T::Integer},
                   {"strResultCode", T::Text}},
                  {{"QarinSoap_UploadMResult", T::Boolean},
                   {"strUserID", T::Text},
                   {"strGroupName", T::Text},
                   {"nTotalCount", T::Integer},
                   {"nDupCount", T::Integer},
                   {"nSuccessCount", T::Integer},
                   {"nFailCount", T::Integer},
                   {"nEtcCount", T::Integer},
                   {"strResultCode", T::Text}}),
    };
    return ops;
}

// One argument per input, in input order, holding an empty string, true or 0 by type; an input is
// by reference when an output has the same name, such as strUserID in QarinSoap_UploadM.
std::vector<SoapArg> argumentsFor(const SoapOperation& op) {
    std::vector<SoapArg> args;
    for (const auto& p : op.inputs) {
        bool byRef = false;
        for (const auto& out : op.outputs)
            byRef = byRef || out.name == p.name;
        switch (p.type) {
        case SoapType::Text:
            args.push_back({std::string(), byRef});
            break;
        case SoapType::Boolean:
            args.push_back({true, byRef});
            break;
        case SoapType::Integer:
            args.push_back({std::int32_t{0}, byRef});
            break;
        }
    }
    return args;
}

void readAnswer(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return;
    const auto& ops = operations();
    // The first byte picks both: 0x83 gives ops[131 % 3] = ops[2], the upload, and status 500
    // because bit 7 is set.
    const SoapOperation& op = ops[data[0] % ops.size()];
    const long status = (data[0] & 0x80) ? 500 : 200;
    // The rest is the body; a one-byte input gives an empty body.
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    auto args = argumentsFor(op);
    // Kept to compare with, since readSoapAnswer may write into the by-reference arguments.
    const auto before = args;
    try {
        readSoapAnswer(op, status, body, args);
    } catch (const SoapError&) {
        // A refused answer leaves every argument as it was.
        for (std::size_t i = 0; i < args.size(); ++i)
            if (args[i].value != before[i].value)
                std::abort();
        // A refused answer ends the check here: the type check below applies only to accepted
        // answers.
        return;
    }
    // A by-reference argument keeps the type of the caller's variable.
    for (std::size_t i = 0; i < args.size(); ++i)
        if (args[i].value.index() != before[i].value.index())
            std::abort();
}

// Every operation readWsdl returns must have a name or a request element; a WSDL it refuses throws
// SoapError, which is an expected outcome.
void readWsdlText(const std::uint8_t* data, std::size_t size) {
    try {
        for (const auto& op : readWsdl(std::string(reinterpret_cast<const char*>(data), size)))
            if (op.name.empty() && op.requestElement.empty())
                std::abort();
    } catch (const SoapError&) {
    }
}

} // namespace

// The mode is fixed for the whole run, so one run fuzzes either WSDLs or answers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (answerMode())
        readAnswer(data, size);
    else
        readWsdlText(data, size);
    return 0;
}
