/*
 * Namespace-aware helpers over pugixml, which leaves prefixes unresolved itself. They split
 * qualified names, find a prefix's namespace by walking up to the nearest xmlns declaration, and
 * match or find child elements by namespace and local name.
 */
#include "service/SoapXml.h"

#include "platform/Trim.h"

namespace tolvex::soap_xml {

std::string_view localName(std::string_view qname) {
    auto colon = qname.find(':');
    // "tns:Foo" gives "Foo"; a name without a colon is returned whole.
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::string_view prefixOf(std::string_view qname) {
    auto colon = qname.find(':');
    return colon == std::string_view::npos ? std::string_view{} : qname.substr(0, colon);
}

std::string namespaceOf(pugi::xml_node node, std::string_view prefix) {
    std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
    // Walks from the node up through its ancestors, so the nearest declaration wins; an undeclared
    // prefix gives the empty namespace.
    for (; node; node = node.parent()) {
        if (node.type() != pugi::node_element)
            continue;
        if (auto a = node.attribute(attr.c_str()))
            return a.value();
    }
    return {};
}

std::string elementNs(pugi::xml_node node) {
    return namespaceOf(node, prefixOf(node.name()));
}

bool is(pugi::xml_node node, const char* ns, std::string_view local) {
    return node.type() == pugi::node_element && localName(node.name()) == local &&
           elementNs(node) == ns;
}

// An unprefixed value takes the default namespace in scope, the same way element names do.
QName resolve(pugi::xml_node node, const char* value) {
    std::string_view v = value;
    return {namespaceOf(node, prefixOf(v)), std::string(localName(v))};
}

pugi::xml_node firstChild(pugi::xml_node parent, const char* ns, const char* local) {
    for (auto child : parent.children())
        if (is(child, ns, local))
            return child;
    return {};
}

pugi::xml_node firstElement(pugi::xml_node parent) {
    for (auto child : parent.children())
        if (child.type() == pugi::node_element)
            return child;
    return {};
}

pugi::xml_node childByLocalName(pugi::xml_node parent, std::string_view local) {
    for (auto child : parent.children())
        if (child.type() == pugi::node_element && localName(child.name()) == local)
            return child;
    return {};
}

std::string trimXmlSpace(std::string_view s) {
    return trimmed(s, kWhiteSpace);
}

} // namespace tolvex::soap_xml
