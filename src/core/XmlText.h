#pragma once

#include <array>
#include <cstddef>
#include <cstring>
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

// What one character becomes, with its length in the last byte: one word, copied whole
// without a branch.
struct XmlExpansion {
    char bytes[7];
    unsigned char length;
};
static_assert(sizeof(XmlExpansion) == 8);
const std::array<XmlExpansion, 256>& xmlExpansions();

// Room that putXmlEscapedWide needs: the longest expansion of every character and a word.
constexpr std::size_t xmlEscapeRoom(std::size_t length) {
    return 5 * length + 8;
}

// The escaped text at out, which has xmlEscapeRoom(text.size()) bytes; answers its end. Each
// entity written (they all begin with "&") is counted in entities.
inline char* putXmlEscapedWide(char* out, std::string_view text, std::size_t& entities) {
    const auto& table = xmlExpansions();
    std::size_t count = 0;
    for (char ch : text) {
        const XmlExpansion& e = table[static_cast<unsigned char>(ch)];
        std::memcpy(out, &e, 8);
        out += e.length;
        count += e.bytes[0] == '&';
    }
    entities += count;
    return out;
}

} // namespace tolvex
