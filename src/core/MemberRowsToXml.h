#pragma once

#include "core/CurrentError.h"
#include "core/FieldValue.h"
#include "core/MemberDocument.h"

#include <cstddef>
#include <span>

namespace tolvex {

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

} // namespace tolvex
