/*
 * Posts SOAP 1.1 requests over HTTP(S) with libcurl and turns transport failures into SoapError
 * numbers. initialise fetches the WSDL through Impl::exchange, reads its operations and keeps
 * them. call then looks up an operation and builds its envelope as an EnvelopeBody of markup and
 * escaped argument segments. readBody streams that body to libcurl while appendBody collects the
 * answer up to a byte limit. One curl handle is created on first use and reused, reset before each
 * exchange, and each exchange blocks until the answer or the time-out before readSoapAnswer
 * interprets it.
 */
#include "service/SoapClient.h"

#include "core/XmlText.h"
#include "service/SoapAnswer.h"
#include "service/SoapErrorNumbers.h"
#include "service/SoapValues.h"
#include "service/SoapWsdl.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace tolvex {
namespace {

using namespace soap_errors;

// curl_global_init must run before the first easy handle is made; call_once runs it on the first
// handle() of any client in the process, even when several threads get there together.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool startsWithIgnoreCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// ---- HTTP --------------------------------------------------------------------------------

struct HttpAnswer {
    // Stays 0 until the transfer succeeds and the response code is read.
    long status = 0;
    std::string body;
    // Set from the exchange's limit. body.size() never passes it, so the subtraction in appendBody
    // cannot wrap.
    std::size_t limit = 0;
    // Tells the over-limit stop apart from other write failures, which libcurl reports alike as
    // CURLE_WRITE_ERROR.
    bool overLimit = false;
};

// Keeps the body up to the answer's limit; a short count past it stops the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* user) {
    auto* answer = static_cast<HttpAnswer*>(user);
    const std::size_t n = size * count;
    // Compared against the room left rather than body.size() + n, so the sum cannot overflow.
    // Example: limit 10, 8 bytes held, a chunk of 3 gives 3 > 2, so nothing is appended and
    // returning 0 makes libcurl abort.
    if (n > answer->limit - answer->body.size()) {
        answer->overLimit = true;
        return 0;
    }
    answer->body.append(data, n);
    return n;
}

// Our element-content style, with the quote that closes the attribute's value escaped.
constexpr XmlEscapeStyle kAttributeStyle{.quote = "&quot;"};

// The request body, streamed to libcurl: fixed markup and argument texts that are escaped
// straight into libcurl's buffer, so that a large member document is never copied.
class EnvelopeBody {
public:
    // Consecutive markup joins into one owned segment, so the envelope's many tags become few
    // segments; an escaped segment in between starts a new one.
    void markup(std::string text) {
        if (!segments_.empty() && !segments_.back().escaped)
            segments_.back().owned += text;
        else
            segments_.push_back({std::move(text), {}, 0, false});
    }
    // Measures the escaped length now, because size() must know it before any byte is sent.
    void escaped(std::string_view text) { escaped(text, xmlEscapedLength(text)); }
    // A text whose escaped length is known already.
    void escaped(std::string_view text, std::size_t escapedLength) {
        // Only the view is kept, so the text must outlive the transfer; this is why call keeps
        // converted texts in a vector that lives until exchange returns.
        segments_.push_back({{}, text, escapedLength, true});
    }

    // Gives the length that exchange declares to libcurl. It equals what read yields only if each
    // escaped segment's escapedLength matches what escapeInto writes for its text.
    std::size_t size() const {
        std::size_t total = 0;
        for (const auto& s : segments_)
            total += s.escaped ? s.escapedLength : s.owned.size();
        return total;
    }

    // Moves back to the first byte without touching the segments, so a resend repeats exactly the
    // same bytes.
    void rewind() {
        segment_ = offset_ = carryOffset_ = 0;
        carry_ = {};
    }

