/*
 * Fakes a SOAP web service on cpp-httplib with a fixed table of three operations. A GET with ?wsdl
 * returns a WSDL generated from that table, and a POST is parsed with pugixml, recorded and
 * answered as the current SoapScript says. Tests edit the script and read recorded calls through
 * methods that take one mutex, which the handler threads share. Handlers copy the script under
 * that lock, so an edit applies from the next request on. The constructor binds, starts
 * listen_after_bind on its own thread and waits until it runs; stop(), also run by the destructor,
 * ends it. Scripted behaviours include faults, HTTP errors, broken XML, padded bodies and a
 * connection dropped halfway through an answer.
 */
#include "SoapServiceDouble.h"

#include <httplib.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>

namespace tolvex::testing {
namespace {

constexpr const char* kServiceName = "WebService_TolvexUpload_vb6";
constexpr const char* kPath = "/WebService_TolvexUpload_vb6.asmx";
constexpr const char* kNamespace = "http://tolvex.example.com/webservices/";

// resultType is the schema type of the <name>Result element. params are in request order, and
// those with the third field true also come back in the response.
struct OperationInfo {
    const char* name;
    const char* resultType;
    std::vector<ServiceParameter> params;
};

// A function-local static, built on first use.
const std::vector<OperationInfo>& operations() {
    static const std::vector<OperationInfo> ops = {
        {"QarinSoap_IsConnInfo", "s:string", {{"strConn", "s:string", false}}},
        {"QarinSoap_CertifyMInfo",
         "s:string",
         {{"strUserID", "s:string", false}, {"strUserPW", "s:string", false}}},
        {"QarinSoap_UploadM",
         "s:boolean",
         {{"strUserID", "s:string", true},
          {"strGroupName", "s:string", true},
          {"strXmlData", "s:string", false},
          {"bRegister", "s:boolean", false},
          {"bOverwrite", "s:boolean", false},
          {"nTotalCount", "s:int", true},
          {"nDupCount", "s:int", true},
          {"nSuccessCount", "s:int", true},
          {"nFailCount", "s:int", true},
          {"bTestMode", "s:boolean", false},
          {"nEtcCount", "s:int", true},
          {"strResultCode", "s:string", true}}},
    };
    return ops;
}

// Returns nullptr for a name not in the table.
const OperationInfo* findOperation(const std::string& name) {
    for (const auto& op : operations())
        if (name == op.name)
            return &op;
    return nullptr;
}

// Only these five characters are replaced. A carriage return becomes a character reference because
// an XML parser would otherwise turn a literal CR into a line feed.
std::string escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// String parameters get minOccurs 0 and all other types 1. For example, {"bRegister", "s:boolean"}
// with suffix "X" gives name="bRegisterX" minOccurs="1".
std::string schemaElement(const ServiceParameter& p, const std::string& suffix) {
    const bool isString = p.type == "s:string";
    return std::string("<s:element minOccurs=\"") + (isString ? "0" : "1") +
           "\" maxOccurs=\"1\" name=\"" + p.name + suffix + "\" type=\"" + p.type + "\" />";
}

// parameterSuffix is added to every parameter name but not to the Result element. Operations in
// wsdlOmits are left out of every section. location comes from the request's Host header, so it is
// escaped.
std::string buildWsdl(const std::string& location, const SoapScript& script) {
    const std::string& sfx = script.parameterSuffix;
    std::ostringstream w;
    w << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      << "<wsdl:definitions xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
         "xmlns:tm=\"http://microsoft.com/wsdl/mime/textMatching/\" "
         "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\" "
         "xmlns:mime=\"http://schemas.xmlsoap.org/wsdl/mime/\" xmlns:tns=\""
      << kNamespace
      << "\" xmlns:s=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:soap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\" "
         "xmlns:http=\"http://schemas.xmlsoap.org/wsdl/http/\" targetNamespace=\""
      << kNamespace << "\" xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\">\r\n";
    // published keeps the table's order, so every section lists operations alike.
    std::vector<const OperationInfo*> published;
    for (const auto& op : operations())
        if (!script.wsdlOmits.count(op.name))
            published.push_back(&op);

    w << "  <wsdl:types>\r\n    <s:schema elementFormDefault=\""
      << (script.unqualifiedElements ? "unqualified" : "qualified") << "\" targetNamespace=\""
      << kNamespace << "\">\r\n";
    for (auto* op : published) {
        w << "      <s:element name=\"" << op->name << "\">\r\n        <s:complexType>\r\n"
          << "          <s:sequence>\r\n";
        for (const auto& p : op->params)
            w << "            " << schemaElement(p, sfx) << "\r\n";
        w << "          </s:sequence>\r\n        </s:complexType>\r\n      </s:element>\r\n";
        // The response element lists Result first, then the by-reference parameters in table
        // order.
        w << "      <s:element name=\"" << op->name << "Response\">\r\n"
          << "        <s:complexType>\r\n          <s:sequence>\r\n            "
          << schemaElement({std::string(op->name) + "Result", op->resultType, false}, "") << "\r\n";
        for (const auto& p : op->params)
            if (p.byRef)
                w << "            " << schemaElement(p, sfx) << "\r\n";
        w << "          </s:sequence>\r\n        </s:complexType>\r\n      </s:element>\r\n";
    }
    w << "    </s:schema>\r\n  </wsdl:types>\r\n";
    for (auto* op : published) {
        w << "  <wsdl:message name=\"" << op->name
          << "SoapIn\">\r\n    <wsdl:part name=\"parameters\" element=\"tns:" << op->name
          << "\" />\r\n  </wsdl:message>\r\n";
        w << "  <wsdl:message name=\"" << op->name
          << "SoapOut\">\r\n    <wsdl:part name=\"parameters\" element=\"tns:" << op->name
          << "Response\" />\r\n  </wsdl:message>\r\n";
    }
    w << "  <wsdl:portType name=\"" << kServiceName << "Soap\">\r\n";
    for (auto* op : published)
        w << "    <wsdl:operation name=\"" << op->name
          << "\">\r\n      <wsdl:input message=\"tns:" << op->name
          << "SoapIn\" />\r\n      <wsdl:output message=\"tns:" << op->name
          << "SoapOut\" />\r\n    </wsdl:operation>\r\n";
    w << "  </wsdl:portType>\r\n";
    // kind[4] is '1' for "soap12" and the terminating '\0' for "soap", which picks the binding's
    // name suffix.
    for (const char* kind : {"soap", "soap12"}) {
        const std::string binding = std::string(kServiceName) + (kind[4] ? "Soap12" : "Soap");
        w << "  <wsdl:binding name=\"" << binding << "\" type=\"tns:" << kServiceName
          << "Soap\">\r\n"
          << "    <" << kind
          << ":binding transport=\"http://schemas.xmlsoap.org/soap/http\" />\r\n";
        for (auto* op : published)
            w << "    <wsdl:operation name=\"" << op->name << "\">\r\n      <" << kind
              << ":operation soapAction=\"" << kNamespace << op->name
              << "\" style=\"document\" />\r\n      <wsdl:input>\r\n        <" << kind
              << ":body use=\"literal\" />\r\n      </wsdl:input>\r\n      <wsdl:output>\r\n       "
                 " <"
              << kind
              << ":body use=\"literal\" />\r\n      </wsdl:output>\r\n    </wsdl:operation>\r\n";
        w << "  </wsdl:binding>\r\n";
    }
    // The service has two ports, one per binding, both at the same location.
    w << "  <wsdl:service name=\"" << kServiceName << "\">\r\n"
      << "    <wsdl:port name=\"" << kServiceName << "Soap\" binding=\"tns:" << kServiceName
      << "Soap\">\r\n      <soap:address location=\"" << escape(location)
      << "\" />\r\n    </wsdl:port>\r\n"
      << "    <wsdl:port name=\"" << kServiceName << "Soap12\" binding=\"tns:" << kServiceName
      << "Soap12\">\r\n      <soap12:address location=\"" << escape(location)
      << "\" />\r\n    </wsdl:port>\r\n  </wsdl:service>\r\n</wsdl:definitions>";
    return w.str();
}

// Drops a namespace prefix: "soap:Body" gives "Body", and a name without a colon comes back whole.
std::string_view localName(std::string_view qname) {
    auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// Returns a null node when no element matches. Iterating a null node's children yields nothing, so
// a missing Body later leaves the wrapper empty.
pugi::xml_node childByLocalName(pugi::xml_node parent, std::string_view local) {
    for (auto child : parent.children())
        if (child.type() == pugi::node_element && localName(child.name()) == local)
            return child;
    return {};
}

std::string envelope(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>" +
           inner + "</soap:Body></soap:Envelope>";
}

// Always carries faultcode soap:Server; the fault text is escaped.
std::string faultEnvelope(const std::string& faultString) {
    return envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" +
                    escape(faultString) + "</faultstring><detail /></soap:Fault>");
}

// An XML text with blanks after its declaration, made piece by piece as it is sent.
struct PaddedText {
    std::string head, tail;
    std::size_t padding = 0;

