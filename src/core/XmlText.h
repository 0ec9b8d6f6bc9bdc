#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvex {

// Text escaped for XML element content: the markup characters as entities, CR as a character
// reference so that it survives a parser's line-end handling. The other control characters
// (tab and line feed aside) cannot be carried by XML 1.0 at all and are left out.
std::string xmlEscapeText(std::string_view text);
void appendXmlEscaped(std::string& out, std::string_view text);
std::size_t xmlEscapedLength(std::string_view text);
// Writes the escaped text at out, which has room for xmlEscapedLength(text); answers its end.
char* putXmlEscaped(char* out, std::string_view text);

} // namespace tolvex
