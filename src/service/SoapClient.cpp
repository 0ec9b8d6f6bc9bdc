#include "SoapClient.h"

#include "XmlText.h"

#include <curl/curl.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>

namespace tolvex {
namespace {

constexpr const char* kWsdlNs = "http://schemas.xmlsoap.org/wsdl/";
constexpr const char* kWsdlSoap11Ns = "http://schemas.xmlsoap.org/wsdl/soap/";
constexpr const char* kSchemaNs = "http://www.w3.org/2001/XMLSchema";

constexpr long kErrTypeMismatch = 13;
constexpr long kErrNotInitialised = 91;
constexpr long kErrUnknownOperation = 438;
constexpr long kErrArgumentCount = 450;
constexpr long kErrMalformed = 1001;
constexpr long kErrWsdl = 1002;
constexpr long kErrTransportBase = 10000;

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ---- namespace-aware reading on top of pugixml -------------------------------------------

std::string_view localName(std::string_view qname) {
    auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

std::string_view prefixOf(std::string_view qname) {
    auto colon = qname.find(':');
    return colon == std::string_view::npos ? std::string_view{} : qname.substr(0, colon);
}

// The namespace bound to a prefix ("" for the default namespace) where the node stands.
std::string namespaceOf(pugi::xml_node node, std::string_view prefix) {
    std::string attr = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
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

struct QName {
    std::string ns;
    std::string local;
    bool operator<(const QName& o) const { return std::tie(ns, local) < std::tie(o.ns, o.local); }
};

// A QName written in an attribute value, resolved where the attribute stands.
QName resolve(pugi::xml_node node, const char* value) {
    std::string_view v = value;
    return {namespaceOf(node, prefixOf(v)), std::string(localName(v))};
}

template <class F> void forChildren(pugi::xml_node parent, const char* ns, const char* local, F f) {
    for (auto child : parent.children())
        if (is(child, ns, local))
            f(child);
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

SoapType schemaType(pugi::xml_node element) {
    const char* type = element.attribute("type").value();
    QName q = resolve(element, type);
    if (q.ns != kSchemaNs)
        return SoapType::Text;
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
    if (!sequence)
        sequence = firstChild(complex, kSchemaNs, "all");
    forChildren(sequence, kSchemaNs, "element", [&](pugi::xml_node child) {
        std::string name = child.attribute("name").value();
        if (name.empty() && child.attribute("ref"))
            name = std::string(localName(child.attribute("ref").value()));
        params.push_back({name, schemaType(child)});
    });
    return params;
}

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
            complexTypes[{tns, ct.attribute("name").value()}] = ct;
        });
        forChildren(schema, kSchemaNs, "element", [&](pugi::xml_node el) {
            QName key{tns, el.attribute("name").value()};
            elements[key] = {sequenceOf(el), qualified};
            if (el.attribute("type"))
                typed.emplace_back(key, el);
        });
    });
    for (auto& [key, el] : typed) {
        auto found = complexTypes.find(resolve(el, el.attribute("type").value()));
        if (found == complexTypes.end())
            continue;
        std::vector<SoapParameter> params;
        auto sequence = firstChild(found->second, kSchemaNs, "sequence");
        forChildren(sequence, kSchemaNs, "element", [&](pugi::xml_node child) {
            params.push_back({child.attribute("name").value(), schemaType(child)});
        });
        elements[key].children = std::move(params);
    }
    return elements;
}

