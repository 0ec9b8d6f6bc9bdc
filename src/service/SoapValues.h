#pragma once

#include "service/SoapClient.h"

#include <cstdint>
#include <string>

// Conversions between the lexical forms of the schema types and the values the caller holds.
// A text that does not convert throws SoapError 13, "Type mismatch".
namespace tolvex::soap_values {

[[noreturn]] void typeMismatch();
bool parseBoolean(const std::string& text);
std::int32_t parseInteger(const std::string& text);

// A response value as the type the WSDL gives it.
SoapValue fromText(const std::string& text, SoapType type);

// A response value converted to the type the caller's variable has, as a by-reference
// argument does.
SoapValue convertLike(const SoapValue& like, const std::string& text);

// A value in the lexical form of the schema type its parameter has.
std::string lexical(const SoapValue& value, SoapType type);

} // namespace tolvex::soap_values
