#include "basPublicFunction.h"

#include "CurrentError.h"
#include "ErrorNumbers.h"
#include "basEnvironment.h"

#include <exception>
#include <stdexcept>

namespace tolvex {

ValueArray MemberRows;
ValueArray MemberRecords;

namespace {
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

void Reverse_Array(long lastRecord, long lastField) {
    try {
        MemberRecords.clear();
        MemberRecords.redim(lastRecord, lastField);
        for (long r = 0; r <= lastRecord; ++r)
            for (long f = 0; f <= lastField; ++f)
                MemberRecords.at(r, f) = MemberRows.at(f, r);
    } catch (...) {
        const ErrorInfo error = currentError(errors::kSubscriptOutOfRange);
        Error_Log(error.number, "Reverse_Array", "Module", error.description);
    }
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

namespace {

struct NullValueError : NumberedError {
    NullValueError() : NumberedError(errors::kInvalidUseOfNull, "Invalid use of Null") {}
};

} // namespace

bool ArrayToXml(const ValueArray& records, XmlDocumentPtr& document) {
    try {
        auto built = XmlDom_Create();
        built->createRoot("Root");
        if (records.dims() != 2)
            throw NumberedError(errors::kSubscriptOutOfRange, "Subscript out of range");
        const long lastRecord = records.ubound1();
        const long lastField = records.ubound2();
        // The fields of a record are gathered first and join their record in one step; text
        // fields are read where they lie, only numbers are written out.
        const std::size_t width = static_cast<std::size_t>(lastField) + 1;
        std::vector<std::string_view> fragment(width);
        std::vector<std::string> numbers(width);
        for (long r = 0; r <= lastRecord; ++r) {
            for (long f = 0; f <= lastField; ++f) {
                const auto i = static_cast<std::size_t>(f);
                const FieldValue& value = records.at(r, f);
                if (const auto* s = std::get_if<std::string>(&value)) {
                    fragment[i] = *s;
                    continue;
                }
                auto text = fieldText(value);
                if (!text)
                    throw NullValueError();
                numbers[i] = std::move(*text);
                fragment[i] = numbers[i];
            }
            built->appendRecord(fragment);
        }
        document = std::move(built);
        return true;
    } catch (...) {
        const ErrorInfo error = currentError();
        document.reset();
        Error_Log(error.number, "ArrayToXml", "basPublicFunction", error.description);
    }
    return false;
}

std::string XmlDocumentText(const MemberDocument& document) {
    return document.text();
}

} // namespace tolvex