std::vector<SoapOperation> readWsdl(const std::string& text) {
    pugi::xml_document doc;
    auto parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed)
        throw SoapError(kErrMalformed, std::string("WSDL is not well-formed XML: ") +
                                           parsed.description() + " at offset " +
                                           std::to_string(parsed.offset));
    auto definitions = doc.document_element();
    if (!is(definitions, kWsdlNs, "definitions"))
        throw SoapError(kErrWsdl, "WSDL has no definitions element");

    auto elements = readSchemas(definitions);
    std::map<QName, pugi::xml_node> messages, portTypes, bindings;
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
        if (binding)
            return;
        auto address = firstChild(port, kWsdlSoap11Ns, "address");
        auto found = bindings.find(resolve(port, port.attribute("binding").value()));
        if (!address || found == bindings.end() ||
            !firstChild(found->second, kWsdlSoap11Ns, "binding"))
            return;
        binding = found->second;
        endpoint = address.attribute("location").value();
    });
    if (!binding || endpoint.empty())
        throw SoapError(kErrWsdl, "WSDL describes no SOAP 1.1 port with an address");
    auto portType = portTypes.find(resolve(binding, binding.attribute("type").value()));
    if (portType == portTypes.end())
        throw SoapError(kErrWsdl, "WSDL binding names an unknown port type");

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
        op.soapAction = soapOp.attribute("soapAction").value();
        pugi::xml_node pop;
        forChildren(portType->second, kWsdlNs, "operation", [&](pugi::xml_node n) {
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

// ---- values ------------------------------------------------------------------------------

bool startsWithIgnoreCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

[[noreturn]] void typeMismatch() {
    throw SoapError(kErrTypeMismatch, "Type mismatch");
}

std::string trimXmlSpace(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

bool parseBoolean(const std::string& text) {
    std::string t = trimXmlSpace(text);
    std::transform(t.begin(), t.end(), t.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (t == "true" || t == "1")
        return true;
    if (t == "false" || t == "0")
        return false;
    typeMismatch();
}

std::int32_t parseInteger(const std::string& text) {
    std::string t = trimXmlSpace(text);
    const char* first = t.data();
    if (!t.empty() && t[0] == '+')
        ++first;
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(first, t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        typeMismatch();
    return value;
}

SoapValue fromText(const std::string& text, SoapType type) {
    switch (type) {
    case SoapType::Boolean:
        return parseBoolean(text);
    case SoapType::Integer:
        return parseInteger(text);
    case SoapType::Text:
        break;
    }
    return text;
}

// Converts to the type the caller's variable has, as a by-reference argument does.
SoapValue convertLike(const SoapValue& like, const std::string& text) {
    if (std::holds_alternative<bool>(like))
        return parseBoolean(text);
    if (std::holds_alternative<std::int32_t>(like))
        return parseInteger(text);
    return text;
}

std::string lexical(const SoapValue& value, SoapType type) {
    switch (type) {
    case SoapType::Boolean:
        if (auto* b = std::get_if<bool>(&value))
            return *b ? "true" : "false";
        if (auto* i = std::get_if<std::int32_t>(&value))
            return *i != 0 ? "true" : "false";
        return parseBoolean(std::get<std::string>(value)) ? "true" : "false";
    case SoapType::Integer:
        if (auto* i = std::get_if<std::int32_t>(&value))
            return std::to_string(*i);
        if (auto* b = std::get_if<bool>(&value))
            return *b ? "-1" : "0";
        return std::to_string(parseInteger(std::get<std::string>(value)));
    case SoapType::Text:
        break;
    }
    return SoapClient::text(value);
}

// ---- HTTP --------------------------------------------------------------------------------

struct HttpAnswer {
    long status = 0;
    std::string body;
};

size_t appendBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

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

namespace {

std::string escapeAttribute(const std::string& text) {
    std::string out;
    for (char c : xmlEscapeText(text)) {
        if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// The request body, streamed to libcurl: fixed markup and argument texts that are escaped on
// the way, so that a large member document is never copied into a second, larger buffer.
class EnvelopeBody {
public:
    void markup(std::string text) {
        if (!segments_.empty() && !segments_.back().escaped)
            segments_.back().owned += text;
        else
            segments_.push_back({std::move(text), {}, false});
    }
    void escaped(std::string_view text) { segments_.push_back({{}, text, true}); }

    std::size_t size() const {
        std::size_t total = 0;
        for (const auto& s : segments_)
            total += s.escaped ? xmlEscapedLength(s.view) : s.owned.size();
        return total;
    }

    void rewind() {
        segment_ = offset_ = 0;
        pending_.clear();
        pendingOffset_ = 0;
    }

    std::size_t read(char* buffer, std::size_t capacity) {
        std::size_t written = 0;
        while (written < capacity) {
            if (pendingOffset_ < pending_.size()) {
                std::size_t n = std::min(capacity - written, pending_.size() - pendingOffset_);
                std::memcpy(buffer + written, pending_.data() + pendingOffset_, n);
                pendingOffset_ += n;
                written += n;
                continue;
            }
            if (segment_ == segments_.size())
                break;
            const Segment& s = segments_[segment_];
            if (!s.escaped) {
                std::size_t n = std::min(capacity - written, s.owned.size() - offset_);
                std::memcpy(buffer + written, s.owned.data() + offset_, n);
                offset_ += n;
                written += n;
            } else {
                // Escaping may grow a chunk, so it goes through the pending buffer.
                std::size_t n = std::min<std::size_t>(kChunk, s.view.size() - offset_);
                pending_.clear();
                pendingOffset_ = 0;
                appendXmlEscaped(pending_, s.view.substr(offset_, n));
                offset_ += n;
            }
            if (offset_ == (s.escaped ? s.view.size() : s.owned.size())) {
                ++segment_;
                offset_ = 0;
            }
        }
        return written;
    }

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    struct Segment {
        std::string owned;
        std::string_view view;
        bool escaped;
    };
    std::vector<Segment> segments_;
    std::size_t segment_ = 0, offset_ = 0;
    std::string pending_;
    std::size_t pendingOffset_ = 0;
};

size_t readBody(char* buffer, size_t size, size_t count, void* user) {
    return static_cast<EnvelopeBody*>(user)->read(buffer, size * count);
}

int seekBody(void* user, curl_off_t offset, int origin) {
    // libcurl rewinds only to resend the whole request on a fresh connection.
    if (offset != 0 || origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    static_cast<EnvelopeBody*>(user)->rewind();
    return CURL_SEEKFUNC_OK;
}

} // namespace

// ---- client ------------------------------------------------------------------------------

struct SoapClient::Impl {
    long timeoutMs;
    std::string caFile;
    CURL* curl = nullptr;
    bool initialised = false;
    std::vector<SoapOperation> operations;

    ~Impl() {
        if (curl)
            curl_easy_cleanup(curl);
    }

    CURL* handle() {
        if (!curl) {
            initCurlOnce();
            curl = curl_easy_init();
            if (!curl)
                throw SoapError(kErrTransportBase + CURLE_FAILED_INIT, "libcurl could not start");
        }
        curl_easy_reset(curl);
        return curl;
    }

    HttpAnswer exchange(const std::string& url, EnvelopeBody* body, const std::string& soapAction) {
        CURL* c = handle();
        HttpAnswer answer;
        char errorText[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer.body);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.empty())
            curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
        curl_slist* headers = nullptr;
        if (body) {
            headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
            std::string action = "SOAPAction: \"" + soapAction + "\"";
            headers = curl_slist_append(headers, action.c_str());
            headers = curl_slist_append(headers, "Expect:");
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            curl_easy_setopt(c, CURLOPT_READFUNCTION, readBody);
            curl_easy_setopt(c, CURLOPT_READDATA, body);
            curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, seekBody);
            curl_easy_setopt(c, CURLOPT_SEEKDATA, body);
            curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        }
        CURLcode rc = curl_easy_perform(c);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        if (rc != CURLE_OK) {
            std::string description = curl_easy_strerror(rc);
            if (errorText[0])
                description += std::string(" (") + errorText + ")";
            throw SoapError(kErrTransportBase + rc, description);
        }
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
        return answer;
    }
};

SoapClient::SoapClient(long timeoutMs, std::string caFile) : impl_(std::make_unique<Impl>()) {
    impl_->timeoutMs = timeoutMs;
    impl_->caFile = std::move(caFile);
}

SoapClient::~SoapClient() = default;

void SoapClient::initialise(const std::string& wsdlUrl) {
    impl_->initialised = false;
    impl_->operations.clear();
    HttpAnswer answer = impl_->exchange(wsdlUrl, nullptr, {});
    if (answer.status != 200)
        throw SoapError(answer.status,
                        "WSDL could not be read: HTTP status " + std::to_string(answer.status));
    auto operations = readWsdl(answer.body);
    // A service behind a TLS front end often publishes its plain address; the password must
    // not leave by a weaker road than the one the WSDL came by.
    if (startsWithIgnoreCase(wsdlUrl, "https://"))
        for (auto& op : operations)
            if (startsWithIgnoreCase(op.endpoint, "http://"))
                op.endpoint = "https://" + op.endpoint.substr(7);
    impl_->operations = std::move(operations);
    impl_->initialised = true;
}

bool SoapClient::initialised() const {
    return impl_->initialised;
}

long SoapClient::timeoutMs() const {
    return impl_->timeoutMs;
}

const SoapOperation* SoapClient::operation(const std::string& name) const {
    for (const auto& op : impl_->operations)
        if (op.name == name)
            return &op;
    return nullptr;
}

std::string SoapClient::text(const SoapValue& value) {
    if (auto* s = std::get_if<std::string>(&value))
        return *s;
    if (auto* b = std::get_if<bool>(&value))
        return *b ? "True" : "False";
    return std::to_string(std::get<std::int32_t>(value));
}

SoapValue SoapClient::call(const std::string& operationName, std::vector<SoapArg>& args) {
    if (!impl_->initialised)
        throw SoapError(kErrNotInitialised, "SOAP client is not initialised");
    const SoapOperation* op = operation(operationName);
    if (!op)
        throw SoapError(kErrUnknownOperation,
                        "Object doesn't support this property or method: " + operationName);
    if (args.size() != op->inputs.size())
        throw SoapError(kErrArgumentCount,
                        "Wrong number of arguments or invalid property assignment");

    // Converted texts of non-text arguments live here while the body is streamed.
    std::vector<std::string> converted(args.size());
    EnvelopeBody request;
    request.markup("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                   "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                   "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>");
    const std::string ns = escapeAttribute(op->elementNamespace);
    const std::string wrapper =
        op->qualifiedChildren ? op->requestElement : "m:" + op->requestElement;
    request.markup("<" + wrapper + (op->qualifiedChildren ? " xmlns=\"" : " xmlns:m=\"") + ns +
                   "\">");
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& param = op->inputs[i];
        request.markup("<" + param.name + ">");
        if (param.type == SoapType::Text && std::holds_alternative<std::string>(args[i].value)) {
            request.escaped(std::get<std::string>(args[i].value));
        } else {
            converted[i] = lexical(args[i].value, param.type);
            request.escaped(converted[i]);
        }
        request.markup("</" + param.name + ">");
    }
    request.markup("</" + wrapper + "></soap:Body></soap:Envelope>");

    HttpAnswer answer = impl_->exchange(op->endpoint, &request, op->soapAction);

    pugi::xml_document doc;
    auto parsed = doc.load_buffer_inplace(answer.body.data(), answer.body.size());
    pugi::xml_node body;
    if (parsed) {
        auto envelopeNode = doc.document_element();
        if (localName(envelopeNode.name()) == "Envelope")
            body = childByLocalName(envelopeNode, "Body");
    }
    pugi::xml_node first = firstElement(body);
    if (first && localName(first.name()) == "Fault")
        throw SoapError(answer.status, faultDescription(first));
    if (answer.status != 200)
        throw SoapError(answer.status, "HTTP status " + std::to_string(answer.status));
    if (!parsed)
        throw SoapError(kErrMalformed, std::string("Answer is not well-formed XML: ") +
                                           parsed.description() + " at offset " +
                                           std::to_string(parsed.offset));
    if (!body)
        throw SoapError(kErrMalformed, "Answer is not a SOAP envelope");
    pugi::xml_node response = childByLocalName(body, op->responseElement);
    if (!response)
        throw SoapError(kErrMalformed, "Answer has no " + op->responseElement + " element");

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
    for (const auto& out : op->outputs) {
        bool isInput = std::any_of(op->inputs.begin(), op->inputs.end(),
                                   [&](const SoapParameter& p) { return p.name == out.name; });
        if (isInput)
            continue;
        auto text = valueOf(out.name);
        if (!text && out.type != SoapType::Text)
            typeMismatch();
        result = fromText(text.value_or(""), out.type);
        break;
    }
    // Every conversion first, so that a bad value leaves all arguments as they were.
    std::vector<std::optional<SoapValue>> returned(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!args[i].byRef)
            continue;
        if (auto text = valueOf(op->inputs[i].name))
            returned[i] = convertLike(args[i].value, *text);
    }
    for (std::size_t i = 0; i < args.size(); ++i)
        if (returned[i])
            args[i].value = std::move(*returned[i]);
    return result;
}

} // namespace tolvex
