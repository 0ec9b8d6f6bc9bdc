#include "XmlText.h"

#include <algorithm>
#include <array>
#include <optional>

namespace tolvex {
namespace {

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

// Our style's replacements by byte, looked up once; null: the byte itself.
const std::array<std::optional<std::string_view>, 256>& ourReplacements() {
    static const auto table = [] {
        std::array<std::optional<std::string_view>, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[static_cast<std::size_t>(c)] = replacement(static_cast<unsigned char>(c), kOurStyle);
        return t;
    }();
    return table;
}

} // namespace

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
    const auto& table = ourReplacements();
    for (char ch : text) {
        const auto& r = table[static_cast<unsigned char>(ch)];
        if (!r)
            *out++ = ch;
        else
            out = std::copy(r->begin(), r->end(), out);
    }
    return out;
}

void appendXmlEscaped(std::string& out, std::string_view text) {
    const auto& table = ourReplacements();
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = p;
    for (; p != end; ++p) {
        const auto& r = table[static_cast<unsigned char>(*p)];
        if (!r)
            continue;
        out.append(run, p);
        out += *r;
        run = p + 1;
    }
    out.append(run, end);
}

std::size_t xmlEscapedLength(std::string_view text) {
    const auto& table = ourReplacements();
    std::size_t length = text.size();
    for (char ch : text)
        if (const auto& r = table[static_cast<unsigned char>(ch)])
            length = length - 1 + r->size();
    return length;
}

std::string xmlEscapeText(std::string_view text) {
    std::string out;
    out.reserve(xmlEscapedLength(text));
    appendXmlEscaped(out, text);
    return out;
}

} // namespace tolvex
