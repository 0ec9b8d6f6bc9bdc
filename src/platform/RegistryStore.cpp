#include "RegistryStore.h"

#include "AtomicFile.h"
#include "Clock.h"
#include "UserFolders.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

namespace tolvex {
namespace {

const char* rootName(RegRoot root) {
    return root == RegRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string fullKeyName(RegRoot root, const std::string& keyPath) {
    std::string path = keyPath;
    while (!path.empty() && path.front() == '\\')
        path.erase(0, 1);
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return std::string(rootName(root)) + (path.empty() ? "" : "\\" + path);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

struct Entry {
    std::string name;
    RegValue value;
};

// Values of one key in file order; names compare without regard to case.
using Entries = std::vector<Entry>;

bool parseQuoted(const std::string& text, std::size_t& pos, std::string& out) {
    if (pos >= text.size() || text[pos] != '"')
        return false;
    ++pos;
    out.clear();
    while (pos < text.size()) {
        char c = text[pos++];
        if (c == '"')
            return true;
        if (c == '\\') {
            if (pos >= text.size())
                return false;
            out += text[pos++];
        } else {
            out += c;
        }
    }
    return false;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool parseHexBytes(const std::string& text, std::string& out) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i >= text.size())
            break;
        if (i + 1 >= text.size())
            return false;
        int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i < text.size()) {
            if (text[i] != ',')
                return false;
            ++i;
        }
    }
    return true;
}

bool parseData(const std::string& text, RegValue& value) {
    if (!text.empty() && text.front() == '"') {
        std::size_t pos = 0;
        std::string s;
        if (!parseQuoted(text, pos, s) || pos != text.size())
            return false;
        value.type = REG_SZ;
        value.data = s + '\0';
        return true;
    }
    if (text.rfind("dword:", 0) == 0) {
        std::string digits = text.substr(6);
        if (digits.size() != 8)
            return false;
        std::uint32_t n = 0;
        for (char c : digits) {
            int d = hexDigit(c);
            if (d < 0)
                return false;
            n = n * 16 + static_cast<std::uint32_t>(d);
        }
        value.type = REG_DWORD;
        value.data.assign(4, '\0');
        for (int k = 0; k < 4; ++k)
            value.data[static_cast<std::size_t>(k)] = static_cast<char>((n >> (8 * k)) & 0xFF);
        return true;
    }
    if (text.rfind("hex", 0) == 0) {
        std::size_t colon = text.find(':');
        if (colon == std::string::npos)
            return false;
        std::string kind = text.substr(3, colon - 3);
        std::uint32_t type = REG_BINARY;
        if (!kind.empty()) {
            if (kind.size() < 3 || kind.front() != '(' || kind.back() != ')')
                return false;
            std::uint32_t t = 0;
            for (char c : kind.substr(1, kind.size() - 2)) {
                int d = hexDigit(c);
                if (d < 0)
                    return false;
                t = t * 16 + static_cast<std::uint32_t>(d);
            }
            type = t;
        }
        value.type = type;
        return parseHexBytes(text.substr(colon + 1), value.data);
    }
    return false;
}

// nullopt when the text is not a well-formed export of exactly this key.
std::optional<Entries> parse(const std::string& content, const std::string& keyName) {
    std::vector<std::string> lines;
    {
        std::string current;
        std::size_t start = 0;
        while (start <= content.size()) {
            std::size_t end = content.find('\n', start);
            if (end == std::string::npos)
                end = content.size();
            std::string line = content.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Long hex data continues on the next line after a trailing backslash; string
            // lines always end with a quote, so the backslash cannot be theirs.
            bool continues = !line.empty() && line.back() == '\\';
            if (continues)
                line.pop_back();
            if (!current.empty()) {
                std::size_t first = line.find_first_not_of(" \t");
                current += first == std::string::npos ? "" : line.substr(first);
            } else {
                current = line;
            }
            if (!continues) {
                lines.push_back(current);
                current.clear();
            }
            start = end + 1;
        }
        if (!current.empty())
            return std::nullopt;
    }

    std::size_t i = 0;
    while (i < lines.size() && lines[i].empty())
        ++i;
    if (i >= lines.size() || lines[i] != "REGEDIT4")
        return std::nullopt;
    ++i;
    Entries entries;
    bool inKey = false;
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty())
            continue;
        if (line.front() == '[') {
            if (inKey || line.back() != ']' ||
                lower(line.substr(1, line.size() - 2)) != lower(keyName))
                return std::nullopt;
            inKey = true;
            continue;
        }
        if (!inKey)
            return std::nullopt;
        Entry entry;
        std::size_t pos = 0;
        if (line.front() == '@') {
            entry.name.clear();
            pos = 1;
        } else if (!parseQuoted(line, pos, entry.name)) {
            return std::nullopt;
        }
        if (pos >= line.size() || line[pos] != '=')
            return std::nullopt;
        if (!parseData(line.substr(pos + 1), entry.value))
            return std::nullopt;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string hexList(const std::string& bytes, std::size_t prefixLength) {
    std::string out;
    std::size_t lineLength = prefixLength;
    char buf[4];
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[k]));
        out += buf;
        lineLength += 2;
        if (k + 1 < bytes.size()) {
            out += ',';
            ++lineLength;
            if (lineLength > 76) {
                out += "\\\r\n  ";
                lineLength = 2;
            }
        }
    }
    return out;
}