    // Fills up to capacity and returns the count; a return of 0 tells libcurl the body has ended.
    // A pending entity tail is written before anything else, so an escape split across two buffers
    // comes out whole and in order.
    std::size_t read(char* buffer, std::size_t capacity) {
        char* out = buffer;
        char* const end = buffer + capacity;
        while (out != end) {
            if (carryOffset_ < carry_.size()) {
                // The rest of an entity that did not fit at the end of the last buffer.
                const std::size_t n =
                    std::min<std::size_t>(end - out, carry_.size() - carryOffset_);
                std::memcpy(out, carry_.data() + carryOffset_, n);
                out += n;
                carryOffset_ += n;
                continue;
            }
            // All segments and any carry are done: the loop ends with a short buffer now, or 0 on
            // the next call.
            if (segment_ == segments_.size())
                break;
            const Segment& s = segments_[segment_];
            if (!s.escaped) {
                const std::size_t n = std::min<std::size_t>(end - out, s.owned.size() - offset_);
                std::memcpy(out, s.owned.data() + offset_, n);
                out += n;
                offset_ += n;
            } else {
                // escapeInto advances offset_ itself and returns either with the text consumed or
                // with out at end.
                out = escapeInto(out, end, s.view);
            }
            // A segment ends only when all its input is consumed; a half-written last entity is
            // already held in carry_, so moving on here keeps the bytes in order.
            if (offset_ == (s.escaped ? s.view.size() : s.owned.size())) {
                ++segment_;
                offset_ = 0;
            }
        }
        return static_cast<std::size_t>(out - buffer);
    }

private:
    struct Segment {
        std::string owned;
        std::string_view view;
        // Meaningful only when escaped is set.
        std::size_t escapedLength;
        bool escaped;
    };

    // Escapes from offset_ on as much as fits before end.
    char* escapeInto(char* out, char* end, std::string_view text) {
        // The table is indexed by byte value; each entry holds an expansion and its length, copied
        // as 8 bytes at a time.
        const auto& table = xmlExpansions();
        const char* in = text.data() + offset_;
        const char* const inEnd = text.data() + text.size();
        while (in != inEnd && out != end) {
            // Whole words while the longest expansion fits with its padding.
            const std::size_t wide = static_cast<std::size_t>(end - out) / 8;
            if (wide > 0) {
                const char* const wideEnd = in + std::min<std::size_t>(wide, inEnd - in);
                // Bytes copied past e.length are padding: the next entry overwrites them, or they
                // lie beyond the count read returns.
                for (; in != wideEnd; ++in) {
                    const XmlExpansion& e = table[static_cast<unsigned char>(*in)];
                    std::memcpy(out, &e, 8);
                    out += e.length;
                }
                continue;
            }
            // With fewer than 8 bytes left, bytes are taken one at a time and only what fits is
            // copied.
            const XmlExpansion& e = table[static_cast<unsigned char>(*in++)];
            const std::size_t n = std::min<std::size_t>(e.length, end - out);
            std::memcpy(out, e.bytes, n);
            out += n;
            if (n < e.length) {
                // carry_ points into the table entry, which stays valid across read calls; the
                // loop then ends because out has reached end.
                carry_ = std::string_view(e.bytes + n, e.length - n);
                carryOffset_ = 0;
            }
        }
        // Records the progress, so the next read resumes at the first byte not yet escaped.
        offset_ = static_cast<std::size_t>(in - text.data());
        return out;
    }

    std::vector<Segment> segments_;
    // segment_ is the current segment; offset_ is the position in its owned text or in its
    // unescaped view.
    std::size_t segment_ = 0, offset_ = 0;
    std::string_view carry_;
    std::size_t carryOffset_ = 0;
};

// libcurl's read callback; size * count is the buffer's capacity.
size_t readBody(char* buffer, size_t size, size_t count, void* user) {
    return static_cast<EnvelopeBody*>(user)->read(buffer, size * count);
}

// libcurl rewinds only to send the whole request again, on a fresh connection.
int seekRepeatableBody(void* user, curl_off_t offset, int origin) {
    // Only a rewind to the start is supported, which is all a resend needs; any other seek answers
    // CANTSEEK.
    if (offset != 0 || origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    static_cast<EnvelopeBody*>(user)->rewind();
    return CURL_SEEKFUNC_OK;
}

// The body of a call that must not reach the service twice is never sent again: the transfer
// fails instead (CURLE_SEND_FAIL_REWIND).
int refuseRewind(void*, curl_off_t, int) {
    return CURL_SEEKFUNC_FAIL;
}

} // namespace

