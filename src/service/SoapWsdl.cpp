/*
 * Reads a WSDL into the operations of its first service's first SOAP 1.1 port, in document/literal
 * wrapped style. readSchemas first maps each global schema element to its child parameters and its
 * elementFormDefault. readWsdl then indexes messages, port types and bindings by qualified name
 * and picks the port. For each binding operation it follows the port type operation to the input
 * and output messages, their first part's element and that element's children. Operations whose
 * messages or elements cannot be found are left out, so one bad operation does not fail the whole
 * read.
 */
#include "service/SoapWsdl.h"

#include "service/SoapErrorNumbers.h"
#include "service/SoapXml.h"

#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace tolvex {
namespace {

using namespace soap_xml;

SoapType schemaType(pugi::xml_node element) {
    const char* type = element.attribute("type").value();
    // Types outside the XML Schema namespace, such as a service's own simple types, are sent and
    // read as text.
    QName q = resolve(element, type);
    if (q.ns != kSchemaNs)
        return SoapType::Text;
    // Every listed name maps to Integer, whose values are held as int32.
    static const char* const integers[] = {"int",
                                           "short",
                                           "byte",
                                           "long",
                                           "integer",
                                           "unsignedShort",
                                           "unsignedByte",
                                           "unsignedInt",
                                           "unsignedLong",
                                           "nonNegativeInteger",
                                           "positiveInteger"};
    if (q.local == "boolean")
        return SoapType::Boolean;
    for (const char* name : integers)
        if (q.local == name)
            return SoapType::Integer;
    return SoapType::Text;
}

struct SchemaElement {
    std::vector<SoapParameter> children;
    // Set from the declaring schema: only elementFormDefault="qualified" gives true, so a schema
    // without the attribute gives false.
    bool qualified = true;
};

std::vector<SoapParameter> sequenceOf(pugi::xml_node element) {
    std::vector<SoapParameter> params;
    auto complex = firstChild(element, kSchemaNs, "complexType");
    if (!complex) {
        // A wrapper may name a global complex type instead of carrying its own.
        return params;
    }
    auto sequence = firstChild(complex, kSchemaNs, "sequence");
    // A sequence is preferred over an all group.
    if (!sequence)
        sequence = firstChild(complex, kSchemaNs, "all");
    forChildren(sequence, kSchemaNs, "element", [&](pugi::xml_node child) {
        std::string name = child.attribute("name").value();
        // An element given by ref takes the ref's local name. The child has no type attribute, so
        // schemaType finds no schema type for it and it becomes Text.
        if (name.empty() && child.attribute("ref"))
            name = std::string(localName(child.attribute("ref").value()));
        params.push_back({name, schemaType(child)});
    });
    return params;
}

// Works in two passes, because a named complex type may be declared after the element that uses
// it, or in another schema. The first pass collects elements and complex types; the second fills
// the children of the elements that name a type.
std::map<QName, SchemaElement> readSchemas(pugi::xml_node definitions) {
    std::map<QName, SchemaElement> elements;
    std::map<QName, pugi::xml_node> complexTypes;
    std::vector<std::pair<QName, pugi::xml_node>> typed;
    auto types = firstChild(definitions, kWsdlNs, "types");
    forChildren(types, kSchemaNs, "schema", [&](pugi::xml_node schema) {
        std::string tns = schema.attribute("targetNamespace").value();
        bool qualified =
            std::string_view(schema.attribute("elementFormDefault").value()) == "qualified";
        forChildren(schema, kSchemaNs, "complexType", [&](pugi::xml_node ct) {
            // Keys are the target namespace plus the name, so a later declaration of the same name
            // replaces an earlier one.
            complexTypes[{tns, ct.attribute("name").value()}] = ct;
        });
        forChildren(schema, kSchemaNs, "element", [&](pugi::xml_node el) {
            QName key{tns, el.attribute("name").value()};
            // An element with a type attribute gets empty children here, since sequenceOf finds no
            // inline complexType; the second pass fills them.
            elements[key] = {sequenceOf(el), qualified};
            if (el.attribute("type"))
                typed.emplace_back(key, el);
        });
    });
    for (auto& [key, el] : typed) {
        // A type that is not among the complex types, such as a built-in type, leaves the
        // element's children empty.
        auto found = complexTypes.find(resolve(el, el.attribute("type").value()));
        if (found == complexTypes.end())
            continue;
        std::vector<SoapParameter> params;
        // Only a sequence is read here, whereas an inline type also accepts an all group.
        auto sequence = firstChild(found->second, kSchemaNs, "sequence");
        forChildren(sequence, kSchemaNs, "element", [&](pugi::xml_node child) {
            params.push_back({child.attribute("name").value(), schemaType(child)});
        });
        elements[key].children = std::move(params);
    }
    return elements;
}

} // namespace

