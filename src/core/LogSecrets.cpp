#include "core/LogSecrets.h"

#include "core/XmlText.h"

#include <algorithm>
#include <cctype>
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
    // The ways the writers a secret passes through escape it.
    static const XmlEscapeStyle styles[] = {
        {.dropsControls = false},
        {.greaterThan = false, .dropsControls = false},
        {.quote = "&quot;", .apostrophe = "&apos;", .dropsControls = false},
        {.greaterThan = false, .quote = "&quot;", .apostrophe = "&apos;", .dropsControls = false},
        {.quote = "&quot;", .dropsControls = false},
        {.quote = "&#34;", .apostrophe = "&#39;", .dropsControls = false},
        {.apostrophe = "&apos;", .dropsControls = false},
        {.greaterThan = false, .quote = "&quot;", .dropsControls = false},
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

// Where a value that starts at text[first] with "{", '"' or "'" ends: an ODBC value in braces
// may hold ";" itself and "}}" stands for a "}" in it; a quoted value doubles its quote.
// Any other value: first itself.
std::size_t closingOfQuotedValue(const std::string& text, std::size_t first) {
    if (first >= text.size())
        return text.size();
    const char open = text[first];
    if (open != '{' && open != '"' && open != '\'')
        return first;
    const char close = open == '{' ? '}' : open;
    std::size_t at = first + 1;
    while (at < text.size()) {
        if (text[at] == close) {
            if (at + 1 < text.size() && text[at + 1] == close) {
                at += 2;
                continue;
            }
            return at;
        }
        ++at;
    }
    return text.size();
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

// The length of the longest registered secret (as typed or braced) that starts at text[pos]
// and ends at the end of the text or at a ";", or 0: the extent of a connection string's
// password value that holds the separators itself.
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

std::string maskPasswords(const std::string& context) {
    std::string upper(context);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::string out;
    std::size_t pos = 0;
    std::size_t searchAt = 0;
    while (pos < context.size()) {
        std::size_t hitPassword = upper.find("PASSWORD", searchAt);
        std::size_t hitPwd = upper.find("PWD", searchAt);
        std::size_t hit = std::min(hitPassword, hitPwd);
        if (hit == std::string::npos) {
            out.append(context, pos, std::string::npos);
            break;
        }
        std::size_t equals = context.find_first_not_of(' ', hit + (hit == hitPassword ? 8 : 3));
        if (equals == std::string::npos || context[equals] != '=') {
            searchAt = hit + 1;
            continue;
        }
        std::size_t valueStart = equals + 1;
        out.append(context, pos, valueStart - pos);
        std::size_t first = std::min(context.find_first_not_of(' ', valueStart), context.size());
        std::size_t valueEnd;
        if (std::size_t registered = registeredValueLength(context, first)) {
            // A password this process was given, ";" and "}" in it or not: all of it.
            valueEnd = first + registered;
        } else {
            valueEnd = context.find(';', closingOfQuotedValue(context, first));
        }
        if (valueEnd == std::string::npos)
            valueEnd = context.size();
        out += kLogMask;
        pos = searchAt = valueEnd;
    }
    return out;
}

std::string maskedLogContext(const std::string& context) {
    return maskLogSecrets(maskPasswords(context), kLogMask);
}

std::string maskedLogText(const std::string& text) {
    return maskLogSecrets(text, kLogMask);
}

} // namespace tolvex