    std::size_t size() const { return head.size() + padding + tail.size(); }

    // Up to 64 KiB from offset on.
    std::string piece(std::size_t offset) const {
        // Example: with a 38-byte head, padding 100000 and a 500-byte tail, size is 100538.
        // piece(65536) gives 34502 blanks followed by the whole tail.
        const std::size_t end = std::min(size(), offset + 65536);
        std::string out;
        for (std::size_t at = offset; at < end;) {
            std::size_t n;
            if (at < head.size()) {
                n = std::min(end, head.size()) - at;
                out.append(head, at, n);
            } else if (at < head.size() + padding) {
                n = std::min(end, head.size() + padding) - at;
                out.append(n, ' ');
            } else {
                n = end - at;
                out.append(tail, at - head.size() - padding, n);
            }
            at += n;
        }
        return out;
    }
};

void setPaddedContent(httplib::Response& res, const std::string& text, std::size_t padding,
                      const SoapScript& script) {
    auto padded = std::make_shared<PaddedText>();
    // The split falls just after the XML declaration's "?>", and both buildWsdl and envelope begin
    // with one.
    const std::size_t split = text.find("?>") + 2;
    padded->head = text.substr(0, split);
    padded->tail = text.substr(split);
    padded->padding = padding;
    const char* type = "text/xml; charset=utf-8";
    // The length announced is the padded size, but only head and tail are sent, because padding is
    // zeroed after the size is taken. Any later call returns false, so the client gets fewer bytes
    // than announced and the connection ends.
    if (script.paddingAnnouncedOnly) {
        const std::size_t size = padded->size();
        padded->padding = 0;
        res.set_content_provider(size, type,
                                 [padded](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset > 0)
                                         return false; // the rest never comes
                                     const std::string piece = padded->piece(0);
                                     return sink.write(piece.data(), piece.size());
                                 });
        return;
    }
    if (!script.paddingChunked) {
        // httplib asks again with growing offsets until the announced size has been written,
        // taking up to 64 KiB per call.
        res.set_content_provider(padded->size(), type,
                                 [padded](size_t offset, size_t, httplib::DataSink& sink) {
                                     const std::string piece = padded->piece(offset);
                                     return sink.write(piece.data(), piece.size());
                                 });
        return;
    }
    // With no length announced, the end is signalled by done() once the offset passes the size.
    res.set_chunked_content_provider(type, [padded](size_t offset, httplib::DataSink& sink) {
        if (offset >= padded->size()) {
            sink.done();
            return true;
        }
        const std::string piece = padded->piece(offset);
        return sink.write(piece.data(), piece.size());
    });
}

} // namespace

