#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/Trim.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace tolvex {
namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The section name when the line is a section header.
std::optional<std::string_view> sectionOf(std::string_view line) {
    line = trimmedView(line, kWhiteSpace);
    if (line.size() >= 2 && line.front() == '[') {
        auto close = line.find(']');
        if (close != std::string_view::npos)
            return trimmedView(line.substr(1, close - 1), kWhiteSpace);
    }
    return std::nullopt;
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> keyOf(std::string_view line) {
    auto trimmed = trimmedView(line, kWhiteSpace);
    if (trimmed.empty() || trimmed.front() == ';')
        return std::nullopt;
    auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return KeyLine{trimmedView(line.substr(0, eq), kWhiteSpace),
                   trimmedView(line.substr(eq + 1), kWhiteSpace)};
}

// nullopt when the file exists but cannot be read: a write must then leave it alone rather
// than replace it with the one key it sets.
std::optional<std::vector<std::string>> loadLines(const std::string& path) {
    auto file = readSettingsFile(path);
    if (file.refused())
        return std::nullopt;
    if (!file.read())
        return std::vector<std::string>{};
    std::string text = decodeLegacyText(file.content);
    // A mark written twice (an editor adding its own) is no part of the first line either:
    // a write, which writes none, must not change how the rest of the file reads.
    while (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text.erase(0, 3);
    return splitLines(text);
}

} // namespace

std::optional<std::string> IniFile::read(const std::string& section, const std::string& key) const {
    bool inSection = false;
    for (const auto& line : loadLines(path_).value_or(std::vector<std::string>{})) {
        if (auto name = sectionOf(line)) {
            inSection = sameName(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        if (auto kv = keyOf(line); kv && sameName(kv->key, key)) {
            std::string_view value = kv->value;
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
    }
    return std::nullopt;
}

bool IniFile::write(const std::string& section, const std::string& key, const std::string& value) {
    // A line break in a value would cut the file's structure; such values never come from
    // a single-line box, so they are joined.
    std::string clean;
    clean.reserve(value.size());
    for (char c : value)
        if (c != '\r' && c != '\n')
            clean += c;

    // Read, changed and replaced as one step against another copy of the program.
    SettingsFileLock lock(path_);
    if (!lock.held())
        return false;
    auto loaded = loadLines(path_);
    if (!loaded)
        return false;
    std::vector<std::string> lines = std::move(*loaded);
    std::string newLine = key + "=" + clean;

    std::optional<std::size_t> sectionStart;
    std::size_t insertAt = 0;
    bool replaced = false;
    for (std::size_t i = 0; i < lines.size() && !replaced; ++i) {
        if (auto name = sectionOf(lines[i])) {
            if (sectionStart && !replaced)
                break;
            if (sameName(*name, section)) {
                sectionStart = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (!sectionStart)
            continue;
        if (auto kv = keyOf(lines[i]); kv && sameName(kv->key, key)) {
            // The key keeps the spelling it has in the file.
            lines[i] = std::string(kv->key) + "=" + clean;
            replaced = true;
        } else if (!trimmedView(lines[i], kWhiteSpace).empty()) {
            insertAt = i + 1;
        }
    }
    if (!replaced) {
        if (sectionStart) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), newLine);
        } else {
            lines.push_back("[" + section + "]");
            lines.push_back(newLine);
        }
    }

    // No byte-order mark: other readers of the file take its first line for a section.
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    return writeFileAtomically(path_, out);
}

} // namespace tolvex
