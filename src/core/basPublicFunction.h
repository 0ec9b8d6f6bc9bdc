#pragma once

#include "FieldValue.h"
#include "MemberDocument.h"
#include "RegistryStore.h"

#include <memory>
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

// The member rows of the last query, (field, record), and the same transposed, (record, field).
extern ValueArray MemberRows;
extern ValueArray MemberRecords;

// Re-creates MemberRecords as (0..lastRecord, 0..lastField) from MemberRows.
void Reverse_Array(long lastRecord, long lastField);

using XmlDocumentPtr = std::unique_ptr<MemberDocument>;

// The member document with its two processing instructions and nothing else.
XmlDocumentPtr XmlDom_Create();

// Builds the member document from an array indexed (record, field). On failure the document
// is reset, the answer is false and one log line is written.
bool ArrayToXml(const ValueArray& records, XmlDocumentPtr& document);

// The document's standard serialisation, as the upload sends it.
std::string XmlDocumentText(const MemberDocument& document);

} // namespace tolvex