// Gives the first argument with that name, or an empty string. hasArgument tells an empty value
// apart from a missing one.
std::string RecordedCall::argument(const std::string& name) const {
    for (const auto& [key, value] : arguments)
        if (key == name)
            return value;
    return {};
}

bool RecordedCall::hasArgument(const std::string& name) const {
    for (const auto& arg : arguments)
        if (arg.first == name)
            return true;
    return false;
}

// Returns copies of an operation's parameters with the suffix added, or an empty vector for an
// unknown operation.
std::vector<ServiceParameter> SoapServiceDouble::parameters(const std::string& operation,
                                                            const std::string& suffix) {
    std::vector<ServiceParameter> out;
    if (auto* op = findOperation(operation))
        for (auto p : op->params) {
            p.name += suffix;
            out.push_back(p);
        }
    return out;
}

// Never throws: when parsing fails, error gets pugixml's description and parsed stays false.
// Processing instructions and the declaration are kept as text, a declaration as "xml
// version='1.0' …" built from its attributes. Each Record child of the root becomes one row of
// element texts. columnNamesInOrder is cleared when the n-th field of any record is not named
// Column<n>, counting from Column0.
ReceivedMembers parseMemberDocument(const std::string& text) {
    ReceivedMembers members;
    members.text = text;
    pugi::xml_document doc;
    auto result = doc.load_buffer(text.data(), text.size(),
                                  pugi::parse_default | pugi::parse_pi | pugi::parse_declaration);
    if (!result) {
        members.error = result.description();
        return members;
    }
    for (auto node : doc.children()) {
        if (node.type() == pugi::node_pi)
            members.processingInstructions.push_back(std::string(node.name()) + " " + node.value());
        if (node.type() == pugi::node_declaration) {
            std::string pi = node.name();
            for (auto a : node.attributes())
                pi += std::string(" ") + a.name() + "='" + a.value() + "'";
            members.processingInstructions.push_back(pi);
        }
    }
    auto root = doc.document_element();
    members.rootName = root.name();
    // Only direct children of the root named exactly Record are read; other nodes there are
    // ignored.
    for (auto record : root.children("Record")) {
        std::vector<std::string> fields;
        for (auto field : record.children()) {
            if (field.type() != pugi::node_element)
                continue;
            if (std::string(field.name()) != "Column" + std::to_string(fields.size()))
                members.columnNamesInOrder = false;
            fields.emplace_back(field.text().get());
        }
        members.records.push_back(std::move(fields));
    }
    members.parsed = true;
    return members;
}

