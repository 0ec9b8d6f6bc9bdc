#pragma once

#include "core/FieldValue.h"
#include "platform/PageBuffer.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex {

// The member document as its standard text: processing instructions, then a root element
// holding record elements, each holding field elements named "Column" and the field's index,
// no white space between nodes. It is written once, record by record as the rows arrive, into
// storage that grows in place; the length the text takes once escaped as element content (as
// the upload sends it) is counted on the way, so nobody has to measure it again.
class MemberDocument {
public:
    void appendProcessingInstruction(std::string_view target, std::string_view data);
    void openRoot(std::string_view name);
    // One record element with its fields in order. False at a null field: the document is
    // then unfinished and good for nothing.
    bool appendRecord(std::span<const FieldValue> fields);
    void closeRoot();

    std::string_view text() const { return text_.view(); }
    std::size_t escapedLength() const { return escapedLength_; }
    std::size_t recordCount() const { return records_; }

private:
    // A field element's markup, made once per index.
    struct Column {
        std::string open, close, empty;
        std::size_t openEscaped, closeEscaped, emptyEscaped;
    };
    void putMarkup(std::string_view markup);
    void putMarkup(std::string_view markup, std::size_t escaped);
    void addColumns(std::size_t count);

    PageBuffer text_;
    std::size_t escapedLength_ = 0;
    std::size_t records_ = 0;
    std::string root_;
    std::vector<Column> columns_;
};

using XmlDocumentPtr = std::unique_ptr<MemberDocument>;

// The member document with its two processing instructions and nothing else.
XmlDocumentPtr XmlDom_Create();

// The document's standard serialisation, as the upload sends it.
std::string_view XmlDocumentText(const MemberDocument& document);

} // namespace tolvex
