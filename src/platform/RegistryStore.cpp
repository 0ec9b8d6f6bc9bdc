/*
 * Keeps registry-style values as one text file per key, in the REGEDIT4 export format, under a
 * root folder. logicalLines() and parseData() read such a file back into entries, and serialise()
 * writes them out with CRLF line ends. write() reads, changes and replaces the file under a
 * SettingsFileLock through writeFileAtomically; read() takes the lock only when the file will not
 * parse. A file that will not parse is renamed aside with a time stamp, and the key then reads as
 * empty.
 */
#include "platform/RegistryStore.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/FileProblems.h"
#include "platform/Trim.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <unistd.h>
#include <vector>

namespace tolvex {
namespace {

// Any root other than LocalMachine is filed under the current user.
const char* rootName(RegRoot root) {
    return root == RegRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string fullKeyName(RegRoot root, const std::string& keyPath) {
    std::string path = keyPath;
    // Example: CurrentUser with "\Software\App\" gives HKEY_CURRENT_USER\Software\App; an empty
    // path gives the root name alone.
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

// Example: "01, ff,2a" gives three bytes. A single digit or a missing comma answers false; an
// empty text or a trailing comma still answers true.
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

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool startsWithNoCase(const std::string& s, const char* prefix) {
    std::string p = prefix;
    return s.size() >= p.size() && lower(s.substr(0, p.size())) == p;
}

// Logical lines of an export: blanks around a line are dropped, as a person editing the file
// may leave them; long hex data continues on the next line after a trailing backslash
// (string lines always end with a quote, so the backslash cannot be theirs).
std::optional<std::vector<std::string>> logicalLines(std::string_view content) {
    // A UTF-8 byte order mark at the start is skipped.
    if (content.substr(0, 3) == "\xEF\xBB\xBF")
        content.remove_prefix(3);
    std::vector<std::string> lines;
    std::string current;
    bool continuing = false;
    std::size_t start = 0;
    // The <= makes the text after the last newline a line even when it is empty, so content ending
    // in a newline yields a final empty line.
    while (start <= content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos)
            end = content.size();
        std::string line(content.substr(start, end - start));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = trimmed(line, kBlanks);
        // Example: "hex:01,\" followed by "02" becomes one line, "hex:01,02"; a continuation at
        // the very end of the content makes the whole parse fail.
        bool continues = !line.empty() && line.back() == '\\';
        if (continues)
            line.pop_back();
        if (continuing)
            current += line;
        else
            current = line;
        continuing = continues;
        if (!continues)
            lines.push_back(std::move(current));
        start = end + 1;
    }
    if (continuing)
        return std::nullopt;
    return lines;
}

bool parseData(std::string text, RegValue& value) {
    if (!text.empty() && text.front() == '"') {
        std::size_t pos = 0;
        std::string s;
        if (!parseQuoted(text, pos, s) || pos != text.size())
            return false;
        value.type = REG_SZ;
        // Strings are held with a terminating NUL, which serialise() strips again.
        value.data = s + '\0';
        return true;
    }
    if (startsWithNoCase(text, "dword:")) {
        std::string digits = trimmed(text.substr(6), kBlanks);
        // At most eight hex digits, so the value fits in 32 bits; example: dword:0000010a is
        // stored as the bytes 0a 01 00 00, least significant first.
        if (digits.empty() || digits.size() > 8)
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
    if (startsWithNoCase(text, "hex")) {
        std::size_t colon = text.find(':');
        if (colon == std::string::npos)
            return false;
        // The text between "hex" and the colon: empty means REG_BINARY; otherwise it is a
        // parenthesised hex type of 1 to 8 digits.
        std::string kind = trimmed(text.substr(3, colon - 3), kBlanks);
        std::uint32_t type = REG_BINARY;
        if (!kind.empty()) {
            if (kind.size() < 3 || kind.size() > 10 || kind.front() != '(' || kind.back() != ')')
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

} // namespace

// Only one key is accepted: after blank and ; comment lines the first line must be REGEDIT4, and
// values must follow a single [key] header that matches keyName in any case. A second header, a
// value before the header, or any line that does not parse rejects the whole content. A file with
// REGEDIT4 and no header at all gives an empty list.
std::optional<RegistryEntries> parseRegistryExport(std::string_view content,
                                                   const std::string& keyName) {
    auto lines = logicalLines(content);
    if (!lines)
        return std::nullopt;
    std::size_t i = 0;
    while (i < lines->size() && ((*lines)[i].empty() || (*lines)[i].front() == ';'))
        ++i;
    if (i >= lines->size() || (*lines)[i] != "REGEDIT4")
        return std::nullopt;
    ++i;
    RegistryEntries entries;
    bool inKey = false;
    for (; i < lines->size(); ++i) {
        const std::string& line = (*lines)[i];
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            if (inKey || line.back() != ']' ||
                lower(trimmed(line.substr(1, line.size() - 2), kBlanks)) != lower(keyName))
                return std::nullopt;
            inKey = true;
            continue;
        }
        if (!inKey)
            return std::nullopt;
        RegistryEntry entry;
        std::size_t pos = 0;
        // @ stands for the unnamed default value, held as an empty name.
        if (line.front() == '@') {
            entry.name.clear();
            pos = 1;
        } else if (!parseQuoted(line, pos, entry.name)) {
            return std::nullopt;
        }
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos >= line.size() || line[pos] != '=')
            return std::nullopt;
        if (!parseData(trimmed(line.substr(pos + 1), kBlanks), entry.value))
            return std::nullopt;
        entries.push_back(std::move(entry));
    }
    return entries;
}

namespace {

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
            // A line wraps once it passes 76 columns, counted from its start including the name
            // prefix; it wraps with a backslash continuation and a two-space indent, which
            // logicalLines() trims and joins again.
            if (lineLength > 76) {
                out += "\\\r\n  ";
                lineLength = 2;
            }
        }
    }
    return out;
}

bool printableString(const RegValue& v) {
    // Only a NUL-terminated REG_SZ with no inner NUL, CR or LF is written as a quoted string,
    // because the line-based reader could not take those back; other strings go to the hex form
    // that carries their type.
    if (v.type != REG_SZ || v.data.empty() || v.data.back() != '\0')
        return false;
    for (std::size_t k = 0; k + 1 < v.data.size(); ++k) {
        char c = v.data[k];
        if (c == '\0' || c == '\r' || c == '\n')
            return false;
    }
    return true;
}

std::string serialise(const RegistryEntries& entries, const std::string& keyName) {
    std::string out = "REGEDIT4\r\n\r\n[" + keyName + "]\r\n";
    for (const auto& e : entries) {
        std::string name = e.name.empty() ? "@" : quote(e.name);
        std::string line = name + "=";
        if (printableString(e.value)) {
            line += quote(e.value.data.substr(0, e.value.data.size() - 1));
        } else if (e.value.type == REG_DWORD && e.value.data.size() == 4) {
            std::uint32_t n = 0;
            // Bytes are read least significant first, matching the order parseData() stores.
            for (int k = 3; k >= 0; --k)
                n = (n << 8) |
                    static_cast<unsigned char>(e.value.data[static_cast<std::size_t>(k)]);
            char buf[16];
            std::snprintf(buf, sizeof buf, "dword:%08x", n);
            line += buf;
        } else {
            // REG_BINARY uses plain hex:, and every other type names itself as hex(type).
            std::string prefix = e.value.type == REG_BINARY ? "hex:" : [&] {
                char buf[16];
                std::snprintf(buf, sizeof buf, "hex(%x):", e.value.type);
                return std::string(buf);
            }();
            line += prefix;
            // line.size() tells hexList how far the first line already reaches.
            line += hexList(e.value.data, line.size());
        }
        out += line + "\r\n";
    }
    return out + "\r\n";
}

} // namespace

RegistryStore::RegistryStore() {
    // Without a settings folder of the user's own the store holds nothing and keeps nothing.
    if (const std::string folder = userConfigFolder(); !folder.empty())
        rootFolder_ = folder + "/registry";
}

RegistryStore::RegistryStore(std::string rootFolder) : rootFolder_(std::move(rootFolder)) {}

// Example: CurrentUser with Software\App maps to <root>/HKEY_CURRENT_USER/Software/App.reg, with
// each backslash becoming a folder.
std::string RegistryStore::fileFor(RegRoot root, const std::string& keyPath) const {
    std::string name = fullKeyName(root, keyPath);
    std::replace(name.begin(), name.end(), '\\', '/');
    return rootFolder_ + "/" + name + ".reg";
}

namespace {

// Moves `file` to `aside` unless something is there already; false with errno set otherwise.
bool moveWithoutReplacing(const std::string& file, const std::string& aside) {
    // RENAME_NOREPLACE fails with EEXIST when aside exists, so an earlier copy is never
    // overwritten.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means the flag or the call is not supported; any other error is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that kind of rename: a new link fails on an existing name too.
    if (::link(file.c_str(), aside.c_str()) != 0)
        return false;
    ::unlink(file.c_str());
    return true;
}

// A store that cannot be parsed is kept beside the store for a person to look at; the store
// itself then counts as empty. A copy kept earlier, also in the same second, is never
// replaced. False when it could not be moved.
bool keepAside(const std::string& file) {
    std::tm t = localNow();
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &t);
    const std::string first = file + ".corrupt-" + stamp;
    std::string aside = first;
    int error = 0;
    // Tries name.corrupt-<stamp>, then -2, -3 and so on up to -1000 while the names are taken; any
    // error other than EEXIST stops at once.
    for (int n = 2; !moveWithoutReplacing(file, aside); ++n) {
        error = errno;
        if (error != EEXIST || n > 1000)
            break;
        aside = first + "-" + std::to_string(n);
        error = 0;
    }
    // When the move fails, the file stays where it is and the caller treats the key as unusable.
    if (error != 0) {
        reportFileProblem("읽을 수 없는 레지스트리 파일을 옮기지 못해 쓰지 않았습니다: " + file +
                          " (" + std::strerror(error) + ")");
        return false;
    }
    reportFileProblem("레지스트리 파일을 읽을 수 없어 옆에 보관했습니다: " + aside);
    return true;
}

enum class Loaded { Entries, Refused, Unparsed };

// When readSettingsFile reports nothing read, the key counts as empty rather than as a problem.
Loaded loadEntries(const std::string& file, const std::string& keyName, RegistryEntries& entries) {
    entries.clear();
    auto read = readSettingsFile(file);
    if (read.refused())
        return Loaded::Refused;
    if (!read.read())
        return Loaded::Entries;
    if (auto parsed = parseRegistryExport(read.content, keyName)) {
        entries = std::move(*parsed);
        return Loaded::Entries;
    }
    return Loaded::Unparsed;
}

// The key's values; nullopt when the store exists but is refused or cannot be moved aside.
// Call with the store's lock held: a store is moved aside only as it was read, never a
// sound one another writer has just put in its place.
std::optional<RegistryEntries> loadEntriesLocked(const std::string& file,
                                                 const std::string& keyName) {
    RegistryEntries entries;
    switch (loadEntries(file, keyName, entries)) {
    case Loaded::Entries:
        return entries;
    case Loaded::Refused:
        return std::nullopt;
    case Loaded::Unparsed:
        break;
    }
    if (!keepAside(file))
        return std::nullopt;
    // Once moved aside, the key starts empty, so a following write creates a fresh store.
    return RegistryEntries{};
}

} // namespace

