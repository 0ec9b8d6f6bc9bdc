/*
 * Wraps the upload service's SOAP calls for the rest of the program. Soap_Connect creates the one
 * shared SoapClient from a WSDL URL built out of the installation's host, and that client serves
 * every call. The upload and sign-in calls first run Connection_Check, which asks the service
 * whether it is connected and replaces the client on any other answer. Answers and by-reference
 * arguments come back as SoapValue variants and are read through asBoolean, asInteger and asText,
 * which raise SoapError 13 on a mismatch. The upload and sign-in functions turn their failures
 * into one Error_Log line and a false result, and Web_Login keeps the shared sign-in state in step
 * with the outcome.
 */
#include "service/modMerrowSoap.h"

#include "core/CurrentError.h"
#include "core/InstallSettings.h"
#include "core/LogSecrets.h"
#include "core/SignInState.h"
#include "core/basEnvironment.h"
#include "platform/Dialogs.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"
#include "platform/SoapComponent.h"
#include "service/SoapClient.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <utility>

namespace tolvex {
namespace {

constexpr const char* kUnit = "basMerrowSoap";
constexpr const char* kWsdlPath = "/WebService_TolvexUpload_vb6.asmx?wsdl";
constexpr const char* kNetworkLoginMessage =
    "Login 중 발생한 오류입니다. 인터넷망을 확인해 주세요.";

// The number and description of the exception being handled.
ErrorInfo currentSoapError() {
    // Call this only inside a catch block. The bare rethrow raises the exception in flight again
    // so it can be sorted: a SoapError keeps its own number and text, and anything else goes to
    // currentError. With no active exception, the language's rule for throw; ends the program.
    try {
        throw;
    } catch (const SoapError& e) {
        return {e.number(), e.what()};
    } catch (...) {
        return currentError();
    }
}

// Raises SoapError 91 instead of dereferencing an empty pointer when Soap_Connect has not yet run,
// so the caller's catch logs it like any other service error.
SoapClient& client() {
    if (!soapClient())
        throw SoapError(91, "Object variable or With block variable not set");
    return *soapClient();
}

// Accepts a bool, an integer (nonzero is true), or the texts True/true/1 and False/false/0. Any
// other text, such as "yes", raises SoapError 13.
bool asBoolean(const SoapValue& value) {
    if (auto* b = std::get_if<bool>(&value))
        return *b;
    if (auto* i = std::get_if<std::int32_t>(&value))
        return *i != 0;
    const std::string& text = std::get<std::string>(value);
    if (text == "True" || text == "true" || text == "1")
        return true;
    if (text == "False" || text == "false" || text == "0")
        return false;
    throw SoapError(13, "Type mismatch");
}

// Only a value already held as int32 passes. A numeric text such as "5" is a type mismatch and is
// not converted.
std::int32_t asInteger(const SoapValue& value) {
    if (auto* i = std::get_if<std::int32_t>(&value))
        return *i;
    throw SoapError(13, "Type mismatch");
}

std::string asText(const SoapValue& value) {
    return SoapClient::text(value);
}

bool startsWithScheme(const std::string& host) {
    auto lower = host.substr(0, 8);
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// Length in bytes of the UTF-8 character that starts at text[pos].
std::size_t utf8Length(const std::string& text, std::size_t pos) {
    // The length is decided from the lead byte alone: below 0x80 one byte, from 0xC0 two, from
    // 0xE0 three, from 0xF0 four, and a stray continuation byte counts as one. pos must be inside
    // the string. The min keeps a cut-off sequence inside the string: a three-byte lead at the
    // last position gives 1.
    unsigned char lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 1;
    return std::min(length, text.size() - pos);
}

} // namespace

// A function-local static, created on first use and alive until exit. Callers read the client and
// replace it through the returned reference.
std::unique_ptr<SoapClient>& soapClient() {
    static std::unique_ptr<SoapClient> instance;
    return instance;
}

std::string soapWsdlUrl() {
    std::string host = soapHost();
    return (startsWithScheme(host) ? host : "http://" + host) + kWsdlPath;
}

bool Soap_Connect() {
    // Without the component no client is created. The user first sees the must-install notice, and
    // then either the installer is started or the not-found notice appears.
    if (!soapComponentInstalled()) {
        showMessage("다음에 실행되는 SOAP Toolkit 3.0 설치프로그램을 반드시 설치해야 합니다.",
                    kProgramTitle, MsgIcon::None);
        const std::string installer = joinPath(programFolder(), "soapsdk.exe");
        if (fileExists(installer)) {
            // A positive result from startOnItsOwn counts as a started installer, and the program
            // exits at once with status 0. A zero or negative result is logged under number 53.
            if (startOnItsOwn(installer) > 0)
                std::exit(0);
            Error_Log("53", "Soap_Connect", kUnit, "soapsdk.exe could not be started");
            return false;
        }
        showMessage("SOAP Toolkit 3.0 설치프로그램이 존재하지 않습니다. 관리자에게 문의해 주세요.",
                    kProgramTitle, MsgIcon::None);
        return false;
    }
    try {
        // The client is replaced before initialise runs. If reading the WSDL throws, soapClient()
        // still holds this uninitialised client, not the previous one or an empty pointer.
        soapClient() = std::make_unique<SoapClient>(SoapClient::kDefaultTimeoutMs);
        soapClient()->initialise(soapWsdlUrl());
        return true;
    } catch (...) {
        auto error = currentSoapError();
        Error_Log(error.number, "Soap_Connect", kUnit, error.description);
        return false;
    }
}

bool Connection_Check(const std::string& operationName) {
    // One by-reference argument holding "conn". The check is sent as SoapDelivery::Repeatable,
    // while the upload and sign-in calls use the default delivery.
    std::vector<SoapArg> args{{std::string("conn"), true}};
    SoapValue answer = client().call("QarinSoap_IsConnInfo", args, SoapDelivery::Repeatable);
    if (asText(answer) == "Connected")
        return true;
    // Reconnects and logs, but still answers false, so the caller's operation is dropped and only
    // a later check uses the new client. Soap_Connect's own result is not looked at here.
    Soap_Connect();
    Error_Log("0", operationName, "SOAP", "SOAP 접속오류");
    return false;
}

bool UploadData_Execute(const XmlDocumentPtr& document, const std::string& groupName,
                        std::int32_t& firstCount, std::int32_t& secondCount,
                        std::int32_t& acceptedCount, std::int32_t& refusedCount,
                        std::int32_t& thirdCount, std::string& resultCode) {
    try {
        if (!Connection_Check("UploadData_Execute"))
            return false;
        // Emptied only after the connection check passes, so a failed check leaves the caller's
        // code as it was.
        resultCode.clear();
        if (!document)
            throw SoapError(91, "Object variable or With block variable not set");
        auto& state = signInState();
        // Built one by one: a braced list would copy the document text once more.
        std::vector<SoapArg> args(12);
        // Each slot gets its value and a flag saying whether the service may write it back. The
        // byRef slots are read back after the call.
        auto set = [&args](std::size_t index, SoapValue value, bool byRef) {
            args[index].value = std::move(value);
            args[index].byRef = byRef;
        };
        set(0, state.LoginId, true);
        set(1, groupName, true);
        set(2, std::string(), false);
        // Slot 2 holds an empty string value. The document text travels through the view, together
        // with its escaped length.
        args[2].view = SoapTextView{XmlDocumentText(*document), document->escapedLength()};
        set(3, true, false);
        set(4, true, false);
        set(5, firstCount, true);
        set(6, secondCount, true);
        set(7, acceptedCount, true);
        set(8, refusedCount, true);
        set(9, false, false);
        set(10, thirdCount, true);
        set(11, resultCode, true);
        // Parameters are positional: 0 login ID, 1 group, 2 document, 5 to 8 and 10 counts, 11
        // result code. The other slots are fixed flags.
        SoapValue answer = client().call("QarinSoap_UploadM", args);
        const bool taken = asBoolean(answer);
        // All five counts are converted before any output is written. A type mismatch on any of
        // them therefore throws while the caller's counts and the shared login ID are still
        // untouched.
        const std::int32_t counts[] = {asInteger(args[5].value), asInteger(args[6].value),
                                       asInteger(args[7].value), asInteger(args[8].value),
                                       asInteger(args[10].value)};
        // The login ID went out by reference, and the shared sign-in state takes whatever value
        // the service left in it.
        state.LoginId = asText(args[0].value);
        firstCount = counts[0];
        secondCount = counts[1];
        acceptedCount = counts[2];
        refusedCount = counts[3];
        thirdCount = counts[4];
        resultCode = asText(args[11].value);
        // The service's boolean is returned as it is. The counts and the result code are copied
        // out whether it is true or false.
        return taken;
    } catch (...) {
        auto error = currentSoapError();
        Error_Log(error.number, "UploadData_Execute", "", error.description);
        return false;
    }
}

bool TolvexSoap_Web_Login(const std::string& id, const std::string& password,
                          std::string& statusCode) {
    // A fault text may quote the request back: the log must know the password to leave it out.
    registerLogSecret(password);
    // Cleared before the check, so every false return leaves statusCode empty.
    statusCode.clear();
    try {
        if (!Connection_Check("TolvexSoap_Web_Login"))
            return false;
        // The service receives copies: the caller's ID and password are never rewritten.
        std::vector<SoapArg> args{{id, true}, {password, true}};
        // The whole answer text is handed back uninterpreted, and Web_Login splits it.
        statusCode = asText(client().call("QarinSoap_CertifyMInfo", args));
        return true;
    } catch (...) {
        auto error = currentSoapError();
        Error_Log(error.number, "TolvexSoap_Web_Login", kUnit, error.description);
        return false;
    }
}

bool Web_Login(const std::string& id, const std::string& password, std::string& message) {
    registerLogSecret(password);
    auto& state = signInState();
    try {
        // The certification code is dropped first, so only an R1001 answer sets it again.
        state.CertCode.clear();
        std::string answer;
        // False here means no answer arrived, either because the check failed or because the
        // service call raised an error. It is shown to the user as a network problem, and the
        // stored ID and password are cleared.
        if (!TolvexSoap_Web_Login(id, password, answer)) {
            message = kNetworkLoginMessage;
            state.LoginId.clear();
            state.LoginPassword.clear();
            return false;
        }
        // The first five characters are the status: an answer of "R1001", a separator and "XY"
        // gives the code "R1001".
        const std::string code = answer.substr(0, 5);
        // R9999 takes the same path as an unknown code: the generic failure message and cleared
        // credentials.
        if (code == "R9999") {
            // falls through to the failure below
        } else if (code == "R1001") {
            message = "회원인증 - 성공";
            // Skips the separator after the code, which may be a multi-byte UTF-8 character. For
            // "R1001", a three-byte character and "XY", certStart is 5 + 3 = 8, which leaves "XY".
            // An answer of exactly five characters leaves an empty code.
            std::size_t certStart = answer.size() > 5 ? 5 + utf8Length(answer, 5) : answer.size();
            state.CertCode = answer.substr(certStart);
            state.LoginId = id;
            state.LoginPassword = password;
            return true;
        } else {
            // These statuses come from a known but refused member. The ID and password are kept in
            // the sign-in state even though the result is false.
            static const std::pair<const char*, const char*> refused[] = {
                {"R1002", "회원인증 - 일시정지상태"}, {"R1003", "회원인증 - 탈퇴대기"},
                {"R1004", "회원인증 - 휴먼"},         {"R1005", "회원인증 - 탈퇴"},
                {"R1006", "회원인증 - 가입대기"},
            };
            for (const auto& [status, text] : refused) {
                if (code == status) {
                    message = text;
                    state.LoginId = id;
                    state.LoginPassword = password;
                    return false;
                }
            }
        }
        message = "회원인증 - 실패";
        state.LoginId.clear();
        state.LoginPassword.clear();
        return false;
    } catch (...) {
        auto error = currentSoapError();
        message = "회원인증 - 실패";
        state.LoginId.clear();
        Error_Log(error.number, "Web_Login", "", error.description);
        return false;
    }
}

} // namespace tolvex
