#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvex {

// Text escaped for XML element content: the markup characters as entities; CR and the other
// control characters (tab and line feed aside) as character references, so that they survive
// a parser's line-end handling.
std::string xmlEscapeText(std::string_view text);
void appendXmlEscaped(std::string& out, std::string_view text);
std::size_t xmlEscapedLength(std::string_view text);

} // namespace tolvex