bool printableString(const RegValue& v) {
    if (v.type != REG_SZ || v.data.empty() || v.data.back() != '\0')
        return false;
    for (std::size_t k = 0; k + 1 < v.data.size(); ++k) {
        char c = v.data[k];
        if (c == '\0' || c == '\r' || c == '\n')
            return false;
    }
    return true;
}

std::string serialise(const Entries& entries, const std::string& keyName) {
    std::string out = "REGEDIT4\r\n\r\n[" + keyName + "]\r\n";
    for (const auto& e : entries) {
        std::string name = e.name.empty() ? "@" : quote(e.name);
        std::string line = name + "=";
        if (printableString(e.value)) {
            line += quote(e.value.data.substr(0, e.value.data.size() - 1));
        } else if (e.value.type == REG_DWORD && e.value.data.size() == 4) {
            std::uint32_t n = 0;
            for (int k = 3; k >= 0; --k)
                n = (n << 8) |
                    static_cast<unsigned char>(e.value.data[static_cast<std::size_t>(k)]);
            char buf[16];
            std::snprintf(buf, sizeof buf, "dword:%08x", n);
            line += buf;
        } else {
            std::string prefix = e.value.type == REG_BINARY ? "hex:" : [&] {
                char buf[16];
                std::snprintf(buf, sizeof buf, "hex(%x):", e.value.type);
                return std::string(buf);
            }();
            line += prefix;
            line += hexList(e.value.data, line.size());
        }
        out += line + "\r\n";
    }
    return out + "\r\n";
}

} // namespace

RegistryStore::RegistryStore() : rootFolder_(userConfigFolder() + "/registry") {}

RegistryStore::RegistryStore(std::string rootFolder) : rootFolder_(std::move(rootFolder)) {}

std::string RegistryStore::fileFor(RegRoot root, const std::string& keyPath) const {
    std::string name = fullKeyName(root, keyPath);
    std::replace(name.begin(), name.end(), '\\', '/');
    return rootFolder_ + "/" + name + ".reg";
}

std::optional<RegValue> RegistryStore::read(RegRoot root, const std::string& keyPath,
                                            const std::string& name) const {
    auto content = readWholeFile(fileFor(root, keyPath));
    if (!content)
        return std::nullopt;
    auto entries = parse(*content, fullKeyName(root, keyPath));
    if (!entries)
        return std::nullopt;
    for (const auto& e : *entries)
        if (lower(e.name) == lower(name))
            return e.value;
    return std::nullopt;
}

bool RegistryStore::write(RegRoot root, const std::string& keyPath, const std::string& name,
                          const RegValue& value) {
    const std::string file = fileFor(root, keyPath);
    const std::string keyName = fullKeyName(root, keyPath);
    Entries entries;
    if (auto content = readWholeFile(file)) {
        if (auto parsed = parse(*content, keyName)) {
            entries = std::move(*parsed);
        } else {
            std::tm t = localNow();
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &t);
            std::error_code ec;
            std::filesystem::rename(file, file + ".corrupt-" + stamp, ec);
            if (ec)
                return false;
        }
    }
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const Entry& e) { return lower(e.name) == lower(name); });
    if (it != entries.end())
        it->value = value;
    else
        entries.push_back({name, value});
    return writeFileAtomically(file, serialise(entries, keyName), 0600);
}

} // namespace tolvex