// Holds the server behind a pointer so that either a plain Server or an SSLServer fits.
struct SoapServiceDouble::Server {
    std::unique_ptr<httplib::Server> http;
};

struct SoapServiceHandlers {
    SoapServiceDouble& self;

    // Every GET is counted, including those answered with 404.
    void wsdl(const httplib::Request& req, httplib::Response& res) {
        SoapScript script;
        {
            std::lock_guard lock(self.mutex_);
            ++self.wsdlFetches_;
            script = self.script_;
        }
        // The query is accepted either as a parsed parameter or as literal text in the target.
        if (!req.has_param("wsdl") && req.target.find("?wsdl") == std::string::npos) {
            res.status = 404;
            return;
        }
        if (!script.wsdlAvailable) {
            res.status = 404;
            res.set_content("<html><body>Not Found</body></html>", "text/html");
            return;
        }
        std::string host = req.get_header_value("Host");
        // The location repeats the Host the client used. It says https only when TLS is on and
        // publishPlainHttp is off.
        std::string location =
            (self.tls_ && !script.publishPlainHttp ? "https://" : "http://") + host + kPath;
        if (script.wsdlPadding > 0)
            setPaddedContent(res, buildWsdl(location, script), script.wsdlPadding, script);
        else
            res.set_content(buildWsdl(location, script), "text/xml; charset=utf-8");
    }

