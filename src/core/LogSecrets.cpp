#include "LogSecrets.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

namespace tolvex {
namespace {

struct Registry {
    std::mutex mutex;
    std::set<std::string> secrets;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

std::vector<std::string> registeredSecrets() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return {r.secrets.begin(), r.secrets.end()};
}

bool isWordByte(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') ||
           (u >= 'a' && u <= 'z') || u == '_';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A text made of words and blanks only can stand in ordinary prose.
bool couldBeOrdinaryText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return isWordByte(c) || isBlank(c); });
}

struct XmlStyle {
    bool greaterThan;
    const char* quote;
    const char* apostrophe;
};

std::string xmlEscaped(std::string_view text, const XmlStyle& style) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += style.greaterThan ? "&gt;" : ">";
            break;
        case '"':
            out += style.quote;
            break;
        case '\'':
            out += style.apostrophe;
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string percentEncoded(std::string_view text, const char* digits, bool plusForSpace) {
    std::string out;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        bool unreserved =
            (u < 0x80 && isWordByte(c) && c != '_') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else if (c == ' ' && plusForSpace) {
            out += '+';
        } else {
            out += '%';
            out += digits[u >> 4];
            out += digits[u & 0x0F];
        }
    }
    return out;
}

std::string closingBracesDoubled(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '}')
            out += '}';
    }
    return out;
}

// The text as a braced connection-string value. Built in steps: "{" + text + "}" draws a
// false -Wrestrict from GCC 12 at -O3.
std::string bracedValue(std::string_view text) {
    std::string out = "{";
    out += closingBracesDoubled(text);
    out += '}';
    return out;
}

// The secret and every run of the pieces that cutting it at ";" or "}" leaves.
std::vector<std::string> piecesOf(const std::string& secret) {
    constexpr std::size_t kMaxCuts = 16;
    std::vector<std::size_t> bounds{0};
    for (std::size_t i = 0; i < secret.size() && bounds.size() <= kMaxCuts; ++i)
        if (secret[i] == ';' || secret[i] == '}')
            bounds.push_back(i);
    std::vector<std::string> pieces{secret};
    if (bounds.size() == 1)
        return pieces;
    // Each run starts at the beginning or just after a cut and ends at a cut or at the end.
    std::vector<std::size_t> starts{0}, ends{secret.size()};
    for (std::size_t k = 1; k < bounds.size(); ++k) {
        starts.push_back(bounds[k] + 1);
        ends.push_back(bounds[k]);
    }
    for (std::size_t s : starts)
        for (std::size_t e : ends)
            if (e > s)
                pieces.push_back(secret.substr(s, e - s));
    return pieces;
}

struct Form {
    std::string text;
    bool ordinary; // could be an ordinary word of the text around it
};

std::vector<Form> formsOf(const std::string& secret) {
    static const XmlStyle styles[] = {
        {true, "\"", "'"},           {false, "\"", "'"},     {true, "&quot;", "&apos;"},
        {false, "&quot;", "&apos;"}, {true, "&quot;", "'"},  {true, "&#34;", "&#39;"},
        {true, "\"", "&apos;"},      {false, "&quot;", "'"},
    };
    std::vector<Form> forms;
    auto add = [&](std::string text, bool ordinary) {
        if (text.empty())
            return;
        for (const auto& f : forms)
            if (f.text == text)
                return;
        forms.push_back({std::move(text), ordinary});
    };
    for (const auto& piece : piecesOf(secret)) {
        const bool ordinary = couldBeOrdinaryText(piece);
        add(piece, ordinary);
        for (const auto& style : styles) {
            std::string once = xmlEscaped(piece, style);
            add(once, ordinary);
            add(xmlEscaped(once, style), ordinary);
        }
        add(percentEncoded(piece, "0123456789ABCDEF", false), ordinary);
        add(percentEncoded(piece, "0123456789abcdef", false), ordinary);
        add(percentEncoded(piece, "0123456789ABCDEF", true), ordinary);
        add(closingBracesDoubled(piece), ordinary);
        add(bracedValue(piece), ordinary);
    }
    return forms;
}

bool endsWithAt(std::string_view text, std::size_t pos, std::string_view what) {
    return pos >= what.size() && text.substr(pos - what.size(), what.size()) == what;
}

bool startsWithAt(std::string_view text, std::size_t pos, std::string_view what) {
    return text.substr(pos, what.size()) == what;
}

// Whether text[begin, end) stands as a value: an attribute's value, a quoted or braced text,
// an element's content, or the whole text.
bool standsAsValue(std::string_view text, std::size_t begin, std::size_t end) {
    if (begin == 0 && end == text.size())
        return true;
    std::size_t left = begin;
    while (left > 0 && text[left - 1] == ' ')
        --left;
    if (left > 0 && text[left - 1] == '=')
        return end == text.size() ||
               std::string_view(";&,\"'<} \t\r\n").find(text[end]) != std::string_view::npos;
    static const std::pair<std::string_view, std::string_view> pairs[] = {
        {">", "<"}, {"&gt;", "&lt;"}, {"&gt;", "<"},        {"\"", "\""},
        {"'", "'"}, {"{", "}"},       {"&quot;", "&quot;"}, {"&apos;", "&apos;"},
    };
    for (const auto& [open, close] : pairs)
        if (endsWithAt(text, begin, open) && startsWithAt(text, end, close))
            return true;
    return false;
}

} // namespace

void registerLogSecret(const std::string& secret) {
    if (secret.empty())
        return;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.secrets.insert(secret);
}

void clearLogSecretsForTesting() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.secrets.clear();
}

std::vector<std::string> secretForms(const std::string& secret) {
    std::vector<std::string> out;
    for (auto& form : formsOf(secret))
        out.push_back(std::move(form.text));
    return out;
}

std::string maskLogSecrets(std::string_view text, std::string_view mask) {
    std::vector<std::pair<std::size_t, std::size_t>> hits;
    for (const auto& secret : registeredSecrets()) {
        for (const auto& form : formsOf(secret)) {
            for (auto pos = text.find(form.text); pos != std::string_view::npos;
                 pos = text.find(form.text, pos + 1)) {
                const std::size_t end = pos + form.text.size();
                if (!form.ordinary || standsAsValue(text, pos, end))
                    hits.emplace_back(pos, end);
            }
        }
    }
    if (hits.empty())
        return std::string(text);
    std::sort(hits.begin(), hits.end());
    std::string out;
    std::size_t done = 0;
    for (std::size_t i = 0; i < hits.size();) {
        std::size_t begin = hits[i].first, end = hits[i].second;
        for (++i; i < hits.size() && hits[i].first <= end; ++i)
            end = std::max(end, hits[i].second);
        out.append(text, done, begin - done);
        out.append(mask);
        done = end;
    }
    out.append(text, done, std::string_view::npos);
    return out;
}

std::size_t registeredValueLength(std::string_view text, std::size_t pos) {
    std::size_t longest = 0;
    for (const auto& secret : registeredSecrets()) {
        for (const std::string& form : {secret, bracedValue(secret)}) {
            const std::size_t end = pos + form.size();
            if (form.size() > longest && startsWithAt(text, pos, form) &&
                (end == text.size() || text[end] == ';'))
                longest = form.size();
        }
    }
    return longest;
}

} // namespace tolvex
