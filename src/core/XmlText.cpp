/*
 * Escapes text for XML in two ways. xmlEscaped applies any XmlEscapeStyle character by character,
 * while the other functions use a 256-entry table built once from the default style. Each table
 * entry holds one byte's replacement and its length in eight bytes. appendXmlEscaped copies
 * unchanged runs whole, and xmlEscapedLength sizes the output so xmlEscapeText reserves once.
 * putXmlEscaped writes into a buffer the caller provides.
 */
#include "core/XmlText.h"

#include <algorithm>
#include <optional>

namespace tolvex {
namespace {

// Default members: '>' becomes an entity, quotes and apostrophes are kept, and control characters
// are dropped.
constexpr XmlEscapeStyle kOurStyle{};

// What a character becomes in the style's text; none: the character itself.
std::optional<std::string_view> replacement(unsigned char c, const XmlEscapeStyle& style) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        if (style.greaterThan)
            return "&gt;";
        return std::nullopt;
    case '"':
        if (!style.quote.empty())
            return style.quote;
        return std::nullopt;
    case '\'':
        if (!style.apostrophe.empty())
            return style.apostrophe;
        return std::nullopt;
    case '\r':
        return "&#13;";
    case '\t':
    case '\n':
        return std::nullopt;
    default:
        // A standard parser refuses a whole document for one of them, even as a reference.
        if (c < 0x20 && style.dropsControls)
            return "";
        return std::nullopt;
    }
}

bool plain(const XmlExpansion& e, char ch) {
    return e.length == 1 && e.bytes[0] == ch;
}

} // namespace

// Our style by byte, looked up once.
const std::array<XmlExpansion, 256>& xmlExpansions() {
    static const auto table = [] {
        std::array<XmlExpansion, 256> t{};
        for (int c = 0; c < 256; ++c) {
            XmlExpansion& e = t[static_cast<std::size_t>(c)];
            const auto r = replacement(static_cast<unsigned char>(c), kOurStyle);
            // An empty replacement (a dropped control) gives length 0, while no replacement at all
            // falls through below and copies the byte itself.
            const std::string_view to = r ? *r : std::string_view();
            std::copy(to.begin(), to.end(), e.bytes);
            e.length = static_cast<unsigned char>(to.size());
            // For example, '&' gives "&amp;" with length 5, and 'a' gives "a" with length 1.
            if (!r) {
                e.bytes[0] = static_cast<char>(c);
                e.length = 1;
            }
        }
        return t;
    }();
    return table;
}

std::string xmlEscaped(std::string_view text, const XmlEscapeStyle& style) {
    std::string out;
    for (char c : text) {
        if (auto r = replacement(static_cast<unsigned char>(c), style))
            out += *r;
        else
            out += c;
    }
    return out;
}

char* putXmlEscaped(char* out, std::string_view text) {
    const auto& table = xmlExpansions();
    for (char ch : text) {
        const XmlExpansion& e = table[static_cast<unsigned char>(ch)];
        out = std::copy(e.bytes, e.bytes + e.length, out);
    }
    return out;
}

void appendXmlEscaped(std::string& out, std::string_view text) {
    const auto& table = xmlExpansions();
    const char* run = text.data();
    const char* end = run + text.size();
    for (const char* p = run; p != end; ++p) {
        const XmlExpansion& e = table[static_cast<unsigned char>(*p)];
        // A byte that maps to itself stays in the current run; "a<b" appends "a", then "&lt;", and
        // "b" last after the loop.
        if (plain(e, *p))
            continue;
        out.append(run, p);
        out.append(e.bytes, e.length);
        run = p + 1;
    }
    out.append(run, end);
}

std::size_t xmlEscapedLength(std::string_view text) {
    const auto& table = xmlExpansions();
    std::size_t length = 0;
    // Dropped controls add 0, so the result can be shorter than the input.
    for (char ch : text)
        length += table[static_cast<unsigned char>(ch)].length;
    return length;
}

std::string xmlEscapeText(std::string_view text) {
    std::string out;
    out.reserve(xmlEscapedLength(text));
    appendXmlEscaped(out, text);
    return out;
}

} // namespace tolvex
