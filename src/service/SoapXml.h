#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <tuple>

// Namespace-aware reading on top of pugixml, shared by the WSDL and the answer readers.
namespace tolvex::soap_xml {

inline constexpr const char* kWsdlNs = "http://schemas.xmlsoap.org/wsdl/";
inline constexpr const char* kWsdlSoap11Ns = "http://schemas.xmlsoap.org/wsdl/soap/";
inline constexpr const char* kSchemaNs = "http://www.w3.org/2001/XMLSchema";

std::string_view localName(std::string_view qname);
std::string_view prefixOf(std::string_view qname);

// The namespace bound to a prefix ("" for the default namespace) where the node stands.
std::string namespaceOf(pugi::xml_node node, std::string_view prefix);
std::string elementNs(pugi::xml_node node);
bool is(pugi::xml_node node, const char* ns, std::string_view local);

struct QName {
    std::string ns;
    std::string local;
    bool operator<(const QName& o) const { return std::tie(ns, local) < std::tie(o.ns, o.local); }
};

// A QName written in an attribute value, resolved where the attribute stands.
QName resolve(pugi::xml_node node, const char* value);

template <class F> void forChildren(pugi::xml_node parent, const char* ns, const char* local, F f) {
    for (auto child : parent.children())
        if (is(child, ns, local))
            f(child);
}

pugi::xml_node firstChild(pugi::xml_node parent, const char* ns, const char* local);
pugi::xml_node firstElement(pugi::xml_node parent);
pugi::xml_node childByLocalName(pugi::xml_node parent, std::string_view local);

// Without the XML white space at both ends.
std::string trimXmlSpace(std::string_view s);

} // namespace tolvex::soap_xml
