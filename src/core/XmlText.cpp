#include "XmlText.h"

#include <algorithm>

namespace tolvex {

// The markup characters become entities, CR a character reference so that it survives a
// parser's line-end handling; the other control characters (tab and line feed aside) become
// nothing, as XML 1.0 cannot carry them even as references (a standard parser refuses the
// whole document for one of them).
const std::array<XmlExpansion, 256>& xmlExpansions() {
    static const auto table = [] {
        std::array<XmlExpansion, 256> t{};
        auto set = [&t](int c, std::string_view to) {
            std::copy(to.begin(), to.end(), t[c].bytes);
            t[c].length = to.size();
        };
        for (int c = 0; c < 256; ++c) {
            if (c >= 0x20 || c == '\t' || c == '\n')
                set(c, std::string_view(reinterpret_cast<const char*>(&c), 1));
        }
        set('&', "&amp;");
        set('<', "&lt;");
        set('>', "&gt;");
        set('\r', "&#13;");
        return t;
    }();
    return table;
}

namespace {

bool plain(const XmlExpansion& e, char ch) {
    return e.length == 1 && e.bytes[0] == ch;
}

} // namespace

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