// ---- client ------------------------------------------------------------------------------

struct SoapClient::Impl {
    // curl is created on first use by handle() and freed in ~Impl.
    long timeoutMs;
    std::string caFile;
    CURL* curl = nullptr;
    bool initialised = false;
    std::vector<SoapOperation> operations;

    ~Impl() {
        if (curl)
            curl_easy_cleanup(curl);
    }

    // The reset clears every option of the previous exchange, so a WSDL GET made after a call is
    // not sent as a POST with the old body and headers.
    CURL* handle() {
        if (!curl) {
            initCurlOnce();
            curl = curl_easy_init();
            if (!curl)
                throw SoapError(kTransportBase + CURLE_FAILED_INIT, "libcurl could not start");
        }
        curl_easy_reset(curl);
        return curl;
    }

    // limit: the most the answer's body may hold; what: its name in the error.
    HttpAnswer exchange(const std::string& url, EnvelopeBody* body, const std::string& soapAction,
                        std::size_t limit, const char* what,
                        SoapDelivery delivery = SoapDelivery::Repeatable) {
        CURL* c = handle();
        HttpAnswer answer;
        answer.limit = limit;
        // libcurl writes its detailed message here; it is read only after curl_easy_perform, while
        // the array is still in scope.
        char errorText[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        // Lets the time-out work without signals, which threads running transfers require.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
        // A Content-Length over the limit fails before the body is read.
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        // Without a caFile, libcurl's default certificate store is used.
        if (!caFile.empty())
            curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
        curl_slist* headers = nullptr;
        if (body) {
            headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
            std::string action = "SOAPAction: \"" + soapAction + "\"";
            headers = curl_slist_append(headers, action.c_str());
            // An empty Expect header stops libcurl from waiting for "100 Continue" before sending
            // a large body.
            headers = curl_slist_append(headers, "Expect:");
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            curl_easy_setopt(c, CURLOPT_READFUNCTION, readBody);
            curl_easy_setopt(c, CURLOPT_READDATA, body);
            if (delivery == SoapDelivery::AtMostOnce) {
                // libcurl sends a request again by itself only when a reused connection gave
                // no answer; a new connection never is one.
                curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
                curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, refuseRewind);
            } else {
                curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, seekRepeatableBody);
            }
            curl_easy_setopt(c, CURLOPT_SEEKDATA, body);
            // A larger buffer means fewer calls to readBody for a long body.
            curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
            // The length is given up front, so the body goes with a Content-Length rather than in
            // chunks.
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        }
        CURLcode rc = curl_easy_perform(c);
        // The header list is detached from the handle before it is freed, so the handle keeps no
        // pointer into freed memory.
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        // Both ways of passing the limit give one number, kTransportBase +
        // CURLE_FILESIZE_EXCEEDED: a declared Content-Length fails early, and a streamed body
        // fails in appendBody.
        if (rc == CURLE_FILESIZE_EXCEEDED || (rc == CURLE_WRITE_ERROR && answer.overLimit))
            throw SoapError(kTransportBase + CURLE_FILESIZE_EXCEEDED,
                            std::string(curl_easy_strerror(CURLE_FILESIZE_EXCEEDED)) + " (" + what +
                                " larger than " + std::to_string(limit) + " bytes)");
        if (rc != CURLE_OK) {
            std::string description = curl_easy_strerror(rc);
            if (errorText[0])
                description += std::string(" (") + errorText + ")";
            // Example: a time-out, CURLE_OPERATION_TIMEDOUT (28), becomes 10028.
            throw SoapError(kTransportBase + rc, description);
        }
        // Any HTTP status, errors included, is returned; the callers decide what it means.
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
        return answer;
    }
};

// Only stores the settings; no network traffic happens until initialise.
SoapClient::SoapClient(long timeoutMs, std::string caFile) : impl_(std::make_unique<Impl>()) {
    impl_->timeoutMs = timeoutMs;
    impl_->caFile = std::move(caFile);
}

SoapClient::~SoapClient() = default;

