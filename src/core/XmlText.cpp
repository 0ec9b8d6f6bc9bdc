#include "XmlText.h"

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

std::size_t referenceLength(unsigned char c) {
    switch (c) {
    case '&':
        return 5; // &amp;
    case '<':
    case '>':
        return 4; // &lt; &gt;
    default:
        return c < 10 ? 4 : 5; // &#9; &#13;
    }
}

} // namespace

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
        default:
            out += "&#" + std::to_string(c) + ";";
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
            length += referenceLength(c) - 1;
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
