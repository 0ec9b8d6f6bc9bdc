#include "XmlText.h"

#include <algorithm>
#include <array>

namespace tolvex {
namespace {

const std::array<bool, 256>& escapeTable() {
    static const auto table = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 0x20; ++c)
            t[c] = c != '\t' && c != '\n';
        t['&'] = t['<'] = t['>'] = true;
        return t;
    }();
    return table;
}

// What a character that needs care becomes: an entity, "&#13;" for CR, or nothing for the
// other control characters, which XML 1.0 cannot carry even as references (a standard
// parser refuses the whole document for one of them).
std::size_t replacementLength(unsigned char c) {
    switch (c) {
    case '&':
        return 5; // &amp;
    case '<':
    case '>':
        return 4; // &lt; &gt;
    case '\r':
        return 5; // &#13;
    default:
        return 0;
    }
}

} // namespace

char* putXmlEscaped(char* out, std::string_view text) {
    const auto& needs = escapeTable();
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (!needs[c]) {
            *out++ = ch;
            continue;
        }
        std::string_view entity;
        switch (c) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '\r':
            entity = "&#13;";
            break;
        default:
            break;
        }
        out = std::copy(entity.begin(), entity.end(), out);
    }
    return out;
}

void appendXmlEscaped(std::string& out, std::string_view text) {
    const auto& needs = escapeTable();
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = p;
    for (; p != end; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (!needs[c])
            continue;
        out.append(run, p);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            break;
        }
        run = p + 1;
    }
    out.append(run, end);
}

std::size_t xmlEscapedLength(std::string_view text) {
    const auto& needs = escapeTable();
    std::size_t length = text.size();
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (needs[c])
            length = length - 1 + replacementLength(c);
    }
    return length;
}

std::string xmlEscapeText(std::string_view text) {
    std::string out;
    out.reserve(xmlEscapedLength(text));
    appendXmlEscaped(out, text);
    return out;
}

} // namespace tolvex