std::vector<SoapOperation> readWsdl(const std::string& text) {
    pugi::xml_document doc;
    auto parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed)
        throw SoapError(soap_errors::kMalformed, std::string("WSDL is not well-formed XML: ") +
                                                     parsed.description() + " at offset " +
                                                     std::to_string(parsed.offset));
    auto definitions = doc.document_element();
    if (!is(definitions, kWsdlNs, "definitions"))
        throw SoapError(soap_errors::kWsdl, "WSDL has no definitions element");

    auto elements = readSchemas(definitions);
    std::map<QName, pugi::xml_node> messages, portTypes, bindings;
    // Messages, port types and bindings are keyed under the definitions' targetNamespace, which is
    // how prefixed references such as tns:X resolve to them.
    const std::string tns = definitions.attribute("targetNamespace").value();
    forChildren(definitions, kWsdlNs, "message", [&](pugi::xml_node n) {
        messages[{tns, n.attribute("name").value()}] = n;
    });
    forChildren(definitions, kWsdlNs, "portType", [&](pugi::xml_node n) {
        portTypes[{tns, n.attribute("name").value()}] = n;
    });
    forChildren(definitions, kWsdlNs, "binding", [&](pugi::xml_node n) {
        bindings[{tns, n.attribute("name").value()}] = n;
    });

    // No service or port name is given: the first service, its first SOAP 1.1 port.
    pugi::xml_node binding;
    std::string endpoint;
    auto service = firstChild(definitions, kWsdlNs, "service");
    forChildren(service, kWsdlNs, "port", [&](pugi::xml_node port) {
        // Once a port is chosen, later ports do not replace it.
        if (binding)
            return;
        auto address = firstChild(port, kWsdlSoap11Ns, "address");
        auto found = bindings.find(resolve(port, port.attribute("binding").value()));
        // A port is passed over if it has no SOAP 1.1 address, or if its binding has no
        // soap:binding, as with SOAP 1.2 or HTTP bindings.
        if (!address || found == bindings.end() ||
            !firstChild(found->second, kWsdlSoap11Ns, "binding"))
            return;
        binding = found->second;
        endpoint = address.attribute("location").value();
    });
    if (!binding || endpoint.empty())
        throw SoapError(soap_errors::kWsdl, "WSDL describes no SOAP 1.1 port with an address");
    auto portType = portTypes.find(resolve(binding, binding.attribute("type").value()));
    if (portType == portTypes.end())
        throw SoapError(soap_errors::kWsdl, "WSDL binding names an unknown port type");

    // Follows an input or output to its message and to the element named by its first part. It is
    // empty when any link is missing, or when the part names a type instead, as in RPC style.
    auto messageElement = [&](pugi::xml_node ioNode) -> std::optional<QName> {
        if (!ioNode)
            return std::nullopt;
        auto message = messages.find(resolve(ioNode, ioNode.attribute("message").value()));
        if (message == messages.end())
            return std::nullopt;
        auto part = firstChild(message->second, kWsdlNs, "part");
        if (!part || !part.attribute("element"))
            return std::nullopt; // only document style parts name an element
        return resolve(part, part.attribute("element").value());
    };

    std::vector<SoapOperation> operations;
    forChildren(binding, kWsdlNs, "operation", [&](pugi::xml_node bop) {
        SoapOperation op;
        op.name = bop.attribute("name").value();
        op.endpoint = endpoint;
        auto soapOp = firstChild(bop, kWsdlSoap11Ns, "operation");
        // A binding operation without soap:operation gets an empty SOAPAction, since pugixml reads
        // a missing attribute as "".
        op.soapAction = soapOp.attribute("soapAction").value();
        pugi::xml_node pop;
        forChildren(portType->second, kWsdlNs, "operation", [&](pugi::xml_node n) {
            // Takes the first port type operation of that name. If there is none, pop stays null,
            // no input is found and the operation is skipped.
            if (!pop && op.name == n.attribute("name").value())
                pop = n;
        });
        auto in = messageElement(firstChild(pop, kWsdlNs, "input"));
        auto out = messageElement(firstChild(pop, kWsdlNs, "output"));
        if (!in || !out)
            return; // not an operation this client can call
        auto inEl = elements.find(*in);
        auto outEl = elements.find(*out);
        if (inEl == elements.end() || outEl == elements.end())
            return;
        // The request wrapper's namespace is that of the input element; call writes it as the
        // wrapper's xmlns.
        op.elementNamespace = in->ns;
        op.qualifiedChildren = inEl->second.qualified;
        op.requestElement = in->local;
        op.responseElement = out->local;
        op.inputs = inEl->second.children;
        op.outputs = outEl->second.children;
        operations.push_back(std::move(op));
    });
    return operations;
}

} // namespace tolvex