    void post(const httplib::Request& req, httplib::Response& res) {
        // One copy per request, so a concurrent script edit cannot change this answer partway
        // through.
        SoapScript script = self.script();
        RecordedCall call;
        call.soapAction = req.get_header_value("SOAPAction");
        call.contentType = req.get_header_value("Content-Type");
        if (script.keepRawBodies)
            call.rawBody = req.body;

        pugi::xml_document doc;
        pugi::xml_node wrapper;
        // The Body is found by local name, so any prefix works. Its first element child is taken
        // as the operation wrapper, and unparsable XML or a missing wrapper gives a 400 fault.
        if (doc.load_buffer(req.body.data(), req.body.size())) {
            auto body = childByLocalName(doc.document_element(), "Body");
            for (auto child : body.children())
                if (child.type() == pugi::node_element) {
                    wrapper = child;
                    break;
                }
        }
        if (!wrapper) {
            res.status = 400;
            res.set_content(faultEnvelope("Request is not a SOAP envelope"),
                            "text/xml; charset=utf-8");
            return;
        }
        call.operation = std::string(localName(wrapper.name()));
        // Arguments keep document order and are keyed by local name. text() gives the element's
        // first text child, or an empty string.
        for (auto arg : wrapper.children())
            if (arg.type() == pugi::node_element)
                call.arguments.emplace_back(std::string(localName(arg.name())), arg.text().get());
        const std::string& sfx = script.parameterSuffix;
        // Only an upload carries a member document, found under the suffixed parameter name.
        if (call.operation == "QarinSoap_UploadM")
            call.members = parseMemberDocument(call.argument("strXmlData" + sfx));

        std::function<void(const RecordedCall&)> callback;
        {
            std::lock_guard lock(self.mutex_);
            self.calls_.push_back(call);
            callback = self.onCall_;
        }
        // The callback runs after the lock is released, so it may call calls() or script() without
        // deadlocking on the non-recursive mutex.
        if (callback)
            callback(call);

        // The delay is slept in 10 ms steps and ends early once stop() sets stopping_. For
        // example, delayMs 25 sleeps three times, 30 ms in all.
        for (int waited = 0; waited < script.delayMs && !self.stopping_; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

        const OperationInfo* op = findOperation(call.operation);
        // Unknown operations and operations left out of the WSDL get the same 500 fault naming the
        // SOAPAction header.
        if (!op || script.wsdlOmits.count(call.operation)) {
            res.status = 500;
            res.set_content(faultEnvelope("Server did not recognize the value of HTTP Header "
                                          "SOAPAction: " +
                                          call.soapAction + "."),
                            "text/xml; charset=utf-8");
            return;
        }
        auto behaviour = SoapBehaviour::Answer;
        // Operations without an entry in behaviour are answered normally.
        if (auto it = script.behaviour.find(call.operation); it != script.behaviour.end())
            behaviour = it->second;
        const bool wrong = behaviour == SoapBehaviour::WrongType;

        std::vector<std::pair<std::string, std::string>> outputs;
        const std::string resultName = std::string(op->name) + "Result";
        if (call.operation == "QarinSoap_IsConnInfo") {
            outputs.emplace_back(resultName, script.connAnswer);
        } else if (call.operation == "QarinSoap_CertifyMInfo") {
            // Sign-in answers are looked up by the pair of user id and password; any other pair
            // gets signInDefault.
            auto key =
                std::make_pair(call.argument("strUserID" + sfx), call.argument("strUserPW" + sfx));
            auto found = script.signInAnswers.find(key);
            outputs.emplace_back(resultName, found != script.signInAnswers.end()
                                                 ? found->second
                                                 : script.signInDefault);
        } else {
            std::int32_t accepted = script.acceptedCount, refused = script.refusedCount;
            // When acceptAllRecords is set, the accepted count is the number of records parsed,
            // which is 0 when the member document did not parse.
            if (script.acceptAllRecords) {
                accepted = static_cast<std::int32_t>(call.members.records.size());
                refused = 0;
            }
            // WrongType puts text where the WSDL promises numbers or a boolean.
            auto number = [&](std::int32_t n) {
                return wrong ? std::string("many") : std::to_string(n);
            };
            outputs.emplace_back(resultName, wrong                 ? "maybe"
                                             : script.uploadResult ? "true"
                                                                   : "false");
            // A non-empty echoedUserId replaces the user id the request sent.
            outputs.emplace_back("strUserID" + sfx, script.echoedUserId.empty()
                                                        ? call.argument("strUserID" + sfx)
                                                        : script.echoedUserId);
            outputs.emplace_back("strGroupName" + sfx, call.argument("strGroupName" + sfx));
            outputs.emplace_back("nTotalCount" + sfx, number(script.firstCount));
            outputs.emplace_back("nDupCount" + sfx, number(script.secondCount));
            outputs.emplace_back("nSuccessCount" + sfx, number(accepted));
            outputs.emplace_back("nFailCount" + sfx, number(refused));
            outputs.emplace_back("nEtcCount" + sfx, number(script.thirdCount));
            outputs.emplace_back("strResultCode" + sfx, script.uploadResultCode);
        }
        // A reversed order puts the by-reference outputs before the Result element.
        if (script.reverseResponseOrder)
            std::reverse(outputs.begin(), outputs.end());
        // The response element uses the service namespace as its default namespace, and every
        // value is escaped.
        std::string inner = std::string("<") + op->name + "Response xmlns=\"" + kNamespace + "\">";
        for (const auto& [name, value] : outputs)
            inner += "<" + name + ">" + escape(value) + "</" + name + ">";
        inner += std::string("</") + op->name + "Response>";
        std::string answer = envelope(inner);

        switch (behaviour) {
        case SoapBehaviour::Answer:
        case SoapBehaviour::WrongType:
            res.set_content(answer, "text/xml; charset=utf-8");
            break;
        case SoapBehaviour::Padded:
            setPaddedContent(res, answer, script.answerPadding, script);
            break;
        case SoapBehaviour::Fault:
            res.status = 500;
            res.set_content(faultEnvelope(script.faultQuotesRequest
                                              ? script.faultString + " " + req.body
                                              : script.faultString),
                            "text/xml; charset=utf-8");
            break;
        case SoapBehaviour::HttpError:
            res.status = 503;
            res.set_content("<html><body>Service Unavailable</body></html>", "text/html");
            break;
        case SoapBehaviour::MalformedXml:
            res.set_content("<soap:Envelope><soap:Body><Answer>&&</Body>",
                            "text/xml; charset=utf-8");
            break;
        case SoapBehaviour::TruncatedXml:
            // The length matches the half that is sent, so the HTTP message is complete but its
            // XML is cut off.
            res.set_content(answer.substr(0, answer.size() / 2), "text/xml; charset=utf-8");
            break;
        case SoapBehaviour::CloseConnection: {
            // The full length is announced, but only the first half is written. The next call
            // returns false, which drops the connection mid-body.
            auto half = std::make_shared<std::string>(answer.substr(0, answer.size() / 2));
            res.set_content_provider(
                answer.size(), "text/xml; charset=utf-8",
                [half](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset == 0) {
                        sink.write(half->data(), half->size());
                        return true;
                    }
                    return false; // the rest never comes: the connection is dropped
                });
            break;
        }
        }
    }
};

