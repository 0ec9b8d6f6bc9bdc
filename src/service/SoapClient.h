#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolvex {

// A value as the service operations take and give them.
using SoapValue = std::variant<std::string, bool, std::int32_t>;

// A long text sent from where it lies, with the length it takes once escaped known already:
// the call neither copies nor measures it.
struct SoapTextView {
    std::string_view text;
    std::size_t escapedLength = 0;
};

// One argument of a call. A by-reference argument receives the response element of its name,
// converted to the type it holds; a by-value argument with a view sends the view's text.
struct SoapArg {
    SoapValue value;
    bool byRef = false;
    std::optional<SoapTextView> view = std::nullopt;
};

// A failed creation or call: the number and description that the error log writes.
// Numbers: 10000 + the libcurl code for transport failures (10007 no connection, 10028
// time-out, 10060 certificate, 10063 an answer or WSDL larger than the client takes); the HTTP
// status for an HTTP error or a SOAP fault; 1001 an answer or WSDL that is not well-formed XML;
// 1002 a WSDL that describes no usable SOAP 1.1 service; 13 a value of an unexpected type; 91 a
// client that is not initialised; 438 an operation the WSDL does not have; 450 a wrong number of
// arguments.
class SoapError : public std::runtime_error {
public:
    SoapError(long number, const std::string& description)
        : std::runtime_error(description), number_(number) {}
    long number() const { return number_; }

private:
    long number_;
};

enum class SoapType { Text, Boolean, Integer };

struct SoapParameter {
    std::string name;
    SoapType type = SoapType::Text;
};

// What the WSDL says about one operation, document/literal wrapped.
struct SoapOperation {
    std::string name;
    std::string endpoint;
    std::string soapAction;
    std::string elementNamespace;  // namespace of the request wrapper element
    bool qualifiedChildren = true; // the schema's elementFormDefault
    std::string requestElement;
    std::string responseElement;
    std::vector<SoapParameter> inputs;
    std::vector<SoapParameter> outputs;
};

// Whether a call may reach the service more than once. An operation that changes something
// there (sign-in, upload) is sent at most once: a lost answer is a failure, never a resend.
enum class SoapDelivery { AtMostOnce, Repeatable };

// The service client: learns the operations from the WSDL, then posts SOAP 1.1 envelopes,
// blocking, each call limited by the time-out.
class SoapClient {
public:
    static constexpr long kDefaultTimeoutMs = 90000;
    // The most a WSDL and an operation's answer may hold, far above any real one (a few
    // kilobytes): past it the transfer stops and the call fails.
    static constexpr std::size_t kMaxWsdlBytes = 4u << 20;
    static constexpr std::size_t kMaxAnswerBytes = 4u << 20;

    // caFile: certificates to trust instead of the system's, for https hosts.
    explicit SoapClient(long timeoutMs = kDefaultTimeoutMs, std::string caFile = {});
    ~SoapClient();
    SoapClient(const SoapClient&) = delete;
    SoapClient& operator=(const SoapClient&) = delete;

    // Fetches and reads the WSDL; throws SoapError. The client stays uninitialised on failure.
    void initialise(const std::string& wsdlUrl);
    bool initialised() const;
    long timeoutMs() const;

    // nullptr when the WSDL has no such operation.
    const SoapOperation* operation(const std::string& name) const;

    // Calls an operation with its arguments in the WSDL's order; answers the operation's
    // result (the empty text when it has none) and fills the by-reference arguments.
    // Throws SoapError.
    SoapValue call(const std::string& operationName, std::vector<SoapArg>& args,
                   SoapDelivery delivery = SoapDelivery::AtMostOnce);

    // A value as text, the way an automation value converts.
    static std::string text(const SoapValue& value);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tolvex
