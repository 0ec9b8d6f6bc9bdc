/*
 * Streams rows into a member document one at a time. The constructor creates the document and
 * opens its root, Reverse_Array appends each row as a record, and ArrayToXml closes the root and
 * moves the document out. The first failure at any step is kept in failure_ and failed_, and the
 * document is dropped. Only ArrayToXml reports the failure, with one log line. The free ArrayToXml
 * drives the class over a two-dimensional array.
 */
#include "core/MemberRowsToXml.h"

#include "core/ErrorNumbers.h"
#include "core/basEnvironment.h"

#include <utility>

namespace tolvex {

namespace {

struct NullValueError : NumberedError {
    NullValueError() : NumberedError(errors::kInvalidUseOfNull, "Invalid use of Null") {}
};

} // namespace

MemberRowsToXml::MemberRowsToXml() {
    try {
        document_ = XmlDom_Create();
        document_->openRoot("Root");
    } catch (...) {
        // A constructor failure is stored rather than thrown, so ArrayToXml reports it the same
        // way as a failed row.
        failure_ = currentError();
        failed_ = true;
        document_.reset();
    }
}

void MemberRowsToXml::Reverse_Array(std::span<const FieldValue> row) {
    // The first row fixes the width even when construction already failed, so the column check in
    // ArrayToXml always compares against it.
    if (records_++ == 0)
        width_ = row.size();
    if (failed_)
        return;
    try {
        // A row of another width than the first means nulls in the shorter ones.
        if (row.size() != width_ || !document_->appendRecord(row))
            throw NullValueError();
    } catch (...) {
        failure_ = currentError();
        failed_ = true;
        // The pages go back at once; the remaining rows are only counted.
        document_.reset();
    }
}

bool MemberRowsToXml::ArrayToXml(XmlDocumentPtr& document, std::size_t columns) {
    try {
        if (failed_)
            throw NumberedError(failure_.number, failure_.description);
        // With 3 columns and a first row of 2 fields, 3 > 2 raises the null error; with no rows
        // width_ stays 0 and the check is skipped.
        if (columns > width_ && records_ > 0)
            throw NullValueError();
        document_->closeRoot();
        document = std::move(document_);
        return true;
    } catch (...) {
        const ErrorInfo error = currentError();
        document_.reset();
        document.reset();
        Error_Log(error.number, "ArrayToXml", "basPublicFunction", error.description);
    }
    return false;
}

bool ArrayToXml(const ValueArray& records, XmlDocumentPtr& document) {
    if (records.dims() != 2) {
        document.reset();
        Error_Log(errors::kSubscriptOutOfRange, "ArrayToXml", "basPublicFunction",
                  "Subscript out of range");
        return false;
    }
    MemberRowsToXml rows;
    // ubound2 is the last field index, so a ubound2 of 4 gives rows of 5 fields, each span reading
    // 5 consecutive values from at(r, 0).
    const auto width = static_cast<std::size_t>(records.ubound2()) + 1;
    for (long r = 0; r <= records.ubound1(); ++r)
        rows.Reverse_Array(std::span<const FieldValue>(&records.at(r, 0), width));
    // columns is left at 0 here, so only a row width mismatch or a rejected record can fail the
    // build.
    return rows.ArrayToXml(document);
}

} // namespace tolvex
