#pragma once

#include "core/CurrentError.h"
#include "core/FieldValue.h"
#include "core/MemberDocument.h"
#include "platform/RegistryStore.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace tolvex {

// The registry primitive. Mode "W" writes a string value and answers "0"; "R" answers the
// text before the first NUL, or "-1" when the value is missing or not a string; other modes
// and unexpected errors "-1".
std::string Registry_WR(RegRoot root, const std::string& keyPath, const std::string& valueName,
                        const std::string& value, const std::string& mode);

// The registry store behind Registry_WR; tests point it at a folder of their own.
RegistryStore& registryStore();
void setRegistryStoreForTesting(RegistryStore* store); // nullptr restores the default

using XmlDocumentPtr = std::unique_ptr<MemberDocument>;

// The member document with its two processing instructions and nothing else.
XmlDocumentPtr XmlDom_Create();

// The member document written while a query's rows arrive: no row is kept, each goes into the
// document as the record it is (a result row is already one record's fields in order, so the
// transposition of the whole row block has nothing left to do), and the finished document is
// handed over with the failure and log line of the builder of the whole block.
class MemberRowsToXml {
public:
    MemberRowsToXml();

    // The next row as the next record. After a failure the rows are only counted off.
    void Reverse_Array(std::span<const FieldValue> row);

    // Closes and hands over the document; columns: the statement's column count, which a
    // shorter row would fill with nulls. True with the document set; false with the document
    // reset and one log line ("ArrayToXml") when a value was null or the writing failed.
    bool ArrayToXml(XmlDocumentPtr& document, std::size_t columns = 0);

    std::size_t recordCount() const { return records_; }

private:
    XmlDocumentPtr document_;
    std::size_t records_ = 0;
    std::size_t width_ = 0;
    ErrorInfo failure_;
    bool failed_ = false;
};

// Builds the member document from a whole array indexed (record, field). On failure the
// document is reset, the answer is false and one log line is written.
bool ArrayToXml(const ValueArray& records, XmlDocumentPtr& document);

// The document's standard serialisation, as the upload sends it.
std::string_view XmlDocumentText(const MemberDocument& document);

} // namespace tolvex
