/*
 * Turns the HTTP answer to a SOAP call into the call's result and updates its by-reference
 * arguments. The body is parsed in place, so its text is altered by the parse. Checks run in a
 * fixed order: argument count, a fault in the Body, HTTP status, well-formedness, envelope, then
 * the operation's response element; each failure raises SoapError. Values are read from the
 * response element's children by local name, and an element with nil="true" counts as absent.
 */
#include "service/SoapAnswer.h"

#include "service/SoapErrorNumbers.h"
#include "service/SoapValues.h"
#include "service/SoapXml.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace tolvex {
namespace {

using namespace soap_xml;
using namespace soap_values;

// SOAP 1.1 faultcode and faultstring are tried first; the 1.2 elements are read only when both are
// empty. Only the code is trimmed: code "soap:Server" with text "Busy" gives "SOAP fault
// soap:Server: Busy".
std::string faultDescription(pugi::xml_node fault) {
    std::string code = trimXmlSpace(childByLocalName(fault, "faultcode").text().get());
    std::string text = childByLocalName(fault, "faultstring").text().get();
    if (code.empty() && text.empty()) {
        // SOAP 1.2 form: Code/Value and Reason/Text.
        code =
            trimXmlSpace(childByLocalName(childByLocalName(fault, "Code"), "Value").text().get());
        text = childByLocalName(childByLocalName(fault, "Reason"), "Text").text().get();
    }
    return "SOAP fault " + code + ": " + text;
}

} // namespace

SoapValue readSoapAnswer(const SoapOperation& op, long httpStatus, std::string& body,
                         std::vector<SoapArg>& args) {
    // Checked first, because the by-reference loop below indexes op.inputs by argument position.
    if (args.size() != op.inputs.size())
        throw SoapError(soap_errors::kArgumentCount,
                        "Wrong number of arguments or invalid property assignment");
    pugi::xml_document doc;
    // pugixml parses inside body's own storage and the document points into it, so body must stay
    // alive and unchanged while doc is used.
    auto parsed = doc.load_buffer_inplace(body.data(), body.size());
    pugi::xml_node soapBody;
    if (parsed) {
        auto envelopeNode = doc.document_element();
        if (localName(envelopeNode.name()) == "Envelope")
            soapBody = childByLocalName(envelopeNode, "Body");
    }
    // A fault is looked for before the status, so a 500 answer carrying a fault reports its fault
    // text under the HTTP status number; a 500 without one reports only the status.
    pugi::xml_node first = firstElement(soapBody);
    if (first && localName(first.name()) == "Fault")
        throw SoapError(httpStatus, faultDescription(first));
    if (httpStatus != 200)
        throw SoapError(httpStatus, "HTTP status " + std::to_string(httpStatus));
    if (!parsed)
        throw SoapError(soap_errors::kMalformed, std::string("Answer is not well-formed XML: ") +
                                                     parsed.description() + " at offset " +
                                                     std::to_string(parsed.offset));
    if (!soapBody)
        throw SoapError(soap_errors::kMalformed, "Answer is not a SOAP envelope");
    pugi::xml_node response = childByLocalName(soapBody, op.responseElement);
    if (!response)
        throw SoapError(soap_errors::kMalformed,
                        "Answer has no " + op.responseElement + " element");

    auto valueOf = [&](const std::string& name) -> std::optional<std::string> {
        pugi::xml_node element = childByLocalName(response, name);
        if (!element)
            return std::nullopt;
        for (auto attribute : element.attributes())
            if (localName(attribute.name()) == "nil" &&
                std::string_view(attribute.value()) == "true")
                return std::nullopt;
        return std::string(element.text().get());
    };

    // The result is the first output that is not a by-reference parameter.
    SoapValue result = std::string();
    for (const auto& out : op.outputs) {
        // An output sharing its name with any input is a by-reference parameter and is skipped.
        bool isInput = std::any_of(op.inputs.begin(), op.inputs.end(),
                                   [&](const SoapParameter& p) { return p.name == out.name; });
        if (isInput)
            continue;
        auto text = valueOf(out.name);
        // A missing or nil value is let through only for a Text output, which becomes the empty
        // string.
        if (!text && out.type != SoapType::Text)
            typeMismatch();
        result = fromText(text.value_or(""), out.type);
        break;
    }
    // Every conversion first, so that a bad value leaves all arguments as they were.
    std::vector<std::optional<SoapValue>> returned(args.size());
    // Arguments without byRef, and by-reference ones whose value is missing or nil, keep their
    // current values.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!args[i].byRef)
            continue;
        if (auto text = valueOf(op.inputs[i].name))
            returned[i] = convertLike(args[i].value, *text);
    }
    for (std::size_t i = 0; i < args.size(); ++i)
        if (returned[i])
            args[i].value = std::move(*returned[i]);
    return result;
}

} // namespace tolvex