std::optional<RegValue> RegistryStore::read(RegRoot root, const std::string& keyPath,
                                            const std::string& name) const {
    if (rootFolder_.empty())
        return std::nullopt;
    const std::string file = fileFor(root, keyPath);
    const std::string keyName = fullKeyName(root, keyPath);
    RegistryEntries entries;
    // This first read takes no lock; only a file that will not parse leads to a second look under
    // the lock.
    const Loaded loaded = loadEntries(file, keyName, entries);
    if (loaded == Loaded::Refused)
        return std::nullopt;
    if (loaded == Loaded::Unparsed) {
        // Looked at again under the lock before it is moved aside; the key reads as empty
        // either way.
        SettingsFileLock lock(file);
        // Without the lock nothing is moved; the value reads as missing either way.
        if (lock.held())
            loadEntriesLocked(file, keyName);
        return std::nullopt;
    }
    for (const auto& e : entries)
        if (lower(e.name) == lower(name))
            return e.value;
    return std::nullopt;
}

bool RegistryStore::write(RegRoot root, const std::string& keyPath, const std::string& name,
                          const RegValue& value) {
    if (rootFolder_.empty())
        return false;
    const std::string file = fileFor(root, keyPath);
    const std::string keyName = fullKeyName(root, keyPath);
    // Read, changed and replaced as one step against another copy of the program.
    SettingsFileLock lock(file);
    if (!lock.held())
        return false;
    // A store that exists but cannot be read is left alone: rewriting it would keep only the
    // one value written now.
    auto loaded = loadEntriesLocked(file, keyName);
    if (!loaded)
        return false;
    RegistryEntries entries = std::move(*loaded);
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const RegistryEntry& e) { return lower(e.name) == lower(name); });
    // An existing name, in any case, keeps its first spelling and position; a new name goes last.
    if (it != entries.end())
        it->value = value;
    else
        entries.push_back({name, value});
    // The whole key is rewritten, readable by its owner only.
    return writeFileAtomically(file, serialise(entries, keyName), 0600);
}

} // namespace tolvex
