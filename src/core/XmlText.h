#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvex {

// How a writer escapes text. The default is ours for element content: the markup characters
// as entities, CR as a character reference so that it survives a parser's line-end handling,
// and the other control characters (tab and line feed aside), which XML 1.0 cannot carry at
// all, left out. Other writers' styles tell the error log the forms a secret may take.
struct XmlEscapeStyle {
    bool greaterThan = true;          // ">" as "&gt;"
    std::string_view quote = {};      // what '"' becomes; empty: kept
    std::string_view apostrophe = {}; // what "'" becomes; empty: kept
    bool dropsControls = true;
};

std::string xmlEscaped(std::string_view text, const XmlEscapeStyle& style);

// Our own style, fast: the member document and the SOAP requests.
std::string xmlEscapeText(std::string_view text);
void appendXmlEscaped(std::string& out, std::string_view text);
std::size_t xmlEscapedLength(std::string_view text);
// Writes the escaped text at out, which has room for xmlEscapedLength(text); answers its end.
char* putXmlEscaped(char* out, std::string_view text);

} // namespace tolvex