// Cleared first, so a throw anywhere below leaves the client uninitialised with no operations.
void SoapClient::initialise(const std::string& wsdlUrl) {
    impl_->initialised = false;
    impl_->operations.clear();
    // A plain GET: with no body, exchange sets no POST and no SOAP headers.
    HttpAnswer answer = impl_->exchange(wsdlUrl, nullptr, {}, kMaxWsdlBytes, "WSDL");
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
    // Set last, only after every step has succeeded.
    impl_->initialised = true;
}

bool SoapClient::initialised() const {
    return impl_->initialised;
}

long SoapClient::timeoutMs() const {
    return impl_->timeoutMs;
}

// A linear search, in which the first operation of the name wins if the WSDL repeats one.
const SoapOperation* SoapClient::operation(const std::string& name) const {
    for (const auto& op : impl_->operations)
        if (op.name == name)
            return &op;
    return nullptr;
}

// A bool gives "True" or "False" and an integer gives decimal text; lexical uses this for Text
// parameters, so a bool sent as text goes out capitalised.
std::string SoapClient::text(const SoapValue& value) {
    if (auto* s = std::get_if<std::string>(&value))
        return *s;
    if (auto* b = std::get_if<bool>(&value))
        return *b ? "True" : "False";
    return std::to_string(std::get<std::int32_t>(value));
}

SoapValue SoapClient::call(const std::string& operationName, std::vector<SoapArg>& args,
                           SoapDelivery delivery) {
    // The checks run in a fixed order: initialised, then a known operation, then the argument
    // count, which fixes the error number reported first.
    if (!impl_->initialised)
        throw SoapError(kObjectNotSet, "SOAP client is not initialised");
    const SoapOperation* op = operation(operationName);
    if (!op)
        throw SoapError(kUnknownOperation,
                        "Object doesn't support this property or method: " + operationName);
    if (args.size() != op->inputs.size())
        throw SoapError(kArgumentCount, "Wrong number of arguments or invalid property assignment");

    // Converted texts of non-text arguments live here while the body is streamed.
    std::vector<std::string> converted(args.size());
    // converted was sized before any view into it is taken, so no reallocation moves the strings
    // that the escaped segments point to.
    EnvelopeBody request;
    request.markup("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                   "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                   "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>");
    const std::string ns = xmlEscaped(op->elementNamespace, kAttributeStyle);
    // With qualified children, the wrapper declares the default namespace so the parameter
    // elements inherit it; otherwise only the wrapper is prefixed m: and the parameters stay in no
    // namespace.
    const std::string wrapper =
        op->qualifiedChildren ? op->requestElement : "m:" + op->requestElement;
    request.markup("<" + wrapper + (op->qualifiedChildren ? " xmlns=\"" : " xmlns:m=\"") + ns +
                   "\">");
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& param = op->inputs[i];
        // Parameter names come from the WSDL and go in as markup, without escaping.
        request.markup("<" + param.name + ">");
        // Four cases: a view for a Text parameter is sent where it lies, with its given escaped
        // length; a view for another type is converted first; a string for Text is escaped
        // straight from args, which outlive the exchange; anything else goes through lexical.
        if (args[i].view && param.type == SoapType::Text) {
            request.escaped(args[i].view->text, args[i].view->escapedLength);
        } else if (args[i].view) {
            converted[i] = soap_values::lexical(std::string(args[i].view->text), param.type);
            request.escaped(converted[i]);
        } else if (param.type == SoapType::Text &&
                   std::holds_alternative<std::string>(args[i].value)) {
            request.escaped(std::get<std::string>(args[i].value));
        } else {
            converted[i] = soap_values::lexical(args[i].value, param.type);
            request.escaped(converted[i]);
        }
        request.markup("</" + param.name + ">");
    }
    request.markup("</" + wrapper + "></soap:Body></soap:Envelope>");

    HttpAnswer answer = impl_->exchange(op->endpoint, &request, op->soapAction, kMaxAnswerBytes,
                                        "answer", delivery);
    // answer.body is handed over to be parsed in place, and args are filled from it.
    return readSoapAnswer(*op, answer.status, answer.body, args);
}

} // namespace tolvex
