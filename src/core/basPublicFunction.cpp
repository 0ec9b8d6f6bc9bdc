/*
 * Creates the member document with its two processing instructions and builds it row by row
 * through MemberRowsToXml. It also provides the registry primitive over a replaceable
 * RegistryStore and a text view of a finished document. The builder keeps the first failure and
 * reports it once from ArrayToXml, with one log line.
 */
#include "core/basPublicFunction.h"

#include "core/CurrentError.h"
#include "core/ErrorNumbers.h"
#include "core/basEnvironment.h"

#include <exception>
#include <stdexcept>

namespace tolvex {

namespace {
// nullptr selects the function-local default store.
RegistryStore* storeOverride = nullptr;
} // namespace

RegistryStore& registryStore() {
    if (storeOverride)
        return *storeOverride;
    static RegistryStore store;
    return store;
}

void setRegistryStoreForTesting(RegistryStore* store) {
    storeOverride = store;
}

std::string Registry_WR(RegRoot root, const std::string& keyPath, const std::string& valueName,
                        const std::string& value, const std::string& mode) {
    try {
        if (mode == "W") {
            // Whether the store took the write is not examined, as with the registry.
            registryStore().write(root, keyPath, valueName, RegValue{REG_SZ, value + '\0'});
            return "0";
        }
        if (mode == "R") {
            auto stored = registryStore().read(root, keyPath, valueName);
            // A missing value and a non-string value both answer "-1", which User_Password turns
            // into "0".
            if (!stored || stored->type != REG_SZ)
                return "-1";
            const std::string& data = stored->data;
            return data.substr(0, data.find('\0'));
        }
        return "-1";
    } catch (const std::exception&) {
        return "-1";
    }
}

XmlDocumentPtr XmlDom_Create() {
    auto document = std::make_unique<MemberDocument>();
    // The parser settings of the original document object bear only on parsing; this
    // document is built, never parsed.
    document->appendProcessingInstruction("xml", "version='1.0'");
    std::string styleSheet = std::string("type = ") + "\"text/xml\"" + " href = " + "\"test.xsl\"";
    document->appendProcessingInstruction("xml-stylesheet", styleSheet);
    // Both instructions come before the root, which the builder opens after this returns.
    return document;
}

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
        failure_ = currentError();
        failed_ = true;
        document_.reset();
    }
}

void MemberRowsToXml::Reverse_Array(std::span<const FieldValue> row) {
    // The post-increment tests the count before this row, so only the first call sets width_.
    if (records_++ == 0)
        width_ = row.size();
    if (failed_)
        return;
    // A width mismatch and a rejected record raise the same error, so both are logged as an
    // invalid use of Null.
    try {
        // A row of another width than the first means nulls in the shorter ones.
        if (row.size() != width_ || !document_->appendRecord(row))
            throw NullValueError();
    } catch (...) {
        failure_ = currentError();
        // Once failed_ is set, later rows skip all work except counting.
        failed_ = true;
        // The pages go back at once; the remaining rows are only counted.
        document_.reset();
    }
}

bool MemberRowsToXml::ArrayToXml(XmlDocumentPtr& document, std::size_t columns) {
    try {
        // The stored failure is rethrown so every failure reaches the one catch below and is
        // logged there.
        if (failed_)
            throw NumberedError(failure_.number, failure_.description);
        // For example, 3 statement columns against rows of 2 fields means the missing fields would
        // be null, so the build fails.
        if (columns > width_ && records_ > 0)
            throw NullValueError();
        document_->closeRoot();
        document = std::move(document_);
        return true;
    } catch (...) {
        const ErrorInfo error = currentError();
        document_.reset();
        document.reset();
        // One line per failed build, under procedure "ArrayToXml".
        Error_Log(error.number, "ArrayToXml", "basPublicFunction", error.description);
    }
    return false;
}

bool ArrayToXml(const ValueArray& records, XmlDocumentPtr& document) {
    // A one-dimensional array logs a subscript out of range without creating a builder.
    if (records.dims() != 2) {
        document.reset();
        Error_Log(errors::kSubscriptOutOfRange, "ArrayToXml", "basPublicFunction",
                  "Subscript out of range");
        return false;
    }
    MemberRowsToXml rows;
    // ubound2 of 4 means 5 fields per row, read from each row's first field.
    const auto width = static_cast<std::size_t>(records.ubound2()) + 1;
    for (long r = 0; r <= records.ubound1(); ++r)
        rows.Reverse_Array(std::span<const FieldValue>(&records.at(r, 0), width));
    return rows.ArrayToXml(document);
}

std::string_view XmlDocumentText(const MemberDocument& document) {
    return document.text();
}

} // namespace tolvex
