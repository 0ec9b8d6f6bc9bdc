/*
 * Builds the member XML document as text in one pass. At the same time it counts the length the
 * text would take once XML-escaped, adding to escapedLength_ for every write, whether through
 * putMarkup or straight into the page buffer. The calls must come in order: processing
 * instructions before openRoot, records after it, and closeRoot last. XmlDom_Create starts a
 * document with its two instructions.
 */
#include "core/MemberDocument.h"

#include "core/XmlText.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace tolvex {
namespace {

constexpr std::string_view kRecordOpen = "<Record>";
constexpr std::string_view kRecordClose = "</Record>";
// "<" and ">" take three more bytes each once escaped.
constexpr std::size_t kRecordOpenEscaped = kRecordOpen.size() + 2 * 3;
constexpr std::size_t kRecordCloseEscaped = kRecordClose.size() + 2 * 3;

} // namespace

void MemberDocument::putMarkup(std::string_view markup) {
    putMarkup(markup, xmlEscapedLength(markup));
}

// Constant markup passes its escaped length, known in advance, so it is not scanned again.
void MemberDocument::putMarkup(std::string_view markup, std::size_t escaped) {
    text_.append(markup);
    escapedLength_ += escaped;
}

void MemberDocument::appendProcessingInstruction(std::string_view target, std::string_view data) {
    // An empty root_ means openRoot has not run yet.
    if (!root_.empty())
        throw std::logic_error("processing instructions come before the root element");
    std::string pi = "<?";
    pi.append(target);
    if (!data.empty())
        pi.append(" ").append(data);
    putMarkup(pi.append("?>"));
}

void MemberDocument::openRoot(std::string_view name) {
    if (!root_.empty())
        throw std::logic_error("the document has a root element already");
    root_ = name;
    putMarkup("<" + root_ + ">");
}

void MemberDocument::closeRoot() {
    putMarkup("</" + root_ + ">");
}

void MemberDocument::addColumns(std::size_t count) {
    // Columns grow to the widest record seen. A first record of 3 fields builds Column0 to
    // Column2, and a later one of 5 fields adds Column3 and Column4.
    while (columns_.size() < count) {
        const std::string name = "Column" + std::to_string(columns_.size());
        Column c{"<" + name + ">", "</" + name + ">", "<" + name + "/>", 0, 0, 0};
        c.openEscaped = xmlEscapedLength(c.open);
        c.closeEscaped = xmlEscapedLength(c.close);
        c.emptyEscaped = xmlEscapedLength(c.empty);
        columns_.push_back(std::move(c));
    }
}

bool MemberDocument::appendRecord(std::span<const FieldValue> fields) {
    if (root_.empty())
        throw std::logic_error("records belong inside the root element");
    addColumns(fields.size());
    putMarkup(kRecordOpen, kRecordOpenEscaped);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldValue& value = fields[i];
        std::string_view text;
        char number[32];
        if (const auto* s = std::get_if<std::string>(&value)) {
            text = *s;
        } else if (const auto* n = std::get_if<std::int64_t>(&value)) {
            text = {number, static_cast<std::size_t>(
                                std::to_chars(number, number + sizeof number, *n).ptr - number)};
        } else if (const auto* d = std::get_if<double>(&value)) {
            text = {number, static_cast<std::size_t>(
                                std::to_chars(number, number + sizeof number, *d).ptr - number)};
        } else {
            return false;
        }
        const Column& c = columns_[i];
        // An empty string becomes a self-closing element, such as <Column2/>.
        if (text.empty()) {
            putMarkup(c.empty, c.emptyEscaped);
            continue;
        }
        // Space is asked for the worst case, both tags plus the largest escaped value, and
        // commitTo(p) then gets the real end.
        char* const start = text_.room(c.open.size() + c.close.size() + xmlEscapeRoom(text.size()));
        char* p = start;
        std::memcpy(p, c.open.data(), c.open.size());
        p += c.open.size();
        std::size_t entities = 0;
        char* const valueStart = p;
        p = putXmlEscapedWide(p, text, entities);
        // For example, "a&b" is written as "a&amp;b" (7 bytes, 1 entity). Escaping it again gives
        // "a&amp;amp;b", so 7 + 4 = 11 bytes are counted.
        const auto valueLength = static_cast<std::size_t>(p - valueStart);
        std::memcpy(p, c.close.data(), c.close.size());
        p += c.close.size();
        text_.commitTo(p);
        // Every entity begins with "&", which takes four more bytes once escaped again.
        escapedLength_ += c.openEscaped + valueLength + 4 * entities + c.closeEscaped;
    }
    putMarkup(kRecordClose, kRecordCloseEscaped);
    // Only records written to the end are counted.
    ++records_;
    return true;
}

XmlDocumentPtr XmlDom_Create() {
    auto document = std::make_unique<MemberDocument>();
    // The parser settings of the original document object bear only on parsing; this
    // document is built, never parsed.
    document->appendProcessingInstruction("xml", "version='1.0'");
    std::string styleSheet = std::string("type = ") + "\"text/xml\"" + " href = " + "\"test.xsl\"";
    document->appendProcessingInstruction("xml-stylesheet", styleSheet);
    return document;
}

std::string_view XmlDocumentText(const MemberDocument& document) {
    return document.text();
}

} // namespace tolvex