SoapServiceDouble::SoapServiceDouble() : SoapServiceDouble(Options{}) {}

SoapServiceDouble::SoapServiceDouble(const Options& options)
    : server_(std::make_unique<Server>()), bindAddress_(options.bindAddress) {
    // TLS is used only when both a certificate file and a key file are given.
    tls_ = !options.certFile.empty() && !options.keyFile.empty();
    if (tls_)
        server_->http =
            std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
    else
        server_->http = std::make_unique<httplib::Server>();
    auto& http = *server_->http;
    if (!http.is_valid())
        throw std::runtime_error("SOAP service double: server could not be set up");
    // A high limit lets one kept-alive connection carry many requests.
    http.set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes; without this a small answer waits for the
    // client's delayed acknowledgement.
    http.set_tcp_nodelay(true);
    // An idle kept-alive connection holds stop() back for this long.
    http.set_keep_alive_timeout(1);
    // A fresh handler object is made per request, so all shared state lives in the double itself,
    // behind mutex_.
    http.Get(kPath, [this](const httplib::Request& req, httplib::Response& res) {
        SoapServiceHandlers{*this}.wsdl(req, res);
    });
    http.Post(kPath, [this](const httplib::Request& req, httplib::Response& res) {
        SoapServiceHandlers{*this}.post(req, res);
    });
    // Port 0 asks for any free port, which httplib reports back as the bound port.
    if (options.port == 0) {
        port_ = http.bind_to_any_port(options.bindAddress);
    } else {
        port_ = options.port;
        if (!http.bind_to_port(options.bindAddress, options.port))
            port_ = -1;
    }
    if (port_ <= 0)
        throw std::runtime_error("SOAP service double: cannot listen on " + options.bindAddress +
                                 ":" + std::to_string(options.port));
    // The thread captures a reference to the server, which server_ keeps alive until stop() has
    // joined the thread.
    thread_ = std::thread([&http] { http.listen_after_bind(); });
    // Waiting for is_running means requests sent right after construction find the server
    // listening.
    while (!http.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

SoapServiceDouble::~SoapServiceDouble() {
    stop();
}

void SoapServiceDouble::stop() {
    // Set before stopping the server so that handlers still in their delay loop finish early.
    stopping_ = true;
    if (server_ && server_->http)
        server_->http->stop();
    if (thread_.joinable())
        thread_.join();
}

std::string SoapServiceDouble::hostSetting() const {
    return (tls_ ? "https://" : "") + bindAddress_ + ":" + std::to_string(port_);
}

std::string SoapServiceDouble::wsdlUrl() const {
    return (tls_ ? "" : "http://") + hostSetting() + kPath + "?wsdl";
}

// edit runs while the mutex is held, so it must not call other methods of this double.
void SoapServiceDouble::script(const std::function<void(SoapScript&)>& edit) {
    std::lock_guard lock(mutex_);
    edit(script_);
}

SoapScript SoapServiceDouble::script() const {
    std::lock_guard lock(mutex_);
    return script_;
}

std::vector<RecordedCall> SoapServiceDouble::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<RecordedCall> SoapServiceDouble::calls(const std::string& operation) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedCall> out;
    for (const auto& call : calls_)
        if (call.operation == operation)
            out.push_back(call);
    return out;
}

int SoapServiceDouble::wsdlFetches() const {
    std::lock_guard lock(mutex_);
    return wsdlFetches_;
}

// Clears the recorded calls and the WSDL count; the script and the onCall callback stay as they
// are.
void SoapServiceDouble::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    wsdlFetches_ = 0;
}

void SoapServiceDouble::onCall(std::function<void(const RecordedCall&)> callback) {
    std::lock_guard lock(mutex_);
    onCall_ = std::move(callback);
}

} // namespace tolvex::testing
