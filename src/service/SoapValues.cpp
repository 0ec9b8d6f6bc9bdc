/*
 * Converts between the caller's values and the lexical forms of the schema's boolean, integer and
 * text types, and raises Type mismatch for text that does not convert. The two parse functions
 * serve both fromText and convertLike for answers, and lexical for requests.
 */
#include "service/SoapValues.h"

#include "service/SoapErrorNumbers.h"
#include "service/SoapXml.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tolvex::soap_values {

using soap_xml::trimXmlSpace;

void typeMismatch() {
    throw SoapError(soap_errors::kTypeMismatch, "Type mismatch");
}

// Case-insensitive after trimming XML white space: " TRUE " and "1" give true, while "yes" throws.
bool parseBoolean(const std::string& text) {
    std::string t = trimXmlSpace(text);
    std::transform(t.begin(), t.end(), t.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (t == "true" || t == "1")
        return true;
    if (t == "false" || t == "0")
        return false;
    typeMismatch();
}

std::int32_t parseInteger(const std::string& text) {
    std::string t = trimXmlSpace(text);
    const char* first = t.data();
    // from_chars takes no leading '+', so it is skipped first: "+42" parses as 42.
    if (!t.empty() && t[0] == '+')
        ++first;
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(first, t.data() + t.size(), value);
    // Rejects empty text, values outside the int32 range (2147483648 throws) and trailing
    // characters ("4x" throws).
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        typeMismatch();
    return value;
}

SoapValue fromText(const std::string& text, SoapType type) {
    switch (type) {
    case SoapType::Boolean:
        return parseBoolean(text);
    case SoapType::Integer:
        return parseInteger(text);
    case SoapType::Text:
        break;
    }
    return text;
}

// Converts to the type the caller's variable has, as a by-reference argument does.
SoapValue convertLike(const SoapValue& like, const std::string& text) {
    if (std::holds_alternative<bool>(like))
        return parseBoolean(text);
    if (std::holds_alternative<std::int32_t>(like))
        return parseInteger(text);
    return text;
}

std::string lexical(const SoapValue& value, SoapType type) {
    switch (type) {
    case SoapType::Boolean:
        if (auto* b = std::get_if<bool>(&value))
            return *b ? "true" : "false";
        if (auto* i = std::get_if<std::int32_t>(&value))
            return *i != 0 ? "true" : "false";
        return parseBoolean(std::get<std::string>(value)) ? "true" : "false";
    case SoapType::Integer:
        if (auto* i = std::get_if<std::int32_t>(&value))
            return std::to_string(*i);
        if (auto* b = std::get_if<bool>(&value))
            return *b ? "-1" : "0";
        return std::to_string(parseInteger(std::get<std::string>(value)));
    case SoapType::Text:
        break;
    }
    return SoapClient::text(value);
}

} // namespace tolvex::soap_values
